// glw img2txt / glw txt2img: a picture to ASCII text and back.
#include "cli.h"
#include "progress.h"
#include "standard_input.h"
#include "terminal_output.h"

#include "glw/cp1252.h"
#include "glw/default_ramp.h"
#include "glw/errors.h"
#include "glw/output_file.h"
#include "glw/paths.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/stat.h>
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
    Watch(Engine& engine, glw_object* app, bool events, bool bar = true,
          ProgressLine::Timing timing = ProgressLine::Timing::AfterHalfASecond) {
        if (!events) {
            printEngineMessages(engine);
            return;
        }
        auto annule = engine.api().glw_Application_Annule;
        progress_ = std::make_unique<ProgressLine>(
            bar, [annule, app] { annule(app, nullptr); }, &engine, timing);
        on_ = engine.api().glw_Application_OnProgression;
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

// Where the rows glw takes from the engine go: standard output (as it is
// for a terminal or a pipe, or coloured), a text file beside a page, the
// page's art. Everything the engine's call must not see (a failed write, a
// refusal) is kept here and acted on once the call has returned.
struct RowsOut {
    bool toStdout = false, toTerminal = false, colour = false, keepArt = false;
    bool engineText = false; // standard output in the engine's format (Windows-1252, CR LF)
    bool htmlColour = false;
    ColourDepth depth = ColourDepth::Ansi16;
    OutputFile* textFile = nullptr;
    HtmlPage* page = nullptr; // the page's lines, written as they come
    ProgressLine* progress = nullptr;
    bool cancelled = false;
    int64_t tooLarge = 0; // the characters of a text too large for colour or a page
    bool writeFailed = false;
    int writeErrno = 0;
    std::exception_ptr failure;

    static int onRow(void* user, int32_t y, int32_t rows, const char* text, int32_t length,
                     const int32_t* colours, int32_t columns) {
        auto& out = *static_cast<RowsOut*>(user);
        try {
            return out.row(y, rows, std::string_view(text, static_cast<size_t>(length)), colours,
                           columns)
                       ? 0
                       : 1;
        } catch (...) {
            out.failure = std::current_exception();
            return 1;
        }
    }

private:
    bool row(int32_t y, int32_t rows, std::string_view utf8, const int32_t* colours,
             int32_t columns) {
        // Colours and pages hold the whole text with a colour a character:
        // bounded, as no terminal or browser shows more anyway.
        if (y == 0 && (keepArt || colour) && int64_t{rows} * columns > kMaxArtCharacters) {
            tooLarge = int64_t{rows} * columns;
            return false;
        }
        Art line = artFromText(std::string(utf8));
        if (line.lines.empty()) line.lines.emplace_back();
        if (colours)
            for (size_t x = 0; x < line.lines[0].size() && x < static_cast<size_t>(columns); ++x)
                line.lines[0][x].colour = rgbOfColour(colours[x]);
        if (textFile) textFile->write(utf8ToCp1252(std::string(utf8)) + "\r\n");
        if (toStdout) {
            std::string bytes;
            if (colour)
                bytes = renderAnsi(line, depth);
            else if (engineText) // --format engine: the bytes of the engine's text file
                bytes = utf8ToCp1252(std::string(utf8)) + "\r\n";
            else
                bytes = std::string(utf8) + "\n";
            if (!writeAllToStdout(bytes)) {
                writeFailed = true;
                writeErrno = errno;
                return false;
            }
        }
        if (page) {
            if (!htmlColour)
                for (auto& cell : line.lines[0])
                    cell.colour.reset();
            page->line(line.lines[0]);
        }
        if (progress) progress->update(static_cast<float>(double(y) / rows * 100.0));
        return !cancelled;
    }
};

// The zoom and height factor of img2txt, from its options and the terminal.
struct Scale {
    double zoom = 1.0;
    double deform = 1.0;
    std::optional<int64_t> columns; // --width, or the terminal's width
    std::optional<int64_t> rows;    // the terminal's height, with --fit
};

// The most characters a line (or lines) --width, --height and --size take.
constexpr int64_t kMaxColumns = int64_t{1} << 22;

// The width of a text sent down a pipe: $COLUMNS when it holds a width, as
// shells set it for what they start, else 80.
int64_t pipeColumns() {
    const char* columns = std::getenv("COLUMNS");
    if (columns && *columns) {
        char* end = nullptr;
        const long value = std::strtol(columns, &end, 10);
        if (*end == '\0' && value > 0 && value <= kMaxColumns) return value;
    }
    return 80;
}

// The zoom that gives the picture that many characters a line, and at most
// that many lines when a height is given. A picture that cannot be read is
// left to the conversion, which reports it.
double zoomForColumns(Engine& engine, const std::string& picture, const Scale& scale) {
    int32_t width = 0, height = 0;
    glw_error err{};
    if (engine.api().glw_PictureSize(picture.c_str(), &width, &height, &err) != 0 || width <= 0 ||
        height <= 0)
        return scale.zoom;
    double zoom = static_cast<double>(*scale.columns) / width;
    if (scale.rows)
        zoom =
            std::min(zoom, static_cast<double>(*scale.rows) / (height * std::fabs(scale.deform)));
    return zoom;
}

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

// The rectangle of --crop: "X,Y,L,H", four whole numbers, the picture's
// pixels from its top left corner. Whether it lies inside the picture is
// the engine's to say, once the picture is open.
struct CropBox {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

CropBox parseCrop(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma == std::string::npos ? comma : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (parts.size() != 4)
        throw UsageError("--crop attend X,Y,L,H, quatre nombres entiers séparés par des "
                         "virgules (par exemple --crop 100,50,640,480) : « " +
                         text + " »");
    CropBox box;
    box.x = static_cast<int32_t>(parseInteger(parts[0], 0, INT32_MAX, "X de --crop"));
    box.y = static_cast<int32_t>(parseInteger(parts[1], 0, INT32_MAX, "Y de --crop"));
    box.width = static_cast<int32_t>(parseInteger(parts[2], 1, INT32_MAX, "la largeur de --crop"));
    box.height = static_cast<int32_t>(parseInteger(parts[3], 1, INT32_MAX, "la hauteur de --crop"));
    return box;
}

// The ramp from the lightest to the darkest, for light characters on a dark
// background.
std::string reversedRamp(const std::string& ramp) {
    std::u32string characters = utf8ToUtf32(ramp.empty() ? std::string(kDefaultRamp) : ramp);
    std::reverse(characters.begin(), characters.end());
    return utf32ToUtf8(characters);
}

// The style and tone controls of img2txt.
struct Look {
    std::optional<std::string> style; // "" for the engine's own text
    double brightness = 0, contrast = 1, gamma = 1, sharpen = 0;
    bool autoLevels = false;
    std::string font;
    bool orderedDither = false;
    bool sortRamp = false;
    bool toneGiven = false;
};

Look lookOf(const Arguments& args) {
    Look look;
    if (auto s = args.value("--style")) {
        if (*s == "classique")
            look.style = "";
        else if (*s == "ramp" || *s == "dither" || *s == "shape")
            look.style = *s;
        else
            throw UsageError("style inconnu : « " + *s +
                             " » (classique, ramp, dither ou shape sont attendus)");
    }
    if (auto b = args.value("--brightness")) {
        look.brightness = parseReal(*b, "la luminosité");
        if (!(look.brightness >= -1 && look.brightness <= 1))
            throw UsageError("la luminosité va de -1 à 1 : « " + *b + " »");
    }
    if (auto c = args.value("--contrast")) look.contrast = positiveReal(*c, "le contraste", false);
    if (auto g = args.value("--gamma")) look.gamma = positiveReal(*g, "le gamma", false);
    if (auto l = args.value("--levels")) {
        if (*l != "auto") throw UsageError("--levels ne connaît que « auto » : « " + *l + " »");
        look.autoLevels = true;
    }
    if (auto sh = args.value("--sharpen")) {
        look.sharpen = parseReal(*sh, "la netteté");
        if (!(look.sharpen >= 0 && look.sharpen <= 10))
            throw UsageError("la netteté va de 0 à 10 : « " + *sh + " »");
    }
    if (auto f = args.value("--font")) {
        if (f->empty()) throw UsageError("nom de police vide après --font");
        look.font = *f;
    }
    if (auto d = args.value("--dither")) {
        if (*d == "ordered")
            look.orderedDither = true;
        else if (*d != "floyd-steinberg")
            throw UsageError("--dither attend floyd-steinberg ou ordered : « " + *d + " »");
    }
    look.sortRamp = args.flag("--sort-ramp");
    look.toneGiven = args.value("--dither") || look.sortRamp || args.value("--brightness") ||
                     args.value("--contrast") || args.value("--gamma") || args.value("--levels") ||
                     args.value("--sharpen") || args.value("--font");
    return look;
}

const std::vector<KnownOption> kImg2TxtOptions = {
    {"--zoom", true, false, 'z'},
    {"--width", true, false, 'w'},
    {"--height", true},
    {"--size", true, false, 's'},
    {"--fit", false, false, 'f'},
    {"--deform", true, false, 'd'},
    {"--ramp", true, false, 'r'},
    {"--invert", false, false, 'i'},
    {"--color", true, true, 'c'},
    {"--colors", true},
    {"--html", true},
    {"--style", true},
    {"--brightness", true},
    {"--contrast", true},
    {"--gamma", true},
    {"--levels", true},
    {"--sharpen", true},
    {"--font", true},
    {"--dither", true},
    {"--sort-ramp", false},
    {"--crop", true},
    {"--format", true},
    {"--progress", false},
    {"--no-progress", false},
};

int convertPicture(Engine& engine, const Arguments& args);

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name of a picture's text or page in a folder: its own name, the
// extension changed.
std::string outputIn(const std::string& folder, const std::string& picture,
                     const std::string& extension) {
    std::string name =
        picture.substr(picture.rfind('/') == std::string::npos ? 0 : picture.rfind('/') + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return withFinalSlash(folder) + name + extension;
}

// Several pictures, one after another: all to standard output ("-"), each
// named on standard error, or each into a folder as NAME.txt (and its page
// as NAME.html into the folder of --html). A picture that fails does not
// stop the others; the exit status is the worst of theirs. Ctrl-C stops
// them all.
int convertPictures(Engine& engine, const Arguments& args) {
    const auto& positionals = args.positionals();
    const std::string last = positionals.back();
    const std::vector<std::string> pictures(positionals.begin(), positionals.end() - 1);
    const bool toStdout = last == "-";
    if (!toStdout && !isFolder(last))
        throw UsageError("avec plusieurs images, le dernier argument est « - » (la sortie "
                         "standard) ou un dossier qui existe : « " +
                         last + " »");
    const auto html = args.value("--html");
    if (html && !isFolder(*html))
        throw UsageError("avec plusieurs images, --html nomme le dossier des pages : « " + *html +
                         " »");
    // Two pictures of the same name would give one file: refused before
    // anything is written.
    std::map<std::string, std::string> outputs;
    for (const std::string& picture : pictures) {
        if (picture == "-")
            throw UsageError("l'entrée standard (« - ») ne se lit qu'avec une seule image");
        std::vector<std::string> mine;
        if (!toStdout) mine.push_back(outputIn(last, picture, ".txt"));
        if (html) mine.push_back(outputIn(*html, picture, ".html"));
        for (const std::string& output : mine) {
            const auto [at, fresh] = outputs.emplace(output, picture);
            if (!fresh)
                throw UsageError("« " + at->second + " » et « " + picture +
                                 " » donneraient le même fichier « " + output + " »");
        }
    }
    int worst = kExitTrue;
    for (const std::string& picture : pictures) {
        std::vector<std::string> one;
        for (const std::string& option : args.options())
            if (option.rfind("--html=", 0) != 0) one.push_back(option);
        if (html) one.push_back("--html=" + outputIn(*html, picture, ".html"));
        one.push_back("--");
        one.push_back(picture);
        one.push_back(toStdout ? "-" : outputIn(last, picture, ".txt"));
        if (toStdout)
            std::fprintf(stderr, "==> %s <==\n", picture.c_str());
        else
            std::fprintf(stderr, "%s -> %s\n", picture.c_str(),
                         outputIn(last, picture, ".txt").c_str());
        std::fflush(stderr);
        std::fflush(stdout);
        int status;
        try {
            status = convertPicture(engine, Arguments(one, kImg2TxtOptions));
        } catch (const UsageError& e) {
            // Only what depends on the picture can be wrong here (the same
            // file in and out, a terminal's size...): named, and the next.
            std::fprintf(stderr, "glw img2txt : %s : %s\n", picture.c_str(), e.what());
            status = kExitUsage;
        }
        std::fflush(stdout);
        if (status == kExitNoEngine) return status;
        worst = std::max(worst, status);
        if (interruptedByUser()) break;
    }
    return worst;
}

int runImg2Txt(Engine& engine, const std::vector<std::string>& argv) {
    const Arguments args(argv, kImg2TxtOptions);
    const auto& positionals = args.positionals();
    if (positionals.size() > 2 || (positionals.size() == 2 && isFolder(positionals[1])))
        return convertPictures(engine, args);
    return convertPicture(engine, args);
}

int convertPicture(Engine& engine, const Arguments& args) {
    const auto html = args.value("--html");
    if (html && html->empty()) throw UsageError("nom de fichier vide après --html");
    args.expectPositionals(html ? 1 : 2, 2);
    const bool pictureFromStdin = args.positionals()[0] == "-";
    const std::optional<std::string> target =
        args.positionals().size() > 1 ? std::optional(args.positionals()[1]) : std::nullopt;
    const bool toStdout = target && *target == "-";
    // One way to size the text: a zoom, a width, a height, both, or the
    // terminal's.
    std::vector<std::string> sizing;
    for (const char* name : {"--zoom", "--width", "--height", "--size"})
        if (args.value(name)) sizing.push_back(name);
    if (args.value("--width") && args.value("--height") && sizing.size() == 2)
        throw UsageError("--width et --height s'excluent : --size LxH donne les deux");
    if (sizing.size() > 1)
        throw UsageError(sizing[0] + " et " + sizing[1] + " s'excluent : choisissez l'un des deux");
    if (args.flag("--fit") && !sizing.empty()) throw UsageError("--fit s'exclut avec " + sizing[0]);
    Scale scale;
    if (auto z = args.value("--zoom")) scale.zoom = positiveReal(*z, "le zoom", false);
    if (auto w = args.value("--width"))
        scale.columns = parseInteger(*w, 1, kMaxColumns, "la largeur");
    if (auto h = args.value("--height")) {
        // As many columns as the height allows.
        scale.rows = parseInteger(*h, 1, kMaxColumns, "la hauteur");
        scale.columns = kMaxColumns;
    }
    if (auto size = args.value("--size")) {
        const auto x = size->find_first_of("xX");
        if (x == std::string::npos)
            throw UsageError("--size attend LARGEURxHAUTEUR, en caractères (par exemple --size "
                             "80x24) : « " +
                             *size + " »");
        scale.columns = parseInteger(size->substr(0, x), 1, kMaxColumns, "la largeur de --size");
        scale.rows = parseInteger(size->substr(x + 1), 1, kMaxColumns, "la hauteur de --size");
    }
    if (auto d = args.value("--deform")) scale.deform = positiveReal(*d, "la déformation", true);
    std::string ramp = args.value("--ramp").value_or("");
    const Look look = lookOf(args);
    std::optional<CropBox> crop;
    if (auto c = args.value("--crop")) crop.emplace(parseCrop(*c));
    const bool events = !args.flag("--no-progress");
    if (args.flag("--progress") && !events)
        throw UsageError("--progress et --no-progress s'excluent");
    // Standard output is UTF-8 with LF, sized like a terminal, unless the
    // engine's format is asked for; a text file is always in that format.
    const std::string format = args.value("--format").value_or(toStdout ? "utf8" : "engine");
    if (format != "utf8" && format != "engine")
        throw UsageError("format inconnu : « " + format + " » (utf8 ou engine)");
    if (format == "utf8" && !toStdout)
        throw UsageError("--format utf8 ne vaut que pour la sortie standard (« - ») : le fichier "
                         "texte est au format du moteur (Windows-1252, CR LF)");
    const bool engineFormat = toStdout && format == "engine";
    const ColourWhen when = parseColourWhen(args.value("--color"));
    // A depth given is checked now; the terminal's own (its terminfo entry,
    // a file) is looked up only for a text that goes out coloured.
    const std::optional<std::string> colours = args.value("--colors");
    if (colours) parseColourDepth(colours);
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
            return reportWriteFailure(e);
        }
    }
    // Standard input is read only once the command line is known good.
    std::unique_ptr<StandardInputCopy> fromStdin;
    if (pictureFromStdin) fromStdin = std::make_unique<StandardInputCopy>();
    const std::string picture = fromStdin ? fromStdin->path() : args.positionals()[0];

    // A text on standard output fits the terminal's width (and its height
    // with --fit), or a pipe's $COLUMNS (80 without), unless a size is asked
    // for; its characters are about twice as high as wide. The engine's
    // format keeps the engine's own sizes.
    const auto terminal = toStdout ? terminalSize(STDOUT_FILENO) : std::nullopt;
    if (toStdout && !engineFormat && sizing.empty()) {
        scale.columns = terminal ? terminal->columns : pipeColumns();
        if (args.flag("--fit") && terminal && terminal->rows > 1) scale.rows = terminal->rows - 1;
        if (!args.value("--deform")) scale.deform = 0.5;
    }
    // The text glw shows on a terminal or sends down a pipe is drawn for
    // likeness; files and the engine's format keep the engine's own text
    // unless a style is asked for.
    const std::string style = look.style ? *look.style : (toStdout && !engineFormat ? "shape" : "");
    if (style.empty()) {
        if (look.toneGiven)
            throw UsageError("--brightness, --contrast, --gamma, --levels, --sharpen, --font, "
                             "--dither et --sort-ramp valent pour --style ramp, dither ou shape");
        if (args.flag("--invert")) ramp = reversedRamp(ramp);
    }
    // The text file, and the engine's own text anywhere, are Windows-1252: a
    // character of the ramp they cannot hold is refused, never written "?".
    for (char32_t c : utf8ToUtf32(ramp)) {
        if (cp1252FromCodePoint(c) >= 0) continue;
        const std::string shown = "le caractère « " + utf32ToUtf8(std::u32string(1, c)) +
                                  " » de la rampe n'existe pas en Windows-1252";
        if (style.empty())
            throw UsageError(shown + ", l'encodage du texte du moteur : choisissez --style ramp, "
                                     "dither ou shape, qui écrivent en UTF-8 sur la sortie "
                                     "standard et en page");
        if (target && !toStdout)
            throw UsageError(shown + ", l'encodage du fichier texte : écrivez sur la sortie "
                                     "standard (« - ») ou en page (--html), qui sont en UTF-8");
    }

    // "-" sends the rows to standard output as they come (a terminal gets
    // them in UTF-8 with LF, coloured unless told otherwise).
    if (engineFormat && when == ColourWhen::Always)
        throw UsageError("--color et --format engine s'excluent : le format du moteur est du "
                         "texte brut");
    const bool colourOut = toStdout && !engineFormat && colourWanted(when, STDOUT_FILENO);

    // A text file alone is the engine's published conversion, with its
    // events. Anything glw shows or writes itself (standard output, colour,
    // a page, a crop) takes the rows from the engine in memory: the picture
    // is read once and nothing goes through a file. A crop's text file holds
    // the same bytes the conversion would write for the part cut out.
    if (!toStdout && !html && style.empty() && !crop) {
        glw_object* app = engine.create("GLW.Application");
        if (scale.columns) scale.zoom = zoomForColumns(engine, picture, scale);
        glw_error err{};
        int16_t ok;
        bool interrupted;
        {
            Watch watch(engine, app, events, true, progressTiming(args.flag("--progress")));
            ok = engine.api().glw_Application_ConvImgVersASCII(
                app, picture.c_str(), target->c_str(), scale.zoom, scale.deform, ramp.c_str(),
                events ? GLW_TRUE : GLW_FALSE, &err);
            watch.finish();
            interrupted = watch.interrupted();
        }
        if (err.number) return reportMethodError(err);
        if (interrupted && !ok) std::fprintf(stderr, "glw img2txt : conversion annulée\n");
        return ok ? kExitTrue : kExitFalse;
    }

    const bool htmlColour = html && when != ColourWhen::Never;
    RowsOut out;
    out.toTerminal = toStdout && ::isatty(STDOUT_FILENO);
    out.toStdout = toStdout;
    out.colour = colourOut;
    if (colourOut) out.depth = parseColourDepth(colours);
    out.keepArt = html.has_value();
    out.engineText = engineFormat;
    out.htmlColour = htmlColour;
    std::unique_ptr<OutputFile> textFile;
    if (target && !toStdout) {
        try {
            textFile = std::make_unique<OutputFile>(*target);
        } catch (const BasicError& e) {
            return reportWriteFailure(e);
        }
    }
    out.textFile = textFile.get();
    // The page is written as the rows come, and takes its name only once
    // the conversion is complete.
    std::unique_ptr<OutputFile> pageFile;
    std::unique_ptr<ChunkedSink> pageSink;
    std::unique_ptr<HtmlPage> page;
    if (html) {
        try {
            pageFile = std::make_unique<OutputFile>(*html);
        } catch (const BasicError& e) {
            return reportWriteFailure(e);
        }
        pageSink = std::make_unique<ChunkedSink>([&pageFile](std::string_view bytes) {
            pageFile->write(bytes);
            return true;
        });
        const size_t slash = picture.rfind('/');
        const std::string title = fromStdin
                                      ? "entrée standard"
                                      : picture.substr(slash == std::string::npos ? 0 : slash + 1);
        page =
            std::make_unique<HtmlPage>(title, htmlColour, args.flag("--invert"), pageSink->sink());
        out.page = page.get();
    }

    glw_render_options options{};
    options.zoom = scale.zoom;
    options.columns = scale.columns ? static_cast<int32_t>(*scale.columns) : 0;
    options.maxRows = scale.rows ? static_cast<int32_t>(*scale.rows) : 0;
    options.heightFactor = scale.deform;
    options.ramp = ramp.c_str();
    options.colours = (colourOut || htmlColour) ? 1 : 0;
    options.style = style.c_str();
    options.brightness = look.brightness;
    options.contrast = look.contrast;
    options.gamma = look.gamma;
    options.autoLevels = look.autoLevels ? 1 : 0;
    options.invert = !style.empty() && args.flag("--invert") ? 1 : 0;
    options.sharpen = look.sharpen;
    options.font = look.font.c_str();
    options.orderedDither = look.orderedDither ? 1 : 0;
    options.sortRamp = look.sortRamp ? 1 : 0;
    if (crop) {
        options.cropX = crop->x;
        options.cropY = crop->y;
        options.cropWidth = crop->width;
        options.cropHeight = crop->height;
    }

    // Art on a terminal and a bar on the same terminal would mix, and so
    // would a pager's screen fed by a pipe.
    const bool bar = args.flag("--progress") || progressBesideOutput(toStdout);
    glw_error err{};
    int16_t complete;
    bool interrupted = false;
    {
        std::unique_ptr<ProgressLine> progress;
        if (events) {
            progress = std::make_unique<ProgressLine>(
                bar, [&out] { out.cancelled = true; }, nullptr,
                progressTiming(args.flag("--progress")));
            out.progress = progress.get();
        }
        // Standard input goes to the engine as the bytes it is.
        static const uint8_t kNothing = 0;
        const auto bytes = fromStdin ? fromStdin->bytes() : std::span<const uint8_t>();
        complete = engine.api().glw_RenderTextSized(fromStdin ? nullptr : picture.c_str(),
                                                    bytes.empty() ? &kNothing : bytes.data(),
                                                    static_cast<int64_t>(bytes.size()), &options,
                                                    sizeof options, &RowsOut::onRow, &out, &err);
        if (progress) {
            progress->finish();
            interrupted = progress->interrupted();
        }
    }
    if (out.tooLarge)
        throw UsageError("la couleur et la page HTML valent pour " +
                         std::to_string(kMaxArtCharacters) +
                         " caractères au plus, et ce texte en aurait " +
                         std::to_string(out.tooLarge) + " : réduisez-le avec --width ou --zoom");
    if (out.failure) {
        // The text file could not be written: the engine's error box would
        // have said so.
        try {
            std::rethrow_exception(out.failure);
        } catch (const BasicError& e) {
            return reportWriteFailure(e);
        }
    }
    if (out.writeFailed) {
        std::fprintf(stderr, "glw img2txt : écriture impossible sur la sortie standard : %s\n",
                     errorDescription(errorNumberFromErrno(out.writeErrno)).c_str());
        return kExitFalse;
    }
    if (err.number) {
        // The picture's errors read as the conversion's error box does; the
        // engine names a file, glw names its standard input.
        const bool unnamed = fromStdin && err.number == kInvalidPicture;
        std::fprintf(stderr, "%s%s\n",
                     formatError(err.number, withNamesShown(err.description)).c_str(),
                     unnamed ? " : l'entrée standard" : "");
        return kExitFalse;
    }
    // The text and the page are glw's own writes: a failure names the file.
    try {
        if (!complete) {
            // A new text file keeps the rows written so far; an older file of
            // that name stays as it was.
            if (textFile && (!textFile->replacesExisting() || textFile->writesThrough()))
                textFile->commit();
            if (interrupted) std::fprintf(stderr, "glw img2txt : conversion annulée\n");
            return kExitFalse;
        }
        if (textFile) textFile->commit();
        if (page) {
            page->finish();
            pageSink->flush();
            pageFile->commit();
        }
    } catch (const BasicError& e) {
        return reportWriteFailure(e);
    }
    return kExitTrue;
}

// The bytes of a regular file of at most StandardInputCopy::kMaxBytes;
// nullopt when it cannot be read so (the engine then says why).
std::optional<std::string> smallFileBytes(const std::string& path) {
    const int fd = openForReading(path);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) <= StandardInputCopy::kMaxBytes) {
        std::string all(static_cast<size_t>(st.st_size), '\0');
        size_t got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, all.data() + got, all.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
            if (got == all.size()) break;
        }
        if (got == all.size()) bytes = std::move(all);
    }
    ::close(fd);
    return bytes;
}

