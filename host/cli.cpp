/*
 * Implements the command-line frame declared in cli.h. Arguments splits one command's words into
 * flags, valued options and positionals against that command's KnownOption table. parseInteger,
 * parseLong and parseReal turn option text into numbers or throw UsageError. Engine opens the
 * engine on first use and owns every object created from it. The standard-output helpers keep the
 * first write failure, so that finishStandardOutput can turn it into an exit status, and a
 * function-local registry keeps every registered Command sorted by name.
 */
#include "cli.h"
#include "standard_input.h"

#include "glw/errors.h"
#include "glw/output_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace glw::cli {

Arguments::Arguments(const std::vector<std::string>& args, const std::vector<KnownOption>& known) {
    bool optionsOver = false;
    // Words are taken in order. When an option takes its value from the next word, i moves past
    // that word, so in "--zoom -1" the "-1" goes to --zoom and is not read as an option.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Words that do not start with "--", and every word after "--", go to the short-option or
        // positional branch. A bare "--" is two characters long and starts with "--", so it falls
        // through to the test below.
        if (optionsOver || a.size() < 2 || a.rfind("--", 0) != 0) {
            // A lone "-" is an argument (standard input or output), and so
            // is a negative number.
            if (!optionsOver && a.size() >= 2 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
                // Only the second character is looked up: "-w80" finds the option of letter 'w',
                // and the rest, "80", is its attached value.
                const auto option =
                    std::find_if(known.begin(), known.end(),
                                 [&](const KnownOption& o) { return o.letter == a[1]; });
                if (option == known.end()) throw UsageError("option inconnue : " + a);
                const std::string attached = a.substr(2);
                if (!option->takesValue) {
                    if (!attached.empty())
                        throw UsageError("l'option " + a.substr(0, 2) + " (" + option->name +
                                         ") ne prend pas de valeur : « " + a + " »");
                    flags_[option->name] = true;
                } else if (!attached.empty() || option->valueOptional) {
                    // An optional value is only taken attached. "-c" alone stores the empty string
                    // and never consumes the next word.
                    values_[option->name] = attached;
                } else {
                    if (i + 1 >= args.size())
                        throw UsageError("valeur manquante après " + a + " (" + option->name + ")");
                    // The next word is taken as the value whatever it looks like, so "-w -3"
                    // stores "-3".
                    values_[option->name] = args[++i];
                }
                continue;
            }
            positionals_.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsOver = true;
            continue;
        }
        std::string name = a;
        std::optional<std::string> inlineValue;
        // The split is at the first '=', so "--x=a=b" gives the value "a=b". Giving an option
        // again overwrites its earlier value.
        if (const auto eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            inlineValue = a.substr(eq + 1);
        }
        const auto option = std::find_if(known.begin(), known.end(),
                                         [&](const KnownOption& o) { return o.name == name; });
        if (option == known.end()) throw UsageError("option inconnue : " + name);
        if (!option->takesValue) {
            if (inlineValue) throw UsageError("l'option " + name + " ne prend pas de valeur");
            flags_[name] = true;
            continue;
        }
        if (inlineValue) {
            values_[name] = *inlineValue;
        } else if (option->valueOptional) {
            // A left-out optional value is the empty string, and the next word stays a positional.
            values_[name] = "";
        } else {
            if (i + 1 >= args.size()) throw UsageError("valeur manquante après " + name);
            values_[name] = args[++i];
        }
    }
}

std::vector<std::string> Arguments::options() const {
    std::vector<std::string> out;
    // Flags come first, then valued options, each group in name order because both are std::map.
    // An empty value comes out as "--name=", which this parser reads back as the same empty value.
    for (const auto& [name, given] : flags_)
        if (given) out.push_back(name);
    for (const auto& [name, value] : values_)
        out.push_back(name + "=" + value);
    return out;
}

std::optional<std::string> Arguments::value(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void Arguments::expectPositionals(size_t min, size_t max) const {
    if (positionals_.size() < min) throw UsageError("argument manquant");
    // positionals_[max] is the first word beyond the allowed count; for example, with max 1 and
    // three positionals it names the second.
    if (positionals_.size() > max) throw UsageError("argument en trop : " + positionals_[max]);
}

int64_t parseInteger(const std::string& text, int64_t min, int64_t max, const std::string& what) {
    std::string digits = text;
    bool negative = false;
    // One sign is stripped before the base prefix, so "-0x10" gives -16. A second sign, as in
    // "--5", is then refused by from_chars, which takes no sign for an unsigned result.
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    int base = 10;
    // The prefix counts only when at least one character follows it. "0x" alone stays decimal, and
    // then fails because the 'x' is left unread.
    if (digits.size() > 2 && (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0 ||
                              digits.rfind("&H", 0) == 0 || digits.rfind("&h", 0) == 0)) {
        base = 16;
        digits.erase(0, 2);
    }
    uint64_t magnitude = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (digits.empty() || ec == std::errc::invalid_argument || end != digits.data() + digits.size())
        throw UsageError(what + " doit être un nombre entier : « " + text + " »");
    // The magnitude may reach 2^63 only when the number is negative, since -2^63 is INT64_MIN.
    // Both an overflow in from_chars and this bound give the range message, not the not-a-number
    // one.
    const bool tooBig = ec == std::errc::result_out_of_range ||
                        magnitude > (negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX));
    // 0 - magnitude wraps in unsigned arithmetic, so a magnitude of 2^63 becomes INT64_MIN after
    // the cast.
    const int64_t value =
        negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    if (tooBig || value < min || value > max)
        throw UsageError(what + " doit être un nombre entier de " + std::to_string(min) + " à " +
                         std::to_string(max) + " : « " + text + " »");
    return value;
}

