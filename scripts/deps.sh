#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need,
# only those that are missing. Extra groups for other jobs:
#   scripts/deps.sh ci           the checks of .ci/run (format, tidy, package)
#   scripts/deps.sh screenshots  driving the program for the README's pictures
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ pkg-config ccache git
    qt6-base-dev qt6-svg-dev libqt6sql6-sqlite libqt6sql6-odbc libqt6sql6-psql
    # a private PostgreSQL server for the tests of database mode 3 (initdb, pg_ctl; no service is started)
    postgresql
    # lupdate and lrelease: the translation template, and a site's translations
    qt6-l10n-tools qt6-tools-dev
    # ODBC drivers: SQL Server, Data.mdb, and SQLite (the tests' stand-in for SQL Server)
    unixodbc tdsodbc odbc-mdbtools libsqliteodbc
    libzip-dev libpugixml-dev libsodium-dev libsqlite3-dev libpq-dev libssl-dev
    xvfb xauth fonts-dejavu-core fonts-wqy-microhei
    # the upload tests make loop drives: FAT like a logger's, ext2 where the kernel has no FAT
    dosfstools e2fsprogs
    # pdftotext: the trail report's tests read the PDF's text back
    poppler-utils
)
for group in "$@"; do
    case "$group" in
    ci) PACKAGES+=(clang libclang-rt-dev python3 clang-format clang-tidy clazy dpkg-dev file desktop-file-utils appstream appstream-util lintian xdotool x11-utils) ;;
    screenshots) PACKAGES+=(xdotool x11-utils imagemagick openbox) ;;
    *) echo "deps.sh: unknown group $group" >&2; exit 1 ;;
    esac
done

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
