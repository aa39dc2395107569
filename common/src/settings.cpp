#include "glw/settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <cstdlib>

namespace glw {

namespace {

// QSettings follows XDG_CONFIG_HOME only when it is read at first use; build the
// path ourselves so that a program (or test) that changes the environment
// later still finds the right file.
QString settingsFile() {
    return QString::fromStdString(userConfigFolder() + "Glyphwright.ini");
}

} // namespace

std::string userConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    if (base.empty() || base.back() != '/') base += '/';
    return base + "Glyphwright/";
}

std::optional<std::string> readUserSetting(const std::string& key) {
    QSettings settings(settingsFile(), QSettings::IniFormat);
    const QVariant value = settings.value(QString::fromStdString(key));
    if (!value.isValid()) return std::nullopt;
    return value.toString().toStdString();
}

bool writeUserSetting(const std::string& key, const std::string& value) {
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace glw
