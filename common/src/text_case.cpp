/*
 * Lower-cases single code points and strips accents from Latin letters. lowerCase handles ASCII
 * itself and asks the system's case tables for the rest: glibc's C.UTF-8 locale here, and a
 * Windows counterpart elsewhere. When the tables cannot be had, it falls back to the Latin-1
 * capitals. withoutAccents swaps each letter found in kBases for its plain spelling of one or two
 * ASCII letters, using a binary search.
 */
#include "glw/text_case.h"

#include <algorithm>
#include <iterator>

#ifndef _WIN32
#include <clocale>
#include <cwctype>
#include <locale.h>
#endif

namespace glw {

// The lower case of cp by the system's Unicode case tables into out; false
// when they cannot be had. Windows: text_case_windows.cpp.
bool lowerCaseByTables(char32_t cp, char32_t& out);

#ifndef _WIN32
namespace {

// glibc's built-in C.UTF-8 locale carries the full Unicode case tables and
// needs no locale package installed.
locale_t unicodeLocale() {
    // The function-local static creates the locale once, on the first call. If creation fails it
    // stays (locale_t)0, and every later call sees that.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

} // namespace

// Returns false only when the locale could not be created. Otherwise out is towlower_l's answer,
// which is cp itself for a code point that has no lower case.
bool lowerCaseByTables(char32_t cp, char32_t& out) {
    const locale_t locale = unicodeLocale();
    if (!locale) return false;
    out = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale));
    return true;
}
#endif

char32_t lowerCase(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    // Values beyond the Unicode range are returned unchanged and never reach the tables.
    if (cp > 0x10FFFF) return cp;
    if (char32_t lower; lowerCaseByTables(cp, lower)) return lower;
    // Without the locale, Latin-1 at least: À..Þ except × go down by 32.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
    return cp;
}

