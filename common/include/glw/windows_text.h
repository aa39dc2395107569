// UTF-8 <-> UTF-16 for the wide calls of Windows (file names, registry,
// message boxes, COM strings). Windows only.
#pragma once

#include <string>

namespace glw {

// Bytes that are not UTF-8 give an empty string.
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);
std::string narrow(const wchar_t* utf16, size_t length);

} // namespace glw
