/*
 * Turns ball objects in a scene tree into a network of tubes and joint objects. build gathers each
 * MMBall below a MetaMesh into a world-space sphere; every pair of overlapping spheres gives an
 * edge, which is the plane where the two spheres meet. Three spheres that all overlap give a knot
 * where their planes cross, and knots that share an edge are joined by a link. Each link becomes
 * an MMEdge tube child, and each knot where more than two links meet becomes a Knot child. The
 * steps must run in this order, because each one reads the lists the step before it filled; every
 * record lives in the four MMLists of the MetaMeshRecord, and tube and knot parameters hold
 * pointers into its knot list.
 */
#include "runtime/meta_mesh.h"

#include "report/report.h"
#include "runtime/class_build.h"
#include "runtime/gfx.h"
#include "runtime/matrix3.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"
#include "runtime/tube.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Lists grow ten slots at a time, so the 11th append reallocates the array from 10 slots to 20.
constexpr int kListStep = 10;
// Squared so it compares against dist2 without a square root; the distance it stands for is 0.1.
constexpr double kSameKnot2 = 0.01;     // squared distance under which knots count as one
// The directions are unit vectors, so a dot of at least 0.99 means they are less than about 8
// degrees apart.
constexpr double kParallel = 0.01;      // |d1.d2 - 1| at most this: directions too close
// A ball whose matrix stretches its z axis to length 2 gets radius 0.75 × 2 = 1.5.
constexpr double kDefaultFactor = 0.75; // ball radius per length of its z axis

// Does not return: record_new and list_append therefore never hand a null pointer back to the
// build steps.
[[noreturn]] void out_of_memory()
{
    Report_out("MetaMesh:\n");
    std::fflush(stdout);
    cro_fatal(2);
}

void* record_new(size_t size)
{
    // Memory is zeroed, so a new record starts with null pointers and a knot's visited flag at 0,
    // which add_knot_objects relies on.
    void* p = Mem_calloc(1, size);
    if (!p)
        out_of_memory();
    return p;
}

// The list owns each item it is given; list_free releases them all with Mem_free.
void list_append(MMList* list, void* item)
{
    if (list->count == list->capacity) {
        const int capacity = list->capacity + kListStep;
        void* grown = Mem_realloc(list->items, static_cast<size_t>(capacity) * sizeof(void*));
        if (!grown)
            out_of_memory();
        list->items = static_cast<void**>(grown);
        list->capacity = capacity;
    }
    list->items[list->count++] = item;
}

void list_free(MMList* list)
{
    for (int i = 0; i < list->count; ++i)
        Mem_free(list->items[i]);
    Mem_free(list->items);
    *list = MMList{};
}

// Unchecked cast: the caller must know which record type the list holds.
template <typename T>
T* item(const MMList& list, int i)
{
    return static_cast<T*>(list.items[i]);
}

// obj must really be a MetaMeshObject; nothing checks this.
MetaMeshObject* mm(const cro_object* obj)
{
    return reinterpret_cast<MetaMeshObject*>(const_cast<cro_object*>(obj));
}

double dist2(const float* a, const float* b)
{
    // Differences are taken in double to limit float rounding on large coordinates.
    const double dx = a[0] - static_cast<double>(b[0]);
    const double dy = a[1] - static_cast<double>(b[1]);
    const double dz = a[2] - static_cast<double>(b[2]);
    return dx * dx + dy * dy + dz * dz;
}

bool finite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// ------------------------------------------------------------ step 1: balls

void collect_balls(MetaMeshRecord* rec, cro_object* obj, const float* parent_acc)
{
    // build starts acc at the identity, so acc maps this object's local space into the space of
    // the MetaMesh that holds it.
    M4 acc;
    M4_mult(acc, parent_acc, obj->matrix); // the object's matrix first, then the parent's
    if (cro_is_a(obj, "MMBall")) {
        auto* ball = static_cast<MMBallRec*>(record_new(sizeof(MMBallRec)));
        // The radius is the factor times the length that acc gives the unit z axis, so only
        // scaling along z affects the size of the ball.
        const V3 origin = {0, 0, 0}, up = {0, 0, 1};
        M4_transform_point_to(ball->centre, acc, origin);
        V3 tip;
        M4_transform_point_to(tip, acc, up);
        ball->radius = static_cast<float>(MMBallGetFactor(obj) * V3_distance(ball->centre, tip));
        list_append(&rec->balls, ball);
    }
    // A nested MetaMesh is built into its own record, and the walk does not go down into its
    // subtree, so its balls never join this mesh.
    if (cro_is_a(obj, "MetaMesh")) {
        MetaMeshBuild(obj); // its balls are its own
        return;
    }
    for (int i = 0; i < obj->child_count; ++i)
        if (cro_object* child = obj->children[i].child)
            collect_balls(rec, child, acc);
}

