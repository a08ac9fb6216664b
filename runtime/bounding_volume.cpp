/*
 * Decides whether two bounding volumes touch and, when asked, derives a unit world-space contact
 * normal for each. collideVolumes resets the per-test flags and caches, then collide dispatches on
 * the pair of kinds: first a centre-containment check, then a bounding-sphere pretest unless exact
 * is set, then a shape-specific test. Every test works in the frame of one volume P. relate caches
 * the other volume Q's centre and z axis in P's frame and leaves Q's full matrix there in
 * q->relative; corners_of adds Q's axes and box corners. These caches are valid only between the
 * reset in collideVolumes and the end of that call.
 */
#include "runtime/bounding_volume.h"

#include "report/report.h"
#include "runtime/decimal.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

double sq(double x) { return x * x; }
// Zero counts as positive, so a centre lying on a plane gives a normal along the positive axis.
double sign(double x) { return x < 0 ? -1.0 : 1.0; }

struct Vec {
    double x, y, z;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Any k other than 0 or 1 yields z.
double comp(Vec a, int k) { return k == 0 ? a.x : k == 1 ? a.y : a.z; }
Vec vec(const float* p) { return {p[0], p[1], p[2]}; }

// Writes every derived shape field in one go. lz is the z length (halved into half_z), br the
// bounding radius, rxy the radius across x and y, and corner_sq is stored as the caller passes it.
// The e values are the enclosing box's edges, halved for half_extent and halved and negated for
// min_corner. The axis is always reset to local z.
void shape_set(BoundingVolume* v, int kind, double lz, double br, double rxy, double corner_sq,
               double ex, double ey, double ez)
{
    v->kind = kind;
    v->axis[0] = v->axis[1] = 0.0f;
    v->axis[2] = 1.0f;
    v->length_z = v->length_z2 = static_cast<float>(lz);
    v->half_z = v->half_z2 = static_cast<float>(lz / 2);
    v->bound_radius = static_cast<float>(br);
    v->bound_radius_sq = static_cast<float>(br * br);
    v->radius_xy = static_cast<float>(rxy);
    v->radius_xy_sq = static_cast<float>(rxy * rxy);
    v->corner_sq = static_cast<float>(corner_sq);
    const double e[3] = {ex, ey, ez};
    for (int k = 0; k < 3; ++k) {
        v->extent[k] = static_cast<float>(e[k]);
        v->half_extent[k] = static_cast<float>(e[k] / 2);
        v->min_corner[k] = static_cast<float>(-e[k] / 2);
    }
}

// Q's placement in P's frame: its centre and z axis kept in P, the whole
// matrix in Q.
void relate(BoundingVolume* p, BoundingVolume* q)
{
    // Computed once per test, so both orders of a pair may call this; P's caches and q->relative
    // stay as first written.
    if (p->other_cached)
        return;
    float* r = q->relative;
    // relative = P's world inverse times Q's world, so its translation elements 12..14 are Q's
    // origin in P's frame.
    M4_mult(r, p->world_inverse, q->world);
    // A zero w falls back to 1 instead of dividing by zero; for a product of affine matrices w is
    // already 1.
    const float w = r[15] != 0.0f ? r[15] : 1.0f;
    for (int k = 0; k < 3; ++k) {
        p->other_centre[k] = r[12 + k] / w;
        // Elements 8..10 hold Q's z axis, scale included; axis_of normalises it.
        p->other_axis[k] = r[8 + k];
    }
    p->other_cached = 1;
}

Vec centre_of(BoundingVolume* p, BoundingVolume* q)
{
    relate(p, q);
    return vec(p->other_centre);
}

Vec axis_of(BoundingVolume* p, BoundingVolume* q)
{
    relate(p, q);
    Vec d = vec(p->other_axis);
    const double l = std::sqrt(dot(d, d));
    // A zero-length axis, from a zero scale, is replaced by P's own z.
    return l > 0 ? (1.0 / l) * d : Vec{0, 0, 1};
}

// Q's enclosing box in P's frame: its unit axes (and their negations) and
// its corners; q->relative holds Q's matrix there.
void corners_of(BoundingVolume* p, BoundingVolume* q)
{
    if (p->corners_cached)
        return;
    relate(p, q);
    const float* r = q->relative;
    Vec half[3];
    for (int k = 0; k < 3; ++k) {
        // Elements 4k..4k+2 hold Q's local axis k in P's frame, with length equal to the scale
        // along it. The half edge is therefore half_extent times that length: half extent 5 on an
        // axis of length 2 gives a half edge of 10. A zero axis collapses the box along it.
        const Vec a = vec(r + 4 * k);
        const double l = std::sqrt(dot(a, a));
        const Vec unit = l > 0 ? (1.0 / l) * a : Vec{0, 0, 0};
        half[k] = (q->half_extent[k] * l) * unit;
        // Slots 0..2 of other_axes get the unit axes and slots 3..5 their negations.
        for (int s = 0; s < 2; ++s) {
            const Vec n = s ? -1.0 * unit : unit;
            p->other_axes[3 * s + k][0] = static_cast<float>(n.x);
            p->other_axes[3 * s + k][1] = static_cast<float>(n.y);
            p->other_axes[3 * s + k][2] = static_cast<float>(n.z);
        }
    }
    const Vec c = vec(p->other_centre);
    // Bit k of i selects plus or minus the half edge along axis k, so corner 0 is all minus and
    // corner 7 all plus.
    for (int i = 0; i < 8; ++i) {
        Vec corner = c;
        for (int k = 0; k < 3; ++k)
            corner = corner + (((i >> k) & 1) ? 1.0 : -1.0) * half[k];
        p->corners[i][0] = static_cast<float>(corner.x);
        p->corners[i][1] = static_cast<float>(corner.y);
        p->corners[i][2] = static_cast<float>(corner.z);
    }
    p->corners_cached = 1;
}

// Q's normal n (in P's frame) and its negation for P, both into world
// coordinates.
void normals_set(BoundingVolume* p, BoundingVolume* q, Vec n)
{
    // n is in P's frame. Mapping it by P's world matrix gives world coordinates, and renormalising
    // removes any scale. Q's normal points along n, which for centre_normal runs from P's centre
    // towards Q's; P's normal is its negation.
    float w[3] = {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
    V3_normalize(w);
    M4_transform_vector(q->normal, p->world, w);
    V3_normalize(q->normal);
    for (int k = 0; k < 3; ++k)
        p->normal[k] = -q->normal[k];
    p->normal_valid = q->normal_valid = 1;
}

void features_set(BoundingVolume* p, BoundingVolume* q, int fp, int fq)
{
    p->contact_feature = static_cast<uint8_t>(fp);
    q->contact_feature = static_cast<uint8_t>(fq);
}

// Q's centre lies inside P.
bool inside(BoundingVolume* p, BoundingVolume* q)
{
    const Vec c = centre_of(p, q);
    switch (p->kind) {
    case BV_BOX:
        return std::fabs(c.x) <= p->half_extent[0] && std::fabs(c.y) <= p->half_extent[1] &&
               std::fabs(c.z) <= p->half_extent[2];
    case BV_CYLINDER:
        return std::fabs(c.z) <= p->half_z && sq(c.x) + sq(c.y) <= p->radius_xy_sq;
    default:
        // For a sphere bound_radius is the radius itself; a box or cylinder that is neither of the
        // two cases above is never passed here.
        return dot(c, c) <= p->bound_radius_sq;
    }
}

void centre_normal(BoundingVolume* p, BoundingVolume* q)
{
    normals_set(p, q, centre_of(p, q));
}

bool spheres(BoundingVolume* p, BoundingVolume* q)
{
    const Vec c = centre_of(p, q);
    // Squared sum of radii against squared centre distance. Radii 3 and 4 with centres 6 apart
    // give 49 >= 36, a hit.
    if (!(sq(static_cast<double>(p->bound_radius) + q->bound_radius) >= dot(c, c)))
        return false; // also a centre lost to a singular matrix
    // Feature 3 marks a contact judged on the bounding spheres.
    features_set(p, q, 3, 3);
    if (p->contact)
        centre_normal(p, q);
    return true;
}

void nearest_face_normal(BoundingVolume* p, BoundingVolume* q)
{
    // g[k] is the gap from Q's centre to P's face on axis k, and the smallest gap picks the
    // nearest face. x and y ties go to y, and z wins only when strictly smaller. Centre (4, 1, 0)
    // in a box of half extents 5 gives gaps 1, 4, 5, so the normal is +x.
    const Vec c = centre_of(p, q);
    double g[3];
    for (int k = 0; k < 3; ++k)
        g[k] = p->half_extent[k] - std::fabs(comp(c, k));
    int axis = g[0] >= g[1] ? 1 : 0;
    if (g[2] < g[axis])
        axis = 2;
    Vec n{0, 0, 0};
    const double s = sign(comp(c, axis));
    n = axis == 0 ? Vec{s, 0, 0} : axis == 1 ? Vec{0, s, 0} : Vec{0, 0, s};
    normals_set(p, q, n);
}

// P a cylinder (or taken as one), Q centred inside or at its side.
void cylinder_inside_normal(BoundingVolume* p, BoundingVolume* q)
{
    const Vec c = centre_of(p, q);
    // b is the half length of the band on P's axis in which Q's bounding sphere fits between the
    // caps. When Q is too long for any such band (b <= 0), the normal is the plain centre
    // direction; inside the band it is radial, with z dropped.
    const double b = p->half_z - q->bound_radius;
    Vec n = c;
    if (b > 0)
        n = std::fabs(c.z) < b ? Vec{c.x, c.y, 0} : Vec{c.x, c.y, sign(c.z) * b};
    normals_set(p, q, n);
}

void box_cylinder_normal(BoundingVolume* a, BoundingVolume* b)
{
    // u and w are B's and A's half heights, each shortened by the other volume's radius. When one
    // of them is about zero or negative, that volume is no longer than the other is wide, so the
    // centre-inside rule applies with the other volume as P.
    const double u = b->half_z - a->radius_xy;
    const double w = a->half_z - b->radius_xy;
    if (u < 1e-6) {
        cylinder_inside_normal(a, b);
        return;
    }
    if (w < 1e-6) {
        cylinder_inside_normal(b, a);
        return;
    }
    const Vec c = centre_of(a, b);
    const Vec d = axis_of(a, b);
    const double rho2 = sq(d.x) + sq(d.y);
    // j minimises the xy distance of c + j·d from A's axis. If B's axis is parallel to A's (rho2
    // 0), j is 0. When both nearest points lie within the shortened segments, the normal runs
    // radially from A's axis to B's point.
    const double j = rho2 > 0 ? -(c.x * d.x + c.y * d.y) / rho2 : 0.0;
    if (std::fabs(j) <= u && std::fabs(j * d.z + c.z) <= w) {
        normals_set(a, b, {c.x + j * d.x, c.y + j * d.y, 0});
        return;
    }
    // Squared distance from e to A's shortened segment along z from -w to w.
    auto end_dist = [w](Vec e) {
        double s = sq(e.x) + sq(e.y);
        if (std::fabs(e.z) > w)
            s += sq(std::fabs(e.z) - w);
        return s;
    };
    // Otherwise the nearer of B's two shortened segment ends gives the normal, measured from A's
    // segment.
    const Vec e1 = c + u * d;
    const Vec e2 = c - u * d;
    Vec e = end_dist(e1) < end_dist(e2) ? e1 : e2;
    double best = end_dist(e);
    Vec n = std::fabs(e.z) <= w ? Vec{e.x, e.y, 0} : Vec{e.x, e.y, sign(e.z) * (std::fabs(e.z) - w)};
    const double big_w = c.x * d.x + c.y * d.y + (std::fabs(c.z) - w) * d.z;
    // A point of B's axis across from A's segment end also competes when it lies within B's
    // segment and is nearer.
    if (std::fabs(big_w) < u) {
        Vec pt = c - big_w * d;
        pt.z += c.z > 0 ? -w : w;
        if (dot(pt, pt) < best) {
            best = dot(pt, pt);
            n = pt;
        }
    }
    normals_set(a, b, n);
}

// Q's enclosing box against P's: a corner of Q inside P, or an edge of Q
// through a face of P.
bool box_hits(BoundingVolume* p, BoundingVolume* q)
{
    // Tests only in P's frame, so a full box test needs both orders, as box_test runs them. within
    // ignores axis skip, the axis of the face plane being crossed.
    corners_of(p, q);
    const float* h = p->half_extent;
    auto within = [h](Vec x, int skip) {
        for (int k = 0; k < 3; ++k)
            if (k != skip && std::fabs(comp(x, k)) > h[k])
                return false;
        return true;
    };
    for (int i = 0; i < 8; ++i)
        if (within(vec(p->corners[i]), -1))
            return true;
    // Edge k runs from corner i (bit k clear) along axis k.
    struct Edge {
        Vec start, dir;
        double length;
    };
    Edge edges[12];
    // Each of the 3 axes has 4 corners with bit k clear, making 12 edges, each of full scaled edge
    // length.
    int n = 0;
    const float* r = q->relative;
    for (int k = 0; k < 3; ++k) {
        const double len = 2.0 * q->half_extent[k] * std::sqrt(dot(vec(r + 4 * k), vec(r + 4 * k)));
        for (int i = 0; i < 8; ++i)
            if (!((i >> k) & 1))
                edges[n++] = {vec(p->corners[i]), vec(p->other_axes[k]), len};
    }
    bool any = false;
    // First pass only rejects: an edge whose span misses P's slab on some axis cannot cross P. If
    // every edge misses, the boxes are apart.
    for (const Edge& e : edges) {
        bool all = true;
        for (int k = 0; k < 3 && all; ++k) {
            const double s = comp(e.start, k), t = s + e.length * comp(e.dir, k);
            all = std::max(s, t) >= -h[k] && std::min(s, t) <= h[k];
        }
        any = any || all;
    }
    if (!any)
        return false;
    features_set(p, q, 1, 1);
    for (int k = 0; k < 3; ++k)
        for (double plane : {-static_cast<double>(h[k]), static_cast<double>(h[k])})
            for (const Edge& e : edges) {
                const double dk = comp(e.dir, k);
                if (std::fabs(dk) <= 1e-5)
                    continue;
                // t is the distance along the unit edge from its start to the face plane, accepted
                // in [0, length).
                const double t = (plane - comp(e.start, k)) / dk;
                if (t >= 0 && t < e.length && within(e.start + t * e.dir, k))
                    return true;
            }
    return false;
}

// pending is BV_NEAR after a passing sphere pretest or BV_APART in exact mode, and is returned on
// a miss. Without contact normals both orders always run. With them the reverse order runs only
// after a miss, and the normal treats both volumes by half_z and radius_xy.
int box_test(BoundingVolume* a, BoundingVolume* b, int pending)
{
    bool h = box_hits(a, b);
    if (!a->contact) {
        h = box_hits(b, a) || h;
        return h ? BV_CONTACT : pending;
    }
    if (!h && box_hits(b, a))
        h = true;
    if (!h)
        return pending;
    box_cylinder_normal(a, b);
    return BV_CONTACT;
}

int box_sphere(BoundingVolume* p, BoundingVolume* q, int pending)
{
    // A sphere clearing any slab of P by more than its radius is rejected first. d[k] is how far
    // the centre lies beyond face k, negative when inside.
    const Vec c = centre_of(p, q);
    const double r = q->bound_radius;
    double d[3];
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(comp(c, k)) - r > p->half_extent[k])
            return pending;
        d[k] = std::fabs(comp(c, k)) - p->half_extent[k];
    }
    // Beyond an edge or corner, the distance to that edge or corner must be within r. Half extents
    // 1, centre (2, 2, 0), r 1.2: every slab passes (0.8 <= 1), d = (1, 1, -1), and 1.44 < 2
    // rejects at the xy edge.
    const double r2 = r * r;
    if (d[0] > 0 && d[1] > 0 && r2 < sq(d[0]) + sq(d[1]))
        return pending;
    if (d[0] > 0 && d[1] > 0 && d[2] > 0 && r2 < sq(d[0]) + sq(d[1]) + sq(d[2]))
        return pending;
    if (d[0] > 0 && d[2] > 0 && r2 < sq(d[0]) + sq(d[2]))
        return pending;
    if (d[1] > 0 && d[2] > 0 && r2 < sq(d[1]) + sq(d[2]))
        return pending;
    features_set(p, q, 1, 3);
    if (p->contact) {
        Vec n{0, 0, 0};
        // Components appear only on axes where the centre lies outside, giving the direction from
        // the box's nearest point to the centre. A centre within every slab never reaches here,
        // because inside(p, q) in collide returns first.
        n.x = d[0] > 0 ? sign(c.x) * d[0] : 0;
        n.y = d[1] > 0 ? sign(c.y) * d[1] : 0;
        n.z = d[2] > 0 ? sign(c.z) * d[2] : 0;
        normals_set(p, q, n);
    }
    return BV_CONTACT;
}

