// glw img2txt / glw txt2img: a picture to ASCII text and back.
#include "cli.h"
#include "progress.h"

#include "glw/cp1252.h"
#include "glw/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace glw::cli {
namespace {

// Connects the progress bar and Ctrl-C to an Application object for the
// life of one conversion; without events (--no-progress) Ctrl-C keeps its
// ordinary meaning, as nothing could pass the request on. The engine's
// messages are printed the way glw prints errors, off the progress line.
class Watch {
public:
    Watch(Engine& engine, glw_object* app, bool events, bool bar = true) {
        if (!events) {
            printEngineMessages(engine);
            return;
        }
        auto annule = engine.fn<decltype(&glw_Application_Annule)>("glw_Application_Annule");
        progress_ = std::make_unique<ProgressLine>(
            bar, [annule, app] { annule(app, nullptr); }, &engine);
        on_ = engine.fn<decltype(&glw_Application_OnProgression)>("glw_Application_OnProgression");
        app_ = app;
        on_(app, &ProgressLine::onPercentEvent, progress_.get());
    }
    ~Watch() {
        if (on_) on_(app_, nullptr, nullptr);
    }
    bool interrupted() const { return progress_ && progress_->interrupted(); }
    void finish() {
        if (progress_) progress_->finish();
    }

private:
    std::unique_ptr<ProgressLine> progress_;
    decltype(&glw_Application_OnProgression) on_ = nullptr;
    glw_object* app_ = nullptr;
};

// The name under which the engine reaches a descriptor of this process.
std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Text for a terminal: the engine writes Windows-1252 with CR LF into a pipe,
// a thread passes it on row by row in UTF-8 with LF, so that accents show.
class TerminalText {
public:
    TerminalText() {
        if (::pipe2(fds_, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("tube impossible : ") + std::strerror(errno));
        pump_ = std::thread([this] { pump(); });
    }
    ~TerminalText() { finish(); }
    TerminalText(const TerminalText&) = delete;
    TerminalText& operator=(const TerminalText&) = delete;
    std::string path() const { return descriptorPath(fds_[1]); }
    // Waits for the last row; false (errno set) when the terminal refused it.
    bool finish() {
        if (pump_.joinable()) {
            ::close(fds_[1]);
            pump_.join();
            ::close(fds_[0]);
        }
        errno = error_;
        return error_ == 0;
    }

private:
    void pump() {
        char chunk[1 << 16];
        bool pendingCr = false;
        for (;;) {
            const ssize_t n = ::read(fds_[0], chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (error_) continue; // keep draining, so that the engine ends
            std::string text;
            if (pendingCr && chunk[0] != '\n') text += '\r';
            pendingCr = false;
            for (ssize_t i = 0; i < n; ++i) {
                if (chunk[i] != '\r') {
                    text += chunk[i];
                } else if (i + 1 == n) {
                    pendingCr = true;
                } else if (chunk[i + 1] != '\n') {
                    text += '\r';
                }
            }
            const std::string utf8 = cp1252ToUtf8(text);
            if (!writeAllToStdout(utf8)) error_ = errno;
        }
        if (pendingCr && !error_ && !writeAllToStdout("\r")) error_ = errno;
    }

    int fds_[2] = {-1, -1};
    std::thread pump_;
    int error_ = 0;
};

// A picture read from standard input: copied into an unnamed file in memory,
// which the engine can read twice (its size, then the conversion).
class StdinPicture {
public:
    StdinPicture() {
        fd_ = ::memfd_create("glw-image", MFD_CLOEXEC);
        if (fd_ < 0)
            throw std::runtime_error(std::string("mémoire impossible : ") + std::strerror(errno));
        char chunk[1 << 16];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                throw std::runtime_error(std::string("lecture de l'entrée standard impossible : ") +
                                         std::strerror(errno));
            if (n == 0) break;
            if (::write(fd_, chunk, static_cast<size_t>(n)) != n)
                throw std::runtime_error(std::string("mémoire insuffisante pour l'image : ") +
                                         std::strerror(errno));
        }
    }
    ~StdinPicture() { ::close(fd_); }
    StdinPicture(const StdinPicture&) = delete;
    StdinPicture& operator=(const StdinPicture&) = delete;
    std::string path() const { return descriptorPath(fd_); }

private:
    int fd_ = -1;
};

int runImg2Txt(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(argv, {{"--zoom", true},
                          {"--width", true},
                          {"--deform", true},
                          {"--ramp", true},
                          {"--no-progress", false}});
    args.expectPositionals(2, 2);
    std::unique_ptr<StdinPicture> fromStdin;
    if (args.positionals()[0] == "-") fromStdin = std::make_unique<StdinPicture>();
    const std::string picture = fromStdin ? fromStdin->path() : args.positionals()[0];
    const std::string target = args.positionals()[1];
    if (args.value("--zoom") && args.value("--width"))
        throw UsageError("--zoom et --width s'excluent : choisissez l'un des deux");
    double zoom = 1.0;
    if (auto z = args.value("--zoom")) zoom = parseReal(*z, "le zoom");
    std::optional<int64_t> columns;
    if (auto w = args.value("--width")) columns = parseInteger(*w, 1, 1 << 22, "la largeur");
    double deform = 1.0;
    if (auto d = args.value("--deform")) deform = parseReal(*d, "la déformation");
    const std::string ramp = args.value("--ramp").value_or("");
    const bool events = !args.flag("--no-progress");

    glw_object* app = engine.create("GLW.Application");
    if (columns) {
        // The zoom that gives that many characters a line. A picture that
        // cannot be read is left to the conversion, which reports it.
        int32_t width = 0, height = 0;
        glw_error sizeErr{};
        if (engine.fn<decltype(&glw_PictureSize)>("glw_PictureSize")(picture.c_str(), &width,
                                                                     &height, &sizeErr) == 0 &&
            width > 0)
            zoom = static_cast<double>(*columns) / width;
    }

    // "-": the text streams to standard output row by row, with no file in
    // between; a terminal gets it in UTF-8 with LF.
    const bool toStdout = target == "-";
    std::unique_ptr<TerminalText> terminal;
    if (toStdout && ::isatty(STDOUT_FILENO)) terminal = std::make_unique<TerminalText>();
    const std::string file = terminal ? terminal->path() : toStdout ? "/dev/stdout" : target;
    // Art on a terminal and a bar on the same terminal would mix.
    const bool bar = !terminal;
    glw_error err{};
    int16_t ok;
    bool interrupted;
    {
        Watch watch(engine, app, events, bar);
        ok = engine.fn<decltype(&glw_Application_ConvImgVersASCII)>(
            "glw_Application_ConvImgVersASCII")(app, picture.c_str(), file.c_str(), zoom, deform,
                                                ramp.c_str(), events ? GLW_TRUE : GLW_FALSE, &err);
        watch.finish();
        interrupted = watch.interrupted();
    }
    if (terminal && !terminal->finish()) {
        std::fprintf(stderr, "glw img2txt : écriture impossible sur la sortie standard : %s\n",
                     errorDescription(errorNumberFromErrno(errno)).c_str());
        return kExitFalse;
    }
    if (err.number) return reportMethodError(err);
    if (interrupted && !ok) std::fprintf(stderr, "glw img2txt : conversion annulée\n");
    return ok ? kExitTrue : kExitFalse;
}

int runTxt2Img(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(
        argv, {{"--mode", true}, {"--deform", true}, {"--ramp", true}, {"--no-progress", false}});
    args.expectPositionals(2, 2);
    // "-": the text from standard input, the bitmap to standard output.
    const std::string text = args.positionals()[0] == "-" ? "/dev/stdin" : args.positionals()[0];
    const std::string picture = args.positionals()[1] == "-" ? "/dev/stdout" : args.positionals()[1];
    if (args.positionals()[1] == "-" && ::isatty(STDOUT_FILENO))
        throw UsageError("la sortie standard est un terminal : redirigez l'image vers un fichier "
                         "ou un programme (« > image.bmp », « | display »)");
    uint8_t mode = 0;
    if (auto m = args.value("--mode"))
        mode = static_cast<uint8_t>(parseInteger(*m, 0, 255, "le mode"));
    double deform = 1.0;
    if (auto d = args.value("--deform")) deform = parseReal(*d, "la déformation");
    const std::string ramp = args.value("--ramp").value_or("");
    const bool events = !args.flag("--no-progress");

    glw_object* app = engine.create("GLW.Application");
    glw_error err{};
    int16_t ok;
    bool interrupted;
    {
        Watch watch(engine, app, events);
        ok = engine.fn<decltype(&glw_Application_ConvASCIIVersImg)>(
            "glw_Application_ConvASCIIVersImg")(app, text.c_str(), picture.c_str(), mode, deform,
                                                ramp.c_str(), events ? GLW_TRUE : GLW_FALSE, &err);
        watch.finish();
        interrupted = watch.interrupted();
    }
    if (err.number) return reportMethodError(err);
    if (interrupted && !ok)
        std::fprintf(stderr, "glw txt2img : conversion annulée, aucune image écrite\n");
    return ok ? kExitTrue : kExitFalse;
}

const Registrar img2txt{
    Command{"img2txt", "convertit une image en texte ASCII",
            "Utilisation : glw img2txt IMAGE TEXTE [--zoom Z | --width COLONNES] [--deform D]\n"
            "                          [--ramp CARACTERES] [--no-progress]\n\n"
            "Convertit une image (BMP, PNG, JPEG, GIF, ...) en texte ASCII : un caractère par\n"
            "point de l'image mise à l'échelle, choisi par sa luminosité dans la rampe de\n"
            "caractères. Le fichier texte est en Windows-1252, chaque ligne finie par CR LF ;\n"
            "un fichier existant n'est remplacé qu'une fois le nouveau texte complet.\n\n"
            "IMAGE            le fichier image à lire ; « - » lit l'entrée standard\n"
            "TEXTE            le fichier texte à écrire ; « - » écrit sur la sortie standard,\n"
            "                 ligne par ligne (en UTF-8 et LF sur un terminal)\n"
            "--zoom Z         facteur d'échelle, plus grand que 0 (1 : un caractère par point)\n"
            "--width COLONNES le nombre de caractères par ligne (le zoom est COLONNES / largeur)\n"
            "--deform D       facteur de hauteur : le nombre de lignes est la hauteur fois le\n"
            "                 zoom fois D ; 0.5 compense des caractères deux fois plus hauts\n"
            "                 que larges (1 par défaut)\n"
            "--ramp CARACTERES les caractères du plus sombre au plus clair (« MH:. » suivi\n"
            "                 d'une espace par défaut)\n"
            "--no-progress    sans barre de progression (Ctrl-C arrête alors tout de suite)\n\n"
            "Pendant la conversion, une barre de progression s'affiche sur la sortie d'erreur\n"
            "si c'est un terminal. Ctrl-C annule la conversion : un nouveau fichier garde les\n"
            "lignes déjà écrites, un fichier qui existait reste tel quel, et glw sort avec le\n"
            "code 1 ; un second Ctrl-C arrête glw aussitôt.\n"
            "Une image illisible affiche « Erreur n°N » et sa description, sans créer de\n"
            "texte (code 1).\n\n"
            "Exemples :\n"
            "  glw img2txt photo.jpg - --width 80 --deform 0.5\n"
            "  glw img2txt photo.png photo.txt --zoom 0.25 --ramp '@%#*+=-:. '\n",
            runImg2Txt}};

const Registrar txt2img{
    Command{"txt2img", "peint un texte ASCII en image BMP",
            "Utilisation : glw txt2img TEXTE IMAGE [--mode N] [--deform D] [--ramp CARACTERES]\n"
            "                          [--no-progress]\n\n"
            "Peint un fichier texte (Windows-1252, lignes finies par CR LF) en image : un\n"
            "point par caractère, de la couleur que sa place dans la rampe lui donne. Seules\n"
            "les lignes de la longueur de la première sont peintes, les autres restent\n"
            "blanches. L'image est toujours un bitmap Windows 24 bits, quel que soit son nom ;\n"
            "un fichier existant n'est remplacé qu'une fois la nouvelle image complète.\n\n"
            "TEXTE            le fichier texte à lire ; « - » lit l'entrée standard\n"
            "IMAGE            le fichier BMP à écrire ; « - » l'écrit sur la sortie standard\n"
            "--mode N         0 gris inversé (par défaut)   1 gris   2 rouge   3 vert   4 bleu\n"
            "                 5 gris foncé   6 gris clair   7 un des modes 0 à 5 au hasard pour\n"
            "                 chaque caractère   8 à 255 noir\n"
            "--deform D       si |D| < 1, l'image est étirée en hauteur de 1/|D| (0.5 double\n"
            "                 la hauteur) ; sinon elle garde une ligne par ligne de texte\n"
            "--ramp CARACTERES les caractères du plus sombre au plus clair (« MH:. » suivi\n"
            "                 d'une espace par défaut) ; un caractère hors de la rampe a le\n"
            "                 niveau 0\n"
            "--no-progress    sans barre de progression (Ctrl-C arrête alors tout de suite)\n\n"
            "Ctrl-C annule la conversion : aucune image n'est écrite (code 1). Un texte sans\n"
            "aucune fin de ligne, vide ou illisible est une erreur (code 3).\n\n"
            "Exemple :\n"
            "  glw txt2img photo.txt photo.bmp --mode 0 --deform 0.5\n",
            runTxt2Img}};

} // namespace
} // namespace glw::cli
