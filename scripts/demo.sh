#!/bin/sh
# The main job on a built-in sample: a picture turned into ASCII art by the
# engine, through the glw host, then painted back into a bitmap.
set -eu
cd "$(dirname "$0")/.."
BIN=${BUILD_DIR:-build}/bin
SAMPLE=samples/sphere.png
echo "glw img2txt $SAMPLE - --width 80 --deform 0.5"
echo
"$BIN/glw" img2txt "$SAMPLE" - --width 80 --deform 0.5 --no-progress
echo
OUT=$(mktemp -d "${TMPDIR:-/tmp}/glw-demo.XXXXXX")
"$BIN/glw" img2txt "$SAMPLE" "$OUT/sphere.txt" --width 160 --deform 0.5 --no-progress
"$BIN/glw" txt2img "$OUT/sphere.txt" "$OUT/sphere.bmp" --mode 0 --deform 0.5 --no-progress
echo "Le même texte sur 160 colonnes, repeint en image : $OUT/sphere.bmp"
