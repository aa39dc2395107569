// glw banner: banner lettering of a text in one of the three built-in fonts.
#include "cli.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/output_file.h"

#include <cstdio>

namespace glw::cli {
namespace {

// CR LF -> LF, for the console.
std::string withUnixLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Replaces the file whole (an older file stays as it was on failure) or
// says why not.
bool writeFile(const std::string& path, const std::string& bytes) {
    try {
        writeFileSafely(path, bytes);
        return true;
    } catch (const BasicError& e) {
        std::fprintf(stderr, "Erreur n°%d : %s\n", e.number(), e.what());
        return false;
    }
}

int runBanner(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(argv, {{"--font", true}, {"--output", true}});
    args.expectPositionals(1, SIZE_MAX);
    uint8_t font = 1;
    if (const auto value = args.value("--font"))
        font = static_cast<uint8_t>(parseInteger(*value, 0, 255, "la police"));
    const auto output = args.value("--output");
    if (output && output->empty()) throw UsageError("nom de fichier vide après --output");

    std::string text;
    for (size_t i = 0; i < args.positionals().size(); ++i) {
        if (i > 0) text += ' ';
        text += args.positionals()[i];
    }

    glw_object* app = engine.create("GLW.Application");
    auto generateur =
        engine.fn<decltype(&glw_Application_GenerateurTexte)>("glw_Application_GenerateurTexte");
    auto freeString = engine.fn<decltype(&glw_FreeString)>("glw_FreeString");
    glw_error err{};
    char* sTxt = text.data();
    char* lettering = generateur(app, &sTxt, &font, &err);
    if (sTxt != text.data()) freeString(sTxt);
    if (err.number) return reportMethodError(err);
    const std::string result = lettering ? lettering : "";
    freeString(lettering);

    // "--output -" is standard output, as without --output.
    if (output && *output != "-")
        return writeFile(*output, utf8ToCp1252(result)) ? kExitTrue : kExitFalse;
    const std::string shown = withUnixLineEnds(result);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    return kExitTrue; // a failed write is told when standard output is flushed
}

const Registrar banner{
    Command{"banner", "lettrage de bannière d'un texte dans une des trois polices",
            "Utilisation : glw banner [--font N] [--output FICHIER] TEXTE...\n\n"
            "Dessine le texte en grandes lettres faites de caractères et l'affiche (UTF-8).\n"
            "Les mots du TEXTE sont joints par une espace. Le texte est d'abord mis en\n"
            "minuscules : les lettres a à z et les chiffres 0 à 9 ont un dessin ; tout autre\n"
            "caractère (espace, ponctuation, lettres accentuées...) donne une case vide.\n"
            "Rien n'est ôté : les espaces de fin de ligne restent.\n\n"
            "--font N          la police (1 par défaut) :\n"
            "                  1  lettres fines, 4 lignes\n"
            "                  2  grandes capitales creuses, 6 lignes\n"
            "                  3  lettres compactes, 3 lignes (avec les signes ¯ et ¬)\n"
            "--output FICHIER  écrit le lettrage dans FICHIER (Windows-1252, fins de ligne\n"
            "                  CR LF) au lieu de l'afficher ; un fichier existant n'est\n"
            "                  remplacé qu'une fois le nouveau écrit en entier (« - » :\n"
            "                  la sortie standard)\n\n"
            "Le texte compte au plus 32 766 caractères. Un texte qui commence par « - »\n"
            "se place après « -- ».\n\n"
            "Code de sortie 3 avec « Erreur n°9 : ... » pour une police autre que 1, 2 ou 3,\n"
            "« Erreur n°6 : ... » pour un texte trop long ; 1 si FICHIER ne peut être écrit.\n\n"
            "Exemples :\n"
            "  glw banner --font 2 Glyphwright 2026\n"
            "  glw banner --font 3 --output titre.txt Bonjour\n",
            runBanner}};

} // namespace
} // namespace glw::cli
