// Starting programs: always with an argument vector, never through a shell.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace glw {

// What the started program's standard input, output and error are.
enum class StandardStreams {
    Inherited, // the caller's own
    Null,      // /dev/null: a caller whose output is read to its end (as
               // `$(glw print f)` does) is not held open by the child
};

// A descriptor of the caller handed down to the started program as its
// descriptor 3, its number ("3") in the program's environment variable
// `variable`. The caller's own descriptor stays open.
struct HandedDescriptor {
    int fd = -1;
    std::string variable;
};

// Starts program (a path) with args, without waiting; the child is detached
// from the caller (no zombie is left). Returns the child's process id, or 0
// when it could not be started (error then holds why, in French).
pid_t startProcess(const std::string& program, const std::vector<std::string>& args,
                   std::string* error = nullptr,
                   StandardStreams streams = StandardStreams::Inherited,
                   const HandedDescriptor& handed = {});

// Splits a command-line tail by the Windows rules: blanks and tabs separate
// arguments, double quotes group (and are removed), "" inside quotes is a quote,
// backslashes before a quote escape it.
std::vector<std::string> splitWindowsCommandLine(const std::string& line);

} // namespace glw
