// glw img2txt / glw txt2img: a picture to ASCII text and back.
#include "cli.h"
#include "progress.h"
#include "standard_input.h"
#include "terminal_output.h"

#include "glw/cp1252.h"
#include "glw/default_ramp.h"
#include "glw/errors.h"
#include "glw/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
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
std::string descriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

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

// The most characters coloured or written as a page: 2896 x 2896, about
// 130 MB of cells, colours and rows in flight.
constexpr int64_t kMaxArtCharacters = int64_t{1} << 23;

// Gathers a renderer's parts into writes of 64 KiB; once a write fails, the
// rest is dropped and flush() says so.
class ChunkedSink {
public:
    explicit ChunkedSink(std::function<bool(std::string_view)> write) : write_(std::move(write)) {}
    TextSink sink() {
        return [this](std::string_view part) {
            buffer_ += part;
            if (buffer_.size() >= (size_t{1} << 16)) flush();
        };
    }
    bool flush() {
        if (ok_ && !buffer_.empty()) ok_ = write_(buffer_);
        buffer_.clear();
        return ok_;
    }

private:
    std::function<bool(std::string_view)> write_;
    std::string buffer_;
    bool ok_ = true;
};

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The zoom and height factor of img2txt, from its options and the terminal.
struct Scale {
    double zoom = 1.0;
    double deform = 1.0;
    std::optional<int64_t> columns; // --width, or the terminal's width
    std::optional<int64_t> rows;    // the terminal's height, with --fit
};

// A zoom above 0 and finite; a height factor above 0, or exactly -1 (the
// engine's "no deformation"). Anything else would be refused by the engine or
// give an empty text, so it is refused here before anything runs.
// what is "le zoom" or "la déformation": the adjective agrees with it.
double positiveReal(const std::string& text, const std::string& what, bool minusOneToo) {
    const double value = parseReal(text, what);
    if (std::isfinite(value) && (value > 0 || (minusOneToo && value == -1.0))) return value;
    const bool feminine = what.rfind("la ", 0) == 0;
    throw UsageError(what +
                     (feminine ? " doit être plus grande que 0" : " doit être plus grand que 0") +
                     (minusOneToo ? " (ou -1)" : "") + " : « " + text + " »");
}

// The ramp from the lightest to the darkest, for light characters on a dark
// background.
std::string reversedRamp(const std::string& ramp) {
    std::u32string characters = utf8ToUtf32(ramp.empty() ? std::string(kDefaultRamp) : ramp);
    std::reverse(characters.begin(), characters.end());
    return utf32ToUtf8(characters);
}