// True when a regular file is already in the engine's own form and no
// conversion would change it: ASCII only, every line ended by CR LF, one
// line end at least. Read a megabyte at a time, so that a large text is
// never held whole.
bool alreadyEngineText(const std::string& path) {
    const int fd = openForReading(path);
    if (fd < 0) return false;
    struct stat st {};
    bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool afterCr = false, pair = false;
    std::vector<char> buffer(size_t{1} << 20);
    while (plain) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) plain = false;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && plain; ++i) {
            const auto c = static_cast<unsigned char>(buffer[static_cast<size_t>(i)]);
            if (c >= 0x80 || (afterCr != (c == '\n'))) plain = false;
            pair = pair || afterCr;
            afterCr = c == '\r';
        }
    }
    ::close(fd);
    return plain && !afterCr && pair;
}

const std::vector<KnownOption> kTxt2ImgOptions = {{"--mode", true, false, 'm'},
                                                  {"--deform", true, false, 'd'},
                                                  {"--ramp", true, false, 'r'},
                                                  {"--progress", false},
                                                  {"--no-progress", false}};

int runTxt2Img(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(argv, kTxt2ImgOptions);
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
    std::string text = fromStdin ? fromStdin->path() : args.positionals()[0];

    // Text as users have it (LF or CR line ends, UTF-8) goes to the engine in
    // its own format, Windows-1252 with CR LF, through a file in memory; a
    // file already in that format goes as it is.
    std::unique_ptr<MemoryFile> converted;
    const std::optional<std::string> bytes =
        fromStdin ? std::optional<std::string>(
                        std::string(reinterpret_cast<const char*>(fromStdin->bytes().data()),
                                    fromStdin->bytes().size()))
        : alreadyEngineText(text) ? std::nullopt
                                  : smallFileBytes(text);
    if (bytes) {
        const PlainText plain = plainTextToCp1252(*bytes);
        if (!plain.unmappable.empty()) {
            std::fprintf(stderr,
                         "glw txt2img : le texte a des caractères que Windows-1252, le jeu de "
                         "caractères de la peinture, n'a pas : %s\n",
                         namedCharacters(plain.unmappable).c_str());
            return kExitFalse;
        }
        if (plain.cp1252 != *bytes) {
            // The picture is checked against the text the user named.
            if (!fromStdin) refuseSameFile(text, picture);
            converted = std::make_unique<MemoryFile>("le texte converti");
            for (size_t done = 0; done < plain.cp1252.size();) {
                const ssize_t n = ::write(converted->fd(), plain.cp1252.data() + done,
                                          plain.cp1252.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0)
                    raiseError(kOutOfMemory, errorDescription(kOutOfMemory) +
                                                 " : pas de mémoire pour le texte converti");
                done += static_cast<size_t>(n);
            }
            nameInMessages(converted->path(), fromStdin ? "l'entrée standard" : text);
            text = converted->path();
        }
    }

    glw_object* app = engine.create("GLW.Application");
    glw_error err{};
    int16_t ok;
    bool interrupted;
    {
        Watch watch(engine, app, events,
                    args.flag("--progress") || progressBesideOutput(args.positionals()[1] == "-"),
                    progressTiming(args.flag("--progress")));
        ok = engine.api().glw_Application_ConvASCIIVersImg(app, text.c_str(), picture.c_str(), mode,
                                                           deform, ramp.c_str(),
                                                           events ? GLW_TRUE : GLW_FALSE, &err);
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
            "Utilisation : glw img2txt IMAGE TEXTE [--zoom Z | --width COLONNES | --height LIGNES\n"
            "                          | --size LxH | --fit]\n"
            "                          [--deform D] [--ramp CARACTERES] [--invert]\n"
            "                          [--color[=QUAND]] [--colors PROFONDEUR] [--html PAGE]\n"
            "                          [--style STYLE] [--brightness B] [--contrast C]\n"
            "                          [--gamma G] [--levels auto] [--sharpen S] [--font NOM]\n"
            "                          [--dither MANIÈRE] [--sort-ramp] [--crop X,Y,L,H]\n"
            "                          [--format utf8|engine] [--progress | --no-progress]\n"
            "       glw img2txt IMAGE --html PAGE [options]\n"
            "       glw img2txt IMAGE... - [options]\n"
            "       glw img2txt IMAGE... DOSSIER [--html DOSSIER] [options]\n\n"
            "Convertit une image (BMP, PNG, JPEG, GIF, ...) en texte ASCII : un caractère par\n"
            "point de l'image mise à l'échelle, choisi par sa luminosité dans la rampe de\n"
            "caractères. Le fichier texte est en Windows-1252, chaque ligne finie par CR LF ;\n"
            "un fichier existant n'est remplacé qu'une fois le nouveau texte complet.\n\n"
            "IMAGE            le fichier image à lire ; « - » lit l'entrée standard (256 Mio\n"
            "                 au plus)\n"
            "TEXTE            le fichier texte à écrire ; « - » écrit sur la sortie standard,\n"
            "                 ligne par ligne (en UTF-8 et LF sur un terminal)\n"
            "Plusieurs images : le dernier argument est « - » (les textes l'un après l'autre,\n"
            "                 chaque image nommée sur la sortie d'erreur par « ==> NOM <== »)\n"
            "                 ou un dossier qui existe (le texte de photo.jpg y devient\n"
            "                 photo.txt, et sa page photo.html dans le dossier de --html).\n"
            "                 Une image en échec n'arrête pas les autres ; le code de sortie\n"
            "                 est le pire des leurs ; Ctrl-C les arrête toutes\n"
            "Formes courtes : -z (--zoom), -w (--width), -s (--size), -f (--fit), -d (--deform),\n"
            "                 -r (--ramp), -i (--invert), -c (--color) ; « -w 80 » ou « -w80 »,\n"
            "                 et « -calways » pour une couleur précisée\n"
            "--zoom Z         facteur d'échelle, plus grand que 0 (1 : un caractère par point)\n"
            "--width COLONNES le nombre de caractères par ligne (le zoom est COLONNES / largeur)\n"
            "--height LIGNES  le nombre de lignes (autant de colonnes que les proportions en\n"
            "                 donnent)\n"
            "--size LxH       tient dans L colonnes et H lignes, proportions gardées (par\n"
            "                 exemple --size 80x24)\n"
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
            "                 par COLORTERM, TERM et son entrée terminfo)\n"
            "--html PAGE      écrit aussi une page HTML autonome (police à chasse fixe, en\n"
            "                 couleur sauf avec --color=never) ; TEXTE peut alors être omis ;\n"
            "                 la page n'est jamais l'image ni TEXTE\n"
            "--style STYLE    classique : le texte du moteur (chaque point choisit son\n"
            "                 caractère par sa luminosité, la rampe en paquets égaux) ;\n"
            "                 ramp : chaque caractère de la rampe a sa juste part des niveaux ;\n"
            "                 dither : la même, l'erreur diffusée aux voisins (Floyd-Steinberg) ;\n"
            "                 shape : chaque case prend le caractère dont le dessin lui\n"
            "                 ressemble le plus (parmi la rampe, ou l'ASCII imprimable).\n"
            "                 Par défaut shape sur un terminal, classique ailleurs. Les styles\n"
            "                 ramp, dither et shape acceptent toute rampe Unicode (blocs\n"
            "                 « █▓▒░ », braille, ...) sur la sortie standard et en page ;\n"
            "                 --invert y inverse les tons\n"
            "--brightness B   luminosité, de -1 à 1 (styles ramp, dither, shape)\n"
            "--contrast C     contraste, plus grand que 0 (1 : inchangé)\n"
            "--gamma G        gamma, plus grand que 0 (plus de 1 éclaircit les tons moyens)\n"
            "--levels auto    étire les niveaux de l'image de son plus sombre à son plus clair\n"
            "--sharpen S      renforce les contours, de 0 (rien) à 10\n"
            "--font NOM       la police dont shape compare les dessins (DejaVu Sans Mono par\n"
            "                 défaut)\n"
            "--dither MANIÈRE floyd-steinberg (par défaut) ou ordered (une trame régulière)\n"
            "                 pour le style dither\n"
            "--sort-ramp      range la rampe par l'encre de ses caractères dans la police\n"
            "                 (styles ramp et dither)\n"
            "--crop X,Y,L,H   ne convertit que ce rectangle de l'image : son coin en haut à\n"
            "                 gauche à X points du bord gauche et Y du haut, L points de\n"
            "                 large et H de haut (les pixels de l'image, comptés depuis 0).\n"
            "                 Le zoom et --width valent pour le rectangle : --crop\n"
            "                 100,50,640,480 --width 80 donne 80 colonnes pour ces 640\n"
            "                 points. Tout le rectangle doit être dans l'image (code 1\n"
            "                 sinon)\n"
            "--format FORMAT  pour la sortie standard : utf8 (par défaut) ou engine, les\n"
            "                 octets du fichier texte du moteur (Windows-1252, CR LF, zoom 1\n"
            "                 par défaut, style classique)\n"
            "--progress       la barre de progression tout de suite, même à côté de la sortie\n"
            "                 standard\n"
            "--no-progress    sans barre de progression (Ctrl-C arrête alors tout de suite)\n\n"
            "La couleur et la page HTML valent pour 8388608 caractères au plus : au-delà,\n"
            "réduisez avec --width ou --zoom (code 2).\n\n"
            "Sur la sortie standard, sans --zoom, --width, --height ni --size, le texte tient\n"
            "dans la largeur du terminal (et dans sa hauteur avec --fit) ou, dans un tube,\n"
            "dans $COLUMNS colonnes (80 par défaut), avec un facteur de hauteur de 0.5 sauf\n"
            "--deform, dans le style shape, en UTF-8 avec LF ; en couleur sur un terminal.\n"
            "Un fichier texte garde le format du moteur : zoom 1 par défaut, octets\n"
            "Windows-1252 et CR LF.\n\n"
            "Une barre de progression s'affiche sur la sortie d'erreur si c'est un terminal,\n"
            "une fois que la conversion dure depuis une demi-seconde, et jamais à côté d'un\n"
            "texte envoyé sur la sortie standard (sauf --progress). Ctrl-C annule la\n"
            "conversion : un nouveau fichier garde les\n"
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
            "  glw img2txt photo.jpg --html photo.html --width 120 --deform 0.5\n"
            "  glw img2txt photo.jpg - --style dither --ramp '█▓▒░ ' --levels auto\n"
            "  glw img2txt photo.jpg visage.txt --crop 1200,400,800,1000 --width 100\n"
            "  glw img2txt -w 60 -d 0.5 *.jpg textes/ --html pages/\n"
            "  glw img2txt a.png b.png - -s 80x24 | less -R\n"
            "  glw img2txt photo.jpg - --format engine > photo.txt\n",
            runImg2Txt, kImg2TxtOptions}};

