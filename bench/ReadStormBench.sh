#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What reading one file over and over costs a watcher that asks for every kind of change, last access
# included: a reader process reads the same file READS times while the watcher watches. Prints the reader's
# CPU time, the watcher's CPU time over the same span, their ratio, and (for tervane-watch) how many lines
# the reads produced (relatime moves the time once: expect 1). Not a test: the numbers are for people to
# compare against the target (the watcher costs less than the reader).
# - tervane-watch on its own folder on tmpfs (relatime), with each facility this process may use;
# - the window, when given: it watches "/" with every kind selected, as it starts, so the file read lies on
#   the root file system. Other programs' changes there cost it too, so its CPU over an equal span without
#   the reads is printed beside it.
# Usage: ReadStormBench.sh TERVANE_WATCH [READS=100000] [TERVANE_WINDOW]
set -euo pipefail
watch_exe=$(readlink -f "$1")
reads=${2:-100000}
window_exe=${3:+$(readlink -f "$3")}

work=$(mktemp -d /dev/shm/tervane-bench-XXXXXX)
mkdir "$work/tree"
pid=
rootdir=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work" ${rootdir:+"$rootdir"}
}
trap cleanup EXIT

cpu() { # utime + stime of a process, in clock ticks
    awk '{print $14 + $15}' "/proc/$1/stat"
}
ticks=$(getconf CLK_TCK)
seconds() { # ticks -> seconds
    python3 -c "print(f'{$1 / $ticks:.3f}')"
}
read_file() { # PATH: reads it $reads times, prints the reader's CPU seconds
    python3 - "$1" "$reads" <<'PY'
import sys, time
path, reads = sys.argv[1], int(sys.argv[2])
start = time.process_time()
for _ in range(reads):
    with open(path, "rb") as f:
        f.read()
print(f"{time.process_time() - start:.3f}")
PY
}
ratio() {
    python3 -c "print(f'{$1 / $2:.2f}')"
}

echo "$reads reads of one file, every kind of change watched:"
for backend in inotify fanotify; do
    echo data >"$work/tree/file" # written anew, so the first read moves the time again
    "$watch_exe" --backend="$backend" "$work/tree" >"$work/out.txt" 2>"$work/err.txt" &
    pid=$!
    until grep -q ': watching ' "$work/err.txt" || ! kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "  tervane-watch with $backend: cannot watch here ($(tail -1 "$work/err.txt"))"
        wait "$pid" || true
        pid=
        continue
    fi
    before=$(cpu "$pid")
    reader=$(read_file "$work/tree/file")
    # The watcher is done with the storm once the marker's line is out.
    marker=end-marker-$backend
    touch "$work/tree/$marker"
    until grep -q "$marker" "$work/out.txt"; do sleep 0.01; done
    watcher=$(seconds $(($(cpu "$pid") - before)))
    kill "$pid"
    wait "$pid" || true
    pid=
    rows=$(grep -c $'\tfile\t' "$work/out.txt" || true)
    echo "  tmpfs (relatime), tervane-watch with $backend: reader $reader s CPU, tervane-watch $watcher s" \
        "($(ratio "$watcher" "$reader") of the reader), lines for the file: $rows"
done

if [[ -n $window_exe ]]; then
    rootdir=$(mktemp -d /var/tmp/tervane-bench-XXXXXX)
    echo data >"$rootdir/file"
    QT_QPA_PLATFORM=offscreen "$window_exe" >"$work/window.txt" 2>&1 &
    pid=$!
    # Ready once its walk of "/" (inotify) is over: a second in which it takes under a tick of CPU.
    last=$(cpu "$pid")
    while sleep 1 && now=$(cpu "$pid") && ((now - last > 1)); do last=$now; done
    start=$(date +%s.%N)
    before=$(cpu "$pid")
    reader=$(read_file "$rootdir/file")
    sleep 1 # what the reads left queued
    during=$(($(cpu "$pid") - before))
    span=$(python3 -c "print($(date +%s.%N) - $start)")
    before=$(cpu "$pid")
    sleep "$span"
    quiet=$(($(cpu "$pid") - before))
    mode=$(findmnt -no OPTIONS -T "$rootdir" | tr , '\n' | grep -m1 -E 'atime$' || echo "atime mode unknown")
    echo "  $(findmnt -no FSTYPE -T "$rootdir") ($mode), the window watching /: reader $reader s CPU," \
        "window $(seconds $during) s ($(ratio "$(seconds $during)" "$reader") of the reader)," \
        "window over an equal span without the reads $(seconds $quiet) s"
fi
