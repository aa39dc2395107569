#include "glw/text_case.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace glw {

namespace {

// glibc's built-in C.UTF-8 locale carries the full Unicode case tables and
// needs no locale package installed.
locale_t unicodeLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

} // namespace

char32_t lowerCase(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    if (cp > 0x10FFFF) return cp;
    if (const locale_t locale = unicodeLocale())
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale));
    // Without the locale, Latin-1 at least: À..Þ except × go down by 32.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
    return cp;
}

} // namespace glw
