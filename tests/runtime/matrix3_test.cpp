/*
 * Tests the 3×3 row-major float matrix routines against hand-worked values and a double-precision
 * reference. Small fixed cases cover conversion to and from 4×4, element-wise operations, minors,
 * the skew matrix and printing. They also cover the failure paths of inverse, orthonormalisation
 * and the Cramer solver, where the output must stay untouched. Seeded random loops compare
 * products, both inverses, pre- and post-rotations and orthonormalisation with ref::Mat results
 * through near9.
 */
#include "runtime/matrix3.h"

#include "runtime/matrix.h"
#include "tests/runtime/matrix_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

::testing::AssertionResult near9(const float* got, const double* want, double tol = 1e-4)
{
    // Relative tolerance with a floor of 1: values below 1 are compared absolutely and larger ones
    // to tol times their size. A tol of 0 demands exact equality.
    for (int i = 0; i < 9; ++i) {
        if (!(std::fabs(got[i] - want[i]) <= tol * std::fmax(1.0, std::fabs(want[i]))))
            return ::testing::AssertionFailure() << "element " << i << ": " << got[i] << " vs " << want[i];
    }
    return ::testing::AssertionSuccess();
}

// Copies the upper-left 3×3 of a reference matrix in the same row-major order as the float blocks.
void block_of(const ref::Mat& m, double* out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = m.m[r][c];
}

void random9(ref::Random& rnd, float* m)
{
    for (int i = 0; i < 9; ++i)
        m[i] = static_cast<float>(rnd.uniform(-2, 2));
}

TEST(Matrix3, ConversionsWithFourByFour)
{
    M4 m;
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i + 1);
    float b[9];
    // Takes the first three entries of each of the first three rows of the 4-wide layout: 1,2,3 /
    // 5,6,7 / 9,10,11.
    M3_from_M4(b, m);
    const float want[9] = {1, 2, 3, 5, 6, 7, 9, 10, 11};
    EXPECT_EQ(std::memcmp(b, want, sizeof b), 0);
    M4 back;
    for (float& v : back)
        v = 99.0f;
    // Returns its destination and overwrites all 16 entries, the 99 fill included: fourth column
    // and row zero, 1 in the corner.
    EXPECT_EQ(M4_from_M3(back, b), back);
    const M4 expected = {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(back, expected, sizeof back), 0);
}

TEST(Matrix3, VectorTimesMatrixInPlace)
{
    const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    float v[3] = {1, -1, 2};
    // Input and output are the same array, so the product must keep using the original v. It is a
    // row vector times a matrix: out[j] = Σ v[i]·m[3i+j].
    Vec3MulMatrix3(v, m, v);
    // (1 - 4 + 14, 2 - 5 + 16, 3 - 6 + 18)
    EXPECT_EQ(v[0], 11.0f);
    EXPECT_EQ(v[1], 13.0f);
    EXPECT_EQ(v[2], 15.0f);
}

TEST(Matrix3, ElementWiseScaleTransposeCopyMinor)
{
    const float a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const float b[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    float out[9];
    M3_add(out, a, b);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], a[i] + b[i]);
    M3_sub(out, a, b);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], a[i] - b[i]);
    M3_copy(out, a);
    M3_scale(out, -0.5);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], a[i] * -0.5f);
    M3_copy(out, a);
    M3_transpose(out, out);
    const float t[9] = {1, 4, 7, 2, 5, 8, 3, 6, 10};
    EXPECT_EQ(std::memcmp(out, t, sizeof t), 0);

    struct Case {
        int row, col;
        float want[4];
    };
    // Each minor drops the given row and column; (2,0) keeps rows 0–1 and columns 1–2, giving
    // 2,3,5,6.
    const Case cases[] = {
        {0, 0, {5, 6, 8, 10}}, {1, 1, {1, 3, 7, 10}}, {2, 0, {2, 3, 5, 6}}, {0, 2, {4, 5, 7, 8}},
    };
    for (const Case& c : cases) {
        float mi[4];
        M3_minor(mi, a, c.row, c.col);
        EXPECT_EQ(std::memcmp(mi, c.want, sizeof mi), 0) << c.row << "," << c.col;
    }
}

TEST(Matrix3, InverseOfSingularLeavesOutAlone)
{
    // The third is diagonal with determinant 1e-22, which both routines treat as singular.
    const float singular[][9] = {
        {1, 2, 3, 2, 4, 6, 0, 0, 1},   // parallel rows
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 0, 0, 0, 1e-11f, 0, 0, 0, 1e-11f},
    };
    for (const auto& m : singular) {
        float out[9];
        for (float& v : out)
            v = 7.0f;
        // Both inverse routines must return 0 and leave every 7 in place.
        EXPECT_EQ(M3_inverse(out, m), 0);
        EXPECT_EQ(M3_inverse_adjugate(out, m), 0);
        for (float v : out)
            EXPECT_EQ(v, 7.0f);
    }
    const float m[9] = {2, 0, 0, 0, 4, 0, 1, 0, 1};
    float out[9];
    EXPECT_EQ(M3_inverse(out, m), 1);
    const double want[9] = {0.5, 0, 0, 0, 0.25, 0, -0.5, 0, 1};
    // Tolerance 0: these values are exact in float, so the inverse must be too.
    EXPECT_TRUE(near9(out, want, 0));
}

