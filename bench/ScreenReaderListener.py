#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Listens on the accessibility bus as a screen reader does, for the window benchmark: registers for
object, focus and window events and asks each event's source for its name and role. Prints one line when
it listens; ends on SIGTERM."""
import signal
import sys

import pyatspi


def on_event(event):
    try:
        source = event.source
        _ = (source.name, source.getRoleName())
    except Exception:  # the source may be gone by the time the event is read
        pass


def main():
    pyatspi.Registry.registerEventListener(on_event, "object:", "focus:", "window:")
    signal.signal(signal.SIGTERM, lambda *_: pyatspi.Registry.stop())
    print("listening", flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
