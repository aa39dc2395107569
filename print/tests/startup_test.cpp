// Start-up: the job file read, deleted whatever follows, and the preview
// opened with the selections its header asks for.
#include "folion_fixture.h"
#include "glw/errors.h"
#include "startup.h"
#include "testsupport.h"

#include <QFile>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <map>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using glw::test::FolionTest;
using glw::test::TempDir;

// One start-up scenario: the job content given to openJob, whether the preview must open, what it
// must show afterwards and which error boxes must have come.
struct StartCase {
    const char* name;
    std::string content;
    bool opens;
    const char* font;
    float size;                     // sSize once the start-up is over
    // In the rows below, the entry for size n has index n - 1 (12 at 11, 72 at 71, 1 at 0); -1
    // means that no entry is selected.
    int listIndex;                  // selected entry of the size list
    std::vector<std::string> boxes; // titles of the error boxes, in order
    bool boxOverPreview;            // the last box came over the open preview
};

// Sizes 0, 0.4, empty and letters select nothing and raise no box. Sizes 73, 72.5, -3 and 3000
// also select nothing but raise error 380 once the preview is up. 10.5 selects 11 and 8.5 selects
// 9. Headers that do not parse keep the preview shut and raise error 5 or 6.
const StartCase kStarts[] = {
    {"emptyFile", "", true, "Courier New", 8, 7, {}, false},
    {"noHeader", "AB\r\nCD\r\n", true, "Courier New", 8, 7, {}, false},
    {"header12", "[Arial:12]X\r\n", true, "Arial", 12, 11, {}, false},
    {"commaSizeTakesItsEntry", "[Arial:10,5]X", true, "Arial", 11, 10, {}, false},
    {"pointSizeTakesItsEntry", "[Arial:10.5]X", true, "Arial", 11, 10, {}, false},
    {"halfRoundsToEven", "[Arial:8.5]X", true, "Arial", 9, 8, {}, false},
    {"size72LastEntry", "[Arial:72]X", true, "Arial", 72, 71, {}, false},
    {"size1FirstEntry", "[Arial:1]X", true, "Arial", 1, 0, {}, false},
    {"emptySizeNoSelection", "[Arial:]X", true, "Arial", 0, -1, {}, false},
    {"lettersSizeNoSelection", "[Arial:abc]X", true, "Arial", 0, -1, {}, false},
    {"zeroSizeNoSelection", "[Arial:0]X", true, "Arial", 0, -1, {}, false},
    {"smallSizeNoSelection", "[Arial:0.4]X", true, "Arial", 0.4f, -1, {}, false},
    {"size73BoxOverPreview", "[Arial:73]X", true, "Arial", 73, -1, {"Erreur n°380"}, true},
    {"size72Point5BoxOverPreview",
     "[Arial:72.5]X",
     true,
     "Arial",
     72.5f,
     -1,
     {"Erreur n°380"},
     true},
    {"negativeSizeBoxOverPreview", "[Arial:-3]X", true, "Arial", -3, -1, {"Erreur n°380"}, true},
    {"size3000BoxOverPreview", "[Arial:3000]X", true, "Arial", 3000, -1, {"Erreur n°380"}, true},
    // 40000 is beyond a 16-bit entry number, and 0.4 times it beyond any font.
    {"hugeSizeOverflow",
     "[Arial:40000]X",
     true,
     "Arial",
     40000,
     -1,
     {"Erreur n°380", "Erreur n°6"},
     true},
    {"closingBracketFirst", "]x[a:b]", false, "", 0, -1, {"Erreur n°5"}, false},
    {"interiorWithoutColon", "[abc]x[d:e]", false, "", 0, -1, {"Erreur n°5"}, false},
    {"sizeBeyondSingle", "[Arial:1e39]X", false, "", 0, -1, {"Erreur n°6"}, false},
};

