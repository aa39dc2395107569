// The leading-number value of a text, read the way the system's Basic did.
#pragma once

#include <string_view>

namespace glw {

// Scans text from its start: blanks, tabs and line feeds are skipped wherever
// they stand; an optional sign, digits, one decimal point and an exponent
// (E, optional sign, digits) make the number; "&H" / "&O" start a hexadecimal
// or octal whole number instead. The scan stops at the first character that
// cannot continue the number. No number gives 0. The point is the decimal
// separator whatever the locale.
double leadingNumberValue(std::string_view text);

} // namespace glw