namespace {

// A code point and its replacement of one or two ASCII letters.
struct Base {
    char32_t letter;
    const char* base;
};

// Generated from the Unicode decompositions (and the usual spellings of
// the letters that have none: Æ AE, Ø O, Ł L, ß ss, Þ TH).
constexpr Base kBases[] = {
    {0x00C0, "A"},  {0x00C1, "A"},  {0x00C2, "A"}, {0x00C3, "A"}, {0x00C4, "A"},  {0x00C5, "A"},
    {0x00C6, "AE"}, {0x00C7, "C"},  {0x00C8, "E"}, {0x00C9, "E"}, {0x00CA, "E"},  {0x00CB, "E"},
    {0x00CC, "I"},  {0x00CD, "I"},  {0x00CE, "I"}, {0x00CF, "I"}, {0x00D0, "D"},  {0x00D1, "N"},
    {0x00D2, "O"},  {0x00D3, "O"},  {0x00D4, "O"}, {0x00D5, "O"}, {0x00D6, "O"},  {0x00D8, "O"},
    {0x00D9, "U"},  {0x00DA, "U"},  {0x00DB, "U"}, {0x00DC, "U"}, {0x00DD, "Y"},  {0x00DE, "TH"},
    {0x00DF, "ss"}, {0x00E0, "a"},  {0x00E1, "a"}, {0x00E2, "a"}, {0x00E3, "a"},  {0x00E4, "a"},
    {0x00E5, "a"},  {0x00E6, "ae"}, {0x00E7, "c"}, {0x00E8, "e"}, {0x00E9, "e"},  {0x00EA, "e"},
    {0x00EB, "e"},  {0x00EC, "i"},  {0x00ED, "i"}, {0x00EE, "i"}, {0x00EF, "i"},  {0x00F0, "d"},
    {0x00F1, "n"},  {0x00F2, "o"},  {0x00F3, "o"}, {0x00F4, "o"}, {0x00F5, "o"},  {0x00F6, "o"},
    {0x00F8, "o"},  {0x00F9, "u"},  {0x00FA, "u"}, {0x00FB, "u"}, {0x00FC, "u"},  {0x00FD, "y"},
    {0x00FE, "th"}, {0x00FF, "y"},  {0x0100, "A"}, {0x0101, "a"}, {0x0102, "A"},  {0x0103, "a"},
    {0x0104, "A"},  {0x0105, "a"},  {0x0106, "C"}, {0x0107, "c"}, {0x0108, "C"},  {0x0109, "c"},
    {0x010A, "C"},  {0x010B, "c"},  {0x010C, "C"}, {0x010D, "c"}, {0x010E, "D"},  {0x010F, "d"},
    {0x0110, "D"},  {0x0111, "d"},  {0x0112, "E"}, {0x0113, "e"}, {0x0114, "E"},  {0x0115, "e"},
    {0x0116, "E"},  {0x0117, "e"},  {0x0118, "E"}, {0x0119, "e"}, {0x011A, "E"},  {0x011B, "e"},
    {0x011C, "G"},  {0x011D, "g"},  {0x011E, "G"}, {0x011F, "g"}, {0x0120, "G"},  {0x0121, "g"},
    {0x0122, "G"},  {0x0123, "g"},  {0x0124, "H"}, {0x0125, "h"}, {0x0126, "H"},  {0x0127, "h"},
    {0x0128, "I"},  {0x0129, "i"},  {0x012A, "I"}, {0x012B, "i"}, {0x012C, "I"},  {0x012D, "i"},
    {0x012E, "I"},  {0x012F, "i"},  {0x0130, "I"}, {0x0131, "i"}, {0x0132, "IJ"}, {0x0133, "ij"},
    {0x0134, "J"},  {0x0135, "j"},  {0x0136, "K"}, {0x0137, "k"}, {0x0138, "k"},  {0x0139, "L"},
    {0x013A, "l"},  {0x013B, "L"},  {0x013C, "l"}, {0x013D, "L"}, {0x013E, "l"},  {0x013F, "L"},
    {0x0140, "l"},  {0x0141, "L"},  {0x0142, "l"}, {0x0143, "N"}, {0x0144, "n"},  {0x0145, "N"},
    {0x0146, "n"},  {0x0147, "N"},  {0x0148, "n"}, {0x0149, "n"}, {0x014A, "N"},  {0x014B, "n"},
    {0x014C, "O"},  {0x014D, "o"},  {0x014E, "O"}, {0x014F, "o"}, {0x0150, "O"},  {0x0151, "o"},
    {0x0152, "OE"}, {0x0153, "oe"}, {0x0154, "R"}, {0x0155, "r"}, {0x0156, "R"},  {0x0157, "r"},
    {0x0158, "R"},  {0x0159, "r"},  {0x015A, "S"}, {0x015B, "s"}, {0x015C, "S"},  {0x015D, "s"},
    {0x015E, "S"},  {0x015F, "s"},  {0x0160, "S"}, {0x0161, "s"}, {0x0162, "T"},  {0x0163, "t"},
    {0x0164, "T"},  {0x0165, "t"},  {0x0166, "T"}, {0x0167, "t"}, {0x0168, "U"},  {0x0169, "u"},
    {0x016A, "U"},  {0x016B, "u"},  {0x016C, "U"}, {0x016D, "u"}, {0x016E, "U"},  {0x016F, "u"},
    {0x0170, "U"},  {0x0171, "u"},  {0x0172, "U"}, {0x0173, "u"}, {0x0174, "W"},  {0x0175, "w"},
    {0x0176, "Y"},  {0x0177, "y"},  {0x0178, "Y"}, {0x0179, "Z"}, {0x017A, "z"},  {0x017B, "Z"},
    {0x017C, "z"},  {0x017D, "Z"},  {0x017E, "z"}, {0x017F, "s"},
};

} // namespace

// The output can be longer than the input, so the reserve is only a starting size. Example: U+00C6
// becomes the two code points 'A' 'E', and U+00DF becomes "ss".
std::u32string withoutAccents(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        // lower_bound requires kBases to be sorted by letter. An entry added out of order would
        // make lookups miss without any error.
        const Base* found =
            std::lower_bound(std::begin(kBases), std::end(kBases), c,
                             [](const Base& b, char32_t cp) { return b.letter < cp; });
        if (found != std::end(kBases) && found->letter == c)
            for (const char* b = found->base; *b; ++b)
                out += static_cast<char32_t>(*b);
        else
            out += c;
    }
    return out;
}

} // namespace glw
