// glw print: hands a text file to the print preview, as the main program
// does: a print job file in the temporary folder, and folion started on it.
#include "cli.h"

#include "glw/errors.h"
#include "glw/paths.h"
#include "glw/print_job.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace glw::cli {
namespace {

// The header "[FONT:SIZE]" that folion reads before the text.
std::string jobHeader(const std::optional<std::string>& font,
                      const std::optional<std::string>& size) {
    if (!font && !size) return {};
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

int runPrint(Engine&, const std::vector<std::string>& argv) {
    Arguments args(argv, {{"--font", true}, {"--size", true}});
    args.expectPositionals(1, 1);
    const std::string header = jobHeader(args.value("--font"), args.value("--size"));
    const std::string& textFile = args.positionals()[0];

    std::ifstream in(textFile, std::ios::binary);
    if (!in || !fileExists(textFile)) {
        std::fprintf(stderr, "glw print : fichier introuvable ou illisible : %s\n",
                     textFile.c_str());
        return kExitFalse;
    }
    std::ostringstream text;
    text << in.rdbuf();

    std::string why;
    const pid_t pid = startPrintPreview(header + text.str(), &why);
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
            "Affiche le numéro de processus de folion et n'attend pas sa fin.\n\n"
            "FICHIER        texte ASCII (Windows-1252, lignes terminées par CR LF)\n"
            "--font NOM     la police (par défaut « Courier New » ; ni « : » ni « ] »)\n"
            "--size TAILLE  la taille en points, plus grande que 0 et au plus 72\n"
            "               (point ou virgule décimale ; par défaut 8)\n\n"
            "Le travail passe par un fichier d'impression privé dans le dossier\n"
            "temporaire ($TMPDIR, sinon /tmp), que folion lit puis efface.\n\n"
            "Code de sortie 1 si le fichier est illisible ou si folion ne démarre pas.\n\n"
            "Exemple : glw print portrait.txt --size 6\n",
            runPrint}};

} // namespace
} // namespace glw::cli
