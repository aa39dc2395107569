// Linux and Windows alike, except for what runs other programs or mounts
// a file system (runProgram, SmallDisk), which the Windows build of the
// tests does not use.
#include "testsupport.h"
#include "glw/errors.h"

#include "glw/paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <random>
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace glw::test {

#ifdef _WIN32

namespace {

// The first call only measures the UTF-8 length and the second fills a string of that size. An
// empty input or a failed measure gives n 0, which max(n, 0) turns into an empty string.
std::string narrow(const std::wstring& wide) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

} // namespace

TempDir::TempDir() {
    wchar_t base[MAX_PATH + 1];
    // GetTempPathW returns the length without the terminator, or a larger buffer size when base is
    // too small; both that and 0 are refused.
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
    std::random_device random;
    // Up to 100 random names are tried. Only a name that already exists leads to another try; any
    // other failure stops at once and throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name =
            std::wstring(base) + L"glwtest." + std::to_wstring(random() % 1000000000u);
        if (::CreateDirectoryW(name.c_str(), nullptr)) {
            path_ = narrow(name);
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error("CreateDirectoryW failed");
}

#else

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the XXXXXX in place, so tmpl
    // is then the created path.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/glwtest.XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

#endif

TempDir::~TempDir() {
    // Each step reports failure through ec instead of throwing, so a destructor never throws. A
    // folder that cannot be walked or removed is left behind.
    std::error_code ec;
    // Folders a test made read-only must become writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // The iterator visits only what lies inside path_, so the root itself is made writable here.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

// No separator is checked or added, so a name with a leading '/' gives a double slash.
std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

#ifndef _WIN32

SmallDisk::SmallDisk(const std::string& size) {
    // Without root, no mount is tried. available() stays false with the reason in why_, and dir_
    // remains an ordinary temporary folder.
    if (::geteuid() != 0) {
        why_ = "mounting a tmpfs of " + size + " needs root";
        return;
    }
    if (::mount("glwtest", dir_.path().c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
        why_ = "mounting a tmpfs of " + size + " failed: " + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // The unmount runs in the body, before dir_'s own destructor removes the folder, so TempDir
    // cleans the emptied mount point rather than the tmpfs. MNT_DETACH lets the unmount proceed
    // even if something still holds a file open there.
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

#endif

namespace {

void setEnvironment(const std::string& key, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable, as unsetenv does.
    ::_putenv_s(key.c_str(), value ? value->c_str() : "");
#else
    // The overwrite flag 1 replaces an existing value; nullopt removes the variable instead of
    // setting it empty.
    if (value)
        setenv(key.c_str(), value->c_str(), 1);
    else
        unsetenv(key.c_str());
#endif
}

} // namespace

ScopedEnv::ScopedEnv(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [k, v] : values) {
        const char* old = std::getenv(k.c_str());
        // The previous value is saved before setting, with nullopt for a variable that was not
        // there, so the destructor unsets it again rather than leaving it empty.
        saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
        setEnvironment(k, v);
    }
}

ScopedEnv::~ScopedEnv() {
    for (const auto& [k, v] : saved_)
        setEnvironment(k, v);
}

#ifndef _WIN32

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& input,
                     int timeoutSeconds) {
    int inPipe[2], outPipe[2], errPipe[2];
    // Three pipes: the child reads [0] of inPipe and writes [1] of outPipe and errPipe; the parent
    // keeps the other ends.
    if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // After dup2 the originals are closed. If the child kept inPipe[1], its standard input
        // would never reach end of file.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; the parent then sees status 127.
        _exit(127);
    }
    // The parent closes the child's ends, so reading out and err hits end of file once the child
    // and everything it started have closed them.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // Ignoring SIGPIPE makes a write to a child that stopped reading fail with an error instead of
    // killing the test program.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    // With no input, standard input is closed at once so the child sees end of file instead of
    // waiting.
    if (input.empty()) {
        close(inPipe[1]);
        inPipe[1] = -1;
    }
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool outOpen = true, errOpen = true;
    // Runs until both output pipes reach end of file. Input is written only while poll says the
    // pipe can take more, so a child that fills its output before reading cannot deadlock with the
    // parent.
    while (outOpen || errOpen) {
        std::vector<pollfd> fds;
        if (outOpen) fds.push_back({outPipe[0], POLLIN, 0});
        if (errOpen) fds.push_back({errPipe[0], POLLIN, 0});
        if (inPipe[1] >= 0) fds.push_back({inPipe[1], POLLOUT, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once the deadline passes, the child is killed and the loop ends. wait4 below then reaps
        // it, and status becomes 128 + 9 = 137.
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        // An interrupted poll just loops again; any other poll failure stops reading and goes on
        // to wait for the child.
        if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (const auto& p : fds) {
            if (!p.revents) continue;
            if (p.fd == inPipe[1]) {
                const ssize_t n = write(inPipe[1], input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<size_t>(n);
                // A failed write, such as the child having closed its input, or the last byte
                // being sent closes the pipe so the child sees end of file.
                if (n < 0 || written == input.size()) {
                    close(inPipe[1]);
                    inPipe[1] = -1;
                }
                continue;
            }
            char buf[65536];
            const ssize_t n = read(p.fd, buf, sizeof buf);
            // End of file or a read error both mark that pipe closed; its data so far stays in the
            // result.
            if (n <= 0) {
                (p.fd == outPipe[0] ? outOpen : errOpen) = false;
                continue;
            }
            (p.fd == outPipe[0] ? result.out : result.err).append(buf, static_cast<size_t>(n));
        }
    }
    if (inPipe[1] >= 0) close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    struct rusage usage {};
    // Waits for the child even after a kill, so no zombie is left, and retries when a signal
    // interrupts the wait.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.peakKiB = usage.ru_maxrss;
    // A normal exit gives its code; death by a signal gives 128 + the signal number.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

#endif

// __SANITIZE_ADDRESS__ is set by the compiler when AddressSanitizer is on; only then is the limit
// replaced by 0.
long memoryCeilingKiB(long limitKiB) {
#if defined(__SANITIZE_ADDRESS__)
    (void)limitKiB;
    return 0;
#else
    return limitKiB;
#endif
}

// Only glw::BasicError is caught; any other exception passes on to the caller.
int errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const BasicError& e) {
        return e.number();
    }
    return 0;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads in binary mode, so CR LF and NUL bytes come back exactly as stored.
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Checking after the write catches both a file that could not be opened and a failed write.
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string bitmap24(int width, int height, const std::vector<int32_t>& colours) {
    // Each row is padded to a multiple of 4 bytes, for example width 1 gives (3 + 3) / 4 * 4 = 4,
    // so one padding byte, and width 2 gives 8, so two.
    const int stride = (width * 3 + 3) / 4 * 4;
    const uint32_t pixelBytes = static_cast<uint32_t>(stride * height);
    std::string out;
    // Writes value in little-endian order, lowest byte first, as the bitmap format stores its
    // numbers.
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    out += "BM";
    // 54 is the 14-byte file header plus the 40-byte info header that follows, so the pixels start
    // at offset 54. The fields follow the standard header layout: planes 1, 24 bits per pixel, no
    // compression, the pixel size and the two resolution fields.
    put(54 + pixelBytes, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<uint32_t>(width), 4);
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(pixelBytes, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    // A positive height means the rows are stored bottom first, so the loop starts at the last row
    // of colours, which is given top first.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const auto c = static_cast<uint32_t>(colours[static_cast<size_t>(y * width + x)]);
            // A colour given as 0x00BBGGRR puts blue in bits 16–23, so the bytes come out in blue,
            // green, red order, as the format wants.
            out += static_cast<char>((c >> 16) & 0xFF); // blue, green, red
            out += static_cast<char>((c >> 8) & 0xFF);
            out += static_cast<char>(c & 0xFF);
        }
        out.append(static_cast<size_t>(stride - width * 3), '\0');
    }
    return out;
}

std::string binFolder() {
#ifdef _WIN32
    wchar_t file[MAX_PATH + 1];
    const DWORD n = ::GetModuleFileNameW(nullptr, file, MAX_PATH + 1);
    // The module path is cut after its last slash or backslash, keeping the separator, and gives
    // an empty string when there is none.
    std::string path = narrow(std::wstring(file, n));
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
#else
    return executableFolder();
#endif
}

std::string asanOptionsForX11() {
    const char* options = std::getenv("ASAN_OPTIONS");
    // Empty when ASAN_OPTIONS is unset or empty. Otherwise the option is appended to what is
    // there, for example "detect_leaks=0" becomes "detect_leaks=0:strict_string_checks=0".
    if (!options || !*options) return {};
    return std::string(options) + ":strict_string_checks=0";
}

} // namespace glw::test
