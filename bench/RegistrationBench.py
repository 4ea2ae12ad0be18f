#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Time and memory to put a whole tree under watch: tervane-watch against inotifywait -m -r.

Builds one tree of DIRS directories (ten per folder, the shape of a source tree) on tmpfs and one on the
disk, reads each once so the cache is warm, then starts the two watchers in turn, RUNS times each, and
measures from the start of the process to the line that says the whole tree is watched ("watching ..."
from tervane-watch, "Watches established." from inotifywait), the CPU time the process used (user +
system, which a busy machine disturbs less than the wall time) and its peak resident memory. Prints medians and our figures as ratios of inotifywait's from the same run. Not a test: the
numbers are for people to compare against the targets.

Usage: RegistrationBench.py TERVANE_WATCH [--crawler MINIMAL_CRAWLER] [--dirs 100000] [--runs 5]
"tervane, no atime" is tervane-watch with every kind of change but last access: with reads watched, each folder
is watched without them until it and its subfolders are listed (our own listings are reads), then widened, which
costs a system call per folder. With --crawler, the least a program can do (bench/MinimalCrawler.c) runs beside them as the floor.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FANOUT = 10


def build_tree(root, count):
    """Breadth-first, FANOUT children per folder, until count directories exist below root."""
    made = 0
    level = [root]
    while made < count:
        following = []
        for parent in level:
            for i in range(FANOUT):
                if made == count:
                    break
                path = os.path.join(parent, f"d{i}")
                os.mkdir(path)
                following.append(path)
                made += 1
        level = following
    return made


def warm(root):
    for _ in os.walk(root):
        pass


def peak_kib(pid):
    # VmHWM belongs to the program's own address space; the rusage peak would include the forking Python.
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def time_until_ready(argv, ready_text):
    """Wall time to the ready line, then the CPU time and peak memory of the whole process (idle after it)."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = None
    for raw in proc.stderr:
        if ready_text in raw:
            wall = time.monotonic() - start
            peak = peak_kib(proc.pid)
            break
    proc.terminate()
    _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0  # reaped above
    if wall is None:
        raise RuntimeError(f"{argv[0]} ended before saying the tree is watched")
    return wall, usage.ru_utime, usage.ru_stime, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tervane_watch")
    parser.add_argument("--crawler")
    parser.add_argument("--dirs", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    dirs, runs = args.dirs, args.runs
    if shutil.which("inotifywait") is None:
        sys.exit("inotifywait (inotify-tools) is needed")
    limit = int(open("/proc/sys/fs/inotify/max_user_watches").read())
    if limit < dirs + 10000:
        sys.exit(f"fs.inotify.max_user_watches is {limit}: raise it above {dirs + 10000} first")

    tools = {
        # The walk is what is measured: a file-system mark (fanotify, as root) has none.
        "tervane-watch": ([os.path.realpath(args.tervane_watch), "--backend=inotify"], b": watching "),
        "inotifywait -m -r": (["inotifywait", "-m", "-r"], b"Watches established."),
        # What widening each folder's watch to reads after the walk has listed it costs.
        "tervane, no atime": (
            [os.path.realpath(args.tervane_watch), "--backend=inotify",
             "--notify=file-name,directory-name,attributes,size,last-write,creation,security"],
            b": watching "),
    }
    if args.crawler:
        tools["minimal crawler"] = ([os.path.realpath(args.crawler)], b"Watches established.")
    for place, base in (("tmpfs", "/dev/shm"), ("ext4", os.environ.get("TERVANE_BENCH_DISK", "/var/tmp"))):
        work = tempfile.mkdtemp(prefix="tervane-reg-", dir=base)
        try:
            tree = os.path.join(work, "tree")
            os.mkdir(tree)
            made = build_tree(tree, dirs)
            warm(tree)
            results = {name: [] for name in tools}
            for _ in range(runs):  # interleaved, so a busy moment of the machine hits both
                for name, (argv, ready) in tools.items():
                    results[name].append(time_until_ready(argv + [tree], ready))
            fs = subprocess.run(["stat", "-f", "-c", "%T", tree], capture_output=True, text=True).stdout.strip()
            print(f"{place} ({fs}), {made + 1} directories, median of {runs} runs, warm cache:")
            medians = {}
            for name, samples in results.items():
                wall, user, system, kib = (statistics.median(s[i] for s in samples) for i in range(4))
                medians[name] = (wall, user + system, kib)
                spread = ", ".join(f"{s[0]:.3f} s {s[3] / 1024:.1f} MiB" for s in samples)
                print(f"  {name:18} {wall:7.3f} s wall  {user:6.3f} s user {system:6.3f} s system  "
                      f"peak {kib / 1024:6.1f} MiB   (runs: {spread})")
            theirs = medians["inotifywait -m -r"]
            for name, ours in medians.items():
                if name != "inotifywait -m -r":
                    print(f"  {name} / inotifywait: wall {ours[0] / theirs[0]:.2f}, CPU {ours[1] / theirs[1]:.2f}, "
                          f"peak memory {ours[2] / theirs[2]:.2f}")
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
