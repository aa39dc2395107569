// The Qt message boxes: what the dialog holds, and what it does where no
// window can be seen.
#include "glw/message_box.h"
#include "glw/messages.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The top-most flag is passed ORed into the icon argument. The box still gets the Information
// icon, adds the stay-on-top hint and is application modal.
TEST(MessageBox, InformationKeptAboveOtherWindows) {
    const auto box =
        glw::makeMessageBox(glw::kIconInformation | glw::kMessageTopMost, glw::kButtonsOk,
                            "Service d'installation", "Votre ID d'installation est 42.");
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->windowTitle(), QString("Service d'installation"));
    EXPECT_EQ(box->text(), QString("Votre ID d'installation est 42."));
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
}

TEST(MessageBox, OrdinaryBoxStaysInItsPlace) {
    const auto box =
        glw::makeMessageBox(glw::kIconCritical, glw::kButtonsOk, "Erreur n°53", "<b>x</b>");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Texts are shown as they are, never read as markup.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

// The first button of each pair is the default: Yes for Yes/No and OK for OK/Cancel.
TEST(MessageBox, ButtonsAndTheirDefault) {
    const auto question = glw::makeMessageBox(glw::kIconQuestion, glw::kButtonsYesNo, "T", "?");
    EXPECT_EQ(question->icon(), QMessageBox::Question);
    EXPECT_EQ(question->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::Yes));
    const auto warning =
        glw::makeMessageBox(glw::kIconExclamation, glw::kButtonsOkCancel, "T", "!");
    EXPECT_EQ(warning->icon(), QMessageBox::Warning);
    EXPECT_EQ(warning->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(warning->defaultButton(), warning->button(QMessageBox::Ok));
}

// Offscreen nobody sees the box: it is written out, and a question waits for
// its answer on standard input instead of taking Yes on the user's behalf.
TEST(MessageBox, OffscreenWritesTheMessageAndReadsTheAnswer) {
    // main sets QT_QPA_PLATFORM to offscreen before building the application, so this holds
    // whenever the test runs from this binary.
    ASSERT_EQ(QGuiApplication::platformName(), QString("offscreen"));
    glw::test::TempDir dir;
    glw::test::writeFile(dir.file("in"), "oui\n");
    // Standard input now reads from the file. The plain OK box consumes no line, so oui answers
    // the first question and the third box finds the end of input.
    ASSERT_TRUE(std::freopen(dir.file("in").c_str(), "r", stdin));
    testing::internal::CaptureStderr();
    const int ok = glw::showMessageBox(glw::kIconInformation, glw::kButtonsOk, "Titre", "Texte");
    const int yes = glw::showMessageBox(glw::kIconQuestion, glw::kButtonsYesNo, "Q", "Oui ?");
    // The input is over: no answer is No.
    const int no = glw::showMessageBox(glw::kIconQuestion, glw::kButtonsYesNo, "Q", "Encore ?");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, glw::kAnswerOk);
    EXPECT_EQ(yes, glw::kAnswerYes);
    EXPECT_EQ(no, glw::kAnswerNo);
    // Each box writes its title, a colon and its text to standard error, and questions add the
    // [o/n] prompt.
    EXPECT_EQ(err, "Titre: Texte\nQ: Oui ? [o/n]\nQ: Encore ? [o/n]\n");
}

struct ConsoleCase {
    const char* name;
    int buttons;
    const char* input;
    int answer;
};

class ConsoleAnswer : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleAnswer, ComesFromTheInputLine) {
    const ConsoleCase& c = GetParam();
    std::string input = c.input;
    // fmemopen turns the case's input string into a stream, and answerOnConsole reads its answer
    // line from that stream.
    std::FILE* in = fmemopen(input.data(), input.size() + 1, "r");
    ASSERT_TRUE(in);
    testing::internal::CaptureStderr();
    EXPECT_EQ(glw::answerOnConsole(c.buttons, "T", "?", in), c.answer);
    // The prompt written to standard error is captured and thrown away.
    testing::internal::GetCapturedStderr();
    std::fclose(in);
}

// Only o, oui and yes say yes, in any case and with the CR trimmed. An empty line, the end of
// input or anything else, such as ouioui, says no. With OK/Cancel, yes maps to OK and no to
// Cancel; a lone OK button reads nothing and answers OK.
const ConsoleCase kConsoleCases[] = {
    {"oYes", glw::kButtonsYesNo, "o\n", glw::kAnswerYes},
    {"OuiCapitalsAndCrLf", glw::kButtonsYesNo, "OUI\r\n", glw::kAnswerYes},
    {"yes", glw::kButtonsYesNo, "yes\n", glw::kAnswerYes},
    {"nNo", glw::kButtonsYesNo, "n\n", glw::kAnswerNo},
    {"emptyLineNo", glw::kButtonsYesNo, "\n", glw::kAnswerNo},
    {"endOfInputNo", glw::kButtonsYesNo, "", glw::kAnswerNo},
    {"somethingElseNo", glw::kButtonsYesNo, "ouioui\n", glw::kAnswerNo},
    {"okCancelYes", glw::kButtonsOkCancel, "o\n", glw::kAnswerOk},
    {"okCancelNo", glw::kButtonsOkCancel, "non\n", glw::kAnswerCancel},
    {"okReadsNothing", glw::kButtonsOk, "n\n", glw::kAnswerOk},
};
GLW_TEST_TABLE(ConsoleAnswer, kConsoleCases);

// A null field means the variable is unset.
struct DisplayCase {
    const char* name;
    const char* platform;
    const char* display;
    const char* wayland;
    bool available;
};
// Lets the test framework print a case by its name instead of its raw fields.
void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.name;
}

// A named platform decides alone: offscreen counts without any display, xcb needs DISPLAY, and
// wayland-egl needs WAYLAND_DISPLAY even when DISPLAY is set. With no platform, either display
// variable is enough, and empty values count as none.
const DisplayCase kDisplays[] = {
    {"nothing", nullptr, nullptr, nullptr, false},
    {"x11", nullptr, ":0", nullptr, true},
    {"wayland", nullptr, nullptr, "wayland-0", true},
    {"offscreenNamed", "offscreen", nullptr, nullptr, true},
    {"xcbWithoutDisplay", "xcb", nullptr, nullptr, false},
    {"xcbWithDisplay", "xcb", ":1", nullptr, true},
    {"waylandWithoutDisplay", "wayland-egl", ":0", nullptr, false},
    {"emptyPlatform", "", "", "", false},
};

class WindowSystem : public testing::TestWithParam<DisplayCase> {};

TEST_P(WindowSystem, Available) {
    // Turns a null field into nullopt, which ScopedEnv treats as unsetting the variable.
    auto value = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    glw::test::ScopedEnv env({{"QT_QPA_PLATFORM", value(GetParam().platform)},
                              {"DISPLAY", value(GetParam().display)},
                              {"WAYLAND_DISPLAY", value(GetParam().wayland)}});
    EXPECT_EQ(glw::windowSystemAvailable(), GetParam().available);
}

GLW_TEST_TABLE(WindowSystem, kDisplays);

} // namespace

int main(int argc, char** argv) {
    // The platform must be chosen before QApplication exists, and QApplication must exist before
    // any QMessageBox is made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
