#!/usr/bin/env bash
# Checks the lines a range of commits changes against .clang-format: prints
# what clang-format would make of them and fails when that is anything.
# Lines the range leaves alone are not looked at.
#
#   scripts/check-format.sh [BASE [HEAD]]
#
# HEAD defaults to HEAD; BASE to $R7V_FORMAT_BASE, else the merge base of
# HEAD with main, else (on main itself) HEAD's first parent.
set -euo pipefail
cd "$(dirname "$0")/.."

head=${2:-HEAD}
base=${1:-${R7V_FORMAT_BASE:-}}
if [ -z "$base" ]; then
    base=$(git merge-base "$head" main 2>/dev/null || true)
    if [ -z "$base" ] || [ "$(git rev-parse "$base")" = "$(git rev-parse "$head")" ]; then
        base=$(git rev-parse --verify -q "$head^" || true)
    fi
fi
if [ -z "$base" ]; then
    echo "format: no commit to compare $head with" >&2
    exit 2
fi

command -v git-clang-format >/dev/null || { echo "format: git-clang-format is missing (apt-get install clang-format)" >&2; exit 2; }

out=$(git clang-format --diff --extensions c,h,cc,cpp,hpp,inc "$base" "$head" 2>&1) || {
    # git-clang-format fails when clang-format does; pass its message on.
    printf '%s\n' "$out" >&2
    exit 2
}
case "$out" in
    "" | "no modified files to format" | "clang-format did not modify any files")
        echo "format: the lines changed since $(git rev-parse --short "$base") follow .clang-format"
        exit 0
        ;;
esac
printf '%s\n' "$out"
echo "format: the lines above, changed since $(git rev-parse --short "$base"), differ from .clang-format" \
     "(git clang-format $(git rev-parse --short "$base") formats them in the working tree)" >&2
exit 1
