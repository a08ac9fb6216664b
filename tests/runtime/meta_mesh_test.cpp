/*
 * Tests that building a meta mesh from its ball children fills a record with balls, edges for
 * pairs of balls, knots for triples and links between knots, and adds tube and knot child objects.
 * The Mesh helper owns a mesh object; tests add balls and set options first, then call
 * MetaMeshBuild, then read the counts and records through MetaMeshRecordGet. Each check recomputes
 * the geometry from the balls' centres and radii rather than trusting the record. For a knot, that
 * means equal power to its three balls and lying on the plane of their centres. LinePlaneIntersect
 * and PlanePlaneIntersect are checked separately against worked values.
 */
#include "runtime/meta_mesh.h"

#include "runtime/gfx.h"
#include "runtime/node_transform.h"
#include "runtime/placement.h"
#include "runtime/tube.h"
#include "tests/runtime/class_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// ------------------------------------------------------------ classes of the kind model generation makes

using fixtures::ball_class;
using fixtures::mesh_class;

// Counts the objects knot_shape_class has filled; a test that checks it sets it to zero before
// building.
int g_knot_shapes = 0;
// Lets holder_class size and fill the object, then replaces class_fn so tests can tell the knot's
// shape child apart from other children. When obj is null, only holder_class's result is returned
// and nothing is counted.
int knot_shape_class(cro_object* obj, int value, cro_object* parent, void* param)
{
    const int r = fixtures::holder_class(obj, value, parent, param);
    if (obj) {
        obj->class_fn = knot_shape_class;
        ++g_knot_shapes;
    }
    return r;
}

using fixtures::add_child;

// r is the ball's factor, not its radius; the radius equals r only while the ball's z axis has
// unit length (see BallRadiusIsItsFactorTimesItsZAxis).
cro_object* add_ball(cro_object* parent, double x, double y, double z, double r)
{
    cro_object* ball = add_child(parent, ball_class);
    NodeTranslate(ball, x, y, z);
    MMBallSetFactor(ball, r);
    return ball;
}

// Owns one mesh object and destroys it when the test ends. The count accessors are meant to be
// read after MetaMeshBuild.
struct Mesh {
    cro_object* obj = cro_object_new(mesh_class, 2, nullptr);
    ~Mesh() { cro_destroy(obj); }
    // Returns the mesh so that balls can be chained in one expression.
    Mesh& ball(double x, double y, double z, double r)
    {
        add_ball(obj, x, y, z, r);
        return *this;
    }
    MetaMeshRecord* rec() const { return MetaMeshRecordGet(obj); }
    int balls() const { return rec()->balls.count; }
    int edges() const { return rec()->edges.count; }
    int knots() const { return rec()->knots.count; }
    int links() const { return rec()->links.count; }
    // Keeps child order and skips empty slots, so the tubes can be paired with links by index.
    std::vector<cro_object*> children_of(cro_class_fn cls) const
    {
        std::vector<cro_object*> out;
        for (int i = 0; i < obj->child_count; ++i)
            if (obj->children[i].child && obj->children[i].child->class_fn == cls)
                out.push_back(obj->children[i].child);
        return out;
    }
    // No bounds check: callers keep i below the matching count.
    MMKnot* knot(int i) const { return static_cast<MMKnot*>(rec()->knots.items[i]); }
    MMLink* link(int i) const { return static_cast<MMLink*>(rec()->links.items[i]); }
    MMEdgeRec* edge(int i) const { return static_cast<MMEdgeRec*>(rec()->edges.items[i]); }
};

// Accumulates in double so that float rounding in the differences does not eat into the
// tolerances.
double dist2(const float* a, const float* b)
{
    double s = 0;
    for (int k = 0; k < 3; ++k)
        s += (static_cast<double>(a[k]) - b[k]) * (static_cast<double>(a[k]) - b[k]);
    return s;
}

