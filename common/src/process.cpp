/*
 * Starts programs detached from this process and splits command lines by the rules Windows
 * programs use. startProcess checks that the program is executable, and builds argv and an
 * environment that can carry one descriptor to the program as descriptor 3. It then forks an
 * intermediate process. That process calls setsid, runs the program with posix_spawn, sends the
 * new process id back through a close-on-exec pipe and exits. The caller reaps the intermediate
 * and returns the id, or 0 with a message in error. splitWindowsCommandLine stands apart and works
 * on a string alone.
 */
#include "glw/process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, copied pointer by pointer into the child's environment below.
extern char** environ;

namespace glw {

pid_t startProcess(const std::string& program, const std::vector<std::string>& args,
                   std::string* error, StandardStreams streams, const HandedDescriptor& handed) {
    // Checked before any fork so a missing or non-executable program gets a readable message.
    if (access(program.c_str(), X_OK) != 0) {
        if (error) *error = "Programme introuvable ou non exécutable : " + program;
        return 0;
    }
    // The child is started from an intermediate process that exits at once, so
    // the program is re-parented to init and never left as a zombie of ours;
    // its real process id comes back through a pipe.
    int fds[2];
    // Both ends are close-on-exec so the started program does not inherit the pipe.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        return 0;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The environment, with the handed descriptor's variable, is made before
    // the fork.
    constexpr int kHandedFd = 3;
    // A descriptor is handed on only when both a descriptor and a variable name are given.
    const bool handing = handed.fd >= 0 && !handed.variable.empty();
    const std::string assignment = handed.variable + "=" + std::to_string(kHandedFd);
    std::vector<char*> env;
    // An existing variable of that name is dropped: the comparison covers the name plus '=', so a
    // longer name sharing the prefix is kept.
    for (char** e = environ; *e; ++e)
        if (!handing || std::strncmp(*e, assignment.c_str(), handed.variable.size() + 1) != 0)
            env.push_back(*e);
    if (handing) env.push_back(const_cast<char*>(assignment.c_str()));
    env.push_back(nullptr);

    const pid_t middle = fork();
    if (middle < 0) {
        if (error) *error = std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    if (middle == 0) {
        close(fds[0]);
        // The new session detaches the intermediate, and the program it spawns, from the caller's
        // terminal and process group.
        setsid();
        pid_t child = 0;
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (streams == StandardStreams::Null) {
            // These opens replace descriptors 0 to 2 in the spawned program only.
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        if (handing) {
            // dup2 onto itself would keep its close-on-exec flag: go through
            // a copy above it first.
            int from = handed.fd;
            // F_DUPFD_CLOEXEC keeps the copy itself from reaching the program; only descriptor 3
            // stays open after the dup2.
            if (from == kHandedFd) from = fcntl(handed.fd, F_DUPFD_CLOEXEC, kHandedFd + 1);
            posix_spawn_file_actions_adddup2(&actions, from, kHandedFd);
        }
        const int rc =
            posix_spawn(&child, program.c_str(), &actions, &attr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        // posix_spawn's error number is dropped; sending 0 tells the caller the start failed.
        if (rc != 0) child = 0;
        // A failed write shows up in the caller as a short read.
        ssize_t ignored = write(fds[1], &child, sizeof child);
        (void)ignored;
        // _exit skips exit handlers and stdio flushes copied from the caller.
        _exit(0);
    }
    // Closing this copy of the write end makes the read return 0 if the intermediate exits without
    // writing.
    close(fds[1]);
    pid_t child = 0;
    ssize_t got;
    do {
        got = read(fds[0], &child, sizeof child);
    } while (got < 0 && errno == EINTR);
    close(fds[0]);
    int status = 0;
    // The intermediate exits right after its write, so this wait is short; EINTR is retried.
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // A short read and a 0 from a failed spawn both give the same message.
    if (got != static_cast<ssize_t>(sizeof child) || child <= 0) {
        if (error) *error = "Impossible de démarrer " + program;
        return 0;
    }
    return child;
}

// Spaces and tabs outside quotes end an argument, and quote marks switch quoted mode and are
// dropped; an argument written only as "" comes out as an empty string.
std::vector<std::string> splitWindowsCommandLine(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = line.size();
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            const char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            // Backslashes are literal unless a quote follows: 2n backslashes then a quote give n
            // backslashes and the quote switches quoting; 2n+1 give n backslashes and a literal
            // quote, so three backslashes then a quote give one backslash and a quote.
            if (c == '\\') {
                size_t slashes = 0;
                while (i < n && line[i] == '\\')
                    ++slashes, ++i;
                if (i < n && line[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                // Inside quotes a doubled quote gives one literal quote and quoting stays on.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        out.push_back(std::move(arg));
    }
    return out;
}

} // namespace glw
