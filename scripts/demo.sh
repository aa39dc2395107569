#!/bin/sh
# The main job on a built-in sample: what the engine makes of brightness and
# colour, through the glw host.
set -eu
cd "$(dirname "$0")/.."
BIN=${BUILD_DIR:-build}/bin
echo "Luminosité de quelques couleurs (glw luminosite) :"
for c in 0 255 65280 16711680 8421504 16777215; do
    printf '  %9s -> %s\n' "$c" "$("$BIN/glw" luminosite "$c")"
done
echo
echo "Le niveau 200 dans chaque mode de rendu (glw convcoul 200 MODE) :"
for m in 0 1 2 3 4 5 6 8; do
    printf '  mode %s -> %s\n' "$m" "$("$BIN/glw" convcoul 200 "$m")"
done
