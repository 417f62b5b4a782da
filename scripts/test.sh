#!/usr/bin/env bash
# Builds with warnings as errors (preset "ci", into ./build-ci) and runs every
# test headless. `scripts/test.sh asan` does the same under AddressSanitizer and
# UndefinedBehaviorSanitizer (into ./build-asan), where any report fails the test.
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET=${1:-ci}
bash scripts/build.sh "$PRESET"
ctest --preset "$PRESET"
