#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over the project's own C++ sources,
# with the compile database of the ci build (built first: some sources include
# files that moc generates). Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build-ci
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake --preset ci >/dev/null
fi
cmake --build "$BUILD_DIR"
git ls-files -z '*.cpp' | xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$BUILD_DIR" --quiet
echo "clang-tidy: no findings"
