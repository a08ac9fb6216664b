/*
 * Provides 3x3 helpers in the same row-major, row-vector convention as the 4x4 routines:
 * M3_mult(out, a, b) forms b.a, and Vec3MulMatrix3 forms v.m. The inverse and solver routines
 * compute in double and return 0, leaving out untouched, when the determinant is below 1e-20 in
 * magnitude. M3_from_M4 and M4_from_M3 move the rotation-scale block between the two sizes.
 */
#include "runtime/matrix3.h"

#include <cmath>
#include <cstring>

const float M3_identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

namespace {

double det3(const float* m)
{
    return static_cast<double>(m[0]) * (static_cast<double>(m[4]) * m[8] - static_cast<double>(m[5]) * m[7])
        - static_cast<double>(m[1]) * (static_cast<double>(m[3]) * m[8] - static_cast<double>(m[5]) * m[6])
        + static_cast<double>(m[2]) * (static_cast<double>(m[3]) * m[7] - static_cast<double>(m[4]) * m[6]);
}

constexpr double kSingular = 1e-20;

// Uses the same cell layout as the 4x4 rotation helper, so axes 0, 1 and 2 give the 3x3 blocks of
// Rx, Ry and Rz.
void rotation3(float* r, int axis, double a)
{
    double c = std::cos(a), s = std::sin(a);
    std::memcpy(r, M3_identity, sizeof M3_identity);
    int i = axis == 0 ? 1 : 0; // the two axes that turn
    int j = axis == 2 ? 1 : 2;
    r[3 * i + i] = static_cast<float>(c);
    r[3 * i + j] = static_cast<float>(-s);
    r[3 * j + i] = static_cast<float>(s);
    r[3 * j + j] = static_cast<float>(c);
}

// Applies x, y, z in order and skips zero angles, so an all-zero call just copies in to out.
void rotate3(float* out, const float* in, const double* angles, bool post)
{
    float cur[9];
    std::memcpy(cur, in, sizeof cur);
    for (int axis = 0; axis < 3; ++axis) {
        if (angles[axis] == 0.0)
            continue;
        float r[9];
        rotation3(r, axis, angles[axis]);
        if (post)
            M3_mult(cur, r, cur); // cur.R
        else
            M3_mult(cur, cur, r); // R.cur
    }
    std::memcpy(out, cur, sizeof cur);
}

} // namespace

// Keeps rows and columns 0..2, dropping column 3 and the translation row.
void M3_from_M4(float* out9, const float* m16)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out9[3 * r + c] = m16[4 * r + c];
}

float* M4_from_M3(float* out16, const float* m9)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out16[4 * r + c] = m9[3 * r + c];
        out16[4 * r + 3] = 0.0f;
    }
    out16[12] = out16[13] = out16[14] = 0.0f;
    out16[15] = 1.0f;
    return out16;
}

// Computes v.m as the columns of m weighted by v. Example: v = (1, 0, 0) returns row 0 of m.
void Vec3MulMatrix3(float* out, const float* m, const float* v)
{
    double x = v[0], y = v[1], z = v[2];
    float t[3];
    for (int j = 0; j < 3; ++j)
        t[j] = static_cast<float>(x * m[j] + y * m[3 + j] + z * m[6 + j]);
    out[0] = t[0];
    out[1] = t[1];
    out[2] = t[2];
}

void M3_add(float* out, const float* a, const float* b)
{
    for (int i = 0; i < 9; ++i)
        out[i] = a[i] + b[i];
}

void M3_sub(float* out, const float* a, const float* b)
{
    for (int i = 0; i < 9; ++i)
        out[i] = a[i] - b[i];
}

// The product is stored in t first, so out may be a or b, which rotate3 relies on.
void M3_mult(float* out, const float* a, const float* b)
{
    float t[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t[3 * r + c] = static_cast<float>(static_cast<double>(b[3 * r]) * a[c]
                + static_cast<double>(b[3 * r + 1]) * a[3 + c]
                + static_cast<double>(b[3 * r + 2]) * a[6 + c]);
    std::memcpy(out, t, sizeof t);
}

void M3_scale(float* m, double s)
{
    for (int i = 0; i < 9; ++i)
        m[i] = static_cast<float>(m[i] * s);
}

void M3_transpose(float* out, const float* in)
{
    float t[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t[3 * c + r] = in[3 * r + c];
    std::memcpy(out, t, sizeof t);
}

void M3_minor(float* out4, const float* m, int row, int col)
{
    int k = 0;
    for (int r = 0; r < 3; ++r) {
        if (r == row)
            continue;
        for (int c = 0; c < 3; ++c) {
            if (c != col)
                out4[k++] = m[3 * r + c];
        }
    }
}

// Gives the same inverse as M3_inverse, built from signed minors: out[r][c] is the cofactor of (c,
// r) over the determinant.
int M3_inverse_adjugate(float* out, const float* m)
{
    double d = det3(m);
    if (std::fabs(d) < kSingular)
        return 0;
    float t[9];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            float mi[4];
            M3_minor(mi, m, c, r);
            double cof = static_cast<double>(mi[0]) * mi[3] - static_cast<double>(mi[1]) * mi[2];
            t[3 * r + c] = static_cast<float>(((r + c) & 1 ? -cof : cof) / d);
        }
    }
    std::memcpy(out, t, sizeof t);
    return 1;
}

