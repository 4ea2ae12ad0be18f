#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tervane-watch.exe end to end under Wine: the real Windows executable watching a real directory of the Wine
prefix (drive C:), changed from Linux and from the Windows side (cmd.exe in the same prefix). Waits are on
conditions with a generous deadline, never on sleeps.

Usage: watch_e2e_wine.py WINE_RUN TERVANE_WATCH_EXE [unittest arguments]
"""

import json
import os
import re
import shutil
import subprocess
import sys
import threading
import unittest

WINE_RUN = ""
EXE = ""
DEADLINE = 30.0
PREFIX = os.environ.get("WINEPREFIX") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "tervane", "wine")


class Watch:
    """One running tervane-watch.exe; its output is collected by reader threads."""

    def __init__(self, args):
        self.out = b""
        self.err = b""
        self.cond = threading.Condition()
        env = dict(os.environ, WINEPREFIX=PREFIX)
        self.proc = subprocess.Popen([WINE_RUN, EXE, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        self.threads = [threading.Thread(target=self._read, args=(self.proc.stdout, "out"), daemon=True),
                        threading.Thread(target=self._read, args=(self.proc.stderr, "err"), daemon=True)]
        for t in self.threads:
            t.start()

    def _read(self, stream, name):
        while True:
            chunk = stream.read1(65536)
            with self.cond:
                if chunk:
                    setattr(self, name, getattr(self, name) + chunk)
                self.cond.notify_all()
            if not chunk:
                return

    def wait_for(self, what, predicate):
        with self.cond:
            if not self.cond.wait_for(predicate, timeout=DEADLINE):
                raise AssertionError(f"timed out waiting for {what}\nstdout: {self.out!r}\nstderr: {self.err!r}")

    def rows(self):
        return [json.loads(line) for line in self.out.decode("utf-8", "surrogateescape").splitlines() if line]

    def has(self, action, name):
        return any(r["action"] == action and r["name"] == name for r in self.rows())

    def wait_row(self, action, name):
        self.wait_for(f"{action} {name}", lambda: self.has(action, name))
        return next(r for r in self.rows() if r["action"] == action and r["name"] == name)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=DEADLINE)
        for t in self.threads:
            t.join(timeout=DEADLINE)


def windows_side(*commands):
    """Runs cmd.exe commands in the prefix, one after another, as a Windows program changing the tree."""
    env = dict(os.environ, WINEPREFIX=PREFIX)
    subprocess.run([WINE_RUN, "cmd", "/c", " & ".join(commands)], env=env, check=True, timeout=DEADLINE,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Companion(unittest.TestCase):
    def setUp(self):
        name = f"tervane-e2e-{os.getpid()}-{self._testMethodName}"
        self.linux = os.path.join(PREFIX, "drive_c", name)
        self.windows = "C:\\" + name
        os.makedirs(self.linux)
        self.watch = None

    def tearDown(self):
        if self.watch is not None:
            self.watch.stop()
        shutil.rmtree(self.linux, ignore_errors=True)

    def start(self, *args):
        self.watch = Watch(["--json", *args, self.windows])
        self.watch.wait_for("the ready message", lambda: b": watching " in self.watch.err)
        self.assertIn(b"with ReadDirectoryChangesW", self.watch.err)
        return self.watch

    def test_changes_from_linux(self):
        w = self.start()
        path = os.path.join(self.linux, "a.txt")
        with open(path, "w") as f:
            f.write("12345")
        row = w.wait_row("Add", "a.txt")
        self.assertEqual(row["location"], self.windows + "\\")
        self.assertEqual(row["kind"], "file")
        with open(path, "a") as f:
            f.write("678")
        w.wait_for("the size after the append", lambda: any(
            r["action"] == "Modify" and r["name"] == "a.txt" and r["size"] == "8" for r in w.rows()))
        os.rename(path, os.path.join(self.linux, "b.txt"))
        w.wait_row("Rename (New)", "b.txt")
        rows = w.rows()
        old = next(i for i, r in enumerate(rows) if r["action"] == "Rename (Old)" and r["name"] == "a.txt")
        self.assertEqual((rows[old + 1]["action"], rows[old + 1]["name"]), ("Rename (New)", "b.txt"))
        os.remove(os.path.join(self.linux, "b.txt"))
        self.assertEqual(w.wait_row("Remove", "b.txt")["kind"], "removed")

    def test_subdirectory(self):
        w = self.start()
        os.mkdir(os.path.join(self.linux, "sub"))
        self.assertEqual(w.wait_row("Add", "sub")["size"], "Folder")
        # Wine misses files made right after their folder (its watch of the new folder comes late), so the
        # file follows once the folder's own row has come: real Windows needs no such wait.
        with open(os.path.join(self.linux, "sub", "deep.txt"), "w") as f:
            f.write("x")
        w.wait_for("the file in the new folder", lambda: any(
            r["action"] == "Add" and r["name"] == "deep.txt" and r["location"] == self.windows + "\\sub\\"
            for r in w.rows()))

    def test_changes_from_the_windows_side(self):
        w = self.start()
        windows_side(f"echo hello> {self.windows}\\win.txt", f"ren {self.windows}\\win.txt renamed.txt",
                     f"mkdir {self.windows}\\folder", f"del {self.windows}\\renamed.txt")
        for action, name in [("Add", "win.txt"), ("Rename (Old)", "win.txt"), ("Rename (New)", "renamed.txt"),
                             ("Add", "folder"), ("Remove", "renamed.txt")]:
            w.wait_row(action, name)

    def test_name_outside_the_ansi_code_page(self):
        w = self.start()
        # The names travel as the ANSI code page has them (CP_THREAD_ACP, Windows-1252 here): characters it
        # lacks become "?", as WideCharToMultiByte gives them on Windows.
        with open(os.path.join(self.linux, "日本.txt"), "w") as f:
            f.write("x")
        w.wait_row("Add", "??.txt")

    def test_missing_directory(self):
        env = dict(os.environ, WINEPREFIX=PREFIX)
        missing = self.windows + "\\missing"
        done = subprocess.run([WINE_RUN, EXE, missing], env=env, capture_output=True, timeout=DEADLINE)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertEqual(done.stdout, b"")
        # The reason is the system's text for ERROR_FILE_NOT_FOUND, worded by Wine or by Windows.
        self.assertRegex(done.stderr.decode(), re.escape(f'cannot watch "{missing}": ') + r"\S")
        self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)


if __name__ == "__main__":
    WINE_RUN, EXE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
