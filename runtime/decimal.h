#pragma once
// Decimal numbers as every text format of the core writes them: digits, an
// optional fraction and exponent, always with a '.' whatever the locale.

// End of the unsigned decimal that starts at p: digits, '.', digits, then an
// exponent "e"/"E" with an optional sign and digits.
const char* decimal_span_end(const char* p);

// Value of exactly the text [start, end) in the "C" locale; 0 for an empty span.
double decimal_value(const char* start, const char* end);
