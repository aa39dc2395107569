// glw about / glw open: the About box and starting the main program.
#include "cli.h"

#include <cstdio>

namespace glw::cli {
namespace {

// The command takes no option and no positional. The engine shows the About text itself, and err
// alone decides the status.
int runAbout(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(argv, {});
    args.expectPositionals(0, 0);
    glw_object* app = engine.create("GLW.Application");
    glw_error err{};
    engine.api().glw_Application_About(app, &err);
    if (err.number) return reportMethodError(err);
    return kExitTrue;
}

// A file name with blanks or quotes is quoted by the Windows rules, so that the
// engine, which splits the text it is given that way, sees one argument.
std::string quoteForCommandLine(const std::string& file) {
    // A name with no blank, tab or quote is passed as it is.
    if (file.find_first_of(" \t\"") == std::string::npos) return file;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : file) {
        // Backslashes are counted, not copied, until the next character shows whether they come
        // before a quote.
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            // Before a quote, each backslash is doubled and one more escapes the quote; for
            // example, a"b becomes "a\"b".
            out.append(slashes * 2 + 1, '\\');
        } else {
            out.append(slashes, '\\');
        }
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

const std::vector<KnownOption> kOpenOptions = {{"--raw", false}};

int runOpen(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(argv, kOpenOptions);
    args.expectPositionals(0, 1);
    std::string file;
    // With --raw the text is passed unquoted, so the engine may split it into several arguments.
    // With no positional, file stays the empty string.
    if (!args.positionals().empty())
        file =
            args.flag("--raw") ? args.positionals()[0] : quoteForCommandLine(args.positionals()[0]);
    glw_object* app = engine.create("GLW.Application");
    glw_error err{};
    const int32_t pid = engine.api().glw_Application_OuvrirGLW(app, file.c_str(), &err);
    if (err.number) return reportMethodError(err);
    // The process id is printed even when it is 0, and 0 gives kExitFalse.
    std::printf("%d\n", pid);
    return pid != 0 ? kExitTrue : kExitFalse;
}

const Registrar about{
    Command{"about", "la boîte « A propos... » du moteur",
            "Utilisation : glw about\n\n"
            "Affiche le texte « A propos... » du moteur (sur la sortie d'erreur, comme tous\n"
            "les messages du moteur en ligne de commande).\n",
            runAbout}};

const Registrar open{
    Command{"open", "démarre le programme principal, sur un fichier au besoin",
            "Utilisation : glw open [--raw] [FICHIER]\n\n"
            "Démarre le programme principal sans l'attendre et affiche son numéro de\n"
            "processus. Le programme est celui des réglages Chemin et NomEXE\n"
            "(~/.config/Glyphwright/Glyphwright.ini), sinon glyphwright à côté du moteur,\n"
            "dans le bin/ voisin de son dossier, ou dans le dossier d'installation\n"
            "(/opt/Glyphwright/, ~/.local/opt/Glyphwright/).\n\n"
            "FICHIER  passé au programme comme un seul argument ; avec --raw, le texte est\n"
            "         découpé en arguments comme une ligne de commande Windows (les blancs\n"
            "         séparent, les guillemets regroupent). Aucun shell n'intervient.\n\n"
            "Code de sortie 1 (et le message « Impossible de démarrer GLW ! ») si le\n"
            "programme ne peut pas être démarré.\n",
            runOpen, kOpenOptions}};

} // namespace
} // namespace glw::cli
