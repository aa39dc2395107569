// glw print: hands a text file to the print preview, as the main program
// does: a print job file in the temporary folder, and folion started on it.
//
// The job always starts with its "[FONT:SIZE]" header: without one, folion
// would take a text holding "[", then ":", then "]" for a header and lose
// its start. The text itself is written as folion reads it (Windows-1252,
// lines ended by CR LF), whatever the file on this system holds.
#include "cli.h"

#include "glw/errors.h"
#include "glw/paths.h"
#include "glw/print_job.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace glw::cli {
namespace {

// The header "[FONT:SIZE]" that folion reads before the text.
std::string jobHeader(const std::optional<std::string>& font,
                      const std::optional<std::string>& size) {
    double points = 8;
    if (size) {
        std::string withPoint = *size;
        for (char& c : withPoint)
            if (c == ',') c = '.';
        points = parseReal(withPoint, "la taille");
        if (!(points > 0 && points <= 72))
            throw UsageError("la taille doit être plus grande que 0 et au plus 72 : « " + *size +
                             " »");
    }
    try {
        return printJobHeader(font.value_or("Courier New"), points);
    } catch (const BasicError& e) {
        throw UsageError(e.what());
    }
}

// folion is a window: without a display (and without a Qt platform that
// needs none) it could only fail, after glw had already answered.
bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

const std::vector<KnownOption> kPrintOptions = {{"--font", true}, {"--size", true}};

int runPrint(Engine&, const std::vector<std::string>& argv) {
    Arguments args(argv, kPrintOptions);
    args.expectPositionals(1, 1);
    const std::string header = jobHeader(args.value("--font"), args.value("--size"));
    const std::string& textFile = args.positionals()[0];

    // An ordinary file only, checked before it is opened: a named pipe
    // would hang the open.
    std::ifstream in;
    if (fileExists(textFile)) in.open(textFile, std::ios::binary);
    if (!in.is_open() || !in) {
        std::fprintf(stderr, "glw print : fichier introuvable ou illisible : %s\n",
                     textFile.c_str());
        return kExitFalse;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!displayAvailable()) {
        std::fprintf(stderr, "glw print : aucun affichage graphique (DISPLAY et WAYLAND_DISPLAY "
                             "sont vides) : l'aperçu ne peut pas s'ouvrir\n");
        return kExitFalse;
    }
    size_t unwritable = 0;
    const std::string document = printJobText(text.str(), &unwritable);
    if (unwritable > 0)
        std::fprintf(stderr,
                     "glw print : %zu caractère(s) absent(s) de Windows-1252 remplacé(s) par "
                     "« ? »\n",
                     unwritable);

    std::string why;
    // glw answers once folion is on the display: a display that cannot be
    // reached (a stale DISPLAY) is an error here, not a silent success.
    const pid_t pid = startPrintPreview(header + document, &why, {}, true);
    if (pid == 0) {
        std::fprintf(stderr, "glw print : %s\n", why.c_str());
        return kExitFalse;
    }
    std::printf("%d\n", pid);
    return kExitTrue;
}

const Registrar print{
    Command{"print", "aperçu avant impression d'un fichier texte (folion)",
            "Utilisation : glw print FICHIER [--font NOM] [--size TAILLE]\n\n"
            "Ouvre l'aperçu avant impression (folion) sur un fichier texte ASCII : la page\n"
            "A4, le texte centré en un bloc ; la barre d'outils règle le zoom, la taille\n"
            "de la police, l'orientation et l'imprimante, et « Imprimer » l'envoie.\n"
            "Affiche le numéro de processus de folion une fois l'aperçu arrivé sur\n"
            "l'affichage, et n'attend pas sa fin.\n\n"
            "FICHIER        texte ASCII : Windows-1252 ou UTF-8 (converti en Windows-1252,\n"
            "               les caractères absents devenant « ? »), lignes terminées par\n"
            "               CR LF, LF ou CR (écrites CR LF pour folion)\n"
            "--font NOM     la police (par défaut « Courier New » ; ni « : » ni « ] »)\n"
            "--size TAILLE  la taille en points, plus grande que 0 et au plus 72\n"
            "               (point ou virgule décimale ; par défaut 8)\n\n"
            "Le travail passe par un fichier d'impression privé dans le dossier\n"
            "temporaire ($TMPDIR, sinon /tmp), que folion lit puis efface. Il commence\n"
            "toujours par l'en-tête « [POLICE:TAILLE] » : des crochets dans le texte\n"
            "restent du texte.\n\n"
            "Code de sortie 1 si le fichier est illisible, s'il n'y a pas d'affichage\n"
            "graphique (DISPLAY, WAYLAND_DISPLAY), si folion ne démarre pas ou s'il ne\n"
            "peut pas atteindre l'affichage (aucun fichier d'impression ne reste alors).\n\n"
            "Exemple : glw print portrait.txt --size 6\n",
            runPrint, kPrintOptions}};

} // namespace
} // namespace glw::cli
