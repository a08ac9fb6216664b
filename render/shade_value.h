#pragma once
// Numbers of the renderer's scene texts, read from the current tokenizer
// input (runtime/text_reader.h): a plain number, "0x" followed by hex
// digits (a colour byte, scaled by 1/255), or a formula in square brackets
// evaluated at x = 0.
struct SF_func;

// A number no float can hold (1e39, a 400-digit number, a formula giving
// infinity) is refused: "Line %d: number out of range !!!" on the error
// printer, the input refused (Text_refuse) and 0 returned in its place.
float Shade_value_read();
// Consumes '[' and the text up to the next ']' (across line ends) and
// parses it; null, with a message to the error printer, when no text is
// left or the formula does not parse. The caller owns the formula.
SF_func* Shade_expression_read();
// 1 when c can start a value: a digit, '+', '-', '.' or '['.
int Shade_value_follows(char c);
// 1 when the next character of the input can start a value.
int Shade_value_next();
// v truncated toward zero, saturated to the int range; NaN gives 0. Scene
// values come from outside: 1e30 or NaN must not reach a plain conversion.
int Shade_trunc_int(double v);
