// glw asciivideo: a video (or a picture) to a video drawn in characters.
#include "cli.h"
#include "progress.h"

#include <cstdio>

namespace glw::cli {
namespace {

// The state the frame callback reaches through its user pointer: the progress line to draw on, and
// the cancel request that the callback handed to ProgressLine sets and onFrame reads after each
// frame.
struct AsciiVideoRun {
    ProgressLine* line;
    bool cancel = false;
};

// This one table is used both to parse the line and to list the options for completion. None of
// these options has a short letter.
const std::vector<KnownOption> kAsciiVideoOptions = {
    {"--config", true},    {"--codec", true},     {"--fps", true},         {"--fit-source", false},
    {"--no-audio", false}, {"--progress", false}, {"--no-progress", false}};

int runAsciiVideo(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(argv, kAsciiVideoOptions);
    args.expectPositionals(2, 2);
    const std::string& source = args.positionals()[0];
    const std::string& destination = args.positionals()[1];
    // An absent --config or --codec gives an empty string. Both strings live in locals because
    // options.codec points into codec and the other is passed as config.c_str() to the engine
    // call.
    const std::string config = args.value("--config").value_or("");
    const std::string codec = args.value("--codec").value_or("");
    // Zero-initialised, so every field not set below, fps included, stays 0 when its option is
    // absent.
    glw_asciivideo_options options{};
    options.codec = codec.c_str();
    if (auto f = args.value("--fps")) {
        options.fps = parseReal(*f, "la cadence");
        // The test is written as a negated range so that NaN, which from_chars reads from "nan",
        // is refused as well as 0.5 or 2000.
        if (!(options.fps >= 1 && options.fps <= 1000))
            throw UsageError("la cadence doit aller de 1 à 1000 images par seconde : « " + *f +
                             " »");
    }
    options.fitSource = args.flag("--fit-source") ? 1 : 0;
    options.noAudio = args.flag("--no-audio") ? 1 : 0;

    keepFrameBuffersInProcess();
    // run.line is filled only after line exists, because line's cancel callback captures run by
    // reference and must be built first.
    AsciiVideoRun run{nullptr};
    // The bar is on unless --no-progress is given; --progress only changes its timing, through
    // progressTiming.
    ProgressLine line(
        !args.flag("--no-progress"), [&run] { run.cancel = true; }, &engine,
        progressTiming(args.flag("--progress")));
    run.line = &line;
    // A captureless lambda converts to the plain function pointer the C entry point takes, and its
    // state comes through user, which is &run.
    auto onFrame = [](void* user, int32_t done, int32_t total) -> int {
        auto* r = static_cast<AsciiVideoRun*>(user);
        // When total is 0 or less, only the count is shown and the fraction is 0. For example,
        // done 30 of total 120 shows 0.25 and "30/120 images".
        const std::string detail =
            total > 0 ? std::to_string(done) + "/" + std::to_string(total) + " images"
                      : std::to_string(done) + " images";
        r->line->show("asciivideo", total > 0 ? double(done) / total : 0.0, detail);
        // A non-zero return asks the engine to stop.
        return r->cancel ? 1 : 0;
    };
    glw_error err{};
    const int16_t ok =
        engine.api().glw_AsciiVideoSized(source.c_str(), destination.c_str(), config.c_str(),
                                         &options, sizeof options, onFrame, &run, &err);
    // The progress line is finished before the status is worked out, whatever the result.
    // videoExitStatus then weighs ok, err and whether the line saw an interruption.
    line.finish();
    return videoExitStatus("asciivideo", ok, err, line.interrupted());
}

// Registered at static initialisation with kAsciiVideoOptions, the same table runAsciiVideo parses
// with.
const Registrar asciivideo{
    Command{"asciivideo", "redessine une vidéo en caractères (art ASCII animé)",
            "Utilisation : glw asciivideo VIDEO_SOURCE VIDEO [options]\n\n"
            "Transforme chaque image de VIDEO_SOURCE en texte, comme « glw img2txt » avec la\n"
            "rampe, le zoom et la déformation du réglage, redessine ce texte dans la police\n"
            "du réglage, chaque caractère dans la couleur (mode Rendu de « glw convcoul »)\n"
            "de la luminosité de l'endroit qu'il dessine, et fait de ces images une vidéo,\n"
            "avec le son de la source. Tout se fait en mémoire, sans fichier intermédiaire.\n\n"
            "VIDEO_SOURCE : toute vidéo que FFmpeg lit (AVI, MP4, MKV, WebM, GIF animé...),\n"
            "ou une image fixe (PNG, JPEG, BMP...), qui donne une vidéo d'une seule image.\n"
            "VIDEO : le fichier produit, dont le nom choisit le type : .avi, .mkv, .mp4 ou\n"
            ".webm ; il ne peut pas être VIDEO_SOURCE. Il est écrit sous un nom provisoire\n"
            "à côté, puis renommé à la fin : en cas d'échec ou d'interruption, un fichier de\n"
            "ce nom reste intact.\n\n"
            "Durée et son : la vidéo produite dure autant que la source, quelle que soit sa\n"
            "cadence : à une cadence plus basse, des images de la source sont sautées ; plus\n"
            "haute, certaines sont montrées plusieurs fois. Le son de la source suit, en\n"
            "phase avec l'image : copié tel quel quand le type de fichier prend son codec,\n"
            "sinon réencodé (MP3 en AVI, AAC en MP4 et MKV, Opus en WebM). Une source sans\n"
            "son donne une vidéo muette ; un son illisible aussi, avec un avertissement.\n\n"
            "Taille des images : (colonnes du texte x largeur d'un caractère) sur (lignes\n"
            "x hauteur d'un caractère), arrondis au nombre pair supérieur ; avec\n"
            "--fit-source, la taille de la source.\n\n"
            "Options :\n"
            "  --config FICHIER  le réglage vidéo (.glwcfg) à suivre ; par défaut\n"
            "                    video_cfg/Defaut.glwcfg à côté du programme, dans le\n"
            "                    dossier d'installation ou dans /usr/share/glyphwright (les\n"
            "                    dossiers de données XDG), sinon les mêmes valeurs intégrées\n"
            "                    (gris sur fond blanc, cadence d'origine, MJPG) ; un\n"
            "                    réglage enregistré en UTF-8 (avec la marque d'ordre des\n"
            "                    octets) peut avoir une rampe Unicode, Caracteres=\"█▓▒░ \"\n"
            "  --codec NOM       remplace le Codec du réglage : un code FOURCC (MJPG, XVID,\n"
            "                    FFV1, HFYU, cvid, CRAM, DIB, H264, VP9) ou un nom de\n"
            "                    « glw bmp2avi --codec list » (mjpeg, mpeg4, ffv1, huffyuv,\n"
            "                    cinepak, msvideo1, raw) ou h264, vp9. Il doit aller dans\n"
            "                    le type de fichier : en .webm, VP9 ; en .mp4, MJPG, XVID\n"
            "                    ou H264 ; H264 et VP9 ni en .avi. Sinon, un message le\n"
            "                    dit : aucun autre codec n'est pris à sa place\n"
            "  --fps N           cadence de la vidéo produite (1 à 1000), au lieu de\n"
            "                    ImagesParSeconde du réglage ou, sans elle, de la cadence\n"
            "                    de la source ; la durée reste celle de la source\n"
            "  --fit-source      des images à la taille de la source\n"
            "  --no-audio        une vidéo muette, même si le réglage garde le son\n"
            "                    (GarderSon=1)\n"
            "  --progress        la barre de progression tout de suite (sinon après une\n"
            "                    demi-seconde de travail)\n"
            "  --no-progress     pas de barre de progression\n\n"
            "La progression (images écrites) s'affiche sur la sortie d'erreur quand c'est un\n"
            "terminal. Ctrl-C arrête après l'image en cours : rien n'est écrit et le code de\n"
            "sortie est 1. Une vidéo tronquée donne les images lisibles et un message.\n\n"
            "Exemples :\n"
            "  glw asciivideo film.mp4 film-ascii.avi\n"
            "  glw asciivideo film.mp4 matrix.avi --config \"video_cfg/Matrix effect.glwcfg\"\n"
            "  glw asciivideo photo.jpg photo-ascii.avi --codec FFV1\n"
            "  glw asciivideo film.mp4 film-ascii.mp4 --codec H264\n"
            "  glw asciivideo film.webm film-ascii.webm --codec VP9 --no-audio\n\n"
            "Code de sortie : 0 vidéo écrite, 1 interruption, 2 ligne de commande\n"
            "incorrecte, 3 échec (« Erreur n°N : description » : fichier illisible, réglage\n"
            "incorrect, dossier non inscriptible...).\n",
            runAsciiVideo, kAsciiVideoOptions}};

} // namespace
} // namespace glw::cli
