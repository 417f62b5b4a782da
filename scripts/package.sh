#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) from a preset's build folder
# (default: ci, ./build-ci) and checks it: lintian finds no error or warning;
# extracted into a scratch root, its desktop entry and metainfo are validated,
# its command line answers without a display with no GUI library linked, and
# its program is started under Xvfb as a new user (per-user mode, with
# no site configuration, whatever this machine has in /etc/xdg) until it
# shows the login window.
# The package is left in the build folder: paramconfig_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
TITLE="Parameter configuration software"

# Runs under xvfb-run: starts the installed program with a fresh HOME and
# waits for its login window. Arguments: program, home folder, an empty
# system configuration folder (left unset, XDG_CONFIG_DIRS means /etc/xdg,
# where this machine may have a site file).
if [ "${1:-}" = "--inside-display" ]; then
    program=$2
    home=$3
    configdirs=$4
    env -u XDG_DATA_HOME -u XDG_CONFIG_HOME XDG_CONFIG_DIRS="$configdirs" HOME="$home" "$program" &
    pid=$!
    found=""
    seen=""
    for _ in $(seq 1 60); do
        sleep 0.5
        kill -0 "$pid" 2>/dev/null || { echo "the program ended before its login window appeared" >&2; exit 1; }
        for w in $(xdotool search --onlyvisible --class paramconfig 2>/dev/null || true); do
            # A window found a moment ago may be gone now (the splash closing).
            name=$(xdotool getwindowname "$w" 2>/dev/null) || continue
            # The splash carries the program's title, the login a blank one.
            caption=$name
            caption=${caption// /}
            if [ -n "$caption" ] && [ "$caption" != "${TITLE// /}" ]; then
                echo "unexpected window \"$name\" instead of the login" >&2
                kill "$pid"
                exit 1
            fi
            # The connecting splash comes first, frameless (an override window).
            type=$(xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null) || continue
            if [[ "$type" != *OVERRIDE* ]]; then
                # Seen twice in a row: shown, not on its way out, its properties set.
                [ "$seen" = "$w" ] && found=$w
                seen=$w
            fi
        done
        [ -n "$found" ] && break
    done
    if [ -z "$found" ]; then
        echo "no login window within 30 seconds" >&2
        kill "$pid"
        exit 1
    fi
    # Read the whole property before looking at it: grep -q would stop
    # reading at the first match and, with pipefail, xprop's broken pipe
    # would count as a missing icon.
    icon=""
    for _ in $(seq 1 10); do
        icon=$(xprop -id "$found" _NET_WM_ICON 2>/dev/null || true)
        [[ "$icon" == *"Icon ("* ]] && break
        sleep 0.5
    done
    [[ "$icon" == *"Icon ("* ]] || { echo "the login window has no icon" >&2; kill "$pid"; exit 1; }
    echo "login window reached: $(xwininfo -id "$found" | awk '/Width|Height/ {printf "%s%s ", $1, $2}')with icon"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    exit 0
fi

PRESET=${1:-ci}
case "$PRESET" in
default) BUILD_DIR=build ;;
*) BUILD_DIR=build-$PRESET ;;
esac
[ -f "$BUILD_DIR/build.ninja" ] || cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET"
rm -f "$BUILD_DIR"/paramconfig_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD_DIR"/paramconfig_*.deb)
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends Suggests
echo "== files"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $1, $6, $7, $8, $9, $10}'

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"

echo "== lintian"
# Errors and warnings fail the check; the package is built by cpack, not
# from a Debian source package, so there is no source to check.
lintian --fail-on error,warning "$(realpath "$deb")"
echo "passed"

echo "== desktop-file-validate"
desktop-file-validate "$root"/usr/share/applications/*.desktop
echo "passed"
echo "== appstreamcli validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
echo "== appstream-util validate"
appstream-util validate --nonet "$root"/usr/share/metainfo/*.metainfo.xml
version=$(dpkg-deb --field "$deb" Version)
grep -q "<release version=\"$version\"" "$root"/usr/share/metainfo/*.metainfo.xml ||
    { echo "the metainfo's release is not the package's version $version" >&2; exit 1; }

echo "== installed program"
program=$root/usr/bin/paramconfig
"$program" --version
"$program" --help >/dev/null
# A wrong option is reported where no display is, before the GUI starts.
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --bogus 2>"$scratch/bogus.err" &&
    { echo "--bogus was accepted" >&2; exit 1; } || status=$?
[ "$status" = 1 ] && grep -q "Unknown option 'bogus'" "$scratch/bogus.err" ||
    { echo "--bogus without a display ended with status $status: $(cat "$scratch/bogus.err")" >&2; exit 1; }
echo "== command line"
cli=$root/usr/bin/paramconfig-cli
"$cli" --version
env -u DISPLAY -u WAYLAND_DISPLAY "$cli" --help >/dev/null
# No window library: it runs where there is no display.
if ldd "$cli" | grep -E 'libQt6(Gui|Widgets)'; then echo "paramconfig-cli loads a GUI library" >&2; exit 1; fi
for f in usr/share/man/man1/paramconfig-cli.1.gz usr/share/bash-completion/completions/paramconfig-cli; do
    [ -f "$root/$f" ] || { echo "/$f is not in the package" >&2; exit 1; }
done
bash -n "$root/usr/share/bash-completion/completions/paramconfig-cli"
echo "passed"
mkdir -p "$scratch/home" "$scratch/etc-xdg"
xvfb-run -a -s '-screen 0 1366x768x24' "$0" --inside-display "$program" "$scratch/home" "$scratch/etc-xdg"
userdir=$scratch/home/.local/share/paramconfig
for d in "$scratch/home/.local" "$scratch/home/.local/share" "$userdir"; do
    [ "$(stat -c %a "$d")" = 700 ] || { echo "$d is not owner-only" >&2; exit 1; }
done
for f in Config.ini ParamConfig.db "Thermal indicator settings, USER.xlsx"; do
    [ -f "$userdir/$f" ] || { echo "$f was not laid out in $userdir" >&2; exit 1; }
    [ "$(stat -c %a "$userdir/$f")" = 600 ] || { echo "$userdir/$f is not owner-only" >&2; exit 1; }
done
cmp -s "$userdir/Config.ini" "$root/usr/share/paramconfig/Config.ini" || { echo "Config.ini differs from the default" >&2; exit 1; }
echo "per-user folder laid out (folder 700, files 600): $(ls "$userdir" | tr '\n' ' ')"
