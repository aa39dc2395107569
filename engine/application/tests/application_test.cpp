/*
 * Tests Application: the about box under both its names, the progression signal, the cancel flag,
 * and OuvrirGLW, which starts a separate program whose arguments are read back from a file.
 * RecordBoxes captures message boxes instead of showing them, so their icon, title and text can be
 * compared. The OuvrirGLW fixture points user settings at a temporary folder, so each test can
 * write Chemin and NomEXE freely.
 */
#include "application/application.h"
#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/paths.h"
#include "glw/settings.h"
#include "record_boxes.h"
#include "testsupport.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

using glw::test::RecordBoxes;

TEST(AProposBox, AboutShowsTheSameBox) {
    RecordBoxes record;
    glw::Application app;
    app.APropos();
    app.About();
    // Each call must show exactly one box, and the second box must match the first in title and
    // text.
    ASSERT_EQ(record.boxes.size(), 2u);
    EXPECT_EQ(record.boxes[0].icon, glw::kIconInformation);
    EXPECT_EQ(record.boxes[0].title, "A propos...");
    // The author's name and the year, the maker's site and address; no company.
    EXPECT_NE(record.boxes[0].text.find("Mathis Tarnwick (© 2026)"), std::string::npos);
    EXPECT_NE(record.boxes[0].text.find("https://www.tarnwick.example/"), std::string::npos);
    EXPECT_NE(record.boxes[0].text.find("contact@tarnwick.example"), std::string::npos);
    EXPECT_EQ(record.boxes[0].text.find("SARL"), std::string::npos);
    EXPECT_EQ(record.boxes[1].title, record.boxes[0].title);
    EXPECT_EQ(record.boxes[1].text, record.boxes[0].text);
}

TEST(Progression, ValueIsDoneOverTotalInPercent) {
    glw::Application app;
    std::vector<float> values;
    app.onProgression([&](float& v) {
        values.push_back(v);
        v = -5; // a handler may change it; nothing reads it back
    });
    app.SignalerProgression(0, 30);
    app.SignalerProgression(10, 30);
    app.SignalerProgression(30, 30);
    // Counts beyond 32 bits do not overflow.
    app.SignalerProgression(3'000'000'000LL, 6'000'000'000LL);
    // The values are compared exactly: the second must equal 10 / 30 * 100 computed in double and
    // narrowed to float.
    EXPECT_EQ(values,
              (std::vector<float>{0.0f, static_cast<float>(10.0 / 30.0 * 100.0), 100.0f, 50.0f}));
}

TEST(Progression, RaisedWithoutListenerAndZeroTotalIsDivisionByZero) {
    glw::Application app;
    EXPECT_NO_THROW(app.SignalerProgression(1, 2));
    // A zero total raises division by zero whether done is zero or not, even with no listener. A
    // non-zero total without a listener raises nothing.
    for (int64_t done : {0, 5}) {
        try {
            app.SignalerProgression(done, 0);
            FAIL() << "no error for done " << done;
        } catch (const glw::BasicError& e) {
            EXPECT_EQ(e.number(), glw::kDivisionByZero);
        }
    }
}

TEST(Annule, SetsOnlyThisObjectsFlag) {
    glw::Application a, b;
    EXPECT_FALSE(a.annulationDemandee());
    a.Annule();
    EXPECT_TRUE(a.annulationDemandee());
    EXPECT_FALSE(b.annulationDemandee());
}

class OuvrirGLWTest : public testing::Test {
protected:
    glw::test::TempDir home;
    glw::test::TempDir work;
    std::string record = work.file("args.txt");
    // The launched program is expected to write its arguments, one per line, to the file named by
    // GLW_ARGS_FILE, and recordedArgs reads them back.
    glw::test::ScopedEnv env{{{"XDG_CONFIG_HOME", home.path()}, {"GLW_ARGS_FILE", record}}};
    RecordBoxes boxes;

