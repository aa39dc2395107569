// The Windows side of paths.h: "/" and "\" both separate, names are UTF-8
// turned into UTF-16 for the wide calls. The product's data folders are
// Linux's (XDG) and have no Windows form here.
#include "glw/paths.h"

#include "glw/windows_files.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace glw {

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// A path widePath cannot convert gives an empty wide string, reported as INVALID_FILE_ATTRIBUTES
// so both existence tests answer false.
DWORD attributesOf(const std::string& path) {
    const std::wstring wide = widePath(path);
    return wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
}

std::string moduleFile(HMODULE module) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        // GetModuleFileNameW returns the full buffer size when it had to cut the name short, so
        // the loop doubles the buffer until the length fits: 260, 520, 1040 characters and so on.
        const DWORD n = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        // A result of 0 means the call failed.
        if (n == 0) return {};
        // A length below the buffer size means the whole name fit.
        if (n < name.size()) {
            name.resize(n);
            return utf8FromWide(name);
        }
        name.resize(name.size() * 2);
    }
}

} // namespace

std::string folderOfPath(std::string_view path) {
    // Either separator counts, whichever comes last: "C:\a/b.txt" gives "C:\a/".
    const auto at = path.find_last_of("/\\");
    if (at == std::string_view::npos) return {};
    return std::string(path.substr(0, at + 1));
}

std::string fileNameOfPath(std::string_view path) {
    const auto at = path.find_last_of("/\\");
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string withFinalSlash(std::string_view folder) {
    std::string out(folder);
    // A folder already ending in a backslash gets no extra '/'.
    if (!out.empty() && !isSeparator(out.back())) out += '/';
    return out;
}

bool fileExists(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int openForReading(const std::string& path) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) {
        // errno is left as a failed open would leave it: ENOENT for an empty path, EINVAL for a
        // name that could not be converted.
        errno = path.empty() ? ENOENT : EINVAL;
        return -1;
    }
    // _O_BINARY keeps CR LF untranslated in reads; _O_NOINHERIT keeps the handle out of started
    // processes.
    return ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

std::string executableFile() {
    // A null module handle stands for the executable itself.
    return moduleFile(nullptr);
}

std::string executableFolder() {
    const std::string file = executableFile();
    return file.empty() ? std::string() : folderOfPath(file);
}

std::string moduleFileOf(const void* address) {
    HMODULE module = nullptr;
    // FROM_ADDRESS treats the pointer as a location inside a module rather than a name;
    // UNCHANGED_REFCOUNT leaves the module's load count alone, so no FreeLibrary is owed.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module))
        return {};
    return moduleFile(module);
}

} // namespace glw
