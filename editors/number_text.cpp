#include "editors/number_text.h"

#include "model/value_line.h"

#include <cfloat>
#include <cmath>

QString numberText(double v, int digits)
{
    // Example: -1 digits give 6, 0 gives 1, and 8 stays 8.
    if (digits < 0)
        digits = 6;
    else if (digits == 0)
        digits = 1;
    return QString::number(v, 'g', digits);
}

double numberFromText(const QString& text)
{
    bool ok = false;
    double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

int intFromNumber(double v)
{
    return model_int_from_float(v);
}

float floatFromNumber(double v)
{
    if (std::isnan(v))
        return 0.0f;
    if (v > FLT_MAX)
        return FLT_MAX;
    if (v < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(v);
}

QString shortNumberText(double v)
{
    QString text = QString::number(v, 'f', 3);
    if (!text.contains('.'))
        return text; // "inf", "nan"
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}