// ------------------------------------------------------------ step 2: edges

bool overlap(const MMBallRec* a, const MMBallRec* b)
{
    // Touching spheres, where the distance equals the sum of the radii, count as overlapping.
    return std::sqrt(dist2(a->centre, b->centre)) <= static_cast<double>(a->radius) + b->radius;
}

void find_edges(MetaMeshRecord* rec)
{
    // Every pair is tested once with i < j, so e->a always comes before e->b in the ball list;
    // find_knots depends on this order.
    for (int i = 0; i < rec->balls.count; ++i) {
        MMBallRec* a = item<MMBallRec>(rec->balls, i);
        for (int j = i + 1; j < rec->balls.count; ++j) {
            MMBallRec* b = item<MMBallRec>(rec->balls, j);
            const double d = std::sqrt(dist2(a->centre, b->centre));
            // Balls at one centre have no plane between them: no edge.
            if (!(d > 0) || d > static_cast<double>(a->radius) + b->radius)
                continue;
            auto* e = static_cast<MMEdgeRec*>(record_new(sizeof(MMEdgeRec)));
            e->a = a;
            e->b = b;
            // s is the distance from a's centre to the plane where the two spheres meet. With
            // radii 3 and 1 and d = 3, s = (9 + 9 − 1) / 6 ≈ 2.83; with equal radii, s = d/2.
            const double s = (d * d + static_cast<double>(a->radius) * a->radius
                              - static_cast<double>(b->radius) * b->radius) / (2 * d);
            for (int k = 0; k < 3; ++k) {
                // direction is the unit vector from a to b, and centre is the point where the
                // meeting plane crosses the line between the two centres.
                const double dir = (b->centre[k] - static_cast<double>(a->centre[k])) / d;
                e->direction[k] = static_cast<float>(dir);
                e->centre[k] = static_cast<float>(a->centre[k] + s * dir);
            }
            list_append(&rec->edges, e);
        }
    }
}

// ------------------------------------------------------------ step 3: knots

bool too_parallel(const MMEdgeRec* e, const MMEdgeRec* f)
{
    // Only nearly equal directions are caught, because the test is against +1.
    return std::fabs(V3_dot(e->direction, f->direction) - 1.0) <= kParallel;
}

// The junction of three spheres: where the planes of e1 and e2 meet the
// plane through the three centres. 0 when a system is singular.
int knot_point(float* out, const MMEdgeRec* e1, const MMEdgeRec* e2, const MMBallRec* a,
               const MMBallRec* b, const MMBallRec* c)
{
    // Crossing the two meeting planes gives a line, and the knot is the point where that line
    // passes through the plane of the three centres.
    V3 line_point, line_dir;
    if (!PlanePlaneIntersect(line_point, line_dir, e1->centre, e1->direction, e2->centre, e2->direction))
        return 0;
    V3 ab, ac, n;
    V3_sub(ab, b->centre, a->centre);
    V3_sub(ac, c->centre, a->centre);
    V3_cross(n, ab, ac);
    V3_normalize(n);
    V3 p;
    // finite3 rejects a point that has become infinite or NaN in the solve.
    if (!LinePlaneIntersect(p, a->centre, n, line_point, line_dir) || !finite3(p))
        return 0;
    V3_copy(out, p);
    return 1;
}

using BallPair = std::pair<const MMBallRec*, const MMBallRec*>;

