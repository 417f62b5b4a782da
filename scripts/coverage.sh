#!/usr/bin/env bash
# Line and branch coverage of src/ by the tests, one row per folder: builds
# with gcov's counters (PARAM_COVERAGE, a Debug build in ./build-coverage),
# runs every test there and prints the table. A figure to read, not a gate:
# CI does not run it. The full report per file is left in
# build-coverage/coverage.csv. Extra arguments go to ctest (e.g. -LE slow).
# Branches the compiler adds for exceptions and ones it can prove unreachable
# are not counted, so a branch is one the source shows.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build-coverage

bash scripts/deps.sh
if ! command -v gcovr >/dev/null; then
    echo "Installing: gcovr"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends gcovr
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPARAM_COVERAGE=ON >/dev/null
cmake --build "$BUILD" -j2

# Counters from an earlier run would add to this one's.
find "$BUILD" -name '*.gcda' -delete
tests=0
ctest --test-dir "$BUILD" -j2 --output-on-failure "$@" || tests=$?

gcovr --root . --object-directory "$BUILD" --filter "$PWD/src/" -j 2 \
    --exclude-throw-branches --exclude-unreachable-branches \
    --csv --output "$BUILD/coverage.csv"

awk -F, '
NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
{
    dir = $col["filename"]
    # A header reached through the include folder of the build (<build>/src/include/<folder>/<folder>/...)
    # counts with its folder.
    sub(/^[^\/]*\/src\/include\/[^\/]*\//, "", dir)
    sub(/^src\//, "", dir)
    sub(/\/[^\/]*$/, "", dir)
    if (!(dir in lines)) names[++n] = dir
    lines[dir] += $col["line_total"];    lcov[dir] += $col["line_covered"]
    branches[dir] += $col["branch_total"]; bcov[dir] += $col["branch_covered"]
}
function pct(a, b) { return b ? sprintf("%5.1f %%", 100 * a / b) : "      -" }
function row(name, lc, lt, bc, bt) {
    printf "%-18s %7d %7d  %s  %7d %7d  %s\n", name, lt, lc, pct(lc, lt), bt, bc, pct(bc, bt)
}
END {
    printf "%-18s %7s %7s  %7s  %7s %7s  %7s\n", "src/", "lines", "run", "", "branch", "taken", ""
    # Folders in name order (ui/ right after its core).
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (names[j] < names[i]) { t = names[i]; names[i] = names[j]; names[j] = t }
    for (i = 1; i <= n; i++) {
        d = names[i]
        row(d, lcov[d], lines[d], bcov[d], branches[d])
        tl += lines[d]; tlc += lcov[d]; tb += branches[d]; tbc += bcov[d]
    }
    row("all", tlc, tl, tbc, tb)
}' "$BUILD/coverage.csv"

if [ "$tests" -ne 0 ]; then
    echo "coverage: some tests failed (ctest status $tests); the figures count what ran" >&2
fi
exit "$tests"
