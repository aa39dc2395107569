/*
 * Loads Qt's French base translation into a translator owned by the application and installs it
 * for the whole application.
 */
#include "french_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace glw {

bool installFrenchTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_fr"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The translator was never installed, so it is freed now rather than waiting for the
        // application to end.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace glw
