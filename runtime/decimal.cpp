#include "runtime/decimal.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <system_error>

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The library's own reading, for the spans from_chars leaves alone (a '+',
// no digits, out of range): it decides what those give.
double strtod_span(const char* start, const char* end)
{
    static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    // Read a copy of the span only: the library would otherwise read further
    // (hexadecimal, inf, nan).
    std::string span(start, end);
    if (c_locale)
        return strtod_l(span.c_str(), nullptr, c_locale);
    return std::strtod(span.c_str(), nullptr);
}
} // namespace

const char* decimal_span_end(const char* p)
{
    while (is_digit(*p))
        ++p;
    if (*p == '.')
        ++p;
    while (is_digit(*p))
        ++p;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        while (is_digit(*p))
            ++p;
    }
    return p;
}

double decimal_value(const char* start, const char* end)
{
    if (start == end)
        return 0.0;
    // Correctly rounded like the library's strtod, and blind to the locale.
    double value;
    auto [stop, error] = std::from_chars(start, end, value);
    if (error == std::errc() && stop == end)
        return value;
    return strtod_span(start, end);
}
