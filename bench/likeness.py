#!/usr/bin/python3
"""Likeness of picture-to-text renderings, glw's styles beside chafa and jp2a.

Each tool's plain text is drawn in DejaVu Sans Mono 16 px, dark on white, in
cells twice as high as wide (10 x 20 px); the picture, in grey, is resized to
the drawing's size; both are blurred by a Gaussian of sigma a quarter of a
cell's width and standardised (zero mean, unit spread); the score is their
mean SSIM. A blank page scores 0, a perfect likeness 1.

    bench/likeness.py [--build build] [--data /tmp/glw-likeness]
                      [--columns 100,200] [--glw 'TEMPLATE'] [--png out.png]

The glw command is a template: {picture}, {columns}, {style} and {options}
are replaced, and the command runs once per entry of --styles. By default it is
the likeness_render tool of the build folder; once glw offers the styles,
--glw '{build}/bin/glw img2txt {picture} - --width {columns} --style {style} {options}'
measures glw itself.

Needs python3-numpy, python3-pil, python3-scipy, chafa, jp2a and ImageMagick
(apt-get install -y chafa jp2a python3-numpy python3-pil python3-scipy).
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont
from scipy import ndimage

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
CELL_W, CELL_H = 10, 20
CONVERT = "/usr/bin/convert"
# The shape style compared by the squared difference of ink, the comparison
# it had before the structural one ("glw shape+" in the table).
INK = "--compare ink"
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BOARD = ("/root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/"
         "embedded-book/assets/f3.jpg")


# ---------------------------------------------------------------- pictures

def make_pictures(data):
    """The test pictures: name -> (path, kind). Made once in data."""
    os.makedirs(data, exist_ok=True)
    pics = {}

    def path(name):
        return os.path.join(data, name)

    # Photographs: scipy's raccoon (colour) and "ascent" (grey), and a
    # photograph of a circuit board from the Rust documentation when present.
    import scipy.misc  # noqa: the two pictures ship with python3-scipy
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        face = scipy.misc.face()
        ascent = scipy.misc.ascent()
    if not os.path.exists(path("raccoon.png")):
        Image.fromarray(face).save(path("raccoon.png"))
    pics["raccoon"] = (path("raccoon.png"), "photo")
    if not os.path.exists(path("ascent.png")):
        Image.fromarray(np.clip(ascent, 0, 255).astype(np.uint8)).save(path("ascent.png"))
    pics["ascent"] = (path("ascent.png"), "photo")
    if os.path.exists(BOARD):
        if not os.path.exists(path("board.jpg")):
            shutil.copy(BOARD, path("board.jpg"))
        pics["board"] = (path("board.jpg"), "photo")
    # A portrait: the raccoon's head, upright.
    if not os.path.exists(path("portrait.png")):
        Image.fromarray(face).crop((380, 40, 780, 640)).save(path("portrait.png"))
    pics["portrait"] = (path("portrait.png"), "portrait")
    # Line art: strokes of every direction, circles, a polygon.
    if not os.path.exists(path("lineart.png")):
        subprocess.run([CONVERT, "-size", "800x600", "xc:white", "-stroke", "black",
                        "-strokewidth", "4", "-fill", "none",
                        "-draw", "line 40,40 760,40", "-draw", "line 40,40 40,560",
                        "-draw", "line 80,560 400,100", "-draw", "line 400,100 720,560",
                        "-draw", "circle 400,380 400,250", "-draw", "circle 160,160 160,100",
                        "-draw", "rectangle 560,120 740,260",
                        "-draw", "polyline 60,300 200,240 300,330 380,260",
                        "-draw", "line 500,580 780,300",
                        path("lineart.png")], check=True)
    pics["lineart"] = (path("lineart.png"), "lines")
    # Text: a paragraph in a large serif face.
    if not os.path.exists(path("text.png")):
        subprocess.run([CONVERT, "-size", "900x600", "-background", "white", "-fill", "black",
                        "-font", "DejaVu-Serif", "-pointsize", "56", "caption:"
                        "Portez ce vieux whisky au juge blond qui fume. 0123456789",
                        path("text.png")], check=True)
    pics["text"] = (path("text.png"), "text")
    sphere = os.path.join(ROOT, "samples", "sphere.png")
    if os.path.exists(sphere):
        pics["sphere"] = (sphere, "drawing")
    return pics


# ---------------------------------------------------------------- measure

_glyphs = {}


def glyph(font, ch):
    """The ink (0..1) of one character in its 10 x 20 cell."""
    g = _glyphs.get(ch)
    if g is None:
        im = Image.new("L", (CELL_W, CELL_H), 0)
        if not ch.isspace():
            ImageDraw.Draw(im).text((0, 1), ch, fill=255, font=font)
        g = np.asarray(im, dtype=np.float32) / 255.0
        _glyphs[ch] = g
    return g


def draw(text, font):
    """The text drawn dark on white, grey levels 0..255 as floats."""
    # Every row the tool wrote, blank ones too: a row of spaces at the foot of
    # the text is as much a part of the picture as one at its head.
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    cols = max((len(l) for l in lines), default=0)
    if not lines or cols == 0:
        return None
    ink = np.zeros((len(lines) * CELL_H, cols * CELL_W), np.float32)
    for r, line in enumerate(lines):
        for c, ch in enumerate(line):
            if ch != " ":
                ink[r * CELL_H:(r + 1) * CELL_H, c * CELL_W:(c + 1) * CELL_W] = glyph(font, ch)
    return 255.0 * (1.0 - ink)


def standardised(a):
    s = a.std()
    return None if s < 1e-9 else (a - a.mean()) / s


def ssim(x, y, data_range):
    """Mean SSIM, Gaussian window of sigma 1.5 (the usual one)."""
    c1, c2 = (0.01 * data_range) ** 2, (0.03 * data_range) ** 2
    f = lambda a: ndimage.gaussian_filter(a, 1.5, truncate=3.5)
    mx, my = f(x), f(y)
    vx = f(x * x) - mx * mx
    vy = f(y * y) - my * my
    cxy = f(x * y) - mx * my
    s = ((2 * mx * my + c1) * (2 * cxy + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2))
    return float(s.mean())


def likeness(text, picture_path, font):
    drawing = draw(text, font)
    if drawing is None:
        return 0.0, None
    h, w = drawing.shape
    grey = Image.open(picture_path).convert("RGB").convert("L").resize((w, h), Image.BOX)
    grey = np.asarray(grey, dtype=np.float32)
    sigma = CELL_W / 4.0
    a = standardised(ndimage.gaussian_filter(grey, sigma))
    b = standardised(ndimage.gaussian_filter(drawing, sigma))
    if a is None or b is None:
        return 0.0, drawing
    return ssim(a, b, float(a.max() - a.min())), drawing


# ---------------------------------------------------------------- tools

def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        sys.stderr.write("échec : %s\n%s" % (" ".join(cmd), p.stderr.decode(errors="replace")))
        return ""
    # The engine's own text (--style classique) ends its lines with CR LF.
    return p.stdout.decode("utf-8", errors="replace").replace("\r\n", "\n")


def tools(args):
    """name -> function(picture, columns) -> text."""
    out = {}
    for entry in args.styles.split(","):
        style, _, options = entry.partition(":")
        def glw(picture, columns, style=style, options=options):
            cmd = args.glw.format(build=args.build, picture=shlex.quote(picture),
                                  columns=columns, style=style, options=options)
            return run(shlex.split(cmd))
        out["glw " + style + ("+" if options else "")] = glw
    if shutil.which("chafa"):
        out["chafa"] = lambda p, n: run(["chafa", "-f", "symbols", "--symbols", "ascii", "-c",
                                         "none", "--invert", "-s", "%dx%d" % (n, 10 * n), p])
    if shutil.which("jp2a"):
        out["jp2a"] = lambda p, n: run(["jp2a", "--invert", "--width=%d" % n, p])
    return out


def side_by_side(drawings, picture_path, out_path, font):
    """One PNG: the picture in grey, then each tool's drawing, in a grid."""
    first = next(iter(drawings.values()))
    h, w = first.shape
    grey = Image.open(picture_path).convert("RGB").convert("L").resize((w, h), Image.BOX)
    panels = [("image", np.asarray(grey, np.float32))] + list(drawings.items())
    label_h = 28
    per_row = 3
    rows = (len(panels) + per_row - 1) // per_row
    sheet = Image.new("L", (per_row * w, rows * (h + label_h)), 255)
    d = ImageDraw.Draw(sheet)
    big = ImageFont.truetype(FONT, 20)
    for i, (name, a) in enumerate(panels):
        x, y = (i % per_row) * w, (i // per_row) * (h + label_h)
        im = Image.fromarray(np.clip(a, 0, 255).astype(np.uint8))
        if im.size != (w, h):
            im = im.resize((w, h), Image.BOX)
        sheet.paste(im, (x, y + label_h))
        d.text((x + 6, y + 3), name, fill=0, font=big)
    sheet = sheet.resize((sheet.width // 2, sheet.height // 2), Image.LANCZOS)
    sheet.save(out_path, optimize=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--data", default="/tmp/glw-likeness")
    ap.add_argument("--columns", default="100,200")
    ap.add_argument("--styles", default="classique,ramp,dither,shape",
                    help="styles to run, each STYLE or STYLE:OPTIONS (glw img2txt options)")
    ap.add_argument("--glw", default="{build}/bin/glw img2txt {picture} - --width {columns} "
                                     "--deform 0.5 --color=never --no-progress --style {style} "
                                     "{options}",
                    help="the glw command; {build}/bin/likeness_render {picture} --style "
                         "{style} --width {columns} {options} runs the styles' own tool")
    ap.add_argument("--png", default=os.path.join(HERE, "likeness.png"),
                    help="the side-by-side picture of the first photograph at 100 columns")
    ap.add_argument("--pictures", default="", help="names to keep, comma separated")
    args = ap.parse_args()

    font = ImageFont.truetype(FONT, 16)
    pics = make_pictures(args.data)
    if args.pictures:
        keep = args.pictures.split(",")
        pics = {k: v for k, v in pics.items() if k in keep}
    tl = tools(args)
    names = list(tl)
    columns = [int(c) for c in args.columns.split(",")]
    reference = "chafa" if "chafa" in tl else None

    header = "%-10s %-9s %5s " % ("image", "genre", "col.") + " ".join("%12s" % n for n in names)
    print("Ressemblance (SSIM après flou, 0 page blanche, 1 parfait)")
    print(header)
    photo_ratios = {n: [] for n in names}
    worst = {n: None for n in names}
    png_done = False
    for pname, (ppath, kind) in pics.items():
        for n in columns:
            scores, drawings = {}, {}
            for tname in names:
                s, dr = likeness(tl[tname](ppath, n), ppath, font)
                scores[tname] = s
                if dr is not None:
                    drawings[tname] = dr
            print("%-10s %-9s %5d " % (pname, kind, n) +
                  " ".join("%12.3f" % scores[t] for t in names))
            if reference and scores[reference] > 0:
                for t in names:
                    r = scores[t] / scores[reference]
                    if kind == "photo":
                        photo_ratios[t].append(r)
                    if worst[t] is None or r < worst[t][0]:
                        worst[t] = (r, pname, n)
            if not png_done and kind == "photo" and n == 100 and args.png:
                side_by_side(drawings, ppath, args.png, font)
                png_done = True
    if reference:
        print()
        print("Rapport à chafa : %-28s %s" % ("moyenne sur les photos", "le plus bas (image)"))
        for t in names:
            if photo_ratios[t]:
                r, p, n = worst[t]
                print("  %-14s %8.2f x %24s %.3f x (%s, %d col.)" %
                      (t, sum(photo_ratios[t]) / len(photo_ratios[t]), "", r, p, n))
    if png_done:
        print("\nComparaison côte à côte : %s" % args.png)


if __name__ == "__main__":
    main()
