#!/bin/sh
# The compression dialog of Bmp2Avi for real, under Wine on an X display of
# its own (Xvfb): a host with a top-level window calls Bmp2Avi with that
# window's handle; the dialog is found by its title ("Video Compression",
# the chooser Wine's avifil32 shows for a single stream, inside its
# unmapped "Compress options" dialog), its owner chain read back from X
# (WM_TRANSIENT_FOR), and it is answered with a key:
#   Return  confirms Wine's first choice, full frames: an AVI of raw frames;
#   Escape  cancels: False, no message and no file.
# The same with no owner (handle 0): the dialog still shows.
#
#   dialog_display.sh <dialog_owner_client.exe> [screenshot.png]
#
# GLW.dll must be registered in the Wine prefix (the glw_dll fixture). The
# test never waits for ever: each wait has a time limit, and only the X
# server started here is stopped.
set -eu

client=$1
screenshot=${2:-}
run=${GLW_WINE_RUN:?GLW_WINE_RUN}
for tool in Xvfb xdotool xprop ffprobe; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool absent" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/glw-dialog.XXXXXX")
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A free display number: its lock and socket absent, and the server still
# running once started (another test may take the same number at once).
n=$((90 + $$ % 50))
display=""
while [ "$n" -lt 200 ] && [ -z "$display" ]; do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
        xvfb=$!
        i=0
        while [ "$i" -lt 100 ] && [ ! -e "/tmp/.X11-unix/X$n" ]; do
            sleep 0.05
            i=$((i + 1))
        done
        sleep 0.3
        if kill -0 "$xvfb" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ] &&
            DISPLAY=":$n" timeout 10 xdotool getmouselocation >/dev/null 2>&1; then
            display=":$n"
        else
            kill "$xvfb" 2>/dev/null || true
            wait "$xvfb" 2>/dev/null || true
            xvfb=""
        fi
    fi
    n=$((n + 1))
done
if [ -z "$display" ]; then
    echo "aucun serveur X n'a pu démarrer" >&2
    exit 1
fi

xdo() { DISPLAY=$display timeout 30 xdotool "$@"; }

failed=0
fail() {
    echo "ÉCHEC : $*" >&2
    failed=1
}

# Whether the window's owner chain (WM_TRANSIENT_FOR, up to three levels)
# reaches the window owner.
owned_by() { # window, owner
    w=$1
    for _ in 1 2 3; do
        w=$(DISPLAY=$display xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null |
            sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
        [ -n "$w" ] || return 1
        [ "$((w))" -eq "$(($2))" ] && return 0
    done
    return 1
}

# case name, owner (window|none), key, expected result (-1 True, 0 False)
answer() {
    name=$1 owner=$2 key=$3 expected=$4
    dir="$work/$name"
    mkdir -p "$dir/frames"
    DISPLAY=$display GLW_COMPRESSION_ANSWER="" GLW_RECORD_BOXES="Z:$dir/boxes.txt" \
        timeout -k 5 90 "$run" "$client" "Z:$dir/frames" "Z:$dir/v.avi" "$owner" \
        >"$dir/out.txt" 2>"$dir/err.txt" &
    host=$!
    # The dialog, looked for every half second for a minute at most, as
    # long as the host runs.
    dialog=""
    i=0
    while [ -z "$dialog" ] && [ "$i" -lt 120 ] && kill -0 "$host" 2>/dev/null; do
        dialog=$(xdo search --onlyvisible --name '^Video Compression$' 2>/dev/null |
            head -n 1 || true)
        [ -n "$dialog" ] || sleep 0.5
        i=$((i + 1))
    done
    if [ -z "$dialog" ]; then
        fail "$name : pas de dialogue de compression"
        kill "$host" 2>/dev/null || true
        wait "$host" || true
        cat "$dir/err.txt" >&2
        return
    fi
    echo "$name : dialogue $dialog"
    if [ "$owner" = window ]; then
        window=$(xdo search --name '^Hote GLW du dialogue$' | head -n 1)
        if [ -n "$window" ] && owned_by "$dialog" "$window"; then
            echo "$name : dialogue possédé par la fenêtre hôte $window"
        else
            fail "$name : le dialogue n'appartient pas à la fenêtre hôte"
        fi
    fi
    if [ -n "$screenshot" ]; then
        DISPLAY=$display import -window root "$screenshot" && echo "copie d'écran : $screenshot"
        screenshot=""
    fi
    xdo windowfocus --sync "$dialog" key "$key" || fail "$name : touche $key non envoyée"
    status=0
    wait "$host" || status=$?
    if [ "$status" -ne 0 ]; then
        fail "$name : l'hôte finit avec $status"
        cat "$dir/err.txt" >&2
        return
    fi
    # The console's lines end in CR LF.
    tr -d '\r' <"$dir/out.txt" >"$dir/result.txt"
    cat "$dir/result.txt"
    grep -q "result=$expected hr=0\$" "$dir/result.txt" || fail "$name : résultat attendu $expected"
    [ ! -e "$dir/boxes.txt" ] || fail "$name : message inattendu : $(cat "$dir/boxes.txt")"
    if [ "$expected" = -1 ]; then
        got=$(ffprobe -v error -select_streams v:0 -count_frames \
            -show_entries stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames \
            -of csv=p=0 "$dir/v.avi" 2>&1 || true)
        if [ "$got" = "rawvideo,16,12,bgr24,12/1,3" ]; then
            echo "$name : $got"
        else
            fail "$name : vidéo $got"
        fi
    elif [ -e "$dir/v.avi" ]; then
        fail "$name : une vidéo reste après l'annulation"
    fi
    # Only the frames (and the video) in the folder: nothing left beside.
    left=$(find "$dir" -mindepth 1 -maxdepth 1 ! -name frames ! -name v.avi ! -name out.txt \
        ! -name err.txt ! -name result.txt | wc -l)
    [ "$left" -eq 0 ] || fail "$name : fichiers en trop : $(ls -A "$dir")"
}

answer confirmedOwnedByTheHostsWindow window Return -1
answer cancelledOwnedByTheHostsWindow window Escape 0
answer confirmedWithNoOwner none Return -1

exit "$failed"
