#include "runtime/decimal.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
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

namespace {
bool reads_back(const char* text, float f)
{
    const char* start = text;
    bool negative = false;
    if (*start == '-' || *start == '+')
        negative = *start++ == '-';
    const char* end = decimal_span_end(start);
    if (*end)
        return false;
    const double v = decimal_value(start, end);
    const float back = static_cast<float>(negative ? -v : v);
    return std::memcmp(&back, &f, sizeof f) == 0;
}

// "%.<precision>g" as the "C" locale prints it, whatever the locale.
void print_g(DecimalText* t, double v, int precision)
{
    auto [end, error] =
        std::to_chars(t->text, t->text + sizeof t->text - 1, v, std::chars_format::general, precision);
    *(error == std::errc() ? end : t->text) = '\0';
}
} // namespace

DecimalText decimal_float_text(double value)
{
    DecimalText t;
    const float f = static_cast<float>(value);
    // What the writers have always printed stays wherever it reads back.
    print_g(&t, value, 6);
    if (!std::isfinite(f) || reads_back(t.text, f))
        return t;
    // The fewest digits that single out the float, in the form "%g" gives.
    char digits[32];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, f, std::chars_format::scientific);
    if (error == std::errc()) {
        int precision = 0;
        for (const char* c = digits; c < end && *c != 'e'; ++c)
            precision += *c >= '0' && *c <= '9';
        print_g(&t, f, precision);
        if (reads_back(t.text, f))
            return t;
    }
    // The reader goes through a double: for the rare text that lands on a
    // float's midpoint there, nine digits, then the exact double.
    print_g(&t, f, 9);
    if (!reads_back(t.text, f))
        print_g(&t, f, 17);
    return t;
}

void decimal_floats_write(FILE* f, const char* written, const float* v, int n)
{
    std::fputs(written, f);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            std::fputs(", ", f);
        std::fputs(decimal_float_text(v[i]).text, f);
    }
    std::fputc('\n', f);
}
