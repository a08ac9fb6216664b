/*
 * Implements the vector and 4x4 matrix routines declared in the header, computing in double and
 * narrowing each stored value to float through f. Composite operations build on a few primitives:
 * rotate_steps chains Rx, Ry and Rz for the four rotate variants, V3_rotate_xyz and
 * M4_from_direction reuse the rotation and 3x3 helpers, and M4_invert_affine_m3 goes through
 * M3_inverse and M4_translate_local_affine. Normalizing, projecting and direction routines treat
 * lengths or w below kTiny as zero. No state is kept beyond the constant identity.
 */
#include "runtime/matrix.h"

#include "report/report.h"
#include "runtime/matrix3.h"

#include <cmath>
#include <cstring>

const M4 M4_identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

// kSingular is the determinant floor below which M4_invert_affine gives up.
constexpr double kTiny = 1e-7;
constexpr double kSingular = 1e-20;

inline float f(double v) { return static_cast<float>(v); }

// Takes the determinant of the upper-left 3x3 block read with stride 4; for a matrix whose column
// 3 is (0, 0, 0, 1) it equals the full 4x4 determinant.
double det3_of_m4(const float* m)
{
    double a = m[0], b = m[1], c = m[2];
    double d = m[4], e = m[5], g = m[6];
    double h = m[8], i = m[9], j = m[10];
    return a * (e * j - g * i) - b * (d * j - g * h) + c * (d * i - e * h);
}

double det9(const float* m)
{
    return static_cast<double>(m[0]) * (static_cast<double>(m[4]) * m[8] - static_cast<double>(m[5]) * m[7])
        - static_cast<double>(m[1]) * (static_cast<double>(m[3]) * m[8] - static_cast<double>(m[5]) * m[6])
        + static_cast<double>(m[2]) * (static_cast<double>(m[3]) * m[7] - static_cast<double>(m[4]) * m[6]);
}

// Angle correction of the decomposition: the other solution of asin.
double mirror_angle(double a)
{
    const double pi = 3.1415927f;
    // Keeps the sine and flips the cosine: 0.3 becomes pi - 0.3 and -0.3 becomes -pi + 0.3, so
    // results lie in (-pi, pi].
    return a >= 0.0 ? pi - a : -pi - a;
}

// Applies the x, y and z rotations in that order to a working copy, so dst may equal src; a zero
// angle is skipped rather than multiplied in as an identity.
void rotate_steps(float* dst, const float* src, double ax, double ay, double az, bool post, bool affine)
{
    float cur[16];
    std::memcpy(cur, src, sizeof cur);
    const double angles[3] = {ax, ay, az};
    void (*build[3])(float*, double) = {M4_rotation_x, M4_rotation_y, M4_rotation_z};
    for (int k = 0; k < 3; ++k) {
        if (angles[k] == 0.0)
            continue;
        float r[16], t[16];
        build[k](r, angles[k]);
        // post: cur.R (R applied after cur); else R.cur (R applied first).
        const float* first = post ? cur : r;
        const float* second = post ? r : cur;
        if (affine)
            M4_mult_affine(t, second, first);
        else
            M4_mult(t, second, first);
        std::memcpy(cur, t, sizeof cur);
    }
    std::memcpy(dst, cur, sizeof cur);
}

// Sets c on both diagonal cells, -s at (i, j) and s at (j, i). With i = 0, j = 1 and a = pi/2, p =
// (1, 0, 0) maps to (0, -1, 0).
void rotation(float* dst, int i, int j, double a)
{
    double c = std::cos(a), s = std::sin(a);
    std::memcpy(dst, M4_identity, sizeof(M4));
    dst[4 * i + i] = f(c);
    dst[4 * i + j] = f(-s);
    dst[4 * j + i] = f(s);
    dst[4 * j + j] = f(c);
}

} // namespace

// -------------------------------------------------------------------- vectors

void V3_copy(float* dst, const float* src)
{
    std::memmove(dst, src, 3 * sizeof(float));
}

void V3_add(float* dst, const float* a, const float* b)
{
    dst[0] = a[0] + b[0];
    dst[1] = a[1] + b[1];
    dst[2] = a[2] + b[2];
}