int cylinder_sphere(BoundingVolume* p, BoundingVolume* q, int pending)
{
    const Vec c = centre_of(p, q);
    const double hz = p->half_z, r = p->radius_xy, big_r = q->bound_radius;
    // rho is the centre's radial distance, dz how far it lies past a cap and drho how far past the
    // rim. The sphere is rejected when it clears the cap slab, lies radially beyond both radii
    // summed, or lies past the rim edge circle by more than its radius.
    const double rho = std::sqrt(sq(c.x) + sq(c.y));
    const double dz = std::fabs(c.z) - hz, drho = rho - r;
    if (std::fabs(c.z) - big_r > hz || sq(big_r + r) < sq(rho) ||
        (dz > 0 && drho > 0 && sq(big_r) < sq(drho) + sq(dz)))
        return pending;
    features_set(p, q, 2, 3);
    if (p->contact) {
        Vec n{0, 0, sign(c.z)};
        // Beside the side wall the normal is radial; past a cap within the radius it is plus or
        // minus z; past both, the rim vector is scaled by rho.
        if (dz <= 0)
            n = {c.x, c.y, 0};
        else if (drho > 0)
            n = {drho * c.x, drho * c.y, sign(c.z) * dz * rho}; // away from the nearer cap
        normals_set(p, q, n);
    }
    return BV_CONTACT;
}

