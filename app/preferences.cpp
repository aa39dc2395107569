/*
 * Reads and writes the program's settings in a per-user INI file through one QSettings. Each
 * getter gives a default when its key is missing; every number getter and style() also give it
 * when the stored value is unreadable or out of range, so a hand-edited file cannot yield an
 * unusable value. Setters store what they are given unchecked, and the check happens only on
 * reading. The recent files are one string list, newest first, with no duplicates and at most
 * kMaxRecent entries.
 */
#include "preferences.h"

#include <QDir>
#include <QFileInfo>

namespace glw::app {

namespace {
// These defaults serve both for a missing key and for a stored value that fails its range check.
constexpr int kDefaultColumns = 100;
constexpr double kDefaultHeightFactor = 0.5;
} // namespace

// The organisation and application names pick the folder and the file name of the INI file in the
// user's configuration area.
Preferences::Preferences()
    : settings_(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Glyphwright"),
                QStringLiteral("glyphwright")) {}

QString Preferences::lastFolder() const {
    const QString folder =
        settings_.value(QStringLiteral("Fichiers/DernierDossier"), QDir::homePath()).toString();
    // A folder that went away, or one of the kernel's (a file dialog that
    // lists /proc freezes the window), is no place to start from.
    const QString clean = QDir::cleanPath(folder);
    // The match is on whole path components: /proc and /proc/1 are refused, while a folder named
    // /processes is kept.
    for (const QString& kernel :
         {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")})
        if (clean == kernel || clean.startsWith(kernel + QLatin1Char('/'))) return QDir::homePath();
    // The existence test is on the stored folder as it was written, not the cleaned one; a file or
    // a vanished folder gives the home folder.
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}
void Preferences::setLastFolder(const QString& folder) {
    settings_.setValue(QStringLiteral("Fichiers/DernierDossier"), folder);
}

int Preferences::columns() const {
    const int c = settings_.value(QStringLiteral("Image/Colonnes"), kDefaultColumns).toInt();
    // A value that is not a number reads as 0 and so falls back, as does anything outside 1 to
    // 4000: 5000 gives 100.
    return c >= 1 && c <= 4000 ? c : kDefaultColumns;
}
void Preferences::setColumns(int columns) {
    settings_.setValue(QStringLiteral("Image/Colonnes"), columns);
}

double Preferences::heightFactor() const {
    bool ok = false;
    const double d =
        settings_.value(QStringLiteral("Image/FacteurHauteur"), kDefaultHeightFactor).toDouble(&ok);
    // ok is false for text that is no number; 0, a negative value or one above 10 also gives 0.5,
    // so the factor is never zero.
    return ok && d > 0 && d <= 10 ? d : kDefaultHeightFactor;
}
void Preferences::setHeightFactor(double factor) {
    settings_.setValue(QStringLiteral("Image/FacteurHauteur"), factor);
}

QString Preferences::ramp() const {
    return settings_.value(QStringLiteral("Image/Rampe"), QString()).toString();
}
void Preferences::setRamp(const QString& ramp) {
    settings_.setValue(QStringLiteral("Image/Rampe"), ramp);
}

QString Preferences::style() const {
    const QString s =
        settings_.value(QStringLiteral("Image/Style"), QStringLiteral("shape")).toString();
    // Any other stored word falls back to "shape"; an empty value is kept, since it stands for the
    // classic conversion.
    return s.isEmpty() || s == QLatin1String("ramp") || s == QLatin1String("dither") ||
                   s == QLatin1String("shape")
               ? s
               : QStringLiteral("shape");
}
void Preferences::setStyle(const QString& style) {
    settings_.setValue(QStringLiteral("Image/Style"), style);
}

namespace {
// A number of the preferences within [low, high], else the default.
double numberIn(const QSettings& settings, const QString& key, double fallback, double low,
                double high) {
    bool ok = false;
    const double v = settings.value(key, fallback).toDouble(&ok);
    // Both bounds are inclusive: a stored contrast of 5 is kept, 5.01 gives 1, and text such as
    // "abc" gives the fallback too.
    return ok && v >= low && v <= high ? v : fallback;
}
} // namespace

double Preferences::brightness() const {
    return numberIn(settings_, QStringLiteral("Image/Luminosite"), 0, -1, 1);
}
void Preferences::setBrightness(double brightness) {
    settings_.setValue(QStringLiteral("Image/Luminosite"), brightness);
}
double Preferences::contrast() const {
    return numberIn(settings_, QStringLiteral("Image/Contraste"), 1, 0.1, 5);
}
void Preferences::setContrast(double contrast) {
    settings_.setValue(QStringLiteral("Image/Contraste"), contrast);
}
double Preferences::gamma() const {
    return numberIn(settings_, QStringLiteral("Image/Gamma"), 1, 0.1, 5);
}
void Preferences::setGamma(double gamma) {
    settings_.setValue(QStringLiteral("Image/Gamma"), gamma);
}
double Preferences::sharpen() const {
    return numberIn(settings_, QStringLiteral("Image/Nettete"), 0, 0, 10);
}
void Preferences::setSharpen(double sharpen) {
    settings_.setValue(QStringLiteral("Image/Nettete"), sharpen);
}
bool Preferences::autoLevels() const {
    return settings_.value(QStringLiteral("Image/NiveauxAuto"), false).toBool();
}
void Preferences::setAutoLevels(bool on) {
    settings_.setValue(QStringLiteral("Image/NiveauxAuto"), on);
}
bool Preferences::invert() const {
    return settings_.value(QStringLiteral("Image/Inverser"), false).toBool();
}
void Preferences::setInvert(bool on) {
    settings_.setValue(QStringLiteral("Image/Inverser"), on);
}
QString Preferences::shapeFont() const {
    // Trimmed so that a value made only of blanks counts as unset and gives the default family.
    const QString family = settings_.value(QStringLiteral("Image/Police")).toString().trimmed();
    return family.isEmpty() ? QStringLiteral("DejaVu Sans Mono") : family;
}
void Preferences::setShapeFont(const QString& family) {
    settings_.setValue(QStringLiteral("Image/Police"), family);
}

QString Preferences::printFont() const {
    return settings_.value(QStringLiteral("Impression/Police"), QStringLiteral("Courier New"))
        .toString();
}
void Preferences::setPrintFont(const QString& font) {
    settings_.setValue(QStringLiteral("Impression/Police"), font);
}

double Preferences::printSize() const {
    bool ok = false;
    const double s = settings_.value(QStringLiteral("Impression/Taille"), 8.0).toDouble(&ok);
    // Only sizes above 0 and up to 72 points are kept; anything else, unreadable text included,
    // gives 8.
    return ok && s > 0 && s <= 72 ? s : 8.0;
}
void Preferences::setPrintSize(double points) {
    settings_.setValue(QStringLiteral("Impression/Taille"), points);
}

QByteArray Preferences::geometry() const {
    return settings_.value(QStringLiteral("Fenetre/Geometrie")).toByteArray();
}
void Preferences::setGeometry(const QByteArray& geometry) {
    settings_.setValue(QStringLiteral("Fenetre/Geometrie"), geometry);
}

QStringList Preferences::recentFiles() const {
    return settings_.value(QStringLiteral("Fichiers/Recents")).toStringList();
}
void Preferences::addRecentFile(const QString& file) {
    // Every copy of file is removed before it is put first, so the list holds no duplicates:
    // adding b to [a, b, c] gives [b, a, c].
    QStringList files = recentFiles();
    files.removeAll(file);
    files.prepend(file);
    // With kMaxRecent files already listed, a new one pushes out the last, which is the oldest.
    while (files.size() > kMaxRecent)
        files.removeLast();
    settings_.setValue(QStringLiteral("Fichiers/Recents"), files);
}
void Preferences::removeRecentFile(const QString& file) {
    // Removes every entry equal to file; a file not in the list leaves it as it was.
    QStringList files = recentFiles();
    files.removeAll(file);
    settings_.setValue(QStringLiteral("Fichiers/Recents"), files);
}

} // namespace glw::app
