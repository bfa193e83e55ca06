#!/usr/bin/env bash
# Installs what is missing, builds drevik and opens it on the repository given, or on a small
# demo repository made for the purpose. Further arguments go to drevik.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${DREVIK_BUILD_DIR:-$here/build}

bash "$here/scripts/install-deps.sh"
# The test command's build folder and flags: after it, nothing is compiled again.
bash "$here/scripts/configure.sh" "$build"
cmake --build "$build" -j "$(nproc)" --target drevik >&2

repo=${1:-}
if [ -n "$repo" ] && [ "${repo#-}" = "$repo" ]; then
  shift
else
  repo=$(bash "$here/scripts/demo-repo.sh" "${TMPDIR:-/tmp}/drevik-demo")
  echo "reviewing the demo repository at $repo" >&2
fi
exec "$build/app/drevik" --repo "$repo" "$@"
