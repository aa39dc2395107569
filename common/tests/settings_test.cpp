#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/settings.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

TEST(UserSettings, RoundTripInTheGlyphwrightFile) {
    glw::test::TempDir dir;
    glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", dir.path()}});
    EXPECT_FALSE(glw::readUserSetting("LogTallix"));
    ASSERT_TRUE(glw::writeUserSetting("LogTallix", "12345"));
    EXPECT_EQ(glw::readUserSetting("LogTallix"), "12345");
    const std::string text = glw::test::readFile(dir.file("Glyphwright/Glyphwright.ini"));
    EXPECT_NE(text.find("[General]"), std::string::npos);
    EXPECT_NE(text.find("LogTallix=12345"), std::string::npos);
}

TEST(UserSettings, HomeConfigWithoutXdg) {
    glw::test::TempDir dir;
    glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", dir.path()}});
    EXPECT_EQ(glw::userConfigFolder(), dir.path() + "/.config/Glyphwright/");
}

TEST(ErrorBox, TitleIconAndDescription) {
    struct Seen {
        int icon, buttons;
        std::string title, text;
    } seen{};
    glw::setMessageHandler([&](int icon, int buttons, const std::string& title,
                               const std::string& text) {
        seen = {icon, buttons, title, text};
        return glw::kAnswerOk;
    });
    glw::showErrorBox(glw::BasicError(53));
    glw::setMessageHandler(nullptr);
    EXPECT_EQ(seen.icon, glw::kIconCritical);
    EXPECT_EQ(seen.buttons, glw::kButtonsOk);
    EXPECT_EQ(seen.title, "Erreur n°53");
    EXPECT_EQ(seen.text, "Fichier introuvable");
}

TEST(ErrorNumbers, FrenchDescriptions) {
    EXPECT_EQ(glw::errorDescription(6), "Dépassement de capacité");
    EXPECT_EQ(glw::errorDescription(11), "Division par zéro");
    EXPECT_EQ(glw::errorDescription(481), "Image incorrecte");
    EXPECT_EQ(glw::errorDescription(99999), "Erreur définie par l'application ou par l'objet");
    EXPECT_EQ(glw::errorNumberFromErrno(ENOENT), 53);
    EXPECT_EQ(glw::errorNumberFromErrno(EACCES), 70);
}

} // namespace
