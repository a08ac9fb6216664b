#include "installation/text_numbers.h"

#include "report/report.h"
#include "runtime/decimal.h"
#include "runtime/text_reader.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool out_of_range(int line)
{
    Report_err("Line %d: number out of range\n", line);
    return false;
}

} // namespace

bool Text_finite_get(float* out)
{
    const int line = Text_line_number(); // the number's own line: reading moves on
    const float v = Text_float_item_get();
    *out = std::isfinite(v) ? v : 0.0f;
    return std::isfinite(v) || out_of_range(line);
}

bool Text_int16_get(int* out)
{
    const int line = Text_line_number();
    const int v = Text_int_item_get();
    const bool fits = v >= INT16_MIN && v <= INT16_MAX;
    *out = fits ? v : 0;
    return fits || out_of_range(line);
}

bool Text_finite_matrix_get(float* m, bool whole)
{
    const int line = Text_line_number();
    float read[16];
    if (whole) {
        // Number by number, in the layout Text_matrix_get reads.
        for (int k = 0; k < 16; ++k) {
            if (!Text_is_number_char(Text_char_peek())) {
                Report_err("Line %d: matrix of 16 numbers expected\n", line);
                return false;
            }
            read[(k % 4) * 4 + k / 4] = k < 15 ? Text_float_item_get() : Text_float_get();
        }
    } else {
        Text_matrix_get(read);
    }
    if (Text_char_peek() == ',')
        Text_char_get();
    for (float v : read)
        if (!std::isfinite(v))
            return out_of_range(line);
    std::memcpy(m, read, sizeof read);
    return true;
}

bool Text_number_ahead()
{
    if (Text_char_peek() == ',') // numbers of a list, as the item getters read them
        Text_char_get();
    const char* p = Text_position();
    if (Text_eof() || !p)
        return false;
    if (*p == '+' || *p == '-')
        ++p;
    return is_digit(p[0]) || (p[0] == '.' && is_digit(p[1]));
}

namespace {

// Where the token at the reading position ends: a blank, a comma, a brace,
// a quote, a comment or the line's end.
const char* token_end(const char* p)
{
    while (*p && !std::strchr(" \t\r\n,{}\"#!%", *p))
        ++p;
    return p;
}

// The token is one number as the tokenizer reads it, and nothing more:
// "2x" or "1.5.3" would leave a piece that ends the statements after it.
bool whole_number(bool integer)
{
    const char* p = Text_position();
    const char* end = token_end(p);
    if (*p == '+' || *p == '-')
        ++p;
    if (p[0] == '0' && p[1] == 'x') {
        p += 2;
        while (std::isxdigit(static_cast<unsigned char>(*p)))
            ++p;
    } else if (integer || (p[0] == '0' && (p[1] == 'i' || p[1] == 'd'))) {
        p += integer ? 0 : 2;
        while (is_digit(*p))
            ++p;
    } else {
        p = decimal_span_end(p);
    }
    return p == end;
}

// A whole number stands at the reading position; otherwise the token there
// is told and read past, up to what ends it (a comma or a brace after it
// still counts).
bool number_stands(const char* keyword, bool integer)
{
    const int line = Text_line_number();
    if (Text_number_ahead() && whole_number(integer))
        return true;
    std::string word;
    if (!Text_eof()) {
        const char* p = Text_position();
        word.assign(p, token_end(p));
        for (size_t k = 0; k < word.size(); ++k)
            Text_char_get();
    }
    Report_err("Line %d: %s needs a%s number, '%s' ignored !!!\n", line, keyword, integer ? " whole" : "",
               word.c_str());
    return false;
}

// The number a tokenizer getter reads into *out when it stands and fits.
template <typename T, typename Get>
bool setting_get(const char* keyword, bool integer, T* out, Get get)
{
    T v {};
    if (!number_stands(keyword, integer) || !get(&v))
        return false;
    *out = v;
    return true;
}

} // namespace

bool Text_setting_float_get(const char* keyword, float* out)
{
    return setting_get(keyword, false, out, Text_finite_get);
}

bool Text_setting_int_get(const char* keyword, int* out)
{
    return setting_get(keyword, true, out, [](int* v) { return *v = Text_int_item_get(), true; });
}

bool Text_setting_int16_get(const char* keyword, int* out)
{
    return setting_get(keyword, true, out, Text_int16_get);
}
