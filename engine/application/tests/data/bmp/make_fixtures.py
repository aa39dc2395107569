#!/usr/bin/env python3
"""Writes the BMP fixtures of bitmap_reader_test.cpp: the reference raster as
a PPM, the variants ImageMagick writes from it, and the variants it cannot
write (RLE4, RLE8 with delta codes, top-down, 16 bits without bit fields,
2, 4 and 8 bits with a full-depth table), encoded here byte by byte. Run it in this folder; the files are
checked in, so the tests need neither this script nor ImageMagick."""
import struct, subprocess

# 5 x 3, rows top first. Brightness levels far from the edges of the default
# ramp's buckets (M 0-51, H 52-103, : 104-155, . 156-207, space 208-255), and
# colours whose channels differ, so that a swapped channel shows.
K, W = (0, 0, 0), (255, 255, 255)
REF = [
    [K, (200, 30, 4), W, (60, 130, 200), (182, 182, 182)],
    [(4, 30, 200), K, (130, 130, 130), W, K],
    [W, (240, 200, 106), K, (78, 78, 78), W],
]
BILEVEL = [[K, W, K, W, W], [W, K, K, W, K], [K, K, W, W, K]]


def ppm(name, rows):
    with open(name, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (len(rows[0]), len(rows)))
        for row in rows:
            for p in row:
                f.write(bytes(p))


def bmp(name, width, height, bits, compression, info_extra, pixels, header=40):
    """A BMP with a 40-byte (or 12-byte OS/2) header; height < 0 is top-down."""
    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression,
                           len(pixels), 2835, 2835, 0, 0)
    info += info_extra
    off = 14 + len(info)
    with open(name, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off))
        f.write(info + pixels)


def palette(colours, entry=4):
    return b"".join(bytes((b, g, r)) + (b"\0" if entry == 4 else b"") for r, g, b in colours)


COLOURS = []
for row in REF:
    for p in row:
        if p not in COLOURS:
            COLOURS.append(p)
# White first: the colour RLE skips paint.
COLOURS.remove(W)
COLOURS.insert(0, W)


def index_rows(rows):
    return [[COLOURS.index(p) for p in row] for row in rows]


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


ppm("reference.ppm", REF)
ppm("bilevel.ppm", BILEVEL)
im = [
    ("bilevel-1bit.bmp", "bilevel.ppm", ["-type", "bilevel"], "BMP3"),
    ("rle8.bmp", "reference.ppm", ["-type", "palette", "-compress", "RLE"], "BMP3"),
    ("rgb-24bit.bmp", "reference.ppm", ["-type", "truecolor"], "BMP3"),
    ("bitfields-565.bmp", "reference.ppm", ["-define", "bmp:subtype=RGB565"], "BMP"),
    ("bitfields-555.bmp", "reference.ppm", ["-define", "bmp:subtype=RGB555"], "BMP"),
    ("bitfields-8888-alpha0.bmp", "reference.ppm",
     ["-alpha", "set", "-channel", "A", "-evaluate", "set", "0", "+channel"], "BMP"),
    ("os2-24bit.bmp", "reference.ppm", ["-type", "truecolor"], "BMP2"),
]
for out, src, opts, fmt in im:
    subprocess.run(["convert", src] + opts + [fmt + ":" + out], check=True)

# Top-down 24 bits: the top row first.
bmp("topdown-24bit.bmp", 5, -3, 24, 0, b"",
    b"".join(pad4(b"".join(bytes((b, g, r)) for r, g, b in row)) for row in REF))
# 16 bits without bit fields: 5-5-5, each level v stored as v >> 3.
bmp("rgb-16bit.bmp", 5, 3, 16, 0, b"",
    b"".join(pad4(b"".join(struct.pack("<H", (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
                           for r, g, b in row)) for row in reversed(REF)))
# 2 bits, bottom-up, on the bilevel raster: 0 black, 1 white.
bmp("bilevel-2bit.bmp", 5, 3, 2, 0, palette([K, W, K, K]),
    b"".join(pad4(bytes([
        sum((0 if p == K else 1) << (6 - 2 * i) for i, p in enumerate(row[:4])),
        (0 if row[4] == K else 1) << 6]))
        for row in reversed(BILEVEL)))
# 4 bits (ImageMagick's palette of 16 entries keeps only 4 bits a channel).
bmp("palette-4bit.bmp", 5, 3, 4, 0, palette(COLOURS),
    b"".join(pad4(bytes([r[0] << 4 | r[1], r[2] << 4 | r[3], r[4] << 4])) for r in reversed(index_rows(REF))))
# 8 bits (ImageMagick writes 4 for so few colours).
bmp("palette-8bit.bmp", 5, 3, 8, 0, palette(COLOURS),
    b"".join(pad4(bytes(r)) for r in reversed(index_rows(REF))))
# OS/2 8-bit with its three-byte table.
bmp("os2-8bit.bmp", 5, 3, 8, 0, palette(COLOURS, 3),
    b"".join(pad4(bytes(r)) for r in reversed(index_rows(REF))), header=12)

# RLE8 written by hand: the bottom row in one absolute run; a delta skipping
# one pixel right and one row up into the top row; the middle row as runs
# and an early end of line. Skipped pixels are white (colour 0): the
# expected raster below is REF with those pixels white.
ix = index_rows(REF)
rle8 = bytes([0, 5] + ix[2] + [0])           # absolute, 5 bytes + pad
rle8 += bytes([0, 0])                         # end of line
rle8 += bytes([1, ix[1][0], 1, ix[1][1], 1, ix[1][2]])  # three runs of one
rle8 += bytes([0, 2, 1, 1])                   # delta: 1 right, 1 up
rle8 += bytes([2, ix[0][4], 0, 1])            # a run past the width, end of bitmap
bmp("rle8-delta.bmp", 5, 3, 8, 1, palette(COLOURS), rle8)
# RLE4: the same rows. Runs alternate the two nibbles of their byte.
rle4 = bytes([0, 5, ix[2][0] << 4 | ix[2][1], ix[2][2] << 4 | ix[2][3], ix[2][4] << 4, 0])
rle4 += bytes([0, 0])
rle4 += bytes([2, ix[1][0] << 4 | ix[1][1], 1, ix[1][2] << 4])
rle4 += bytes([0, 2, 1, 1])
rle4 += bytes([2, ix[0][4] << 4 | ix[0][4], 0, 1])
bmp("rle4-delta.bmp", 5, 3, 4, 2, palette(COLOURS), rle4)
