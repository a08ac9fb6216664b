#pragma once
// Decimal numbers as every text format of the core writes them: digits, an
// optional fraction and exponent, always with a '.' whatever the locale.
#include <cstdio>

// End of the unsigned decimal that starts at p: digits, '.', digits, then an
// exponent "e"/"E" with an optional sign and digits.
const char* decimal_span_end(const char* p);

// Value of exactly the text [start, end) in the "C" locale; 0 for an empty span.
double decimal_value(const char* start, const char* end);

// The text a writer gives a float field: the shortest that the readers
// (decimal_value, then float) turn back into the same float. "%g" when its
// six digits do, so that a value read from a text of six digits or fewer
// keeps its text; else the shortest digits that do. A value that is no
// float (a double field) is judged by the float the readers would give.
// Infinities and NaN keep their "%g" text. Always with a '.', whatever the
// locale. Valid for the full expression it is made in: pass
// decimal_float_text(v).text straight to the printf.
struct DecimalText {
    char text[32];
};
DecimalText decimal_float_text(double value);
// A line of floats: `written`, then the n values in that text, each after
// the first following ", ", then a line break.
void decimal_floats_write(FILE* f, const char* written, const float* v, int n);
