#pragma once
// Numbers as the editors show and read them. Every editor writes a number
// with numberText and reads one with numberFromText; both use '.' whatever
// the locale, as the model files do, so a value looks the same in a field,
// a label and a saved file.
//
// Conversions into the model's stores never leave their type's range: an
// int takes the number truncated toward zero and held at INT_MIN..INT_MAX, a
// float holds at -FLT_MAX..FLT_MAX; something that is no number gives 0.
#include <QString>

// The general number format with `digits` significant digits (6 where the
// editors show values): the shorter of fixed and exponent notation, without
// trailing zeros; 0.1234567 reads "0.123457", 0.0000001 "1e-07". As in
// printf, 0 digits mean 1 and fewer mean 6.
QString numberText(double v, int digits);

// The text as a number; 0 for a text that is no number or no finite number
// ("", "abc", "nan", "inf", "1e999"). Blanks around the number are allowed.
double numberFromText(const QString& text);

int intFromNumber(double v);
float floatFromNumber(double v);

// Three decimals without trailing zeros or a trailing point: 1.5, 2, 0.25,
// -10 (the slider labels' short form).
QString shortNumberText(double v);