// Power of point k with respect to ball b: squared distance to the centre minus squared radius.
// For example, k at the origin and a unit ball centred at (1, 0, 0) gives 1 - 1 = 0, a point on
// the sphere.
double power(const float* k, const MMBallRec* b)
{
    return dist2(k, b->centre) - static_cast<double>(b->radius) * b->radius;
}

bool finite_matrix(const cro_object* o)
{
    for (float x : o->matrix)
        if (!std::isfinite(x))
            return false;
    return true;
}

// An ASSERT inside this void helper leaves only the helper, so the failure names the path of the
// first object with a non-finite value.
void expect_tree_finite(const cro_object* o)
{
    ASSERT_TRUE(finite_matrix(o)) << o->path;
    if (o->kind & CRO_KIND_POINTS) {
        const TubeRing* r = PointsRing(const_cast<cro_object*>(o));
        for (int i = 0; i < r->count; ++i)
            for (float x : r->points[i].position)
                ASSERT_TRUE(std::isfinite(x)) << o->path;
    }
    for (int i = 0; i < o->child_count; ++i)
        if (o->children[i].child)
            expect_tree_finite(o->children[i].child);
}

// The knot's defining properties, computed here from the balls.
void expect_knot_sound(const MMKnot* k)
{
    // The tolerances grow with the squared distance from the knot to a's centre, with a floor of
    // 1, so the random sets at scale 25 get looser bounds in proportion.
    const double scale = std::max(1.0, dist2(k->point, k->a->centre));
    const double pa = power(k->point, k->a), pb = power(k->point, k->b), pc = power(k->point, k->c);
    // Equal power to all three balls is the defining property of the knot.
    EXPECT_NEAR(pa, pb, 2e-4 * scale);
    EXPECT_NEAR(pa, pc, 2e-4 * scale);
    double ab[3], ac[3], n[3], d[3];
    for (int i = 0; i < 3; ++i) {
        ab[i] = k->b->centre[i] - static_cast<double>(k->a->centre[i]);
        ac[i] = k->c->centre[i] - static_cast<double>(k->a->centre[i]);
        d[i] = k->point[i] - static_cast<double>(k->a->centre[i]);
    }
    // The cross product of the two edges from a gives the normal of the plane through the three
    // centres.
    n[0] = ab[1] * ac[2] - ab[2] * ac[1];
    n[1] = ab[2] * ac[0] - ab[0] * ac[2];
    n[2] = ab[0] * ac[1] - ab[1] * ac[0];
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The signed distance of the knot from that plane must be near zero; it is a length, so its
    // tolerance scales with the square root of scale.
    EXPECT_NEAR((n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / len, 0.0, 1e-4 * std::sqrt(scale));
}

// Four balls in general position, pairwise overlapping.
Mesh& tetrahedron(Mesh& m)
{
    // Several tests rely on this set giving 6 edges, 4 knots and 6 links.
    return m.ball(0, 0, 0, 1).ball(1.2, 0.1, 0, 1.1).ball(0.3, 1.1, 0.2, 0.9).ball(0.4, 0.5, 1.0, 1.0);
}

// ------------------------------------------------------------ builds

TEST(MetaMesh, InitialisesItsDefaults)
{
    Mesh m;
    ASSERT_NE(m.rec(), nullptr);
    EXPECT_EQ(reinterpret_cast<MetaMeshObject*>(m.obj)->edge_class, MMEdge);
    EXPECT_EQ(reinterpret_cast<MetaMeshObject*>(m.obj)->knot_class, nullptr);
    EXPECT_EQ(reinterpret_cast<MetaMeshObject*>(m.obj)->link_limit, 10000);
    EXPECT_EQ(MetaMeshGetResolution(m.obj), 0);
    EXPECT_FLOAT_EQ(MetaMeshGetEdgeWidth(m.obj), 0.1f);
    // The mesh's size is its GFX size plus one MetaMeshRecord.
    EXPECT_EQ(MetaMeshSize(m.obj), GFX_size(m.obj) + static_cast<int>(sizeof(MetaMeshRecord)));
    MetaMeshSetResolution(m.obj, 12);
    MetaMeshSetEdgeWidth(m.obj, 0.25);
    EXPECT_EQ(MetaMeshGetResolution(m.obj), 12);
    EXPECT_FLOAT_EQ(MetaMeshGetEdgeWidth(m.obj), 0.25f);
}

TEST(MetaMesh, OwnDataSitsTypedInTheSlotOfTheCmPointer)
{
    // The mesh's data and the ball's slot both sit at the offset of CMObject's cm pointer, and the
    // slot is pointer sized.
    EXPECT_EQ(offsetof(MetaMeshObject, mesh), offsetof(CMObject, cm));
    EXPECT_EQ(offsetof(MMBallObject, slot), offsetof(CMObject, cm));
    EXPECT_EQ(sizeof(MMBallObject::slot), sizeof(void*));
    Mesh m;
    cro_object* ball = add_child(m.obj, ball_class);
    // Zero, negative, tiny and large factors must all come back exactly as floats.
    for (double f : {0.75, 0.0, -2.5, 1e-30, 3.25e7}) {
        MMBallSetFactor(ball, f);
        EXPECT_EQ(MMBallGetFactor(ball), static_cast<float>(f));
    }
}

TEST(MetaMesh, BallRadiusIsItsFactorTimesItsZAxis)
{
    Mesh m;
    cro_object* ball = add_child(m.obj, ball_class);
    // The default factor is 0.75; with the scale of 2 set below, the radius is 0.75 × 2 = 1.5.
    EXPECT_FLOAT_EQ(MMBallGetFactor(ball), 0.75f);
    NodeScale(ball, 2, 2, 2);
    // The translation is applied after the scale, so the centre's z stays 3 rather than 6.
    NodeTranslate(ball, 1, 2, 3);
    // A ball below a plain node is found with the node's placement.
    cro_object* group = add_child(m.obj, fixtures::holder_class);
    NodeTranslate(group, 0, 0, 10);
    // The ball's centre is (1, 0, 0) in the group plus the group's (0, 0, 10), giving (1, 0, 10).
    cro_object* inner = add_ball(group, 1, 0, 0, 0.5);
    MMBallSetFactor(inner, 0.5);
    MetaMeshBuild(m.obj);
    ASSERT_EQ(m.balls(), 2);
    const auto* b0 = static_cast<MMBallRec*>(m.rec()->balls.items[0]);
    const auto* b1 = static_cast<MMBallRec*>(m.rec()->balls.items[1]);
    EXPECT_FLOAT_EQ(b0->radius, 1.5f);
    EXPECT_FLOAT_EQ(b0->centre[2], 3.0f);
    EXPECT_FLOAT_EQ(b1->radius, 0.5f);
    EXPECT_FLOAT_EQ(b1->centre[0], 1.0f);
    EXPECT_FLOAT_EQ(b1->centre[2], 10.0f);
}

// Each case makes no knot. Balls 2.5 apart with radii 1 + 1 = 2 do not meet, so they make no edge.
// Three centres on a line make three edges, but those edges have no common point.
TEST(MetaMesh, SparseBallSetsMakeNothing)
{
    struct Case {
        const char* name;
        std::vector<std::array<double, 4>> balls;
        int edges;
    };
    const Case cases[] = {
        {"no ball", {}, 0},
        {"one ball", {{0, 0, 0, 1}}, 0},
        {"two apart", {{0, 0, 0, 1}, {2.5, 0, 0, 1}}, 0},
        {"two at one centre", {{1, 1, 1, 1}, {1, 1, 1, 2}}, 0},
        {"three on a line", {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1.2}}, 3},
        {"three on a line, middle first", {{1, 0, 0, 1}, {0, 0, 0, 1}, {2, 0, 0, 1.2}}, 3},
        // b and c share a centre: their pair has no plane and no edge.
        {"two of three at one centre", {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 0.8}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        MetaMeshSetKnotClass(m.obj, knot_shape_class);
        for (const auto& b : c.balls)
            m.ball(b[0], b[1], b[2], b[3]);
        MetaMeshBuild(m.obj);
        EXPECT_EQ(m.balls(), static_cast<int>(c.balls.size()));
        EXPECT_EQ(m.edges(), c.edges);
        EXPECT_EQ(m.knots(), 0);
        EXPECT_EQ(m.links(), 0);
        // Even with a knot class set, no tube or knot object is added: the children are only the
        // balls.
        EXPECT_EQ(m.obj->child_count, static_cast<int>(c.balls.size()));
        for (int i = 0; i < m.edges(); ++i)
            for (int k = 0; k < 3; ++k) {
                EXPECT_TRUE(std::isfinite(m.edge(i)->centre[k]));
                EXPECT_TRUE(std::isfinite(m.edge(i)->direction[k]));
            }
    }
}

// With equal radii, equal power gives y² - 1 = (y - 1)² - 1, so y = 0.5. The direction runs from
// ball a to ball b.
TEST(MetaMesh, TwoUnitBallsAtDistanceOneMeetHalfway)
{
    Mesh m;
    m.ball(0, 0, 0, 1).ball(0, 1, 0, 1);
    MetaMeshBuild(m.obj);
    ASSERT_EQ(m.edges(), 1);
    const MMEdgeRec* e = m.edge(0);
    EXPECT_FLOAT_EQ(e->centre[1], 0.5f);
    EXPECT_FLOAT_EQ(e->direction[1], 1.0f);
    EXPECT_EQ(e->a, m.rec()->balls.items[0]);
    EXPECT_EQ(e->b, m.rec()->balls.items[1]);
    EXPECT_EQ(m.knots(), 0);
}

TEST(MetaMesh, ThreeMutualBallsMakeOneKnotAndNoLink)
{
    Mesh m;
    m.ball(0, 0, 0, 1).ball(1, 0, 0, 1).ball(0.5, 0.9, 0, 1);
    MetaMeshBuild(m.obj);
    EXPECT_EQ(m.edges(), 3);
    ASSERT_EQ(m.knots(), 1);
    EXPECT_EQ(m.links(), 0);
    EXPECT_EQ(m.obj->child_count, 3); // the balls only
    expect_knot_sound(m.knot(0));
    // Edges are recorded in pair order (0, 1), (0, 2), (1, 2), which the knot's ab, ac and bc
    // follow.
    EXPECT_EQ(m.knot(0)->ab, m.edge(0));
    EXPECT_EQ(m.knot(0)->ac, m.edge(1));
    EXPECT_EQ(m.knot(0)->bc, m.edge(2));
}

TEST(MetaMesh, FourBallsMakeATetrahedronOfTubes)
{
    Mesh m;
    tetrahedron(m);
    MetaMeshSetResolution(m.obj, 6);
    MetaMeshSetEdgeWidth(m.obj, 0.2);
    MetaMeshSetKnotClass(m.obj, knot_shape_class);
    g_knot_shapes = 0;
    MetaMeshBuild(m.obj);
    EXPECT_EQ(m.edges(), 6);
    ASSERT_EQ(m.knots(), 4);
    // One knot for each of the 4 triples and one link for each of the 6 pairs of knots.
    ASSERT_EQ(m.links(), 6);
    for (int i = 0; i < 4; ++i)
        expect_knot_sound(m.knot(i));
    for (int i = 0; i < 6; ++i) {
        // A link's lower knot is never above its upper one, and the links are sorted by the z of
        // their lower knots.
        EXPECT_LE(m.link(i)->lower->point[2], m.link(i)->upper->point[2]);
        if (i > 0) {
            EXPECT_LE(m.link(i - 1)->lower->point[2], m.link(i)->lower->point[2]);
        }
    }

    // Tubes are matched to links by index, so they must be made in link order.
    const auto tubes = m.children_of(MMEdge);
    ASSERT_EQ(tubes.size(), 6u);
    for (size_t i = 0; i < tubes.size(); ++i) {
        const MMLink* l = m.link(static_cast<int>(i));
        cro_object* t = tubes[i];
        EXPECT_EQ(t->kind, 0xFu);
        EXPECT_STREQ(t->path, "Base|AG|GFX|CM|Points|Tube|MMEdgeC|MMEdge");
        ASSERT_EQ(t->child_count, 1);
        // The two rings stand at the link's two knots, of the tube's width.
        const auto rings = fixtures::rings(t);
        // Two rings, each of resolution 6 points: rings[0] sits at the lower knot and rings[1] at
        // the upper one.
        ASSERT_EQ(fixtures::counts(rings), (std::vector<int>{6, 6}));
        double lo[3] = {}, hi[3] = {};
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 3; ++k) {
                lo[k] += rings[0].world[j][k] / 6;
                hi[k] += rings[1].world[j][k] / 6;
            }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lo[k], l->lower->point[k], 1e-4);
            EXPECT_NEAR(hi[k], l->upper->point[k], 1e-4);
        }
        // The ring's radius is half the edge width: 0.2 / 2 = 0.1.
        const fixtures::Vec& p0 = rings[0].world[0];
        EXPECT_NEAR(std::sqrt((p0[0] - lo[0]) * (p0[0] - lo[0]) + (p0[1] - lo[1]) * (p0[1] - lo[1])
                              + (p0[2] - lo[2]) * (p0[2] - lo[2])),
                    0.1, 1e-4);
    }

    const auto knots = m.children_of(Knot);
    ASSERT_EQ(knots.size(), 4u);
    // One knot_shape_class object was made for each knot.
    EXPECT_EQ(g_knot_shapes, 4);
    for (cro_object* k : knots) {
        ASSERT_EQ(k->child_count, 1);
        EXPECT_EQ(k->children[0].child->class_fn, knot_shape_class);
        // Its origin is on a knot, its z axis along the knot's normal,
        // pointing away from the knot's links.
        const float* origin = k->matrix + 12;
        const MMKnot* match = nullptr;
        for (int i = 0; i < 4; ++i)
            if (dist2(origin, m.knot(i)->point) < 1e-8)
                match = m.knot(i);
        ASSERT_NE(match, nullptr);
        V3 ab, ac, n;
        V3_sub(ab, match->a->centre, match->b->centre);
        V3_sub(ac, match->a->centre, match->c->centre);
        V3_cross(n, ab, ac);
        V3_normalize(n);
        // Elements 8 to 10 of the matrix are the local z axis, and elements 12 to 14 are the
        // origin.
        V3 z = {k->matrix[8], k->matrix[9], k->matrix[10]};
        V3_normalize(z);
        EXPECT_NEAR(std::fabs(V3_dot(z, n)), 1.0, 1e-4);
        double away = 0;
        for (int i = 0; i < 6; ++i) {
            const MMLink* l = m.link(i);
            // The knot at the far end of a link that touches match, or null for a link that does
            // not touch match.
            const MMKnot* other = l->lower == match ? l->upper : l->upper == match ? l->lower : nullptr;
            if (other) {
                V3 d;
                V3_sub(d, other->point, match->point);
                V3_normalize(d);
                away += V3_dot(d, z);
            }
        }
        // The unit directions to the linked knots sum to a negative value along z, so z points
        // away from them.
        EXPECT_LT(away, 0.0);
    }
    expect_tree_finite(m.obj);
}

