#!/bin/sh
# Fails when a C or C++ source of the tree is not formatted as .clang-format
# says, naming each place. The formatter is pinned to Debian 12's
# clang-format 14: another version formats some constructs its own way.
set -eu
cd "$(dirname "$0")/.."
FORMAT=${CLANG_FORMAT:-clang-format}
version=$("$FORMAT" --version 2>/dev/null || true)
case "$version" in
*"version 14."*) ;;
*)
    echo "clang-format 14 attendu (celui de Debian 12), trouvé : ${version:-rien}" >&2
    exit 1
    ;;
esac
if [ -d .git ] || git rev-parse --git-dir >/dev/null 2>&1; then
    files=$(git ls-files '*.c' '*.cpp' '*.h' | grep -v '^python/build/')
else
    files=$(find . -path ./build -prune -o -path './build-*' -prune -o -path ./python/build -prune \
        -o \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print)
fi
# shellcheck disable=SC2086
"$FORMAT" --dry-run --Werror $files