int runImg2Txt(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(argv, {{"--zoom", true},
                          {"--width", true},
                          {"--fit", false},
                          {"--deform", true},
                          {"--ramp", true},
                          {"--invert", false},
                          {"--color", true, true},
                          {"--colors", true},
                          {"--html", true},
                          {"--no-progress", false}});
    const auto html = args.value("--html");
    if (html && html->empty()) throw UsageError("nom de fichier vide après --html");
    args.expectPositionals(html ? 1 : 2, 2);
    const bool pictureFromStdin = args.positionals()[0] == "-";
    const std::optional<std::string> target =
        args.positionals().size() > 1 ? std::optional(args.positionals()[1]) : std::nullopt;
    const bool toStdout = target && *target == "-";
    if (args.value("--zoom") && args.value("--width"))
        throw UsageError("--zoom et --width s'excluent : choisissez l'un des deux");
    if (args.flag("--fit") && (args.value("--zoom") || args.value("--width")))
        throw UsageError("--fit s'exclut avec --zoom et --width");
    Scale scale;
    if (auto z = args.value("--zoom")) scale.zoom = positiveReal(*z, "le zoom", false);
    if (auto w = args.value("--width")) scale.columns = parseInteger(*w, 1, 1 << 22, "la largeur");
    if (auto d = args.value("--deform")) scale.deform = positiveReal(*d, "la déformation", true);
    std::string ramp = args.value("--ramp").value_or("");
    if (args.flag("--invert")) ramp = reversedRamp(ramp);
    const bool events = !args.flag("--no-progress");
    const ColourWhen when = parseColourWhen(args.value("--color"));
    const ColourDepth depth = parseColourDepth(args.value("--colors"));
    if (when == ColourWhen::Always && !toStdout && !html)
        throw UsageError("--color ne vaut que pour la sortie standard (« - ») ou --html : le "
                         "fichier texte reste du texte brut");
    // The page is written by glw itself, after the text: it must neither
    // replace the picture it shows nor the text written just before it.
    if (html && target && !toStdout && namesSameFile(*target, *html))
        throw UsageError("--html et TEXTE nomment le même fichier : « " + *html + " »");
    if (html && !pictureFromStdin) {
        try {
            refuseSameFile(args.positionals()[0], *html);
        } catch (const BasicError& e) {
            std::fprintf(stderr, "Erreur n°%d : %s\n", e.number(), e.what());
            return kExitFalse;
        }
    }
    // Standard input is read only once the command line is known good.
    std::unique_ptr<StandardInputCopy> fromStdin;
    if (pictureFromStdin) fromStdin = std::make_unique<StandardInputCopy>();
    const std::string picture = fromStdin ? fromStdin->path() : args.positionals()[0];

    // A text for a terminal fits its width (and its height with --fit) unless
    // a size is asked for; its characters are about twice as high as wide.
    const auto terminal = toStdout ? terminalSize(STDOUT_FILENO) : std::nullopt;
    if (terminal && !args.value("--zoom") && !args.value("--width")) {
        scale.columns = terminal->columns;
        if (args.flag("--fit") && terminal->rows > 1) scale.rows = terminal->rows - 1;
        if (!args.value("--deform")) scale.deform = 0.5;
    }

    // Coloured text and pages are made from the whole text once it is
    // written; anything else streams: "-" sends the rows to standard output
    // as they come, with no file in between (a terminal gets them in UTF-8
    // with LF).
    const bool colourOut = toStdout && colourWanted(when, STDOUT_FILENO);
    const bool needArt = html || colourOut;

    glw_object* app = engine.create("GLW.Application");
    int32_t width = 0, height = 0;
    if (scale.columns || needArt) {
        // A picture that cannot be read is left to the conversion, which
        // reports it.
        glw_error sizeErr{};
        if (engine.fn<decltype(&glw_PictureSize)>("glw_PictureSize")(picture.c_str(), &width,
                                                                     &height, &sizeErr) != 0)
            width = height = 0;
    }
    const double d = scale.deform == -1.0 ? 1.0 : scale.deform == 0.69 ? 16.0 / 23 : scale.deform;
    if (scale.columns && width > 0) {
        // The zoom that gives that many characters a line (and at most that
        // many lines).
        scale.zoom = static_cast<double>(*scale.columns) / width;
        if (scale.rows && height > 0)
            scale.zoom = std::min(scale.zoom, static_cast<double>(*scale.rows) / (height * d));
    }
    if (needArt && width > 0 && height > 0) {
        // Colours and pages hold the whole text with a colour a character:
        // bounded, as no terminal or browser shows more anyway.
        const double characters =
            std::round(width * scale.zoom) * std::round(height * scale.zoom * d);
        if (characters > kMaxArtCharacters)
            throw UsageError("la couleur et la page HTML valent pour " +
                             std::to_string(kMaxArtCharacters) +
                             " caractères au plus, et ce texte en aurait " +
                             std::to_string(static_cast<int64_t>(characters)) +
                             " : réduisez-le avec --width ou --zoom");
    }

    // Coloured text and pages read the engine's whole text back: it goes to
    // memory, never to the temporary folder, so nothing is left there when
    // glw ends early (a closed pipe, a signal).
    std::unique_ptr<MemoryFile> temp;
    std::unique_ptr<TerminalText> stream;
    if (needArt && (!target || toStdout))
        temp = std::make_unique<MemoryFile>("le texte");
    else if (toStdout && ::isatty(STDOUT_FILENO))
        stream = std::make_unique<TerminalText>();
    const std::string file = temp       ? temp->path()
                             : stream   ? stream->path()
                             : toStdout ? "/dev/stdout"
                                        : *target;
    // Art on a terminal and a bar on the same terminal would mix.
    const bool bar = !(toStdout && ::isatty(STDOUT_FILENO));
    glw_error err{};
    int16_t ok;
    bool interrupted;
    {
        Watch watch(engine, app, events, bar);
        ok = engine.fn<decltype(&glw_Application_ConvImgVersASCII)>(
            "glw_Application_ConvImgVersASCII")(app, picture.c_str(), file.c_str(), scale.zoom,
                                                scale.deform, ramp.c_str(),
                                                events ? GLW_TRUE : GLW_FALSE, &err);
        watch.finish();
        interrupted = watch.interrupted();
    }
    if (stream && !stream->finish()) {
        std::fprintf(stderr, "glw img2txt : écriture impossible sur la sortie standard : %s\n",
                     errorDescription(errorNumberFromErrno(errno)).c_str());
        return kExitFalse;
    }
    if (err.number) return reportMethodError(err);
    if (interrupted && !ok) std::fprintf(stderr, "glw img2txt : conversion annulée\n");
    if (!ok || !needArt) return ok ? kExitTrue : kExitFalse;

    Art art = artFromText(cp1252ToUtf8(readWholeFile(file)));
    const bool htmlColour = html && when != ColourWhen::Never;
    if ((colourOut || htmlColour) && !art.lines.empty() && !art.lines[0].empty()) {
        const auto columns = static_cast<int32_t>(art.lines[0].size());
        const auto rows = static_cast<int32_t>(art.lines.size());
        std::vector<int32_t> colours(static_cast<size_t>(columns) * rows);
        if (engine.fn<decltype(&glw_PictureCellColours)>("glw_PictureCellColours")(
                picture.c_str(), columns, rows, colours.data(), &err) != 0)
            return reportMethodError(err);
        paintCells(art, colours, columns, rows);
    }
    if (html) {
        const size_t slash = picture.rfind('/');
        const std::string title = fromStdin
                                      ? "entrée standard"
                                      : picture.substr(slash == std::string::npos ? 0 : slash + 1);
        OutputFile page(*html);
        ChunkedSink sink([&page](std::string_view bytes) {
            page.write(bytes);
            return true;
        });
        renderHtml(art, title, htmlColour, args.flag("--invert"), sink.sink());
        sink.flush();
        page.commit();
    }
    if (toStdout) {
        std::fflush(stdout);
        ChunkedSink sink([](std::string_view bytes) { return writeAllToStdout(bytes); });
        if (colourOut)
            renderAnsi(art, depth, sink.sink());
        else
            renderPlain(art, sink.sink());
        if (!sink.flush()) {
            std::fprintf(stderr, "glw img2txt : écriture impossible sur la sortie standard\n");
            return kExitFalse;
        }
    }
    return kExitTrue;
}

