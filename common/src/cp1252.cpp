/*
 * Converts text between Windows-1252 bytes, Unicode code points, UTF-8 and UTF-32. A strict UTF-8
 * decoder (decodeOne) and an encoder (appendUtf8) underlie every conversion, and code points the
 * code page lacks become "?". plainTextToCp1252 prepares text for the engine in three steps. It
 * decides whether the input is UTF-8, either because it has a byte order mark or because its bytes
 * beyond ASCII all decode. It then converts the text to the code page, collecting the characters
 * it could not map. Finally it rewrites every line end as CR LF.
 */
#include "glw/cp1252.h"

#include <string>

namespace glw {

namespace {

// Bytes 0x80..0x9F; the undefined ones keep their C1 control value.
constexpr char32_t kHighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Picks the length by range: one byte below 0x80, two below 0x800, three below 0x10000, four
// otherwise. Example: U+00E9 gives 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i]; advances i. Invalid -> U+FFFD, one byte.
char32_t decodeOne(std::string_view text, size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte fixes the sequence length and its payload bits. min is the smallest code point
    // that length may carry, which lets overlong forms be refused below.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text is invalid. i moves on by one byte only, so the
    // next byte is examined afresh.
    if (i + len > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and UTF-16 surrogate halves. Example: C0 80
    // decodes to 0, which is below min 0x80, so the result is U+FFFD.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

} // namespace

// Code points below 0x80 and from 0xA0 to 0xFF are their own byte. The rest are searched among the
// 32 table entries and give 0x80 plus their index, or -1 when absent. The undefined slots map
// their C1 value back, so U+0081 gives 0x81.
int cp1252FromCodePoint(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int k = 0; k < 32; ++k)
        if (kHighTable[k] == cp) return 0x80 + k;
    return -1;
}

// Only bytes 0x80 to 0x9F go through the table; every other byte is its own code point.
char32_t codePointFromCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kHighTable[byte - 0x80];
    return byte;
}

std::string utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        const char32_t cp = decodeOne(utf8, i);
        // Callers compare with 0xFFFD, so a correctly encoded U+FFFD is treated the same as an
        // invalid sequence and becomes "?".
        const int b = cp == 0xFFFD ? -1 : cp1252FromCodePoint(cp);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // Leaves room for bytes above 0x7F, which each grow to two or three UTF-8 bytes.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes)
        appendUtf8(out, codePointFromCp1252(static_cast<unsigned char>(c)));
    return out;
}

PlainText plainTextToCp1252(std::string_view bytes) {
    PlainText out;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
        out.wasUtf8 = true;
    }
    bool beyondAscii = false, valid = true;
    // This first pass only decides the encoding and stops at the first invalid sequence. Pure
    // ASCII leaves beyondAscii false, since it is the same bytes in both encodings.
    for (size_t i = 0; i < bytes.size() && valid;) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        beyondAscii = true;
        valid = decodeOne(bytes, i) != 0xFFFD;
    }
    // A byte order mark says UTF-8 even before invalid bytes, which then
    // read as "?" like any character the code page lacks.
    out.wasUtf8 = out.wasUtf8 || (beyondAscii && valid);
    std::string text;
    if (out.wasUtf8) {
        text.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size();) {
            if (static_cast<unsigned char>(bytes[i]) < 0x80) {
                text += bytes[i++];
                continue;
            }
            const char32_t cp = decodeOne(bytes, i);
            const int b = cp == 0xFFFD ? -1 : cp1252FromCodePoint(cp);
            // Each unmappable character is recorded once, in order of first appearance.
            if (b < 0 && out.unmappable.find(cp) == std::u32string::npos) out.unmappable += cp;
            text += b < 0 ? '?' : static_cast<char>(b);
        }
    } else {
        text.assign(bytes);
    }
    out.cp1252.reserve(text.size() + text.size() / 16 + 2);
    // Every CR, LF or CR LF becomes a single CR LF, so a lone CR also ends a line. Example:
    // "a\rb\n" gives "a\r\nb\r\n".
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out.cp1252 += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.cp1252 += c;
        }
    }
    // The piece after the last line end is a line of its own to the engine,
    // which refuses a text with no line end at all: one line gets its end.
    if (!out.cp1252.empty() && out.cp1252.find("\r\n") == std::string::npos) out.cp1252 += "\r\n";
    return out;
}

// Lists at most "most" characters in guillemets, then a count of the rest. Example: three
// characters with most 2 give « a », « b » et 1 autres.
std::string namedCharacters(std::u32string_view characters, size_t most) {
    std::string out;
    for (size_t i = 0; i < characters.size() && i < most; ++i) {
        out += i ? ", « " : "« ";
        appendUtf8(out, characters[i]);
        out += " »";
    }
    if (characters.size() > most)
        out += " et " + std::to_string(characters.size() - most) + " autres";
    return out;
}

// Each invalid byte becomes its own U+FFFD, because decodeOne advances by one byte on failure.
std::u32string utf8ToUtf32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size())
        out += decodeOne(utf8, i);
    return out;
}

// Encodes each code point as it stands, without checking its range.
std::string utf32ToUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text)
        appendUtf8(out, cp);
    return out;
}

} // namespace glw
