#pragma once
// 4x4 matrices worked out in the tests themselves, in double, to check the
// library's float matrices against: row vectors, the translation in
// elements 12..14, and the product a.b applies a first.
#include <cmath>

namespace figure_test {

struct Mat {
    double m[16];
};

inline Mat identity()
{
    Mat r {};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

inline Mat mat(const float* f)
{
    Mat r;
    for (int k = 0; k < 16; ++k)
        r.m[k] = f[k];
    return r;
}

inline Mat mul(const Mat& a, const Mat& b)
{
    Mat r {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[4 * i + j] += a.m[4 * i + k] * b.m[4 * k + j];
    return r;
}

// About axis 0, 1 or 2: cos on the two diagonal elements of the other
// axes, -sin above the diagonal and sin below.
inline Mat rot(int axis, double a)
{
    Mat r = identity();
    const int i = axis == 0 ? 1 : 0;
    const int j = axis == 2 ? 1 : 2;
    r.m[4 * i + i] = std::cos(a);
    r.m[4 * i + j] = -std::sin(a);
    r.m[4 * j + i] = std::sin(a);
    r.m[4 * j + j] = std::cos(a);
    return r;
}

} // namespace figure_test
