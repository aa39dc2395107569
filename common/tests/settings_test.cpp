/*
 * Checks the per-user settings file and its value escaping. The read, write and remove calls are
 * tested, and so is the escaping the file uses. Each file test points XDG_CONFIG_HOME, or HOME, at
 * a fresh TempDir through ScopedEnv, so the real user configuration is never touched.
 * readUserSetting gives a falsy result for an absent key, and the write and remove calls report
 * success as a bool. QSettings in IniFormat is used as the reference: it reads what glw writes,
 * and glw reads what it writes.
 */
#include "glw/settings.h"
#include "testsupport.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

TEST(UserSettings, RoundTripInTheGlyphwrightFile) {
    glw::test::TempDir dir;
    glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", dir.path()}});
    // The file does not exist yet, so the key reads as absent rather than as an empty string.
    EXPECT_FALSE(glw::readUserSetting("LogTallix"));
    ASSERT_TRUE(glw::writeUserSetting("LogTallix", "12345"));
    EXPECT_EQ(glw::readUserSetting("LogTallix"), "12345");
    // The file lands at Glyphwright/Glyphwright.ini under XDG_CONFIG_HOME, and keys with no group
    // go under [General], as QSettings writes them.
    const std::string text = glw::test::readFile(dir.file("Glyphwright/Glyphwright.ini"));
    EXPECT_NE(text.find("[General]"), std::string::npos);
    EXPECT_NE(text.find("LogTallix=12345"), std::string::npos);
}

TEST(UserSettings, RemovedKeysReadAsNoneAndTheOthersStay) {
    glw::test::TempDir dir;
    glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", dir.path()}});
    ASSERT_TRUE(glw::writeUserSetting("Chemin", "/opt/Glyphwright/"));
    ASSERT_TRUE(glw::writeUserSetting("NomEXE", "glyphwright"));
    ASSERT_TRUE(glw::writeUserSetting("LogTallix", "12345"));
    // Key names match without regard to case ("chemin" removes "Chemin"), and a key that is not
    // there ("Absente") does not make the call fail.
    ASSERT_TRUE(glw::removeUserSettings({"chemin", "NomEXE", "Absente"}));
    EXPECT_FALSE(glw::readUserSetting("Chemin"));
    EXPECT_FALSE(glw::readUserSetting("NomEXE"));
    EXPECT_EQ(glw::readUserSetting("LogTallix"), "12345");
    // Reading back with QSettings proves the removed keys left no entry behind, not even an empty
    // one.
    EXPECT_EQ(QSettings(QString::fromStdString(dir.file("Glyphwright/Glyphwright.ini")),
                        QSettings::IniFormat)
                  .allKeys(),
              QStringList{QStringLiteral("LogTallix")});
}

TEST(UserSettings, HomeConfigWithoutXdg) {
    glw::test::TempDir dir;
    // With XDG_CONFIG_HOME unset, the folder is $HOME/.config/Glyphwright/, trailing slash
    // included.
    glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", dir.path()}});
    EXPECT_EQ(glw::userConfigFolder(), dir.path() + "/.config/Glyphwright/");
}

} // namespace

namespace {

// One row: value is the string in memory, stored is the exact text that must appear after '=' in
// the file.
struct SettingValueCase {
    const char* name;
    std::string value;
    std::string stored;
};

// A comma, semicolon, equals sign or leading blank makes the whole value quoted. Backslashes and
// quotes take a backslash, control characters become \t, \n or \x escapes, and a leading '@' is
// doubled. In "controls" the "2" is a separate literal so it does not join the \x01 escape, and it
// is stored as an escape of its own so a reader would not take it as more hex digits of \x1.
const SettingValueCase kSettingValues[] = {
    {"plainPath", "/opt/Glyphwright/", "/opt/Glyphwright/"},
    {"number", "12345", "12345"},
    {"empty", "", ""},
    {"accented", "/home/zoé/", "/home/zoé/"},
    {"commaQuoted", "/a,b/", "\"/a,b/\""},
    {"semicolonAndEquals", "x;y=z", "\"x;y=z\""},
    {"leadingBlank", " a", "\" a\""},
    {"backslashes", "C:\\dir\\", "C:\\\\dir\\\\"},
    {"quote", "say \"hi\"", "say \\\"hi\\\""},
    {"controls",
     "a\tb\nc\x01"
     "2",
     "a\\tb\\nc\\x1\\x32"},
    {"at", "@home", "@@home"},
};

class SettingValue : public testing::TestWithParam<SettingValueCase> {};

// Each row is checked both ways, so escaping and unescaping stay exact inverses on these values.
TEST_P(SettingValue, EscapedAsTheSettingsFileWantsAndBack) {
    EXPECT_EQ(glw::escapeSettingValue(GetParam().value), GetParam().stored);
    EXPECT_EQ(glw::unescapeSettingValue(GetParam().stored), GetParam().value);
}

GLW_TEST_TABLE(SettingValue, kSettingValues);

// These forms only need reading. A bare comma makes a list, which reads as no single string (""),
// while the quoted form gives the text.
TEST(SettingValueRead, ListsAreNoSingleStringAndOctalEscapesRead) {
    EXPECT_EQ(glw::unescapeSettingValue("a, b"), "");
    EXPECT_EQ(glw::unescapeSettingValue("\"a, b\""), "a, b");
    EXPECT_EQ(glw::unescapeSettingValue("\\101"), "A");
    EXPECT_EQ(glw::unescapeSettingValue("\\xe9t\\xe9"), "été"); // \x stops at the first non-digit
    EXPECT_EQ(glw::unescapeSettingValue("\\xe9 t"), "é t");
}

TEST(UserSettings, SameFileAsQSettings) {
    glw::test::TempDir dir;
    glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", dir.path()}});
    const std::string file = dir.file("Glyphwright/Glyphwright.ini");
    const QString tricky = QString::fromUtf8("/home/zoé/a,b; \"c\"\\d\t@");
    {
        // The braces end this QSettings object before glw reads, so the file is complete on disk
        // and no later QSettings write can overwrite glw's changes.
        QSettings qt(QString::fromStdString(file), QSettings::IniFormat);
        qt.setValue("Chemin", tricky);
        qt.setValue("NomEXE", "@glw");
        qt.beginGroup("Autre");
        qt.setValue("Cle", "valeur");
        qt.endGroup();
        qt.sync();
    }
    // The value has an accent, a comma, a semicolon, quotes, a backslash, a tab and '@', all
    // written by QSettings, and glw must unescape it to the same text.
    EXPECT_EQ(glw::readUserSetting("Chemin"), tricky.toStdString());
    EXPECT_EQ(glw::readUserSetting("NomEXE"), "@glw");
    ASSERT_TRUE(glw::writeUserSetting("LogTallix", " 7, sept"));
    ASSERT_TRUE(glw::writeUserSetting("Chemin", "/opt/x=y/"));
    // A fresh QSettings object reads the file as glw left it, including the untouched [Autre]
    // group.
    QSettings qt(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(qt.value("LogTallix").toString(), QString(" 7, sept"));
    EXPECT_EQ(qt.value("Chemin").toString(), QString("/opt/x=y/"));
    EXPECT_EQ(qt.value("NomEXE").toString(), QString("@glw"));
    EXPECT_EQ(qt.value("Autre/Cle").toString(), QString("valeur"));
}

} // namespace
