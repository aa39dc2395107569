#!/usr/bin/env python3
"""ASCII-art video: glw asciivideo against the hand pipeline it replaces and
against ffmpeg decoding and encoding the same frames. Prints medians and the
ratios against the goals.

    bench/asciivideo_bench.py [--seconds 10] [--runs 3] [--sample 25] [--bin build/bin]
                              [--size 640x480] [--preset FILE] [--no-hand]

The clip: ffmpeg's testsrc2 at --size (640x480 by default; 1920x1080 for the
large case) at 25 frames a second, MPEG-4 in AVI, with a 440 Hz tone as 16-bit
PCM (copied as it stands by both glw and the floor). The preset:
video_cfg/Matrix effect.glwcfg unless --preset names another; the output:
MJPEG in AVI.

- glw:    glw asciivideo clip.avi out.avi --config "Matrix effect.glwcfg"
- hand:   glw avi2bmp, then glw img2txt and glw txt2img on each frame, then
          glw bmp2avi --codec mjpeg. The per-frame steps are timed on --sample
          frames and scaled to the clip's frame count (said in the output).
- floor:  ffmpeg -i clip.avi -s WxH -r RATE -c:v mjpeg -q:v 3 -c:a copy out.avi:
          decoding, scaling and encoding to the same size, rate and codec, the
          sound copied.

Goals: hand / glw >= 10, glw / floor <= 1.2 in CPU time and in peak memory,
glw under the clip's length. Peak memory (the largest resident size of the
process) is printed for glw on this clip and on one six times longer."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MATRIX = os.path.join(HERE, "..", "setup", "product", "video_cfg", "Matrix effect.glwcfg")


def timed(args):
    """Wall seconds, CPU seconds and peak resident kilobytes of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    err = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    if status != 0:
        sys.exit("asciivideo_bench: %s failed: %s" % (" ".join(args), err))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def median_of(runs, args):
    results = [timed(args) for _ in range(runs)]
    return tuple(statistics.median(r[i] for r in results) for i in range(3))


def make_clip(ffmpeg, path, seconds, size):
    subprocess.run([ffmpeg, "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=%s:rate=25" % size, "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100", "-t", str(seconds), "-c:v", "mpeg4",
                    "-q:v", "4", "-c:a", "pcm_s16le", path], check=True)


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                          "-show_entries", "stream=width,height,r_frame_rate,nb_read_frames",
                          "-of", "csv=p=0", path], check=True, capture_output=True,
                         text=True).stdout
    w, h, rate, n = out.strip().split(",")[:4]
    return int(w), int(h), rate, int(n)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sample", type=int, default=25)
    parser.add_argument("--bin", default=os.path.join(os.environ.get("BUILD_DIR", "build"), "bin"))
    parser.add_argument("--size", default="640x480")
    parser.add_argument("--preset", default=MATRIX)
    parser.add_argument("--no-hand", action="store_true", help="leave the hand pipeline out")
    opts = parser.parse_args()
    glw = os.path.abspath(os.path.join(opts.bin, "glw"))
    ffmpeg = shutil.which("ffmpeg")
    if not os.path.exists(glw) or not ffmpeg:
        sys.exit("asciivideo_bench: glw (%s) or ffmpeg missing" % glw)

    where = "/dev/shm" if os.path.isdir("/dev/shm") else None
    work = tempfile.mkdtemp(prefix="glw-asciivideo-bench-", dir=where)
    try:
        clip = os.path.join(work, "clip.avi")
        make_clip(ffmpeg, clip, opts.seconds, opts.size)
        out = os.path.join(work, "out.avi")
        ascii_cmd = [glw, "asciivideo", clip, out, "--config", opts.preset, "--no-progress"]
        g_wall, g_cpu, g_peak = median_of(opts.runs, ascii_cmd)
        width, height, rate, frames = probe(out)

        floor_out = os.path.join(work, "floor.avi")
        floor_cmd = [ffmpeg, "-v", "error", "-y", "-i", clip, "-s", "%dx%d" % (width, height),
                     "-r", rate, "-c:v", "mjpeg", "-q:v", "3", "-c:a", "copy", floor_out]
        f_wall, f_cpu, f_peak = median_of(opts.runs, floor_cmd)
        g_bytes, f_bytes = os.path.getsize(out), os.path.getsize(floor_out)

        long_clip = os.path.join(work, "long.avi")
        make_clip(ffmpeg, long_clip, opts.seconds * 6, opts.size)
        _, _, long_peak = timed([glw, "asciivideo", long_clip, out, "--config", opts.preset,
                                 "--no-progress"])

        print("clip: %d s of %s with sound; output %dx%d MJPEG at %s, %d frames" %
              (opts.seconds, opts.size, width, height, rate, frames))
        print("glw asciivideo     wall %7.2f s  cpu %7.2f s  peak %6.1f MB  %6.1f MB written" %
              (g_wall, g_cpu, g_peak / 1024, g_bytes / 1e6))
        print("ffmpeg floor       wall %7.2f s  cpu %7.2f s  peak %6.1f MB  %6.1f MB written" %
              (f_wall, f_cpu, f_peak / 1024, f_bytes / 1e6))
        print("glw / floor        %7.2f cpu, %.2f wall, %.2f peak memory   goal <= 1.2" %
              (g_cpu / f_cpu, g_wall / f_wall, g_peak / f_peak))
        print("glw / clip length  %7.2f   goal < 1 (faster than real time)" %
              (g_wall / opts.seconds))
        print("peak memory        %6.1f MB for %d s, %6.1f MB for %d s" %
              (g_peak / 1024, opts.seconds, long_peak / 1024, opts.seconds * 6))
        if opts.no_hand:
            return

        # The hand pipeline, with the preset's settings where the commands have them.
        frames_dir = os.path.join(work, "frames")
        os.makedirs(frames_dir)
        cut_wall = timed([glw, "avi2bmp", clip, frames_dir, "--no-progress"])[0]
        names = sorted(os.listdir(frames_dir))
        sample = names[:opts.sample]
        art_dir = os.path.join(work, "art")
        os.makedirs(art_dir)
        start = time.perf_counter()
        for name in sample:
            txt = os.path.join(work, "f.txt")
            subprocess.run([glw, "img2txt", os.path.join(frames_dir, name), txt, "--zoom",
                            "0.125", "--deform", "0.5", "--ramp", " .:-=+*#%@", "--no-progress"],
                           check=True, stderr=subprocess.DEVNULL)
            subprocess.run([glw, "txt2img", txt, os.path.join(art_dir, name), "--mode", "3",
                            "--ramp", " .:-=+*#%@", "--no-progress"],
                           check=True, stderr=subprocess.DEVNULL)
        per_frame = (time.perf_counter() - start) / len(sample)
        for name in names[len(sample):]:
            shutil.copy(os.path.join(art_dir, sample[-1]), os.path.join(art_dir, name))
        join_wall = timed([glw, "bmp2avi", os.path.join(art_dir, names[0]),
                           os.path.join(work, "hand.avi"), "--codec", "mjpeg", "--fps", "15",
                           "--no-progress"])[0]
        hand = cut_wall + per_frame * len(names) + join_wall

        print("hand pipeline      wall %7.2f s  (avi2bmp %.2f + %d x %.3f s per frame, timed on "
              "%d frames + bmp2avi %.2f)" %
              (hand, cut_wall, len(names), per_frame, len(sample), join_wall))
        print("hand / glw         %7.1f   goal >= 10" % (hand / g_wall))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
