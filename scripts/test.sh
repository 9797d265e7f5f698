#!/usr/bin/env bash
# Installs everything the tests need, builds both builds and runs every test:
# unit tests and golden scripts natively, again under ASan+UBSan, then the two Windows builds under
# Wine: the i686 product where this machine can run 32-bit programs, the x64 build everywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh all

jobs=$(nproc 2>/dev/null || echo 2)

echo "== native build"
cmake --preset native
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

echo "== native build with ASan and UBSan"
cmake --preset native-asan
cmake --build --preset native-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset native-asan -j "$jobs"

echo "== windows build (i686, the product)"
cmake --preset windows
cmake --build --preset windows -j "$jobs"
if tests/windows/can_run_32bit.sh; then
  tests/windows/with_wine.sh ctest --preset windows
else
  echo "i686 Wine suite skipped: this machine cannot execute 32-bit programs"
  # What needs no Wine still runs: the images and the DLL's exports.
  ctest --preset windows -L pe
fi

echo "== windows-x64 build (64-bit hosts) under wine64"
cmake --preset windows-x64
cmake --build --preset windows-x64 -j "$jobs"
tests/windows/with_wine.sh --win64 ctest --preset windows-x64
