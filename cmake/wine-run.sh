#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program of this build under Wine: the emulator CMake starts the build's own tools and the
# tests with. One quiet prefix is shared by every build tree; the first run makes it, under a lock, because
# two Wine processes that both find no prefix would both start making it.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tervane/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or Gecko installers: nothing here needs them, and they would ask for a download.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [[ ! -f $WINEPREFIX/system.reg ]]; then
            "$wine" wineboot --init >/dev/null 2>&1 || true
            wineserver -w || true
        fi
    ) 9>"$WINEPREFIX.lock"
fi
# --server start|stop: a server (and Wine's services) that stays up between programs, for a run of many.
# Wine's own goes 3 s after its last program, and one that starts just as it goes meets a closed connection
# ("wine client error: recvmsg"); started here, the services also hold no test's output pipes open.
if [[ ${1:-} == --server ]]; then
    if [[ $2 == start ]]; then
        wineserver -p </dev/null >/dev/null 2>&1 || true
        "$wine" cmd /c exit </dev/null >/dev/null 2>&1
    else
        wineserver -k || true
    fi
    exit 0
fi
exec "$wine" "$@"