// The key is ordered: (a, b) and (b, a) are different keys. The lookup in find_knots always asks
// for the pair in ball order.
struct BallPairHash {
    size_t operator()(const BallPair& p) const
    {
        return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
};

void find_knots(MetaMeshRecord* rec)
{
    // Edges are made in ball order, so the edges of one first ball lie
    // together and each pair of balls has at most one edge.
    std::unordered_map<BallPair, MMEdgeRec*, BallPairHash> by_balls;
    for (int i = 0; i < rec->edges.count; ++i) {
        MMEdgeRec* e = item<MMEdgeRec>(rec->edges, i);
        by_balls.emplace(BallPair(e->a, e->b), e);
    }
    for (int i = 0; i < rec->edges.count; ++i) {
        MMEdgeRec* e1 = item<MMEdgeRec>(rec->edges, i);
        for (int j = i + 1; j < rec->edges.count; ++j) {
            MMEdgeRec* e2 = item<MMEdgeRec>(rec->edges, j);
            // The edges of one first ball are contiguous, so the first edge with another first
            // ball ends the search for e1.
            if (e1->a != e2->a)
                break;
            MMBallRec* b = e1->b;
            // Because e2 comes later than e1, b comes before c in the ball list, and an edge
            // between them would be stored under (b, c).
            MMBallRec* c = e2->b;
            if (!overlap(b, c))
                continue;
            auto found = by_balls.find(BallPair(b, c));
            if (found == by_balls.end()) // b and c share a centre
                continue;
            MMEdgeRec* e3 = found->second;
            if (too_parallel(e1, e2) || too_parallel(e1, e3) || too_parallel(e2, e3))
                continue;
            V3 p;
            if (!knot_point(p, e1, e2, e1->a, b, c))
                continue;
            auto* k = static_cast<MMKnot*>(record_new(sizeof(MMKnot)));
            V3_copy(k->point, p);
            k->a = e1->a;
            k->b = b;
            k->c = c;
            k->ab = e1;
            k->ac = e2;
            k->bc = e3;
            list_append(&rec->knots, k);
        }
    }
}

// ------------------------------------------------------------ step 4: links

// The links are sorted by the z of their lower knot; a link equal to
// (lower, upper) has its lower knot within 0.1 of lower, so only links
// whose lower z lies within 0.1 of it need a look.
bool link_exists(const MetaMeshRecord* rec, const MMKnot* lower, const MMKnot* upper)
{
    // The reach is 0.1, the distance that kSameKnot2 stands for.
    const double reach = std::sqrt(kSameKnot2);
    // The scan goes from the highest lower z downwards, so it can stop at the first link whose
    // lower z is more than 0.1 below.
    for (int i = rec->links.count - 1; i >= 0; --i) {
        const MMLink* l = item<MMLink>(rec->links, i);
        if (l->lower->point[2] < lower->point[2] - reach)
            break;
        // Links are matched by knot position rather than by knot identity, so two knots less than
        // 0.1 apart count as the same end.
        if (dist2(l->lower->point, lower->point) < kSameKnot2 && dist2(l->upper->point, upper->point) < kSameKnot2)
            return true;
    }
    return false;
}

// The new link is appended and then swapped down past every link whose lower z is at least its
// own. Example: lower z values [0, 1, 2] and a new link with z 1 give [0, new, 1, 2].
void link_insert(MetaMeshRecord* rec, MMKnot* lower, MMKnot* upper)
{
    auto* link = static_cast<MMLink*>(record_new(sizeof(MMLink)));
    link->lower = lower;
    link->upper = upper;
    list_append(&rec->links, link);
    void** items = rec->links.items;
    int i = rec->links.count - 1;
    while (i > 0 && static_cast<MMLink*>(items[i - 1])->lower->point[2] >= lower->point[2]) {
        items[i] = items[i - 1];
        items[i - 1] = link;
        --i;
    }
}

void find_links(MetaMeshRecord* rec)
{
    // Knots that share an edge, found through the knots of each edge; each
    // knot's partners are then taken in list order.
    std::unordered_map<const MMEdgeRec*, std::vector<int>> by_edge;
    for (int i = 0; i < rec->knots.count; ++i) {
        const MMKnot* k = item<MMKnot>(rec->knots, i);
        for (const MMEdgeRec* e : {k->ab, k->ac, k->bc})
            by_edge[e].push_back(i);
    }
    std::vector<int> partners;
    for (int i = 0; i < rec->knots.count; ++i) {
        MMKnot* p = item<MMKnot>(rec->knots, i);
        partners.clear();
        for (const MMEdgeRec* e : {p->ab, p->ac, p->bc})
            for (int j : by_edge[e])
                if (j > i)
                    partners.push_back(j);
        std::sort(partners.begin(), partners.end());
        partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
        for (int j : partners) {
            MMKnot* q = item<MMKnot>(rec->knots, j);
            // Knots closer than 0.1 would give a tube of almost no length, so the pair is skipped.
            if (dist2(p->point, q->point) < kSameKnot2)
                continue;
            // The knot with the smaller z is the lower end; on equal z, p is the lower end.
            MMKnot* lower = p->point[2] <= q->point[2] ? p : q;
            MMKnot* upper = lower == p ? q : p;
            if (!link_exists(rec, lower, upper))
                link_insert(rec, lower, upper);
        }
    }
}

void add_child(cro_object* obj, cro_class_fn cls, void* param)
{
    // The new child gets value 2 and param is handed over with it.
    const ClassChildSpec spec = {cls, 2, nullptr, param};
    ClassChildrenCreate(obj, &spec, 1);
}

// One tube per link, the slots asked for at once.
void add_tubes(cro_object* obj, MetaMeshRecord* rec, int limit)
{
    MetaMeshObject* m = mm(obj);
    std::vector<ClassChildSpec> specs;
    // limit caps the number of tubes. Links are in order of lower z, so the links with the lowest
    // ends are the ones kept.
    for (int i = 0; i < rec->links.count && i < limit; ++i) {
        const MMLink* l = item<MMLink>(rec->links, i);
        specs.push_back({m->edge_class, 2, nullptr, MMEdgeParamNew(l->lower, l->upper, m->edge_width, m->resolution)});
    }
    if (!specs.empty())
        ClassChildrenCreate(obj, specs.data(), static_cast<int>(specs.size()));
}

// ------------------------------------------------------------ step 5: knot objects

// The parameter block of a knot object, or NULL when the knot joins two
// links or fewer.
void* knot_object_param(const MetaMeshObject* m, const MetaMeshRecord* rec, MMKnot* k)
{
    // sum adds the unit direction from k to the far end of each link that uses k. Three links
    // along +x, +y and +z give sum (1, 1, 1).
    V3 sum = {0, 0, 0};
    int count = 0;
    for (int i = 0; i < rec->links.count; ++i) {
        const MMLink* l = item<MMLink>(rec->links, i);
        const MMKnot* other = l->lower == k ? l->upper : l->upper == k ? l->lower : nullptr;
        if (!other)
            continue;
        V3 d;
        V3_sub(d, other->point, k->point);
        V3_normalize(d);
        V3_add(sum, sum, d);
        ++count;
    }
    // Knot objects are made only where at least three links meet.
    if (count <= 2)
        return nullptr;
    V3 ab, ac, n;
    V3_sub(ab, k->a->centre, k->b->centre);
    V3_sub(ac, k->a->centre, k->c->centre);
    // n is the normal of the plane through the three ball centres; it is not normalized here.
    V3_cross(n, ab, ac);
    // For example, with sum (0, 0, 3) and n (0, 0, 1), n is flipped to (0, 0, −1).
    if (V3_dot(n, sum) > 0) // away from the links
        for (float& x : n)
            x = -x;
    return KnotParamNew(k, n, m->knot_class);
}

void add_knot_objects(cro_object* obj, MetaMeshRecord* rec, int limit)
{
    std::vector<ClassChildSpec> specs;
    for (int i = 0; i < rec->links.count && i < limit; ++i) {
        const MMLink* l = item<MMLink>(rec->links, i);
        for (MMKnot* k : {l->lower, l->upper}) {
            // Knots are shared by several links; the visited flag makes each knot give at most one
            // knot object.
            if (k->visited)
                continue;
            k->visited = 1;
            if (void* param = knot_object_param(mm(obj), rec, k))
                specs.push_back({Knot, 2, nullptr, param});
        }
    }
    if (!specs.empty())
        ClassChildrenCreate(obj, specs.data(), static_cast<int>(specs.size()));
}

void build(cro_object* obj)
{
    MetaMeshObject* m = mm(obj);
    MetaMeshRecord* rec = m->mesh;
    // Without a record, which MetaMeshInit makes, there is nothing to build.
    if (!rec)
        return;
    // Only the direct children are walked here; collect_balls goes on down from each of them.
    for (int i = 0; i < obj->child_count; ++i)
        if (cro_object* child = obj->children[i].child)
            collect_balls(rec, child, M4_identity);
    find_edges(rec);
    find_knots(rec);
    find_links(rec);
    // Children made below read the counts as they stand now.
    const int limit = m->link_limit;
    // A null edge class or knot class turns that kind of child off.
    if (m->edge_class)
        add_tubes(obj, rec, limit);
    if (m->knot_class)
        add_knot_objects(obj, rec, limit);
}

// ------------------------------------------------------------ tube and knot objects

struct MMEdgeParam {
    // Filled by MMEdgeParamNew and copied byte for byte by take_param when the MMEdge is made.
    MMKnot* lower;
    MMKnot* upper;
    float width;
    int32_t resolution;
};

// length is the length of the parent tube, where this ring is placed.
struct MMEdge1Param {
    float width;
    float length;
    int32_t resolution;
};

// normal is a world-space direction; Knot turns it into its own axes.
struct KnotParam {
    MMKnot* knot;
    V3 normal;
    cro_class_fn knot_class;
};

// The PointsObject comes first, so the cro_object pointer can be cast to this type; length is set
// by MMEdge.
struct MMEdgeObject {
    PointsObject points;
    MMEdgeParam p;
    float length;
};

struct MMEdge1Object {
    PointsObject points;
    MMEdge1Param p;
};

struct KnotObject {
    cro_object base;
    KnotParam p;
};

// param must come from ClassParamNew for the same P. It is copied and then freed; when param is
// null, dst keeps what it held.
template <typename P>
void take_param(P* dst, void* param)
{
    if (!param)
        return;
    std::memcpy(dst, param, sizeof(P));
    Mem_free(param);
}

constexpr uint32_t kTubeKind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE;

void tube_setup(cro_object* obj, int value, cro_object* parent, const char* path, cro_class_fn cls,
                short (*expand)(cro_object*))
{
    // Every tube shares this header setup, with its own class path and expand function.
    ClassHeaderSet(obj, value, parent, path, cls, kTubeKind, expand);
    obj->destroy = PointsFree;
    obj->size = PointsSize;
    PointsInit(obj);
}

// A ring of the tube's width; resolution 0 leaves it empty.
void tube_ring(cro_object* obj, double width, int resolution)
{
    // The ring is built at unit size and then scaled evenly by the width.
    PointsInitRing(obj, resolution);
    PointsScale(obj, width, width, width);
}

} // namespace

