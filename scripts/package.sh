#!/bin/sh
# Builds, then makes the Debian package $BUILD_DIR/glyphwright_VERSION_amd64.deb
# (CPack; dependencies from dpkg-shlibdeps) and checks it with lintian, which
# must find no error. Install it with: apt install ./build/glyphwright_*.deb
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh
cd "$BUILD_DIR"
rm -f glyphwright_*_amd64.deb
cpack --config CPackConfig.cmake
deb=$(ls glyphwright_*_amd64.deb)
echo "Paquet : $BUILD_DIR/$deb"
if command -v lintian >/dev/null; then
    # Errors fail the package; warnings are shown.
    lintian --fail-on error --no-tag-display-limit "$deb"
fi
