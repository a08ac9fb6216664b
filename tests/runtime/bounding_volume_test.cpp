/*
 * Checks bounding volumes of box, cylinder and sphere kinds: the fields each setter derives, and
 * what collideVolumes answers (contact, near or apart) for two volumes placed by their matrices.
 * It also checks contact normals, kind names and the written text form. A random oracle then
 * builds shape pairs under random rigid placements and samples a grid to prove overlap or
 * separation from signed depths. collideVolumes must agree with that proof in both argument
 * orders. Volumes live in unique_ptr with a deleter that calls BoundingVolume_free, so a failed
 * assertion still frees them.
 */
#include "runtime/bounding_volume.h"

#include "runtime/matrix.h"
#include "tests/support/stream_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace {

using Vec = std::array<double, 3>;

struct VolumeDeleter {
    void operator()(BoundingVolume* v) const { BoundingVolume_free(v); }
};
using Volume = std::unique_ptr<BoundingVolume, VolumeDeleter>;

Volume make_volume()
{
    return Volume(BoundingVolume_new());
}

Volume box(double x, double y, double z)
{
    Volume v = make_volume();
    BoundingVolume_set_box(v.get(), x, y, z);
    return v;
}

Volume cylinder(double height, double radius)
{
    Volume v = make_volume();
    BoundingVolume_set_cylinder(v.get(), height, radius);
    return v;
}

Volume sphere(double r)
{
    Volume v = make_volume();
    BoundingVolume_set_sphere(v.get(), r);
    return v;
}

// Translation only: it goes into m[12..14], the last row of a row-vector matrix, and the rotation
// part stays identity.
void place(BoundingVolume* v, double x, double y, double z)
{
    float m[16];
    M4_copy(m, M4_identity);
    m[12] = static_cast<float>(x);
    m[13] = static_cast<float>(y);
    m[14] = static_cast<float>(z);
    BoundingVolume_set_matrix(v, m);
}

// ------------------------------------------------------------ shapes and edge cases

TEST(BoundingVolume, ShapeValues)
{
    Volume v = make_volume();
    EXPECT_EQ(v->kind, BV_NONE);
    EXPECT_FLOAT_EQ(v->extent[0], 10);
    EXPECT_EQ(v->world[0], 1.0f);
    EXPECT_EQ(v->world_inverse[15], 1.0f);
    BoundingVolume_set_box(v.get(), 2, 4, 6);
    EXPECT_EQ(v->kind, BV_BOX);
    EXPECT_FLOAT_EQ(v->half_z, 3);
    // Edges 2, 4, 6 give half edges 1, 2, 3. The squared enclosing radius is 1 + 4 + 9 = 14, the
    // xy part alone is 1 + 4 = 5, and the least corner has y = -2.
    EXPECT_FLOAT_EQ(v->bound_radius_sq, 14);
    EXPECT_FLOAT_EQ(v->radius_xy_sq, 5);
    EXPECT_FLOAT_EQ(v->min_corner[1], -2);
    BoundingVolume_set_cylinder(v.get(), 4, 1);
    // Height 4 and radius 1 give a squared enclosing radius of 1 + 2 * 2 = 5, half extents of 1
    // across, and 2 along z.
    EXPECT_FLOAT_EQ(v->bound_radius_sq, 5);
    EXPECT_FLOAT_EQ(v->half_extent[0], 1);
    EXPECT_FLOAT_EQ(v->half_extent[2], 2);
    BoundingVolume_set_sphere(v.get(), 2);
    // Radius 2 gives corner_sq 2 * 2 * 2 = 8 and length_z 4, with the axis along z.
    EXPECT_FLOAT_EQ(v->corner_sq, 8);
    EXPECT_FLOAT_EQ(v->length_z, 4);
    EXPECT_EQ(v->axis[2], 1.0f);
}

