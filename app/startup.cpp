#include "startup.h"

#include <algorithm>

#include "glw/paths.h"
#include "glw/settings.h"

#include <QFileInfo>

namespace glw::app {

bool registerAsMainProgram() {
    // The program's own file, however it was started: by name through PATH
    // (a menu entry), a dynamic loader would give the bare name.
    const std::string self = executableFile();
    const std::string program = self.empty() ? executableFolder() + "glyphwright" : self;
    const bool folder = writeUserSetting("Chemin", withFinalSlash(folderOfPath(program)));
    const bool name = writeUserSetting("NomEXE", fileNameOfPath(program));
    return folder && name;
}

QStringList filesOfArguments(const QStringList& arguments) {
    if (arguments.size() < 2) return arguments;
    const bool each = std::all_of(arguments.begin(), arguments.end(),
                                  [](const QString& a) { return QFileInfo::exists(a); });
    const QString joined = arguments.join(QLatin1Char(' '));
    if (!each && QFileInfo::exists(joined)) return {joined};
    return arguments;
}

} // namespace glw::app
