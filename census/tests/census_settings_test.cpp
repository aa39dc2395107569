// The pieces of tallix that need no server: census.ini, the query text, the
// information box.
#include "glw/messages.h"
#include "tallix.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

using glw::census::readCensusSettings;

// One census.ini row; connectTimeout and timeout are compared only when baseUrl is set.
struct SettingsCase {
    const char* name;
    const char* ini;
    const char* baseUrl; // nullptr: the census goes nowhere
    int connectTimeout;
    int timeout;
};
// Makes gtest show the case's name rather than the raw bytes of the struct.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

// Section and key names match in any case, CRLF line ends are read, final slashes are dropped
// while the scheme keeps its case, a time-out of 0, of 601, or one that is not a plain positive
// number keeps its default, and a BaseUrl with another scheme, no host, a query or a blank yields
// nullopt.
const SettingsCase kSettingsCases[] = {
    {"noFile", "", "http://census.glyphwright.example", 10, 30},
    {"sectioned", "[Census]\nBaseUrl=http://127.0.0.1:8080\n", "http://127.0.0.1:8080", 10, 30},
    {"withoutSection", "BaseUrl=http://h.example\r\nTimeout=5\r\n", "http://h.example", 10, 5},
    {"otherSectionIgnored", "[Autre]\nBaseUrl=http://x.example\n",
     "http://census.glyphwright.example", 10, 30},
    {"finalSlashesDropped", "BaseUrl=http://h.example//\n", "http://h.example", 10, 30},
    {"httpsAndPrefix", "BaseUrl=HTTPS://h.example/census\n", "HTTPS://h.example/census", 10, 30},
    {"timeouts", "[census]\nconnecttimeout=2\ntimeout=3\n", "http://census.glyphwright.example", 2,
     3},
    {"timeoutsOutOfRange", "ConnectTimeout=0\nTimeout=601\n", "http://census.glyphwright.example",
     10, 30},
    {"timeoutsNotNumbers", "ConnectTimeout=-1\nTimeout=2s\n", "http://census.glyphwright.example",
     10, 30},
    {"fileScheme", "BaseUrl=file:///etc/hostname\n", nullptr, 0, 0},
    {"ftpScheme", "BaseUrl=ftp://h.example\n", nullptr, 0, 0},
    {"noScheme", "BaseUrl=h.example\n", nullptr, 0, 0},
    {"noHost", "BaseUrl=http://\n", nullptr, 0, 0},
    {"emptyValue", "BaseUrl=\n", nullptr, 0, 0},
    {"queryInBase", "BaseUrl=http://h.example/?idpc=other\n", nullptr, 0, 0},
    {"blankInside", "BaseUrl=http://h.example/a b\n", nullptr, 0, 0},
};

class CensusSettingsTable : public testing::TestWithParam<SettingsCase> {};

TEST_P(CensusSettingsTable, Read) {
    const SettingsCase& c = GetParam();
    const auto settings = readCensusSettings(c.ini);
    // Rows without a base address expect nullopt, so no time-out is compared for them.
    if (!c.baseUrl) {
        EXPECT_FALSE(settings) << settings->baseUrl;
        return;
    }
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->baseUrl, c.baseUrl);
    EXPECT_EQ(settings->connectTimeoutSeconds, c.connectTimeout);
    EXPECT_EQ(settings->timeoutSeconds, c.timeout);
}

GLW_TEST_TABLE(CensusSettingsTable, kSettingsCases);

TEST(CensusQuery, OnlyUnreservedCharactersStandAsTheyAre) {
    using glw::census::queryEscaped;
    EXPECT_EQ(queryEscaped("pc-bureau.lan_1~2"), "pc-bureau.lan_1~2");
    // "&" and "=" become %26 and %3D, so the name cannot end idpc and open a second t key.
    EXPECT_EQ(queryEscaped("a&t=1"), "a%26t%3D1");
    EXPECT_EQ(queryEscaped("poste 1/#?%+"), "poste%201%2F%23%3F%25%2B");
    // Each byte at or above 0x80 is escaped alone in upper-case hex, whether or not the bytes form
    // valid UTF-8: the lone E9 is escaped just like the C3 89 pair.
    EXPECT_EQ(queryEscaped("\xC3\x89t\xE9"), "%C3%89t%E9");
    // Built with an explicit length of 3, the string keeps its NUL, which comes out as %00 instead
    // of ending the name.
    EXPECT_EQ(queryEscaped(std::string("a\0b", 3)), "a%00b");
}

TEST(CensusQuery, AddressFromTheBaseTheNameInLowerCaseAndTheTag) {
    EXPECT_EQ(glw::census::requestAddress("http://h.example", "PC-Bureau", 0),
              "http://h.example/glw/logid.php?idpc=pc-bureau&t=0");
    // Lower-casing comes before escaping, so "A&B" gives "a%26b" while the hex digits stay upper
    // case; 86399 is the last second of the day.
    EXPECT_EQ(glw::census::requestAddress("http://h.example", "A&B", 86399),
              "http://h.example/glw/logid.php?idpc=a%26b&t=86399");
}

TEST(CensusBox, InformationAboveOtherWindows) {
    struct Seen {
        int icon, buttons;
        std::string title, text;
    } seen{};
    // The handler stands in for the box: it records what would be shown and answers OK without
    // opening a window.
    glw::setMessageHandler(
        [&](int icon, int buttons, const std::string& title, const std::string& text) {
            seen = {icon, buttons, title, text};
            return glw::kAnswerOk;
        });
    glw::census::showInstallationNumber(-5);
    // Removing the handler keeps later tests from calling this lambda after seen, which it
    // captures by reference, has gone out of scope.
    glw::setMessageHandler(nullptr);
    // The top-most flag travels in the icon value, not in the buttons.
    EXPECT_EQ(seen.icon, glw::kIconInformation | glw::kMessageTopMost);
    EXPECT_EQ(seen.buttons, glw::kButtonsOk);
    EXPECT_EQ(seen.title, "Service d'installation");
    EXPECT_EQ(seen.text, "Votre ID d'installation est -5.");
}

} // namespace
