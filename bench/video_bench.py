#!/usr/bin/env python3
"""BMP folder <-> AVI: glw bmp2avi / avi2bmp side by side with the ffmpeg
command line doing the same jobs. Prints medians of wall time and the ratio
glw / ffmpeg (below 1.0: glw is faster).

    bench/video_bench.py [--frames 300] [--runs 5] [--bin build/bin]

Needs a built tree and the ffmpeg package. Works in a temporary folder (in
/dev/shm when there is one) that it removes at the end. Wall time is what a
user waits; CPU time (user + system) is steadier on a shared machine."""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def timed(args, before=None):
    """Wall and CPU (user + system) seconds of one run; before() is not timed."""
    if before:
        before()
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    run(args)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - usage.ru_utime) + (after.ru_stime - usage.ru_stime)


def fresh(folder):
    def make():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    return make


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=300)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--bin", default=os.path.join(os.environ.get("BUILD_DIR", "build"), "bin"))
    opts = parser.parse_args()
    glw = os.path.abspath(os.path.join(opts.bin, "glw"))
    ffmpeg = shutil.which("ffmpeg")
    if not os.path.exists(glw) or not ffmpeg:
        sys.exit("video_bench: glw (%s) or ffmpeg missing" % glw)

    # In memory when the machine has a tmpfs: the disk's write-back of a
    # quarter gigabyte per run would otherwise drown what the programs do.
    where = "/dev/shm" if os.path.isdir("/dev/shm") else None
    work = tempfile.mkdtemp(prefix="glw-video-bench-", dir=where)
    try:
        frames = os.path.join(work, "in")
        os.makedirs(frames)
        run([ffmpeg, "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=24",
             "-frames:v", str(opts.frames), "-pix_fmt", "bgr24", "-start_number", "0",
             os.path.join(frames, "%08d.bmp")])
        first = os.path.join(frames, "00000000.bmp")
        pattern = os.path.join(frames, "%08d.bmp")
        out = lambda name: os.path.join(work, name)
        ff = [ffmpeg, "-v", "error", "-y", "-framerate", "24", "-i", pattern]

        # glw's quality 75 is the quantiser 8 that ffmpeg's -q:v takes.
        jobs = [
            ("bmp2avi raw",
             [glw, "bmp2avi", first, out("g_raw.avi"), "--codec", "raw", "--no-progress"],
             ff + ["-c:v", "rawvideo", out("f_raw.avi")], None, None),
            ("bmp2avi mjpeg q75",
             [glw, "bmp2avi", first, out("g_mjpeg.avi"), "--codec", "mjpeg", "--quality", "75",
              "--no-progress"],
             ff + ["-c:v", "mjpeg", "-q:v", "8", out("f_mjpeg.avi")], None, None),
            ("avi2bmp raw",
             [glw, "avi2bmp", out("g_raw.avi"), out("g_frames"), "--no-progress"],
             [ffmpeg, "-v", "error", "-y", "-i", out("g_raw.avi"), "-start_number", "0",
              os.path.join(out("f_frames"), "%08d.bmp")],
             fresh(out("g_frames")), fresh(out("f_frames"))),
            ("avi2bmp mjpeg",
             [glw, "avi2bmp", out("g_mjpeg.avi"), out("g_frames"), "--no-progress"],
             [ffmpeg, "-v", "error", "-y", "-i", out("g_mjpeg.avi"), "-start_number", "0",
              os.path.join(out("f_frames"), "%08d.bmp")],
             fresh(out("g_frames")), fresh(out("f_frames"))),
        ]
        print("%d frames of 640x480, 24 bits, in %s; median of %d runs" % (opts.frames, work, opts.runs))
        print("%-18s %9s %9s %6s   %9s %9s %6s" % ("job", "glw s", "ffmpeg s", "ratio",
                                                   "glw cpu", "ffm cpu", "ratio"))
        for name, g, f, gprep, fprep in jobs:
            # Interleaved so that both sides see the same machine load.
            rg, rf = [], []
            for _ in range(opts.runs):
                rg.append(timed(g, gprep))
                rf.append(timed(f, fprep))
            wg, wf = (statistics.median(r[0] for r in x) for x in (rg, rf))
            cg, cf = (statistics.median(r[1] for r in x) for x in (rg, rf))
            print("%-18s %9.3f %9.3f %6.2f   %9.3f %9.3f %6.2f" % (name, wg, wf, wg / wf, cg, cf,
                                                                   cg / cf))
        for a, b in (("g_raw.avi", "f_raw.avi"), ("g_mjpeg.avi", "f_mjpeg.avi")):
            print("size %-13s glw %10d  ffmpeg %10d" % (a[2:], os.path.getsize(out(a)),
                                                          os.path.getsize(out(b))))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