int MMEdge(cro_object* obj, int value, cro_object* parent, void* param)
{
    // A null obj is a size query: value 0 returns the size of the object and anything else returns
    // 0.
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(MMEdgeObject)) : 0;
    tube_setup(obj, value, parent, "Base|AG|GFX|CM|Points|Tube|MMEdgeC|MMEdge", MMEdge, MMEdgeExpand);
    auto* e = reinterpret_cast<MMEdgeObject*>(obj);
    take_param(&e->p, param);
    tube_ring(obj, e->p.width, e->p.resolution);
    PointsSetFlagA(obj);
    PointsSetFlagB(obj);
    // Without both knots the tube keeps its ring but is neither placed nor turned.
    if (!e->p.lower || !e->p.upper)
        return 0;
    const float* lo = e->p.lower->point;
    // The ring sits on the lower knot, and its z axis is then turned towards the upper knot.
    NodeTranslate(obj, lo[0], lo[1], lo[2]);
    V3 along;
    V3_sub(along, e->p.upper->point, lo);
    NodeRotateByMatrix(obj, along);
    // The stored length is later passed to MMEdge1 to place the far ring.
    e->length = static_cast<float>(V3_length(along));
    return 0;
}

short MMEdgeExpand(cro_object* obj)
{
    // The pending flag is cleared first, so the bit returned is set only if adding the child sets
    // it again.
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    // Checking for an existing child stops a second far ring being added when the tube expands
    // again.
    if (obj->value > 1 && obj->child_count == 0) {
        const auto* e = reinterpret_cast<MMEdgeObject*>(obj);
        add_child(obj, MMEdge1, MMEdge1ParamNew(e->p.width, e->length, e->p.resolution));
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

int MMEdge1(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(MMEdge1Object)) : 0;
    tube_setup(obj, value, parent, "Base|AG|GFX|CM|Points|Tube|MMEdge1", MMEdge1, nullptr);
    auto* e = reinterpret_cast<MMEdge1Object*>(obj);
    take_param(&e->p, param);
    // The second ring is moved to z = length in the tube's frame, which puts it at the upper knot.
    NodeMoveZ(obj, e->p.length);
    tube_ring(obj, e->p.width, e->p.resolution);
    return 0;
}

int Knot(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(KnotObject)) : 0;
    // Unlike the tubes, a Knot has no kind bits and no expand function.
    ClassHeaderSet(obj, value, parent, "Base|Knot", Knot, 0, nullptr);
    auto* k = reinterpret_cast<KnotObject*>(obj);
    take_param(&k->p, param);
    if (!k->p.knot)
        return 0;
    const float* point = k->p.knot->point;
    NodeRotateByMatrix(obj, point); // z towards the knot
    // The inverse of the matrix set so far turns the world-space normal into the node's axes
    // before the second rotation uses it.
    M4 inverse;
    M4_copy(inverse, M4_identity);
    M4_invert_affine(inverse, obj->matrix);
    V3 normal;
    M4_transform_vector(normal, inverse, k->p.normal);
    NodeMoveAlongZ(obj, V3_length(point)); // origin on the knot
    NodeRotateByMatrix(obj, normal);       // z along the normal
    // The optional child made from the MetaMesh's knot class carries the visible shape at the
    // knot.
    if (k->p.knot_class) {
        cro_child* slot = cro_children_add(obj, 1);
        slot->value = 2;
        slot->class_fn = k->p.knot_class;
        cro_child_create(slot, obj);
    }
    return 0;
}

