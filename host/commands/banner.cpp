// glw banner: banner lettering of a text in one of the three built-in fonts.
#include "cli.h"
#include "terminal_output.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/output_file.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace glw::cli {
namespace {

// CR LF -> LF, for the console.
std::string withUnixLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // A CR is dropped only when an LF follows it, so "a\r\nb\r" becomes "a\nb\r": a lone CR is
    // kept.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Replaces the file whole (an older file stays as it was on failure) or
// says why not.
bool writeFile(const std::string& path, const std::string& bytes) {
    try {
        // On failure writeFileSafely throws a BasicError, which is reported here and turned into
        // false; the caller maps that to kExitFalse.
        writeFileSafely(path, bytes);
        return true;
    } catch (const BasicError& e) {
        reportWriteFailure(e);
        return false;
    }
}

// The ink of --fg (one colour) or --gradient (two colours or more, comma
// separated, from left to right).
std::vector<Rgb> inkOf(const Arguments& args) {
    // Giving both options is a usage error, checked before either value is parsed.
    if (args.value("--fg") && args.value("--gradient"))
        throw UsageError("--fg et --gradient s'excluent : choisissez l'un des deux");
    if (auto fg = args.value("--fg")) return {parseRgb(*fg, "la couleur")};
    std::vector<Rgb> stops;
    if (auto gradient = args.value("--gradient")) {
        size_t start = 0;
        while (true) {
            // Each piece runs up to the next comma; for the last one find gives npos and substr
            // takes the rest, so "#ff0000,#0000ff" yields two stops. An empty piece, as from a
            // trailing comma, is still handed to parseRgb.
            const size_t comma = gradient->find(',', start);
            stops.push_back(parseRgb(gradient->substr(start, comma - start), "la couleur"));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        // Fewer than two stops happens only when the value has no comma.
        if (stops.size() < 2)
            throw UsageError("--gradient attend au moins deux couleurs séparées par des virgules");
    }
    // An empty vector means no ink was asked for; callers test ink.empty() to choose plain output.
    return stops;
}

// The lettering's lines as art, one at a time, inked as the whole would be.
class ArtLines {
public:
    // Holds references, so the lettering and the ink must outlive the object. The constructor runs
    // each once without ink to find the widest line, whose width paintInk later uses so every line
    // is inked against the same width and a gradient spans the widest line.
    ArtLines(const std::string& lettering, const std::vector<Rgb>& ink)
        : lettering_(lettering), ink_(ink) {
        each([this](const Art& line) { width_ = std::max(width_, line.lines[0].size()); }, false);
    }
    // Each call splits the lettering again and rebuilds every line's art, so only one line is held
    // at a time; the inked pass relies on width_ from the constructor.
    void each(const std::function<void(const Art&)>& fn, bool inked = true) const {
        size_t at = 0;
        while (at < lettering_.size()) {
            size_t end = lettering_.find('\n', at);
            // The piece ends just after its LF, or at the end of the text when the last line has
            // none.
            end = end == std::string::npos ? lettering_.size() : end + 1;
            Art line = artFromText(lettering_.substr(at, end - at));
            // An empty piece still yields one empty row, so callers can always read lines[0].
            if (line.lines.empty()) line.lines.emplace_back();
            if (inked) paintInk(line, ink_, width_);
            fn(line);
            at = end;
        }
    }

private:
    const std::string& lettering_;
    const std::vector<Rgb>& ink_;
    size_t width_ = 0;
};

// Per the help text, -f and -o are the short forms of --font and --output.
const std::vector<KnownOption> kBannerOptions = {{"--font", true, false, 'f'},
                                                 {"--output", true, false, 'o'},
                                                 {"--fg", true},
                                                 {"--gradient", true},
                                                 {"--color", true, true},
                                                 {"--colors", true},
                                                 {"--html", true}};

int runBanner(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(argv, kBannerOptions);
    // At least one word, with no upper limit on their number.
    args.expectPositionals(1, SIZE_MAX);
    uint8_t font = 1;
    // The range only keeps the value in a byte; which font numbers exist is decided by the engine.
    if (const auto value = args.value("--font"))
        font = static_cast<uint8_t>(parseInteger(*value, 0, 255, "la police"));
    const auto output = args.value("--output");
    // An empty name after --output or --html is refused before anything runs.
    if (output && output->empty()) throw UsageError("nom de fichier vide après --output");
    const auto html = args.value("--html");
    if (html && html->empty()) throw UsageError("nom de fichier vide après --html");
    const std::vector<Rgb> ink = inkOf(args);
    const ColourWhen when = parseColourWhen(args.value("--color"));
    const ColourDepth depth = parseColourDepth(args.value("--colors"));
    // Forcing colour makes sense only for the terminal or the page; with a file output alone,
    // which is plain text, it is a usage error.
    if (when == ColourWhen::Always && output && !html)
        throw UsageError("--color ne vaut que pour l'affichage ou --html : le fichier de "
                         "--output reste du texte brut");
    // Both outputs naming one file is refused, since the second write would replace the first.
    if (output && html && namesSameFile(*output, *html))
        throw UsageError("--output et --html nomment le même fichier : « " + *html + " »");

    std::string text;
    // Words are joined by a single space, so "glw banner a b" letters "a b".
    for (size_t i = 0; i < args.positionals().size(); ++i) {
        if (i > 0) text += ' ';
        text += args.positionals()[i];
    }

    glw_object* app = engine.create("GLW.Application");
    const client::BannerLettering banner = client::letterBanner(engine.api(), app, text, font);
    if (banner.err.number) return reportMethodError(banner.err);
    const std::string& result = banner.lettering;
    // Characters the font cannot draw are named on standard error, but the lettering is still
    // produced and the exit status is unaffected.
    if (!banner.lacking.empty()) {
        std::fprintf(stderr, "glw banner : la police %u n'a pas de dessin pour %s (case vide)\n",
                     unsigned(font), namedCharacters(banner.lacking).c_str());
    }

    // Cells with colours are made a line at a time, and only for a page or
    // coloured output: plain text goes as the lettering's own bytes.
    const ArtLines lines(result, ink);
    if (html) {
        try {
            OutputFile page(*html);
            std::string chunk;
            // The page is coloured when ink is given and colour is not turned off; the callback
            // gathers bytes and writes them once they reach 65536 (1 << 16).
            HtmlPage writer(text, !ink.empty() && when != ColourWhen::Never, false,
                            [&](std::string_view bytes) {
                                chunk += bytes;
                                if (chunk.size() >= (size_t{1} << 16)) {
                                    page.write(chunk);
                                    chunk.clear();
                                }
                            });
            lines.each([&](const Art& line) { writer.line(line.lines[0]); });
            // The last partial chunk is written after finish, and commit comes only once every
            // byte has been written.
            writer.finish();
            page.write(chunk);
            page.commit();
        } catch (const BasicError& e) {
            // A page failure returns before --output or standard output is written.
            return reportWriteFailure(e);
        }
    }
    // "--output -" is standard output, as without --output.
    if (output && *output != "-")
        return writeFile(*output, utf8ToCp1252(result)) ? kExitTrue : kExitFalse;
    // With --html and no --output the page is the only output; "--output -" instead falls through
    // to standard output.
    if (html && !output) return kExitTrue;
    // Coloured output needs ink and colourWanted's verdict for standard output; lines are rendered
    // to ANSI one at a time at the chosen depth.
    if (!ink.empty() && colourWanted(when, STDOUT_FILENO)) {
        lines.each([&](const Art& line) {
            const std::string shown = renderAnsi(line, depth);
            std::fwrite(shown.data(), 1, shown.size(), stdout);
        });
        return kExitTrue;
    }
    // The plain path writes the lettering's own bytes, each CR LF turned into LF for the console.
    const std::string shown = withUnixLineEnds(result);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    return kExitTrue; // a failed write is told when standard output is flushed
}

const Registrar banner{
    Command{"banner", "lettrage de bannière d'un texte dans une des trois polices",
            "Utilisation : glw banner [--font N] [--output FICHIER] [--html PAGE]\n"
            "                         [--fg COULEUR | --gradient COULEUR,COULEUR...]\n"
            "                         [--color[=QUAND]] [--colors PROFONDEUR] TEXTE...\n\n"
            "Dessine le texte en grandes lettres faites de caractères et l'affiche (UTF-8).\n"
            "Les mots du TEXTE sont joints par une espace. Le texte est d'abord mis en\n"
            "minuscules, ses lettres accentuées écrites sans accent (É : E, ç : c, œ : oe) ;\n"
            "les lettres a à z et les chiffres 0 à 9 ont un dessin ; tout autre caractère\n"
            "(espace, ponctuation...) donne une case vide, et ceux qui ne sont pas des\n"
            "espaces sont nommés sur la sortie d'erreur.\n"
            "Rien n'est ôté : les espaces de fin de ligne restent.\n\n"
            "--font N          la police (1 par défaut) :\n"
            "                  1  lettres fines, 4 lignes\n"
            "                  2  grandes capitales creuses, 6 lignes\n"
            "                  3  lettres compactes, 3 lignes (avec les signes ¯ et ¬)\n"
            "--output FICHIER  écrit le lettrage dans FICHIER (Windows-1252, fins de ligne\n"
            "                  CR LF) au lieu de l'afficher ; un fichier existant n'est\n"
            "                  remplacé qu'une fois le nouveau écrit en entier (« - » :\n"
            "                  la sortie standard)\n"
            "Formes courtes :  -f (--font), -o (--output)\n\n"
            "--html PAGE       écrit le lettrage dans une page HTML autonome (police à chasse\n"
            "                  fixe), en couleur avec --fg ou --gradient, au lieu de l'afficher\n"
            "--fg COULEUR      l'encre du lettrage : #RRVVBB, ou une couleur 0x00BBVVRR comme\n"
            "                  glw luminosite la lit\n"
            "--gradient C1,C2... un dégradé de gauche à droite passant par ces couleurs\n"
            "--color[=QUAND]   auto (par défaut : l'encre seulement sur un terminal, et pas si\n"
            "                  NO_COLOR est défini), always (--color seul), never\n"
            "--colors PROFONDEUR  16, 256 ou truecolor (par défaut : ce que le terminal\n"
            "                  annonce par COLORTERM, TERM et son entrée terminfo)\n\n"
            "Le texte compte au plus 32 766 caractères. Un texte qui commence par « - »\n"
            "se place après « -- ».\n\n"
            "Code de sortie 3 avec « Erreur n°9 : ... » pour une police autre que 1, 2 ou 3,\n"
            "« Erreur n°6 : ... » pour un texte trop long ; 1 si FICHIER ne peut être écrit.\n\n"
            "Exemples :\n"
            "  glw banner --font 2 Glyphwright 2026\n"
            "  glw banner --font 3 --output titre.txt Bonjour\n"
            "  glw banner --font 2 --gradient '#ff0000,#0000ff' Glyphwright\n"
            "  glw banner --fg '#00aa00' --html titre.html Bonjour\n",
            runBanner, kBannerOptions}};

} // namespace
} // namespace glw::cli
