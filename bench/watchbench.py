# SPDX-License-Identifier: MIT
"""What the watcher benchmarks share: the tree they build and the question whether fanotify may be used."""
import os
import subprocess

FANOUT = 10


def build_tree(root, count):
    """Breadth-first, FANOUT children per folder, until count directories exist below root; returns them in
    the order made."""
    made = []
    level = [root]
    while len(made) < count:
        following = []
        for parent in level:
            for i in range(FANOUT):
                if len(made) == count:
                    break
                path = os.path.join(parent, f"d{i}")
                os.mkdir(path)
                following.append(path)
                made.append(path)
        level = following
    return made


def fanotify_refusal(tervane_watch, folder):
    """Why tervane-watch cannot use fanotify on folder here, or None when it starts watching."""
    proc = subprocess.Popen([tervane_watch, "--backend=fanotify", "--quiet", folder], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    try:
        _, err = proc.communicate(timeout=2)
        return err.decode(errors="replace").strip() or f"exit status {proc.returncode}"
    except subprocess.TimeoutExpired:
        proc.terminate()
        proc.communicate()
        return None
