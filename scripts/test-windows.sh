#!/bin/sh
# Builds the 64-bit Windows core and its tests (scripts/build-windows.sh 64),
# then runs them under wine64 with ctest, in a fresh Wine prefix made in a
# temporary folder once for the run and removed afterwards.
set -eu
cd "$(dirname "$0")/.."
scripts/build-windows.sh 64

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/glw-wine.XXXXXX")
export WINEPREFIX
WINESERVER=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver64)}
export WINESERVER
# Wine keeps its server's socket in /tmp/wine-XXXXXX/server-<device>-<inode>
# of the prefix.
SERVER_DIR=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
cleanup() {
    # The Wine server of this prefix, its socket's folder and the prefix.
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
    for dir in /tmp/wine-*/"$SERVER_DIR"; do
        if [ -d "$dir" ]; then
            rm -rf "$dir"
            rmdir "$(dirname "$dir")" 2>/dev/null || true
        fi
    done
    rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# The prefix made once here (wineboot, 10 to 20 s); then one Wine server
# kept for the whole run, which would stop 3 s after each test otherwise.
scripts/wine-run.sh cmd /c exit 0
"$WINESERVER" -w
"$WINESERVER" -p 60
# Wine's own services start with the first program and live as long as the
# server: started here, they hold none of ctest's output pipes open.
scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1
cd build-windows
# A test is run again once when it fails: one start of wine64 in a few
# hundred, on a loaded machine, ends at once with no output at all.
ctest --output-on-failure -j"${JOBS:-2}" --timeout 300 --repeat until-pass:2
