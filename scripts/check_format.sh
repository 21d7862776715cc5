#!/usr/bin/env bash
# Fails when a tracked C++ source differs from the repository's .clang-format.
# Usage: check_format.sh [SOURCE_DIR] [CLANG_FORMAT]   (exit 77 when clang-format is missing)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
clang_format=${2:-}
[ -n "$clang_format" ] || clang_format=$(command -v clang-format || true)
if [ -z "$clang_format" ] || ! [ -x "$clang_format" ]; then
  echo "clang-format not found: the formatting cannot be checked"
  exit 77
fi
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
fi
"$clang_format" --dry-run -Werror "${files[@]}"
echo "formatting: ${#files[@]} files match .clang-format ($("$clang_format" --version))"
