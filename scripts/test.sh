#!/usr/bin/env bash
# Installs what is missing, builds drevik with its tests and runs every test. Each stage's time
# goes to standard error.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${DREVIK_BUILD_DIR:-$here/build}

SECONDS=0
bash "$here/scripts/install-deps.sh"
echo "test: installing took ${SECONDS}s" >&2
SECONDS=0
bash "$here/scripts/configure.sh" "$build"
cmake --build "$build" -j "$(nproc)"
echo "test: building took ${SECONDS}s" >&2
SECONDS=0
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300
echo "test: the tests took ${SECONDS}s" >&2
