// glw print: hands a text file to the print preview, as the main program
// does: a print job file in the temporary folder, and folion started on it.
//
// The job always starts with its "[FONT:SIZE]" header: without one, folion
// would take a text holding "[", then ":", then "]" for a header and lose
// its start. The text itself is written as folion reads it (Windows-1252,
// lines ended by CR LF), whatever the file on this system holds.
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

// A valid UTF-8 text holding at least one character beyond ASCII: a text
// from this system, to be written in Windows-1252. Anything else is taken
// to be in Windows-1252 already.
bool isUtf8BeyondAscii(std::string_view bytes) {
    bool beyond = false;
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t more = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= more; ++k) {
            if (i + k >= bytes.size()) return false;
            const auto t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        beyond = true;
        i += more + 1;
    }
    return beyond;
}

// The document as folion reads it: Windows-1252 bytes (a UTF-8 text is
// converted, its byte-order mark dropped), and every line end, LF or a lone
// CR, written CR LF. `unwritable` counts the characters that Windows-1252
// has not and that became "?".
std::string jobText(std::string_view bytes, size_t& unwritable) {
    unwritable = 0;
    std::string text;
    if (isUtf8BeyondAscii(bytes)) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        for (char32_t cp : utf8ToUtf32(bytes)) {
            const int byte = cp1252FromCodePoint(cp);
            if (byte < 0) ++unwritable;
            text += byte < 0 ? '?' : static_cast<char>(byte);
        }
    } else {
        text.assign(bytes);
    }
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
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
    if (!displayAvailable()) {
        std::fprintf(stderr, "glw print : aucun affichage graphique (DISPLAY et WAYLAND_DISPLAY "
                             "sont vides) : l'aperçu ne peut pas s'ouvrir\n");
        return kExitFalse;
    }
    size_t unwritable = 0;
    const std::string document = jobText(text.str(), unwritable);
    if (unwritable > 0)
        std::fprintf(stderr,
                     "glw print : %zu caractère(s) absent(s) de Windows-1252 remplacé(s) par "
                     "« ? »\n",
                     unwritable);

    // mkstemps makes the file for this user alone (mode 600), under a name
    // nobody else can have taken.
    std::string job = temporaryFolder() + "glw-print-XXXXXX.txt";
    const int fd = mkstemps(job.data(), 4);
    if (fd < 0) {
        std::fprintf(stderr, "glw print : impossible de créer le fichier d'impression : %s\n",
                     std::strerror(errno));
        return kExitFalse;
    }
    const std::string content = header + document;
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
    // folion gets none of glw's standard streams: `pid=$(glw print f)`
    // returns as soon as glw has answered, not when the preview closes.
    const pid_t pid =
        startProcess(executableFolder() + "folion", {job}, &why, StandardStreams::Null);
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
            "graphique (DISPLAY, WAYLAND_DISPLAY) ou si folion ne démarre pas.\n\n"
            "Exemple : glw print portrait.txt --size 6\n",
            runPrint}};

} // namespace
} // namespace glw::cli