TEST(MetaMesh, LinkLimitStopsTubesAndKnotObjects)
{
    Mesh m;
    tetrahedron(m);
    MetaMeshSetKnotClass(m.obj, knot_shape_class);
    reinterpret_cast<MetaMeshObject*>(m.obj)->link_limit = 2;
    MetaMeshBuild(m.obj);
    // All 6 links are still recorded; the limit caps only the objects made for them.
    ASSERT_EQ(m.links(), 6);
    EXPECT_EQ(m.children_of(MMEdge).size(), 2u);
    std::vector<const MMKnot*> seen;
    for (int i = 0; i < 2; ++i)
        for (const MMKnot* k : {m.link(i)->lower, m.link(i)->upper})
            if (std::find(seen.begin(), seen.end(), k) == seen.end())
                seen.push_back(k);
    // Knot objects are made only for the knots at the ends of the first two links.
    EXPECT_EQ(m.children_of(Knot).size(), seen.size());
    EXPECT_LT(seen.size(), 5u);
}

TEST(MetaMesh, ResolutionZeroMakesEmptyTubes)
{
    Mesh m;
    tetrahedron(m);
    MetaMeshBuild(m.obj);
    const auto tubes = m.children_of(MMEdge);
    ASSERT_EQ(tubes.size(), 6u);
    for (cro_object* t : tubes) {
        // With resolution 0 (the default), each tube and its one child hold empty rings.
        EXPECT_EQ(PointsRing(t)->count, 0);
        ASSERT_EQ(t->child_count, 1);
        EXPECT_EQ(PointsRing(t->children[0].child)->count, 0);
    }
    EXPECT_TRUE(m.children_of(Knot).empty()); // no knot class
}

