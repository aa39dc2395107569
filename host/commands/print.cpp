// glw print: hands a text file to the print preview, as the main program
// does: a print job file in the temporary folder, and folion started on it.
#include "cli.h"

#include "glw/cp1252.h"
#include "glw/paths.h"
#include "glw/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace glw::cli {
namespace {

std::string temporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return withFinalSlash(tmp && *tmp ? tmp : "/tmp");
}

// The header "[FONT:SIZE]" that folion reads before the text.
std::string jobHeader(const std::optional<std::string>& font,
                      const std::optional<std::string>& size) {
    if (!font && !size) return {};
    std::string name = font.value_or("Courier New");
    if (name.empty()) throw UsageError("le nom de la police est vide");
    if (name.find_first_of(":]") != std::string::npos)
        throw UsageError("le nom de la police ne peut contenir ni « : » ni « ] » : « " + name +
                         " »");
    const std::string name1252 = utf8ToCp1252(name);
    if (cp1252ToUtf8(name1252) != name)
        throw UsageError("le nom de la police a des caractères hors de Windows-1252 : « " + name +
                         " »");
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
    char number[32];
    std::snprintf(number, sizeof number, "%g", points);
    return "[" + name1252 + ":" + number + "]";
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

    // mkstemps makes the file for this user alone (mode 600), under a name
    // nobody else can have taken.
    std::string job = temporaryFolder() + "glw-print-XXXXXX.txt";
    const int fd = mkstemps(job.data(), 4);
    if (fd < 0) {
        std::fprintf(stderr, "glw print : impossible de créer le fichier d'impression : %s\n",
                     std::strerror(errno));
        return kExitFalse;
    }
    const std::string content = header + text.str();
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const bool closed = close(fd) == 0;
    if (written != content.size() || !closed) {
        std::fprintf(stderr, "glw print : écriture du fichier d'impression impossible : %s\n",
                     std::strerror(errno));
        unlink(job.c_str());
        return kExitFalse;
    }

    std::string why;
    const pid_t pid = startProcess(executableFolder() + "folion", {job}, &why);
    if (pid == 0) {
        // folion deletes the job file; nobody will if it did not start.
        unlink(job.c_str());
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
