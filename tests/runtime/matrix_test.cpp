/*
 * Checks the runtime's float M4 and V3 routines two ways. Hand-worked cases have known answers:
 * quarter turns, pre against post order, singular blocks, tiny w and tiny lengths, decomposition
 * at the pole, and print text. Seeded random loops compare products, transforms, inverses,
 * rotations and decomposition against the double model in ref. Reference inputs are rounded to
 * float first, so both sides start from identical numbers and only the arithmetic differs. In ref
 * terms, the library's M4_mult(out, a, b) is written b*a.
 */
#include "runtime/matrix.h"

#include "tests/runtime/matrix_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using ref::near_matrix;
using ref::near_vec;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTol = 2e-4;

// Sends a reference matrix through float and back, so the ref copy and the M4 handed to the
// library hold identical values; without this the checks would also measure input rounding.
ref::Mat float_round(const ref::Mat& m)
{
    float f[16];
    ref::to_floats(m, f);
    return ref::Mat::from(f);
}

// Runs a writer on a temporary file and reads back at most 511 bytes. The string is built from the
// byte count read, so longer output would be cut short.
std::string captured(void (*write)(FILE*, const float*), const float* data)
{
    FILE* f = std::tmpfile();
    write(f, data);
    std::rewind(f);
    char buf[512] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    return std::string(buf, n);
}

// ---------------------------------------------------------- hand-worked