// Half the length of a cylinder's shadow on the unit direction n.
double cylinder_reach(Vec axis, double half_height, double radius, Vec n)
{
    // With a the axis-to-direction cosine: along the axis the shadow is half_height, across it
    // radius. max guards against a rounding just over 1.
    const double a = dot(axis, n);
    return half_height * std::fabs(a) + radius * std::sqrt(std::max(0.0, 1.0 - a * a));
}

int cylinder_cylinder(BoundingVolume* first, BoundingVolume* second, int pending)
{
    // The test runs in the frame of the volume with the larger corner_sq, ties going to second.
    BoundingVolume* a = first->corner_sq > second->corner_sq ? first : second;
    BoundingVolume* b = a == first ? second : first;
    const Vec c = centre_of(a, b);
    const Vec d = axis_of(a, b);
    const double ha = a->half_z, ra = a->radius_xy, hb = b->half_z, rb = b->radius_xy;
    const double reach = ra + rb;
    auto contact = [&]() {
        features_set(a, b, 2, 2);
        if (a->contact)
            box_cylinder_normal(a, b);
        return BV_CONTACT;
    };
    // B reaches at most hb + rb along A's axis, so a centre farther than that beyond A's half
    // height is apart.
    if (std::fabs(c.z) - hb - rb > ha)
        return pending;
    const double rho2 = sq(d.x) + sq(d.y);
    // Parallel axes: apart unless the z spans overlap and the axes are within the radii summed.
    if (rho2 < 1e-12) {
        if (std::fabs(c.z) - hb > ha || sq(reach) < sq(c.x) + sq(c.y))
            return pending;
        return contact();
    }
    const double rho = std::sqrt(rho2);
    // Distance between the two infinite axis lines, |c · (z × d)| / |z × d|, with |z × d| = rho.
    if (std::fabs(c.y * d.x - d.y * c.x) / rho > reach)
        return pending;
    // Same nearest-point parameter as in box_cylinder_normal; both points within their segments
    // means the sides touch.
    const double j = -(c.y * d.y + d.x * c.x) / rho2;
    if (std::fabs(j) <= hb && std::fabs(j * d.z + c.z) <= ha)
        return contact();
    // The axis segments' distance, taken at an end of either segment: the
    // ends of B against A's segment, A's cap centres against B's.
    double best = -1;
    Vec near_a{0, 0, 0}, near_b{0, 0, 0};
    auto consider = [&](Vec pa, Vec pb) {
        const double dist = dot(pb - pa, pb - pa);
        if (best < 0 || dist < best) {
            best = dist;
            near_a = pa;
            near_b = pb;
        }
    };
    // B's ends are clamped onto A's segment, and A's cap centres are projected and clamped onto
    // B's segment (d is unit).
    for (double s : {1.0, -1.0}) {
        const Vec e = c + (s * hb) * d;
        consider({0, 0, std::clamp(e.z, -ha, ha)}, e);
        const Vec cap{0, 0, s * ha};
        consider(cap, c + std::clamp(dot(cap - c, d), -hb, hb) * d);
    }
    if (best > sq(reach))
        return pending;
    // Caps and rims: apart only where some direction separates the two
    // shadows - the axes, their cross product and the gap between the
    // nearest axis points with its parts across either axis.
    const Vec z{0, 0, 1};
    const Vec gap = near_b - near_a;
    const Vec candidates[] = {z, d, cross(z, d), gap, gap - dot(gap, z) * z, gap - dot(gap, d) * d};
    // Zero-length candidates, such as a zero gap or the cross product of parallel axes, are
    // skipped. A direction separates when the centre distance along it exceeds both shadow halves
    // summed.
    for (Vec n : candidates) {
        const double l = std::sqrt(dot(n, n));
        if (l < 1e-9)
            continue;
        n = (1.0 / l) * n;
        if (std::fabs(dot(c, n)) > cylinder_reach(z, ha, ra, n) + cylinder_reach(d, hb, rb, n))
            return pending;
    }
    return contact();
}

