#!/bin/sh
# Checks every git-tracked C++ file against the checked-in .clang-format;
# any file that clang-format would change fails the check and is named.
# With --fix the files are formatted in place instead.
set -eu

SRC=$(cd "$(dirname "$0")/.." && pwd)
cd "$SRC"

command -v clang-format >/dev/null || { echo "format-check: clang-format is not installed" >&2; exit 2; }

files=$(git ls-files '*.cpp' '*.h')
[ -n "$files" ] || { echo "format-check: no files" >&2; exit 2; }

if [ "${1:-}" = "--fix" ]; then
    printf '%s\n' $files | xargs clang-format -i --style=file
    echo "format-check: formatted $(printf '%s\n' $files | wc -l) files"
    exit 0
fi

bad=""
for f in $files; do
    clang-format --dry-run -Werror --style=file "$f" >/dev/null 2>&1 || bad="$bad $f"
done
if [ -n "$bad" ]; then
    echo "format-check: not formatted (scripts/format-check.sh --fix formats them):"
    printf '  %s\n' $bad
    # The first differences, to show what is meant.
    printf '%s\n' $bad | head -n 3 | xargs clang-format --dry-run --style=file 2>&1 | head -n 30
    exit 1
fi
echo "format-check: clean ($(printf '%s\n' $files | wc -l) files)"