TEST(BoundingVolume, ContactTable)
{
    struct Case {
        const char* what;
        Volume a;
        Vec at;
        Volume b;
        int result;
    };
    // The box corner is at (1, 1). The sphere centre is 1.45 * sqrt 2 = 2.05 from the box centre,
    // within the summed radii sqrt 3 + 0.5 = 2.23. Yet it is 0.45 * sqrt 2 = 0.64 from the corner,
    // more than the radius 0.5, so the answer is near and not contact.
    const double t = 1.45; // diagonally off a box edge: within the bounding spheres, farther than R
    // In the rim row, the rim point (1, 0, 1) lies sqrt(0.28^2 + 0.1^2) = 0.297 from the sphere
    // centre. That is just over the radius 0.29, so only near is reached.
    Case cases[] = {
        {"unit spheres exactly 2 apart", sphere(1), {2, 0, 0}, sphere(1), BV_CONTACT},
        {"unit spheres a little more apart", sphere(1), {2.001, 0, 0}, sphere(1), BV_APART},
        {"box and sphere off a corner", box(2, 2, 2), {t, t, 0}, sphere(0.5), BV_NEAR},
        {"sphere and box off a corner", sphere(0.5), {-t, t, 0}, box(2, 2, 2), BV_NEAR},
        {"box and sphere touching a face", box(2, 2, 2), {1.5, 0, 0}, sphere(0.5), BV_CONTACT},
        {"sphere inside a box", box(2, 2, 2), {0.2, 0, 0}, sphere(5), BV_CONTACT},
        {"box of kind 0 on a sphere", make_volume(), {0, 0, 0}, sphere(1), BV_APART},
        {"two volumes of kind 0", make_volume(), {0, 0, 0}, make_volume(), BV_APART},
        {"boxes side by side, touching", box(2, 2, 2), {2, 0.5, 0}, box(2, 2, 2), BV_CONTACT},
        {"boxes apart along x", box(2, 2, 2), {2.1, 0, 0}, box(2, 2, 2), BV_NEAR},
        {"cylinder and sphere above the cap", cylinder(2, 1), {0, 0, 1.4}, sphere(0.5), BV_CONTACT},
        {"cylinder and sphere off the rim", cylinder(2, 1), {1.28, 0, 1.1}, sphere(0.29), BV_NEAR},
        {"parallel cylinders side by side", cylinder(2, 0.5), {0.99, 0, 0.5}, cylinder(2, 0.5), BV_CONTACT},
        {"parallel cylinders end to end", cylinder(2, 0.5), {0, 0, 2.01}, cylinder(2, 0.5), BV_NEAR},
    };
    for (Case& c : cases) {
        place(c.b.get(), c.at[0], c.at[1], c.at[2]);
        // With 0 as the third argument the pre-test runs, so near can be answered. Both volumes
        // must afterwards hold the same result.
        EXPECT_EQ(collideVolumes(c.a.get(), c.b.get(), 0, 0), c.result) << c.what;
        EXPECT_EQ(c.a->result, c.b->result) << c.what;
        // Without the pre-test "near" is never answered.
        const int exact = collideVolumes(c.a.get(), c.b.get(), 1, 0);
        EXPECT_EQ(exact, c.result == BV_CONTACT ? BV_CONTACT : BV_APART) << c.what;
    }
}

// A cylinder standing on z (half height 1, radius 0.5) and one lying along y
// whose axis passes diagonally above the first one's rim: the capsules of
// their axes overlap in both cases, the cylinders only in the first.
TEST(BoundingVolume, CylinderRimAgainstSide)
{
    for (double a : {0.3, 0.4}) {
        Volume upright = cylinder(2, 0.5);
        Volume lying = cylinder(2, 0.5);
        float m[16];
        // Rotating pi/2 about x lays the cylinder's axis along y. The translation then puts that
        // axis at x = 0.5 + a, z = 1 + a.
        M4_rotate_xyz_from(m, M4_identity, 3.14159265 / 2, 0, 0); // z onto y
        m[12] = static_cast<float>(0.5 + a);
        m[14] = static_cast<float>(1 + a);
        BoundingVolume_set_matrix(lying.get(), m);
        // The upright rim point (0.5, 0, 1) lies a * sqrt 2 from the lying axis. That is 0.42 for
        // a = 0.3, inside radius 0.5, and 0.57 for a = 0.4, outside it.
        const int want = a * std::sqrt(2.0) <= 0.5 ? BV_CONTACT : BV_NEAR;
        EXPECT_EQ(collideVolumes(upright.get(), lying.get(), 0, 0), want) << a;
        EXPECT_EQ(collideVolumes(lying.get(), upright.get(), 0, 0), want) << a;
        if (want == BV_CONTACT) {
            EXPECT_EQ(upright->contact_feature, 2);
        }
    }
}

