// Qt's own texts in French: the standard buttons of message boxes ("Oui",
// "Non", "Annuler"), the file and folder dialogs, the context menus. Every Qt
// program of the suite calls this once its QApplication exists.
#pragma once

class QCoreApplication;

namespace glw {

// Loads qtbase_fr from Qt's translations folder (Debian package
// qt6-translations-l10n) into app. False when the file is not there: the
// program then goes on with Qt's English texts.
bool installFrenchTranslations(QCoreApplication& app);

} // namespace glw
