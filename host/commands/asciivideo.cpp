// glw asciivideo: a video (or a picture) to a video drawn in characters.
#include "cli.h"
#include "progress.h"

#include <cstdio>

namespace glw::cli {
namespace {

struct AsciiVideoRun {
    ProgressLine* line;
    bool cancel = false;
};

int runAsciiVideo(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(argv, {{"--config", true},
                          {"--codec", true},
                          {"--fps", true},
                          {"--fit-source", false},
                          {"--no-progress", false}});
    args.expectPositionals(2, 2);
    const std::string& source = args.positionals()[0];
    const std::string& destination = args.positionals()[1];
    const std::string config = args.value("--config").value_or("");
    const std::string codec = args.value("--codec").value_or("");
    glw_asciivideo_options options{};
    options.codec = codec.c_str();
    if (auto f = args.value("--fps")) {
        options.fps = parseReal(*f, "la cadence");
        if (!(options.fps >= 1 && options.fps <= 1000))
            throw UsageError("la cadence doit aller de 1 à 1000 images par seconde : « " + *f +
                             " »");
    }
    options.fitSource = args.flag("--fit-source") ? 1 : 0;

    keepFrameBuffersInProcess();
    AsciiVideoRun run{nullptr};
    ProgressLine line(
        !args.flag("--no-progress"), [&run] { run.cancel = true; }, &engine);
    run.line = &line;
    auto onFrame = [](void* user, int32_t done, int32_t total) -> int {
        auto* r = static_cast<AsciiVideoRun*>(user);
        const std::string detail =
            total > 0 ? std::to_string(done) + "/" + std::to_string(total) + " images"
                      : std::to_string(done) + " images";
        r->line->show("asciivideo", total > 0 ? double(done) / total : 0.0, detail);
        return r->cancel ? 1 : 0;
    };
    glw_error err{};
    const int16_t ok = engine.api().glw_AsciiVideo(source.c_str(), destination.c_str(),
                                                   config.c_str(), &options, onFrame, &run, &err);
    line.finish();
    return videoExitStatus("asciivideo", ok, err, line.interrupted());
}

const Registrar asciivideo{
    Command{"asciivideo", "redessine une vidéo en caractères (art ASCII animé)",
            "Utilisation : glw asciivideo VIDEO_SOURCE VIDEO.avi [options]\n\n"
            "Transforme chaque image de VIDEO_SOURCE en texte, comme « glw img2txt » avec la\n"
            "rampe, le zoom et la déformation du réglage, redessine ce texte dans la police\n"
            "du réglage, chaque caractère dans la couleur (mode Rendu de « glw convcoul »)\n"
            "de la luminosité de l'endroit qu'il dessine, et fait de ces images une vidéo\n"
            "AVI : une image produite pour chaque image de la source, dans l'ordre où elles\n"
            "s'affichent. Tout se fait en mémoire, sans fichier intermédiaire.\n\n"
            "VIDEO_SOURCE : toute vidéo que FFmpeg lit (AVI, MP4, MKV, WebM, GIF animé...),\n"
            "ou une image fixe (PNG, JPEG, BMP...), qui donne une vidéo d'une seule image.\n"
            "VIDEO.avi : le fichier produit, qui doit finir par .avi et ne peut pas être\n"
            "VIDEO_SOURCE. Il est écrit sous un nom provisoire à côté, puis renommé à la\n"
            "fin : en cas d'échec ou d'interruption, un fichier de ce nom reste intact.\n\n"
            "Taille des images : (colonnes du texte x largeur d'un caractère) sur (lignes\n"
            "x hauteur d'un caractère), arrondis au nombre pair supérieur ; avec\n"
            "--fit-source, la taille de la source.\n\n"
            "Options :\n"
            "  --config FICHIER  le réglage vidéo (.glwcfg) à suivre ; par défaut\n"
            "                    video_cfg/Defaut.glwcfg à côté du programme, dans le\n"
            "                    dossier d'installation ou dans /usr/share/glyphwright (les\n"
            "                    dossiers de données XDG), sinon les mêmes valeurs intégrées\n"
            "                    (gris sur fond blanc, cadence d'origine, MJPG)\n"
            "  --codec NOM       remplace le Codec du réglage : un code FOURCC (MJPG, XVID,\n"
            "                    FFV1, HFYU, cvid, CRAM, DIB) ou un nom de « glw bmp2avi\n"
            "                    --codec list » (mjpeg, mpeg4, ffv1, huffyuv, cinepak,\n"
            "                    msvideo1, raw)\n"
            "  --fps N           cadence de la vidéo produite (1 à 1000), au lieu de\n"
            "                    ImagesParSeconde du réglage ou, sans elle, de la cadence\n"
            "                    de la source\n"
            "  --fit-source      des images à la taille de la source\n"
            "  --no-progress     pas de barre de progression\n\n"
            "La progression (images écrites) s'affiche sur la sortie d'erreur quand c'est un\n"
            "terminal. Ctrl-C arrête après l'image en cours : rien n'est écrit et le code de\n"
            "sortie est 1. Une vidéo tronquée donne les images lisibles et un message.\n\n"
            "Exemples :\n"
            "  glw asciivideo film.mp4 film-ascii.avi\n"
            "  glw asciivideo film.mp4 matrix.avi --config \"video_cfg/Matrix effect.glwcfg\"\n"
            "  glw asciivideo photo.jpg photo-ascii.avi --codec FFV1\n\n"
            "Code de sortie : 0 vidéo écrite, 1 interruption, 2 ligne de commande\n"
            "incorrecte, 3 échec (« Erreur n°N : description » : fichier illisible, réglage\n"
            "incorrect, dossier non inscriptible...).\n",
            runAsciiVideo}};

} // namespace
} // namespace glw::cli
