/*
 * Tests the list of see-through triangles that is sorted before drawing. It covers which triangles
 * a tree contributes after a geometry pass, along with their materials, texture coordinates and
 * placements. It also covers how the list is dropped when the view turns or another pass runs, the
 * two sort modes and their comparisons, and the exit when a list cannot grow. Soup builds records
 * over free triangles with no tree, so the sort can be driven directly. The painter test checks
 * the depth mode against brute-force occlusion on random triangles.
 */
#include "geometry/triangle_list.h"

#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "tests/geometry/geometry_fixture.h"
#include "geometry/tube_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

using namespace geometry_test;

namespace {

// Loose triangles: three points each with world positions, and a list of
// records over them, in the order added.
struct Soup {
    // Deques keep references to earlier elements valid while more are added, so the pointers
    // stored in entries and records stay good.
    std::deque<std::array<TubePoint, 3>> points;
    std::deque<TubeTriangle> entries;
    std::vector<TriangleRecord> records;
    TriangleList list{};

    int add(const std::array<std::array<float, 3>, 3>& c)
    {
        points.emplace_back();
        std::array<TubePoint, 3>& p = points.back();
        for (int k = 0; k < 3; ++k) {
            p[k] = TubePoint{};
            V3_copy(p[k].world, c[k].data());
        }
        return add_points(&p[0], &p[1], &p[2]);
    }
    int add_points(TubePoint* v, TubePoint* a, TubePoint* b)
    {
        // The entry holds the other two corners; its remaining fields get a z-pointing vector and
        // 0.
        entries.push_back({a, b, {0, 0, 1}, 0});
        TriangleRecord r{};
        r.vertex = v;
        r.entry = &entries.back();
        // order records the insertion index, so after sorting at() can tell which original record
        // sits at each position.
        r.order = static_cast<int32_t>(records.size());
        records.push_back(r);
        return r.order;
    }
    void sort(int mode, const float* matrix = M4_identity)
    {
        // The list points at the records vector itself, so the sort reorders it in place. No
        // triangles may be added after this, since that could move the vector's storage.
        list = {static_cast<int32_t>(records.size()), static_cast<int32_t>(records.size()), records.data()};
        TriangleListSort(&list, matrix, mode);
    }
    // Record index at sorted position k.
    int at(int k) const { return records[k].order; }
};

class TriangleListTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Material_find("Default") in glass relies on the material table being initialised here.
        Material_table_init();
        GFX_flags_set(nullptr, GFX_DRAW_FLAGS_INITIAL);
    }
    void TearDown() override
    {
        TriangleListFree();
        // Tests may turn the view, so it is reset to identity before the next test.
        TriangleListSetView(nullptr, M4_identity);
        release(root);
    }
    // A see-through material for the objects of a test.
    MaterialEntry* glass(float alpha = 0.5f)
    {
        // The fixture keeps its own copy of the default material, so tests can compare record
        // materials with &material. An alpha of 1 leaves an object opaque.
        material = *Material_find("Default");
        material.list[MAT_ALPHA] = alpha;
        return &material;
    }
    cro_object* root = nullptr;
    MaterialEntry material{};
};

TEST_F(TriangleListTest, OpaqueSceneGivesAnEmptyList)
{
    M4 m;
    root = scene(nullptr);
    cro_object* t = tube(root, 4);
    tube(t, 4, moved(m, 0, 0, 1));
    GFX_material_set(t, glass(1.0f));
    DrawTree(root);
    // A pass leaves no list; one exists only after Prepare or Create.
    EXPECT_EQ(TriangleListGet(), nullptr);
    TriangleListPrepare(root);
    ASSERT_NE(TriangleListGet(), nullptr);
    EXPECT_EQ(TriangleListGet()->count, 0);
    EXPECT_TRUE(TriangleListIsPrepared());
    EXPECT_FALSE(TriangleListAnyTransparent());
}

