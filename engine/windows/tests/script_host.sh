# Sourced by the script hosts' tests (vbscript_host.sh, video_host.sh) after
# they set vbs, glw and prefix: checks the Linux glw they compare with,
# makes the work folder $work (removed on exit) and gives fail(), which
# marks the test failed and lets it go on.
run=${GLW_WINE_RUN:?}
src=${GLW_SOURCE_DIR:?}
if [ ! -x "$glw" ]; then
    echo "glw de la construction Linux introuvable : $glw (construisez-la d'abord)" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/$prefix.XXXXXX")
trap 'rm -rf "$work"' EXIT

failed=0
fail() {
    echo "ÉCHEC : $*" >&2
    failed=1
}
