/*
 * Loads a video conversion preset from a .glwcfg INI file into a VideoPreset. readVideoPreset
 * reads at most about kMaxPresetBytes from a regular file and passes the bytes to
 * parseVideoPreset. The parser checks the file's form, starts from defaultVideoPreset and
 * overrides each field whose key in [Reglage], [Conversion] or [Video] has a non-empty value.
 * Reader wraps the parsed IniFile with text decoding (Windows-1252, or UTF-8 after a byte order
 * mark) and range-checked number getters. A malformed or out-of-range value is reported through
 * raiseError, with the file, key and accepted values in the message.
 */
#include "glw/video_preset.h"

#include "glw/cp1252.h"
#include "glw/default_ramp.h"
#include "glw/errors.h"
#include "glw/ini.h"
#include "glw/paths.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace glw {

namespace {

// A preset is a few hundred bytes; anything far larger is another file.
constexpr size_t kMaxPresetBytes = 64 * 1024;

std::string quoted(const std::string& path) {
    return "« " + path + " »";
}

[[noreturn]] void badValue(const std::string& path, const char* key, const std::string& value,
                           const char* allowed) {
    raiseError(kInvalidPropertyValue, "Réglage vidéo " + quoted(path) + " : " + key + "=" + value +
                                          " n'est pas valable (" + allowed + ")");
}

// A decimal number, the point or the comma as separator, nothing around it.
std::optional<double> number(std::string text) {
    for (char& c : text)
        if (c == ',') c = '.';
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || at != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

class Reader {
public:
    // A preset is Windows-1252, unless it starts with a UTF-8 byte order
    // mark, as editors that save in UTF-8 may write.
    Reader(const std::string& bytes, const std::string& path)
        : ini_(IniFile::parse(bytes)), path_(path),
          utf8_(bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {}

    bool hasAnySection() const {
        return ini_.hasSection("Reglage") || ini_.hasSection("Conversion") ||
               ini_.hasSection("Video");
    }

    // The value in UTF-8; nullopt when the key is missing or empty.
    std::optional<std::string> text(const char* section, const char* key) const {
        auto v = ini_.value(section, key);
        if (!v || v->empty()) return std::nullopt;
        return utf8_ ? *v : cp1252ToUtf8(*v);
    }

    // A missing key leaves out unchanged. With minusOne set, exactly -1 is accepted even though it
    // lies outside [min, max].
    void real(const char* section, const char* key, double& out, double min, double max,
              const char* allowed, bool minusOne = false) const {
        const auto v = text(section, key);
        if (!v) return;
        const auto n = number(*v);
        if (!n || !((*n >= min && *n <= max) || (minusOne && *n == -1.0)))
            badValue(path_, key, *v, allowed);
        out = *n;
    }

    // Base-10 digits only, with no '+' and no blanks; "1.0" fails at the '.'.
    void integer(const char* section, const char* key, int& out, int min, int max,
                 const char* allowed) const {
        const auto v = text(section, key);
        if (!v) return;
        int n = 0;
        const char* end = v->data() + v->size();
        const auto [at, ec] = std::from_chars(v->data(), end, n);
        if (ec != std::errc() || at != end || n < min || n > max) badValue(path_, key, *v, allowed);
        out = n;
    }

    const std::string& path() const { return path_; }

private:
    IniFile ini_;
    std::string path_;
    bool utf8_;
};

// Drops the last extension only, so "a.b.glwcfg" gives "a.b". A name starting with its only dot,
// such as ".glwcfg", is kept whole.
std::string presetNameOf(const std::string& path) {
    std::string name = fileNameOfPath(path);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

} // namespace

// The starting values for every preset; an imagesParSeconde of 0 means the source's own frame
// rate.
VideoPreset defaultVideoPreset() {
    VideoPreset p;
    p.nom = "Défaut";
    p.description = "Gris sur fond blanc, rampe classique, cadence d'origine.";
    p.caracteres = kDefaultRamp;
    p.zoom = 0.16;
    p.deformeHauteur = 0.5;
    p.rendu = 1;
    p.police = "Courier New";
    p.taille = 8;
    p.imagesParSeconde = 0;
    p.codec = "MJPG";
    p.dossierTemporaire = "tmp_video";
    return p;
}

VideoPreset parseVideoPreset(const std::string& bytes, const std::string& path) {
    // A NUL byte, or a size past the cap, marks a file that is not a preset.
    if (bytes.size() > kMaxPresetBytes || bytes.find('\0') != std::string::npos)
        raiseError(kBadFileFormat,
                   "Réglage vidéo " + quoted(path) + " : ce n'est pas un fichier .glwcfg");
    const Reader r(bytes, path);
    // At least one of the three known sections must be present.
    if (!r.hasAnySection())
        raiseError(kBadFileFormat, "Réglage vidéo " + quoted(path) +
                                       " : aucune des sections [Reglage], [Conversion], "
                                       "[Video] ; ce n'est pas un fichier .glwcfg");

    VideoPreset p = defaultVideoPreset();
    // A preset without a name is known by its file's name, and a description
    // is only what the file says.
    p.nom = r.text("Reglage", "Nom").value_or(presetNameOf(path));
    p.description = r.text("Reglage", "Description").value_or("");

    if (auto ramp = r.text("Conversion", "Caracteres")) {
        std::string v = *ramp;
        // text never returns an empty value, so front is safe. An opening quote needs a closing
        // one, and both are stripped. Example: "\" .:#\"" gives " .:#", and a lone '"' is an
        // error.
        if (v.front() == '"') {
            if (v.size() < 2 || v.back() != '"')
                raiseError(kBadFileFormat, "Réglage vidéo " + quoted(path) + " : Caracteres=" + v +
                                               " : guillemet fermant manquant");
            v = v.substr(1, v.size() - 2);
        }
        // "" is the default ramp, as for the picture to text conversion.
        p.caracteres = v.empty() ? kDefaultRamp : v;
    }
    r.real("Conversion", "Zoom", p.zoom, 0.01, 10, "un nombre de 0.01 à 10 est attendu");
    r.real("Conversion", "DeformeHauteur", p.deformeHauteur, 0.01, 10,
           "un nombre de 0.01 à 10, ou -1 (qui vaut 1), est attendu", true);
    // -1 is accepted as another way of writing 1.
    if (p.deformeHauteur == -1.0) p.deformeHauteur = 1.0;
    r.integer("Conversion", "Rendu", p.rendu, 0, 7, "un nombre entier de 0 à 7 est attendu");
    if (auto police = r.text("Conversion", "Police")) p.police = *police;
    r.real("Conversion", "Taille", p.taille, 4, 96, "une taille de 4 à 96 points est attendue");

    // The style is matched without regard to ASCII case. "classique" clears the style, meaning the
    // classic conversion.
    if (auto style = r.text("Conversion", "Style")) {
        std::string v = *style;
        for (char& c : v)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (v == "classique" || v.empty())
            p.style.clear();
        else if (v == "ramp" || v == "dither" || v == "shape")
            p.style = v;
        else
            badValue(path, "Style", *style, "classique, ramp, dither ou shape est attendu");
    }
    r.real("Conversion", "Luminosite", p.luminosite, -1, 1, "un nombre de -1 à 1 est attendu");
    r.real("Conversion", "Contraste", p.contraste, 0.1, 10, "un nombre de 0.1 à 10 est attendu");
    r.real("Conversion", "Gamma", p.gamma, 0.1, 10, "un nombre de 0.1 à 10 est attendu");
    // Starts at 0, so a missing NiveauxAuto turns automatic levels off, whatever the default.
    int niveauxAuto = 0;
    r.integer("Conversion", "NiveauxAuto", niveauxAuto, 0, 1, "0 ou 1 est attendu");
    p.niveauxAuto = niveauxAuto != 0;
    r.real("Conversion", "Nettete", p.nettete, 0, 10, "un nombre de 0 à 10 est attendu");

    r.real("Video", "ImagesParSeconde", p.imagesParSeconde, 0, 120,
           "un nombre de 0 (la cadence de la source) à 120 est attendu");
    // Values strictly between 0 and 1, such as 0.5, pass the range check but are refused here.
    if (p.imagesParSeconde > 0 && p.imagesParSeconde < 1)
        badValue(path, "ImagesParSeconde", r.text("Video", "ImagesParSeconde").value_or(""),
                 "un nombre de 0 (la cadence de la source) à 120 est attendu ; entre 0 et 1, "
                 "aucune vidéo n'est lisible");
    if (auto codec = r.text("Video", "Codec")) {
        // The codec must be one to four printable ASCII characters, as in "MJPG".
        bool printable = codec->size() <= 4;
        for (unsigned char c : *codec)
            printable = printable && c >= 0x20 && c < 0x7F;
        if (!printable)
            badValue(path, "Codec", *codec,
                     "un code FOURCC de 1 à 4 caractères ASCII est attendu, par exemple MJPG");
        p.codec = *codec;
    }
    // Starts at 1, so a missing GarderSon keeps the source's sound.
    int garderSon = 1;
    r.integer("Video", "GarderSon", garderSon, 0, 1,
              "0 (vidéo muette) ou 1 (le son de la source) est attendu");
    p.garderSon = garderSon != 0;
    if (auto folder = r.text("Video", "DossierTemporaire")) p.dossierTemporaire = *folder;
    return p;
}

// The file must be a regular file; a directory or a pipe is refused after fstat. Each error path
// closes fd before raising.
VideoPreset readVideoPreset(const std::string& path) {
    // A named pipe is refused below as no preset; it must not hang first.
    const int fd = openForReading(path);
    if (fd < 0) {
        const int number = errorNumberFromErrno(errno);
        raiseError(number, errorDescription(number) + " : réglage vidéo " + quoted(path));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        raiseError(kPathFileAccess,
                   errorDescription(kPathFileAccess) + " : réglage vidéo " + quoted(path));
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int number = errorNumberFromErrno(errno);
            ::close(fd);
            raiseError(number, errorDescription(number) + " : réglage vidéo " + quoted(path));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        // Reading stops just past the cap, so parseVideoPreset then rejects the oversized file
        // without the rest being read.
        if (bytes.size() > kMaxPresetBytes) break;
    }
    ::close(fd);
    return parseVideoPreset(bytes, path);
}

} // namespace glw
