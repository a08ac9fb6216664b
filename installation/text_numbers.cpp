#include "installation/text_numbers.h"

#include "report/report.h"
#include "runtime/text_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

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
    for (float v : read)
        if (!std::isfinite(v))
            return out_of_range(line);
    std::memcpy(m, read, sizeof read);
    return true;
}
