#!/bin/sh
# vbscript_host.sh application.vbs LINUX_GLW
# Runs application.vbs under Wine's cscript on GLW.dll (registered by the
# fixture) and compares what it wrote, byte for byte, with what the Linux
# engine writes from the same fixtures through glw.
set -eu
vbs=$1
glw=$2
prefix=glw-vbs
. "$(dirname "$0")/script_host.sh"
mkdir "$work/data" "$work/win" "$work/linux"
cp "$src/engine/application/tests/data/bmp/rgb-24bit.bmp" "$src/engine/core/tests/data/grey.jpg" \
    "$work/data/"
# A text of three lines of four characters, Windows-1252 with CR LF.
printf '@#:.\r\n%%=- \r\n.:+*\r\n' >"$work/data/painting.txt"

# Message boxes are written to a file instead of being shown.
GLW_RECORD_BOXES="Z:$work/boxes.txt" "$run" cscript //nologo "Z:$vbs" "Z:$work/data" "Z:$work/win"

same() { # what, expected file, file from Windows
    if cmp "$2" "$3"; then echo "identique : $1"; else fail "$1 diffère de Linux"; fi
}

# The Linux engine on the same fixtures.
"$glw" img2txt "$work/data/rgb-24bit.bmp" "$work/linux/bmp.txt" --zoom 2 --deform 0.5 --no-progress
"$glw" img2txt "$work/data/grey.jpg" "$work/linux/jpeg.txt" --zoom 1 --deform 0.5 \
    --ramp ' .:-=+*#%@' --no-progress
"$glw" txt2img "$work/data/painting.txt" "$work/linux/painting.bmp" --mode 2 --deform 0.5 \
    --no-progress
"$glw" banner --font 2 --output "$work/linux/banner.txt" Glyphe
same "ConvImgVersASCII (BMP)" "$work/linux/bmp.txt" "$work/win/bmp.txt"
same "ConvImgVersASCII (JPEG)" "$work/linux/jpeg.txt" "$work/win/jpeg.txt"
same "ConvASCIIVersImg" "$work/linux/painting.bmp" "$work/win/painting.bmp"
# The lettering, a String, came back in UTF-16: in Windows-1252, as glw
# writes it.
iconv -f UTF-16 -t WINDOWS-1252 "$work/win/banner.txt" >"$work/win/banner-1252.txt"
same "GenerateurTexte" "$work/linux/banner.txt" "$work/win/banner-1252.txt"

iconv -f UTF-16 -t UTF-8 "$work/win/results.txt" | tr -d '\r' >"$work/results.txt"
{
    echo "ConvImgVersASCII bmp -1"
    echo "ConvImgVersASCII jpeg -1"
    echo "ConvASCIIVersImg -1"
    echo "ConvCoul $("$glw" convcoul 128 2) $("$glw" convcoul 200 0) $("$glw" convcoul 90 6)"
    echo "Luminosite $("$glw" luminosite 8421376) $("$glw" luminosite 16777215)" \
        "$("$glw" luminosite 1193046)"
    echo "GenerateurTexte sTxt glyphe"
    echo "OuvrirGLW 0"
    printf 'Erreur 53 Fichier introuvable : Z:%s/data\\absent.txt\n' "$work"
    echo "OK"
} >"$work/expected.txt"
if diff -u "$work/expected.txt" "$work/results.txt"; then
    echo "identique : résultats"
else
    fail "résultats"
fi

# About and APropos show the same box; OuvrirGLW's box says why it gave 0.
apropos=$(printf '64\t0\tA propos...\t')
{
    grep -c "^$apropos" "$work/boxes.txt" | grep -qx 2 || fail "About et APropos : deux boîtes « A propos... »"
    grep -qxF "$(printf '16\t0\tErreur\tImpossible de démarrer GLW !')" "$work/boxes.txt" ||
        fail "OuvrirGLW : la boîte « Impossible de démarrer GLW ! »"
} 2>/dev/null
test "$(wc -l <"$work/boxes.txt")" -eq 3 || fail "trois boîtes attendues"
cat "$work/boxes.txt"
exit "$failed"
