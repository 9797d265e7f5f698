#!/bin/sh
# Exits 0 when this machine can execute 32-bit programs, found out by running one: the 32-bit
# Wine loader itself. Some kernels refuse them ("Exec format error"); then no 32-bit Windows
# program can start under Wine either.
loader=${TAV_WINE32:-/usr/lib/wine/wine}
[ -f "$loader" ] || { echo "can_run_32bit.sh: $loader is not installed" >&2; exit 1; }
timeout 30 "$loader" --version >/dev/null 2>&1
