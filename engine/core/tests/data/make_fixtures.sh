#!/bin/sh
# Writes the JPEG and PNG fixtures of picture_input_test.cpp (and of
# wic_picture_test.cpp) from one small
# picture (32 x 24, colours that change along both axes, so that a row read
# twice or a channel swapped shows): what libjpeg and libpng read in their
# plain and their less common forms, and a CMYK JPEG that goes to Qt. Run it
# in this folder; the files are checked in, so the tests need neither this
# script nor its tools (cjpeg, ImageMagick).
set -e
python3 - <<'PY'
w, h = 32, 24
with open("source.ppm", "wb") as f:
    f.write(b"P6 %d %d 255\n" % (w, h))
    for y in range(h):
        for x in range(w):
            f.write(bytes([x * 8, y * 10, (x * y) % 256]))
PY
cjpeg -quality 90 -outfile baseline.jpg source.ppm
cjpeg -quality 90 -progressive -outfile progressive.jpg source.ppm
cjpeg -quality 90 -grayscale -outfile grey.jpg source.ppm
convert source.ppm -colorspace CMYK -quality 90 cmyk.jpg
convert source.ppm -strip png24:rgb.png
# Alpha falling along the rows, held whole while read (interlaced).
convert source.ppm -strip \( +clone -fx 'j/h' \) -alpha off -compose CopyOpacity -composite \
    -interlace PNG png32:interlaced-rgba.png
# A palette with one transparent entry.
convert source.ppm -strip -colors 16 -transparent "$(convert source.ppm -colors 16 -format '%[pixel:p{0,0}]' info:)" \
    png8:palette-transparent.png
convert source.ppm -strip -colorspace Gray -depth 16 png:grey16.png
# For the Windows build's readers (WIC): formats only they read, and what
# libjpeg and libpng make of the JPEGs and of the transparent palette, to
# compare with.
convert source.ppm -strip -compress none rgb.tiff
convert source.ppm -strip rgb.ico
for f in baseline progressive grey; do djpeg -bmp "$f.jpg" >"$f-libjpeg.bmp"; done
convert palette-transparent.png -background white -flatten -type TrueColor \
    BMP3:palette-transparent-flat.bmp
rm source.ppm
# The crop tests' GIF (Qt writes none): a picture of 256 colours at most,
# as crop_test.cpp paints it, and the part of it the tests crop, cut out.
python3 - <<'PY'
w, h = 40, 30
with open("crop.ppm", "wb") as f:
    f.write(b"P6 %d %d 255\n" % (w, h))
    for y in range(h):
        for x in range(w):
            f.write(bytes([(x * 3 % 8) * 36, (y * 5 % 8) * 36, (x + y) % 4 * 85]))
PY
convert crop.ppm crop-whole.gif
convert crop.ppm -crop 22x17+7+5 +repage crop-part.gif
rm crop.ppm
