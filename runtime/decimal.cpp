#include "runtime/decimal.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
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
    static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    // Read a copy of the span only: the library would otherwise read further
    // (hexadecimal, inf, nan).
    std::string span(start, end);
    if (c_locale)
        return strtod_l(span.c_str(), nullptr, c_locale);
    return std::strtod(span.c_str(), nullptr);
}
