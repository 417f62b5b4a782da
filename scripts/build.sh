#!/usr/bin/env bash
# Configures and builds one preset of CMakePresets.json (default: "default",
# into ./build; the ready application directory is build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET=${1:-default}
bash scripts/deps.sh
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET"