void V3_sub(float* dst, const float* a, const float* b)
{
    dst[0] = a[0] - b[0];
    dst[1] = a[1] - b[1];
    dst[2] = a[2] - b[2];
}

double V3_length(const float* v)
{
    double x = v[0], y = v[1], z = v[2];
    return std::sqrt(x * x + y * y + z * z);
}

double V3_distance(const float* a, const float* b)
{
    double x = static_cast<double>(a[0]) - b[0];
    double y = static_cast<double>(a[1]) - b[1];
    double z = static_cast<double>(a[2]) - b[2];
    return std::sqrt(x * x + y * y + z * z);
}

double V3_dot(const float* a, const float* b)
{
    return static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] + static_cast<double>(a[2]) * b[2];
}

void V3_cross(float* dst, const float* a, const float* b)
{
    double ax = a[0], ay = a[1], az = a[2];
    double bx = b[0], by = b[1], bz = b[2];
    dst[0] = f(ay * bz - az * by);
    dst[1] = f(az * bx - ax * bz);
    dst[2] = f(ax * by - ay * bx);
}

int V3_normalize(float* v)
{
    double len = V3_length(v);
    if (len < kTiny)
        return 0;
    v[0] = f(v[0] / len);
    v[1] = f(v[1] / len);
    v[2] = f(v[2] / len);
    return 1;
}

float* V3_scale(float* v, double sx, double sy, double sz)
{
    v[0] = f(v[0] * sx);
    v[1] = f(v[1] * sy);
    v[2] = f(v[2] * sz);
    return v;
}

float* V3_translate(float* v, double dx, double dy, double dz)
{
    v[0] = f(v[0] + dx);
    v[1] = f(v[1] + dy);
    v[2] = f(v[2] + dz);
    return v;
}

// Turns about the fixed axes x, then y, then z, each in place; M4_transform_vector reads v into
// locals before writing, so v can serve as its own destination.
void V3_rotate_xyz(float* v, double ax, double ay, double az)
{
    float r[16];
    if (ax != 0.0) {
        M4_rotation_x(r, ax);
        M4_transform_vector(v, r, v);
    }
    if (ay != 0.0) {
        M4_rotation_y(r, ay);
        M4_transform_vector(v, r, v);
    }
    if (az != 0.0) {
        M4_rotation_z(r, az);
        M4_transform_vector(v, r, v);
    }
}

void V3_print(FILE* file, const float* v)
{
    std::fprintf(file, "%g %g %g\n", v[0], v[1], v[2]);
}

// Works on normalized copies; a zero-length input stays zero, so its dot product is 0 and the
// angle comes out as pi/2.
double V3_angle(const float* a, const float* b)
{
    float na[3], nb[3];
    V3_copy(na, a);
    V3_copy(nb, b);
    V3_normalize(na);
    V3_normalize(nb);
    double d = V3_dot(na, nb);
    // Rounding can push the dot product of unit vectors slightly past 1 in magnitude, where acos
    // would return NaN.
    d = d > 1.0 ? 1.0 : (d < -1.0 ? -1.0 : d);
    return std::acos(d);
}

// ------------------------------------------------------------------- matrices

void M4_rotation_x(float* dst, double a) { rotation(dst, 1, 2, a); }
void M4_rotation_y(float* dst, double a) { rotation(dst, 0, 2, a); }
void M4_rotation_z(float* dst, double a) { rotation(dst, 0, 1, a); }

void M4_copy(float* dst, const float* src)
{
    std::memmove(dst, src, sizeof(M4));
}

void M4_add(float* dst, const float* a, const float* b)
{
    for (int i = 0; i < 16; ++i)
        dst[i] = a[i] + b[i];
}

void M4_sub(float* dst, const float* a, const float* b)
{
    for (int i = 0; i < 16; ++i)
        dst[i] = a[i] - b[i];
}

void M4_transpose(float* dst, const float* src)
{
    // Builds the result in a temporary so an in-place transpose never reads cells it has already
    // overwritten.
    float t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[4 * c + r] = src[4 * r + c];
    std::memcpy(dst, t, sizeof t);
}

