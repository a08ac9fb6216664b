/*
 * Implements the vector and matrix operations in float arithmetic under the row-vector rule.
 * Transforms compute p . M, and operator* is the ordinary row-by-column product, so A . B applies
 * A first. Inverses are the adjugate over the determinant, and the translate and rotate helpers
 * fold their transform into the matrix from the left or the right.
 */
#include "editors/vector_math.h"

#include <cmath>

Vector3f& Vector3f::operator/=(double s)
{
    // Each component is divided in double and narrowed back to float.
    x = static_cast<float>(x / s);
    y = static_cast<float>(y / s);
    z = static_cast<float>(z / s);
    return *this;
}

float Vector3f::length() const { return std::sqrt(x * x + y * y + z * z); }

Vector3f& Vector3f::normalize()
{
    const float l = length();
    // (3,4,0) has length 5 and becomes (0.6,0.8,0); a vector of length exactly 1 is left bit for
    // bit.
    if (l > 1e-6f && l != 1.0f)
        *this /= l;
    return *this;
}

Vector3f Vector4f::divided() const
{
    // (2,4,6,2) gives (1,2,3); a w of 0 hands back x, y, z unchanged.
    if (w == 0.0f || w == 1.0f)
        return {x, y, z};
    return {x / w, y / w, z / w};
}

// ---------------------------------------------------------------- 3 x 3

Matrix3f Matrix3f::rows(const Vector3f& r0, const Vector3f& r1, const Vector3f& r2)
{
    // r starts as the identity, but the loop overwrites all nine elements.
    Matrix3f r;
    const Vector3f* v[3] = {&r0, &r1, &r2};
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = v[i]->x;
        r.m[i][1] = v[i]->y;
        r.m[i][2] = v[i]->z;
    }
    return r;
}

Matrix3f Matrix3f::operator*(const Matrix3f& b) const
{
    Matrix3f r;
    // Element (i, j) is row i of this matrix times column j of b.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
    return r;
}

Matrix3f Matrix3f::transposed() const
{
    Matrix3f r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[j][i];
    return r;
}

Matrix3f Matrix3f::inverse() const
{
    Matrix3f r;
    // c00, c01 and c02 are the cofactors of row 0, so det is the expansion along that row, and the
    // result is the transposed cofactor matrix over det. For example, diag(2,4,8) has c00 = 32 and
    // det = 64, so r00 = 0.5.
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    r.m[0][0] = c00 / det;
    r.m[1][0] = c01 / det;
    r.m[2][0] = c02 / det;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

Vector3f Matrix3f::transform(const Vector3f& p) const
{
    // Component j of the result is the sum of p's components times the elements of column j.
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0], p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2]};
}

// ---------------------------------------------------------------- 4 x 4

namespace {

// The turn by a in the plane of axes i and j: rows i and j of the identity
// become (.. c .. s ..) and (.. -s .. c ..).
Matrix4f turn(int i, int j, float a)
{
    Matrix4f r;
    // With a = pi/2 in turn(0,1), (1,0,0) maps to row 0, which is (0,1,0): a quarter turn about Z
    // takes X to Y.
    const float c = std::cos(a), s = std::sin(a);
    r.m[i][i] = c;
    r.m[i][j] = s;
    r.m[j][i] = -s;
    r.m[j][j] = c;
    return r;
}

} // namespace

Matrix4f Matrix4f::rotationX(float a) { return turn(1, 2, a); }

Matrix4f Matrix4f::rotationY(float a) { return turn(0, 2, a); }

Matrix4f Matrix4f::rotationZ(float a) { return turn(0, 1, a); }

Matrix4f Matrix4f::operator*(const Matrix4f& b) const
{
    Matrix4f r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j] + m[i][3] * b.m[3][j];
    return r;
}

bool Matrix4f::operator==(const Matrix4f& o) const
{
    // The comparison is exact, with no tolerance; a NaN element makes a matrix unequal even to
    // itself.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != o.m[i][j])
                return false;
    return true;
}

namespace {

// The 3 x 3 determinant of a 4 x 4 matrix without row r and column c.
float minor3(const float (&a)[4][4], int r, int c)
{
    float s[3][3];
    // si moves only for kept rows and sj only for kept columns, so the nine remaining elements
    // keep their order; the sum then expands along the first row.
    for (int i = 0, si = 0; i < 4; ++i) {
        if (i == r)
            continue;
        for (int j = 0, sj = 0; j < 4; ++j) {
            if (j == c)
                continue;
            s[si][sj++] = a[i][j];
        }
        ++si;
    }
    return s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) - s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
           s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
}

} // namespace

Matrix4f Matrix4f::inverse() const
{
    float cof[4][4];
    // Signs alternate as (-1)^(i+j); dividing the transpose cof[j][i] by det gives the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            cof[i][j] = ((i + j) % 2 ? -1.0f : 1.0f) * minor3(m, i, j);
    const float det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2] + m[0][3] * cof[0][3];
    Matrix4f r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = cof[j][i] / det;
    return r;
}

Vector4f Matrix4f::transform(const Vector4f& p) const
{
    Vector4f r;
    float* out[4] = {&r.x, &r.y, &r.z, &r.w};
    for (int j = 0; j < 4; ++j)
        *out[j] = p.x * m[0][j] + p.y * m[1][j] + p.z * m[2][j] + p.w * m[3][j];
    return r;
}

// The point gets w = 1, so a matrix whose fourth column is (0,0,0,1) leaves w at 1 and no division
// happens.
Vector3f Matrix4f::transformPoint(const Vector3f& p) const { return transform(Vector4f(p, 1.0f)).divided(); }

float Matrix4f::depth(const Vector3f& p) const { return transformPoint(p).z; }

void Matrix4f::postTranslate(float tx, float ty, float tz)
{
    for (auto& row : m) {
        // On the identity only row 3 has a nonzero fourth column, so the result is the identity
        // with row 3 set to (tx, ty, tz, 1).
        row[0] += tx * row[3];
        row[1] += ty * row[3];
        row[2] += tz * row[3];
    }
}

void Matrix4f::preTranslate(float tx, float ty, float tz)
{
    for (int j = 0; j < 4; ++j)
        m[3][j] += tx * m[0][j] + ty * m[1][j] + tz * m[2][j];
}

void Matrix4f::postRotate(float ax, float ay, float az)
{
    // The order X, Y, Z matters because rotations about different axes do not commute.
    if (ax != 0.0f)
        *this = *this * rotationX(ax);
    if (ay != 0.0f)
        *this = *this * rotationY(ay);
    if (az != 0.0f)
        *this = *this * rotationZ(az);
}

Matrix3f Matrix4f::linear() const
{
    // Column 3 and row 3 are dropped.
    Matrix3f a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a.m[i][j] = m[i][j];
    return a;
}

void Matrix4f::setLinear(const Matrix3f& a)
{
    // Row 3 and column 3 are left untouched.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = a.m[i][j];
}

void Matrix4f::setTranslation(const Vector3f& t)
{
    // m[3][3] is left as it is.
    m[3][0] = t.x;
    m[3][1] = t.y;
    m[3][2] = t.z;
}
