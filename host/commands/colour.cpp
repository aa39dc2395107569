// glw luminosite / glw convcoul: the engine's colour and brightness functions.
#include "cli.h"

#include <cstdio>

namespace glw::cli {
namespace {

int runLuminosite(Engine& engine, const std::vector<std::string>& argv) {
    // No options: the single positional is the colour.
    Arguments args(argv, {});
    args.expectPositionals(1, 1);
    // parseLong reads the colour into a signed 32-bit value; the help text lists the forms it
    // accepts.
    const int32_t colour = parseLong(args.positionals()[0], "la couleur");
    glw_object* app = engine.create("GLW.Application");
    glw_error err{};
    const uint8_t level = engine.api().glw_Application_Luminosite(app, colour, &err);
    // A nonzero error number means the engine refused; the level is then not printed.
    if (err.number) return reportMethodError(err);
    // Per the help text, 255 (pure red) gives 85, the rounded mean of 255, 0 and 0.
    std::printf("%u\n", level);
    return kExitTrue;
}

int runConvCoul(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(argv, {});
    args.expectPositionals(2, 2);
    const auto level =
        static_cast<uint8_t>(parseInteger(args.positionals()[0], 0, 255, "le niveau"));
    const auto mode = static_cast<uint8_t>(parseInteger(args.positionals()[1], 0, 255, "le mode"));
    glw_object* app = engine.create("GLW.Application");
    glw_error err{};
    const int32_t colour = engine.api().glw_Application_ConvCoul(app, level, mode, &err);
    if (err.number) return reportMethodError(err);
    // Printed as signed decimal: "convcoul 200 3" gives 51200, that is 200 × 256 in the green
    // byte; a colour with the top bit set would print negative.
    std::printf("%d\n", colour);
    return kExitTrue;
}

// Registered without an option list, matching the empty one given to Arguments.
const Registrar luminosite{
    Command{"luminosite", "niveau de luminosité (0 à 255) d'une couleur",
            "Utilisation : glw luminosite COULEUR\n\n"
            "Affiche le niveau de luminosité d'une couleur : la moyenne de ses composantes\n"
            "rouge, verte et bleue, arrondie (0 noir, 255 blanc).\n\n"
            "COULEUR  entier 32 bits 0x00BBVVRR, le rouge dans l'octet de poids faible ;\n"
            "         en décimal (16777215 : blanc) ou en hexadécimal (0xFF0000 ou &HFF0000 :\n"
            "         bleu) ; un hexadécimal de 8 chiffres est lu comme les 32 bits d'un Long\n"
            "         (0xFFFFFFFF est -1). L'octet de poids fort est ignoré : -1 est blanc.\n\n"
            "Exemple : glw luminosite 255   -> 85\n",
            runLuminosite}};

const Registrar convcoul{
    Command{"convcoul", "couleur d'un niveau de luminosité dans un mode de rendu",
            "Utilisation : glw convcoul NIVEAU MODE\n\n"
            "Affiche la couleur (entier 0x00BBVVRR en décimal) qu'un niveau de luminosité\n"
            "prend dans un mode de rendu.\n\n"
            "NIVEAU  0 à 255\n"
            "MODE    0 gris inversé (0 est blanc)   1 gris (0 est noir)\n"
            "        2 rouge   3 vert   4 bleu\n"
            "        5 gris foncé   6 gris clair   7 un des modes 0 à 5 au hasard\n"
            "        8 à 255 noir\n\n"
            "Exemple : glw convcoul 200 3   -> 51200 (vert 200)\n",
            runConvCoul}};

} // namespace
} // namespace glw::cli