TEST(BoundingVolume, ContactNormals)
{
    struct Case {
        const char* what;
        Volume a;
        Vec at;
        Volume b;
        Vec normal_b;
    };
    // Each normal_b is b's normal pointing from a toward b, and a's normal must be its negative.
    // The sphere inside the box at z = -0.8 is 0.2 from the bottom face and 0.9 from the nearest x
    // face, so -z is chosen.
    Case cases[] = {
        {"spheres: along the centres", sphere(1), {0, 1.5, 0}, sphere(1), {0, 1, 0}},
        {"sphere by a box face", box(2, 2, 2), {1.3, 0.2, 0}, sphere(0.5), {1, 0, 0}},
        {"sphere inside a box: nearest face", box(2, 2, 2), {0.1, 0, -0.8}, sphere(0.1), {0, 0, -1}},
        {"sphere off a box edge", box(2, 2, 2), {1.2, 1.2, 0}, sphere(0.5), {std::sqrt(0.5), std::sqrt(0.5), 0}},
        {"sphere below a cylinder", cylinder(2, 1), {0, 0, -1.3}, sphere(0.5), {0, 0, -1}},
        {"sphere at a cylinder's side", cylinder(2, 1), {0, -1.3, 0.2}, sphere(0.5), {0, -1, 0}},
        {"sphere off a cylinder's bottom rim", cylinder(2, 1), {1.2, 0, -1.2}, sphere(0.5),
         {std::sqrt(0.5), 0, -std::sqrt(0.5)}},
        {"sphere off a cylinder's top rim", cylinder(2, 1), {0, 1.2, 1.2}, sphere(0.5),
         {0, std::sqrt(0.5), std::sqrt(0.5)}},
    };
    for (Case& c : cases) {
        place(c.b.get(), c.at[0], c.at[1], c.at[2]);
        // The normal checks run with 1 as the last argument. The call must report contact and set
        // b's normal_valid before the axes are compared.
        ASSERT_EQ(collideVolumes(c.a.get(), c.b.get(), 0, 1), BV_CONTACT) << c.what;
        ASSERT_EQ(c.b->normal_valid, 1) << c.what;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(c.b->normal[k], c.normal_b[k], 1e-5) << c.what << " axis " << k;
            EXPECT_NEAR(c.a->normal[k], -c.normal_b[k], 1e-5) << c.what << " axis " << k;
        }
    }
    // Box pairs get a unit normal pointing from the first toward the second.
    Volume a = box(2, 2, 2), b = box(2, 2, 2);
    // The boxes overlap by 0.2 along x and are offset 0.3 along y, so only unit length and
    // direction along +x are checked.
    place(b.get(), 1.8, 0.3, 0);
    ASSERT_EQ(collideVolumes(a.get(), b.get(), 0, 1), BV_CONTACT);
    EXPECT_NEAR(V3_length(b->normal), 1, 1e-5);
    EXPECT_GT(b->normal[0], 0);
}

