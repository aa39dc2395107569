// What the safe output writer offers the same way on Linux and on Windows,
// over each system's OutputFile and namesSameFile.
#include "output_file_internal.h"

#include "glw/errors.h"
#include "glw/output_file.h"

#include <random>

namespace glw {

// The folder is joined as given, so it must end with a separator or be empty. For example, "out/"
// gives "out/.glw" plus six characters. The name can already exist, so callers retry on a clash.
std::string detail::shortTempName(const std::string& folder) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, seeded once, so threads share no state and need no lock.
    thread_local std::mt19937 random{std::random_device{}()};
    std::string name = folder + ".glw";
    for (int i = 0; i < 6; ++i)
        name += kChars[random() % (sizeof kChars - 1)];
    return name;
}

// If write or commit throws, out is destroyed without a commit.
void writeFileSafely(const std::string& target, std::string_view bytes) {
    OutputFile out(target);
    out.write(bytes);
    out.commit();
}

void refuseSameFile(const std::string& input, const std::string& output) {
    // Reading and writing the same file would destroy the input, so this raises kFileAlreadyOpen.
    if (namesSameFile(input, output))
        throw BasicError(kFileAlreadyOpen, errorDescription(kFileAlreadyOpen) +
                                               " : le fichier à écrire (" + output +
                                               ") est le fichier à lire (" + input + ")");
}

void refuseSameOutput(const std::string& first, const std::string& second) {
    // Raises kFileAlreadyOpen when two outputs name one file.
    if (namesSameFile(first, second))
        throw BasicError(kFileAlreadyOpen, errorDescription(kFileAlreadyOpen) + " : " + second +
                                               " est déjà écrit comme " + first);
}

} // namespace glw