TEST(MetaMesh, NoEdgeClassMakesNoTubes)
{
    Mesh m;
    tetrahedron(m);
    MetaMeshSetEdgeClass(m.obj, nullptr);
    MetaMeshBuild(m.obj);
    // The links are still computed, but the children stay the 4 balls.
    EXPECT_EQ(m.links(), 6);
    EXPECT_EQ(m.obj->child_count, 4);
}

TEST(MetaMesh, CoincidingKnotsAreLinkedOnce)
{
    // A cube of equal balls: the four knots of each face fall on the face
    // centre, so neighbouring faces would be linked four times over.
    Mesh m;
    // The bits of i give the corner: i = 5 puts a ball at (1, 0, 1).
    for (int i = 0; i < 8; ++i)
        m.ball(i & 1, (i >> 1) & 1, (i >> 2) & 1, 0.75);
    MetaMeshBuild(m.obj);
    ASSERT_GT(m.links(), 0);
    for (int i = 0; i < m.links(); ++i)
        for (int j = i + 1; j < m.links(); ++j) {
            // Two links count as the same when both of their ends lie within 0.1 of each other
            // (squared distance below 0.01).
            const bool same = dist2(m.link(i)->lower->point, m.link(j)->lower->point) < 0.01
                && dist2(m.link(i)->upper->point, m.link(j)->upper->point) < 0.01;
            EXPECT_FALSE(same) << "links " << i << " and " << j;
        }
    EXPECT_EQ(static_cast<int>(m.children_of(MMEdge).size()), m.links());
}