// a is read into locals first: out never aliases it, but the compiler
// cannot know that and would reload it after every store.
void M4_mult(float* out, const float* a, const float* b)
{
    double ad[16];
    for (int i = 0; i < 16; ++i)
        ad[i] = a[i];
    for (int r = 0; r < 4; ++r) {
        // Each row of b is read into b0..b3 before the same row of out is written, so out may also
        // be b.
        const double b0 = b[4 * r], b1 = b[4 * r + 1], b2 = b[4 * r + 2], b3 = b[4 * r + 3];
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = f(b0 * ad[c] + b1 * ad[4 + c] + b2 * ad[8 + c] + b3 * ad[12 + c]);
    }
}

// Both inputs must have column 3 equal to (0, 0, 0, 1): the 3x3 blocks are multiplied, the
// translation is b's translation passed through a's block plus a's translation, and column 3 is
// rewritten as (0, 0, 0, 1).
void M4_mult_affine(float* out, const float* a, const float* b)
{
    double ad[15];
    for (int i = 0; i < 15; ++i)
        ad[i] = a[i];
    for (int r = 0; r < 3; ++r) {
        const double b0 = b[4 * r], b1 = b[4 * r + 1], b2 = b[4 * r + 2];
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = f(b0 * ad[c] + b1 * ad[4 + c] + b2 * ad[8 + c]);
        out[4 * r + 3] = 0.0f;
    }
    const double t0 = b[12], t1 = b[13], t2 = b[14];
    for (int c = 0; c < 3; ++c)
        out[12 + c] = f(t0 * ad[c] + t1 * ad[4 + c] + t2 * ad[8 + c] + ad[12 + c]);
    out[15] = 1.0f;
}

void M4_mult_M3(float* out9, const float* m, const float* a9)
{
    float m3[9];
    M3_from_M4(m3, m);
    M3_mult(out9, m3, a9);
}

void M3_mult_M4(float* out9, const float* a9, const float* m)
{
    float m3[9];
    M3_from_M4(m3, m);
    M3_mult(out9, a9, m3);
}

// Treats p as (x, y, z, 1) and ignores column 3; the results stay in locals until all three are
// computed, so dst may be p.
float* M4_transform_point(float* dst, const float* m, const float* p)
{
    const double x = p[0], y = p[1], z = p[2];
    const float rx = f(x * m[0] + y * m[4] + z * m[8] + m[12]);
    const float ry = f(x * m[1] + y * m[5] + z * m[9] + m[13]);
    const float rz = f(x * m[2] + y * m[6] + z * m[10] + m[14]);
    dst[0] = rx;
    dst[1] = ry;
    dst[2] = rz;
    return dst;
}

float* M4_transform_point_to(float* dst, const float* m, const float* p)
{
    return M4_transform_point(dst, m, p);
}

// Divides by w only when w differs from 1 and is at least 1e-7 in magnitude; a w near zero leaves
// x, y, z unprojected. Example: w = 2 turns (4, 6, 8) into (2, 3, 4).
float* M4_transform_point_project(float* dst, const float* m, const float* p)
{
    const double x = p[0], y = p[1], z = p[2];
    double rx = x * m[0] + y * m[4] + z * m[8] + m[12];
    double ry = x * m[1] + y * m[5] + z * m[9] + m[13];
    double rz = x * m[2] + y * m[6] + z * m[10] + m[14];
    const double w = x * m[3] + y * m[7] + z * m[11] + m[15];
    if (w != 1.0 && std::fabs(w) >= kTiny) {
        rx /= w;
        ry /= w;
        rz /= w;
    }
    dst[0] = f(rx);
    dst[1] = f(ry);
    dst[2] = f(rz);
    return dst;
}

float* M4_transform_vector(float* dst, const float* m, const float* v)
{
    const double x = v[0], y = v[1], z = v[2];
    const float rx = f(x * m[0] + y * m[4] + z * m[8]);
    const float ry = f(x * m[1] + y * m[5] + z * m[9]);
    const float rz = f(x * m[2] + y * m[6] + z * m[10]);
    dst[0] = rx;
    dst[1] = ry;
    dst[2] = rz;
    return dst;
}

