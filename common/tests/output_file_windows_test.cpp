// The Windows side of the safe output writer (output_file_windows.cpp),
// run under Wine: whatever was at the target stays whole until commit,
// nothing but the target is left in its folder, and a failure names the
// target with its error number.
#include "glw/errors.h"
#include "glw/output_file.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

using glw::test::readFile;
using glw::test::TempDir;
using glw::test::writeFile;

// The names in a folder.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

DWORD attributesOf(const std::string& path) {
    return ::GetFileAttributesA(path.c_str());
}

// What is at the target before, what the writer does, and what must be
// there afterwards.
struct OutputCase {
    const char* name;
    const char* before; // the target's bytes, nullptr: no file
    bool readOnly;      // the target is read-only
    bool commit;        // committed, or dropped
    int error;          // the error raised, 0 for none
    const char* after;  // the target's bytes afterwards, nullptr: no file
};

const OutputCase kOutputCases[] = {
    {"newName", nullptr, false, true, 0, "new"},
    {"replacesAFile", "old bytes", false, true, 0, "new"},
    {"droppedLeavesTheOldFile", "old bytes", false, false, 0, "old bytes"},
    {"droppedLeavesNoFile", nullptr, false, false, 0, nullptr},
    {"readOnlyTargetStaysAsItWas", "old bytes", true, true, glw::kPermissionDenied, "old bytes"},
};

class WindowsOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(WindowsOutput, KeepsTheOldFileUntilCommit) {
    const OutputCase& c = GetParam();
    TempDir dir;
    const std::string target = dir.file("target.txt");
    if (c.before) writeFile(target, c.before);
    if (c.readOnly) {
        ASSERT_TRUE(::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const int error = glw::test::errorNumberOf([&] {
        glw::OutputFile file(target);
        file.write("new");
        // Nothing changes at the target before commit.
        EXPECT_EQ(c.before ? readFile(target) : std::string(), c.before ? c.before : "");
        if (c.commit) file.commit();
    });
    EXPECT_EQ(error, c.error);
    if (c.after) {
        EXPECT_EQ(readFile(target), c.after);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"target.txt"});
        // A new file is an ordinary one, neither hidden nor read-only.
        if (!c.before) {
            EXPECT_EQ(attributesOf(target) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);
        }
    } else {
        EXPECT_TRUE(namesIn(dir.path()).empty());
    }
    if (c.readOnly) ::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

GLW_TEST_TABLE(WindowsOutput, kOutputCases);

struct TargetErrorCase {
    const char* name;
    const char* target; // in a fresh folder that holds a folder "sub"
    int error;
};

const TargetErrorCase kTargetErrors[] = {
    {"aFolder", "sub", glw::kPathFileAccess},
    {"inAMissingFolder", "none/a.txt", glw::kPathNotFound},
};

class WindowsOutputTarget : public testing::TestWithParam<TargetErrorCase> {};

TEST_P(WindowsOutputTarget, IsRefusedNamingTheTarget) {
    const TargetErrorCase& c = GetParam();
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    const std::string target = dir.file(c.target);
    try {
        glw::OutputFile file(target);
        ADD_FAILURE() << "opened";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), c.error);
        EXPECT_NE(std::string(e.what()).find(" : " + target), std::string::npos) << e.what();
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"sub"});
}

GLW_TEST_TABLE(WindowsOutputTarget, kTargetErrors);

// The files of a batch take their targets' places only when it is
// published; dropped, it leaves the old files and nothing else.
TEST(WindowsOutputBatch, PublishesTogetherOrNotAtAll) {
    for (const bool publish : {false, true}) {
        TempDir dir;
        writeFile(dir.file("a.txt"), "old a");
        {
            glw::OutputBatch batch;
            for (const char* name : {"a.txt", "b.txt"}) {
                glw::OutputFile file(dir.file(name), glw::OutputFile::Naming::Program, &batch);
                file.write(std::string("new ") + name);
                file.commit();
            }
            EXPECT_EQ(batch.waiting(), 2u);
            EXPECT_EQ(readFile(dir.file("a.txt")), "old a");
            EXPECT_FALSE(std::filesystem::exists(dir.file("b.txt")));
            if (publish) batch.publish();
        }
        if (publish) {
            EXPECT_EQ(readFile(dir.file("a.txt")), "new a.txt");
            EXPECT_EQ(readFile(dir.file("b.txt")), "new b.txt");
            EXPECT_EQ(namesIn(dir.path()).size(), 2u);
        } else {
            EXPECT_EQ(readFile(dir.file("a.txt")), "old a");
            EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.txt"});
        }
    }
}

// A link the user names stays a link: the file it reaches gets the new
// bytes, or, where the system cannot tell where the link leads (Wine gives
// the link's own name back), the writer refuses; either way nothing else is
// left beside them. (Wine 8 answers that it made the link but makes none:
// there the test says so and stops.)
TEST(WindowsOutputLink, WritesThroughTheLinkOrRefusesAndKeepsIt) {
    TempDir dir, elsewhere;
    const std::string real = elsewhere.file("real.txt"), link = dir.file("link.txt");
    writeFile(real, "old bytes");
    const auto isLink = [](const std::string& path) {
        const DWORD a = attributesOf(path);
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    };
    if (!::CreateSymbolicLinkA(link.c_str(), real.c_str(), 0) || !isLink(link))
        GTEST_SKIP() << "no symbolic link here (" << ::GetLastError() << ")";
    const int error = glw::test::errorNumberOf([&] {
        glw::OutputFile file(link);
        file.write("new");
        file.commit();
    });
    EXPECT_TRUE(isLink(link));
    if (error == 0) {
        EXPECT_EQ(readFile(real), "new");
    } else {
        EXPECT_EQ(error, glw::kPermissionDenied);
        EXPECT_EQ(readFile(real), "old bytes");
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"link.txt"});
    EXPECT_EQ(namesIn(elsewhere.path()), std::vector<std::string>{"real.txt"});
    // A name the program makes is not followed.
    EXPECT_EQ(
        glw::test::errorNumberOf([&] { glw::OutputFile(link, glw::OutputFile::Naming::Program); }),
        glw::kPermissionDenied);
}

} // namespace
