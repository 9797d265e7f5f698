#!/bin/sh
# Checks a built Windows binary with objdump: a PE image of the given format (pei-i386 for the
# 32-bit build, pei-x86-64 for the 64-bit one), the given subsystem (2 = GUI, 3 = console,
# - = any), no import of a mingw runtime DLL (everything is linked statically), and each named
# export present under its undecorated name.
#   check_pe.sh OBJDUMP FILE FORMAT SUBSYSTEM [EXPORT...]
set -u
if [ $# -lt 4 ]; then
  echo "usage: $0 OBJDUMP FILE FORMAT SUBSYSTEM [EXPORT...]" >&2
  exit 2
fi
objdump=$1 file=$2 format=$3 subsystem=$4
shift 4
dump=$(mktemp) || exit 1
trap 'rm -f "$dump"' EXIT
"$objdump" -p "$file" >"$dump" || { echo "objdump failed on $file"; exit 1; }
status=0
fail() { echo "FAIL: $*"; status=1; }

grep -q "file format $format\$" "$dump" || fail "$file is not a $format image"
if [ "$subsystem" != "-" ]; then
  grep -Eq "^Subsystem[[:space:]]+0*$subsystem[[:space:]]" "$dump" ||
    fail "subsystem is not $subsystem: $(grep '^Subsystem' "$dump")"
fi
runtime=$(grep 'DLL Name:' "$dump" | grep -Ei 'libgcc|libstdc|libwinpthread|zlib|mingw')
[ -z "$runtime" ] || fail "imports a runtime DLL: $runtime"
for name in "$@"; do
  # In the export name table an entry line ends with the bare name; a decorated one would read
  # _Name or Name@N.
  grep -Eq "[[:space:]]$name\$" "$dump" || fail "export $name missing"
  if grep -Eq "[[:space:]](_$name|$name@[0-9]+)\$" "$dump"; then fail "export $name is decorated"; fi
done
[ $status -eq 0 ] && echo "ok: $file"
exit $status