float* M4_transform_vector_to(float* dst, const float* m, const float* v)
{
    return M4_transform_vector(dst, m, v);
}

// Multiplies by the 3x3 block as for a vector, then rescales to unit length unless the result is
// shorter than 1e-7, in which case it is stored unscaled.
float* M4_transform_normal(float* dst, const float* m, const float* n)
{
    const double x = n[0], y = n[1], z = n[2];
    double rx = x * m[0] + y * m[4] + z * m[8];
    double ry = x * m[1] + y * m[5] + z * m[9];
    double rz = x * m[2] + y * m[6] + z * m[10];
    const double len = std::sqrt(rx * rx + ry * ry + rz * rz);
    if (len >= kTiny) {
        rx /= len;
        ry /= len;
        rz /= len;
    }
    dst[0] = f(rx);
    dst[1] = f(ry);
    dst[2] = f(rz);
    return dst;
}

void M4_transform_vec4(float* dst, const float* m, const float* h)
{
    const double x = h[0], y = h[1], z = h[2], w = h[3];
    for (int c = 0; c < 4; ++c)
        dst[c] = f(x * m[c] + y * m[4 + c] + z * m[8 + c] + w * m[12 + c]);
}

void M4_minor(float* out9, const float* src, int row, int col)
{
    int k = 0;
    for (int r = 0; r < 4; ++r) {
        if (r == row)
            continue;
        for (int c = 0; c < 4; ++c) {
            if (c != col)
                out9[k++] = src[4 * r + c];
        }
    }
}

// The full cofactor inverse divided by the 3x3 determinant: exact for
// matrices whose column 3 is (0, 0, 0, 1). No test of the determinant.
void M4_invert(float* dst, const float* src)
{
    // dst[r][c] takes the cofactor of element (c, r), so dst must be a separate array, because
    // later minors still read src.
    const double d = det3_of_m4(src);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float mi[9];
            M4_minor(mi, src, c, r);
            const double cof = ((r + c) & 1) ? -det9(mi) : det9(mi);
            dst[4 * r + c] = f(cof / d);
        }
    }
}

void M4_invert_adjugate(float* dst, const float* src)
{
    M4_invert(dst, src);
}

// Inverts the 3x3 block as adjugate over determinant and sets the translation to minus t times
// that inverse. All of src is read before dst is written, so dst may be src. Example: a pure
// translation by (1, 2, 3) gives the identity block with translation (-1, -2, -3).
void M4_invert_affine(float* dst, const float* src)
{
    const double d = det3_of_m4(src);
    if (std::fabs(d) < kSingular)
        return;
    const double a = src[0], b = src[1], c = src[2];
    const double e = src[4], g = src[5], h = src[6];
    const double i = src[8], j = src[9], k = src[10];
    const double inv[9] = {
        (g * k - h * j) / d, (c * j - b * k) / d, (b * h - c * g) / d,
        (h * i - e * k) / d, (a * k - c * i) / d, (c * e - a * h) / d,
        (e * j - g * i) / d, (b * i - a * j) / d, (a * g - b * e) / d,
    };
    const double tx = src[12], ty = src[13], tz = src[14];
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col)
            dst[4 * r + col] = f(inv[3 * r + col]);
        dst[4 * r + 3] = 0.0f;
    }
    for (int col = 0; col < 3; ++col)
        dst[12 + col] = f(-(tx * inv[col] + ty * inv[3 + col] + tz * inv[6 + col]));
    dst[15] = 1.0f;
}

// Reaches the same result as M4_invert_affine through the 3x3 helpers: M4_from_M3 zeroes the
// translation, then translating locally by -t stores -t times the inverse block.
void M4_invert_affine_m3(float* dst, const float* src)
{
    float m3[9], inv[9];
    M3_from_M4(m3, src);
    if (!M3_inverse(inv, m3))
        return; // singular: dst keeps what it held, as M4_invert_affine does
    const double tx = src[12], ty = src[13], tz = src[14];
    M4_from_M3(dst, inv);
    M4_translate_local_affine(dst, dst, -tx, -ty, -tz);
}

