#include "startup.h"

#include "glw/paths.h"
#include "glw/settings.h"

#include <QFileInfo>

namespace glw::app {

bool registerAsMainProgram() {
    const std::string self = moduleFileOf(reinterpret_cast<const void*>(&registerAsMainProgram));
    const std::string program = self.empty() ? executableFolder() + "glyphwright" : self;
    const bool folder = writeUserSetting("Chemin", withFinalSlash(folderOfPath(program)));
    const bool name = writeUserSetting("NomEXE", fileNameOfPath(program));
    return folder && name;
}

QString fileOfArguments(const QStringList& arguments) {
    if (arguments.isEmpty()) return {};
    if (arguments.size() == 1) return arguments.front();
    const QString joined = arguments.join(QLatin1Char(' '));
    return QFileInfo::exists(joined) ? joined : arguments.front();
}

} // namespace glw::app
