/*
 * Tests OutputFile, which writes new content, usually under a hidden name starting with .glw, and
 * puts it in place on commit, and OutputBatch, which holds committed files until a single publish.
 * Each table case builds a scene in a TempDir and writes through replace(), as another user when
 * the case asks. It then checks contents, modes, links and inodes, and that no hidden name is left
 * behind. Further tests cover descriptor names, a kill in the middle of a write, the sync count
 * per run, full disks through SmallDisk, and refuseSameFile.
 */
#include "glw/errors.h"
#include "glw/output_file.h"
#include "testsupport.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using glw::test::readFile;
using glw::test::TempDir;
using glw::test::writeFile;

// The uid and gid a root run drops to.
constexpr uid_t kNobody = 65534;

// Uses EXPECT rather than ASSERT because it must return a value; a failed stat reports the path
// and yields a zeroed struct.
struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so
// a regular file with mode 0640 compares equal to 0640.
mode_t modeOf(const std::string& path) {
    return statOf(path).st_mode & 07777;
}

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Uses lstat, not stat, so a dangling link still counts as present.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// umask can only be read by setting it, so a placeholder mask is set and the old mask restored at
// once.
mode_t currentUmask() {
    const mode_t old = ::umask(022);
    ::umask(old);
    return old;
}

// Names the writer left in a folder (its temporary names start with ".glw").
std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> out;
    // rfind with a start position of 0 only tests whether the name begins with .glw.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind(".glw", 0) == 0) out.push_back(e.path());
    return out;
}

// Runs fn in a child process; as root the child first becomes "nobody", so
// that permissions the test sets up really hold. Answers the child's status.
int runAsUser(const std::function<int()>& fn) {
    // The child drops the group before the user, because once the uid is nobody, setgid is no
    // longer allowed; exit status 90 reports a failed drop.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(90);
        int status = 0;
        try {
            status = fn();
        } catch (const glw::BasicError& e) {
            // An exit status carries only 8 bits, so the error number is masked: 53 stays 53, but
            // 321 would arrive as 65.
            status = e.number() & 0xff;
        } catch (...) {
            status = 91;
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal answers 128 plus the signal number, the way shells report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Makes path belong to the user runAsUser runs as.
void giveToUser(const std::string& path) {
    // This applies only as root, where the child runs as nobody; otherwise the file already
    // belongs to the user who runs both sides. lchown changes a link itself, not the file it
    // names.
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0);
    }
}

// Writes bytes through an OutputFile and commits (or not); answers the
// error number, 0 when all went well.
int replace(const std::string& target, const std::string& bytes, bool commit,
            glw::OutputFile::Naming naming = glw::OutputFile::Naming::User) {
    // When commit is false, the OutputFile is destroyed uncommitted, and the cases check that the
    // target is left untouched. A throw from the constructor, write or commit becomes the returned
    // error number.
    try {
        glw::OutputFile out(target, naming);
        out.write(bytes);
        if (commit) out.commit();
        return 0;
    } catch (const glw::BasicError& e) {
        return e.number();
    }
}

struct ReplaceCase {
    const char* name;
    // Builds the scene in dir; answers the target to write.
    std::function<std::string(const TempDir& dir)> setUp;
    bool commit;
    bool asUser; // written by an unprivileged user (as root: "nobody")
    int error;   // 0: success
    // Checks what is there afterwards.
    std::function<void(const TempDir& dir)> check;
    // Who named the target.
    glw::OutputFile::Naming naming = glw::OutputFile::Naming::User;
};

// kOld is longer than kNew, so an in-place write that did not truncate would leave a visible tail.
const std::string kNew = "new bytes\r\n";
const std::string kOld = "the old bytes, longer than the new ones\r\n";

