#!/usr/bin/env python3
"""Picture to text and text to picture: glw side by side with peer tools.

Makes its inputs once (photo-like plasma pictures of 1.5, 24 and 96
megapixels as JPEG and PNG, the 24 megapixels also as BMP and GIF, and a
4000 x 4000 character text) in the data folder, then runs the commands of
each case in turn, several times, and prints medians and ratios against the
goals. Not a test: nothing fails, it measures.

    bench/picture_bench.py [--runs N] [--data DIR] [--bin build/bin]

Peers (installed with apt-get when missing and run as root): jp2a, chafa,
caca-utils (img2txt), libjpeg-turbo-progs (djpeg), imagemagick (convert).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEER_PACKAGES = {"jp2a": "jp2a", "chafa": "chafa", "img2txt": "caca-utils",
                 "djpeg": "libjpeg-turbo-progs", "convert": "imagemagick", "time": "time"}
TIME = "/usr/bin/time"


def ensure_peers():
    missing = [pkg for tool, pkg in PEER_PACKAGES.items() if not shutil.which(tool)]
    if not missing:
        return
    if os.geteuid() != 0:
        sys.exit("outils manquants ; installez-les : apt-get install " + " ".join(missing))
    print("installation de :", " ".join(missing), flush=True)
    subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", *missing],
                   check=True, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def write_png(ppm, png):
    """A PPM (P6, 8 bits) to an RGB PNG, with zlib: no tool's size limits."""
    import struct
    import zlib
    with open(ppm, "rb") as f:
        raw = f.read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while raw[at:at + 1].isspace():
            at += 1
        end = at
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    pixels = memoryview(raw)[at + 1:]
    stride = width * 3
    rows = b"".join(b"\0" + pixels[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(png, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 6)))
        f.write(chunk(b"IEND", b""))


def make_inputs(data):
    """6000 x 4000 plasma (a photo's fine detail and soft areas), and the
    same at 1/4 (1.5 MP) and twice the size (96 MP): made with djpeg's
    scaling and cjpeg, as ImageMagick's policy refuses 96 MP pictures."""
    os.makedirs(data, exist_ok=True)
    path = lambda name: os.path.join(data, name)
    if not os.path.exists(path("photo24.jpg")):
        print("création des images (plasma, une fois)...", flush=True)
        subprocess.run(["convert", "-size", "6000x4000", "-seed", "7", "plasma:fractal",
                        "-blur", "0x1", path("photo24.ppm")], check=True)
        subprocess.run(["cjpeg", "-quality", "90", "-outfile", path("photo24.jpg"),
                        path("photo24.ppm")], check=True)
        write_png(path("photo24.ppm"), path("photo24.png"))
        os.remove(path("photo24.ppm"))
    for size, scale in [("1.5", "1/4"), ("96", "2/1")]:
        if os.path.exists(path(f"photo{size}.png")):
            continue
        ppm = path(f"photo{size}.ppm")
        subprocess.run(["djpeg", "-scale", scale, "-outfile", ppm, path("photo24.jpg")], check=True)
        subprocess.run(["cjpeg", "-quality", "90", "-outfile", path(f"photo{size}.jpg"), ppm],
                       check=True)
        write_png(ppm, path(f"photo{size}.png"))
        os.remove(ppm)
    # The same picture as a 24-bit BMP and a 256-colour GIF, written by
    # djpeg (the GIF quantised and dithered by it).
    for kind in ["bmp", "gif"]:
        if not os.path.exists(path(f"photo24.{kind}")):
            subprocess.run(["djpeg", f"-{kind}", "-outfile", path(f"photo24.{kind}"),
                            path("photo24.jpg")], check=True)
    # The GIF's 256 colours as an RLE8 BMP, written by ImageMagick.
    if not os.path.exists(path("photo24-rle8.bmp")):
        subprocess.run(["convert", path("photo24.gif"), "-type", "Palette", "-compress", "RLE",
                        "BMP3:" + path("photo24-rle8.bmp")], check=True)
    text = path("text4000.txt")
    if not os.path.exists(text):
        line = (b"MH:. " * 800)[:4000] + b"\r\n"
        with open(text, "wb") as f:
            f.write(line * 4000)
    return data


