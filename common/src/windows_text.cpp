/*
 * Converts text between UTF-8 and UTF-16 for Windows calls. In each direction a first call
 * measures the result and a second fills a string of exactly that size. Empty input, a null
 * pointer or a conversion the system rejects all yield an empty string, and widen rejects invalid
 * UTF-8 instead of substituting characters.
 */
#include "glw/windows_text.h"

#include <windows.h>

namespace glw {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          wide.data(), n);
    return wide;
}

std::string narrow(const wchar_t* utf16, size_t length) {
    if (!utf16 || length == 0) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), nullptr, 0,
                                        nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), out.data(), n, nullptr,
                          nullptr);
    return out;
}

std::string narrow(const std::wstring& utf16) {
    return narrow(utf16.data(), utf16.size());
}

} // namespace glw