int32_t parseLong(const std::string& text, const std::string& what) {
    const std::string digits =
        text.empty() || (text[0] != '-' && text[0] != '+') ? text : text.substr(1);
    // This repeats parseInteger's prefix test on the unsigned text, so that positive hexadecimal
    // may reach 0xFFFFFFFF. A negative hexadecimal such as "-0x10" keeps the signed upper limit.
    const bool hexadecimal =
        digits.size() > 2 && (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0 ||
                              digits.rfind("&H", 0) == 0 || digits.rfind("&h", 0) == 0);
    const int64_t value = parseInteger(text, INT64_MIN, INT64_MAX, what);
    const int64_t highest = hexadecimal && text[0] != '-' ? int64_t{0xFFFFFFFF} : INT32_MAX;
    if (value < INT32_MIN || value > highest)
        throw UsageError(what +
                         " doit être un entier 32 bits, de -2147483648 à 2147483647 ou de "
                         "0x0 à 0xFFFFFFFF : « " +
                         text + " »");
    // Going through uint32_t keeps the bit pattern: 0xFFFFFFFF (4294967295) becomes -1 and
    // 0x80000000 becomes INT32_MIN, while negative decimals pass unchanged.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

double parseReal(const std::string& text, const std::string& what) {
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars for double takes a leading '-' but not '+', so one '+' is skipped here, and "+-1"
    // then fails. A text of just "+" leaves an empty range, which from_chars refuses.
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (text.empty() || ec != std::errc() || end != last)
        throw UsageError(what + " doit être un nombre (point décimal) : « " + text + " »");
    return value;
}

client::Engine& Engine::engine() {
    // If open throws, engine_ stays empty and the next call tries again.
    if (!engine_) engine_ = client::Engine::open();
    return *engine_;
}

glw_object* Engine::create(const char* className) {
    // An object whose get() is null, meaning the engine does not know its class, is destroyed at
    // once and reported as EngineMissing. Returned pointers stay owned by objects_ until the
    // Engine goes.
    auto object = std::make_unique<client::Object>(api(), className);
    if (!object->get())
        throw EngineMissing(std::string("classe inconnue du moteur : ") + className);
    objects_.push_back(std::move(object));
    return objects_.back()->get();
}

// The objects go before the engine that made them.
Engine::~Engine() {
    objects_.clear();
}

bool writeAllToStdout(std::string_view bytes) {
    // Text still held by stdio is flushed first, so that it comes out before these bytes, which go
    // straight to the descriptor.
    std::fflush(stdout);
    return writeAll(STDOUT_FILENO, bytes);
}

namespace {
// The reason of the first write to standard output that failed, whose
// errno a later flush (with nothing left to write) no longer has.
int stdoutFailure = 0;
} // namespace

void printToStdout(std::string_view text) {
    // errno is cleared so that only a failure of this fwrite is recorded, and only the first
    // reason is kept.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && errno && !stdoutFailure)
        stdoutFailure = errno;
}

int finishStandardOutput(int status) {
    errno = 0;
    // Success needs both a good flush and no error flag. An earlier fwrite failure leaves the flag
    // set even when nothing remains to flush; errno is then 0, so the remembered reason is used.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    const int err = errno ? errno : stdoutFailure;
    // A closed pipe prints nothing and leaves the status unchanged.
    if (err == EPIPE) return status;
    std::fprintf(stderr, "glw : écriture impossible sur la sortie standard : %s\n",
                 errorDescription(err ? errorNumberFromErrno(err) : kDeviceIoError).c_str());
    // Only a success becomes kExitFalse; a usage or method error keeps its own status.
    return status == kExitTrue ? kExitFalse : status;
}

int reportMethodError(const glw_error& err) {
    std::fprintf(stderr, "%s\n", formatError(err.number, withNamesShown(err.description)).c_str());
    return kExitMethodError;
}

int reportWriteFailure(const BasicError& error) {
    std::fprintf(stderr, "%s\n", formatError(error.number(), withNamesShown(error.what())).c_str());
    return kExitFalse;
}

namespace {
// A function-local static, so namespace-scope Registrars in any file find the list built, whatever
// order the files are initialised in.
std::vector<Command>& registry() {
    static std::vector<Command> list;
    return list;
}
} // namespace

void registerCommand(Command command) {
    auto& list = registry();
    list.push_back(std::move(command));
    // The list is sorted again after each insertion, so commands() is always in name order. Two
    // commands with the same name are both kept, in no set order, because std::sort is not stable.
    std::sort(list.begin(), list.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
}

const std::vector<Command>& commands() {
    return registry();
}

} // namespace glw::cli
