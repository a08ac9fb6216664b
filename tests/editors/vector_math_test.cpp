// The value types of the 3D editors: the normalising, w-divide and
// zero-angle rules, inverses, and the pre and post operations' order.
#include "editors/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A fixed invertible matrix whose last row is (1.5, -2, 3, 1), shared by the rotation, inverse and
// translation tests.
Matrix4f sample_matrix()
{
    Matrix4f m;
    const float v[4][4] = {{0.8f, 0.1f, -0.3f, 0.0f}, {0.2f, 0.9f, 0.4f, 0.1f}, {-0.5f, 0.3f, 1.2f, 0.0f},
                           {1.5f, -2.0f, 3.0f, 1.0f}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = v[i][j];
    return m;
}

// Component-wise comparison; the default tolerance is 1e-5.
void expect_near(const Vector3f& a, const Vector3f& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

TEST(VectorMath, NormaliseLeavesZeroUnitAndTinyVectorsAlone)
{
    struct Row {
        Vector3f in;
        Vector3f out;
    };
    // Zero stays zero, unit vectors are unchanged, a 1e-7 vector is left as it is rather than
    // scaled to unit length, and (3, 0, 4) of length 5 becomes (0.6, 0, 0.8).
    const Row rows[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{1, 0, 0}, {1, 0, 0}},
        {{0, 0.6f, 0.8f}, {0, 0.6f, 0.8f}},
        {{1e-7f, 0, 0}, {1e-7f, 0, 0}},
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
    };
    for (const Row& r : rows) {
        Vector3f v = r.in;
        v.normalize();
        // At 1e-7 tolerance, a tiny vector scaled up to length 1 would fail.
        expect_near(v, r.out, 1e-7f);
    }
}

TEST(VectorMath, HomogeneousDivideOnlyWhenWIsNeitherZeroNorOne)
{
    // With w 0 or 1, xyz is returned unchanged; w = 2 halves it, and w = -0.5 multiplies by -2, so
    // (2, 4, 6) becomes (-4, -8, -12).
    EXPECT_EQ(Vector4f(2, 4, 6, 0).divided(), Vector3f(2, 4, 6));
    EXPECT_EQ(Vector4f(2, 4, 6, 1).divided(), Vector3f(2, 4, 6));
    EXPECT_EQ(Vector4f(2, 4, 6, 2).divided(), Vector3f(1, 2, 3));
    EXPECT_EQ(Vector4f(2, 4, 6, -0.5f).divided(), Vector3f(-4, -8, -12));
}

TEST(VectorMath, RotationByZeroLeavesTheMatrixBitForBit)
{
    const Matrix4f m = sample_matrix();
    Matrix4f r = m;
    r.postRotate(0, 0, 0);
    // Exact equality: a zero rotation may not introduce even rounding error.
    EXPECT_TRUE(r == m);
    // Any other angle turns.
    Matrix4f turned = m;
    turned.postRotate(0, 0, 0.5f);
    EXPECT_FALSE(turned == m);
}

TEST(VectorMath, RotationsFollowTheRowConvention)
{
    // About Z by 90 degrees, X goes to Y as a row vector: (1,0,0) . Rz.
    const Vector3f p = Matrix4f::rotationZ(static_cast<float>(M_PI / 2)).transformPoint({1, 0, 0});
    expect_near(p, {0, 1, 0});
    expect_near(Matrix4f::rotationX(static_cast<float>(M_PI / 2)).transformPoint({0, 1, 0}), {0, 0, 1});
    expect_near(Matrix4f::rotationY(static_cast<float>(M_PI / 2)).transformPoint({0, 0, 1}), {-1, 0, 0});
    // postRotate(ax, ay, az) = M . Rx . Ry . Rz.
    Matrix4f m = sample_matrix();
    // Rotations compose on the right, in X, Y, Z order.
    const Matrix4f expected = m * Matrix4f::rotationX(0.3f) * Matrix4f::rotationY(-0.2f) * Matrix4f::rotationZ(1.1f);
    m.postRotate(0.3f, -0.2f, 1.1f);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m.m[i][j], expected.m[i][j], 1e-6f);
}

TEST(VectorMath, InversesUndoTheirMatrix)
{
    const Matrix4f m = sample_matrix();
    // The product with the inverse must be the identity within 1e-5, for both the 4x4 matrix and
    // its 3x3 linear part.
    const Matrix4f id = m * m.inverse();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(id.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
    const Matrix3f a = m.linear();
    const Matrix3f id3 = a * a.inverse();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(id3.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
    const Matrix3f t = a.transposed();
    // Transposing swaps the indices: t[0][2] is a[2][0].
    EXPECT_EQ(t.m[0][2], a.m[2][0]);
}

TEST(VectorMath, TranslationsActAfterOrBeforeTheMatrix)
{
    const Vector3f p(0.5f, -1.0f, 2.0f);
    Matrix4f post = sample_matrix();
    post.postTranslate(1, 2, 3);
    // Post: the point is transformed, then moved (in homogeneous terms).
    Matrix4f t;
    t.setTranslation({1, 2, 3});
    // Post-translation is the same as multiplying by a translation matrix on the right.
    expect_near(post.transformPoint(p), (sample_matrix() * t).transformPoint(p));
    Matrix4f pre = sample_matrix();
    pre.preTranslate(1, 2, 3);
    // Pre-translation moves the point first, then applies the matrix.
    expect_near(pre.transformPoint(p), sample_matrix().transformPoint(p + Vector3f(1, 2, 3)));
}
