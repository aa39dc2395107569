// The frame of the glw command-line host: commands register themselves, the
// engine is opened through the component registry, and every command ends
// with one of the exit statuses below.
#pragma once

#include "client.h"
#include "glw.h"

#include "glw/errors.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace glw::cli {

enum ExitStatus : int {
    kExitTrue = 0,        // the method returned true or a value
    kExitFalse = 1,       // the method returned false (or 0 for a process id)
    kExitUsage = 2,       // the command line is wrong; nothing was run
    kExitMethodError = 3, // the method raised an error
    kExitNoEngine = 4,    // libglw.so could not be found or opened
};

// A wrong command line; the message (French) says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct KnownOption {
    std::string name; // "--zoom"
    bool takesValue;
    // The value may be left out ("--color" alone, "--color=never"); it is
    // then read as the empty string. Such a value is only given after "=".
    bool valueOptional = false;
    // A short form ("-w 80", "-w80"; a flag "-f"), or 0 for none. An
    // optional value is only given attached ("-calways").
    char letter = 0;
};

// The command line of one command: options (in any place, "--name value",
// "--name=value" or the short form) and positional arguments; "--" ends the
// options.
class Arguments {
public:
    Arguments(const std::vector<std::string>& args, const std::vector<KnownOption>& known);
    const std::vector<std::string>& positionals() const { return positionals_; }
    bool flag(const std::string& name) const { return flags_.count(name) != 0; }
    std::optional<std::string> value(const std::string& name) const;
    // Fails unless there are between min and max positionals.
    void expectPositionals(size_t min, size_t max) const;
    // The options given, in their long form ("--name=value", "--name"),
    // to run the command again with other positionals.
    std::vector<std::string> options() const;

private:
    std::vector<std::string> positionals_;
    std::map<std::string, std::string> values_;
    std::map<std::string, bool> flags_;
};

// Whole numbers in [min, max], decimal or hexadecimal ("0x..." or "&H...").
int64_t parseInteger(const std::string& text, int64_t min, int64_t max, const std::string& what);
// A Long (signed 32 bits): decimal from -2147483648 to 2147483647, or
// hexadecimal ("0x..." or "&H...") up to FFFFFFFF read as the 32-bit pattern,
// so that 0xFFFFFFFF and &HFFFFFFFF are -1, as in Basic.
int32_t parseLong(const std::string& text, const std::string& what);
// A decimal number with a point; "what" names it in the message.
double parseReal(const std::string& text, const std::string& what);

// libglw.so could not be found or opened, or lacks an entry point; what()
// says why.
using EngineMissing = client::EngineMissing;

// The engine and the objects a command creates from it. The engine is
// opened at its first use, so that commands which do not need it (glw
// print) work without it.
class Engine {
public:
    Engine() = default;
    // Every entry point, resolved once; throws EngineMissing.
    const client::Api& api() { return engine().api(); }
    // Creates an object, released with the Engine; throws when the class
    // is unknown.
    glw_object* create(const char* className);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

private:
    client::Engine& engine();
    std::unique_ptr<client::Engine> engine_;
    std::vector<std::unique_ptr<client::Object>> objects_;
};

// Writes all of bytes to standard output (past stdio); false with errno set
// when it cannot.
bool writeAllToStdout(std::string_view bytes);
// Text to standard output through stdio; a write that fails on the way (a
// full device) is remembered with its reason for finishStandardOutput.
void printToStdout(std::string_view text);
// The end of every command: what stdio still holds goes out, and a failure
// to write it is no success: a full device or any other error prints a
// message and gives kExitFalse. (A reader that went away ends glw through
// SIGPIPE, quietly, before this is reached.)
int finishStandardOutput(int status);

// A method error: prints "Erreur n°N : description" and gives kExitMethodError.
int reportMethodError(const glw_error& err);
// A file glw itself could not write (a text, a page): prints "Erreur n°N :
// description", the description naming the file, and gives kExitFalse: the
// command did not do its work, but neither the engine nor the command line
// is to blame.
int reportWriteFailure(const glw::BasicError& error);

struct Command {
    std::string name;
    std::string synopsis; // one line, for the list of commands
    std::string help;     // the full French help of the command
    std::function<int(Engine&, const std::vector<std::string>&)> run;
    // The options the command reads: the one table its line is parsed
    // with, which "glw --options COMMANDE" lists for the shell completion.
    std::vector<KnownOption> options = {};
};

void registerCommand(Command command);
const std::vector<Command>& commands();

// A command registers itself through a Registrar at namespace scope:
//   const Registrar img2txt{Command{"img2txt", ...}};
struct Registrar {
    explicit Registrar(Command command) { registerCommand(std::move(command)); }
};

} // namespace glw::cli
