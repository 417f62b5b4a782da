#!/usr/bin/env bash
# Builds the ci preset and writes its compile database without GCC's
# precompiled headers, which clang-based tools cannot read, into the folder
# given: the commands are otherwise the build's own, so a tool also finds a
# source that compiles only because the precompiled header holds what it
# forgot to include. Used by scripts/tidy.sh and scripts/clazy.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build-ci
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake --preset ci >/dev/null
fi
cmake --build "$BUILD_DIR"
python3 - "$BUILD_DIR/compile_commands.json" "$1/compile_commands.json" <<'PY'
import json, re, sys
commands = json.load(open(sys.argv[1]))
for entry in commands:
    entry["command"] = re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", entry["command"])
json.dump(commands, open(sys.argv[2], "w"), indent=1)
PY
