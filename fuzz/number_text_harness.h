#pragma once
// Every line of a fuzz input as a text typed into an editor's number field:
// the number it reads as is finite, writes back in every precision without
// a comma and reads back the same at 17 digits, its short form has no
// trailing zeros, and its int and float conversions stay in range. Returns
// false when one of these breaks (the fuzzer traps on it, the corpus test
// fails).
#include "editors/number_text.h"
#include "fuzz/fuzz_lines.h"

#include <QString>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace number_text_fuzz {

inline bool int_ok(double v)
{
    const int n = intFromNumber(v);
    if (v >= 2147483648.0)
        return n == INT_MAX;
    if (v <= -2147483649.0)
        return n == INT_MIN;
    return n == static_cast<int>(std::trunc(v));
}

inline bool short_form_ok(double v)
{
    const QString text = shortNumberText(v);
    if (text.endsWith('.') || (text.contains('.') && text.endsWith('0')) || text.contains(','))
        return false;
    // Three decimals: within half a thousandth, where a double still has them.
    return std::fabs(v) > 1e12 || std::fabs(numberFromText(text) - v) <= 0.0005 + std::fabs(v) * 1e-15;
}

inline bool check(const QString& text)
{
    const double v = numberFromText(text);
    if (!std::isfinite(v))
        return false;
    for (int digits : {0, 1, 3, 6, 10, 17}) {
        const QString written = numberText(v, digits);
        if (written.contains(',') || !std::isfinite(numberFromText(written)))
            return false;
    }
    if (numberFromText(numberText(v, 17)) != v)
        return false;
    const float f = floatFromNumber(v);
    return short_form_ok(v) && int_ok(v) && std::isfinite(f) && std::fabs(f) <= FLT_MAX;
}

inline bool run_one(const uint8_t* data, size_t size)
{
    return fuzz_lines::each_line(std::string(reinterpret_cast<const char*>(data), size),
                                 [](const std::string& line) { return check(QString::fromStdString(line)); });
}

} // namespace number_text_fuzz
