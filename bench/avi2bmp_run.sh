#!/bin/sh
# One run of the avi2bmp pair: empties both output folders of DIR (so that
# neither command's sync waits for the other's unwritten frames), then cuts
# DIR/clip.avi into bitmaps with glw or with ffmpeg.
#   farm-bench -n 21 --vs 'bench/avi2bmp_run.sh DIR ffmpeg' -- bench/avi2bmp_run.sh DIR glw
# GLW names the glw to run (build/bin/glw by default).
set -e
dir=$1
glw=${GLW:-$(dirname "$0")/../build/bin/glw}
rm -rf "$dir/glwout" "$dir/ffmpegout"
mkdir "$dir/glwout" "$dir/ffmpegout"
case $2 in
glw) exec "$glw" avi2bmp "$dir/clip.avi" "$dir/glwout" --no-progress ;;
ffmpeg) exec ffmpeg -v error -i "$dir/clip.avi" -f image2 "$dir/ffmpegout/%08d.bmp" ;;
*) echo "usage: $0 DIR glw|ffmpeg" >&2; exit 2 ;;
esac