int M3_inverse(float* out, const float* m)
{
    double d = det3(m);
    if (std::fabs(d) < kSingular)
        return 0;
    double a = m[0], b = m[1], c = m[2];
    double e = m[3], f = m[4], g = m[5];
    double h = m[6], i = m[7], j = m[8];
    // Example: diag(2, 4, 5) has d = 40, and its first cell is (4 * 5 - 0) / 40 = 0.5.
    float t[9] = {
        static_cast<float>((f * j - g * i) / d), static_cast<float>((c * i - b * j) / d),
        static_cast<float>((b * g - c * f) / d),
        static_cast<float>((g * h - e * j) / d), static_cast<float>((a * j - c * h) / d),
        static_cast<float>((c * e - a * g) / d),
        static_cast<float>((e * i - f * h) / d), static_cast<float>((b * h - a * i) / d),
        static_cast<float>((a * f - b * e) / d),
    };
    std::memcpy(out, t, sizeof t);
    return 1;
}

double M3Determinant(const float* m)
{
    return det3(m);
}

// Solves x.m = rhs for the row vector x, putting rhs in place of row k of m to get unknown k.
// Example: m = diag(2, 4, 5) and rhs = (2, 8, 10) give x = (1, 2, 2). All three are found before
// out is written, so out may be rhs.
int M3SolveCramer(float* out, const float* m, const float* rhs)
{
    const double d = det3(m);
    if (std::fabs(d) < kSingular)
        return 0;
    double x[3];
    for (int k = 0; k < 3; ++k) {
        float mk[9];
        std::memcpy(mk, m, sizeof mk);
        std::memcpy(mk + 3 * k, rhs, 3 * sizeof(float)); // row k weighs unknown k
        x[k] = det3(mk) / d;
    }
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<float>(x[k]);
    return 1;
}

// For any row vector p, p.out equals v x p, the cross product with v on the left.
void M3_skew(float* out, const float* v)
{
    float x = v[0], y = v[1], z = v[2];
    out[0] = 0.0f;
    out[1] = z;
    out[2] = -y;
    out[3] = -z;
    out[4] = 0.0f;
    out[5] = x;
    out[6] = y;
    out[7] = -x;
    out[8] = 0.0f;
}

// Runs Gram-Schmidt over rows 0, 1, 2 in double: each row loses its components along earlier rows
// and is scaled to unit length, so row 0 keeps its direction. A row left no longer than 1e-5
// returns 0, with the earlier rows already written back to m.
int M3_orthonormalize(float* m)
{
    constexpr double kShort = 0.00001;
    double rows[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c] = m[3 * r + c];
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < r; ++k) {
            double dot = rows[r][0] * rows[k][0] + rows[r][1] * rows[k][1] + rows[r][2] * rows[k][2];
            for (int c = 0; c < 3; ++c)
                rows[r][c] -= dot * rows[k][c];
        }
        double len = std::sqrt(rows[r][0] * rows[r][0] + rows[r][1] * rows[r][1] + rows[r][2] * rows[r][2]);
        if (len <= kShort)
            return 0;
        for (int c = 0; c < 3; ++c) {
            rows[r][c] /= len;
            m[3 * r + c] = static_cast<float>(rows[r][c]);
        }
    }
    return 1;
}

void M3_rotate_post(float* out, const float* in, double ax, double ay, double az)
{
    const double angles[3] = {ax, ay, az};
    rotate3(out, in, angles, true);
}

void M3_rotate_pre(float* out, const float* in, double ax, double ay, double az)
{
    const double angles[3] = {ax, ay, az};
    rotate3(out, in, angles, false);
}

void M3_copy(float* out, const float* in)
{
    std::memmove(out, in, 9 * sizeof(float));
}

void M3_print(FILE* stream, const float* m)
{
    // Each printed line is a column of m, so the output shows the transpose.
    for (int c = 0; c < 3; ++c)
        std::fprintf(stream, "%g %g %g\n", m[c], m[3 + c], m[6 + c]);
}
