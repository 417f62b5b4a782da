#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over the project's own C++ sources,
# with the compile database of the ci build (built first: some sources include
# files that moc generates), then clazy's Qt checks (scripts/clazy.sh) over
# src/. Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
TIDY_DB=$(mktemp -d)
trap 'rm -rf "$TIDY_DB"' EXIT
bash scripts/compile-db.sh "$TIDY_DB"
git ls-files -z '*.cpp' | xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$TIDY_DB" --quiet
echo "clang-tidy: no findings"
bash scripts/clazy.sh