TEST_F(TriangleListTest, CollectsTransparentRingsWithTextureCoordinates)
{
    M4 m;
    root = scene(nullptr);
    cro_object* opaque = tube(root, 4);
    cro_object* t = tube(opaque, 4, moved(m, 0, 0, 1));
    tube(t, 4, moved(m, 0, 0, 1));
    GFX_material_set(t, glass());
    GFX_texture_name_set(t, "bark.png");
    GFX_tex_scale_set(t, 2, 4); // repeats: s scale 1/2, t scale 1/4
    GFX_tex_shift_set(t, 0.25, 0.5);
    DrawTree(root);
    TriangleListCreate(root);
    const TriangleList* list = TriangleListGet();
    ASSERT_NE(list, nullptr);
    // Only t is transparent. Its join to its 4-point child, 8 triangles, is stored at t's ring;
    // the opaque tube's join to t is left out.
    ASSERT_EQ(list->count, 8) << "only the transparent tube's join";
    EXPECT_TRUE(TriangleListAnyTransparent());
    TubeRing* ring = PointsRing(t);
    for (int k = 0; k < list->count; ++k) {
        const TriangleRecord& r = list->records[k];
        // After collection, each entry's sort_index is the position of its record.
        EXPECT_EQ(r.entry->sort_index, k);
        EXPECT_EQ(r.material, &material);
        EXPECT_STREQ(r.image_name, "bark.png");
        EXPECT_EQ(r.placement, nullptr);
        EXPECT_GE(r.vertex, ring->points);
        EXPECT_LT(r.vertex, ring->points + 4);
        // With a t repeat of 4 and a t shift of 0.5, the lower ring starts at t -0.5 and the upper
        // one a quarter further, at -0.25.
        EXPECT_FLOAT_EQ(r.tex_coords[0][1], -0.5f) << "t starts at the negated shift";
        EXPECT_FLOAT_EQ(r.tex_coords[1][1], -0.5f + 0.25f) << "the next ring one step on";
    }
    // Point 1 of the ring: s = t of the point / 2 - 0.25.
    const TriangleRecord& r = list->records[2];
    // Records follow the ring's points, two triangles each, so record 2 is the first triangle at
    // point 1.
    ASSERT_EQ(r.vertex, &ring->points[1]);
    EXPECT_FLOAT_EQ(r.tex_coords[0][0], ring->points[1].t * 0.5f - 0.25f);
}

TEST_F(TriangleListTest, SeparatedTrianglesKeepTheirOrder)
{
    for (int mode : {TRIANGLE_SORT_SHARED, TRIANGLE_SORT_DEPTH}) {
        Soup s;
        s.add({{{0, 0, 1}, {1, 0, 1}, {0, 1, 1.5f}}});
        s.add({{{0, 0, 3}, {1, 0, 3}, {0, 1, 3.5f}}});
        s.sort(mode);
        EXPECT_EQ(s.at(0), 0) << mode;
        EXPECT_EQ(s.at(1), 1) << mode;
        // Sorting with the identity matrix fills each record's z range from its corners: 3 to 3.5
        // for the second triangle.
        EXPECT_FLOAT_EQ(s.records[1].min[2], 3.0f);
        EXPECT_FLOAT_EQ(s.records[1].max[2], 3.5f);
        // -1 means the first argument is in front. Smaller z is nearer, so the triangle at z 1 to
        // 1.5 comes first.
        EXPECT_EQ(TriangleCompareDepth(&s.records[0], &s.records[1]), -1);
        EXPECT_EQ(TriangleCompareDepth(&s.records[1], &s.records[0]), 1);
    }
}