const Registrar txt2img{
    Command{"txt2img", "peint un texte ASCII en image BMP",
            "Utilisation : glw txt2img TEXTE IMAGE [--mode N] [--deform D] [--ramp CARACTERES]\n"
            "                          [--progress | --no-progress]\n\n"
            "Peint un fichier texte en image : un point par caractère, de la couleur que sa\n"
            "place dans la rampe lui donne. Le texte est lu en UTF-8 ou en Windows-1252, ses\n"
            "lignes finies par LF, CR LF ou CR ; un caractère que Windows-1252 n'a pas est\n"
            "nommé et rien n'est peint (code 1). Seules les lignes de la longueur de la\n"
            "première sont peintes, les autres restent blanches. L'image est toujours un\n"
            "bitmap Windows 24 bits, quel que soit son nom ; un fichier existant n'est\n"
            "remplacé qu'une fois la nouvelle image complète.\n\n"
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
            "--progress       la barre de progression tout de suite, même vers la sortie\n"
            "                 standard (sinon après une demi-seconde, vers un fichier)\n"
            "--no-progress    sans barre de progression (Ctrl-C arrête alors tout de suite)\n"
            "Formes courtes : -m (--mode), -d (--deform), -r (--ramp)\n\n"
            "Ctrl-C annule la conversion : aucune image n'est écrite (code 1). Un texte vide\n"
            "ou illisible est une erreur (code 3).\n\n"
            "Exemple :\n"
            "  glw txt2img photo.txt photo.bmp --mode 0 --deform 0.5\n",
            runTxt2Img, kTxt2ImgOptions}};

} // namespace
} // namespace glw::cli
