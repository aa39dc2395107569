// glw img2txt / glw txt2img: a picture to ASCII text and back.
#include "cli.h"
#include "progress.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace glw::cli {
namespace {

// Connects the progress bar and Ctrl-C to an Application object for the
// life of one conversion; without events (--no-progress) Ctrl-C keeps its
// ordinary meaning, as nothing could pass the request on.
class Watch {
public:
    Watch(Engine& engine, glw_object* app, bool events, bool bar = true) {
        if (!events) return;
        auto annule = engine.fn<decltype(&glw_Application_Annule)>("glw_Application_Annule");
        progress_ = std::make_unique<ProgressLine>(bar, [annule, app] { annule(app, nullptr); });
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

// A file for the art that goes to standard output, removed at the end.
class TempText {
public:
    TempText() {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/glw-img2txt.XXXXXX";
        const int fd = ::mkstemp(path_.data());
        if (fd < 0)
            throw std::runtime_error("impossible de créer un fichier temporaire dans " +
                                     std::string(dir && *dir ? dir : "/tmp"));
        ::close(fd);
    }
    ~TempText() { ::unlink(path_.c_str()); }
    const std::string& path() const { return path_; }
    // Copies the file to standard output; false when it cannot.
    bool copyToStdout() const {
        std::FILE* f = std::fopen(path_.c_str(), "rb");
        if (!f) return false;
        char chunk[1 << 16];
        size_t n;
        bool ok = true;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            if (std::fwrite(chunk, 1, n, stdout) != n) ok = false;
        std::fclose(f);
        return std::fflush(stdout) == 0 && ok;
    }

private:
    std::string path_;
};

int runImg2Txt(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(argv, {{"--zoom", true},
                          {"--width", true},
                          {"--deform", true},
                          {"--ramp", true},
                          {"--no-progress", false}});
    args.expectPositionals(2, 2);
    const std::string picture = args.positionals()[0];
    const std::string target = args.positionals()[1];
    if (args.value("--zoom") && args.value("--width"))
        throw UsageError("--zoom et --width s'excluent : choisissez l'un des deux");
    double zoom = 1.0;
    if (auto z = args.value("--zoom")) zoom = parseReal(*z, "le zoom");
    std::optional<int64_t> columns;
    if (auto w = args.value("--width")) columns = parseInteger(*w, 1, 1 << 22, "la largeur");
    double deform = 1.0;
    if (auto d = args.value("--deform")) deform = parseReal(*d, "la déformation");
    const std::string ramp = args.value("--ramp").value_or("");
    const bool events = !args.flag("--no-progress");

    glw_object* app = engine.create("GLW.Application");
    if (columns) {
        // The zoom that gives that many characters a line. A picture that
        // cannot be read is left to the conversion, which reports it.
        int32_t width = 0, height = 0;
        glw_error sizeErr{};
        if (engine.fn<decltype(&glw_PictureSize)>("glw_PictureSize")(picture.c_str(), &width,
                                                                     &height, &sizeErr) == 0 &&
            width > 0)
            zoom = static_cast<double>(*columns) / width;
    }

    std::unique_ptr<TempText> temp;
    if (target == "-") temp = std::make_unique<TempText>();
    const std::string file = temp ? temp->path() : target;
    // Art on a terminal and a bar on the same terminal would mix.
    const bool bar = !(temp && ::isatty(STDOUT_FILENO));
    glw_error err{};
    int16_t ok;
    bool interrupted;
    {
        Watch watch(engine, app, events, bar);
        ok = engine.fn<decltype(&glw_Application_ConvImgVersASCII)>(
            "glw_Application_ConvImgVersASCII")(app, picture.c_str(), file.c_str(), zoom, deform,
                                                ramp.c_str(), events ? GLW_TRUE : GLW_FALSE, &err);
        watch.finish();
        interrupted = watch.interrupted();
    }
    if (err.number) return reportMethodError(err);
    if (temp && !temp->copyToStdout()) {
        std::fprintf(stderr, "glw img2txt : écriture impossible sur la sortie standard\n");
        return kExitFalse;
    }
    if (interrupted && !ok) std::fprintf(stderr, "glw img2txt : conversion annulée\n");
    return ok ? kExitTrue : kExitFalse;
}

int runTxt2Img(Engine& engine, const std::vector<std::string>& argv) {
    Arguments args(
        argv, {{"--mode", true}, {"--deform", true}, {"--ramp", true}, {"--no-progress", false}});
    args.expectPositionals(2, 2);
    const std::string text = args.positionals()[0];
    const std::string picture = args.positionals()[1];
    uint8_t mode = 0;
    if (auto m = args.value("--mode"))
        mode = static_cast<uint8_t>(parseInteger(*m, 0, 255, "le mode"));
    double deform = 1.0;
    if (auto d = args.value("--deform")) deform = parseReal(*d, "la déformation");
    const std::string ramp = args.value("--ramp").value_or("");
    const bool events = !args.flag("--no-progress");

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
            "Utilisation : glw img2txt IMAGE TEXTE [--zoom Z | --width COLONNES] [--deform D]\n"
            "                          [--ramp CARACTERES] [--no-progress]\n\n"
            "Convertit une image (BMP, PNG, JPEG, GIF, ...) en texte ASCII : un caractère par\n"
            "point de l'image mise à l'échelle, choisi par sa luminosité dans la rampe de\n"
            "caractères. Le fichier texte est en Windows-1252, chaque ligne finie par CR LF ;\n"
            "un fichier existant est remplacé.\n\n"
            "IMAGE            le fichier image à lire\n"
            "TEXTE            le fichier texte à écrire ; « - » écrit sur la sortie standard\n"
            "--zoom Z         facteur d'échelle, plus grand que 0 (1 : un caractère par point)\n"
            "--width COLONNES le nombre de caractères par ligne (le zoom est COLONNES / largeur)\n"
            "--deform D       facteur de hauteur : le nombre de lignes est la hauteur fois le\n"
            "                 zoom fois D ; 0.5 compense des caractères deux fois plus hauts\n"
            "                 que larges (1 par défaut)\n"
            "--ramp CARACTERES les caractères du plus sombre au plus clair (« MH:. » suivi\n"
            "                 d'une espace par défaut)\n"
            "--no-progress    sans barre de progression (Ctrl-C arrête alors tout de suite)\n\n"
            "Pendant la conversion, une barre de progression s'affiche sur la sortie d'erreur\n"
            "si c'est un terminal. Ctrl-C annule la conversion : le fichier garde les lignes\n"
            "déjà écrites et glw sort avec le code 1 ; un second Ctrl-C arrête glw aussitôt.\n"
            "Une image illisible affiche « Erreur n°N » et sa description, sans créer de\n"
            "texte (code 1).\n\n"
            "Exemples :\n"
            "  glw img2txt photo.jpg - --width 80 --deform 0.5\n"
            "  glw img2txt photo.png photo.txt --zoom 0.25 --ramp '@%#*+=-:. '\n",
            runImg2Txt}};

const Registrar txt2img{
    Command{"txt2img", "peint un texte ASCII en image BMP",
            "Utilisation : glw txt2img TEXTE IMAGE [--mode N] [--deform D] [--ramp CARACTERES]\n"
            "                          [--no-progress]\n\n"
            "Peint un fichier texte (Windows-1252, lignes finies par CR LF) en image : un\n"
            "point par caractère, de la couleur que sa place dans la rampe lui donne. Seules\n"
            "les lignes de la longueur de la première sont peintes, les autres restent\n"
            "blanches. L'image est toujours un bitmap Windows 24 bits, quel que soit son nom ;\n"
            "un fichier existant est remplacé.\n\n"
            "TEXTE            le fichier texte à lire\n"
            "IMAGE            le fichier BMP à écrire\n"
            "--mode N         0 gris inversé (par défaut)   1 gris   2 rouge   3 vert   4 bleu\n"
            "                 5 gris foncé   6 gris clair   7 un des modes 0 à 5 au hasard pour\n"
            "                 chaque caractère   8 à 255 noir\n"
            "--deform D       si |D| < 1, l'image est étirée en hauteur de 1/|D| (0.5 double\n"
            "                 la hauteur) ; sinon elle garde une ligne par ligne de texte\n"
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