class StartUp : public FolionTest, public testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, SelectionsAndBoxes) {
    const StartCase& c = GetParam();
    auto* apercu = openJob(c.content);
    ASSERT_EQ(apercu != nullptr, c.opens);
    ASSERT_EQ(recorder.messages().size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
        const auto& box = recorder.messages()[i];
        EXPECT_EQ(box.title, c.boxes[i]);
        EXPECT_EQ(box.icon, glw::kIconCritical);
        // The number is read back from the title: "Erreur n°380" minus its prefix leaves "380", so
        // the box text must be errorDescription(380).
        const int number = std::stoi(c.boxes[i].substr(std::string("Erreur n°").size()));
        EXPECT_EQ(box.text, glw::errorDescription(number));
    }
    if (!c.boxes.empty()) {
        // Only the last box is checked against the preview's visibility, so in the 380-then-6 row
        // it is the error 6 box that must come over the preview.
        EXPECT_EQ(recorder.messages().back().previewVisible, c.boxOverPreview);
    }
    if (!apercu) return;
    // Whatever the header, the preview starts at zoom 0.4, shown as 40%, with the first entry of
    // Combo1 selected.
    EXPECT_EQ(apercu->pageZoom, 0.4);
    EXPECT_EQ(apercu->Combo1()->currentIndex(), 0);
    EXPECT_EQ(apercu->Combo2()->currentIndex(), c.listIndex);
    EXPECT_EQ(apercu->formPage()->sFontName.toStdString(), c.font);
    // sSize keeps the parsed size even when no list entry matches it, as the 0.4 and 3000 rows
    // show.
    EXPECT_EQ(apercu->formPage()->sSize, c.size);
    EXPECT_EQ(apercu->formPage()->dTailleX, 21);
    EXPECT_EQ(apercu->Label2()->text(), "40%");
    EXPECT_TRUE(apercu->formPage()->isVisible());
}

GLW_TEST_TABLE(StartUp, kStarts);

TEST_F(FolionTest, EmptyJobShowsAnEmptyPage) {
    auto* apercu = openJob("");
    ASSERT_NE(apercu, nullptr);
    const QImage& page = apercu->formPage()->Picture1()->image();
    ASSERT_FALSE(page.isNull());
    // Every pixel must be pure white; ASSERT stops at the first pixel that is not and prints its
    // x,y.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ASSERT_EQ(page.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

// Paths that name no ordinary file end the program without a word and leave
// whatever they name alone.
TEST_F(FolionTest, NoUsableFileEndsSilently) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder"));
    glw::test::writeFile(dir.file(".hidden"), "[Arial:9]x");
    // A named pipe: a path that exists but is not a regular file.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    glw::test::writeFile(dir.file("job.txt"), "x");
    // Each command line must make Main return false with no box and no preview. "   " trims to
    // nothing, and the "extra" word makes a path that does not exist, so job.txt stays in place.
    const std::vector<QStringList> commandLines = {
        {},
        {"   "},
        {QString::fromStdString(dir.file("missing.txt"))},
        {QString::fromStdString(dir.file("folder"))},
        {QString::fromStdString(dir.file(".hidden"))},
        {QString::fromStdString(dir.file("pipe"))},
        // A second word becomes part of the path.
        {QString::fromStdString(dir.file("job.txt")), "extra"},
    };
    // The recorder is checked only after the loop, so a box from any of the seven runs fails the
    // test.
    for (const auto& args : commandLines) {
        EXPECT_FALSE(glw::print::Main(args)) << args.join(' ').toStdString();
        EXPECT_EQ(glw::print::MDIFormApercu::current(), nullptr);
    }
    EXPECT_TRUE(recorder.messages().empty());
    EXPECT_TRUE(std::filesystem::exists(dir.file("folder")));
    EXPECT_TRUE(std::filesystem::exists(dir.file(".hidden")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("pipe")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("job.txt")));
}

TEST_F(FolionTest, QuotedPathWithBlanksOpensAndIsDeleted) {
    TempDir dir;
    const std::string path = dir.file("mon travail.txt");
    glw::test::writeFile(path, "[Arial:9]bonjour\r\n");
    // jobPathOf strips the surrounding quotes. The file is gone once Main returns true, and sTxt
    // holds only the text after the header.
    ASSERT_TRUE(glw::print::Main({QString::fromStdString("\"" + path + "\"")}));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(glw::print::MDIFormApercu::current()->formPage()->sTxt, "bonjour\r\n");
}

