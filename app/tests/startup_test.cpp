// The real program, run from outside: what it writes at start-up, how the
// engine's OuvrirGLW then starts it, its answer when the engine is missing.
#include "startup.h"
#include "testsupport.h"

#include "glw/paths.h"
#include "glw/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>
#include <unistd.h>

namespace glw::test {
namespace {

namespace fs = std::filesystem;

class Program : public testing::Test {
protected:
    // Copies a built program from binFolder() into bin, under its own name or under as when one is
    // given, the way the recorder takes glyphwright's place.
    void copyProgram(const std::string& file, const std::string& as = {}) {
        fs::copy_file(binFolder() + file, bin.file(as.empty() ? file : as));
    }
    // The environment for programs run through runProgram: settings in this test's config folder,
    // no display, messages on stderr so r.err can be checked, and GLW_ARGS_FILE set to record.
    std::map<std::string, std::string> env() {
        return {{"XDG_CONFIG_HOME", config.path()},
                {"QT_QPA_PLATFORM", "offscreen"},
                {"GLW_MESSAGES", "stderr"},
                {"GLW_ARGS_FILE", record}};
    }
    TempDir bin, config, work;
    // Must be declared after work, since members are initialized in declaration order and record
    // is built from work.
    std::string record = work.file("args.txt");
};

// After a first start by name, as a menu entry starts it (the program found
// through PATH, from another folder), OuvrirGLW (through glw open) starts
// glyphwright with the file as its one argument.
TEST_F(Program, OuvrirGLWStartsItAfterAFirstStart) {
    // The engine library is copied beside the programs, unlike in MissingEngineSaysSoInFrench.
    for (const char* f : {"glyphwright", "glw", "libglw.so"})
        copyProgram(f);
    std::string why;
    ScopedEnv scoped({{"XDG_CONFIG_HOME", config.path()},
                      {"QT_QPA_PLATFORM", "offscreen"},
                      {"PATH", bin.path() + ":/usr/bin:/bin"}});
    // Started through PATH from /, so the settings must name bin and not the working folder; exec
    // makes pid glyphwright's own, so the SIGKILL below reaches it.
    const pid_t pid = startProcess("/bin/sh", {"-c", "cd / && exec glyphwright"}, &why);
    ASSERT_NE(pid, 0) << why;
    const std::string settings = config.file("Glyphwright/Glyphwright.ini");
    // Polls for up to 400 × 25 ms = 10 s until the settings file exists and holds NomEXE; the
    // window keeps running, so it is killed afterwards.
    for (int i = 0; i < 400 && !(fileExists(settings) &&
                                 readFile(settings).find("NomEXE") != std::string::npos);
         ++i)
        usleep(25000);
    kill(pid, SIGKILL);
    const std::string written = readFile(settings);
    // Chemin must be the bin folder with a final slash, and NomEXE the name it was started by.
    EXPECT_NE(written.find("Chemin=" + withFinalSlash(bin.path())), std::string::npos) << written;
    EXPECT_NE(written.find("NomEXE=glyphwright"), std::string::npos) << written;

    // The main program is now the recorder, under glyphwright's name.
    fs::remove(bin.file("glyphwright"));
    // From here, what OuvrirGLW starts only records its arguments instead of opening a window.
    copyProgram("recordargs", "glyphwright");
    // A name with a space checks that the file arrives as one argument, not two.
    const std::string file = work.file("une photo.png");
    const auto r = runProgram(bin.file("glw"), {"open", file}, env());
    ASSERT_EQ(r.status, 0) << r.err;
    // Waits up to 5 s for the record to appear, then 20 ms more so both of its lines are written
    // before it is read.
    for (int i = 0; i < 200 && !fileExists(record); ++i)
        usleep(25000);
    usleep(20000);
    EXPECT_EQ(readFile(record), bin.file("glyphwright") + "\n" + file + "\n");
}

TEST_F(Program, MissingEngineSaysSoInFrench) {
    copyProgram("glyphwright");
    // Only glyphwright is copied, without libglw.so, so start-up must fail with status 1 and the
    // French message on stderr.
    const auto r = runProgram(bin.file("glyphwright"), {}, env(), {}, 30);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Glyphwright: Le moteur de Glyphwright (libglw.so) est introuvable"),
              std::string::npos)
        << r.err;
    // The message must also mention regsvr32.
    EXPECT_NE(r.err.find("regsvr32"), std::string::npos);
}

TEST_F(Program, HelpTeaches) {
    copyProgram("glyphwright");
    const auto r = runProgram(bin.file("glyphwright"), {"--help"}, env());
    EXPECT_EQ(r.status, 0);
    // rfind with start 0 finds the text only at position 0, so this checks that the output begins
    // with the usage line.
    EXPECT_EQ(r.out.rfind("Utilisation : glyphwright [FICHIER]", 0), 0u) << r.out;
}

// The desktop entry opens what the program opens, several files at once,
// and never plain text (which every desktop has an editor for).
TEST(DesktopEntry, OpensPicturesVideosAndPresets) {
    const std::string entry = std::string(GLW_SOURCE_DIR) + "/packaging/glyphwright.desktop";
    const std::string text = readFile(entry);
    // %F lets a file manager pass several files at once, each as its own argument.
    EXPECT_NE(text.find("\nExec=glyphwright %F\n"), std::string::npos);
    const size_t at = text.find("\nMimeType=");
    ASSERT_NE(at, std::string::npos);
    // 10 is the length of "\nMimeType=". Example: at = 100, so the value starts at 110 and runs up
    // to the next newline after it.
    const std::string types = text.substr(at + 10, text.find('\n', at + 1) - at - 10);
    // Each type is searched with its semicolon, so a longer type starting with the same text does
    // not count.
    for (const char* type :
         {"image/png;", "image/jpeg;", "image/bmp;", "image/gif;", "video/x-msvideo;", "video/mp4;",
          "video/x-matroska;", "application/x-glyphwright-preset;"})
        EXPECT_NE(types.find(type), std::string::npos) << type;
    EXPECT_EQ(types.find("text/"), std::string::npos) << types;
    // The presets' type is defined beside it.
    EXPECT_NE(readFile(std::string(GLW_SOURCE_DIR) + "/packaging/glyphwright-mime.xml")
                  .find("type=\"application/x-glyphwright-preset\""),
              std::string::npos);
    // Validated only where the validator is installed; otherwise only the checks above apply.
    if (fileExists("/usr/bin/desktop-file-validate")) {
        const auto r = runProgram("/usr/bin/desktop-file-validate", {entry});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

// The product's data: beside the program, then the XDG data folders.
TEST(ProductData, BesideTheProgramThenTheDataFolders) {
    TempDir home, shared;
    {
        // With both XDG variables unset, the defaults follow from HOME; the program's folder comes
        // first, and every entry ends with a slash.
        ScopedEnv env({{"HOME", home.path()},
                       {"XDG_DATA_HOME", std::nullopt},
                       {"XDG_DATA_DIRS", std::nullopt}});
        EXPECT_EQ(productDataFolders(),
                  (std::vector<std::string>{
                      executableFolder(), home.path() + "/.local/share/glyphwright/",
                      "/usr/local/share/glyphwright/", "/usr/share/glyphwright/"}));
    }
    // The relative entry in XDG_DATA_DIRS is skipped, and /usr/share/ with its slash gives no
    // double slash.
    ScopedEnv env({{"XDG_DATA_HOME", home.path() + "/data"},
                   {"XDG_DATA_DIRS", shared.path() + ":relative/ignored:/usr/share/"}});
    EXPECT_EQ(
        productDataFolders(),
        (std::vector<std::string>{executableFolder(), home.path() + "/data/glyphwright/",
                                  shared.path() + "/glyphwright/", "/usr/share/glyphwright/"}));
    fs::create_directories(shared.file("glyphwright/video_cfg"));
    writeFile(shared.file("glyphwright/video_cfg/Defaut.glwcfg"), "x");
    // The preset exists only under shared, so the path found is in that folder; a name found in no
    // folder gives an empty string.
    EXPECT_EQ(findProductFile("video_cfg/Defaut.glwcfg"),
              shared.path() + "/glyphwright/video_cfg/Defaut.glwcfg");
    EXPECT_EQ(findProductFile("video_cfg/Absent.glwcfg"), "");
}

TEST(FilesOfArguments, EachFileOrUnquotedBlanksJoined) {
    TempDir dir;
    const std::string spaced = dir.file("a b.png");
    writeFile(spaced, "x");
    const QString a = QString::fromStdString(dir.file("a"));
    const QString b = QStringLiteral("b.png"), c = QStringLiteral("c.png");
    // "dir/a" and "b.png" name no file each, but joined with a space they name the existing "a
    // b.png", so one path is returned.
    EXPECT_EQ(app::filesOfArguments({a, b}), QStringList{QString::fromStdString(spaced)});
    // With c.png the joined name does not exist, so both arguments are kept as given.
    EXPECT_EQ(app::filesOfArguments({a, c}), (QStringList{a, c}));
    EXPECT_EQ(app::filesOfArguments({}), QStringList{});
    // Files a file manager hands over, each opened.
    const QString one = QString::fromStdString(dir.file("one.png")),
                  two = QString::fromStdString(dir.file("two.glwcfg"));
    writeFile(one.toStdString(), "x");
    writeFile(two.toStdString(), "x");
    // Arguments that are existing files are each kept in their own place, in order.
    EXPECT_EQ(app::filesOfArguments({one, two}), (QStringList{one, two}));
    EXPECT_EQ(app::filesOfArguments({one}), QStringList{one});
}

} // namespace
} // namespace glw::test
