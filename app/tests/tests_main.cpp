// The window tests run in one application object without a display, with a
// private settings folder (the preferences file's place is fixed at the
// first use of settings, so it is set before anything else).
#include "testsupport.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    glw::test::TempDir config;
    qputenv("XDG_CONFIG_HOME", config.path().c_str());
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
