#!/usr/bin/env bash
# Checks that the folders under src/ include one another one way only, bottom
# to top in the order below, and that a core folder never includes a window
# folder (ui/), and that no core file shows a message box itself: the core
# returns results and the windows show them (base/Prompt.* is the box
# interface itself). The Layout of docs/development.md draws the same order.
# cli, the command line, is a front end on top with no ui/ folder of its own:
# as core code it may include every core folder and never a window.
set -euo pipefail
cd "$(dirname "$0")/.."
ORDER=(base widgets workbook store maintenance accounts settings upload trail temperatureonly shell cli)

rank() {
    local i
    for i in "${!ORDER[@]}"; do
        if [ "${ORDER[$i]}" = "$1" ]; then echo "$i"; return; fi
    done
    echo -1
}

status=0
while IFS= read -r file; do
    rel=${file#src/}
    from=${rel%%/*}
    from_rank=$(rank "$from")
    if [ "$from_rank" -lt 0 ]; then
        echo "$file: folder $from is not in the layer order"; status=1; continue
    fi
    case $rel in */ui/*) from_ui=1 ;; *) from_ui=0 ;; esac
    while IFS= read -r target; do
        [[ $target == */* ]] || continue
        to=${target%%/*}
        to_rank=$(rank "$to")
        [ "$to_rank" -ge 0 ] || continue
        if [ "$to_rank" -gt "$from_rank" ]; then
            echo "$file includes $target: $to lies above $from"; status=1
        fi
        if [ "$from_ui" = 0 ] && [[ $target == */ui/* ]]; then
            echo "$file includes $target: core code includes a window"; status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find src -name '*.h' -o -name '*.cpp' | sort)

while IFS= read -r line; do
    echo "$line: core code shows a message box; return the result to the window"; status=1
done < <(grep -rnE '\b(ShowPrompt|ShowNotice)\(' src --include='*.cpp' --include='*.h' | grep -v '/ui/' |
    grep -vE '^src/base/Prompt\.(h|cpp):' || true)
exit $status
