// The Windows side of the case tables of text_case.cpp: the invariant
// locale's Unicode lower-casing (LCMapStringEx), the same whatever the
// user's locale.
#include <windows.h>

namespace glw {

bool lowerCaseByTables(char32_t cp, char32_t& out) {
    wchar_t in[2], lower[4];
    int n = 1;
    if (cp >= 0xD800 && cp <= 0xDFFF) {
        out = cp;
        return true;
    }
    if (cp >= 0x10000) {
        in[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        n = 2;
    } else {
        in[0] = static_cast<wchar_t>(cp);
    }
    const int got = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, n, lower, 4,
                                    nullptr, nullptr, 0);
    if (got == 1 && n == 1) {
        out = lower[0];
        return true;
    }
    if (got == 2 && n == 2 && lower[0] >= 0xD800 && lower[0] < 0xDC00) {
        out = 0x10000 + ((static_cast<char32_t>(lower[0]) - 0xD800) << 10) +
              (static_cast<char32_t>(lower[1]) - 0xDC00);
        return true;
    }
    return false;
}

} // namespace glw