int pretest(BoundingVolume* p, BoundingVolume* q)
{
    // Returns the result to report if the shape test misses: BV_APART in exact mode, BV_NEAR when
    // the bounding spheres overlap, and -1 when they do not.
    if (p->exact)
        return BV_APART;
    return spheres(p, q) ? BV_NEAR : -1;
}

int collide(BoundingVolume* a, BoundingVolume* b)
{
    const int ka = a->kind, kb = b->kind;
    if (ka == BV_SPHERE && kb == BV_SPHERE)
        return spheres(a, b) ? BV_CONTACT : BV_APART;
    if (ka != BV_SPHERE && kb != BV_SPHERE) { // boxes and cylinders
        // A centre of either volume inside the other is a contact, whatever the pretest would say.
        if (inside(a, b) || inside(b, a)) {
            if (a->contact)
                box_cylinder_normal(a, b);
            return BV_CONTACT;
        }
        const int pending = pretest(a, b);
        if (pending < 0)
            return BV_APART;
        if (ka == BV_CYLINDER && kb == BV_CYLINDER)
            return cylinder_cylinder(a, b, pending);
        return box_test(a, b, pending);
    }
    // One sphere: p the other shape, q the sphere.
    BoundingVolume* p = ka == BV_SPHERE ? b : a;
    BoundingVolume* q = p == a ? b : a;
    if (p->kind == BV_BOX) {
        if (inside(p, q)) {
            if (p->contact)
                nearest_face_normal(p, q);
            return BV_CONTACT;
        }
        if (inside(q, p)) {
            if (p->contact)
                centre_normal(p, q);
            return BV_CONTACT;
        }
        const int pending = pretest(p, q);
        return pending < 0 ? BV_APART : box_sphere(p, q, pending);
    }
    if (inside(p, q) || inside(q, p)) {
        if (p->contact)
            cylinder_inside_normal(p, q);
        return BV_CONTACT;
    }
    const int pending = pretest(p, q);
    return pending < 0 ? BV_APART : cylinder_sphere(p, q, pending);
}

