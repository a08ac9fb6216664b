/*
 * Models a 4x4 double matrix as plain m[row][col] arrays with identity, a float loader, product,
 * axis turns, translation, scaling, row-vector apply and a pivoting inverse. from, at and
 * to_floats all use row-major flat indices, so a library M4 and a Mat line up entry by entry.
 * Random seeds a Mersenne Twister, so each test run draws the same matrices and angles. The near_*
 * helpers compare float results against these double values with one mixed absolute and relative
 * bound.
 */
#pragma once
// An independent double-precision model of row-vector matrix maths for the
// tests: p' = p.M, A.B applies A first, rotations as the library documents.
#include <array>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace ref {

struct Mat {
    double m[4][4];
    static Mat identity()
    {
        Mat r{};
        for (int i = 0; i < 4; ++i)
            r.m[i][i] = 1.0;
        return r;
    }
    // Flat index i goes to row i/4 and column i%4, so f[13] lands in m[3][1].
    static Mat from(const float* f)
    {
        Mat r{};
        for (int i = 0; i < 16; ++i)
            r.m[i / 4][i % 4] = f[i];
        return r;
    }
    // Uses the same flat index as from, which lets to_floats and the near_* checks walk a Mat in
    // library order.
    double at(int i) const { return m[i / 4][i % 4]; }
};

// A.B: a row vector goes through A first, then B.
inline Mat operator*(const Mat& a, const Mat& b)
{
    // Mat r{} zeroes every entry, so the += below accumulates row i of a against column j of b.
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

inline Mat rot_x(double a)
{
    Mat r = Mat::identity();
    r.m[1][1] = std::cos(a);
    // With row vectors, (0,1,0,0) maps to row 1, which is (0, cos, -sin, 0), so at a = pi/2 the y
    // axis goes to -z.
    r.m[1][2] = -std::sin(a);
    r.m[2][1] = std::sin(a);
    r.m[2][2] = std::cos(a);
    return r;
}
inline Mat rot_y(double a)
{
    Mat r = Mat::identity();
    r.m[0][0] = std::cos(a);
    // Row 0 becomes (cos, 0, -sin, 0), so a quarter turn sends x to -z.
    r.m[0][2] = -std::sin(a);
    r.m[2][0] = std::sin(a);
    r.m[2][2] = std::cos(a);
    return r;
}
inline Mat rot_z(double a)
{
    Mat r = Mat::identity();
    r.m[0][0] = std::cos(a);
    // Row 0 becomes (cos, -sin, 0, 0), so a quarter turn sends x to -y.
    r.m[0][1] = -std::sin(a);
    r.m[1][0] = std::sin(a);
    r.m[1][1] = std::cos(a);
    return r;
}
inline Mat translation(double x, double y, double z)
{
    Mat r = Mat::identity();
    // The offset sits in the bottom row, so a point with w = 1 picks it up and a direction with w
    // = 0 does not.
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}
inline Mat scaling(double x, double y, double z)
{
    Mat r = Mat::identity();
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

using Vec4 = std::array<double, 4>;

inline Vec4 apply(const Vec4& v, const Mat& m)
{
    Vec4 r{};
    // r[j] is v dotted with column j, which is v.M; callers pass w = 1 for points and w = 0 for
    // directions.
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
            r[j] += v[k] * m.m[k][j];
    return r;
}

// Gauss-Jordan inverse with partial pivoting.
inline Mat inverse(const Mat& in)
{
    Mat a = in, r = Mat::identity();
    for (int c = 0; c < 4; ++c) {
        int p = c;
        // Picks the row at or below c with the largest magnitude in column c, so a zero on the
        // diagonal is replaced when a lower row can supply a pivot.
        for (int i = c + 1; i < 4; ++i)
            if (std::fabs(a.m[i][c]) > std::fabs(a.m[p][c]))
                p = i;
        // Swapping the same rows in a and r keeps r equal to every row operation applied to a so
        // far.
        std::swap(a.m[c], a.m[p]);
        std::swap(r.m[c], r.m[p]);
        // Dividing by d makes the pivot 1. The affine inputs used here have scales of at least
        // 0.5, so d stays well away from zero.
        double d = a.m[c][c];
        for (int j = 0; j < 4; ++j) {
            a.m[c][j] /= d;
            r.m[c][j] /= d;
        }
        // Clears column c in every other row, above as well as below, so after four passes a is
        // the identity and r holds the inverse.
        for (int i = 0; i < 4; ++i) {
            if (i == c)
                continue;
            double f = a.m[i][c];
            for (int j = 0; j < 4; ++j) {
                a.m[i][j] -= f * a.m[c][j];
                r.m[i][j] -= f * r.m[c][j];
            }
        }
    }
    return r;
}

struct Random {
    std::mt19937 gen;
    explicit Random(unsigned seed) : gen(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); }
    // Stays just inside plus or minus pi.
    double angle() { return uniform(-3.1, 3.1); }
    // A well-conditioned affine matrix: turn, scale and move.
    Mat affine()
    {
        // The product order S.Rx.Ry.Rz.T scales a point first, turns it about x, y and z in that
        // order, and moves it last.
        Mat r = scaling(uniform(0.5, 2.0), uniform(0.5, 2.0), uniform(0.5, 2.0)) * rot_x(angle()) * rot_y(angle())
            * rot_z(angle()) * translation(uniform(-5, 5), uniform(-5, 5), uniform(-5, 5));
        return r;
    }
    // Any sixteen values (for the full products and transforms).
    Mat general()
    {
        // Unlike affine, the last column is random too, so the w values in the tests can be
        // projective.
        Mat r{};
        for (auto& row : r.m)
            for (double& v : row)
                v = uniform(-2, 2);
        return r;
    }
};

// Narrows each entry to float; the precision lost here is why every comparison carries a
// tolerance.
inline void to_floats(const Mat& m, float* f)
{
    for (int i = 0; i < 16; ++i)
        f[i] = static_cast<float>(m.at(i));
}

// Checks of float results against reference values, relative above 1.
inline ::testing::AssertionResult near_matrix(const float* got, const Mat& want, double tol = 2e-4)
{
    for (int i = 0; i < 16; ++i) {
        // The bound is tol for values up to 1 in magnitude and tol times the value above that, so
        // want = 50 with tol 2e-4 allows 0.01. Writing the test as !(<=) makes a NaN in got fail,
        // and tol 0 demands exact equality.
        if (!(std::fabs(got[i] - want.at(i)) <= tol * std::fmax(1.0, std::fabs(want.at(i)))))
            return ::testing::AssertionFailure() << "element " << i << ": " << got[i] << " vs " << want.at(i);
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near_vec(const float* got, double x, double y, double z, double tol = 2e-4)
{
    const double want[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        // Uses the same mixed bound on x, y and z only; any failure prints both whole vectors.
        if (!(std::fabs(got[i] - want[i]) <= tol * std::fmax(1.0, std::fabs(want[i]))))
            return ::testing::AssertionFailure() << "(" << got[0] << ", " << got[1] << ", " << got[2] << ") vs (" << x
                                                 << ", " << y << ", " << z << ")";
    }
    return ::testing::AssertionSuccess();
}

} // namespace ref