void M4_rotate_xyz(float* dst, const float* src, double ax, double ay, double az)
{
    rotate_steps(dst, src, ax, ay, az, false, false);
}

void M4_rotate_xyz_affine(float* dst, const float* src, double ax, double ay, double az)
{
    rotate_steps(dst, src, ax, ay, az, false, true);
}

void M4_rotate_xyz_post(float* dst, const float* src, double ax, double ay, double az)
{
    rotate_steps(dst, src, ax, ay, az, true, false);
}

void M4_rotate_xyz_from(float* dst, const float* src, double ax, double ay, double az)
{
    rotate_steps(dst, src, ax, ay, az, true, true);
}

// Adds w times t to the first three cells of each row, where w is that row's column 3. For an
// affine src only row 3 has w = 1, so only the translation moves: (1, 0, 0) plus t = (2, 3, 4)
// gives (3, 3, 4).
void M4_translate(float* dst, const float* src, double tx, double ty, double tz)
{
    M4_copy(dst, src);
    for (int r = 0; r < 4; ++r) {
        const double w = dst[4 * r + 3];
        dst[4 * r] = f(dst[4 * r] + w * tx);
        dst[4 * r + 1] = f(dst[4 * r + 1] + w * ty);
        dst[4 * r + 2] = f(dst[4 * r + 2] + w * tz);
    }
}

// Adds t to the translation alone, which matches M4_translate when column 3 is (0, 0, 0, 1).
void M4_translate_from(float* dst, const float* src, double tx, double ty, double tz)
{
    M4_copy(dst, src);
    dst[12] = f(dst[12] + tx);
    dst[13] = f(dst[13] + ty);
    dst[14] = f(dst[14] + tz);
}

// The new row 3 is t passed through src rows 0..2 plus src row 3, over all four columns; the
// affine variant leaves column 3 of row 3 as it was.
void M4_translate_local(float* dst, const float* src, double tx, double ty, double tz)
{
    M4_copy(dst, src);
    for (int c = 0; c < 4; ++c)
        dst[12 + c] = f(tx * dst[c] + ty * dst[4 + c] + tz * dst[8 + c] + dst[12 + c]);
}

void M4_translate_local_affine(float* dst, const float* src, double tx, double ty, double tz)
{
    M4_copy(dst, src);
    for (int c = 0; c < 3; ++c)
        dst[12 + c] = f(tx * dst[c] + ty * dst[4 + c] + tz * dst[8 + c] + dst[12 + c]);
}

// Scales columns 0..2 in all four rows, so the translation is scaled too.
void M4_scale(float* dst, const float* src, double sx, double sy, double sz)
{
    M4_copy(dst, src);
    for (int r = 0; r < 4; ++r) {
        dst[4 * r] = f(dst[4 * r] * sx);
        dst[4 * r + 1] = f(dst[4 * r + 1] * sy);
        dst[4 * r + 2] = f(dst[4 * r + 2] * sz);
    }
}

void M4_scale_from(float* dst, const float* src, double sx, double sy, double sz)
{
    M4_copy(dst, src);
    const double s[3] = {sx, sy, sz};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            dst[4 * r + c] = f(dst[4 * r + c] * s[r]);
}

// Builds a rotation that sends the z axis to dir / |dir|. b turns about y by the angle whose sine
// is d.x / |dir|, then a turns about x, and dst = b.a applies b first. Example: dir = (0, 0, 5)
// makes both the identity. A dir shorter than 1e-7 gives the identity.
void M4_from_direction(float* dst, const float* dir)
{
    float d[3] = {dir[0], dir[1], dir[2]};
    const double n = V3_length(d);
    if (n < kTiny) {
        M4_copy(dst, M4_identity);
        return;
    }
    const double g = std::sqrt(static_cast<double>(d[1]) * d[1] + static_cast<double>(d[2]) * d[2]);
    float a[16];
    // When y and z are both near zero, dir lies along x and b alone is enough, since b's row 2 is
    // (d.x / n, 0, d.z / n).
    const bool turn_x = g > kTiny;
    if (turn_x) {
        // Turn about x that brings d into the xz plane: d becomes (d.x, 0, g).
        std::memcpy(a, M4_identity, sizeof a);
        a[5] = f(d[2] / g);
        a[6] = f(-d[1] / g);
        a[9] = f(d[1] / g);
        a[10] = f(d[2] / g);
        float at[9] = {1, 0, 0, 0, a[5], a[9], 0, a[6], a[10]};
        Vec3MulMatrix3(d, at, d);
    }
    float b[16];
    std::memcpy(b, M4_identity, sizeof b);
    b[0] = f(d[2] / n);
    b[2] = f(-d[0] / n);
    b[8] = f(d[0] / n);
    b[10] = f(d[2] / n);
    if (turn_x)
        M4_mult_affine(dst, a, b);
    else
        M4_copy(dst, b);
}

