// The window's private folder for temporary files: where it is made, its
// mode, its end, and what happens when it vanishes or something else takes
// its place while the program runs.
#include "temporary_folder.h"
#include "window_fixture.h"

#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace glw::test {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode;
}

struct FolderCase {
    const char* name;
    bool runtimeDir;       // XDG_RUNTIME_DIR set to a folder of the test
    const char* meanwhile; // "" nothing, "deleted", "link", "file", "opened"
};

const FolderCase kFolders[] = {
    {"MadeInTheRuntimeFolder", true, ""},
    {"MadeInTheTemporaryFolderWithoutRuntimeFolder", false, ""},
    {"RemadeAfterBeingDeleted", true, "deleted"},
    {"RemadeWhenALinkTookItsPlace", true, "link"},
    {"RemadeWhenAFileTookItsPlace", false, "file"},
    {"RemadeWhenItsModeWasOpened", true, "opened"},
};

class TemporaryFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(TemporaryFolderTest, PrivateMadeAgainAndRemovedAtTheEnd) {
    const FolderCase& c = GetParam();
    TempDir runtime, tmp, elsewhere;
    ::chmod(runtime.path().c_str(), 0700);
    ScopedEnv env({{"XDG_RUNTIME_DIR", c.runtimeDir ? std::optional(runtime.path()) : std::nullopt},
                   {"TMPDIR", tmp.path()}});
    const std::string base = c.runtimeDir ? runtime.path() : tmp.path();
    writeFile(elsewhere.file("precieux.txt"), "à moi");
    std::string first, second;
    {
        app::TemporaryFolder folder;
        first = folder.path().toStdString();
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(fs::path(first).parent_path(), fs::path(base));
        EXPECT_EQ(fs::path(first).filename().string().rfind("glyphwright-", 0), 0u) << first;
        EXPECT_TRUE(S_ISDIR(modeOf(first)));
        EXPECT_EQ(modeOf(first) & 07777, 0700u);
        writeFile(first + "/travail.tmp", "x");
        EXPECT_EQ(folder.path().toStdString(), first);

        const std::string meanwhile = c.meanwhile;
        if (meanwhile == "deleted") fs::remove_all(first);
        if (meanwhile == "link") {
            fs::remove_all(first);
            fs::create_directory_symlink(elsewhere.path(), first);
        }
        if (meanwhile == "file") {
            fs::remove_all(first);
            writeFile(first, "pas un dossier");
        }
        if (meanwhile == "opened") ::chmod(first.c_str(), 0755);
        second = folder.path().toStdString();
        ASSERT_FALSE(second.empty());
        EXPECT_TRUE(S_ISDIR(modeOf(second)));
        EXPECT_EQ(modeOf(second) & 07777, 0700u);
        EXPECT_EQ(fs::path(second).parent_path(), fs::path(base));
        if (meanwhile.empty())
            EXPECT_EQ(second, first);
        else
            EXPECT_NE(second, first);
        writeFile(second + "/travail.tmp", "x");
    }
    // Gone at the end, with what it held; what stood in its place and what
    // a link there named are untouched.
    EXPECT_FALSE(fs::exists(fs::symlink_status(second)));
    EXPECT_EQ(readFile(elsewhere.file("precieux.txt")), "à moi");
    const std::string meanwhile = c.meanwhile;
    if (meanwhile == "link") EXPECT_TRUE(fs::is_symlink(first));
    if (meanwhile == "file") EXPECT_EQ(readFile(first), "pas un dossier");
    if (meanwhile.empty() || meanwhile == "deleted" || meanwhile == "opened")
        EXPECT_FALSE(fs::exists(fs::symlink_status(first)));
}

GLW_TEST_TABLE(TemporaryFolderTest, kFolders);

// The window's folder lives as long as the window.
TEST_F(WindowTest, TemporaryFolderGoesWithTheWindow) {
    const std::string folder = window->temporaryFolder().toStdString();
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);
    fs::remove_all(folder);
    const std::string again = window->temporaryFolder().toStdString();
    EXPECT_TRUE(fs::is_directory(again));
    window.reset();
    EXPECT_FALSE(fs::exists(again));
}

} // namespace
} // namespace glw::test