TEST_F(TriangleListTest, FoldIsOrderedByItsFreeCorners)
{
    // Two triangles on the edge P-Q: one with its free corner far (z 3),
    // added first and lowest in minimum depth, one near (z 1.5).
    Soup s;
    std::array<TubePoint, 4> p{};
    // P and Q at z 0.5 form the shared edge. The free corners lie at z 3 (far) and z 1.5 (near),
    // so the far fold has the lower minimum depth only through P and Q.
    const float pos[4][3] = {{0, 0, 0.5f}, {0, 1, 0.5f}, {1, 0.5f, 3}, {-1, 0.5f, 1.5f}};
    for (int k = 0; k < 4; ++k)
        V3_copy(p[k].world, pos[k]);
    s.add_points(&p[0], &p[1], &p[2]); // far fold
    s.add_points(&p[1], &p[0], &p[3]); // near fold
    s.sort(TRIANGLE_SORT_SHARED);
    EXPECT_EQ(TriangleCompareShared(&s.records[0], &s.records[1]), 1);
    EXPECT_EQ(TriangleCompareShared(&s.records[1], &s.records[0]), -1);
    EXPECT_EQ(s.at(0), 1) << "the near one in front";
    EXPECT_EQ(s.at(1), 0);

    // Under another placement the shared edge does not count.
    M4 m;
    // The placement pointer now differs from the other record's null placement, even though the
    // matrix is only a zero translation.
    s.records[0].placement = moved(m, 0, 0, 0);
    EXPECT_EQ(TriangleCompareShared(&s.records[0], &s.records[1]), 0);
}

TEST_F(TriangleListTest, OneRecordIsNotSorted)
{
    Soup s;
    s.add({{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}});
    s.sort(TRIANGLE_SORT_DEPTH);
    EXPECT_EQ(s.at(0), 0);
    // With a single record the sort returns before transforming corners, so max stays at its
    // zeroed value rather than 1.
    EXPECT_EQ(s.records[0].max[2], 0.0f) << "corners were not even transformed";
}

TEST_F(TriangleListTest, CameraChangeSortsAgainAndAGeometryPassCollectsAgain)
{
    // Two parallel transparent bands, one at z 0..1 and one at z 5..6.
    M4 m;
    root = scene(nullptr);
    cro_object* a = area(root, 2);
    area(a, 2, moved(m, 0, 0, 1));
    // Each band is two rows of 2 points, an open join of 2 triangles, so the two bands give 4
    // records.
    cro_object* b = area(root, 2, moved(m, 0, 0.1f, 5));
    area(b, 2, moved(m, 0, 0, 1));
    GFX_material_set(a, glass());
    // glass() has already filled material for a, so both bands share one transparent material.
    GFX_material_set(b, &material);
    DrawTree(root);
    TriangleListPrepare(root);
    ASSERT_EQ(TriangleListGet()->count, 4);
    EXPECT_LT(TriangleListSorted(0)->vertex->world[2], 1.0f) << "the near band first";

    M4 flip;
    M4_copy(flip, M4_identity);
    // Negating z turns the far band at z 5 to 6 into the nearer one.
    flip[10] = -1; // looking from the other side
    TriangleListSetView(nullptr, flip);
    // Changing the view marks the list unprepared without removing it; Prepare sorts it again.
    EXPECT_FALSE(TriangleListIsPrepared());
    TriangleListPrepare(root);
    EXPECT_TRUE(TriangleListIsPrepared());
    EXPECT_GE(TriangleListSorted(0)->vertex->world[2], 5.0f) << "now the other band first";

    DrawTree(root);
    // A new geometry pass discards the list entirely, and the next Prepare collects it again.
    EXPECT_EQ(TriangleListGet(), nullptr);
    EXPECT_FALSE(TriangleListIsPrepared());
    TriangleListPrepare(root);
    EXPECT_EQ(TriangleListGet()->count, 4);
}