def run_once(cmd, stdout_path=os.devnull):
    """Wall seconds, CPU seconds (user + system) and peak memory (MiB) of one
    run. GNU time starts the tool and reads its peak memory: a process keeps
    the peak of the process it was forked from, and this script is larger
    than some of the tools."""
    report = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"glw-bench-{os.getpid()}.time")
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen([TIME, "-f", "%M", "-o", report, *cmd], stdout=out,
                                stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise RuntimeError(f"échec ({code}) : {' '.join(cmd)}")
    with open(report) as f:
        peak = int(f.read().split()[-1]) / 1024.0
    os.remove(report)
    return wall, usage.ru_utime + usage.ru_stime, peak


def measure(group, runs):
    """group: {key: (label, command)}. The commands run in turn, run by run
    (A B C A B C ...), after one warm-up each, so that the load of a shared
    machine falls on all of them alike; each gets its median wall and CPU
    time and its largest peak memory."""
    for _label, cmd in group.values():
        run_once(cmd)  # warm the page cache and the libraries
    samples = {key: [] for key in group}
    for _ in range(runs):
        for key, (_label, cmd) in group.items():
            samples[key].append(run_once(cmd))
    results = {}
    for key, (label, _cmd) in group.items():
        wall = statistics.median(s[0] for s in samples[key])
        cpu = statistics.median(s[1] for s in samples[key])
        mem = max(s[2] for s in samples[key])
        print(f"  {label:<34} {wall * 1000:9.1f} ms {cpu * 1000:9.1f} ms cpu {mem:8.1f} MiB",
              flush=True)
        results[key] = {"wall": wall, "cpu": cpu, "mem": mem}
    return results


def verdict(name, ratio, goal):
    ok = "atteint" if ratio <= goal else "MANQUÉ"
    print(f"  {name:<58} {ratio:6.2f}x  (but <= {goal:.2f}x : {ok})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--data", default=os.environ.get("GLW_BENCH_DATA", "/tmp/glw-bench"))
    parser.add_argument("--bin", default=os.path.join(HERE, "..", "build", "bin"))
    args = parser.parse_args()
    glw = os.path.abspath(os.path.join(args.bin, "glw"))
    if not os.access(glw, os.X_OK):
        sys.exit(f"{glw} introuvable : construisez d'abord (scripts/build.sh)")
    ensure_peers()
    data = make_inputs(args.data)
    d = lambda name: os.path.join(data, name)
    runs = args.runs
    print(f"médianes de {runs} exécutions (temps écoulé, temps processeur), mémoire maximale\n")

    def to_text(picture):
        return {
            "glw": [glw, "img2txt", picture, "-", "--width", "200", "--deform", "0.5",
                    "--style", "classique", "--no-progress"],
            "jp2a": ["jp2a", "--width=200", picture],
            "chafa": ["chafa", "-f", "symbols", "-c", "none", "--symbols", "ascii", "-s", "200", picture],
            # caca's colour codes cost nothing to strip; the tool is timed alone.
            "img2txt (caca)": ["img2txt", "-W", "200", "-x", "1", "-y", "2", "-f", "utf8", picture],
        }

    results = {}
    for picture in ["photo24.jpg", "photo24.png"]:
        print(f"200 colonnes, hauteur 0.5, {picture} (6000 x 4000) :")
        group = {name: (name, cmd) for name, cmd in to_text(d(picture)).items()}
        if picture.endswith(".jpg"):
            group["floor"] = ("djpeg -scale 1/8 (plancher)",
                              ["djpeg", "-scale", "1/8", "-outfile", os.devnull, d(picture)])
        results[picture] = measure(group, runs)
        print()

    others = {}
    for picture in ["photo24.bmp", "photo24-rle8.bmp", "photo24.gif"]:
        print(f"200 colonnes, hauteur 0.5, {picture} (6000 x 4000) :")
        commands = to_text(d(picture))
        others[picture] = measure({name: (name, commands[name])
                                   for name in ["glw", "chafa", "img2txt (caca)"]}, runs)
        print()

    print("200 colonnes, hauteur 0.5, photo24.jpg : couleur et styles contre le texte brut :")
    plain = to_text(d("photo24.jpg"))["glw"]
    styles = measure({
        "plain": ("glw (texte brut)", plain),
        "colour": ("glw --color=always", plain + ["--color=always"]),
        "ramp": ("glw --style ramp", plain + ["--style", "ramp"]),
        "dither": ("glw --style dither", plain + ["--style", "dither"]),
        "shape": ("glw --style shape", plain + ["--style", "shape"]),
    }, runs)
    print()

    print("1000 colonnes, hauteur 0.5, photo24.jpg :")
    wide = measure({
        "glw": ("glw img2txt --width 1000", [glw, "img2txt", d("photo24.jpg"), os.devnull,
                                             "--width", "1000", "--deform", "0.5", "--no-progress"]),
        "floor": ("djpeg -scale 1/2 (plancher)",
                  ["djpeg", "-scale", "1/2", "-outfile", os.devnull, d("photo24.jpg")]),
    }, runs)
    print()

    print("un caractère par point (zoom 1), photo24.jpg :")
    zoom1 = measure({
        "glw": ("glw img2txt --zoom 1", [glw, "img2txt", d("photo24.jpg"), os.devnull,
                                         "--zoom", "1", "--no-progress"]),
        "floor": ("djpeg (plancher)", ["djpeg", "-outfile", os.devnull, d("photo24.jpg")]),
    }, runs)
    print()

    print("mémoire à 200 colonnes selon la taille de l'image :")
    memory = {}
    for picture in ["photo1.5.jpg", "photo24.jpg", "photo96.jpg", "photo1.5.png", "photo24.png",
                    "photo96.png"]:
        memory[picture] = measure({"glw": (f"glw {picture}", to_text(d(picture))["glw"])},
                                  max(1, runs // 3))["glw"]
    print()

    print("texte de 4000 x 4000 caractères vers image BMP :")
    out = os.path.join(data, "out.bmp")
    txt2img = measure({
        "glw": ("glw txt2img", [glw, "txt2img", d("text4000.txt"), out, "--no-progress"]),
        # The text is 4000 lines of 4000 characters and CR LF: 4002 x 4000
        # bytes; ImageMagick 6 refuses a size that is not a whole number of
        # frames of the file (4000 x 4001 is not).
        "convert": ("convert gray:", ["convert", "-size", "4002x4000", "-depth", "8",
                                      "gray:" + d("text4000.txt"), out]),
    }, runs)
    print()

    print("rapports (temps écoulé) :")
    jpg, png = results["photo24.jpg"], results["photo24.png"]
    peers = ["jp2a", "chafa", "img2txt (caca)"]
    fastest = min(peers, key=lambda p: jpg[p]["wall"])
    verdict(f"JPEG 200 col. : glw / plus rapide des pairs ({fastest})",
            jpg["glw"]["wall"] / jpg[fastest]["wall"], 0.6)
    verdict("JPEG 200 col. : glw / djpeg -scale 1/8", jpg["glw"]["wall"] / jpg["floor"]["wall"], 1.2)
    for p in peers:
        verdict(f"PNG 200 col. : glw / {p}", png["glw"]["wall"] / png[p]["wall"], 1.0)
    verdict("JPEG zoom 1 : glw / djpeg", zoom1["glw"]["wall"] / zoom1["floor"]["wall"], 1.05)
    verdict("JPEG 1000 col. : glw / djpeg -scale 1/2", wide["glw"]["wall"] / wide["floor"]["wall"],
            1.1)
    verdict("txt2img : glw / convert", txt2img["glw"]["wall"] / txt2img["convert"]["wall"], 0.5)
    print("\nrapports (temps processeur) :")
    verdict("JPEG 200 col. : glw --color=always / texte brut",
            styles["colour"]["cpu"] / styles["plain"]["cpu"], 1.1)
    for style, goal in [("ramp", 1.1), ("dither", 1.1), ("shape", 1.5)]:
        verdict(f"JPEG 200 col. : glw --style {style} / texte brut",
                styles[style]["cpu"] / styles["plain"]["cpu"], goal)
    verdict("JPEG 200 col. : glw / djpeg -scale 1/8", jpg["glw"]["cpu"] / jpg["floor"]["cpu"], 1.2)
    verdict("JPEG zoom 1 : glw / djpeg", zoom1["glw"]["cpu"] / zoom1["floor"]["cpu"], 1.05)
    verdict("JPEG 1000 col. : glw / djpeg -scale 1/2", wide["glw"]["cpu"] / wide["floor"]["cpu"], 1.1)
    for picture, r in others.items():
        kind = picture.split(".")[1].upper() + (" RLE8" if "rle8" in picture else "")
        verdict(f"{kind} 200 col. : glw / img2txt (caca)",
                r["glw"]["cpu"] / r["img2txt (caca)"]["cpu"], 0.3 if "rle8" in picture else 0.5)
        verdict(f"{kind} 200 col. : glw / chafa", r["glw"]["cpu"] / r["chafa"]["cpu"], 1.0)
    print("\nmémoire maximale à 200 colonnes (MiB) :")
    for picture, m in memory.items():
        print(f"  {picture:<14} {m['mem']:8.1f}")
    for picture, r in others.items():
        goal = 16 if picture.endswith(".bmp") else 64
        state = "atteint" if r["glw"]["mem"] <= goal else "MANQUÉ"
        print(f"  {picture:<14} {r['glw']['mem']:8.1f}  (but <= {goal} MiB : {state})")


if __name__ == "__main__":
    main()