// Indices 0..3 name the kinds, and 4..12 the pairs at 3·first + second for kinds 1..3:
// CYLINDER_SPHERE is 3·2 + 3 = 9.
const char* const kKindNames[] = {
    "INVALID", "BOUNDING_BOX", "BOUNDING_CYLINDER", "BOUNDING_SPHERE",
    "BOX_BOX", "BOX_CYLINDER", "BOX_SPHERE",
    "CYLINDER_BOX", "CYLINDER_CYLINDER", "CYLINDER_SPHERE",
    "SPHERE_BOX", "SPHERE_CYLINDER", "SPHERE_SPHERE",
};

} // namespace

BoundingVolume* BoundingVolume_new()
{
    auto* v = static_cast<BoundingVolume*>(Mem_calloc(1, sizeof(BoundingVolume)));
    if (!v)
        return nullptr;
    // Fills the shape values; kind is then reset to BV_NONE, so the volume never collides until a
    // shape is set.
    BoundingVolume_set_box(v, 10, 10, 10);
    v->kind = BV_NONE;
    M4_copy(v->relative, M4_identity);
    M4_copy(v->world, M4_identity);
    M4_copy(v->world_inverse, M4_identity);
    return v;
}

void BoundingVolume_free(BoundingVolume* v)
{
    Mem_free(v);
}

