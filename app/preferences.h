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