TEST(BoundingVolume, NamesAndText)
{
    // 0, 13 and -1 all read INVALID, while 2, 9 and 12 name single kinds or kind pairs.
    EXPECT_STREQ(BoundingVolume_kind_name(0), "INVALID");
    EXPECT_STREQ(BoundingVolume_kind_name(2), "BOUNDING_CYLINDER");
    EXPECT_STREQ(BoundingVolume_kind_name(9), "CYLINDER_SPHERE");
    EXPECT_STREQ(BoundingVolume_kind_name(12), "SPHERE_SPHERE");
    EXPECT_STREQ(BoundingVolume_kind_name(13), "INVALID");
    EXPECT_STREQ(BoundingVolume_kind_name(-1), "INVALID");

    Volume v = box(1, 2.5, 3);
    EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { EXPECT_EQ(writeBoundingVolume(v.get(), f), 1); }),
              "Bounding_Volume \nBOUNDING_BOX  1, 2.5, 3  ;x,y,z Edge-Length\n");
    BoundingVolume_set_cylinder(v.get(), 4, 0.5);
    EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { writeBoundingVolume(v.get(), f); }),
              "Bounding_Volume \nBOUNDING_CYLINDER  4, 0.5  ;Height, Radius\n");
    BoundingVolume_set_sphere(v.get(), 2);
    EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { writeBoundingVolume(v.get(), f); }),
              "Bounding_Volume \nBOUNDING_SPHERE  2  ;Sphere-Radius\n");
    // A volume with no kind writes nothing, returns 0 and reports to stderr. A path that can't be
    // opened also returns 0 with a message.
    Volume none = make_volume();
    testing::internal::CaptureStderr();
    EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { EXPECT_EQ(writeBoundingVolume(none.get(), f), 0); }), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: invalid volume priority\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(saveBoundingVolume(v.get(), "/nonexistent-dir/v.txt"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open /nonexistent-dir/v.txt\n");
}

// ------------------------------------------------------------ sampling oracle

// A shape in its own frame: the signed depth of a local point (positive
// inside, the distance to the surface for points near it; 1-Lipschitz).
struct Shape {
    int kind;
    double a, b, c; // box: edges x, y, z; cylinder: height, radius; sphere: radius
    double depth(const Vec& p) const
    {
        switch (kind) {
        case BV_BOX:
            // The minimum of the per-face margins: exact depth inside, and outside its magnitude
            // never exceeds the true distance.
            return std::min({a / 2 - std::fabs(p[0]), b / 2 - std::fabs(p[1]), c / 2 - std::fabs(p[2])});
        case BV_CYLINDER:
            return std::min(a / 2 - std::fabs(p[2]), b - std::hypot(p[0], p[1]));
        default:
            return a - std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        }
    }
    // Half extents of the shape's local axis-aligned box, which sample grows by the band to place
    // its grid.
    Vec half() const
    {
        switch (kind) {
        case BV_BOX:
            return {a / 2, b / 2, c / 2};
        case BV_CYLINDER:
            return {b, b, a / 2};
        default:
            return {a, a, a};
        }
    }
    // Builds a BoundingVolume with the same dimensions, so the oracle and collideVolumes judge one
    // and the same shape.
    Volume volume() const
    {
        Volume v = make_volume();
        if (kind == BV_BOX)
            BoundingVolume_set_box(v.get(), a, b, c);
        else if (kind == BV_CYLINDER)
            BoundingVolume_set_cylinder(v.get(), a, b);
        else
            BoundingVolume_set_sphere(v.get(), a);
        return v;
    }
};

// A rigid placement built here: rows are the images of the local axes.
struct Rigid {
    double r[3][3];
    Vec t;
    // Row k of r is where local axis k lands, so world = t + the sum of p[k] * row k.
    Vec to_world(const Vec& p) const
    {
        Vec w = t;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                w[j] += p[k] * r[k][j];
        return w;
    }
    Vec to_local(const Vec& w) const
    {
        // The rotation's rows are orthonormal, so dotting the offset with each row undoes
        // to_world.
        Vec d = {w[0] - t[0], w[1] - t[1], w[2] - t[2]};
        Vec p{};
        for (int k = 0; k < 3; ++k)
            p[k] = d[0] * r[k][0] + d[1] * r[k][1] + d[2] * r[k][2];
        return p;
    }
    void store(BoundingVolume* v) const
    {
        // Rows and translation go into the same row-vector layout that place uses, with m[15] = 1
        // and the rest 0.
        float m[16] = {};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                m[4 * k + j] = static_cast<float>(r[k][j]);
        for (int j = 0; j < 3; ++j)
            m[12 + j] = static_cast<float>(t[j]);
        m[15] = 1;
        BoundingVolume_set_matrix(v, m);
    }
};

// A random rotation from a random unit quaternion.
Rigid random_rigid(std::mt19937& gen, double spread)
{
    // Four normal samples scaled to unit length give a uniformly random unit quaternion. The
    // matrix below puts the image of each local axis in a row, matching to_world.
    std::normal_distribution<double> n(0, 1);
    double q[4], len = 0;
    for (double& x : q) {
        x = n(gen);
        len += x * x;
    }
    len = std::sqrt(len);
    const double w = q[0] / len, x = q[1] / len, y = q[2] / len, z = q[3] / len;
    Rigid g{{{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
             {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
             {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}},
            {}};
    std::uniform_real_distribution<double> u(-spread, spread);
    g.t = {u(gen), u(gen), u(gen)};
    return g;
}

Shape random_shape(std::mt19937& gen, int kind)
{
    // Edges and heights fall in 0.3 to 2.0. Radii are halved so that diameters fall in the same
    // range.
    std::uniform_real_distribution<double> u(0.3, 2.0);
    if (kind == BV_SPHERE)
        return {kind, u(gen) / 2, 0, 0};
    if (kind == BV_CYLINDER)
        return {kind, u(gen), u(gen) / 2, 0};
    return {kind, u(gen), u(gen), u(gen)};
}

struct Verdict {
    bool deep;  // some sample lies inside both deeper than the band
    bool clear; // no sample lies within the band of both
};

// Samples a grid over A's local box grown by the band; band exceeds the
// grid's half diagonal, so any common point of the shapes leaves a sample
// within the band of both, and "clear" proves them apart.
Verdict sample(const Shape& sa, const Rigid& ga, const Shape& sb, const Rigid& gb)
{
    // With H the largest half extent, band = step = 2H / 21. The n + 2 samples per axis span 2H +
    // 2 band in n + 1 gaps, so the gap on H's axis is (2H + 4H / 21) / 23 = 2H / 21, exactly the
    // band, and smaller on the other axes.
    const int n = 22;
    const Vec h = sa.half();
    const double step = 2 * std::max({h[0], h[1], h[2]}) / (n - 1);
    const double band = step;
    Verdict v{false, true};
    for (int i = 0; i < n + 2; ++i)
        for (int j = 0; j < n + 2; ++j)
            for (int k = 0; k < n + 2; ++k) {
                const Vec p = {-h[0] - band + i * (2 * h[0] + 2 * band) / (n + 1),
                               -h[1] - band + j * (2 * h[1] + 2 * band) / (n + 1),
                               -h[2] - band + k * (2 * h[2] + 2 * band) / (n + 1)};
                const double da = sa.depth(p);
                // A sample more than band outside A can't be within band of both shapes, so B is
                // not evaluated there.
                if (da <= -band)
                    continue;
                // The sample goes from A's frame to world and then into B's frame to measure B's
                // depth.
                const double db = sb.depth(gb.to_local(ga.to_world(p)));
                if (db > -band)
                    v.clear = false;
                if (da > band && db > band)
                    v.deep = true;
            }
    return v;
}

void oracle_run(int kind_a, int kind_b, bool exact_pair, unsigned seed)
{
    // A fixed seed replays the same 150 pairs on every run.
    std::mt19937 gen(seed);
    int deep = 0, clear = 0;
    for (int trial = 0; trial < 150; ++trial) {
        const Shape sa = random_shape(gen, kind_a), sb = random_shape(gen, kind_b);
        const Rigid ga = random_rigid(gen, 1.0), gb = random_rigid(gen, 1.6);
        Volume va = sa.volume(), vb = sb.volume();
        ga.store(va.get());
        gb.store(vb.get());
        const Verdict v = sample(sa, ga, sb, gb);
        // Both argument orders must satisfy the same verdict.
        for (int order = 0; order < 2; ++order) {
            // Odd trials pass 1 as the last argument, so both settings face the same checks.
            const int r = order ? collideVolumes(vb.get(), va.get(), 0, trial & 1)
                                : collideVolumes(va.get(), vb.get(), 0, trial & 1);
            if (v.deep) {
                EXPECT_EQ(r, BV_CONTACT) << "overlapping pair answered apart, trial " << trial << " order " << order;
            }
            // For pairs not marked exact, only the overlap direction is required: a pair the grid
            // proves apart may still be answered contact.
            if (exact_pair && v.clear) {
                EXPECT_NE(r, BV_CONTACT) << "separate pair answered contact, trial " << trial << " order " << order;
            }
        }
        deep += v.deep;
        clear += v.clear;
    }
    // The placements give both outcomes often enough to mean something.
    EXPECT_GT(deep, 20);
    EXPECT_GT(clear, 20);
}

// Each pairing gets its own seed. The box-cylinder and cylinder-cylinder pairs skip the separation
// check.
TEST(BoundingVolumeOracle, SphereSphereAgreesWithSampling) { oracle_run(BV_SPHERE, BV_SPHERE, true, 1); }
TEST(BoundingVolumeOracle, BoxSphereAgreesWithSampling) { oracle_run(BV_BOX, BV_SPHERE, true, 2); }
TEST(BoundingVolumeOracle, CylinderSphereAgreesWithSampling) { oracle_run(BV_CYLINDER, BV_SPHERE, true, 3); }
TEST(BoundingVolumeOracle, BoxBoxNeverAnswersApartWhenOverlapping) { oracle_run(BV_BOX, BV_BOX, true, 4); }
TEST(BoundingVolumeOracle, BoxCylinderNeverAnswersApartWhenOverlapping) { oracle_run(BV_BOX, BV_CYLINDER, false, 5); }
TEST(BoundingVolumeOracle, CylindersNeverAnswerApartWhenOverlapping) { oracle_run(BV_CYLINDER, BV_CYLINDER, false, 6); }

} // namespace
