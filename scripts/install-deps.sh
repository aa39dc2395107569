#!/bin/sh
# Installs the Debian packages Glyphwright needs to build, test and run.
# Idempotent: installs only what is missing, runs apt-get update once at most.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config git
qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libgl-dev
qt6-translations-l10n
libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
ffmpeg
libcurl4-openssl-dev
libjpeg-dev libpng-dev libgif-dev
libfreetype-dev libfontconfig-dev
libgtest-dev libgmock-dev
fonts-liberation fonts-dejavu-core
cups cups-bsd printer-driver-cups-pdf poppler-utils
python3 python3-venv python3-pip python3-setuptools python3-wheel
desktop-file-utils
xvfb openbox xdotool x11-utils
scdoc man-db lintian dpkg-dev fakeroot
clang-format
mingw-w64 wine wine64 googletest
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "install-deps: tout est déjà installé"
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installation de :$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
