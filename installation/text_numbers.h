#pragma once
// Numbers of the installation's text files that must fit what they set: a
// float that is finite (a joint or matrix turns NaN otherwise) and an
// integer that fits 16 bits. Both read with the shared tokenizer, skip a
// comma after the number, and report "Line %d: number out of range" on the
// error stream when the number does not fit; *out is 0 then.
bool Text_finite_get(float* out);
bool Text_int16_get(int* out);
// Sixteen finite numbers in the layout Text_matrix_write writes; m is left
// as it was when one does not fit (the message names the matrix's line).
// With whole, a number missing before the sixteenth also fails the read
// ("Line %d: matrix of 16 numbers expected"); otherwise it reads as 0. A
// comma after the sixteenth number is taken too: files written with one
// after every number read the same.
bool Text_finite_matrix_get(float* m, bool whole = false);

// 1 when a number starts at the reading position (a comma before it is
// taken, as the item getters take it): an optional sign, then a digit, or a
// '.' and a digit. Words such as "abc", "nan" or "inf" are none.
bool Text_number_ahead();
// The number of a configuration statement. Where a word stands instead
// ("Line %d: <keyword> needs a number, '<word>' ignored !!!") or the number
// does not fit ("Line %d: number out of range"), the message goes to the
// error stream, the token is read past so that the next statement reads,
// *out keeps its value and the result is false.
bool Text_setting_float_get(const char* keyword, float* out);
bool Text_setting_int_get(const char* keyword, int* out);
// The same for a whole number that must fit 16 bits.
bool Text_setting_int16_get(const char* keyword, int* out);