TEST(MetaMesh, NestedMeshesKeepTheirOwnBalls)
{
    cro_object* root = cro_object_new(fixtures::holder_class, 2, nullptr);
    cro_object* outer = add_child(root, mesh_class);
    add_ball(outer, 0, 0, 0, 1);
    add_ball(outer, 1, 0, 0, 1);
    cro_object* inner = add_child(outer, mesh_class);
    add_ball(inner, 5, 0, 0, 1);
    add_ball(inner, 6, 0, 0, 1);
    add_ball(inner, 5.5, 0.8, 0, 1);
    // The root is a plain holder, so the build must find the mesh below it. root has no Mesh owner
    // and is destroyed by hand.
    MetaMeshBuild(root); // finds the outer mesh below a plain root
    // The inner mesh's balls do not count towards the outer mesh: the outer mesh has 2 unit balls
    // 1 apart, giving one edge.
    EXPECT_EQ(MetaMeshRecordGet(outer)->balls.count, 2);
    EXPECT_EQ(MetaMeshRecordGet(outer)->edges.count, 1);
    EXPECT_EQ(MetaMeshRecordGet(inner)->balls.count, 3);
    EXPECT_EQ(MetaMeshRecordGet(inner)->knots.count, 1);
    cro_destroy(root);
}

TEST(MetaMesh, RandomBallSetsGiveSoundKnots)
{
    uint32_t state = 12345;
    auto uniform = [&state](double lo, double hi) {
        // A fixed seed makes every run build the same sets. uniform takes the top 24 bits of the
        // state, divided by 2^24, for a value in [lo, hi).
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * (state >> 8) / 16777216.0;
    };
    int knots = 0;
    for (int set = 0; set < 20; ++set) {
        Mesh m;
        MetaMeshSetResolution(m.obj, 5);
        MetaMeshSetKnotClass(m.obj, knot_shape_class);
        // Sets alternate between a unit cube and a cube of side 25, with radii from 0.1 to 0.35 of
        // the side.
        const double scale = set % 2 ? 1.0 : 25.0;
        for (int i = 0; i < 20; ++i)
            m.ball(uniform(0, scale), uniform(0, scale), uniform(0, scale), uniform(0.1, 0.35) * scale);
        MetaMeshBuild(m.obj);
        for (int i = 0; i < m.knots(); ++i)
            expect_knot_sound(m.knot(i));
        knots += m.knots();
        expect_tree_finite(m.obj);
        EXPECT_EQ(static_cast<int>(m.children_of(MMEdge).size()), m.links());
    }
    // Requiring more than 50 knots over all sets keeps the soundness checks from passing on empty
    // meshes.
    EXPECT_GT(knots, 50);
}

