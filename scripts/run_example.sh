#!/usr/bin/env bash
# Installs what the native build needs, builds it and runs the example script.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh native
cmake --preset native
cmake --build --preset native --target tav -j "$(nproc 2>/dev/null || echo 2)"
./build/native/host/tav --vars examples/hello.tav "Hello, world" from tav