int runTxt2Img(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(
        argv, {{"--mode", true}, {"--deform", true}, {"--ramp", true}, {"--no-progress", false}});
    args.expectPositionals(2, 2);
    // "-": the text from standard input, the bitmap to standard output.
    const std::string picture =
        args.positionals()[1] == "-" ? "/dev/stdout" : args.positionals()[1];
    if (args.positionals()[1] == "-" && ::isatty(STDOUT_FILENO))
        throw UsageError("la sortie standard est un terminal : redirigez l'image vers un fichier "
                         "ou un programme (« > image.bmp », « | display »)");
    uint8_t mode = 0;
    if (auto m = args.value("--mode"))
        mode = static_cast<uint8_t>(parseInteger(*m, 0, 255, "le mode"));
    double deform = 1.0;
    if (auto d = args.value("--deform")) {
        // 0 would stretch the picture without end; the engine divides by it.
        deform = parseReal(*d, "la déformation");
        if (deform == 0 || !std::isfinite(deform))
            throw UsageError("la déformation doit être différente de 0 : « " + *d + " »");
    }
    const std::string ramp = args.value("--ramp").value_or("");
    const bool events = !args.flag("--no-progress");
    std::unique_ptr<StandardInputCopy> fromStdin;
    if (args.positionals()[0] == "-") fromStdin = std::make_unique<StandardInputCopy>();
    const std::string text = fromStdin ? fromStdin->path() : args.positionals()[0];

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
            "Utilisation : glw img2txt IMAGE TEXTE [--zoom Z | --width COLONNES | --fit]\n"
            "                          [--deform D] [--ramp CARACTERES] [--invert]\n"
            "                          [--color[=QUAND]] [--colors PROFONDEUR] [--html PAGE]\n"
            "                          [--no-progress]\n"
            "       glw img2txt IMAGE --html PAGE [options]\n\n"
            "Convertit une image (BMP, PNG, JPEG, GIF, ...) en texte ASCII : un caractère par\n"
            "point de l'image mise à l'échelle, choisi par sa luminosité dans la rampe de\n"
            "caractères. Le fichier texte est en Windows-1252, chaque ligne finie par CR LF ;\n"
            "un fichier existant n'est remplacé qu'une fois le nouveau texte complet.\n\n"
            "IMAGE            le fichier image à lire ; « - » lit l'entrée standard (256 Mio\n"
            "                 au plus)\n"
            "TEXTE            le fichier texte à écrire ; « - » écrit sur la sortie standard,\n"
            "                 ligne par ligne (en UTF-8 et LF sur un terminal)\n"
            "--zoom Z         facteur d'échelle, plus grand que 0 (1 : un caractère par point)\n"
            "--width COLONNES le nombre de caractères par ligne (le zoom est COLONNES / largeur)\n"
            "--fit            sur un terminal, tient aussi dans sa hauteur (pas seulement sa\n"
            "                 largeur)\n"
            "--deform D       facteur de hauteur, plus grand que 0 (ou -1 : 1) : le nombre de\n"
            "                 lignes est la hauteur fois le zoom fois D ; 0.5 compense des\n"
            "                 caractères deux fois plus hauts que larges (1 par défaut, 0.5\n"
            "                 sur un terminal ajusté)\n"
            "--ramp CARACTERES les caractères du plus sombre au plus clair (« MH:. » suivi\n"
            "                 d'une espace par défaut)\n"
            "--invert         la rampe à l'envers : caractères clairs sur fond sombre\n"
            "--color[=QUAND]  colore chaque caractère de la couleur moyenne de sa case de\n"
            "                 l'image : auto (par défaut : seulement sur un terminal, et pas si\n"
            "                 NO_COLOR est défini), always (--color seul), never\n"
            "--colors PROFONDEUR  16, 256 ou truecolor (par défaut : ce que le terminal annonce\n"
            "                 par COLORTERM et TERM)\n"
            "--html PAGE      écrit aussi une page HTML autonome (police à chasse fixe, en\n"
            "                 couleur sauf avec --color=never) ; TEXTE peut alors être omis ;\n"
            "                 la page n'est jamais l'image ni TEXTE\n"
            "--no-progress    sans barre de progression (Ctrl-C arrête alors tout de suite)\n\n"
            "La couleur et la page HTML valent pour 8388608 caractères au plus : au-delà,\n"
            "réduisez avec --width ou --zoom (code 2).\n\n"
            "Sur un terminal, sans --zoom ni --width, le texte tient dans la largeur du\n"
            "terminal (et dans sa hauteur avec --fit), en couleur, avec un facteur de hauteur\n"
            "de 0.5 sauf --deform ; vers un fichier ou un tube, le zoom reste 1 par défaut et\n"
            "le texte garde ses octets Windows-1252 et ses CR LF.\n\n"
            "Pendant la conversion, une barre de progression s'affiche sur la sortie d'erreur\n"
            "si c'est un terminal. Ctrl-C annule la conversion : un nouveau fichier garde les\n"
            "lignes déjà écrites, un fichier qui existait reste tel quel, et glw sort avec le\n"
            "code 1 ; un second Ctrl-C arrête glw aussitôt.\n"
            "Une image illisible affiche « Erreur n°N » et sa description, sans créer de\n"
            "texte (code 1). Une valeur d'option hors limites est refusée avant tout\n"
            "(code 2).\n\n"
            "Exemples :\n"
            "  glw img2txt photo.jpg -\n"
            "  glw img2txt photo.jpg - --fit --colors 256 --invert\n"
            "  glw img2txt photo.jpg - --width 80 --deform 0.5\n"
            "  glw img2txt photo.png photo.txt --zoom 0.25 --ramp '@%#*+=-:. '\n"
            "  glw img2txt photo.jpg --html photo.html --width 120 --deform 0.5\n",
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
            "TEXTE            le fichier texte à lire ; « - » lit l'entrée standard (256 Mio\n"
            "                 au plus)\n"
            "IMAGE            le fichier BMP à écrire ; « - » l'écrit sur la sortie standard\n"
            "--mode N         0 gris inversé (par défaut)   1 gris   2 rouge   3 vert   4 bleu\n"
            "                 5 gris foncé   6 gris clair   7 un des modes 0 à 5 au hasard pour\n"
            "                 chaque caractère   8 à 255 noir\n"
            "--deform D       différent de 0 : si |D| < 1, l'image est étirée en hauteur de 1/|D| "
            "(0.5 double\n"
            "                 la hauteur) ; sinon elle garde une ligne par ligne de\n"
            "                 texte\n"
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