TEST_F(FolionTest, WordsOfThePathAreJoined) {
    TempDir dir;
    const std::string path = dir.file("a b.txt");
    glw::test::writeFile(path, "x");
    // The two arguments, joined by one blank, name "a b.txt".
    ASSERT_TRUE(glw::print::Main({QString::fromStdString(dir.file("a")), "b.txt"}));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A link given as the job file is the job file: the link goes, what it
// points to stays.
TEST_F(FolionTest, LinkIsDeletedNotItsTarget) {
    TempDir dir;
    glw::test::writeFile(dir.file("target.txt"), "texte");
    std::filesystem::create_symlink(dir.file("target.txt"), dir.file("job.txt"));
    ASSERT_TRUE(glw::print::Main({QString::fromStdString(dir.file("job.txt"))}));
    // The test uses is_symlink rather than exists, because exists would follow the link and the
    // target is still there.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("job.txt")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("target.txt")));
    EXPECT_EQ(glw::print::MDIFormApercu::current()->formPage()->sTxt, "texte");
}

// A folder whose entries cannot be removed: read-only for a user, immutable
// for root (who may delete in any folder otherwise). Undone when it goes.
class UndeletableFolder {
public:
    // For an ordinary user, mode 0500 takes away write permission on the folder, so its entries
    // cannot be unlinked. Root ignores that permission, so the immutable flag is set instead.
    explicit UndeletableFolder(const std::string& path) : path_(path) {
        if (geteuid() != 0) {
            made_ = chmod(path.c_str(), 0500) == 0;
            return;
        }
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        // The comma expression adds the flag to the copy and writes it back only when reading the
        // flags succeeded. made_ is false if the open or either ioctl fails, and the test then
        // skips.
        made_ = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0) close(fd);
    }
    // Only root's immutable flag is cleared here, so that the folder can be removed afterwards.
    ~UndeletableFolder() {
        if (geteuid() != 0) return;
        const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) close(fd);
    }
    bool made() const { return made_; }

private:
    std::string path_;
    bool made_ = false;
};

TEST_F(FolionTest, JobThatCannotBeDeletedIsReportedAndNotShown) {
    TempDir dir;
    const std::string path = dir.file("ro/job.txt");
    std::filesystem::create_directory(dir.file("ro"));
    glw::test::writeFile(path, "x");
    // It is declared after its TempDir, so it is destroyed first and the flag is cleared before
    // the folder is removed.
    UndeletableFolder folder(dir.file("ro"));
    if (!folder.made()) GTEST_SKIP() << "this file system cannot keep a folder from changes";
    // The job can be read but not removed: Main returns false, reports error 70 once and opens no
    // preview.
    EXPECT_FALSE(glw::print::Main({QString::fromStdString(path)}));
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].title, "Erreur n°70");
    EXPECT_EQ(recorder.messages()[0].text, "Permission refusée");
    EXPECT_EQ(glw::print::MDIFormApercu::current(), nullptr);
}