void* MMEdgeParamNew(MMKnot* lower, MMKnot* upper, double width, int resolution)
{
    auto* p = ClassParamNew<MMEdgeParam>();
    *p = {lower, upper, static_cast<float>(width), resolution};
    return p;
}

void* MMEdge1ParamNew(double width, double length, int resolution)
{
    auto* p = ClassParamNew<MMEdge1Param>();
    *p = {static_cast<float>(width), static_cast<float>(length), resolution};
    return p;
}

void* KnotParamNew(MMKnot* knot, const float* normal, cro_class_fn knot_class)
{
    auto* p = ClassParamNew<KnotParam>();
    p->knot = knot;
    V3_copy(p->normal, normal);
    p->knot_class = knot_class;
    return p;
}

// ------------------------------------------------------------ geometry

int LinePlaneIntersect(float* out, const float* plane_point, const float* plane_normal,
                       const float* line_point, const float* line_dir)
{
    // When the line starts on plane_point, diff is zero, which would make u and v zero and the
    // system singular, so the point is returned at once.
    if (line_point[0] == plane_point[0] && line_point[1] == plane_point[1] && line_point[2] == plane_point[2]) {
        V3_copy(out, line_point);
        return 1;
    }
    V3 diff, u, v;
    V3_sub(diff, line_point, plane_point);
    V3_cross(u, plane_normal, diff);
    // u and v are both perpendicular to plane_normal, so plane_point + a·u + b·v stays in the
    // plane.
    V3_cross(v, plane_normal, u);
    // a.u + b.v - c.D = diff: P + a.u + b.v = L + c.D lies in the plane.
    const float m[9] = {u[0], u[1], u[2], v[0], v[1], v[2], -line_dir[0], -line_dir[1], -line_dir[2]};
    float abc[3];
    // The solve fails when the system is singular, for example when line_dir lies in the span of u
    // and v.
    if (!M3SolveCramer(abc, m, diff))
        return 0;
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<float>(line_point[k] + static_cast<double>(abc[2]) * line_dir[k]);
    return 1;
}