TEST_F(TriangleListTest, ReferencedScenesAreCollectedUnderTheirPlacement)
{
    static const char* name = "band";
    M4 m;
    root = scene(nullptr);
    RegistryRootSet(nullptr, root);
    cro_object* source = scene(root, moved(m, 0, 2, 0));
    ASSERT_EQ(RegistrationAttach(source, name), 1);
    // Two rows of 3 points give an open join of 4 triangles. They are collected once directly
    // without placement and once through ref with a placement, 8 in all.
    cro_object* a = area(source, 3);
    area(a, 3, moved(m, 0, 0, 1));
    GFX_material_set(a, glass());
    cro_object* ref = scene(root, moved(m, 10, 0, 0));
    RegistrationSetReference(ref, name);
    DrawTree(root);
    TriangleListCreate(root);
    const TriangleList* list = TriangleListGet();
    ASSERT_EQ(list->count, 8);
    int placed = 0;
    for (int k = 0; k < list->count; ++k) {
        const TriangleRecord& r = list->records[k];
        if (!r.placement)
            continue;
        ++placed;
        // The source's placement undone, the reference's applied.
        V3 p;
        M4_transform_point(p, r.placement, r.vertex->world);
        // The source sits at y 2 and the reference at x 10, so the placement maps a source point
        // by +10 in x and -2 in y.
        EXPECT_NEAR(p[0], r.vertex->world[0] + 10, 1e-5);
        EXPECT_NEAR(p[1], r.vertex->world[1] - 2, 1e-5);
    }
    EXPECT_EQ(placed, 4);
}

TEST(TriangleListDeathTest, ListsThatCannotGrowEndTheProgram)
{
    EXPECT_EXIT(
        {
            dup2(2, 1);
            TriangleListGrow(nullptr, 1LL << 40, 64, "matrix-list");
        },
        testing::ExitedWithCode(2), "can't grow matrix-list.*RUNTIMEERROR: unsufficient free memory !!!");
}

// ------------------------------------------------------------ painter

struct Truth {
    // relation is -1 when the first triangle is nearer somewhere in the overlap, 1 when only
    // behind, and 0 when they never overlap on screen.
    int relation; // -1 first in front, 1 behind, 0 not overlapping
    bool crossing;
};

// Barycentric test in the xy plane; z is interpolated linearly from the corners. Points on an edge
// count as inside.
bool in_triangle(const std::array<std::array<double, 3>, 3>& t, double x, double y, double* z)
{
    const double e1x = t[1][0] - t[0][0], e1y = t[1][1] - t[0][1];
    const double e2x = t[2][0] - t[0][0], e2y = t[2][1] - t[0][1];
    const double det = e1x * e2y - e1y * e2x;
    const double px = x - t[0][0], py = y - t[0][1];
    const double u = (px * e2y - py * e2x) / det, v = (e1x * py - e1y * px) / det;
    if (u < 0 || v < 0 || u + v > 1)
        return false;
    *z = t[0][2] + u * (t[1][2] - t[0][2]) + v * (t[2][2] - t[0][2]);
    return true;
}

// Which of two triangles hides the other where they overlap on screen.
// Their depth difference is linear over the overlap, so its signs at the
// overlap's corners (corners of one inside the other, crossings of edges)
// and on a dense grid tell in front, behind, or crossing.
Truth truth(const std::array<std::array<double, 3>, 3>& a, const std::array<std::array<double, 3>, 3>& b)
{
    bool front = false, behind = false;
    auto probe = [&](double x, double y) {
        double za, zb;
        if (in_triangle(a, x, y, &za) && in_triangle(b, x, y, &zb)) {
            // A tolerance of 1e-6 keeps touching triangles, such as ones meeting along an edge,
            // from counting as front or behind.
            front |= za < zb - 1e-6;
            behind |= za > zb + 1e-6;
        }
    };
    // The 81 by 81 grid spans -1.5 to 4.5, enough to cover triangles centred in 0 to 3 with a
    // radius up to 1.2.
    for (int i = 0; i <= 80; ++i)
        for (int j = 0; j <= 80; ++j)
            probe(-1.5 + 6.0 * i / 80, -1.5 + 6.0 * j / 80);
    for (int k = 0; k < 3; ++k) {
        probe(a[k][0], a[k][1]);
        probe(b[k][0], b[k][1]);
        for (int l = 0; l < 3; ++l) {
            const auto &p = a[k], &p2 = a[(k + 1) % 3], &q = b[l], &q2 = b[(l + 1) % 3];
            const double dx = p2[0] - p[0], dy = p2[1] - p[1], ex = q2[0] - q[0], ey = q2[1] - q[1];
            const double det = dx * ey - dy * ex;
            if (std::fabs(det) < 1e-12)
                continue;
            const double t = ((q[0] - p[0]) * ey - (q[1] - p[1]) * ex) / det;
            const double u = ((q[0] - p[0]) * dy - (q[1] - p[1]) * dx) / det;
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1) {
                // just inside both, towards each triangle's centre
                const double x = p[0] + t * dx, y = p[1] + t * dy;
                const double cx = (a[0][0] + a[1][0] + a[2][0] + b[0][0] + b[1][0] + b[2][0]) / 6;
                const double cy = (a[0][1] + a[1][1] + a[2][1] + b[0][1] + b[1][1] + b[2][1]) / 6;
                // The crossing point lies on both edges. Moving it a tiny step towards the centre
                // of all six corners puts the probe inside both triangles.
                probe(x + 1e-7 * (cx - x), y + 1e-7 * (cy - y));
            }
        }
    }
    // If both signs were seen, the triangles cut through each other and crossing is set; front
    // takes precedence in relation.
    return {front ? -1 : behind ? 1 : 0, front && behind};
}