TEST_F(FolionTest, BinaryJobOpensAndIsDeleted) {
    // A fixed seed feeds the same 200000 bytes on every run; each char keeps the low byte of a
    // 32-bit draw.
    std::mt19937 random(6);
    std::string bytes(200000, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    // Random bytes hold "[", ":" and "]" in that order and are taken for a
    // header: the preview opens, or the header is reported as unparsable.
    auto* apercu = openJob(bytes);
    // Only a failed open is checked; a preview that opens passes with no further checks.
    if (!apercu) {
        ASSERT_FALSE(recorder.messages().empty());
        EXPECT_EQ(recorder.messages()[0].title, "Erreur n°5");
    }
}

TEST_F(FolionTest, HugeJobOpens) {
    // 119 '#' plus CR LF make 121-byte lines. Appending stops at the first size of at least 24 <<
    // 20 = 25165824 bytes, which is 207983 lines, or 25165943 bytes.
    std::string line(119, '#');
    line += "\r\n";
    std::string bytes;
    bytes.reserve(24 << 20);
    while (bytes.size() < (24u << 20))
        bytes += line;
    auto* apercu = openJob(bytes);
    ASSERT_NE(apercu, nullptr);
    // The content has no header and is all ASCII, so sTxt holds one character per byte.
    EXPECT_EQ(apercu->formPage()->sTxt.size(), static_cast<qsizetype>(bytes.size()));
    EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(FolionTest, NoPrinterWarnsAndCloses) {
    // This source returns no printer names, which makes the system look as if it has no printers.
    glw::print::setPrinterNamesSource([] { return QStringList(); });
    EXPECT_EQ(openJob("[Arial:9]x"), nullptr);
    // The preview is checked as gone only after pending events have run.
    glw::test::processEvents();
    EXPECT_EQ(glw::print::MDIFormApercu::current(), nullptr);
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, "Aucune imrimante trouvée !");
    EXPECT_EQ(recorder.messages()[0].title, "Aperçu avant impression");
    EXPECT_EQ(recorder.messages()[0].icon, glw::kIconExclamation);
}

// With no CUPS reachable the system's printer list is empty. The case runs
// in a child process whose CUPS client points at a server that is not there.
TEST_F(FolionTest, DISABLED_NoCupsReachableChild) {
    // This case runs only in the child started by FolionProgram.NoCupsReachable, which sets
    // CUPS_SERVER; the DISABLED_ prefix keeps it out of normal runs.
    ASSERT_TRUE(qEnvironmentVariableIsSet("CUPS_SERVER"));
    // An empty source goes back to the system's own printer list, which here comes from a CUPS
    // server that cannot be reached.
    glw::print::setPrinterNamesSource({});
    EXPECT_EQ(openJob("x"), nullptr);
    glw::test::processEvents();
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Aucune imrimante trouvée !"});
}

TEST(FolionProgram, NoCupsReachable) {
    glw::test::TempDir dir;
    // The child is this same test binary, filtered down to the disabled case, with CUPS_SERVER
    // pointing at a socket path in an empty folder.
    auto r = glw::test::runProgram(glw::test::binFolder() + "folion_tests",
                                   {"--gtest_filter=FolionTest.DISABLED_NoCupsReachableChild",
                                    "--gtest_also_run_disabled_tests"},
                                   {{"CUPS_SERVER", dir.file("no-cups.sock")}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // A filter that matched no test would also give exit status 0, so the output must also show
    // one passed test.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

// folion that cannot reach the display (the toolkit ends it) has read and
// deleted its job first: nothing stays in the temporary folder.
struct UnreachableCase {
    const char* name;
    std::map<std::string, std::string> env;
};

class FolionUnreachable : public testing::TestWithParam<UnreachableCase> {};

TEST_P(FolionUnreachable, DeletesItsJobAndFails) {
    // If a socket for display :99 exists, the child could reach a display and the case would not
    // hold.
    if (std::filesystem::exists("/tmp/.X11-unix/X99")) GTEST_SKIP() << "an X server listens on :99";
    TempDir dir, runtime;
    const std::string job = dir.file("glw-print-test.txt");
    glw::test::writeFile(job, "[Arial:9]AB\r\n");
    auto env = GetParam().env;
    // Each child gets a fresh runtime folder.
    env.emplace("XDG_RUNTIME_DIR", runtime.path());
    const auto r = glw::test::runProgram(glw::test::binFolder() + "folion", {job}, env, {}, 30);
    EXPECT_NE(r.status, 0) << r.err;
    // Even though the child fails, the job must be gone and nothing else may be left in its
    // folder.
    EXPECT_FALSE(std::filesystem::exists(job));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// staleDisplay blanks the Wayland and platform variables, so only DISPLAY :99 is tried; the second
// row names a platform plugin that cannot be loaded.
const UnreachableCase kUnreachable[] = {
    {"staleDisplay", {{"DISPLAY", ":99"}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}},
    {"platformThatCannotLoad", {{"DISPLAY", ":99"}, {"QT_QPA_PLATFORM", "inexistante"}}},
};
GLW_TEST_TABLE(FolionUnreachable, kUnreachable);

TEST(FolionProgram, WithoutJobEndsAtOnceWithoutAWord) {
    glw::test::TempDir dir;
    // No argument, a missing file and a folder: each must exit with status 0 and print nothing on
    // either stream.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {dir.file("missing.txt")}, {dir.path()}}) {
        auto r = glw::test::runProgram(glw::test::binFolder() + "folion", args,
                                       {{"XDG_RUNTIME_DIR", dir.path()}}, {}, 30);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

} // namespace

namespace {

// A job file of 300 MB (sparse: it takes no room on the disk) is deleted
// unread and reported as out of memory; no preview opens.
TEST_F(FolionTest, JobOverTheSizeBoundIsDeletedUnread) {
    TempDir dir;
    const std::string path = dir.file("job.txt");
    glw::test::writeFile(path, "[Arial:12]X");
    // resize_file extends the file to 300 << 20 = 314572800 bytes without writing them.
    std::filesystem::resize_file(path, uintmax_t{300} << 20);
    // Main returns false, the file is removed without being read, one error 7 box comes and no
    // preview opens.
    EXPECT_FALSE(glw::print::Main({QString::fromStdString(path)}));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].title, "Erreur n°7");
    EXPECT_EQ(glw::print::MDIFormApercu::current(), nullptr);
}

} // namespace