int PlanePlaneIntersect(float* out_point, float* out_dir, const float* p1, const float* n1,
                        const float* p2, const float* n2)
{
    V3 dir, across;
    V3_cross(dir, n1, n2);
    // Parallel planes have a zero cross product, which V3_normalize cannot normalize.
    if (!V3_normalize(dir))
        return 0; // parallel planes
    // across lies in plane 1 and is perpendicular to the line the planes share, so a line along it
    // from p1 must cross plane 2; p1 must lie on plane 1.
    V3_cross(across, dir, n1); // within plane 1, towards plane 2
    V3_normalize(across);
    V3 p;
    if (!LinePlaneIntersect(p, p2, n2, p1, across))
        return 0;
    V3_copy(out_point, p);
    V3_copy(out_dir, dir);
    return 1;
}

// ------------------------------------------------------------ records

MetaMeshRecord* MetaMeshRecordGet(const cro_object* obj)
{
    return mm(obj)->mesh;
}

void MetaMeshInit(cro_object* obj)
{
    GFX_init(obj);
    MetaMeshObject* m = mm(obj);
    // A failed allocation ends the process through out_of_memory.
    m->mesh = static_cast<MetaMeshRecord*>(record_new(sizeof(MetaMeshRecord)));
    m->edge_class = MMEdge;
    m->knot_class = nullptr;
    // Resolution 0 leaves the tube rings empty until MetaMeshSetResolution is called.
    m->link_limit = 10000;
    m->resolution = 0;
    m->edge_width = 0.1f;
}

