#!/usr/bin/env bash
# Lists every C and C++ file of the tree that clang-format 14, with the
# repository's .clang-format, would change, and fails if there is one.
# Usage: .ci/format.sh          (fix the files with: clang-format -i FILE...)
set -euo pipefail
cd "$(dirname "$0")/.."

format=""
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1 &&
        "$candidate" --version | grep -q 'version 14\.'; then
        format="$candidate"
        break
    fi
done
if [ -z "$format" ]; then
    echo "format: clang-format 14 is needed (Debian: clang-format-14 or clang-format)" >&2
    exit 1
fi

# Tracked files and new ones not ignored; outside git, every file but the
# build trees.
pattern='\.(c|h|cc|cpp|hpp|cxx|hxx)$'
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard | grep -E "$pattern" |
        while read -r f; do [ -f "$f" ] && echo "$f"; done)
else
    mapfile -t files < <(find . -path ./build -prune -o -type f -print | sed 's|^\./||' |
        grep -E "$pattern")
fi

offenders=()
for file in "${files[@]}"; do
    if ! "$format" --style=file --dry-run -Werror "$file" >/dev/null 2>&1; then
        offenders+=("$file")
    fi
done
if [ ${#offenders[@]} -gt 0 ]; then
    echo "format: ${#offenders[@]} of ${#files[@]} files are not formatted as .clang-format says:" >&2
    printf '  %s\n' "${offenders[@]}" >&2
    echo "format: fix them with: $format -i ${offenders[*]}" >&2
    exit 1
fi
echo "format: ${#files[@]} files formatted as .clang-format says"