const ReplaceCase kReplaceCases[] = {
    {"newFile", [](const TempDir& d) { return d.file("new.txt"); }, true, false, 0,
     [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("new.txt")), kNew);
         // A new file gets 0666 minus the umask, as a plain creation would; with a umask of 022
         // that is 0644.
         EXPECT_EQ(modeOf(d.file("new.txt")), 0666 & ~currentUmask());
     }},
    {"existingFileShorterContent",
     [](const TempDir& d) {
         writeFile(d.file("t.txt"), kOld);
         return d.file("t.txt");
     },
     true, false, 0, [](const TempDir& d) { EXPECT_EQ(readFile(d.file("t.txt")), kNew); }},
    {"relativeName",
     [](const TempDir& d) {
         writeFile(d.file("t.txt"), kOld);
         // The working directory changes here, and the test body restores it afterwards.
         EXPECT_EQ(::chdir(d.path().c_str()), 0);
         return std::string("t.txt");
     },
     true, false, 0, [](const TempDir& d) { EXPECT_EQ(readFile(d.file("t.txt")), kNew); }},
    {"symlinkStaysALink",
     [](const TempDir& d) {
         std::filesystem::create_directory(d.file("real"));
         writeFile(d.file("real/t.txt"), kOld);
         ::chmod(d.file("real/t.txt").c_str(), 0640);
         std::filesystem::create_symlink("real/t.txt", d.file("link.txt"));
         return d.file("link.txt");
     },
     true, false, 0,
     [](const TempDir& d) {
         // The link is kept and the file it names is rewritten with its mode 0640, with no hidden
         // name left beside that file.
         EXPECT_TRUE(isLink(d.file("link.txt")));
         EXPECT_EQ(std::filesystem::read_symlink(d.file("link.txt")), "real/t.txt");
         EXPECT_EQ(readFile(d.file("real/t.txt")), kNew);
         EXPECT_EQ(modeOf(d.file("real/t.txt")), 0640u);
         EXPECT_TRUE(leftovers(d.file("real")).empty());
     }},
    {"danglingSymlinkCreatesWhatItNames",
     [](const TempDir& d) {
         std::filesystem::create_symlink("missing.txt", d.file("link.txt"));
         return d.file("link.txt");
     },
     true, false, 0,
     [](const TempDir& d) {
         EXPECT_TRUE(isLink(d.file("link.txt")));
         // A dangling link makes the writer create the file the link names, in the link's folder.
         EXPECT_EQ(readFile(d.file("missing.txt")), kNew);
     }},
    {"hardLinksKept",
     [](const TempDir& d) {
         writeFile(d.file("a.txt"), kOld);
         std::filesystem::create_hard_link(d.file("a.txt"), d.file("b.txt"));
         return d.file("a.txt");
     },
     true, false, 0,
     [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("a.txt")), kNew);
         EXPECT_EQ(readFile(d.file("b.txt")), kNew);
         // Both names still share one inode, so the file was rewritten rather than replaced by a
         // new one.
         EXPECT_EQ(statOf(d.file("a.txt")).st_ino, statOf(d.file("b.txt")).st_ino);
     }},
    {"mode600Kept",
     [](const TempDir& d) {
         writeFile(d.file("t.txt"), kOld);
         ::chmod(d.file("t.txt").c_str(), 0600);
         return d.file("t.txt");
     },
     true, false, 0,
     [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("t.txt")), kNew);
         EXPECT_EQ(modeOf(d.file("t.txt")), 0600u);
     }},
    {"readOnlyFolderWritableTargetWrittenInPlace",
     [](const TempDir& d) {
         ::chmod(d.path().c_str(), 0755);
         // The temporary folder is opened to nobody, who gets the 0666 file inside a 0555 folder.
         // No new name can be made there, so the file is written in place.
         std::filesystem::create_directory(d.file("ro"));
         writeFile(d.file("ro/t.txt"), kOld);
         ::chmod(d.file("ro/t.txt").c_str(), 0666);
         giveToUser(d.file("ro/t.txt"));
         ::chmod(d.file("ro").c_str(), 0555);
         return d.file("ro/t.txt");
     },
     true, true, 0,
     [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("ro/t.txt")), kNew);
         EXPECT_EQ(modeOf(d.file("ro/t.txt")), 0666u);
     }},
    {"readOnlyFolderNewFileRefused",
     [](const TempDir& d) {
         ::chmod(d.path().c_str(), 0755);
         std::filesystem::create_directory(d.file("ro"));
         ::chmod(d.file("ro").c_str(), 0555);
         // Nothing can be created in a 0555 folder, so a new file there is refused with permission
         // denied.
         return d.file("ro/t.txt");
     },
     true, true, glw::kPermissionDenied,
     [](const TempDir& d) { EXPECT_FALSE(exists(d.file("ro/t.txt"))); }},
    {"readOnlyTargetNotReplaced",
     [](const TempDir& d) {
         ::chmod(d.path().c_str(), 0777);
         // Here the folder lets nobody create names, but the target is read-only for its owner
         // nobody, so it is refused rather than replaced by a rename.
         writeFile(d.file("t.txt"), kOld);
         ::chmod(d.file("t.txt").c_str(), 0444);
         giveToUser(d.file("t.txt"));
         return d.file("t.txt");
     },
     true, true, glw::kPermissionDenied,
     [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("t.txt")), kOld);
         EXPECT_EQ(modeOf(d.file("t.txt")), 0444u);
     }},
    {"otherOwnersFileInSharedFolderWrittenInPlace",
     [](const TempDir& d) {
         ::chmod(d.path().c_str(), 0777);
         writeFile(d.file("t.txt"), kOld);
         ::chmod(d.file("t.txt").c_str(), 0666);
         // The file belongs to the test runner and anyone may write it. Written in place by the
         // other user, it keeps its owner, the parent's effective uid.
         return d.file("t.txt");
     },
     true, true, 0,
     [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("t.txt")), kNew);
         EXPECT_EQ(statOf(d.file("t.txt")).st_uid, ::geteuid());
     }},
    {"deviceNodeWrittenNeverDeleted", [](const TempDir&) { return std::string("/dev/null"); }, true,
     false, 0, [](const TempDir&) { EXPECT_TRUE(S_ISCHR(statOf("/dev/null").st_mode)); }},
    {"fullDeviceFailsAndStays", [](const TempDir&) { return std::string("/dev/full"); }, true,
     false, glw::kDiskFull,
     [](const TempDir&) { EXPECT_TRUE(S_ISCHR(statOf("/dev/full").st_mode)); }},
    {"name255Bytes",
     [](const TempDir& d) {
         // 251 letters plus .txt make a 255-byte name, the longest single name most Linux file
         // systems accept.
         const std::string name = d.file(std::string(251, 'n') + ".txt");
         writeFile(name, kOld);
         return name;
     },
     true, false, 0,
     [](const TempDir& d) { EXPECT_EQ(readFile(d.file(std::string(251, 'n') + ".txt")), kNew); }},
    {"missingFolder", [](const TempDir& d) { return d.file("none/t.txt"); }, true, false,
     glw::kPathNotFound, [](const TempDir& d) { EXPECT_FALSE(exists(d.file("none"))); }},
    {"targetIsAFolder",
     [](const TempDir& d) {
         // A folder given as the target is refused with kPathFileAccess and stays a folder.
         std::filesystem::create_directory(d.file("sub"));
         return d.file("sub");
     },
     true, false, glw::kPathFileAccess,
     [](const TempDir& d) { EXPECT_TRUE(std::filesystem::is_directory(d.file("sub"))); }},
    {"uncommittedLeavesOldBytes",
     [](const TempDir& d) {
         writeFile(d.file("t.txt"), kOld);
         return d.file("t.txt");
     },
     false, false, 0, [](const TempDir& d) { EXPECT_EQ(readFile(d.file("t.txt")), kOld); }},
    {"uncommittedHardLinkLeavesOldBytes",
     [](const TempDir& d) {
         // The other hard link still reads the old bytes, so nothing reaches the shared inode
         // before commit.
         writeFile(d.file("a.txt"), kOld);
         std::filesystem::create_hard_link(d.file("a.txt"), d.file("b.txt"));
         return d.file("a.txt");
     },
     false, false, 0, [](const TempDir& d) { EXPECT_EQ(readFile(d.file("b.txt")), kOld); }},
    {"uncommittedNewFileLeavesNothing", [](const TempDir& d) { return d.file("t.txt"); }, false,
     false, 0, [](const TempDir& d) { EXPECT_FALSE(exists(d.file("t.txt"))); }},
    // Names the program makes: a link there is never followed, the file it
    // names never written.
    {"madeNameNewFile", [](const TempDir& d) { return d.file("new.txt"); }, true, false, 0,
     [](const TempDir& d) { EXPECT_EQ(readFile(d.file("new.txt")), kNew); },
     glw::OutputFile::Naming::Program},
    {"madeNameExistingFileReplaced",
     [](const TempDir& d) {
         writeFile(d.file("t.txt"), kOld);
         ::chmod(d.file("t.txt").c_str(), 0640);
         return d.file("t.txt");
     },
     true, false, 0,
     [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("t.txt")), kNew);
         EXPECT_EQ(modeOf(d.file("t.txt")), 0640u);
     },
     glw::OutputFile::Naming::Program},
    {"madeNameSymlinkRefused",
     [](const TempDir& d) {
         // With Naming::Program, a link at the name is refused and the file it points to keeps its
         // bytes.
         writeFile(d.file("victim.txt"), kOld);
         std::filesystem::create_symlink("victim.txt", d.file("link.txt"));
         return d.file("link.txt");
     },
     true, false, glw::kPathFileAccess,
     [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("victim.txt")), kOld);
         EXPECT_TRUE(isLink(d.file("link.txt")));
     },
     glw::OutputFile::Naming::Program},
    {"madeNameDanglingSymlinkRefused",
     [](const TempDir& d) {
         // A dangling link is refused too, so the missing file is not created.
         std::filesystem::create_symlink("missing.txt", d.file("link.txt"));
         return d.file("link.txt");
     },
     true, false, glw::kPathFileAccess,
     [](const TempDir& d) {
         EXPECT_FALSE(exists(d.file("missing.txt")));
         EXPECT_TRUE(isLink(d.file("link.txt")));
     },
     glw::OutputFile::Naming::Program},
    {"madeNameHardLinkReplacedAloneTheOtherKept",
     [](const TempDir& d) {
         // Unlike a target the user named, a program-named hard link is replaced alone. Afterwards
         // the two names hold different inodes, and the other name keeps the old bytes.
         writeFile(d.file("victim.txt"), kOld);
         std::filesystem::create_hard_link(d.file("victim.txt"), d.file("t.txt"));
         return d.file("t.txt");
     },
     true, false, 0,
     [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("t.txt")), kNew);
         EXPECT_EQ(readFile(d.file("victim.txt")), kOld);
         EXPECT_NE(statOf(d.file("t.txt")).st_ino, statOf(d.file("victim.txt")).st_ino);
     },
     glw::OutputFile::Naming::Program},
    {"madeNameFifoRefusedNotOpened",
     [](const TempDir& d) {
         // A FIFO is refused without being opened; opening one for writing would wait for a
         // reader.
         EXPECT_EQ(::mkfifo(d.file("t.txt").c_str(), 0600), 0);
         return d.file("t.txt");
     },
     true, false, glw::kPathFileAccess,
     [](const TempDir& d) { EXPECT_TRUE(S_ISFIFO(statOf(d.file("t.txt")).st_mode)); },
     glw::OutputFile::Naming::Program},
    {"madeNameUncommittedLeavesOldBytes",
     [](const TempDir& d) {
         writeFile(d.file("t.txt"), kOld);
         return d.file("t.txt");
     },
     false, false, 0, [](const TempDir& d) { EXPECT_EQ(readFile(d.file("t.txt")), kOld); },
     glw::OutputFile::Naming::Program},
};

