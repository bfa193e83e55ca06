#!/usr/bin/env bash
# Formats drevik's C++ sources in place with the committed .clang-format, or with --check
# lists the files that differ from it and fails. Generated tables switch formatting off inside.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
clang_format=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}
if [ -z "$clang_format" ]; then
  echo "format: clang-format not found (install clang-format)" >&2
  exit 1
fi
cd "$here"
mapfile -d '' files < <(find core app state bench -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0 | sort -z)
if [ "${1:-}" != "--check" ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi
# One run over every file; its diagnostics name the files that differ.
status=0
report=$("$clang_format" --dry-run --Werror --ferror-limit=1 "${files[@]}" 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
  echo "format: not formatted as .clang-format says (run bash tools/format.sh):" >&2
  named=$(printf '%s\n' "$report" |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/  \1/p' | sort -u)
  printf '%s\n' "${named:-$report}" >&2
  exit 1
fi
