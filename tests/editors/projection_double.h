#pragma once
// The 3D editor's camera recomputed in double from its formulas, for the
// tests to compare with and to find where a model point lies on screen.
#include "editors/vector_math.h"

#include <array>
#include <cmath>
#include <utility>

namespace editor_test {

using D4 = std::array<std::array<double, 4>, 4>;
using D3 = std::array<double, 3>;

inline D4 from(const Matrix4f& m)
{
    D4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = m.m[i][j];
    return r;
}

inline D4 mul(const D4& a, const D4& b)
{
    D4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

// The projection chain of the editor in double: view . Rx(-pi/2) . P.
inline D4 projection(const D4& view, double aspect)
{
    const double n = 0.001, f = 1000, fov = 35;
    const double g = n * std::tan(fov * M_PI / 180);
    D4 p{};
    p[0][0] = n / (aspect * g);
    p[1][1] = n / g;
    p[2][2] = -(f + n) / (f - n);
    p[2][3] = -1;
    p[3][2] = -2 * f * n / (f - n);
    D4 rx{};
    const double a = -M_PI / 2;
    rx[0][0] = 1;
    rx[1][1] = std::cos(a);
    rx[1][2] = std::sin(a);
    rx[2][1] = -std::sin(a);
    rx[2][2] = std::cos(a);
    rx[3][3] = 1;
    return mul(mul(view, rx), p);
}

inline D3 transform(const D4& m, D3 p)
{
    double q[4];
    for (int j = 0; j < 4; ++j)
        q[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
    if (q[3] != 0 && q[3] != 1)
        return {q[0] / q[3], q[1] / q[3], q[2] / q[3]};
    return {q[0], q[1], q[2]};
}

// The inverse by Gauss-Jordan elimination with pivoting.
inline D4 inverse(D4 a)
{
    D4 r{};
    for (int i = 0; i < 4; ++i)
        r[i][i] = 1;
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int i = c + 1; i < 4; ++i)
            if (std::fabs(a[i][c]) > std::fabs(a[pivot][c]))
                pivot = i;
        std::swap(a[c], a[pivot]);
        std::swap(r[c], r[pivot]);
        const double d = a[c][c];
        for (int j = 0; j < 4; ++j) {
            a[c][j] /= d;
            r[c][j] /= d;
        }
        for (int i = 0; i < 4; ++i)
            if (i != c) {
                const double f = a[i][c];
                for (int j = 0; j < 4; ++j) {
                    a[i][j] -= f * a[c][j];
                    r[i][j] -= f * r[c][j];
                }
            }
    }
    return r;
}

// The widget position and depth of p in a w x h editor.
inline D3 screen(const D4& view, double w, double h, D3 p)
{
    const D3 q = transform(projection(view, w / h), p);
    return {(q[0] + 1) * 0.5 * w, (1 - q[1]) * 0.5 * h, q[2]};
}

// The model point under widget position (sx, sy) at that depth.
inline D3 unproject(const D4& view, double w, double h, double sx, double sy, double depth)
{
    return transform(inverse(projection(view, w / h)), {2 * sx / w - 1, -(2 * sy / h - 1), depth});
}

} // namespace editor_test