// ------------------------------------------------------------ geometry

TEST(MetaMeshGeometry, LinePlaneIntersect)
{
    const float p[3] = {0, 0, 1}, n[3] = {0, 0, 1};
    float out[3] = {9, 9, 9};
    const float l[3] = {1, 2, 5}, d[3] = {0.5f, 0, -1};
    // The plane is z = 1 with normal z. The line from (1, 2, 5) along (0.5, 0, -1) reaches it at t
    // = 4, which gives (3, 2, 1).
    ASSERT_EQ(LinePlaneIntersect(out, p, n, l, d), 1);
    EXPECT_NEAR(out[0], 3, 1e-6);
    EXPECT_NEAR(out[1], 2, 1e-6);
    EXPECT_NEAR(out[2], 1, 1e-6);
    // The line's point on the plane's point.
    ASSERT_EQ(LinePlaneIntersect(out, p, n, p, d), 1);
    EXPECT_EQ(out[2], 1.0f);
    // Zero determinants leave out alone: a line parallel to the plane, and
    // a line point straight above the plane point.
    const float flat[3] = {1, 0, 0};
    float kept[3] = {7, 7, 7};
    EXPECT_EQ(LinePlaneIntersect(kept, p, n, l, flat), 0);
    const float above[3] = {0, 0, 4};
    EXPECT_EQ(LinePlaneIntersect(kept, p, n, above, d), 0);
    EXPECT_EQ(kept[0], 7.0f);
}

TEST(MetaMeshGeometry, PlanePlaneIntersect)
{
    const float p1[3] = {1, 0, 0}, n1[3] = {1, 0, 0};
    const float p2[3] = {0, 2, 0}, n2[3] = {0, 1, 0};
    float point[3], dir[3];
    // The planes x = 1 and y = 2 meet in the line through (1, 2) that runs along z. The line's
    // sign is not fixed, hence fabs.
    ASSERT_EQ(PlanePlaneIntersect(point, dir, p1, n1, p2, n2), 1);
    EXPECT_NEAR(point[0], 1, 1e-6);
    EXPECT_NEAR(point[1], 2, 1e-6);
    EXPECT_NEAR(std::fabs(dir[2]), 1, 1e-6);
    // Equal normals make parallel planes, and the call returns 0.
    EXPECT_EQ(PlanePlaneIntersect(point, dir, p1, n1, p2, n1), 0); // parallel planes
}

} // namespace