TEST(TriangleListPainter, AgreesWithBruteForceBackToFront)
{
    // The fixed seed keeps the sets, and so any failure, reproducible.
    std::mt19937 rng(31415);
    std::uniform_real_distribution<double> pos(0, 3), depth(0, 6), tilt(-0.4, 0.4), size(0.4, 1.2);
    // The overlap mode; the shared-edge mode orders folds only.
    for (int mode : {TRIANGLE_SORT_DEPTH}) {
        int sets = 0, overlapping_pairs = 0;
        while (sets < 150) {
            const int n = 10;
            std::vector<std::array<std::array<double, 3>, 3>> tris(n);
            for (auto& t : tris) {
                // Each triangle is roughly equilateral around a random centre and depth; tilt
                // disturbs its angles and gives each corner its own z.
                const double cx = pos(rng), cy = pos(rng), z = depth(rng), r = size(rng);
                for (int k = 0; k < 3; ++k) {
                    const double a = 2 * M_PI * k / 3 + tilt(rng);
                    t[k] = {cx + r * std::cos(a), cy + r * std::sin(a), z + tilt(rng)};
                }
            }
            std::vector<std::vector<int>> rel(n, std::vector<int>(n, 0));
            bool usable = true;
            for (int i = 0; i < n && usable; ++i)
                for (int j = i + 1; j < n && usable; ++j) {
                    const Truth t = truth(tris[i], tris[j]);
                    usable = !t.crossing;
                    rel[i][j] = t.relation;
                    rel[j][i] = -t.relation;
                }
            if (!usable)
                continue; // intersecting triangles have no back-to-front order
            ++sets;
            Soup s;
            for (const auto& t : tris) {
                std::array<std::array<float, 3>, 3> c;
                for (int k = 0; k < 3; ++k)
                    for (int a = 0; a < 3; ++a)
                        c[k][a] = static_cast<float>(t[k][a]);
                s.add(c);
            }
            s.sort(mode);
            // Drawn from the last position to the first: a triangle at an
            // earlier position must never be hidden by one at a later.
            for (int p = 0; p < n; ++p)
                for (int q = p + 1; q < n; ++q) {
                    // Position p is drawn after position q, so the triangle at p must not lie
                    // behind the one at q (relation 1).
                    const int r = rel[s.at(p)][s.at(q)];
                    overlapping_pairs += r != 0;
                    EXPECT_NE(r, 1) << "set " << sets << ": position " << p
                                    << " lies behind position " << q;
                }
        }
        // Without enough overlapping pairs the relation checks would pass trivially.
        EXPECT_GT(overlapping_pairs, 100) << "the sets must test something";
    }
}

} // namespace
