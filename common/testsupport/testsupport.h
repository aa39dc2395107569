// Helpers shared by the test programs: temporary folders, running a real
// program and capturing what it says, a recording message handler.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glw::test {

// A fresh folder under $TMPDIR, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// A folder on a file system of its own of a few bytes, to fill up: a tmpfs
// mounted on a fresh TempDir (root only). available() is false, with the
// reason in why(), where it cannot be mounted; tests then skip.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& size = "1m");
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool available() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string why_;
};

// Sets environment variables for the life of the object, then restores them.
class ScopedEnv {
public:
    explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& values);
    ~ScopedEnv();

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// ASAN_OPTIONS for a child that talks to a real X server: libxkbcommon-x11
// hands strndup a buffer with no final NUL (legal: strndup stops at its
// length), which AddressSanitizer's strict string checks report. The other
// options stay as they are; without a sanitizer this is empty.
std::string asanOptionsForX11();

struct RunResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
    long peakKiB = 0; // the child's peak resident memory (getrusage), in KiB
};

// The ceiling a memory row asserts, in KiB: limitKiB, or no ceiling (0)
// under AddressSanitizer, whose shadow and quarantine count as the child's.
long memoryCeilingKiB(long limitKiB);

// Runs program with args (no shell), optional extra environment and standard
// input; waits at most timeoutSeconds, then kills it (status 137).
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {},
                     const std::string& input = {}, int timeoutSeconds = 60);

std::string readFile(const std::string& path);

// The number of the glw::BasicError that f raises, 0 when it raises none.
int errorNumberOf(const std::function<void()>& f);
void writeFile(const std::string& path, const std::string& bytes);

// The bytes of a 24-bit Windows bitmap of width x height colours
// (0x00BBGGRR), rows top first: a small picture of known colours.
std::string bitmap24(int width, int height, const std::vector<int32_t>& colours);

// The folder of the test executable, where the build puts every program.
std::string binFolder();

} // namespace glw::test

// A table of named cases: each row is a struct whose first member "name"
// names the case in the test list.
#define GLW_TEST_TABLE(Fixture, table)                                                             \
    INSTANTIATE_TEST_SUITE_P(Table, Fixture, testing::ValuesIn(table),                             \
                             [](const auto& info) { return std::string(info.param.name); })
