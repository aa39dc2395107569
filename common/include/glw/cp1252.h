// Windows-1252, the 8-bit code page of every text file the suite reads or
// writes. In memory, on the console and across the component ABI text is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace glw {

// The 1252 byte of a Unicode code point, or -1 when the code page has none.
int cp1252FromCodePoint(char32_t cp);

// The Unicode code point of a 1252 byte. The five undefined bytes (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as Windows does.
char32_t codePointFromCp1252(unsigned char byte);

// UTF-8 -> 1252; characters outside the code page (and invalid UTF-8 bytes)
// become "?".
std::string utf8ToCp1252(std::string_view utf8);

// 1252 -> UTF-8; never fails.
std::string cp1252ToUtf8(std::string_view bytes);

// A text as users have it, in the form the engine paints and prints:
// Windows-1252, every line ended by CR LF. The bytes are read as UTF-8 when
// they are valid UTF-8 with at least one character beyond ASCII (a leading
// byte order mark is dropped), otherwise as Windows-1252; lines may end by
// LF, CR LF or CR, mixed; a text of one line with no end gets one (the text
// after the last line end is a line to the engine, as it is). The
// characters of a UTF-8 text that Windows-1252 lacks become "?" and are
// listed once each, in order, in unmappable.
struct PlainText {
    std::string cp1252;
    bool wasUtf8 = false;
    std::u32string unmappable;
};
PlainText plainTextToCp1252(std::string_view bytes);

// Characters named for a message, in UTF-8: "« █ », « ▓ »", the first most
// of them, then "et N autres".
std::string namedCharacters(std::u32string_view characters, size_t most = 8);

// Decodes UTF-8 into code points; an invalid byte becomes U+FFFD.
std::u32string utf8ToUtf32(std::string_view utf8);
std::string utf32ToUtf8(std::u32string_view text);

} // namespace glw
