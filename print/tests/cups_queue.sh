#!/bin/sh
# A CUPS queue for the printing tests, printing into PDF files with cups-pdf.
#
#   cups_queue.sh setup QUEUE OUTDIR   starts cupsd when none runs, adds QUEUE,
#                                      whose jobs become PDF files in OUTDIR
#   cups_queue.sh teardown QUEUE       removes QUEUE and its settings
#
# Exit status 77 (with the reason on standard output) when CUPS cannot run
# here: the tests then skip instead of failing.
set -u

skip() {
    echo "CUPS indisponible : $*"
    exit 77
}

queue=${2:?nom de file manquant}
case "$queue" in
*[!A-Za-z0-9_]*) echo "nom de file incorrect : $queue" >&2; exit 2 ;;
esac
conf=/etc/cups/cups-pdf-$queue.conf
ppd=lsb/usr/cups-pdf/CUPS-PDF_opt.ppd

scheduler_running() {
    lpstat -r 2>/dev/null | grep -q "scheduler is running"
}

case "$1" in
setup)
    outdir=${3:?dossier de sortie manquant}
    for tool in cupsd lpadmin lpstat; do
        command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] || skip "$tool absent"
    done
    [ -x /usr/lib/cups/backend/cups-pdf ] || skip "le pilote cups-pdf est absent"
    PATH=$PATH:/usr/sbin
    if ! scheduler_running; then
        [ "$(id -u)" -eq 0 ] || skip "cupsd ne tourne pas et seul root peut le démarrer"
        # Several test programs may get here at once: one of them starts it.
        (
            flock 9
            scheduler_running || cupsd
        ) 9>/tmp/glw-cupsd.lock
        tries=0
        until scheduler_running; do
            tries=$((tries + 1))
            [ $tries -le 50 ] || skip "cupsd ne démarre pas"
            sleep 0.2
        done
    fi
    [ -w /etc/cups ] || skip "/etc/cups n'est pas modifiable (il faut être root)"
    # cups-pdf reads the settings of a queue from cups-pdf-QUEUE.conf, the
    # QUEUE being the path of the device URI.
    printf 'Out %s\n' "$outdir" >"$conf" || skip "impossible d'écrire $conf"
    # The PDF that arrives is made from PostScript; pdftocairo makes that
    # PostScript with fonts whose characters can still be read back as text.
    if ! lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -m "$ppd" \
        -o pdftops-renderer-default=pdftocairo 2>/tmp/glw-lpadmin.$$; then
        reason=$(cat /tmp/glw-lpadmin.$$)
        rm -f /tmp/glw-lpadmin.$$ "$conf"
        skip "lpadmin a échoué : $reason"
    fi
    rm -f /tmp/glw-lpadmin.$$
    echo "file $queue prête, PDF dans $outdir"
    ;;
teardown)
    PATH=$PATH:/usr/sbin
    lpadmin -x "$queue" 2>/dev/null
    rm -f "$conf" "/var/log/cups/cups-pdf-${queue}_log"
    ;;
*)
    echo "utilisation : $0 setup QUEUE OUTDIR | teardown QUEUE" >&2
    exit 2
    ;;
esac