void BoundingVolume_set_box(BoundingVolume* v, double x, double y, double z)
{
    const double rxy2 = sq(x / 2) + sq(y / 2);
    const double c2 = rxy2 + sq(z / 2);
    shape_set(v, BV_BOX, z, std::sqrt(c2), std::sqrt(rxy2), c2, x, y, z);
}

void BoundingVolume_set_cylinder(BoundingVolume* v, double height, double radius)
{
    const double c2 = sq(height / 2) + sq(radius);
    shape_set(v, BV_CYLINDER, height, std::sqrt(c2), radius, c2, 2 * radius, 2 * radius, height);
}

void BoundingVolume_set_sphere(BoundingVolume* v, double radius)
{
    shape_set(v, BV_SPHERE, 2 * radius, radius, radius, 2 * sq(radius), 2 * radius, 2 * radius, 2 * radius);
}

void BoundingVolume_set_matrix(BoundingVolume* v, const float* m)
{
    M4_copy(v->world, m);
    M4_invert(v->world_inverse, m);
}

void BoundingVolume_set_matrices(BoundingVolume* v, const float* world, const float* inverse)
{
    M4_copy(v->world, world);
    M4_copy(v->world_inverse, inverse);
}

int collideVolumes(BoundingVolume* a, BoundingVolume* b, int exact, int contact)
{
    // Both volumes get the same exact and contact flags, and all caches and results are cleared
    // before the test.
    for (BoundingVolume* v : {a, b}) {
        v->exact = static_cast<uint8_t>(exact);
        v->contact = static_cast<uint8_t>(contact);
        v->other_cached = v->corners_cached = v->normal_valid = 0;
        v->result = v->contact_feature = 0;
    }
    int r = BV_APART;
    // A volume outside kinds 1..3 gives BV_APART without running any test.
    if (a->kind >= BV_BOX && a->kind <= BV_SPHERE && b->kind >= BV_BOX && b->kind <= BV_SPHERE)
        r = collide(a, b);
    // The result is kept in both volumes as well as returned.
    a->result = b->result = static_cast<uint8_t>(r);
    return r;
}

