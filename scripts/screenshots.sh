#!/usr/bin/env bash
# Makes the README's screenshots again (docs/screenshots/*.png): builds, then
# runs the program from a scratch copy of build/bin under Xvfb with a window
# manager, signs in as 001 (choosing a password of its own when asked) and opens
# the windows through the menu, as a person would with the keyboard. The
# build's own database is left untouched.
#   scripts/screenshots.sh               the README's pictures at 100 %
#   scripts/screenshots.sh --scale 1.25  the same at 125 % (file names end -125)
set -euo pipefail
cd "$(dirname "$0")/.."
TITLE="Parameter configuration software"
OUT=docs/screenshots

# Under xvfb-run: the program's visible window with this caption, if any
# (the login's caption is blank).
window_titled() {
    local w name
    for w in $(xdotool search --onlyvisible --class paramconfig 2>/dev/null || true); do
        name=$(xdotool getwindowname "$w")
        if [ "${name// /}" = "${1// /}" ] &&
            [[ "$(xprop -id "$w" _NET_WM_WINDOW_TYPE)" != *OVERRIDE* ]]; then
            echo "$w"
            return
        fi
    done
}

wait_for() {
    local w=""
    for _ in $(seq 1 40); do
        w=$(window_titled "$1")
        [ -n "$w" ] && break
        sleep 0.5
    done
    [ -n "$w" ] || { echo "screenshots: no window \"$1\"" >&2; return 1; }
    sleep 1 # let it paint
    echo "$w"
}

shoot() {
    local file=${1%.png}${SUFFIX:-}.png
    import -window root "$OUT/$file"
    echo "$OUT/$file"
}

if [ "${1:-}" = "--inside-display" ]; then
    app=$2
    openbox >/dev/null 2>&1 &
    wm=$!
    "$app/paramconfig" >/dev/null 2>&1 &
    pid=$!
    trap 'kill $pid $wm 2>/dev/null || true' EXIT
    sleep 1

    login=$(wait_for "")
    xdotool windowactivate --sync "$login"
    xdotool type --delay 60 001
    xdotool key Tab Tab
    xdotool type --delay 60 472
    xdotool key Return
    sleep 2
    # The first sign-in with the initial password asks for one's own.
    change=$(window_titled "Modify Password")
    if [ -n "$change" ]; then
        xdotool windowactivate --sync "$change"
        xdotool type --delay 60 472
        xdotool key Tab
        xdotool type --delay 60 Shots26
        xdotool key Tab
        xdotool type --delay 60 Shots26
        xdotool key Tab space
        done_box=$(wait_for "Prompt")
        xdotool windowactivate --sync "$done_box" key Return
    fi
    main=$(wait_for "$TITLE")
    shoot main-window.png

    # The menu bar by keyboard: Alt, then the entry, then Enter.
    xdotool windowactivate --sync "$main" key alt Return
    editor=$(wait_for "Parameter configuration")
    shoot parameter-configuration.png
    xdotool windowactivate --sync "$editor" key alt+F4
    sleep 1

    xdotool windowactivate --sync "$main" key alt Right Return
    wait_for "Upload To Device" >/dev/null
    shoot upload-to-device.png
    exit 0
fi

if [ "${1:-}" = "--scale" ]; then
    export QT_SCALE_FACTOR=$2
    SUFFIX=-$(awk -v s="$2" 'BEGIN { printf "%d", s * 100 + 0.5 }')
    export SUFFIX
fi

bash scripts/deps.sh screenshots
bash scripts/build.sh
app=$(mktemp -d)
trap 'rm -rf "$app"' EXIT
cp build/bin/paramconfig build/bin/Config.ini build/bin/ParamConfig.db \
    "build/bin/Thermal indicator settings, USER.xlsx" "$app/"
mkdir -p "$OUT"
xvfb-run -a -s '-screen 0 1366x768x24' "$0" --inside-display "$app"
