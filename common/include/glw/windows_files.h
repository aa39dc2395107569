// What the Windows build's file calls share: paths are UTF-8 everywhere in
// the program and UTF-16 for the wide Windows calls, and a Windows error
// code becomes the errno the rest of the program (errors.h) understands.
#pragma once

#ifdef _WIN32

#include <string>

namespace glw {

// The UTF-16 form of a UTF-8 path (empty for bytes that are not UTF-8).
std::wstring widePath(const std::string& path);
// The errno that stands for a Windows error code (GetLastError).
int errnoFromWindowsError(unsigned long error);

} // namespace glw

#endif