const char* BoundingVolume_kind_name(int index)
{
    return index >= 0 && index <= 12 ? kKindNames[index] : kKindNames[0];
}

int writeBoundingVolume(const BoundingVolume* v, FILE* stream)
{
    // Only kinds 1..3 have a text form; any other kind reports an error and writes nothing.
    if (v->kind < BV_BOX || v->kind > BV_SPHERE) {
        Report_err("ERROR: invalid volume priority\n");
        return 0;
    }
    std::fprintf(stream, "Bounding_Volume \n%s  ", BoundingVolume_kind_name(v->kind));
    if (v->kind == BV_BOX)
        std::fprintf(stream, "%s, %s, %s  ;x,y,z Edge-Length\n", decimal_float_text(v->extent[0]).text,
                     decimal_float_text(v->extent[1]).text, decimal_float_text(v->extent[2]).text);
    else if (v->kind == BV_CYLINDER)
        std::fprintf(stream, "%s, %s  ;Height, Radius\n", decimal_float_text(v->length_z).text,
                     decimal_float_text(v->radius_xy).text);
    else
        std::fprintf(stream, "%s  ;Sphere-Radius\n", decimal_float_text(v->bound_radius).text);
    return 1;
}

int saveBoundingVolume(const BoundingVolume* v, const char* name)
{
    FILE* f = std::fopen(name, "w");
    if (!f) {
        Report_err("can't open %s\n", name);
        return 0;
    }
    // The file is created or truncated even when the volume has no text form, and the result of
    // the write is returned.
    const int r = writeBoundingVolume(v, f);
    std::fclose(f);
    return r;
}
