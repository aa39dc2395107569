// GenerateurTexte through the C ABI: the text by reference comes back as a
// new, lower-cased string, also when the method raises its errors.
#include "glw.h"
#include "loader.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class AbiBanner : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        lib = glw::EngineLibrary::openFile(glw::test::binFolder() + "libglw.so", &why);
        ASSERT_TRUE(lib) << why;
        generateur = lib->function<decltype(&glw_Application_GenerateurTexte)>(
            "glw_Application_GenerateurTexte");
        freeString = lib->function<decltype(&glw_FreeString)>("glw_FreeString");
        ASSERT_TRUE(generateur && freeString);
        app = lib->function<decltype(&glw_CreateObject)>("glw_CreateObject")("GLW.Application");
        ASSERT_TRUE(app);
    }
    void TearDown() override {
        if (app) lib->function<decltype(&glw_Release)>("glw_Release")(app);
    }

    // One call that runs the method; text becomes the new string the call
    // hands back, which is freed.
    std::string letter(std::string& text, uint8_t font, glw_error& err) {
        // The text is passed by reference: sTxt starts out pointing into the caller's own buffer,
        // so a changed pointer afterwards is how the test knows the method ran and handed back a
        // new string.
        char* sTxt = text.data();
        uint8_t bRendu = font;
        char* result = generateur(app, &sTxt, &bRendu, &err);
        // The font number also goes by pointer, but the call must leave it as it was.
        EXPECT_EQ(bRendu, font) << "bRendu is never written";
        EXPECT_NE(sTxt, text.data()) << "the method ran, so the text is a new string";
        // Only a string the call handed back is freed; when the pointer still points into text's
        // buffer, that memory belongs to the std::string.
        if (sTxt != text.data()) {
            // The new text is copied out before freeString, because the pointer is invalid once
            // freed.
            text = sTxt;
            freeString(sTxt);
        }
        // A null result becomes "<null>", so the error cases can compare as plain strings.
        std::string out = result ? result : "<null>";
        freeString(result);
        return out;
    }

    std::unique_ptr<glw::EngineLibrary> lib;
    decltype(&glw_Application_GenerateurTexte) generateur = nullptr;
    decltype(&glw_FreeString) freeString = nullptr;
    glw_object* app = nullptr;
};

TEST_F(AbiBanner, LettersAndLowerCasesTheCallersText) {
    // err is seeded with a stale number and description, so a successful call is seen to clear it
    // to 0.
    glw_error err{7, "stale"};
    std::string text = "Ok";
    // Font 3 turns "Ok" into three CRLF-ended banner rows, and the caller's text comes back
    // lower-cased as "ok".
    EXPECT_EQ(letter(text, 3, err), "|\xC2\xAF| |/  \r\n|_| |\xC2\xAF\\ \r\n        \r\n");
    EXPECT_EQ(err.number, 0);
    EXPECT_EQ(text, "ok");
}

// A null text is treated as an empty one: three empty CRLF rows come back, and sTxt becomes a new
// empty string; both are the caller's to free.
TEST_F(AbiBanner, NullTextIsEmpty) {
    glw_error err{};
    char* sTxt = nullptr;
    uint8_t bRendu = 3;
    char* result = generateur(app, &sTxt, &bRendu, &err);
    ASSERT_TRUE(result && sTxt);
    EXPECT_STREQ(result, "\r\n\r\n\r\n");
    EXPECT_STREQ(sTxt, "");
    freeString(result);
    freeString(sTxt);
}

TEST_F(AbiBanner, WrongFontIsErrorNineTextLowerCasedAllTheSame) {
    glw_error err{};
    // A UTF-8 text with accented capitals, so the lower-casing is checked beyond ASCII even though
    // font 4 is refused.
    std::string text = "\xC3\x89T\xC3\x89";
    EXPECT_EQ(letter(text, 4, err), "<null>");
    EXPECT_EQ(err.number, 9);
    EXPECT_STREQ(err.description, "L'indice n'appartient pas à la sélection");
    EXPECT_EQ(text, "\xC3\xA9t\xC3\xA9");
}

TEST_F(AbiBanner, TooLongIsErrorSixTextLowerCasedAllTheSame) {
    glw_error err{};
    // A text of 32767 characters gives error 6 and no result, yet it is still returned
    // lower-cased.
    std::string text(32767, 'Q');
    EXPECT_EQ(letter(text, 2, err), "<null>");
    EXPECT_EQ(err.number, 6);
    EXPECT_STREQ(err.description, "Dépassement de capacité");
    EXPECT_EQ(text, std::string(32767, 'q'));
}

TEST_F(AbiBanner, NullPointersAreErrorFiveAndTouchNothing) {
    glw_error err{};
    uint8_t bRendu = 1;
    // A null text pointer, a null font pointer or a null object each fail with no result, and none
    // of them replaces sTxt or changes text.
    EXPECT_EQ(generateur(app, nullptr, &bRendu, &err), nullptr);
    EXPECT_EQ(err.number, 5);
    std::string text = "Ok";
    char* sTxt = text.data();
    EXPECT_EQ(generateur(app, &sTxt, nullptr, &err), nullptr);
    EXPECT_EQ(err.number, 5);
    EXPECT_EQ(sTxt, text.data());
    EXPECT_EQ(generateur(nullptr, &sTxt, &bRendu, &err), nullptr);
    EXPECT_EQ(err.number, 91);
    EXPECT_EQ(sTxt, text.data());
    EXPECT_EQ(text, "Ok");
}

} // namespace
