// Lower-casing of single characters by the Unicode case tables, the same
// whatever the user's locale.
#pragma once

namespace glw {

// The lower-case form of a code point; characters without one are returned
// unchanged.
char32_t lowerCase(char32_t cp);

} // namespace glw
