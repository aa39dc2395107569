// The main program's own preferences, in a file of their own
// (~/.config/Glyphwright/glyphwright.ini), never beside the engine's keys in
// [General] of Glyphwright.ini.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace glw::app {

class Preferences {
public:
    Preferences();

    QString lastFolder() const;
    void setLastFolder(const QString& folder);
    int columns() const; // characters a line of the preview
    void setColumns(int columns);
    double heightFactor() const; // dDeformeHauteur of the preview
    void setHeightFactor(double factor);
    QString ramp() const; // empty: the default ramp
    void setRamp(const QString& ramp);
    // The likeness style of the preview: "" the classic conversion, "ramp",
    // "dither" or "shape" (the default).
    QString style() const;
    void setStyle(const QString& style);
    // The tone controls of the likeness styles.
    double brightness() const; // -1 to 1
    void setBrightness(double brightness);
    double contrast() const; // above 0, 1 as it is
    void setContrast(double contrast);
    double gamma() const; // above 0, 1 as it is
    void setGamma(double gamma);
    double sharpen() const; // 0 to 10
    void setSharpen(double sharpen);
    bool autoLevels() const;
    void setAutoLevels(bool on);
    bool invert() const;
    void setInvert(bool on);
    // The font whose characters the shape style matches (a monospace family).
    QString shapeFont() const;
    void setShapeFont(const QString& family);
    QString printFont() const;
    void setPrintFont(const QString& font);
    double printSize() const;
    void setPrintSize(double points);
    QByteArray geometry() const;
    void setGeometry(const QByteArray& geometry);
    QStringList recentFiles() const;
    // Puts file first in the recent files (at most kMaxRecent).
    void addRecentFile(const QString& file);
    void removeRecentFile(const QString& file);

    static constexpr int kMaxRecent = 8;
    QString fileName() const { return settings_.fileName(); }

private:
    QSettings settings_;
};

} // namespace glw::app