TEST(Matrix, RotationsMapAxesAsDocumented)
{
    struct Case {
        void (*build)(float*, double);
        V3 in;
        V3 out;
    };
    // Each case is a quarter turn: z sends x to -y, y sends x to -z, x sends y to -z, and the last
    // three close each cycle, as ref::rot_* gives at pi/2.
    const Case cases[] = {
        {M4_rotation_z, {1, 0, 0}, {0, -1, 0}},
        {M4_rotation_y, {1, 0, 0}, {0, 0, -1}},
        {M4_rotation_x, {0, 1, 0}, {0, 0, -1}},
        {M4_rotation_x, {0, 0, 1}, {0, 1, 0}},
        {M4_rotation_z, {0, 1, 0}, {1, 0, 0}},
        {M4_rotation_y, {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        M4 r;
        c.build(r, kPi / 2);
        V3 p;
        M4_transform_point(p, r, c.in);
        // The 1e-6 tolerance absorbs cos(pi/2) not being exactly zero once narrowed to float.
        EXPECT_TRUE(near_vec(p, c.out[0], c.out[1], c.out[2], 1e-6));
    }
}

TEST(Matrix, ZeroAnglesCopyExactly)
{
    // Entries such as 1.5 and 9.25 are exact in float, so memcmp can demand a bitwise copy.
    const M4 src = {1.5f, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9.25f, 0, 10, 11, 12, 1};
    void (*ops[])(float*, const float*, double, double, double) = {
        M4_rotate_xyz, M4_rotate_xyz_affine, M4_rotate_xyz_post, M4_rotate_xyz_from};
    for (auto op : ops) {
        M4 dst;
        op(dst, src, 0.0, 0.0, 0.0);
        // All four variants are expected to copy src unchanged when every angle is zero, not
        // merely come close to it.
        EXPECT_EQ(std::memcmp(dst, src, sizeof dst), 0);
    }
}

TEST(Matrix, RotateOrderPreAndPostDiffer)
{
    M4 pre, post;
    M4_rotate_xyz(pre, M4_identity, 0.3, 0.7, 0.0);
    M4_rotate_xyz_post(post, M4_identity, 0.3, 0.7, 0.0);
    // In ref order, rotate_xyz with az = 0 is Ry.Rx (the y turn applied first), and the _post form
    // is Rx.Ry.
    EXPECT_TRUE(near_matrix(pre, ref::rot_y(0.7) * ref::rot_x(0.3)));
    EXPECT_TRUE(near_matrix(post, ref::rot_x(0.3) * ref::rot_y(0.7)));
    // At 0.3 and 0.7 rad the two orders differ by more than 1e-3, so swapping the two functions
    // would be caught.
    EXPECT_FALSE(near_matrix(pre, ref::Mat::from(post), 1e-3));
}

TEST(Matrix, MultAppliesSecondArgumentFirst)
{
    M4 move, twice, out;
    M4_translate_from(move, M4_identity, 1, 0, 0);
    M4_scale(twice, M4_identity, 2, 2, 2);
    // out must move first, then double: the origin goes to (1,0,0) and then to (2,0,0). The
    // reverse order would give (1,0,0).
    M4_mult(out, twice, move);
    V3 origin = {0, 0, 0};
    M4_transform_point(origin, out, origin);
    // Tolerance 0: the values 1 and 2 are exact in float.
    EXPECT_TRUE(near_vec(origin, 2, 0, 0, 0));
    M4_mult_affine(out, twice, move);
    V3 p = {0, 0, 0};
    M4_transform_point(p, out, p);
    EXPECT_TRUE(near_vec(p, 2, 0, 0, 0));
}

TEST(Matrix, InvertOfSingularBlock)
{
    M4 flat;
    // A zero y scale flattens the 3x3 block, so its determinant is 0.
    M4_scale(flat, M4_identity, 1, 0, 1);
    M4 dst;
    // The 42 fill shows whether the affine inverses leave dst untouched on a singular block.
    for (float& v : dst)
        v = 42.0f;
    M4_invert_affine(dst, flat);
    for (float v : dst)
        EXPECT_EQ(v, 42.0f);
    M4_invert_affine_m3(dst, flat);
    for (float v : dst)
        EXPECT_EQ(v, 42.0f);
    // The general inverse is expected to write dst anyway, with at least one non-finite entry.
    M4_invert(dst, flat);
    bool non_finite = false;
    for (float v : dst)
        non_finite |= !std::isfinite(v);
    EXPECT_TRUE(non_finite);
}

TEST(Matrix, ProjectDividesUnlessWIsOneOrTiny)
{
    struct Case {
        float w;
        double factor;
    };
    // With the identity's other column-3 entries zero, w is m[15]. A w of 2 halves the point and
    // -4 gives -1/4, while 1 and a magnitude of 5e-8 leave it undivided.
    const Case cases[] = {{2.0f, 0.5}, {1.0f, 1.0}, {5e-8f, 1.0}, {-4.0f, -0.25}, {-5e-8f, 1.0}};
    for (const Case& c : cases) {
        M4 m;
        M4_copy(m, M4_identity);
        m[15] = c.w; // w = 0.x + 0.y + 0.z + m[15]
        V3 p = {2, 4, 6};
        float* r = M4_transform_point_project(p, m, p);
        // The function returns its dst pointer, which here is also the input.
        EXPECT_EQ(r, p);
        EXPECT_TRUE(near_vec(p, 2 * c.factor, 4 * c.factor, 6 * c.factor, 1e-6)) << c.w;
    }
}

TEST(Matrix, VectorOperations)
{
    V3 a = {1, 2, 3}, b = {-4, 0.5f, 2}, d;
    V3_add(d, a, b);
    EXPECT_TRUE(near_vec(d, -3, 2.5, 5, 0));
    V3_sub(d, a, b);
    EXPECT_TRUE(near_vec(d, 5, 1.5, 1, 0));
    V3_cross(d, a, b);
    // (1,2,3) x (-4,0.5,2) = (2*2 - 3*0.5, 3*(-4) - 1*2, 1*0.5 - 2*(-4)) = (2.5, -14, 8.5).
    EXPECT_TRUE(near_vec(d, 2.5, -14, 8.5, 1e-7));
    // -4 + 1 + 6 = 3.
    EXPECT_DOUBLE_EQ(V3_dot(a, b), 3.0);
    EXPECT_DOUBLE_EQ(V3_length(a), std::sqrt(14.0));
    // a - b is (5, 1.5, 1).
    EXPECT_DOUBLE_EQ(V3_distance(a, b), std::sqrt(25 + 2.25 + 1));
    V3_copy(d, a);
    V3_add(d, d, d); // dst may be an input
    EXPECT_TRUE(near_vec(d, 2, 4, 6, 0));
    // Scales each component by its own factor, turning (2,4,6) into (1,4,-6), and returns d.
    EXPECT_EQ(V3_scale(d, 0.5, 1, -1), d);
    EXPECT_TRUE(near_vec(d, 1, 4, -6, 0));
    EXPECT_EQ(V3_translate(d, 1, 1, 1), d);
    EXPECT_TRUE(near_vec(d, 2, 5, -5, 0));

    struct Norm {
        V3 v;
        int ok;
        V3 out;
    };
    // Lengths 5e-8 and 0 are expected to stay unchanged and return 0, while 2e-7 is normalized and
    // returns 1. The expected cutoff therefore lies between those two lengths.
    const Norm norms[] = {
        {{0, 0, 5e-8f}, 0, {0, 0, 5e-8f}},
        {{0, 0, 0}, 0, {0, 0, 0}},
        {{3, 0, 4}, 1, {0.6f, 0, 0.8f}},
        {{0, -2e-7f, 0}, 1, {0, -1, 0}},
    };
    for (const Norm& n : norms) {
        V3 v = {n.v[0], n.v[1], n.v[2]};
        EXPECT_EQ(V3_normalize(v), n.ok);
        EXPECT_TRUE(near_vec(v, n.out[0], n.out[1], n.out[2], 1e-6));
    }

    V3 x = {1, 0, 0}, y = {0, 3, 0}, mx = {-2, 0, 0};
    EXPECT_NEAR(V3_angle(x, y), kPi / 2, 1e-6);
    EXPECT_NEAR(V3_angle(x, mx), kPi, 1e-6);
    EXPECT_NEAR(V3_angle(x, x), 0.0, 1e-6);
}

TEST(Matrix, FromDirectionCases)
{
    struct Case {
        V3 d;
        ref::Mat expected;
    };
    // +z of length 3 gives the identity and -z a half turn about x. A zero or 5e-8 direction falls
    // back to the identity, and +x gives a quarter turn about y.
    const Case cases[] = {
        {{0, 0, 3}, ref::Mat::identity()},
        {{0, 0, -1}, ref::rot_x(kPi)},
        {{0, 0, 0}, ref::Mat::identity()},
        {{0, 0, 5e-8f}, ref::Mat::identity()},
        {{2, 0, 0}, ref::rot_y(kPi / 2)},
    };
    for (const Case& c : cases) {
        M4 m;
        M4_from_direction(m, c.d);
        EXPECT_TRUE(near_matrix(m, c.expected, 1e-6)) << c.d[0] << " " << c.d[1] << " " << c.d[2];
    }
    // The matrix should carry the z axis onto the normalized direction, which is (1,0,0) for
    // along_x.
    M4 m;
    const V3 along_x = {2, 0, 0}, z = {0, 0, 1};
    M4_from_direction(m, along_x);
    V3 p;
    M4_transform_vector(p, m, z);
    EXPECT_TRUE(near_vec(p, 1, 0, 0, 1e-6));
}

TEST(Matrix, RotateZToDirection)
{
    M4 m;
    // (0,2) points along +y, so x must turn to +y, the opposite way from ref::rot_z(pi/2).
    const float dir[2] = {0, 2};
    M4_rotate_z_to_direction(m, dir);
    V3 x = {1, 0, 0};
    M4_transform_vector(x, m, x);
    EXPECT_TRUE(near_vec(x, 0, 1, 0, 1e-7));
    const float tiny[2] = {5e-8f, 0};
    // m starts as a translation, so the memcmp proves a tiny direction overwrites the whole matrix
    // with the identity, translation included.
    M4_translate_from(m, M4_identity, 1, 2, 3);
    M4_rotate_z_to_direction(m, tiny);
    EXPECT_EQ(std::memcmp(m, M4_identity, sizeof m), 0);
}

TEST(Matrix, DecomposeRecoversAngles)
{
    struct Case {
        double ax, ay, az;
    };
    // Every ay lies inside (-pi/2, pi/2), where the x-y-z angles are unique, so exact recovery can
    // be demanded even near plus or minus pi.
    const Case cases[] = {
        {0.4, -1.0, 2.5}, {0, 0, 0}, {-2.9, 1.2, -0.3}, {3.0, 0.1, 3.0}, {0.0, -1.5, 0.0}, {1.0, 0.0, -3.0},
    };
    for (const Case& c : cases) {
        M4 m;
        M4_rotate_xyz_post(m, M4_identity, c.ax, c.ay, c.az);
        float ax, ay, az;
        M4_decompose(m, &ax, &ay, &az);
        EXPECT_NEAR(ax, c.ax, 1e-4);
        EXPECT_NEAR(ay, c.ay, 1e-4);
        EXPECT_NEAR(az, c.az, 1e-4);
        // Uniform scale does not change the angles.
        M4 scaled;
        // Scaling all rows by 3 changes lengths only, so the same angles must come back.
        M4_scale(scaled, m, 3, 3, 3);
        M4_decompose(scaled, &ax, &ay, &az);
        EXPECT_NEAR(ax, c.ax, 1e-4);
        EXPECT_NEAR(ay, c.ay, 1e-4);
        EXPECT_NEAR(az, c.az, 1e-4);
    }
    // Row 0 along z: no z turn, the rest of the turn about x.
    for (double sign : {1.0, -1.0}) {
        M4 m;
        // Setting ay to -sign*pi/2 puts row 0 at (0,0,sign), where the x and z turns act about one
        // axis. Only the rebuilt matrix can be compared, with az reported as exactly 0.
        M4_rotate_xyz_post(m, M4_identity, 0.6, -sign * kPi / 2, 0.0);
        EXPECT_NEAR(m[2], sign, 1e-6);
        float ax, ay, az;
        M4_decompose(m, &ax, &ay, &az);
        EXPECT_EQ(az, 0.0f);
        M4 back;
        M4_rotate_xyz_post(back, M4_identity, ax, ay, az);
        EXPECT_TRUE(near_matrix(back, ref::Mat::from(m), 1e-5));
    }
    // A block scaled to nothing gives finite angles.
    M4 zero = {0};
    float ax = 1, ay = 1, az = 1;
    M4_decompose(zero, &ax, &ay, &az);
    EXPECT_EQ(ax, 0.0f);
    EXPECT_EQ(ay, 0.0f);
    EXPECT_EQ(az, 0.0f);
}

TEST(Matrix, PrintFormats)
{
    M4 m;
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i) + 0.5f;
    // One row per line, values separated by spaces, with no trailing zeros.
    EXPECT_EQ(captured(M4_write, m), "0.5 1.5 2.5 3.5\n4.5 5.5 6.5 7.5\n8.5 9.5 10.5 11.5\n12.5 13.5 14.5 15.5\n");
    const V3 v = {1, -2.25f, 1e-9f};
    // The value 1e-9 is expected in exponent form.
    EXPECT_EQ(captured(V3_print, v), "1 -2.25 1e-09\n");

    ::testing::internal::CaptureStdout();
    // These two print to stdout, so gtest's capture is used instead of captured.
    M4_print(M4_identity);
    M4_print_segment(3, M4_identity);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
        "[1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1]\n"
        "treeSegments[3] : (1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1)\n");
}