void MetaMeshFree(cro_object* obj)
{
    GFX_destroy(obj);
    MetaMeshObject* m = mm(obj);
    // Frees every ball, edge, knot and link record, then the record itself.
    if (MetaMeshRecord* rec = m->mesh) {
        list_free(&rec->balls);
        list_free(&rec->edges);
        list_free(&rec->knots);
        list_free(&rec->links);
        Mem_free(rec);
        m->mesh = nullptr;
    }
}

int MetaMeshSize(cro_object* obj)
{
    // The record's own size is counted, but not the lists it holds.
    return GFX_size(obj) + (mm(obj)->mesh ? static_cast<int>(sizeof(MetaMeshRecord)) : 0);
}

void MetaMeshSetEdgeClass(cro_object* obj, cro_class_fn cls)
{
    mm(obj)->edge_class = cls;
}

void MetaMeshSetKnotClass(cro_object* obj, cro_class_fn cls)
{
    mm(obj)->knot_class = cls;
}

void MetaMeshSetEdgeWidth(cro_object* obj, double width)
{
    mm(obj)->edge_width = static_cast<float>(width);
}

float MetaMeshGetEdgeWidth(const cro_object* obj)
{
    return mm(obj)->edge_width;
}

void MetaMeshSetResolution(cro_object* obj, int n)
{
    // The resolution is narrowed to int16_t when stored.
    mm(obj)->resolution = static_cast<int16_t>(n);
}

int16_t MetaMeshGetResolution(const cro_object* obj)
{
    return mm(obj)->resolution;
}

void MMBallInit(cro_object* obj)
{
    GFX_init(obj);
    MMBallSetFactor(obj, kDefaultFactor);
}

float MMBallGetFactor(const cro_object* obj)
{
    return reinterpret_cast<const MMBallObject*>(obj)->slot.factor;
}

void MMBallSetFactor(cro_object* obj, double factor)
{
    reinterpret_cast<MMBallObject*>(obj)->slot.factor = static_cast<float>(factor);
}

void MetaMeshBuild(cro_object* obj)
{
    // A MetaMesh is built and not descended into; for any other object the walk goes on through
    // its children to reach the MetaMeshes below.
    if (cro_is_a(obj, "MetaMesh")) {
        build(obj);
        return;
    }
    for (int i = 0; i < obj->child_count; ++i)
        if (cro_object* child = obj->children[i].child)
            MetaMeshBuild(child);
}
