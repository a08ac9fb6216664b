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
// ("Line %d: matrix of 16 numbers expected"); otherwise it reads as 0.
bool Text_finite_matrix_get(float* m, bool whole = false);
