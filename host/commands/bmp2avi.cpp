// glw bmp2avi: joins the BMP files of a folder into an AVI video.
#include "cli.h"
#include "progress.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>

namespace glw::cli {
namespace {

// The codecs the engine can write here: "name\tlabel\tflags" lines; none
// when the engine cannot give them (its video module missing).
std::optional<std::vector<std::pair<std::string, std::string>>> engineCodecs(Engine& engine) {
    // A null result means the engine gives no list, told apart from an empty list by nullopt.
    char* list = engine.api().glw_VideoCodecs();
    if (!list) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    // The string is copied before glw_FreeString, so parsing reads only the copy.
    std::string text = list;
    engine.api().glw_FreeString(list);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t tab = line.find('\t');
        // Lines without a tab are skipped. The label runs from the first tab to the second, or to
        // the line's end when there is none, as npos - tab - 1 makes substr take the rest:
        // "name\tlabel\tflags" gives ("name", "label"), the flags dropped.
        if (tab != std::string::npos)
            out.emplace_back(line.substr(0, tab),
                             line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
        // Skips the LF; when the last line has none, start passes the size and the loop ends.
        start = end + 1;
    }
    return out;
}

// How many frames the folder will give, for the progress line only.
int countBitmaps(const std::string& firstBitmap) {
    const auto slash = firstBitmap.rfind('/');
    // The folder keeps its final slash so names append directly: "images/00000000.bmp" gives
    // "images/", and a bare file name gives "./".
    const std::string folder = slash == std::string::npos ? "./" : firstBitmap.substr(0, slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    // An unreadable folder counts 0; the progress callback then takes the current frame as the
    // total.
    if (!dir) return 0;
    int count = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // Names need at least one character before ".bmp", and hidden names are skipped, as the
        // help text states.
        if (name.size() < 5 || name[0] == '.') continue;
        std::string ext = name.substr(name.size() - 4);
        // The extension is lowercased so ".BMP" counts as well.
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        struct stat st {};
        // stat follows symbolic links, so a link to a regular file counts, while folders and other
        // entries do not.
        if (ext == ".bmp" && ::stat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ++count;
    }
    ::closedir(dir);
    return count;
}

// Compression chooser: ignores its number and text arguments and copies the prepared options,
// passed as user data, into the engine's structure.
int answerWithOptions(void* user, int32_t, const char*, glw_compression_options* options) {
    *options = *static_cast<const glw_compression_options*>(user);
    return 1;
}

// User data for the progress callback: the line to draw on and the count from countBitmaps.
struct Bmp2AviRun {
    ProgressLine* line;
    int total;
};

const std::vector<KnownOption> kBmp2AviOptions = {
    {"--fps", true},      {"--codec", true},     {"--quality", true},     {"--keyframes", true},
    {"--datarate", true}, {"--progress", false}, {"--no-progress", false}};

int runBmp2Avi(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(argv, kBmp2AviOptions);
    const std::string codecName = args.value("--codec").value_or("raw");
    // The list is fetched before the positionals are checked, so "--codec list" can print it and
    // the name can be validated.
    const auto codecs = engineCodecs(engine);
    if (codecName == "list") {
        // "--codec list" takes no positional.
        args.expectPositionals(0, 0);
        if (!codecs) {
            std::fprintf(stderr, "glw bmp2avi : le moteur ne donne pas la liste des codecs : son "
                                 "module vidéo (libglwvideo.so) est absent ou illisible\n");
            // Without the list, the listing fails with kExitMethodError.
            return kExitMethodError;
        }
        for (const auto& [name, label] : *codecs)
            std::printf("%-10s %s\n", name.c_str(), label.c_str());
        return kExitTrue;
    }
    args.expectPositionals(2, 2);
    // Without the list, the conversion itself says why the engine cannot write video.
    bool known = !codecs;
    if (codecs)
        for (const auto& c : *codecs)
            known = known || c.first == codecName;
    if (!known)
        throw UsageError("codec inconnu ou absent de cette machine : « " + codecName +
                         " » (glw bmp2avi --codec list donne la liste)");

    // Zero initialisation leaves keyFrameEvery and dataRate at 0 unless given, and keeps a
    // terminating NUL after the codec name, since strncpy copies at most size minus one bytes; a
    // longer name is cut.
    glw_compression_options options{};
    std::strncpy(options.codec, codecName.c_str(), sizeof options.codec - 1);
    // -1 marks a quality not given; the value then used is left to the engine.
    options.quality = -1;
    if (auto q = args.value("--quality"))
        options.quality = int32_t(parseInteger(*q, 0, 100, "la qualité"));
    if (auto k = args.value("--keyframes"))
        options.keyFrameEvery =
            int32_t(parseInteger(*k, 0, 1000000, "l'intervalle des images clés"));
    if (auto d = args.value("--datarate"))
        options.dataRate = int32_t(parseInteger(*d, 0, 10000000, "le débit"));
    int16_t fps = 24;
    // The rate is only checked to fit an int16_t; the rate mapping the help text describes is not
    // done here.
    if (auto f = args.value("--fps")) fps = int16_t(parseInteger(*f, -32768, 32767, "la cadence"));

    const std::string& first = args.positionals()[0];
    const std::string& destination = args.positionals()[1];
    keepFrameBuffersInProcess();
    glw_object* video = engine.create("GLW.Video");
    auto annule = engine.api().glw_Video_AnnuleOperation;
    ProgressLine line(
        !args.flag("--no-progress"), [annule, video] { annule(video, nullptr); }, &engine,
        progressTiming(args.flag("--progress")));
    // The bitmaps are counted once, before the conversion starts.
    Bmp2AviRun run{&line, countBitmaps(first)};
    // The chooser holds a pointer to the local options, so it is cleared after the conversion,
    // before this function returns.
    engine.api().glw_SetCompressionChooser(answerWithOptions, &options);
    engine.api().glw_Video_OnProgressionBMP2AVI(
        video,
        [](void* user, int32_t* frame) {
            auto* r = static_cast<Bmp2AviRun*>(user);
            // The larger value keeps the fraction at most 1 when more frames come than were
            // counted: with 100 counted, frame 25 shows 0.25 and "25/100 images"; with 0 counted,
            // frame 5 shows 1.0 and "5/5 images".
            const int total = std::max(r->total, static_cast<int>(*frame));
            r->line->show("bmp2avi", total ? double(*frame) / total : 1.0,
                          std::to_string(*frame) + "/" + std::to_string(total) + " images");
        },
        &run);

    // The window value the engine receives is not read afterwards.
    int32_t window = 0;
    glw_error err{};
    const int16_t ok = engine.api().glw_Video_Bmp2Avi(video, &window, first.c_str(),
                                                      destination.c_str(), fps, &err);
    engine.api().glw_SetCompressionChooser(nullptr, nullptr);
    line.finish();
    // The status comes from the success flag, the error and whether the user interrupted, as for
    // avi2bmp.
    return videoExitStatus("bmp2avi", ok, err, line.interrupted());
}

const Registrar bmp2avi{
    Command{"bmp2avi", "assemble les images BMP d'un dossier en une vidéo AVI",
            "Utilisation : glw bmp2avi PREMIER_BMP VIDEO [options]\n"
            "              glw bmp2avi --codec list\n\n"
            "Assemble en une vidéo AVI tous les fichiers .bmp (extension en majuscules ou\n"
            "minuscules, fichiers cachés exclus) du dossier de PREMIER_BMP, triés par nom :\n"
            "une image par fichier. PREMIER_BMP donne aussi la taille de la vidéo ; les\n"
            "images d'une autre taille y sont mises à l'échelle.\n\n"
            "Options :\n"
            "  --fps N          images par seconde : 1 à 30 gardé, 31 à 50 donne 30,\n"
            "                   sinon 24 (24 par défaut)\n"
            "  --codec NOM      la compression (raw par défaut : images pleines non\n"
            "                   compressées) ; --codec list donne celles de cette machine :\n"
            "                   raw, mjpeg, mpeg4, ffv1 et huffyuv (sans perte), cinepak,\n"
            "                   msvideo1 (largeur et hauteur multiples de 4)\n"
            "  --quality Q      qualité de 0 (fichier le plus petit) à 100 (la meilleure),\n"
            "                   75 par défaut ; pour mjpeg et mpeg4\n"
            "  --keyframes N    une image clé toutes les N images (mpeg4, ffv1, cinepak,\n"
            "                   msvideo1) ; 0 : le choix du codec\n"
            "  --datarate KBPS  débit visé en kbit/s (mjpeg, mpeg4) ; remplace la qualité\n"
            "  --progress       la barre de progression tout de suite (sinon après une\n"
            "                   demi-seconde de travail)\n"
            "  --no-progress    pas de barre de progression\n\n"
            "La progression (images écrites) s'affiche sur la sortie d'erreur quand c'est un\n"
            "terminal. Ctrl-C arrête après l'image en cours : les images déjà écrites\n"
            "restent dans la vidéo et le code de sortie est 1.\n\n"
            "Exemples :\n"
            "  glw bmp2avi images/00000000.bmp film.avi\n"
            "  glw bmp2avi images/00000000.bmp film.avi --codec mjpeg --quality 90 --fps 12\n\n"
            "Code de sortie : 0 vidéo écrite, 1 échec ou interruption (message sur la sortie\n"
            "d'erreur), 2 ligne de commande incorrecte, 3 erreur du moteur.\n",
            runBmp2Avi, kBmp2AviOptions}};

} // namespace
} // namespace glw::cli
