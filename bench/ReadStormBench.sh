#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What reading one file over and over costs a watcher that asks for every kind of change, last access
# included: a reader process reads the same file READS times on tmpfs (relatime) while tervane-watch watches
# its folder. Prints the reader's CPU time, tervane-watch's CPU time over the same span, their ratio, and how
# many lines the reads produced (relatime moves the time once: expect 1). Not a test: the numbers are for
# people to compare against the target (the watcher costs less than the reader).
# Usage: ReadStormBench.sh TERVANE_WATCH [READS=100000]
set -euo pipefail
watch_exe=$(readlink -f "$1")
reads=${2:-100000}

work=$(mktemp -d /dev/shm/tervane-bench-XXXXXX)
mkdir "$work/tree"
echo data >"$work/tree/file"
pid=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$watch_exe" "$work/tree" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
until grep -q ': watching ' "$work/err.txt"; do sleep 0.05; done

cpu() { # utime + stime of a process, in clock ticks
    awk '{print $14 + $15}' "/proc/$1/stat"
}
before=$(cpu "$pid")
python3 - "$work/tree/file" "$reads" >"$work/reader.txt" <<'PY'
import os, sys, time
path, reads = sys.argv[1], int(sys.argv[2])
start = time.process_time()
for _ in range(reads):
    with open(path, "rb") as f:
        f.read()
print(time.process_time() - start)
PY
# The watcher is done with the storm once the marker's line is out.
touch "$work/tree/end-marker"
until grep -q 'end-marker' "$work/out.txt"; do sleep 0.01; done
after=$(cpu "$pid")
ticks=$(getconf CLK_TCK)
reader=$(cat "$work/reader.txt")
python3 - "$reader" "$before" "$after" "$ticks" "$reads" "$work/out.txt" <<'PY'
import sys
reader, before, after, ticks, reads, out = float(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
watcher = (after - before) / ticks
rows = sum(1 for line in open(out) if "\tfile\t" in line)
print(f"{reads} reads of one file on tmpfs (relatime), tervane-watch with every kind of change:")
print(f"  reader CPU        {reader:.3f} s")
print(f"  tervane-watch CPU {watcher:.3f} s   ({watcher / reader:.2f} of the reader)")
print(f"  lines for the file: {rows}")
PY
