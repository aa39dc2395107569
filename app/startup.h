// What glyphwright does when it starts, apart from its window: it tells the
// engine where it lives (Chemin, NomEXE), so that OuvrirGLW starts it.
#pragma once

#include <QString>
#include <QStringList>

namespace glw::app {

// Writes Chemin (the program's folder, ending with "/") and NomEXE (its file
// name) in the per-user settings; false when they cannot be written.
bool registerAsMainProgram();

// The files named by the arguments, to open in turn (a file manager hands
// several): each argument, or, when a path with blanks came unquoted as
// several words that are not files themselves, the words joined by blanks
// if that names a file.
QStringList filesOfArguments(const QStringList& arguments);

} // namespace glw::app
