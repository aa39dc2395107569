// Path helpers. A folder "ends with /".
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The running executable (/proc/self/exe, however it was started), and its
// folder with a final "/".
std::string executableFile();
std::string executableFolder();

// The folders that may hold the product's data (video_cfg/, aide/), each
// with a final "/", in the order they are searched: beside the program (an
// installation folder), then $XDG_DATA_HOME/glyphwright/ (by default
// ~/.local/share/glyphwright/) and each of $XDG_DATA_DIRS + /glyphwright/
// (by default /usr/local/share and /usr/share), as a package installs them.
std::vector<std::string> productDataFolders();
// The first of those folders that has relative (a file), its full name;
// empty when none has it.
std::string findProductFile(const std::string& relative);
// The file of the shared object (or executable) that holds address.
std::string moduleFileOf(const void* address);

} // namespace glw
