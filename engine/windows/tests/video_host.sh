#!/bin/sh
# video_host.sh video.vbs LINUX_GLW
# Runs video.vbs under Wine's cscript on GLW.dll (registered by the
# fixture): it joins bitmaps into a video of raw frames and cuts it back,
# and cuts the raw AVI fixture. The bitmaps it gets back must be the ones
# it was given, byte for byte, and the fixture's those the Linux engine's
# glw avi2bmp writes.
set -eu
vbs=$1
glw=$2
prefix=glw-vbs-video
. "$(dirname "$0")/script_host.sh"
mkdir "$work/frames" "$work/win" "$work/linux"
fixture="$src/engine/video/tests/data/linux/raw-10x6-3frames.avi"
# The bitmaps to join: the Linux engine's frames of the fixture (10 x 6,
# 24 bits, rows of whole words).
"$glw" avi2bmp "$fixture" "$work/frames" >/dev/null
cp "$work/frames/"*.bmp "$work/linux/"
printf 'Ceci n est pas une video.\r\n' >"$work/notes.txt"

# The compression dialog answered "full frames" with no window.
GLW_COMPRESSION_ANSWER=raw GLW_RECORD_BOXES="Z:$work/boxes.txt" "$run" cscript //nologo "Z:$vbs" "Z:$work/frames" \
    "Z:$fixture" "Z:$work/notes.txt" "Z:$work/win"

# Joined and cut back: the same files, under the same names (the frame
# written n-th is the stream's frame n - 1).
for given in "$work/frames/"*.bmp; do
    name=$(basename "$given")
    if cmp "$given" "$work/win/back/$name"; then echo "identique : $name"; else fail "$name"; fi
done
test "$(ls "$work/win/back" | wc -l)" -eq 3 || fail "trois images attendues"
# The fixture cut on Windows as on Linux.
for f in "$work/linux/"*.bmp; do
    name=$(basename "$f")
    if cmp "$f" "$work/win/fixture/$name"; then echo "identique : $name"; else fail "$name"; fi
done
test "$(ls "$work/win/fixture" | wc -l)" -eq "$(ls "$work/linux" | wc -l)" ||
    fail "autant d'images que Linux"

# The streams as FFmpeg reads them: raw frames, at the rate asked for.
if command -v ffprobe >/dev/null 2>&1; then
    for pair in joined:24/1 rate:30/1; do
        file="$work/win/${pair%%:*}.avi"
        seen=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,r_frame_rate \
            -of csv=p=0 "$file")
        echo "$file : $seen"
        test "$seen" = "rawvideo,${pair#*:}" || fail "$file : $seen"
    done
fi

test ! -e "$work/win/tableau.avi" || fail "aucune vidéo pour une destination sans texte"

iconv -f UTF-16 -t UTF-8 "$work/win/results.txt" | tr -d '\r' >"$work/results.txt"
cat >"$work/expected.txt" <<END
Bmp2Avi -1
FormhWnd 0
Bmp2Avi 40 -1
Avi2Bmp -1
Avi2Bmp fixture -1
Avi2Bmp pas une video 0
Erreur 94
Erreur 13
OK
END
if diff -u "$work/expected.txt" "$work/results.txt"; then
    echo "identique : résultats"
else
    fail "résultats"
fi

# One box: the file that is no video, named on the line after the message,
# and why on the next one.
cat "$work/boxes.txt"
head -n 1 "$work/boxes.txt" | grep -qF "$(printf '64\t0\tGLW\tLe fichier a provoquer une erreur:\\nZ:%s/notes.txt\\nCe n%sest pas un fichier AVI' "$work" "'")" ||
    fail "la boîte « Le fichier a provoquer une erreur: », le chemin et la raison"
test "$(wc -l <"$work/boxes.txt")" -eq 1 || fail "une boîte attendue"
exit "$failed"
