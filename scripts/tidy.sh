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
# The build precompiles Qt's headers with GCC, whose precompiled files clang
# cannot read: clang-tidy gets the same commands without them, so it also
# finds a source that compiles only because the precompiled header holds
# what it forgot to include.
TIDY_DB=$(mktemp -d)
trap 'rm -rf "$TIDY_DB"' EXIT
python3 - "$BUILD_DIR/compile_commands.json" "$TIDY_DB/compile_commands.json" <<'PY'
import json, re, sys
commands = json.load(open(sys.argv[1]))
for entry in commands:
    entry["command"] = re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", entry["command"])
json.dump(commands, open(sys.argv[2], "w"), indent=1)
PY
git ls-files -z '*.cpp' | xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$TIDY_DB" --quiet
echo "clang-tidy: no findings"
