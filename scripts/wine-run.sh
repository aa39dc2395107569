#!/bin/sh
# Runs a Windows program of the Windows build under wine64 and passes its
# exit status through: ctest's emulator for the tests of build-windows/.
#
# The Wine prefix is WINEPREFIX when it is set (scripts/test-windows.sh makes
# a fresh one in a temporary folder for its whole run); otherwise one is made
# once, beside the build, and reused. Wine's own chatter, and its prompts
# for Mono and Gecko, are turned off.
set -eu

WINE64=${WINE64:-}
if [ -z "$WINE64" ]; then
    if command -v wine64 >/dev/null 2>&1; then
        WINE64=wine64
    elif [ -x /usr/lib/wine/wine64 ]; then
        WINE64=/usr/lib/wine/wine64
    else
        echo "wine-run : wine64 introuvable (paquet wine64)" >&2
        exit 127
    fi
fi
WINESERVER=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver64)}
export WINESERVER

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${WINEPREFIX:-}" ]; then
    WINEPREFIX="${TMPDIR:-/tmp}/glw-wine-$(id -u)"
    export WINEPREFIX
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # Several tests may start at once: one of them makes the prefix.
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            "$WINE64" wineboot --init >/dev/null 2>&1 || true
            # wineboot returns before the registry is written.
            "$WINESERVER" -w
        fi
    ) 9>"$WINEPREFIX.lock"
fi

status=0
"$WINE64" "$@" || status=$?
exit "$status"
