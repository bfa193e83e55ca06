#!/usr/bin/env bash
# Configures the build folder given with the one set of flags that scripts/run.sh and
# scripts/test.sh both build with, so that running one after the other rebuilds nothing that did
# not change. Warnings are errors (the tree is kept free of them on Debian 12's compiler, which
# the test command checks); a packager's own plain build leaves them warnings. -g1 (line tables
# only): failures and sanitizer reports still name file and line, and the build costs about half
# of what full debug information does.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: configure.sh BUILD}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDREVIK_WERROR=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