TEST(Matrix3, OrthonormalizeCases)
{
    float parallel[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    // Returns 0 for parallel rows, for a first row of length 1e-6, and for a third row (1,1,0)
    // lying in the plane of the first two.
    EXPECT_EQ(M3_orthonormalize(parallel), 0);
    float tiny[9] = {1e-6f, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(M3_orthonormalize(tiny), 0);
    float third[9] = {1, 0, 0, 0, 1, 0, 1, 1, 0};
    EXPECT_EQ(M3_orthonormalize(third), 0);

    float m[9] = {2, 0, 0, 1, 3, 0, 1, 1, 5};
    // Rows (2,0,0), (1,3,0) and (1,1,5). Taking from each row its parts along the earlier rows and
    // normalising gives the identity.
    EXPECT_EQ(M3_orthonormalize(m), 1);
    const double want[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_TRUE(near9(m, want, 1e-6));
}

TEST(Matrix3, SkewGivesCrossProduct)
{
    const float v[3] = {1, 2, 3}, u[3] = {-2, 0.5f, 4};
    float s[9], got[3], want[3];
    M3_skew(s, v);
    // Row-vector convention: u·S equals v × u. Its first entry is -3·0.5 + 2·4 = 6.5 = 2·4 −
    // 3·0.5.
    const float expected[9] = {0, 3, -2, -3, 0, 1, 2, -1, 0};
    EXPECT_EQ(std::memcmp(s, expected, sizeof s), 0);
    Vec3MulMatrix3(got, s, u);
    V3_cross(want, v, u);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(got[i], want[i]);
}

TEST(Matrix3, RotateWithZeroAnglesCopies)
{
    const float m[9] = {1.5f, 2, 3, 4, 5, 6, 7, 8, 9.25f};
    float out[9];
    M3_rotate_post(out, m, 0.0, 0.0, 0.0);
    EXPECT_EQ(std::memcmp(out, m, sizeof out), 0);
    M3_rotate_pre(out, m, 0.0, 0.0, 0.0);
    EXPECT_EQ(std::memcmp(out, m, sizeof out), 0);
}

TEST(Matrix3, PrintWritesColumns)
{
    const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9.5f};
    FILE* f = std::tmpfile();
    M3_print(f, m);
    std::rewind(f);
    char buf[128] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // Each printed line is a column of the row-major array.
    EXPECT_EQ(std::string(buf, n), "1 4 7\n2 5 8\n3 6 9.5\n");
}

TEST(Matrix3Random, ProductsInversesAndRotationsMatchReference)
{
    ref::Random rnd(3);
    for (int iter = 0; iter < 300; ++iter) {
        float a[9], b[9], out[9];
        random9(rnd, a);
        random9(rnd, b);
        double want[9];

        // M3_mult(out, a, b) yields b·a in row-major terms, which the loop below computes.
        M3_mult(out, a, b); // b.a
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                want[3 * r + c] = 0;
                for (int k = 0; k < 3; ++k)
                    want[3 * r + c] += static_cast<double>(b[3 * r + k]) * a[3 * k + c];
            }
        ASSERT_TRUE(near9(out, want));

        ref::Mat m = ref::Mat::identity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m.m[r][c] = a[3 * r + c];
        // Only blocks with |det| > 0.1 are inverted, which keeps the reference inverse well
        // conditioned.
        if (std::fabs(m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1])
                - m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0])
                + m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0])) > 0.1) {
            block_of(ref::inverse(m), want);
            ASSERT_EQ(M3_inverse(out, a), 1);
            ASSERT_TRUE(near9(out, want, 2e-3));
            ASSERT_EQ(M3_inverse_adjugate(out, a), 1);
            ASSERT_TRUE(near9(out, want, 2e-3));
        }

        // Every fourth iteration uses a zero middle angle.
        const double ax = rnd.angle(), ay = iter % 4 ? rnd.angle() : 0.0, az = rnd.angle();
        M3_rotate_post(out, a, ax, ay, az);
        // Post-rotation multiplies on the right in x, y, z order; pre-rotation multiplies on the
        // left as Rz·Ry·Rx·m.
        block_of(m * ref::rot_x(ax) * ref::rot_y(ay) * ref::rot_z(az), want);
        ASSERT_TRUE(near9(out, want));
        M3_rotate_pre(out, a, ax, ay, az);
        block_of(ref::rot_z(az) * ref::rot_y(ay) * ref::rot_x(ax) * m, want);
        ASSERT_TRUE(near9(out, want));

        // A turned, scaled block orthonormalises back to the turn.
        ref::Mat turn = ref::rot_x(ax) * ref::rot_y(ay) * ref::rot_z(az);
        float q[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                q[3 * r + c] = static_cast<float>(turn.m[r][c] * (1.0 + r));
        ASSERT_EQ(M3_orthonormalize(q), 1);
        block_of(turn, want);
        ASSERT_TRUE(near9(q, want, 1e-5));
    }
}

} // namespace

TEST(Matrix3, CramerSolvesRowCombinations)
{
    ref::Random rnd(7);
    for (int t = 0; t < 50; ++t) {
        float m[9], x[3], rhs[3], got[3];
        random9(rnd, m);
        for (float& v : x)
            v = static_cast<float>(rnd.uniform(-3, 3));
        for (int j = 0; j < 3; ++j)
            rhs[j] = x[0] * m[j] + x[1] * m[3 + j] + x[2] * m[6 + j];
        if (std::fabs(M3Determinant(m)) < 1e-2)
            continue;
        ASSERT_EQ(M3SolveCramer(got, m, rhs), 1);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], x[k], 1e-3 * std::fmax(1.0, std::fabs(x[k])));
    }
    // The first two rows are parallel, so the determinant is exactly 0. The solver returns 0 and
    // leaves the output untouched.
    const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 0};
    float kept[3] = {5, 5, 5};
    const float rhs[3] = {1, 1, 1};
    EXPECT_EQ(M3Determinant(singular), 0.0);
    EXPECT_EQ(M3SolveCramer(kept, singular, rhs), 0);
    EXPECT_EQ(kept[0], 5.0f);
}
