#!/usr/bin/env bash
# Installs what is missing, builds drevik and opens it on the repository given, or on a small
# demo repository made for the purpose. Further arguments go to drevik.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${DREVIK_BUILD_DIR:-$here/build}

bash "$here/scripts/install-deps.sh"
# Warnings stay warnings here, so that a newer compiler's new warnings do not stop the window.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDREVIK_WERROR=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target drevik >&2

repo=${1:-}
if [ -n "$repo" ] && [ "${repo#-}" = "$repo" ]; then
  shift
else
  repo=$(bash "$here/scripts/demo-repo.sh" "${TMPDIR:-/tmp}/drevik-demo")
  echo "reviewing the demo repository at $repo" >&2
fi
exec "$build/app/drevik" --repo "$repo" "$@"