// ------------------------------------------- randomised against reference

TEST(MatrixRandom, ProductsTransposeAndTransformsMatchReference)
{
    // The fixed seed makes any failure repeat with the same numbers.
    ref::Random rnd(12345);
    for (int iter = 0; iter < 300; ++iter) {
        ref::Mat ga = float_round(rnd.general()), gb = float_round(rnd.general());
        ref::Mat aa = float_round(rnd.affine()), ab = float_round(rnd.affine());
        M4 fa, fb, faa, fab, out;
        ref::to_floats(ga, fa);
        ref::to_floats(gb, fb);
        ref::to_floats(aa, faa);
        ref::to_floats(ab, fab);

        M4_mult(out, fa, fb);
        // M4_mult(out, a, b) is expected to equal b*a in ref order, applying b's transform first.
        ASSERT_TRUE(near_matrix(out, gb * ga));
        M4_mult_affine(out, faa, fab);
        ASSERT_TRUE(near_matrix(out, ab * aa));
        M4_mult(out, faa, fab);
        // Affine inputs through the general product must agree with mult_affine.
        ASSERT_TRUE(near_matrix(out, ab * aa));

        M4_transpose(out, fa);
        ref::Mat t{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                t.m[c][r] = ga.m[r][c];
        // Transposing only moves values, so tolerance 0 is required.
        ASSERT_TRUE(near_matrix(out, t, 0));
        M4_copy(out, fa);
        // Runs in place, where dst and src are the same array.
        M4_transpose(out, out);
        ASSERT_TRUE(near_matrix(out, t, 0));

        M4_add(out, fa, fb);
        for (int i = 0; i < 16; ++i)
            ASSERT_FLOAT_EQ(out[i], fa[i] + fb[i]);
        M4_sub(out, fa, fb);
        for (int i = 0; i < 16; ++i)
            ASSERT_FLOAT_EQ(out[i], fa[i] - fb[i]);

        V3 p = {float(rnd.uniform(-3, 3)), float(rnd.uniform(-3, 3)), float(rnd.uniform(-3, 3))};
        // hp uses w = 1 so the bottom row's translation applies; hv uses w = 0 for a direction.
        ref::Vec4 hp = ref::apply({p[0], p[1], p[2], 1.0}, ga);
        ref::Vec4 hv = ref::apply({p[0], p[1], p[2], 0.0}, ga);
        V3 d;
        M4_transform_point(d, fa, p);
        ASSERT_TRUE(near_vec(d, hp[0], hp[1], hp[2]));
        M4_transform_point_to(d, fa, p);
        ASSERT_TRUE(near_vec(d, hp[0], hp[1], hp[2]));
        // Skipped when |w| is 0.05 or less, where dividing by w would magnify float error past
        // 5e-3.
        if (std::fabs(hp[3]) > 0.05) {
            M4_transform_point_project(d, fa, p);
            ASSERT_TRUE(near_vec(d, hp[0] / hp[3], hp[1] / hp[3], hp[2] / hp[3], 5e-3));
        }
        M4_transform_vector(d, fa, p);
        ASSERT_TRUE(near_vec(d, hv[0], hv[1], hv[2]));
        M4_transform_vector_to(d, fa, p);
        ASSERT_TRUE(near_vec(d, hv[0], hv[1], hv[2]));
        double len = std::sqrt(hv[0] * hv[0] + hv[1] * hv[1] + hv[2] * hv[2]);
        // The normal is expected as the direction transform rescaled to unit length, and is
        // skipped when that length is near zero.
        if (len > 1e-3) {
            V3 n = {p[0], p[1], p[2]};
            M4_transform_normal(n, fa, n);
            ASSERT_TRUE(near_vec(n, hv[0] / len, hv[1] / len, hv[2] / len, 1e-3));
        }
        float h[4] = {p[0], p[1], p[2], float(rnd.uniform(-2, 2))};
        ref::Vec4 hh = ref::apply({h[0], h[1], h[2], h[3]}, ga);
        float h4[4];
        M4_transform_vec4(h4, fa, h);
        for (int i = 0; i < 4; ++i)
            ASSERT_NEAR(h4[i], hh[i], kTol * std::fmax(1.0, std::fabs(hh[i])));

        // In place where allowed.
        V3 q = {p[0], p[1], p[2]};
        M4_transform_point(q, fa, q);
        ASSERT_TRUE(near_vec(q, hp[0], hp[1], hp[2]));
        q[0] = p[0], q[1] = p[1], q[2] = p[2];
        M4_transform_vector(q, fa, q);
        ASSERT_TRUE(near_vec(q, hv[0], hv[1], hv[2]));
    }
}

TEST(MatrixRandom, InversesMatchReference)
{
    ref::Random rnd(777);
    for (int iter = 0; iter < 300; ++iter) {
        ref::Mat a = float_round(rnd.affine());
        M4 fa, out;
        ref::to_floats(a, fa);
        // Inverts the float-rounded matrix, the same values the library receives.
        ref::Mat inv = ref::inverse(a);
        void (*ops[])(float*, const float*) = {M4_invert, M4_invert_affine, M4_invert_adjugate, M4_invert_affine_m3};
        for (auto op : ops) {
            // The -1 fill means out[3] == 0 and out[15] == 1 prove each routine writes the affine
            // last column itself.
            for (float& v : out)
                v = -1.0f;
            op(out, fa);
            ASSERT_TRUE(near_matrix(out, inv, 1e-3));
            ASSERT_EQ(out[3], 0.0f);
            ASSERT_EQ(out[15], 1.0f);
        }
        // The minor that the inverse is made of.
        float mi[9];
        // Dropping row 1 and column 2 keeps rows 0, 2, 3 and columns 0, 1, 3 in order, as the
        // indices below check.
        M4_minor(mi, fa, 1, 2);
        const int rows[3] = {0, 2, 3}, cols[3] = {0, 1, 3};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(mi[3 * r + c], fa[4 * rows[r] + cols[c]]);
    }
}

TEST(MatrixRandom, RotationsTranslationsAndScalesMatchReference)
{
    ref::Random rnd(4242);
    for (int iter = 0; iter < 300; ++iter) {
        // Odd iterations use affine sources and even ones general sources; the _affine and _from
        // variants are only checked on affine sources.
        ref::Mat src = float_round(iter % 2 ? rnd.affine() : rnd.general());
        const bool affine_src = iter % 2;
        M4 fs, out;
        ref::to_floats(src, fs);
        double ax = rnd.angle(), ay = rnd.angle(), az = rnd.angle();
        // Some angles exactly 0: those steps are skipped, which is the same.
        if (iter % 5 == 0)
            ay = 0.0;
        if (iter % 7 == 0)
            ax = 0.0;

        M4_rotate_xyz(out, fs, ax, ay, az);
        // In ref order this applies the z turn first, then y, then x, and src last.
        ASSERT_TRUE(near_matrix(out, ref::rot_z(az) * ref::rot_y(ay) * ref::rot_x(ax) * src));
        M4_rotate_xyz_post(out, fs, ax, ay, az);
        ASSERT_TRUE(near_matrix(out, src * ref::rot_x(ax) * ref::rot_y(ay) * ref::rot_z(az)));
        if (affine_src) {
            M4_rotate_xyz_affine(out, fs, ax, ay, az);
            ASSERT_TRUE(near_matrix(out, ref::rot_z(az) * ref::rot_y(ay) * ref::rot_x(ax) * src));
            M4_rotate_xyz_from(out, fs, ax, ay, az);
            ASSERT_TRUE(near_matrix(out, src * ref::rot_x(ax) * ref::rot_y(ay) * ref::rot_z(az)));
        }
        // dst may be src.
        M4_copy(out, fs);
        // In place, where dst and src are the same array.
        M4_rotate_xyz(out, out, ax, ay, az);
        ASSERT_TRUE(near_matrix(out, ref::rot_z(az) * ref::rot_y(ay) * ref::rot_x(ax) * src));

        double tx = rnd.uniform(-4, 4), ty = rnd.uniform(-4, 4), tz = rnd.uniform(-4, 4);
        double sx = rnd.uniform(-2, 2), sy = rnd.uniform(-2, 2), sz = rnd.uniform(-2, 2);
        M4_translate(out, fs, tx, ty, tz);
        ASSERT_TRUE(near_matrix(out, src * ref::translation(tx, ty, tz)));
        M4_translate_local(out, fs, tx, ty, tz);
        ASSERT_TRUE(near_matrix(out, ref::translation(tx, ty, tz) * src));
        M4_scale(out, fs, sx, sy, sz);
        ASSERT_TRUE(near_matrix(out, src * ref::scaling(sx, sy, sz)));
        M4_scale_from(out, fs, sx, sy, sz);
        // With a general src, column 3 of rows 0-2 would be scaled too. Copying it back means rows
        // 0-2 are expected to scale only in their first three columns.
        ref::Mat scaled = ref::scaling(sx, sy, sz) * src;
        for (int r = 0; r < 3; ++r)
            scaled.m[r][3] = src.m[r][3]; // only the 3x3 part and translation
        ASSERT_TRUE(near_matrix(out, scaled));
        M4_translate_from(out, fs, tx, ty, tz);
        ref::Mat moved = src;
        // translate_from is expected to add the offset straight to the bottom row.
        moved.m[3][0] += tx, moved.m[3][1] += ty, moved.m[3][2] += tz;
        ASSERT_TRUE(near_matrix(out, moved));
        M4_translate_local_affine(out, fs, tx, ty, tz);
        // T*src adds tx.row0 + ty.row1 + tz.row2 to row 3. Its w entry is then reset, because only
        // columns 0-2 are expected to change.
        ref::Mat local = ref::translation(tx, ty, tz) * src;
        local.m[3][3] = src.m[3][3];
        ASSERT_TRUE(near_matrix(out, local));

        V3 v = {float(rnd.uniform(-3, 3)), float(rnd.uniform(-3, 3)), float(rnd.uniform(-3, 3))};
        // The direction is expected to turn about x first, then y, then z.
        ref::Vec4 rv = ref::apply({v[0], v[1], v[2], 0}, ref::rot_x(ax) * ref::rot_y(ay) * ref::rot_z(az));
        V3_rotate_xyz(v, ax, ay, az);
        ASSERT_TRUE(near_vec(v, rv[0], rv[1], rv[2]));
    }
}

TEST(MatrixRandom, DirectionsAndDecomposition)
{
    ref::Random rnd(99);
    for (int iter = 0; iter < 300; ++iter) {
        V3 d = {float(rnd.uniform(-3, 3)), float(rnd.uniform(-3, 3)), float(rnd.uniform(-3, 3))};
        // Every tenth direction lies along x, which needs only a turn about y.
        if (iter % 10 == 0)
            d[1] = d[2] = 0.0f; // along x: only the turn about y
        M4 m;
        M4_from_direction(m, d);
        const V3 z = {0, 0, 1};
        V3 img;
        M4_transform_vector(img, m, z);
        double n = V3_length(d);
        // The image of z should be d normalized.
        ASSERT_TRUE(near_vec(img, d[0] / n, d[1] / n, d[2] / n, 1e-5));
        // A pure turn: orthonormal rows, no translation, affine.
        ref::Mat r = ref::Mat::from(m);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double dot = 0;
                for (int k = 0; k < 3; ++k)
                    dot += r.m[i][k] * r.m[j][k];
                // Rows 0-2 of the 3x3 block must be unit length and mutually perpendicular.
                ASSERT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-5);
            }
        EXPECT_TRUE(m[3] == 0 && m[7] == 0 && m[11] == 0 && m[12] == 0 && m[13] == 0 && m[14] == 0 && m[15] == 1);

        // ay stays within plus or minus 1.5, clear of the poles where the angles stop being
        // unique.
        double ax = rnd.angle(), ay = rnd.uniform(-1.5, 1.5), az = rnd.angle();
        M4_rotate_xyz_from(m, M4_identity, ax, ay, az);
        float gx, gy, gz;
        M4_decompose(m, &gx, &gy, &gz);
        ASSERT_NEAR(gx, ax, 2e-4);
        ASSERT_NEAR(gy, ay, 2e-4);
        ASSERT_NEAR(gz, az, 2e-4);
    }
}

TEST(MatrixRandom, ThreeByThreeProductsWithM4)
{
    ref::Random rnd(5);
    for (int iter = 0; iter < 100; ++iter) {
        ref::Mat g = float_round(rnd.general());
        M4 fm;
        ref::to_floats(g, fm);
        float a9[9], out[9];
        for (float& v : a9)
            v = float(rnd.uniform(-2, 2));
        float out2[9];
        M4_mult_M3(out, fm, a9);  // a9.m3
        M3_mult_M4(out2, a9, fm); // m3.a9
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // want is a9 times the top-left 3x3 of g, and want2 is that block times a9; none
                // of g's row 3 or column 3 enters either product.
                double want = 0, want2 = 0;
                for (int k = 0; k < 3; ++k) {
                    want += a9[3 * r + k] * g.m[k][c];
                    want2 += g.m[r][k] * a9[3 * k + c];
                }
                ASSERT_NEAR(out[3 * r + c], want, 1e-4);
                ASSERT_NEAR(out2[3 * r + c], want2, 1e-4);
            }
    }
}

} // namespace
