#!/usr/bin/env bash
# Runs its arguments with a private, throw-away Wine prefix on a virtual X display, for example
#   tests/windows/with_wine.sh ctest --test-dir build/windows --output-on-failure
#   tests/windows/with_wine.sh --win64 ctest --preset windows-x64
# With --win64 the prefix is a 64-bit one, booted and served by the 64-bit loader alone, so it
# works where the kernel refuses 32-bit programs; the 64-bit builds run there.
# One persistent wineserver serves every Wine call of the run, so each starts quickly; it and
# everything it started are stopped at the end, and the prefix is deleted.
set -uo pipefail

boot_timeout=${TAV_WINEBOOT_TIMEOUT:-180}
server_timeout=${TAV_WINESERVER_TIMEOUT:-7200}

win64=""
if [ "${1:-}" = "--win64" ]; then
  win64=1
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [--win64] COMMAND [ARGS...]" >&2
  exit 2
fi

# First pass: put ourselves inside a virtual display.
if [ -z "${TAV_WITH_WINE_DISPLAY:-}" ]; then
  export TAV_WITH_WINE_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" ${win64:+--win64} "$@"
fi
unset TAV_WITH_WINE_DISPLAY

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tav-wine.XXXXXX") || exit 1
export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
boot=(wineboot -i)
if [ -n "$win64" ]; then
  # wineboot's own wrapper would start the 32-bit loader first; call the 64-bit one directly.
  export WINEARCH=win64
  export WINELOADER=${TAV_WINE64:-/usr/lib/wine/wine64}
  boot=("$WINELOADER" wineboot -i)
fi

server_pid=""
cleanup() {
  # wineserver -k ends the server and every Wine process of this prefix.
  timeout 30 wineserver -k >/dev/null 2>&1
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# In the foreground (-f) so that $! is the server itself; persistent (-p) so it does not exit
# between the short Wine calls of a test run.
timeout "$server_timeout" wineserver -f -p &
server_pid=$!

if ! timeout "$boot_timeout" "${boot[@]}" >/dev/null 2>&1; then
  echo "with_wine.sh: wineboot -i failed or timed out" >&2
  exit 1
fi

"$@"
