// The Windows forms of the engine's platform seams: the safe replacement of
// a user's file, the per-user settings in the registry, the message
// service's default (its test hook), lower-casing, and OuvrirGLW's
// command line.
#include "application/application.h"
#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/output_file.h"
#include "glw/paths.h"
#include "glw/settings.h"
#include "glw/text_case.h"
#include "glw/windows_files.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using glw::test::readFile;
using glw::test::TempDir;
using glw::test::writeFile;

// The bytes a target holds before a replacement; a case that keeps them proves the old file was
// left whole.
constexpr char kOld[] = "the old bytes";

// The bytes of a file named in UTF-8 (the C++ streams of mingw take the
// ANSI code page).
std::string readNamed(const std::string& path) {
    // _wfopen with the wide form of the UTF-8 path reaches names outside the ANSI code page. An
    // unopenable file gives the text "(absent)", which differs from any content the tests expect.
    std::string bytes;
    std::FILE* in = ::_wfopen(glw::widePath(path).c_str(), L"rb");
    if (!in) return "(absent)";
    char buffer[4096];
    // Reads in 4096-byte blocks until fread returns 0, at end of file or on an error.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.append(buffer, n);
    std::fclose(in);
    return bytes;
}

// Any attributes count, so a folder exists as well as a file.
bool exists(const std::string& path) {
    return ::GetFileAttributesW(glw::widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Names in a folder other than "." and "..".
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    // The pattern folder plus "\*" lists every entry. A folder that cannot be searched gives an
    // empty list. The order is the system's, so callers compare counts or a single name.
    const HANDLE search = ::FindFirstFileW(glw::widePath(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(glw::utf8FromWide(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

// ---- The safe replacement of a user's file.

struct ReplaceCase {
    const char* name;
    bool oldFile;         // a file at the target before
    bool commit;          // committed, or dropped (a failure, a cancel)
    const char* expected; // the target's bytes afterwards; nullptr: none
};

// The four pairs of old file and commit. A null expected means the target must not exist
// afterwards.
const ReplaceCase kReplaceCases[] = {
    {"newFileCommitted", false, true, "new bytes"},
    {"newFileDroppedLeavesNothing", false, false, nullptr},
    {"oldFileReplacedWhole", true, true, "new bytes"},
    {"oldFileKeptWhenDropped", true, false, kOld},
};

class WindowsReplace : public testing::TestWithParam<ReplaceCase> {};

TEST_P(WindowsReplace, TheTargetHasTheOldBytesOrTheNewOnes) {
    const ReplaceCase& c = GetParam();
    TempDir dir;
    const std::string target = dir.file("cible.txt");
    if (c.oldFile) writeFile(target, kOld);
    {
        // The braces end the OutputFile's life before the checks. Leaving scope without commit
        // drops the new bytes.
        glw::OutputFile out(target);
        // True only when a file was at the target as the OutputFile was made.
        EXPECT_EQ(out.replacesExisting(), c.oldFile);
        out.write(std::string("new bytes"));
        // Until commit the target is as it was.
        if (c.oldFile) {
            EXPECT_EQ(readFile(target), kOld);
        }
        if (c.commit) out.commit();
    }
    // With the comparison below, each case expects one entry or none; for example,
    // newFileDroppedLeavesNothing expects an empty folder.
    if (c.expected) {
        EXPECT_EQ(readFile(target), c.expected);
    } else {
        EXPECT_FALSE(exists(target));
    }
    // No temporary file is left beside it.
    EXPECT_EQ(namesIn(dir.path()).size(), c.expected ? 1u : 0u);
}

GLW_TEST_TABLE(WindowsReplace, kReplaceCases);

struct RefusedCase {
    const char* name;
    int number;
};

// Each name selects, in the test body, how the target is prepared. The number is the error
// writeFileSafely must raise.
const RefusedCase kRefusedCases[] = {
    {"missingFolder", glw::kPathNotFound},
    {"readOnlyFile", glw::kPermissionDenied},
    {"folder", glw::kPathFileAccess},
};

class WindowsRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(WindowsRefused, LeavesWhatWasThere) {
    const RefusedCase& c = GetParam();
    TempDir dir;
    std::string target;
    const std::string name = c.name;
    // The branch goes by the case's name: any name other than the first two gets the folder.
    if (name == "missingFolder") {
        target = dir.file("absent\\cible.txt");
    } else if (name == "readOnlyFile") {
        target = dir.file("lecture.txt");
        writeFile(target, kOld);
        // The read-only attribute makes the write fail while the file stays readable for the check
        // below.
        ASSERT_TRUE(::SetFileAttributesW(glw::widePath(target).c_str(), FILE_ATTRIBUTE_READONLY));
    } else {
        target = dir.file("dossier");
        ASSERT_TRUE(::CreateDirectoryW(glw::widePath(target).c_str(), nullptr));
    }
    try {
        glw::writeFileSafely(target, "new bytes");
        // Reached only if writeFileSafely returns normally. An exception other than BasicError is
        // not caught here, and gtest reports it.
        FAIL() << "no error";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), c.number) << e.what();
        // The description names the target as given.
        EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
    }
    // The check uses EXPECT, so the normal attribute is restored even when the bytes differ.
    if (name == "readOnlyFile") {
        EXPECT_EQ(readFile(target), kOld);
        ::SetFileAttributesW(glw::widePath(target).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // missingFolder leaves the temporary folder empty. The other cases leave the read-only file or
    // the folder, one entry each.
    EXPECT_EQ(namesIn(dir.path()).size(), name == "missingFolder" ? 0u : 1u);
}

GLW_TEST_TABLE(WindowsRefused, kRefusedCases);

TEST(WindowsOutputFile, AUtf8NameIsWrittenAsNamed) {
    TempDir dir;
    // The name mixes accented letters with a symbol outside any ANSI code page, so it must travel
    // as UTF-8 to wide.
    const std::string target = dir.file("été ☃.txt");
    glw::writeFileSafely(target, "octets");
    EXPECT_EQ(readNamed(target), "octets");
    // namesIn turns the listed name back to UTF-8, so the round trip must give the same bytes.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"été ☃.txt"});
}

TEST(WindowsOutputFile, TheFileToReadIsNotTheFileToWrite) {
    TempDir dir;
    writeFile(dir.file("a.txt"), kOld);
    // The same file under another spelling: case, separators.
    EXPECT_TRUE(glw::namesSameFile(dir.file("a.txt"), dir.file("A.TXT")));
    std::string slashes = dir.file("a.txt");
    for (char& ch : slashes)
        if (ch == '\\') ch = '/';
    EXPECT_TRUE(glw::namesSameFile(dir.file("a.txt"), slashes));
    EXPECT_FALSE(glw::namesSameFile(dir.file("a.txt"), dir.file("b.txt")));
    // The two names differ only in case, so refuseSameFile throws, and the next line checks that
    // a.txt kept its bytes.
    EXPECT_THROW(glw::refuseSameFile(dir.file("a.txt"), dir.file("A.txt")), glw::BasicError);
    EXPECT_EQ(readFile(dir.file("a.txt")), kOld);
}

// ---- Per-user settings: HKCU\Software\Glyphwright\General.

class WindowsSettings : public testing::Test {
protected:
    // Removes both values, so a failing test leaves no registry value for a later run.
    void TearDown() override { glw::removeUserSettings({"Chemin", "NomEXE"}); }
};

TEST_F(WindowsSettings, AreTheRegistryValuesOfTheGeneralSection) {
    // Clears a value left by an earlier run, so the read below starts from absent.
    glw::removeUserSettings({"Chemin"});
    EXPECT_FALSE(glw::readUserSetting("Chemin"));
    const std::wstring value = L"D:\\Outils\\été\\";
    // The value is written directly as REG_SZ. Its size counts the terminating null in bytes: 14
    // characters plus 1, times 2, is 30.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Glyphwright\\General", L"Chemin",
                                REG_SZ, value.c_str(),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    // The wide registry value comes back as UTF-8 with its final backslash.
    EXPECT_EQ(glw::readUserSetting("Chemin"), std::optional<std::string>("D:\\Outils\\été\\"));
    ASSERT_TRUE(glw::writeUserSetting("NomEXE", "x.exe"));
    EXPECT_EQ(glw::readUserSetting("NomEXE"), std::optional<std::string>("x.exe"));
    ASSERT_TRUE(glw::removeUserSettings({"Chemin", "NomEXE"}));
    EXPECT_FALSE(glw::readUserSetting("NomEXE"));
}

// ---- The message service's default: recorded by the test hook.

TEST(WindowsMessages, TheTestHookRecordsEachBoxAndAnswersNoQuestionYes) {
    TempDir dir;
    const std::string file = dir.file("boîtes.txt");
    // A null handler restores the default service. With GLW_RECORD_BOXES set, that service writes
    // each box to the file.
    glw::setMessageHandler(nullptr);
    ASSERT_EQ(::_wputenv_s(L"GLW_RECORD_BOXES", glw::widePath(file).c_str()), 0);
    EXPECT_EQ(glw::showMessage(glw::kIconCritical, glw::kButtonsOk, "Erreur", "ligne 1\r\nligne 2"),
              glw::kAnswerOk);
    EXPECT_EQ(glw::showMessage(glw::kIconQuestion, glw::kButtonsYesNo, "Question", "Écraser ?"),
              glw::kAnswerNo);
    ::_wputenv_s(L"GLW_RECORD_BOXES", L"");
    // One line per box, with tab-separated icon, buttons, title and text. The CR LF in the text is
    // recorded as a literal \n, and the Yes/No question was answered No.
    EXPECT_EQ(readNamed(file), "16\t0\tErreur\tligne 1\\nligne 2\n32\t4\tQuestion\tÉcraser ?\n");
}

// ---- Lower-casing by the system's tables.

TEST(WindowsTextCase, LowersBeyondAscii) {
    EXPECT_EQ(glw::lowerCase(U'A'), U'a');
    EXPECT_EQ(glw::lowerCase(U'É'), U'é');
    EXPECT_EQ(glw::lowerCase(U'Ω'), U'ω');
    EXPECT_EQ(glw::lowerCase(U'Ж'), U'ж');
    EXPECT_EQ(glw::lowerCase(U'7'), U'7');
    // 0x10400 needs two UTF-16 units, so the lower case must come from the whole code point; it
    // lies 0x28 above.
    EXPECT_EQ(glw::lowerCase(0x10400), char32_t{0x10428}); // Deseret, beyond 16 bits
}

// ---- OuvrirGLW: the command line of the main program.

struct OpenCase {
    const char* name;
    const char* file; // OuvrirUnFichier
    const char* tail; // what follows the quoted program path
};

// The file follows the quoted program after one space, exactly as given, with no quotes added
// around a blank. An empty file adds nothing, not even the space.
const OpenCase kOpenCases[] = {
    {"noFile", "", ""},
    {"fileWithABlankKeptAsGiven", "C:\\a b.txt", " C:\\a b.txt"},
    {"quotesOfTheHostKept", "\"C:\\x y\\z.txt\" /p", " \"C:\\x y\\z.txt\" /p"},
};

class WindowsOuvrirGLW : public testing::TestWithParam<OpenCase> {
protected:
    // Clears the settings and the recorder's variable, so later tests see neither.
    void TearDown() override {
        glw::removeUserSettings({"Chemin", "NomEXE"});
        ::_wputenv_s(L"GLW_COMMAND_LINE_FILE", L"");
    }
};

TEST_P(WindowsOuvrirGLW, StartsTheQuotedProgramThenTheFileAsGiven) {
    const OpenCase& c = GetParam();
    TempDir dir;
    const std::string record = dir.file("ligne.txt");
    // record_command_line.exe writes its command line to the file this variable names.
    ASSERT_EQ(::_wputenv_s(L"GLW_COMMAND_LINE_FILE", glw::widePath(record).c_str()), 0);
    // The folder is used as stored, with its final backslash.
    const std::string folder = glw::executableFolder();
    ASSERT_EQ(folder.back(), '\\');
    // Chemin and NomEXE point OuvrirGLW at the recorder beside the test program, in place of
    // GLW.exe.
    ASSERT_TRUE(glw::writeUserSetting("Chemin", folder));
    ASSERT_TRUE(glw::writeUserSetting("NomEXE", "record_command_line.exe"));
    glw::Application app;
    // The process id; a positive one means the program started.
    const int32_t pid = app.OuvrirGLW(c.file);
    ASSERT_GT(pid, 0);
    // Not waited for: the recorder writes its file soon after.
    for (int i = 0; i < 600 && !exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(readFile(record), "\"" + folder + "record_command_line.exe\"" + c.tail);
}

GLW_TEST_TABLE(WindowsOuvrirGLW, kOpenCases);

TEST(WindowsOuvrirGLWMissing, ShowsTheErrorBoxAndGivesZero) {
    TempDir dir;
    // An empty temporary folder with no NomEXE leaves OuvrirGLW no program to start.
    ASSERT_TRUE(glw::writeUserSetting("Chemin", dir.path() + "\\"));
    glw::removeUserSettings({"NomEXE"});
    std::vector<std::string> boxes;
    // The handler replaces the box, records its icon, title and text, and answers Ok.
    glw::setMessageHandler([&](int icon, int, const std::string& title, const std::string& text) {
        boxes.push_back(std::to_string(icon) + " " + title + " : " + text);
        return glw::kAnswerOk;
    });
    glw::Application app;
    EXPECT_EQ(app.OuvrirGLW(), 0);
    // Reset before the checks, so later tests get the default service back.
    glw::setMessageHandler(nullptr);
    glw::removeUserSettings({"Chemin"});
    // Icon 16 is kIconCritical, as the recording test shows.
    EXPECT_EQ(boxes, std::vector<std::string>{"16 Erreur : Impossible de démarrer GLW !"});
}

} // namespace
