#!/usr/bin/env python3
"""Runs commands in turn, run by run, so that the load of a shared machine
falls on each alike, and prints each one's median CPU time (user + system)
and wall time, and their ratios to the last command. Not a test: it measures.

    bench/alternate.py RUNS "COMMAND ARGS..." "COMMAND ARGS..." ...

Each command is split on spaces (no shell) and runs once to warm the caches
before the timed runs; standard output and error go to /dev/null.
"""
import os
import statistics
import subprocess
import sys
import time


def once(cmd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.perf_counter() - start) * 1000
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"échec : {' '.join(cmd)}")
    return wall, (usage.ru_utime + usage.ru_stime) * 1000


def main():
    if len(sys.argv) < 3 or not sys.argv[1].isdigit():
        sys.exit(__doc__)
    runs = int(sys.argv[1])
    commands = [c.split() for c in sys.argv[2:]]
    for cmd in commands:
        once(cmd)
    samples = [[] for _ in commands]
    for _ in range(runs):
        for i, cmd in enumerate(commands):
            samples[i].append(once(cmd))
    medians = [(statistics.median(s[1] for s in runs_of), statistics.median(s[0] for s in runs_of))
               for runs_of in samples]
    last_cpu, last_wall = medians[-1]
    print(f"médianes de {runs} exécutions alternées")
    for cmd, (cpu, wall) in zip(commands, medians):
        print(f"  {' '.join(cmd)[:60]:<60} {cpu:7.1f} ms cpu {wall:7.1f} ms"
              f"  ({cpu / last_cpu:.2f}x / {wall / last_wall:.2f}x)")


if __name__ == "__main__":
    main()
