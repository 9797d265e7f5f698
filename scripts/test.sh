#!/usr/bin/env bash
# Installs everything the tests need, builds both builds and runs every test:
# unit tests and golden scripts natively, again under ASan+UBSan, then the Windows build under Wine.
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

echo "== windows build under Wine"
cmake --preset windows
cmake --build --preset windows -j "$jobs"
tests/windows/with_wine.sh ctest --preset windows
