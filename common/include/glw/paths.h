// Path helpers. A folder "ends with /".
#pragma once

#include <string>
#include <string_view>

namespace glw {

// "/a/b/c.txt" -> "/a/b/"; a path without "/" gives "".
std::string folderOfPath(std::string_view path);
// "/a/b/c.txt" -> "c.txt".
std::string fileNameOfPath(std::string_view path);
// Appends "/" unless the text already ends with one (or is empty).
std::string withFinalSlash(std::string_view folder);

bool fileExists(const std::string& path); // an ordinary file (or a link to one)
bool folderExists(const std::string& path);

// Opens a file a user named for reading without waiting on it: a named pipe
// with no writer, or a device that blocks, does not hang the program. The
// descriptor blocks again once open (close-on-exec). -1 with errno set.
int openForReading(const std::string& path);

// The folder of the running executable, with a final "/".
std::string executableFolder();
// The file of the shared object (or executable) that holds address.
std::string moduleFileOf(const void* address);

} // namespace glw
