/*
 * Reads the scene's numbers from the tokenizer: a plain number, a "0x" colour byte scaled into
 * 0..1, or a bracketed formula evaluated at 0. Shade_value_read checks the range against float,
 * value_get picks the form, and Shade_expression_read parses the brackets.
 */
#include "render/shade_value.h"

#include "render/shade_report.h"
#include "runtime/formula.h"
#include "runtime/text_reader.h"

#include <cmath>
#include <cstdlib>
#include <limits>

int Shade_value_follows(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '[';
}

int Shade_value_next() { return Shade_value_follows(Text_char_peek()); }

int Shade_trunc_int(double v)
{
    // The negated test also catches NaN, which gives 0 because NaN < 0 is false. Examples: -3e9
    // gives the int minimum, 3e9 gives 2147483647, and -2147483648.9 truncates to -2147483648.
    if (!(v > -2147483649.0))
        return v < 0 ? -2147483647 - 1 : 0;
    return v < 2147483648.0 ? static_cast<int>(v) : 2147483647;
}

SF_func* Shade_expression_read()
{
    if (Text_char_peek() != '[')
        return nullptr;
    Text_char_get();
    char* text = Text_until_get(']');
    if (!text) {
        Shade_error("missing function text !!!\n");
        return nullptr;
    }
    // A formula may run over several lines; the line ends are blanks to it.
    for (char* c = text; *c; ++c)
        if (*c == '\n')
            *c = ' ';
    SF_func* f = SF_func_new();
    const char* end = text;
    // On failure, end marks where parsing stopped, and the message quotes the text from that
    // point.
    if (f && SF_func_parse(f, text, &end)) {
        std::free(text);
        return f;
    }
    Shade_error("line %d: function parsing error at ->%s\n", Text_line_number(), end ? end : text);
    SF_func_free(f);
    std::free(text);
    return nullptr;
}

namespace {

double value_get()
{
    if (Text_char_peek() == '[') {
        SF_func* f = Shade_expression_read();
        if (!f)
            return 0.0;
        const double value = SF_func_eval(0.0, f);
        SF_func_free(f);
        return value;
    }
    const char* p = Text_position();
    // "0x" is checked on the raw input; for example, 0xff reads 255, and 255 times 1/255 gives 1.
    if (p && p[0] == '0' && p[1] == 'x')
        return Text_float_get() * (1.0f / 255.0f);
    return Text_float_get();
}

} // namespace

float Shade_value_read()
{
    Text_char_peek(); // onto the number, so that the line is its own
    const int line = Text_line_number();
    const double value = value_get();
    // fabs of NaN compares false, so NaN is refused as well.
    if (std::fabs(value) <= std::numeric_limits<float>::max()) // not NaN either
        return static_cast<float>(value);
    Shade_error("Line %d: number out of range !!!\n", line);
    Text_refuse();
    return 0.0f;
}
