#pragma once
// Value types of the 3D control-point editors: vectors of three and four
// floats and 4 x 4 and 3 x 3 matrices. Plain values, copied freely,
// independent of the core's maths.
//
// Rules every operation keeps:
// - Points are row vectors: p' = p . M; the element in row r, column c
//   multiplies component r; the translation is the fourth row and the
//   fourth column carries the projective part.
// - post-X multiplies on the right (M <- M . X: X acts after M), pre-X on
//   the left (M <- X . M: X acts before M).
// - Rotation by a (radians) about X has the rows (1,0,0), (0,c,s), (0,-s,c);
//   about Y (c,0,s), (0,1,0), (-s,0,c); about Z (c,s,0), (-s,c,0), (0,0,1).
//   A rotation by exactly 0 is skipped, so it leaves a matrix bit for bit.
// - normalize divides by the length only when it is above 1e-6 and not
//   exactly 1: the zero vector stays zero.
// - A homogeneous result is divided by w only when w is neither 0 nor 1.
// - Inverses come from cofactors and the determinant, without a test for
//   singularity.

struct Vector3f {
    float x = 0, y = 0, z = 0;

    Vector3f() = default;
    Vector3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vector3f operator+(const Vector3f& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3f operator-(const Vector3f& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3f operator*(double s) const
    {
        return {static_cast<float>(x * s), static_cast<float>(y * s), static_cast<float>(z * s)};
    }
    Vector3f& operator/=(double s);
    bool operator==(const Vector3f& o) const { return x == o.x && y == o.y && z == o.z; }
    float length() const;
    float dot(const Vector3f& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3f cross(const Vector3f& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    // In place, by the normalising rule; returns itself.
    Vector3f& normalize();
};

struct Vector4f {
    float x = 0, y = 0, z = 0, w = 0;

    Vector4f() = default;
    Vector4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    Vector4f(const Vector3f& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    // x, y, z divided by w unless w is 0 or 1.
    Vector3f divided() const;
};

// Linear 3 x 3 transform (no translation).
struct Matrix3f {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    static Matrix3f identity() { return {}; }
    static Matrix3f rows(const Vector3f& r0, const Vector3f& r1, const Vector3f& r2);
    Matrix3f operator*(const Matrix3f& b) const;
    Matrix3f transposed() const;
    Matrix3f inverse() const;
    Vector3f transform(const Vector3f& p) const; // p . M
};

struct Matrix4f {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Matrix4f identity() { return {}; }
    static Matrix4f rotationX(float a);
    static Matrix4f rotationY(float a);
    static Matrix4f rotationZ(float a);

    Matrix4f operator*(const Matrix4f& b) const;
    bool operator==(const Matrix4f& o) const;
    Matrix4f inverse() const;

    // p . M with the w rule.
    Vector3f transformPoint(const Vector3f& p) const;
    // The full product, no division.
    Vector4f transform(const Vector4f& p) const;
    // The depth (z after the w rule) of p . M.
    float depth(const Vector3f& p) const;

    // M <- M . T: every row adds t times its fourth column to its first three.
    void postTranslate(float tx, float ty, float tz);
    // M <- T . M: the fourth row gains tx row 0 + ty row 1 + tz row 2.
    void preTranslate(float tx, float ty, float tz);
    // M <- M . Rx(ax) . Ry(ay) . Rz(az); zero angles skipped.
    void postRotate(float ax, float ay, float az);

    // The upper 3 x 3 part and the translation row.
    Matrix3f linear() const;
    void setLinear(const Matrix3f& a);
    Vector3f translation() const { return {m[3][0], m[3][1], m[3][2]}; }
    void setTranslation(const Vector3f& t);
};
