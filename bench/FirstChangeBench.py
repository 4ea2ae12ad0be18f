#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Time from a watcher's start until it reports a change deep in a big tree: tervane-watch with fanotify,
tervane-watch with inotify, inotifywait -m -r and, where installed, fsnotifywait -S.

Builds one tree of DIRS directories (ten per folder) on tmpfs, reads it once so the cache is warm, then starts
each watcher in turn, RUNS times each, interleaved. Right after the start a probe file is made in each of
SAMPLES directories spread over the tree (the first and the last made among them), again every few
milliseconds under new names, until the watcher has printed a line for a probe in every one of them: the
time from the start to that line is what a user waits before a change anywhere in the tree is seen, whatever
order a walk takes. With --cold the tree is on the disk (BASE, /var/tmp by default) and the kernel's caches are
dropped before each start, as after a reboot (root only). A watcher that cannot run here (fanotify without CAP_SYS_ADMIN) is left out with the reason. Not a
test: the numbers are for people to compare.

Usage: FirstChangeBench.py TERVANE_WATCH [--dirs 100000] [--runs 5] [--base /dev/shm] [--cold]
"""
import argparse
import os
import selectors
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from watchbench import build_tree, fanotify_refusal

PROBE_EVERY = 0.005
SAMPLES = 100
DEADLINE = 120.0


def tervane_directory(line):
    """The folder of a probe in a tervane-watch line: the Location cell."""
    cells = line.split(b"\t")
    return cells[3].rstrip(b"/") if len(cells) > 3 else None


def inotify_tools_directory(line):
    """The folder of a probe in an inotifywait or fsnotifywait line: "DIR/ EVENTS NAME"."""
    parts = line.rsplit(b" ", 2)
    return parts[0].rstrip(b"/") if len(parts) == 3 else None


def drop_caches():
    """Forget every cached page, directory entry and inode, so the next walk reads the disk."""
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3")


def first_change(argv, directory_of, samples, run, cold):
    """Seconds from the start of argv until it has printed a line for a probe in every sample directory."""
    if cold:
        drop_caches()
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    os.set_blocking(proc.stdout.fileno(), False)
    selector = selectors.DefaultSelector()
    selector.register(proc.stdout, selectors.EVENT_READ)
    tag = f"probe-{run}-".encode()
    waiting = {os.fsencode(d) for d in samples}
    pending = b""
    made = 0
    try:
        while time.monotonic() - start < DEADLINE:
            for directory in waiting:
                with open(os.path.join(directory, f"probe-{run}-{made}".encode()), "wb"):
                    pass
            made += 1
            for _ in selector.select(PROBE_EVERY):
                chunk = proc.stdout.read() or b""
                if not chunk and proc.poll() is not None:
                    raise RuntimeError(f"{argv[0]} ended before reporting every probe")
                pending += chunk
            *lines, pending = pending.split(b"\n")
            waiting -= {directory_of(line) for line in lines if tag in line}
            if not waiting:
                return time.monotonic() - start
        raise RuntimeError(f"{argv[0]} did not report probes in {len(waiting)} folders within {DEADLINE} s")
    finally:
        proc.terminate()
        proc.wait()
        proc.stdout.close()
        for directory in samples:
            for name in os.listdir(directory):
                if name.startswith("probe-"):
                    os.unlink(os.path.join(directory, name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tervane_watch")
    parser.add_argument("--dirs", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--base")
    parser.add_argument("--cold", action="store_true")
    args = parser.parse_args()
    args.base = args.base or ("/var/tmp" if args.cold else "/dev/shm")
    if args.cold and not os.access("/proc/sys/vm/drop_caches", os.W_OK):
        sys.exit("--cold needs to write /proc/sys/vm/drop_caches (root)")
    if shutil.which("inotifywait") is None:
        sys.exit("inotifywait (inotify-tools) is needed")
    limit = int(open("/proc/sys/fs/inotify/max_user_watches").read())
    if limit < args.dirs + 10000:
        sys.exit(f"fs.inotify.max_user_watches is {limit}: raise it above {args.dirs + 10000} first")
    exe = os.path.realpath(args.tervane_watch)
    work = tempfile.mkdtemp(prefix="tervane-first-", dir=args.base)
    try:
        tree = os.path.join(work, "tree")
        os.mkdir(tree)
        made = build_tree(tree, args.dirs)
        samples = [made[i * (len(made) - 1) // (SAMPLES - 1)] for i in range(SAMPLES)] if len(made) >= SAMPLES else made
        for _ in os.walk(tree):
            pass
        tools = {
            "tervane-watch fanotify": ([exe, "--backend=fanotify", "--quiet", tree], tervane_directory),
            "tervane-watch inotify": ([exe, "--backend=inotify", "--quiet", tree], tervane_directory),
            "inotifywait -m -r": (["inotifywait", "-m", "-r", "-q", "-e", "create", tree], inotify_tools_directory),
        }
        if shutil.which("fsnotifywait"):
            tools["fsnotifywait -S"] = (["fsnotifywait", "-m", "-S", "-q", "-e", "create", tree],
                                        inotify_tools_directory)
        refusal = fanotify_refusal(exe, tree)
        if refusal:
            print(f"tervane-watch fanotify left out: {refusal}")
            del tools["tervane-watch fanotify"]
        results = {name: [] for name in tools}
        failures = {}
        for run in range(args.runs):  # interleaved, so a busy moment of the machine hits each
            for name, (argv, directory_of) in tools.items():
                if name in failures:
                    continue
                try:
                    results[name].append(first_change(argv, directory_of, samples, run, args.cold))
                except RuntimeError as error:
                    failures[name] = str(error)
        fs = subprocess.run(["stat", "-f", "-c", "%T", tree], capture_output=True, text=True).stdout.strip()
        print(f"{fs}, {args.dirs + 1} directories, from the start until a change in each of {len(samples)} folders"
              f" spread over the tree is reported, median of {args.runs} runs, {'cold' if args.cold else 'warm'} cache:")
        for name, samples in results.items():
            if name in failures:
                print(f"  {name:24} failed: {failures[name]}")
                continue
            spread = ", ".join(f"{s:.3f}" for s in samples)
            print(f"  {name:24} {statistics.median(samples):7.3f} s   (runs: {spread})")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
