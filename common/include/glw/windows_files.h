// What the Windows build's file calls share: paths are UTF-8 everywhere in
// the program and UTF-16 for the wide Windows calls, and a Windows error
// code becomes the errno the rest of the program (errors.h) understands.
#pragma once

#ifdef _WIN32

#include <string>

namespace glw {

// The UTF-16 form of a UTF-8 path, or of any UTF-8 text (empty for bytes
// that are not UTF-8).
std::wstring widePath(const std::string& path);
// The UTF-8 form of UTF-16 text: a path, a registry value, a COM string.
std::string utf8FromWide(const wchar_t* text, size_t length);
inline std::string utf8FromWide(const std::wstring& text) {
    return utf8FromWide(text.data(), text.size());
}
// The errno that stands for a Windows error code (GetLastError).
int errnoFromWindowsError(unsigned long error);
// The size of the file a name reaches, links followed (the attributes of a
// link give the link's own size); -1 with the error in GetLastError.
long long reachedFileSize(const std::wstring& path);

} // namespace glw

#endif
