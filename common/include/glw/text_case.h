// Lower-casing of single characters by the Unicode case tables, the same
// whatever the user's locale.
#pragma once

#include <string>
#include <string_view>

namespace glw {

// The lower-case form of a code point; characters without one are returned
// unchanged.
char32_t lowerCase(char32_t cp);

// The text with the accented Latin letters (U+00C0 to U+017F) as their base
// letters, the way a banner font without accents can draw them: "É" -> "E",
// "ç" -> "c", "œ" -> "oe", "ß" -> "ss". Other characters are kept.
std::u32string withoutAccents(std::u32string_view text);

} // namespace glw
