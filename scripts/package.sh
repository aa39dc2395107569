#!/bin/sh
# Builds, then makes the Debian packages in $BUILD_DIR/packages/ (CPack, one
# package a component: libglw1, libglw-dev, glw, glyphwright,
# python3-glyphwright) and checks them with lintian, which must find no
# error or warning. Install them with: apt install ./build/packages/*.deb
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh
cd "$BUILD_DIR"
rm -rf packages
cpack --config CPackConfig.cmake -B packages
rm -rf packages/_CPack_Packages
echo "Paquets :"
ls packages/*.deb
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --tag-display-limit 0 packages/*.deb
fi