// Builds a rotation about z that sends the x axis to the direction of (d2.x, d2.y); d2[2] is not
// read. Example: d2 = (0, 3) sends x to y. A length of 1e-7 or less gives the identity.
void M4_rotate_z_to_direction(float* dst, const float* d2)
{
    M4_copy(dst, M4_identity);
    const double x = d2[0], y = d2[1];
    const double len = std::sqrt(x * x + y * y);
    if (len > kTiny) {
        dst[0] = f(x / len);
        dst[1] = f(y / len);
        dst[4] = f(-y / len);
        dst[5] = f(x / len);
    }
}

// Recovers three angles from row 0 (the image of x) and row 2 (the image of z). z comes from u's
// xy direction; u is then turned into the xz plane to give y; and w, turned by both, gives x. Each
// step divides by the length it measured, so scaled rows give the same angles. Example:
// M4_rotation_z of 0.5 yields (0, 0, 0.5).
void M4_decompose(const float* m, float* ax, float* ay, float* az)
{
    float u[3] = {m[0], m[1], m[2]};
    float w[3] = {m[8], m[9], m[10]};
    double angle_z = 0.0, angle_y = 0.0, angle_x = 0.0;

    const double r1 = std::sqrt(static_cast<double>(u[0]) * u[0] + static_cast<double>(u[1]) * u[1]);
    if (r1 != 0.0) {
        const double c = u[0] / r1, s = u[1] / r1;
        angle_z = std::asin(-s);
        // A non-positive cosine means the angle lies beyond plus or minus pi/2, which asin alone
        // cannot give.
        if (c <= 0.0)
            angle_z = mirror_angle(angle_z);
        const float turn[9] = {f(c), f(-s), 0, f(s), f(c), 0, 0, 0, 1};
        // After this turn u is (r1, 0, u.z).
        Vec3MulMatrix3(u, turn, u);
        Vec3MulMatrix3(w, turn, w);
    }
    // A degenerate (zero-scaled) block leaves the remaining angles 0.
    const double r2 = V3_length(u);
    if (r2 != 0.0) {
        const double c2 = u[0] / r2, s2 = u[2] / r2;
        angle_y = std::asin(-s2);
        if (c2 <= 0.0)
            angle_y = mirror_angle(angle_y);
        const float turn[9] = {f(c2), 0, f(-s2), 0, 1, 0, f(s2), 0, f(c2)};
        Vec3MulMatrix3(w, turn, w);
    }
    const double r3 = std::sqrt(static_cast<double>(w[1]) * w[1] + static_cast<double>(w[2]) * w[2]);
    if (r3 != 0.0) {
        angle_x = std::asin(w[1] / r3);
        if (w[2] / r3 <= 0.0)
            angle_x = mirror_angle(angle_x);
    }
    *ax = f(angle_x);
    *ay = f(angle_y);
    *az = f(angle_z);
}

void M4_write(FILE* file, const float* m)
{
    for (int r = 0; r < 4; ++r)
        std::fprintf(file, "%g %g %g %g\n", m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]);
}

void M4_print(const float* m)
{
    Report_out("[%g %g %g %g  %g %g %g %g  %g %g %g %g  %g %g %g %g]\n",
        m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7],
        m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
}

void M4_print_segment(int index, const float* m)
{
    Report_out("treeSegments[%d] : (%g %g %g %g  %g %g %g %g  %g %g %g %g  %g %g %g %g)\n", index,
        m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7],
        m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
}
