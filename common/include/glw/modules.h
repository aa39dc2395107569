// Modules a library loads on first need from its own folder, so that what
// they link (Qt's image readers, FFmpeg) costs nothing to programs that never
// use them. A module once opened stays loaded for the life of the process.
#pragma once

#include <string>

namespace glw {

// The folder, beside the engine, where an installed system keeps the
// modules only the engine opens (lib/<triplet>/glyphwright/).
inline constexpr const char* kModuleFolder = "glyphwright";

// The path of fileName in the folder of the binary (library or program)
// that holds `anchor`, an address inside the caller's own code; when it is
// not there but in that folder's kModuleFolder, the path there.
std::string fileBesideModuleOf(const void* anchor, const std::string& fileName);

// Opens a module with every symbol bound at once and kept to itself. Null
// on failure, with the loader's reason in *why.
void* openModule(const std::string& file, std::string* why);

// The address of an exported symbol of a module, or null.
void* moduleSymbol(void* module, const char* name);

} // namespace glw
