#!/bin/bash
# Fails when a tracked C++ file is not as clang-format (with the root
# .clang-format) would write it, naming the files.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run --Werror "${files[@]}" 2>"$report"; then
  grep -oE '^[^:]+\.(cpp|h)' "$report" | sort -u | sed 's/^/not formatted: /' >&2
  echo "run: clang-format -i FILE" >&2
  exit 1
fi
