// glw avi2bmp: cuts a video (AVI, MP4, MKV, WebM ...) into numbered BMP files.
#include "cli.h"
#include "progress.h"

#include <cstdio>

namespace glw::cli {
namespace {

// Both options are flags without a value: --no-progress hides the bar, and --progress only changes
// when it appears, through progressTiming.
const std::vector<KnownOption> kAvi2BmpOptions = {{"--progress", false}, {"--no-progress", false}};

int runAvi2Bmp(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(argv, kAvi2BmpOptions);
    // Exactly two positionals are required: the video to read and the folder the BMP files go
    // into.
    args.expectPositionals(2, 2);
    const std::string& source = args.positionals()[0];
    const std::string& folder = args.positionals()[1];
    keepFrameBuffersInProcess();
    glw_object* video = engine.create("GLW.Video");
    auto annule = engine.api().glw_Video_AnnuleOperation;
    // The cancel action captures the engine's cancel function and the video object by value, so an
    // interruption on the progress line asks the engine to stop this video's operation.
    ProgressLine line(
        !args.flag("--no-progress"), [annule, video] { annule(video, nullptr); }, &engine,
        progressTiming(args.flag("--progress")));
    // The callback has no captures, so it converts to a plain function pointer; the ProgressLine
    // reaches it as the user pointer and lives as a local until the conversion returns.
    engine.api().glw_Video_OnProgressionAVI2BMP(
        video,
        [](void* user, float* percent) {
            char detail[16];
            // The 16-byte buffer holds the percentage with one decimal, e.g. 42.5 gives " 42.5 %";
            // snprintf truncates anything longer.
            std::snprintf(detail, sizeof detail, "%5.1f %%", double(*percent));
            // show takes a fraction, so the percentage is divided by 100: 42.5 becomes 0.425.
            static_cast<ProgressLine*>(user)->show("avi2bmp", *percent / 100.0, detail);
        },
        &line);
    glw_error err{};
    const int16_t ok = engine.api().glw_Video_Avi2Bmp(video, source.c_str(), folder.c_str(), &err);
    // The line is finished before videoExitStatus runs, which also reads whether it was
    // interrupted.
    line.finish();
    // The status comes from the engine's success flag, its error and the interruption; the help
    // text gives 0 for full success and 1 for failure or interruption.
    return videoExitStatus("avi2bmp", ok, err, line.interrupted());
}

const Registrar avi2bmp{
    Command{"avi2bmp", "découpe une vidéo (AVI, MP4, MKV, WebM, MOV...) en fichiers BMP numérotés",
            "Utilisation : glw avi2bmp VIDEO DOSSIER [--progress | --no-progress]\n\n"
            "Écrit chaque image de la première piste vidéo de VIDEO dans DOSSIER, en BMP\n"
            "24 bits : 00000000.bmp, 00000001.bmp, ... Les fichiers de même nom sont\n"
            "remplacés ; DOSSIER doit exister.\n\n"
            "Fichiers lus : les vidéos AVI, et toute vidéo que le module vidéo sait lire\n"
            "(MP4, MKV, WebM, MOV, MPEG, FLV, OGG, GIF animé...). Pour un AVI, le numéro\n"
            "d'un fichier est celui de l'image dans la vidéo, sur huit chiffres, et les\n"
            "images vides (sautées à l'écriture) ne donnent pas de fichier ; pour les\n"
            "autres vidéos, les images sont numérotées à partir de 00000000 dans l'ordre où\n"
            "elles s'affichent. Un fichier qui n'est pas une vidéo lisible est refusé avec\n"
            "la raison (aucune piste vidéo, aucun décodeur pour son codec...).\n"
            "« glw bmp2avi DOSSIER/00000000.bmp ... » réassemble les images.\n\n"
            "Options :\n"
            "  --progress       la barre de progression tout de suite (sinon après une\n"
            "                   demi-seconde de travail)\n"
            "  --no-progress    pas de barre de progression\n\n"
            "La progression (en pour cent) s'affiche sur la sortie d'erreur quand c'est un\n"
            "terminal ; pour une vidéo qui n'annonce pas son nombre d'images, elle est\n"
            "estimée d'après sa durée. Ctrl-C arrête après l'image en cours : les fichiers\n"
            "déjà écrits restent et le code de sortie est 1.\n\n"
            "Exemple :\n"
            "  mkdir images && glw avi2bmp film.mp4 images\n\n"
            "Code de sortie : 0 toutes les images écrites, 1 échec ou interruption (message\n"
            "sur la sortie d'erreur), 2 ligne de commande incorrecte, 3 erreur du moteur.\n",
            runAvi2Bmp, kAvi2BmpOptions}};

} // namespace
} // namespace glw::cli
