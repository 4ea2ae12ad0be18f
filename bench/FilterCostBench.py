#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a busy file system costs a watcher of one small folder on it: tervane-watch with fanotify (one mark on
the whole file system, events outside the folder dropped in user space) against tervane-watch with inotify
(the kernel never delivers them).

Makes a small watched folder and a busy folder beside it under BASE (by default /var/tmp, on the root file
system), starts each watcher on the small folder, then creates, writes and deletes FILES files in the busy
folder (three changes each). When the burst is over, one file made in the watched folder marks the end: once
the watcher has reported it, every event before it has been read and dropped. Prints the watcher's CPU time
(user + system, all threads) per change made outside its folder, beside the burst's own CPU per change; then
the same burst inside the watched folder, per change reported. Runs are interleaved, medians of RUNS. Not a
test: the numbers are for people to compare.

Usage: FilterCostBench.py TERVANE_WATCH [--files 100000] [--runs 3] [--base /var/tmp]
"""
import argparse
import os
import resource
import selectors
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from watchbench import fanotify_refusal

TICKS = os.sysconf("SC_CLK_TCK")
DEADLINE = 120.0


def cpu_seconds(pid):
    """User + system time of every thread of pid so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def burst(folder, files):
    """Create, write and delete files in folder; the CPU time the burst itself took."""
    before = resource.getrusage(resource.RUSAGE_SELF)
    for i in range(files):
        path = os.path.join(folder, f"f{i}")
        fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o644)
        os.write(fd, b"x")
        os.close(fd)
        os.unlink(path)
    after = resource.getrusage(resource.RUSAGE_SELF)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


class Watcher:
    def __init__(self, argv):
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        for raw in self.proc.stderr:
            if b": watching " in raw:
                break
        else:
            raise RuntimeError(f"{argv[0]} ended before saying it is watching")
        os.set_blocking(self.proc.stdout.fileno(), False)
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.proc.stdout, selectors.EVENT_READ)
        self.lines = 0
        self.pending = b""

    def read_until(self, marker):
        """Reads lines until one holds marker; counts the lines before it."""
        start = time.monotonic()
        while time.monotonic() - start < DEADLINE:
            for _ in self.selector.select(1.0):
                chunk = self.proc.stdout.read() or b""
                if not chunk and self.proc.poll() is not None:
                    raise RuntimeError("the watcher ended")
                self.pending += chunk
            *lines, self.pending = self.pending.split(b"\n")
            for line in lines:
                if marker in line:
                    return
                self.lines += 1
        raise RuntimeError(f"no line for {marker!r} within {DEADLINE} s")

    def close(self):
        self.proc.terminate()
        self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()


def measure(argv, small, busy, files, run):
    """(watcher CPU per outside change, burst CPU per change, watcher CPU per inside change, lines inside)."""
    watcher = Watcher(argv)
    try:
        results = []
        for where in (busy, small):
            watcher.lines = 0
            cpu_before = cpu_seconds(watcher.proc.pid)
            own = burst(where, files)
            marker = f"end-{run}-{os.path.basename(where)}"
            open(os.path.join(small, marker), "wb").close()
            watcher.read_until(marker.encode())
            spent = cpu_seconds(watcher.proc.pid) - cpu_before
            os.unlink(os.path.join(small, marker))
            watcher.read_until(marker.encode())  # its removal, so the next part starts clean
            results.append((spent / (3 * files), own / (3 * files), watcher.lines))
        (outside, own, _), (inside, _, lines) = results
        return outside, own, inside, lines
    finally:
        watcher.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tervane_watch")
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--base", default="/var/tmp")
    args = parser.parse_args()
    exe = os.path.realpath(args.tervane_watch)
    work = tempfile.mkdtemp(prefix="tervane-filter-", dir=args.base)
    try:
        small = os.path.join(work, "small")
        busy = os.path.join(work, "busy")
        os.mkdir(small)
        os.mkdir(busy)
        tools = {backend: [exe, f"--backend={backend}", small] for backend in ("fanotify", "inotify")}
        refusal = fanotify_refusal(exe, small)
        if refusal:
            print(f"fanotify left out: {refusal}")
            del tools["fanotify"]
        results = {name: [] for name in tools}
        for run in range(args.runs):
            for name, argv in tools.items():
                results[name].append(measure(argv, small, busy, args.files, run))
        mount = subprocess.run(["df", "--output=target", work], capture_output=True, text=True).stdout.split()[-1]
        fs = subprocess.run(["stat", "-f", "-c", "%T", work], capture_output=True, text=True).stdout.strip()
        print(f"{fs} mounted on {mount}; {args.files} files created, written and deleted = {3 * args.files} changes"
              f" per burst; medians of {args.runs} runs, CPU time (user + system) per change:")
        for name, runs in results.items():
            outside = statistics.median(r[0] for r in runs) * 1e6
            own = statistics.median(r[1] for r in runs) * 1e6
            inside = statistics.median(r[2] for r in runs) * 1e6
            lines = statistics.median(r[3] for r in runs)
            print(f"  tervane-watch {name:8}  outside its folder {outside:6.2f} us/change"
                  f" (the burst itself {own:5.2f} us, ratio {outside / own:.2f});"
                  f" inside {inside:6.2f} us/change, {lines:.0f} lines")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
