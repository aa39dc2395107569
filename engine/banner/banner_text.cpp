// Banner lettering (GenerateurTexte): every digit and small letter of a text drawn by a glyph of
// one of the three fonts, R lines ended by CR LF.
#include "application/application.h"
#include "banner/banner_fonts.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/text_case.h"

#include <optional>
#include <vector>

namespace glw {

namespace {

// The text's length and the loop counters are 16-bit signed integers, so
// 32,766 characters is the longest text the lettering takes.
constexpr size_t kLongestText = 32766;

std::optional<FontTable> pickFont(uint8_t bRendu) {
    switch (bRendu) {
    case 1:
        return PoliceRendu1();
    case 2:
        return PoliceRendu2();
    case 3:
        return PoliceRendu3();
    default:
        return std::nullopt;
    }
}

bool hasGlyph(int code) {
    return (code >= 'a' && code <= 'z') || (code >= '0' && code <= '9');
}

} // namespace

std::string Application::GenerateurTexte(std::string& sTxt, uint8_t bRendu) {
    const std::optional<FontTable> font = pickFont(bRendu);

    // Lower-cased in the caller's variable before anything can fail. A
    // character is a code point; an invalid UTF-8 byte becomes U+FFFD.
    std::u32string text = utf8ToUtf32(sTxt);
    for (char32_t& c : text)
        c = lowerCase(c);
    sTxt = utf32ToUtf8(text);

    if (!font) raiseError(kSubscriptOutOfRange);
    if (text.size() > kLongestText) raiseError(kOverflow);

    const std::string_view blank = font->cell(FontTable::kBlankCode, 0);
    // Characters are judged by their Windows-1252 code: only a-z and 0-9 have
    // glyphs; accented letters, punctuation and characters outside the code
    // page get the blank cell on every row.
    std::vector<int> codes(text.size());
    size_t lineBytes = 2;
    for (size_t j = 0; j < text.size(); ++j) {
        const int code = cp1252FromCodePoint(text[j]);
        codes[j] = hasGlyph(code) ? code : FontTable::kBlankCode;
        lineBytes += codes[j] == FontTable::kBlankCode ? blank.size() : font->cell(code, 0).size();
    }

    std::string result;
    result.reserve(lineBytes * font->rows);
    for (int r = 0; r < font->rows; ++r) {
        for (int code : codes)
            result += code == FontTable::kBlankCode ? blank : font->cell(code, r);
        result += "\r\n";
    }
    return result;
}

} // namespace glw