class Replace : public testing::TestWithParam<ReplaceCase> {};

TEST_P(Replace, LeavesTheExpectedFile) {
    const auto& c = GetParam();
    // Saved because a case may chdir into its temporary folder.
    const std::string cwd = std::filesystem::current_path();
    TempDir dir;
    const std::string target = c.setUp(dir);
    // A case run as another user goes through a child process, and its error number comes back as
    // the exit status.
    const int error = c.asUser
                          ? runAsUser([&] { return replace(target, kNew, c.commit, c.naming); })
                          : replace(target, kNew, c.commit, c.naming);
    EXPECT_EQ(error, c.error);
    c.check(dir);
    // Only the top of the temporary folder is searched for hidden names.
    EXPECT_TRUE(leftovers(dir.path()).empty());
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

GLW_TEST_TABLE(Replace, kReplaceCases);

TEST(OutputFile, ErrorsNameTheFileAsGiven) {
    TempDir dir;
    try {
        glw::OutputFile out(dir.file("none/t.txt"));
        FAIL() << "no error";
    } catch (const glw::BasicError& e) {
        // The message is the French text for a missing path, followed by the target exactly as the
        // caller wrote it.
        EXPECT_EQ(std::string(e.what()), "Chemin d'accès introuvable : " + dir.file("none/t.txt"));
    }
}

TEST(OutputFile, TellsWhetherItReplacesAFile) {
    TempDir dir;
    writeFile(dir.file("old.txt"), kOld);
    EXPECT_TRUE(glw::OutputFile(dir.file("old.txt")).replacesExisting());
    EXPECT_FALSE(glw::OutputFile(dir.file("new.txt")).replacesExisting());
    // A device is written through in place, while an ordinary file is not.
    EXPECT_TRUE(glw::OutputFile("/dev/null").writesThrough());
    EXPECT_FALSE(glw::OutputFile(dir.file("old.txt")).writesThrough());
}

TEST(OutputFile, ANamedDescriptorIsWrittenAtItsOffsetNeverReplaced) {
    TempDir dir;
    writeFile(dir.file("log.txt"), "first\n");
    const int fd = ::open(dir.file("log.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const ino_t inode = statOf(dir.file("log.txt")).st_ino;
    // /dev/fd/N and /proc/self/fd/N both name the open descriptor. Each is written through at the
    // descriptor's offset, here the end of the file because of O_APPEND.
    for (const std::string name : {"/dev/fd/", "/proc/self/fd/"}) {
        glw::OutputFile out(name + std::to_string(fd));
        EXPECT_TRUE(out.writesThrough());
        out.write("more\n");
        out.commit();
    }
    ::close(fd);
    EXPECT_EQ(readFile(dir.file("log.txt")), "first\nmore\nmore\n");
    // "more" appears twice and the inode is unchanged, so the file was appended to and never
    // replaced.
    EXPECT_EQ(statOf(dir.file("log.txt")).st_ino, inode);
}

TEST(OutputFile, KilledMidWriteLeavesTheOldFileAndNoTrace) {
    TempDir dir;
    writeFile(dir.file("t.txt"), kOld);
    const pid_t pid = ::fork();
    if (pid == 0) {
        glw::OutputFile out(dir.file("t.txt"));
        out.write(std::string(100000, 'x'));
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child must have died from the signal without reaching _exit(0). No destructor ran in the
    // child, yet the target keeps its old bytes and no hidden name remains.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readFile(dir.file("t.txt")), kOld);
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(OutputFile, ThePathIsWhereTheBytesGo) {
    // A caller that hands the path to a library which opens it itself.
    TempDir dir;
    writeFile(dir.file("t.txt"), kOld);
    glw::OutputFile out(dir.file("t.txt"));
    // Before commit, path() names a separate file, so bytes written there leave the target's old
    // content in view.
    writeFile(out.path(), "through the path");
    EXPECT_EQ(readFile(dir.file("t.txt")), kOld);
    out.commit();
    EXPECT_EQ(readFile(dir.file("t.txt")), "through the path");
}

TEST(OutputFile, WriteFileSafelyReplaces) {
    TempDir dir;
    writeFile(dir.file("t.ini"), kOld);
    glw::writeFileSafely(dir.file("t.ini"), "[General]\n");
    EXPECT_EQ(readFile(dir.file("t.ini")), "[General]\n");
}

// ---- Batches: one sync for the outputs of a run ----

// A file of the batch, written and committed: it waits for the batch.
void commitIn(glw::OutputBatch& batch, const std::string& target, const std::string& bytes) {
    glw::OutputFile out(target, glw::OutputFile::Naming::Program, &batch);
    out.write(bytes);
    out.commit();
}

struct SyncCase {
    const char* name;
    int files;
    int folders;    // the files spread over this many folders
    bool batch;     // through an OutputBatch, or one OutputFile each
    uint64_t syncs; // what the run asks for
};

// One file alone: its bytes and its folder. A batch: one sync of the file
// system for every file's bytes, then one per folder for the names.
const SyncCase kSyncCases[] = {
    {"oneFileAlone", 1, 1, false, 2},
    {"threeHundredFilesAlone", 300, 1, false, 600},
    {"batchOfOne", 1, 1, true, 2},
    {"batchOfThreeHundred", 300, 1, true, 2},
    {"batchOverTwoFolders", 300, 2, true, 3},
    {"emptyBatch", 0, 1, true, 0},
};

class SyncCount : public testing::TestWithParam<SyncCase> {};

TEST_P(SyncCount, IsPinned) {
    const SyncCase& c = GetParam();
    TempDir dir;
    for (int f = 1; f < c.folders; ++f)
        std::filesystem::create_directory(dir.file("sub" + std::to_string(f)));
    // Files go round-robin over the folders: with two folders, even i stay in the top folder and
    // odd i go to sub1.
    auto nameOf = [&](int i) {
        const int folder = i % c.folders;
        return folder == 0 ? dir.file("f" + std::to_string(i))
                           : dir.file("sub" + std::to_string(folder) + "/f" + std::to_string(i));
    };
    // Half the names hold an older file.
    for (int i = 0; i < c.files; i += 2)
        writeFile(nameOf(i), kOld);
    // outputSyncs counts for the whole process, so only the difference over this run is compared.
    const uint64_t before = glw::outputSyncs();
    if (c.batch) {
        glw::OutputBatch batch;
        for (int i = 0; i < c.files; ++i)
            commitIn(batch, nameOf(i), "frame " + std::to_string(i));
        // Every committed file is waiting, and none has reached its target yet.
        EXPECT_EQ(batch.waiting(), static_cast<size_t>(c.files));
        batch.publish();
    } else {
        for (int i = 0; i < c.files; ++i)
            glw::writeFileSafely(nameOf(i), "frame " + std::to_string(i));
    }
    // For example, 300 files written alone sync twice each, 600 in all. Batched in one folder, one
    // sync covers all the bytes and one covers the folder, 2 in all. Spread over two folders the
    // batch needs 3, and an empty batch syncs nothing.
    EXPECT_EQ(glw::outputSyncs() - before, c.syncs);
    for (int i = 0; i < c.files; ++i)
        EXPECT_EQ(readFile(nameOf(i)), "frame " + std::to_string(i));
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

GLW_TEST_TABLE(SyncCount, kSyncCases);

TEST(OutputBatch, TargetsKeepTheirOldBytesUntilPublished) {
    TempDir dir;
    writeFile(dir.file("a"), kOld);
    glw::OutputBatch batch;
    for (const char* name : {"a", "b"})
        commitIn(batch, dir.file(name), std::string("new ") + name);
    EXPECT_EQ(readFile(dir.file("a")), kOld);
    EXPECT_FALSE(exists(dir.file("b")));
    EXPECT_EQ(leftovers(dir.path()).size(), 2u); // complete, waiting under hidden names
    batch.publish();
    EXPECT_EQ(readFile(dir.file("a")), "new a");
    EXPECT_EQ(readFile(dir.file("b")), "new b");
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(OutputBatch, DroppedUnpublishedItLeavesTheFolderAsItWas) {
    TempDir dir;
    writeFile(dir.file("a"), kOld);
    {
        glw::OutputBatch batch;
        commitIn(batch, dir.file("a"), "new a");
        // Not committed: removed by its own destructor, never handed over.
        glw::OutputFile b(dir.file("b"), glw::OutputFile::Naming::Program, &batch);
        b.write("new b");
    }
    // Destroying the unpublished batch also drops the committed a, so both targets are as before
    // and no hidden name stays.
    EXPECT_EQ(readFile(dir.file("a")), kOld);
    EXPECT_FALSE(exists(dir.file("b")));
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

// A link planted at a frame's name while the batch waits is replaced by
// the frame, never written through.
TEST(OutputBatch, ALinkPlantedBeforePublishingIsReplacedNotFollowed) {
    TempDir dir;
    writeFile(dir.file("precious"), kOld);
    glw::OutputBatch batch;
    commitIn(batch, dir.file("frame"), "frame");
    std::filesystem::create_symlink(dir.file("precious"), dir.file("frame"));
    batch.publish();
    EXPECT_FALSE(isLink(dir.file("frame")));
    EXPECT_EQ(readFile(dir.file("frame")), "frame");
    EXPECT_EQ(readFile(dir.file("precious")), kOld);
}

// A folder the user may not write: the file is refused at once, the old
// one and the rest of the batch as they were.
TEST(OutputBatch, AReadOnlyFolderRefusesItsFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "root seul peut jouer un autre utilisateur";
    TempDir dir;
    std::filesystem::create_directory(dir.file("frames"));
    writeFile(dir.file("frames/f1"), kOld);
    // Only the top folder goes to nobody, while frames stays the runner's. Nobody therefore cannot
    // create the hidden file there, and commitIn throws before publish.
    giveToUser(dir.path());
    const int status = runAsUser([&] {
        glw::OutputBatch batch;
        commitIn(batch, dir.file("frames/f1"), "new");
        batch.publish();
        return 0;
    });
    // The child's exit status carries the error number.
    EXPECT_EQ(status, glw::kPermissionDenied);
    EXPECT_EQ(readFile(dir.file("frames/f1")), kOld);
    EXPECT_TRUE(leftovers(dir.file("frames")).empty());
}

TEST(OutputBatch, AFolderGoneBeforePublishingIsNamed) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("frames"));
    glw::OutputBatch batch;
    commitIn(batch, dir.file("frames/f1"), "frame");
    // The folder and the file waiting in it are removed between commit and publish.
    std::filesystem::remove_all(dir.file("frames"));
    try {
        batch.publish();
        ADD_FAILURE() << "published into a folder that is gone";
    } catch (const glw::BasicError& e) {
        // The error message names the folder that has gone.
        EXPECT_NE(std::string(e.what()).find(dir.file("frames")), std::string::npos) << e.what();
    }
}

class FullDisk : public testing::Test {
protected:
    void SetUp() override {
        // SmallDisk may not be available on this machine; the test then skips and gives the
        // reason.
        if (!dir_.available()) GTEST_SKIP() << dir_.why();
    }
    glw::test::SmallDisk dir_;
};

// A batch that runs out of room: the file that did not fit is refused, the
// batch dropped, and every target keeps its old bytes.
TEST_F(FullDisk, ABatchThatDoesNotFitLeavesTheOldFiles) {
    writeFile(dir_.file("a"), kOld);
    writeFile(dir_.file("b"), kOld);
    {
        glw::OutputBatch batch;
        // 600 << 10 is 600 KiB. The first file fits, but the second brings the batch to 1.2 MiB
        // and fails inside commitIn with kDiskFull.
        commitIn(batch, dir_.file("a"), std::string(600 << 10, 'a'));
        try {
            commitIn(batch, dir_.file("b"), std::string(600 << 10, 'b'));
            ADD_FAILURE() << "1.2 MiB written into 1 MiB";
        } catch (const glw::BasicError& e) {
            EXPECT_EQ(e.number(), glw::kDiskFull);
        }
    }
    // Leaving the block dropped the batch, so a never received its new bytes either.
    EXPECT_EQ(readFile(dir_.file("a")), kOld);
    EXPECT_EQ(readFile(dir_.file("b")), kOld);
    EXPECT_TRUE(leftovers(dir_.path()).empty());
}

TEST_F(FullDisk, OldBytesKeptWhetherRenamedOrWrittenInPlace) {
    writeFile(dir_.file("t.txt"), kOld);
    writeFile(dir_.file("a.txt"), kOld);
    std::filesystem::create_hard_link(dir_.file("a.txt"), dir_.file("b.txt"));
    // 2 << 20 is 2 MiB, twice the room. t.txt is an ordinary file, a.txt a hard link that is
    // written in place, and new.txt a name that does not exist yet.
    const std::string big(2 << 20, 'x');
    for (const char* name : {"t.txt", "a.txt", "new.txt"}) {
        SCOPED_TRACE(name);
        try {
            glw::OutputFile out(dir_.file(name));
            out.write(big);
            out.commit();
            ADD_FAILURE() << "2 MiB written into 1 MiB";
        } catch (const glw::BasicError& e) {
            EXPECT_EQ(e.number(), glw::kDiskFull);
            // The message joins the French text for a full disk with the target's path.
            EXPECT_EQ(std::string(e.what()), "Disque plein : " + dir_.file(name));
        }
    }
    EXPECT_EQ(readFile(dir_.file("t.txt")), kOld);
    EXPECT_EQ(readFile(dir_.file("b.txt")), kOld);
    EXPECT_FALSE(exists(dir_.file("new.txt")));
    EXPECT_TRUE(leftovers(dir_.path()).empty());
    // The room is all there again.
    glw::writeFileSafely(dir_.file("t.txt"), std::string(700 << 10, 'y'));
}

struct SameFileCase {
    const char* name;
    // Builds the scene; answers {input, output}.
    std::function<std::pair<std::string, std::string>(const TempDir& dir)> setUp;
    // Whether refuseSameFile must throw for this pair.
    bool refused;
};

// The same file is recognised through the same path, a symlink, .. or a hard link, and by name
// alone when the input does not exist; /dev/null on both sides is allowed.
const SameFileCase kSameFileCases[] = {
    {"samePath",
     [](const TempDir& d) {
         writeFile(d.file("a.bmp"), "BM");
         return std::pair{d.file("a.bmp"), d.file("a.bmp")};
     },
     true},
    {"throughASymlink",
     [](const TempDir& d) {
         writeFile(d.file("a.bmp"), "BM");
         std::filesystem::create_symlink("a.bmp", d.file("l.bmp"));
         return std::pair{d.file("a.bmp"), d.file("l.bmp")};
     },
     true},
    {"throughDotDot",
     [](const TempDir& d) {
         std::filesystem::create_directory(d.file("sub"));
         writeFile(d.file("a.bmp"), "BM");
         return std::pair{d.file("a.bmp"), d.file("sub/../a.bmp")};
     },
     true},
    {"throughAHardLink",
     [](const TempDir& d) {
         writeFile(d.file("a.bmp"), "BM");
         std::filesystem::create_hard_link(d.file("a.bmp"), d.file("b.bmp"));
         return std::pair{d.file("a.bmp"), d.file("b.bmp")};
     },
     true},
    {"missingInputSameName",
     [](const TempDir& d) {
         return std::pair{d.file("a.bmp"), d.file("./a.bmp")};
     },
     true},
    {"differentFiles",
     [](const TempDir& d) {
         writeFile(d.file("a.bmp"), "BM");
         writeFile(d.file("b.bmp"), "BM");
         return std::pair{d.file("a.bmp"), d.file("b.bmp")};
     },
     false},
    {"newOutput",
     [](const TempDir& d) {
         writeFile(d.file("a.bmp"), "BM");
         return std::pair{d.file("a.bmp"), d.file("b.bmp")};
     },
     false},
    {"deviceOnBothSides",
     [](const TempDir&) {
         return std::pair{std::string("/dev/null"), std::string("/dev/null")};
     },
     false},
};

class SameFile : public testing::TestWithParam<SameFileCase> {};

TEST_P(SameFile, IsRefusedNamingBothPaths) {
    TempDir dir;
    const auto [input, output] = GetParam().setUp(dir);
    try {
        glw::refuseSameFile(input, output);
        EXPECT_FALSE(GetParam().refused);
    } catch (const glw::BasicError& e) {
        EXPECT_TRUE(GetParam().refused) << e.what();
        // Refusal is error 55, file already open, and the message names the output first, then the
        // input.
        EXPECT_EQ(e.number(), 55);
        EXPECT_EQ(std::string(e.what()), "Fichier déjà ouvert : le fichier à écrire (" + output +
                                             ") est le fichier à lire (" + input + ")");
    }
}

GLW_TEST_TABLE(SameFile, kSameFileCases);

} // namespace
