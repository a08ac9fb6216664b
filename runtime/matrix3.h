#pragma once
// 3x3 float matrices: nine floats row by row (element r,c at 3r + c), used
// with row vectors like the 4x4 matrices of runtime/matrix.h.
#include <cstdio>

extern const float M3_identity[9];

void M3_from_M4(float* out9, const float* m16);
float* M4_from_M3(float* out16, const float* m9);
void Vec3MulMatrix3(float* out, const float* m9, const float* v); // out = v.m; out may be v
void M3_add(float* out, const float* a, const float* b);
void M3_sub(float* out, const float* a, const float* b);
void M3_mult(float* out, const float* a, const float* b); // out = b.a (b first)
void M3_scale(float* m, double s);
void M3_transpose(float* out, const float* in); // in place allowed
void M3_minor(float* out4, const float* m, int row, int col);
int M3_inverse_adjugate(float* out, const float* m);
int M3_inverse(float* out, const float* m); // 0 (out unchanged) when singular
void M3_skew(float* out, const float* v);
int M3_orthonormalize(float* m);
void M3_rotate_post(float* out, const float* in, double ax, double ay, double az);
void M3_rotate_pre(float* out, const float* in, double ax, double ay, double az);
void M3_copy(float* out, const float* in);
double M3Determinant(const float* m);
// Solves x.m = rhs (x weighs the rows of m) by Cramer's rule; 0 (out
// unchanged) when m is singular.
int M3SolveCramer(float* out, const float* m, const float* rhs);
void M3_print(FILE* stream, const float* m);
