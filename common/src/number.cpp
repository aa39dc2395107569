/*
 * Reads the value of the number at the start of a text, Basic-style. Blanks, tabs and line feeds
 * are ignored everywhere, even between digits. "&H" and "&O" give hexadecimal or octal integers,
 * and reading stops at the first character that cannot continue the number. Scanner supplies the
 * characters with the ignored ones removed. A decimal number is gathered into a string and
 * converted by from_chars. Text without digits gives 0, and a value too large raises kOverflow.
 */
#include "glw/number.h"

#include "glw/errors.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace glw {

namespace {

// Carriage returns are not skipped, so one ends the number.
bool isSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// A cursor over the text that steps over blanks, tabs and line feeds, which
// the number reader ignores wherever they stand.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) { skip(); }
    bool atEnd() const { return pos_ >= text_.size(); }
    // At the end, '\0' is returned, which is neither digit, sign, point nor exponent, so every
    // reading loop stops.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    void advance() {
        ++pos_;
        skip();
    }

private:
    void skip() {
        while (pos_ < text_.size() && isSkipped(text_[pos_]))
            ++pos_;
    }
    std::string_view text_;
    size_t pos_ = 0;
};

// For example, '8' in base 8 gives -1 and 'F' in base 16 gives 15.
int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v >= 0 && v < base ? v : -1;
}

double readRadix(Scanner& s, int base) {
    std::uint64_t value = 0;
    for (int d; (d = digitValue(s.peek(), base)) >= 0; s.advance()) {
        // Checked before multiplying, so value * base + d never wraps: a seventeenth significant
        // hex digit raises kOverflow.
        if (value > (UINT64_MAX - static_cast<unsigned>(d)) / static_cast<unsigned>(base))
            raiseError(kOverflow);
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    // Values above 2^53 are rounded by the conversion.
    return static_cast<double>(value);
}

} // namespace

double leadingNumberValue(std::string_view text) {
    Scanner s(text);
    if (s.peek() == '&') {
        s.advance();
        const char kind = s.peek();
        if (kind == 'h' || kind == 'H') {
            s.advance();
            return readRadix(s, 16);
        }
        if (kind == 'o' || kind == 'O') {
            s.advance();
            return readRadix(s, 8);
        }
        // '&' followed by any other letter gives 0, as does "&H" without digits.
        return 0.0;
    }

    // Gather the number's characters without the skipped ones, then convert
    // with from_chars, which never looks at the locale.
    std::string number;
    bool negative = false;
    if (s.peek() == '+' || s.peek() == '-') {
        negative = s.peek() == '-';
        s.advance();
    }
    bool anyDigit = false;
    while (s.peek() >= '0' && s.peek() <= '9') {
        number += s.peek();
        anyDigit = true;
        s.advance();
    }
    if (s.peek() == '.') {
        number += '.';
        s.advance();
        while (s.peek() >= '0' && s.peek() <= '9') {
            number += s.peek();
            anyDigit = true;
            s.advance();
        }
    }
    // A sign or point alone, such as "-.", gives 0.
    if (!anyDigit) return 0.0;
    if (s.peek() == 'e' || s.peek() == 'E') {
        std::string exponent = "e";
        s.advance();
        if (s.peek() == '+' || s.peek() == '-') {
            exponent += s.peek();
            s.advance();
        }
        bool expDigit = false;
        while (s.peek() >= '0' && s.peek() <= '9') {
            exponent += s.peek();
            expDigit = true;
            s.advance();
        }
        // An exponent without digits is dropped: "2e+" reads as 2.
        if (expDigit) number += exponent;
    }
    // "-.5" gathers ".5", which becomes "0.5" and then -0.5.
    if (number.front() == '.') number.insert(number.begin(), '0');

    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Too small underflows to 0 quietly; too large is an overflow, as in Basic.
        const auto e = number.find('e');
        // For example, "1e-400" gives 0, while "1e400" raises kOverflow.
        if (e != std::string::npos && number.size() > e + 1 && number[e + 1] == '-') return 0.0;
        raiseError(kOverflow);
    }
    // Returning here keeps "-0" from giving negative zero.
    if (value == 0.0) return 0.0;
    return negative ? -value : value;
}

} // namespace glw
