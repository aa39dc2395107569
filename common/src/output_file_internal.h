// What the Linux and Windows sides of the safe output writer share inside
// common/ (output_file_shared.cpp).
#pragma once

#include <string>

namespace glw::detail {

// A fresh name for a temporary file in folder (given with its final
// separator, or "" for the current folder): ".glw" and six random
// characters, short enough beside a name of 255 bytes.
std::string shortTempName(const std::string& folder);

} // namespace glw::detail