    std::vector<std::string> recordedArgs() {
        // The program runs as its own process. The file is polled up to 200 times at 25 ms (5 s),
        // then given 20 ms more for its writing to end. A last line without a newline is not
        // returned.
        for (int i = 0; i < 200 && !glw::fileExists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::string> lines;
        std::string text = glw::test::readFile(record), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
};

TEST_F(OuvrirGLWTest, SettingsNameTheProgramAndTheFileIsSplitLikeWindows) {
    const std::string folder = glw::test::binFolder();
    glw::writeUserSetting("Chemin", folder);
    glw::writeUserSetting("NomEXE", "recordargs");
    glw::Application app;
    // The path is split at its space into two arguments, with backslashes kept. The first recorded
    // argument is Chemin directly followed by NomEXE, so Chemin must end with a separator.
    const int32_t pid = app.OuvrirGLW("C:\\a b.txt");
    EXPECT_GT(pid, 0);
    EXPECT_EQ(recordedArgs(), (std::vector<std::string>{folder + "recordargs", "C:\\a", "b.txt"}));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(OuvrirGLWTest, NoFileMeansNoArgument) {
    glw::writeUserSetting("Chemin", glw::test::binFolder());
    glw::writeUserSetting("NomEXE", "recordargs");
    glw::Application app;
    EXPECT_GT(app.OuvrirGLW(), 0);
    // Only the program path is recorded; no empty argument is passed.
    EXPECT_EQ(recordedArgs().size(), 1u);
}

// The main program, not the command-line host (glw showed nothing and wrote
// into its parent's terminal).
TEST_F(OuvrirGLWTest, WithoutNomEXETheProgramIsTheMainProgram) {
    glw::test::TempDir bin;
    const std::string fakeHost = bin.file("glyphwright");
    // The recording program is copied under the main program's name, so the test can see that a
    // launch without NomEXE uses that name.
    std::filesystem::copy_file(glw::test::binFolder() + "recordargs", fakeHost);
    glw::writeUserSetting("Chemin", bin.path() + "/");
    glw::Application app;
    EXPECT_GT(app.OuvrirGLW("x"), 0);
    EXPECT_EQ(recordedArgs(), (std::vector<std::string>{fakeHost, "x"}));
}

TEST_F(OuvrirGLWTest, WithoutCheminTheFolderIsTheEngines) {
    // Linked into this test program, the engine's module is the program itself.
    glw::writeUserSetting("NomEXE", "recordargs");
    glw::Application app;
    EXPECT_GT(app.OuvrirGLW("y"), 0);
    EXPECT_EQ(recordedArgs(),
              (std::vector<std::string>{glw::test::binFolder() + "recordargs", "y"}));
}

// With no folder stored, a program found nowhere is named in the box with
// the folders looked in.
TEST_F(OuvrirGLWTest, WithoutCheminAProgramFoundNowhereIsNamed) {
    glw::writeUserSetting("NomEXE", "absent-program");
    glw::Application app;
    EXPECT_EQ(app.OuvrirGLW("a.txt"), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Erreur");
    // rfind at position 0 checks that the text starts with the message and the first folder
    // searched; further folders follow after the comma, with a fixed install folder among them.
    EXPECT_EQ(boxes.boxes[0].text.rfind("Impossible de démarrer GLW !\r\nabsent-program est "
                                        "introuvable dans " +
                                            glw::test::binFolder() + ", ",
                                        0),
              0u)
        << boxes.boxes[0].text;
    EXPECT_NE(boxes.boxes[0].text.find("/opt/Glyphwright/"), std::string::npos);
}

TEST_F(OuvrirGLWTest, MissingProgramShowsTheErrorAndGivesZero) {
    glw::writeUserSetting("Chemin", work.path() + "/");
    glw::writeUserSetting("NomEXE", "absent");
    glw::Application app;
    // With Chemin stored, a missing program gives a critical box holding only the first line, with
    // no folders listed, and a return value of 0.
    EXPECT_EQ(app.OuvrirGLW("a.txt"), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, glw::kIconCritical);
    EXPECT_EQ(boxes.boxes[0].title, "Erreur");
    EXPECT_EQ(boxes.boxes[0].text, "Impossible de démarrer GLW !");
}

} // namespace
