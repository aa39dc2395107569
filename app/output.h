// Files the window writes for the user: never half-written where the user
// asked for a file. Files the engine writes by name (a picture, a video) are
// given to it under their real names: the engine's own writer replaces them
// only once complete and refuses one that is also an input.
#pragma once

#include <string>
#include <string_view>

namespace glw::app {

// Writes bytes to target all at once, through glw::OutputFile. Throws
// glw::BasicError with a French message naming the file; the old target is
// then untouched.
void saveBytes(const std::string& target, std::string_view bytes);

} // namespace glw::app
