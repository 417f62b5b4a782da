#!/usr/bin/env bash
# Runs clazy (Qt-specific static checks, Debian's package clazy) over the
# program's sources with the compile database of the ci build, as
# scripts/tidy.sh runs clang-tidy: GCC's precompiled headers left out, any
# finding fails. Levels 0 and 1 without non-pod-global-static, which flags
# every constant QString at file scope, a price the program pays once at start.
# scripts/tidy.sh runs it after clang-tidy; about two minutes on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clazy-standalone >/dev/null || { echo "clazy is not installed: apt-get install clazy" >&2; exit 1; }
CLAZY_DB=$(mktemp -d)
trap 'rm -rf "$CLAZY_DB"' EXIT
bash scripts/compile-db.sh "$CLAZY_DB"
export CLAZY_CHECKS=level0,level1,no-non-pod-global-static
git ls-files -z 'src/*.cpp' |
    xargs -0 -P "$(nproc)" -n 8 clazy-standalone -p "$CLAZY_DB" --ignore-dirs='.*_autogen.*' --header-filter='/src/'
echo "clazy: no findings"
