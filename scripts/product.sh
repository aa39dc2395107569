#!/bin/sh
# Builds, then lays out the product folder ($BUILD_DIR/product, build/product
# by default): setup with everything it installs. Start the installer with
# build/product/setup.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh
cmake --build "$BUILD_DIR" --target product
echo "Dossier produit : $BUILD_DIR/product (démarrez $BUILD_DIR/product/setup)"
ls -p "$BUILD_DIR/product"
