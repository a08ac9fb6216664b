/*
 * Bends the geometry or the object origins that lie below a deformer node. FFDApplyTree visits
 * deformers inner first. For each enabled one, with FFD_NORMALIZE it first rebuilds the
 * deformation box from the samples below, then moves the points or origins. Each sample is
 * expressed in the deformer's frame and sent through FFDChainPoint, which normalises into the box,
 * lets FFDDeformPoint apply the lattice, attractor or per-axis function mode, scales, maps back
 * and adds the offset. The box, factors and offset in FFDFunctions are shared state, so the box
 * builders must run before the moves that read them.
 */
#include "runtime/deformer.h"

#include "runtime/gfx.h"
#include "runtime/memory.h"
#include "runtime/mesh.h"
#include "runtime/mesh_import.h"
#include "runtime/node_transform.h"
#include "runtime/point_list.h"
#include "runtime/primitive.h"
#include "runtime/tube.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

// Computes binom(D, J) t^J (1 - t)^(D - J), with the binomial taken from a Pascal table that goes
// up to D = 4; for D = 3, J = 1, t = 0.5 this gives 3 * 0.5 * 0.25 = 0.375.
template <int D, int J>
double bernstein(double t)
{
    constexpr double binom[5][5] = {{1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}, {1, 4, 6, 4, 1}};
    double r = binom[D][J];
    for (int i = 0; i < J; ++i)
        r *= t;
    for (int i = 0; i < D - J; ++i)
        r *= 1.0 - t;
    return r;
}

const FFDFunctions* record_of(void* rec)
{
    return static_cast<const FFDFunctions*>(rec);
}

// Control points a lattice of degree d needs.
int lattice_size(int d)
{
    return (d + 1) * (d + 1) * (d + 1);
}

// The old points are freed first, so a list of the wrong count, an empty one included, leaves no
// points and control_count 0 rather than the previous points; degree 3 accepts only a list of 64.
void control_set(FFDObject* f, const V3* pts, int n)
{
    Mem_free(f->control);
    f->control = nullptr;
    f->control_count = 0;
    if (n != lattice_size(f->degree))
        return;
    f->control = static_cast<V3*>(Mem_malloc(sizeof(V3) * static_cast<size_t>(n)));
    if (!f->control)
        cro_alloc_failed(static_cast<long long>(sizeof(V3)) * n);
    std::memcpy(f->control, pts, sizeof(V3) * static_cast<size_t>(n));
    f->control_count = n;
}

// Point (i, j, k), stored with i fastest, weighs B_i(x) B_j(y) B_k(z), with x, y, z taken as the
// parameter along each axis (the unit-cube coordinate under FFD_NORMALIZE). All sums are formed
// before out is written, so out may be in.
void lattice_point(const FFDObject* f, float* out, const float* in)
{
    const int d = f->degree;
    if (!f->control || f->control_count != lattice_size(d)) {
        V3_copy(out, in);
        return;
    }
    // Five weights per axis are enough because the degree is clamped to 4; table row d - 1 holds
    // degree d.
    double b[3][5];
    for (int a = 0; a < 3; ++a)
        for (int j = 0; j <= d; ++j)
            b[a][j] = BernsteinTable[d - 1][j](in[a]);
    double acc[3] = {0, 0, 0};
    const int n = d + 1;
    for (int k = 0; k <= d; ++k)
        for (int j = 0; j <= d; ++j) {
            const double wjk = b[1][j] * b[2][k];
            for (int i = 0; i <= d; ++i) {
                const double w = b[0][i] * wjk;
                const float* p = f->control[i + j * n + k * n * n];
                acc[0] += w * p[0];
                acc[1] += w * p[1];
                acc[2] += w * p[2];
            }
        }
    for (int a = 0; a < 3; ++a)
        out[a] = static_cast<float>(acc[a]);
}

// The deformation box starts empty; samples widen it.
void box_reset(FFDFunctions& fn)
{
    for (int a = 0; a < 3; ++a) {
        fn.box_min[a] = 1e10f;
        fn.box_max[a] = -1e10f;
    }
}

void box_widen(FFDFunctions& fn, const float* p)
{
    for (int a = 0; a < 3; ++a) {
        if (p[a] < fn.box_min[a])
            fn.box_min[a] = p[a];
        if (p[a] > fn.box_max[a])
            fn.box_max[a] = p[a];
    }
}

// Made a cube about its middle; a flat axis becomes [-0.5, 0.5].
void box_finish(FFDFunctions& fn)
{
    float a = 0;
    for (int k = 0; k < 3; ++k) {
        fn.box_size[k] = fn.box_max[k] - fn.box_min[k];
        if (fn.box_size[k] > a)
            a = fn.box_size[k];
    }
    for (int k = 0; k < 3; ++k) {
        // Each axis grows by half its shortfall on both sides, which keeps its middle: extents 4,
        // 2, 0 give a = 4, so y goes from [0, 2] to [-1, 3] and z from [0, 0] to [-2, 2].
        const float grow = (a - fn.box_size[k]) / 2;
        fn.box_min[k] -= grow;
        fn.box_max[k] += grow;
        fn.box_size[k] = a;
    }
    // All extents now equal a, so this case hits all three axes or none. A single point, or no
    // samples at all (1e10 and -1e10 both grow to 0), gives [-0.5, 0.5] on every axis and keeps
    // the division in FFDChainPoint away from zero.
    for (int k = 0; k < 3; ++k)
        if (fn.box_size[k] < 0.00001f) {
            fn.box_size[k] = 1.0f;
            fn.box_min[k] = -0.5f;
            fn.box_max[k] = 0.5f;
        }
}

bool disabled_primitive(const cro_object* o)
{
    return (o->kind & CRO_KIND_PRIMITIVE) && NodeIsEnabled(o) == 0;
}

bool switched_off(const cro_object* o)
{
    // The walks treat this as "do not descend", so whatever lies under a switched-off deformer is
    // neither sampled nor moved by an outer one.
    return (o->kind & CRO_KIND_FFD) && (reinterpret_cast<const FFDObject*>(o)->fn.flags & FFD_OFF);
}

// The mesh a deformer bends: only an import object's own copy. The shared
// mesh belongs to the mesh cache; bending it would bend it again at every
// application and in every other object that shows it.
Mesh* own_mesh(cro_object* o)
{
    if (!(o->kind & CRO_KIND_IMPORT) || cro_is_a(o, "Prune"))
        return nullptr;
    return reinterpret_cast<ImportObject*>(o)->own_mesh;
}

// fn(position) for every ring point of a point object (all rings of a
// point array).
template <typename Fn>
void ring_points_each(cro_object* o, Fn&& fn)
{
    if (!(o->kind & CRO_KIND_POINTS))
        return;
    auto ring = [&fn](TubeRing* r) {
        for (int i = 0; i < r->count; ++i)
            fn(r->points[i].position);
    };
    ring(PointsRing(o));
    if (o->kind & CRO_KIND_POINTARRAY) {
        TubeRingArray* a = PointArrayRings(o);
        for (int i = 0; i < a->count; ++i)
            ring(&a->rings[i]);
    }
}

// Walks the subtrees of the deformer's children with each object's frame
// W relative to the deformer: visit(o, W) says whether to descend.
template <typename Visit>
void below_each(cro_object* ffd, Visit&& visit)
{
    // Each child's walk starts from the identity, so W holds only the matrices from that child
    // down and never the deformer's own.
    for (int i = 0; i < ffd->child_count; ++i)
        if (cro_object* c = ffd->children[i].child)
            NodeWalkFrames(c, M4_identity, [&visit](cro_object* o, const float*, float* w) { return visit(o, w); });
}

// p in the object's frame W: into the deformer's frame, along the chain and
// back.
void deform_in_frame(cro_object* ffd, float* p, const float* w, const float* w_inverse)
{
    float q[3];
    M4_transform_point(q, w, p);
    FFDChainPoint(ffd, q, q);
    M4_transform_point(p, w_inverse, q);
}

} // namespace

// The slots past j = d are null; every loop stops at the degree, so they are never called.
const BernsteinFn BernsteinTable[4][5] = {
    {bernstein<1, 0>, bernstein<1, 1>, nullptr, nullptr, nullptr},
    {bernstein<2, 0>, bernstein<2, 1>, bernstein<2, 2>, nullptr, nullptr},
    {bernstein<3, 0>, bernstein<3, 1>, bernstein<3, 2>, bernstein<3, 3>, nullptr},
    {bernstein<4, 0>, bernstein<4, 1>, bernstein<4, 2>, bernstein<4, 3>, bernstein<4, 4>},
};

FFDObject* FFDGet(cro_object* obj)
{
    return obj && (obj->kind & CRO_KIND_FFD) ? reinterpret_cast<FFDObject*>(obj) : nullptr;
}

void FFDInit(cro_object* obj)
{
    GFX_init(obj);
    FFDObject* f = reinterpret_cast<FFDObject*>(obj);
    // A zeroed record has no functions, flags, box or offset, so a fresh deformer returns points
    // unchanged until a mode is set.
    std::memset(&f->fn, 0, sizeof(f->fn));
    f->fn.factor[0] = f->fn.factor[1] = f->fn.factor[2] = 1.0;
    f->degree = 3;
    f->control = nullptr;
    f->control_count = 0;
}

void FFDDestroy(cro_object* obj)
{
    GFX_destroy(obj);
    FFDObject* f = reinterpret_cast<FFDObject*>(obj);
    Mem_free(f->control);
    f->control = nullptr;
    f->control_count = 0;
    AttractorListFree(f->attractors);
    f->attractors = nullptr;
}

int FFDSize(cro_object* obj)
{
    const FFDObject* f = reinterpret_cast<const FFDObject*>(obj);
    int n = GFX_size(obj);
    if (f->control)
        n += static_cast<int>(sizeof(V3)) * f->control_count;
    if (f->attractors)
        n += 4 * f->attractors->capacity;
    return n;
}

void FFDSetFuncX(cro_object* obj, FFDFunc fn) { reinterpret_cast<FFDObject*>(obj)->fn.func[0] = fn; }
void FFDSetFuncY(cro_object* obj, FFDFunc fn) { reinterpret_cast<FFDObject*>(obj)->fn.func[1] = fn; }
void FFDSetFuncZ(cro_object* obj, FFDFunc fn) { reinterpret_cast<FFDObject*>(obj)->fn.func[2] = fn; }
void FFDSetArgX(cro_object* obj, void* arg) { reinterpret_cast<FFDObject*>(obj)->fn.arg[0] = arg; }
void FFDSetArgY(cro_object* obj, void* arg) { reinterpret_cast<FFDObject*>(obj)->fn.arg[1] = arg; }
void FFDSetArgZ(cro_object* obj, void* arg) { reinterpret_cast<FFDObject*>(obj)->fn.arg[2] = arg; }
void FFDSetScaleX(cro_object* obj, double f) { reinterpret_cast<FFDObject*>(obj)->fn.factor[0] = f; }
void FFDSetScaleY(cro_object* obj, double f) { reinterpret_cast<FFDObject*>(obj)->fn.factor[1] = f; }
void FFDSetScaleZ(cro_object* obj, double f) { reinterpret_cast<FFDObject*>(obj)->fn.factor[2] = f; }

void FFDSetFlags(cro_object* obj, int flags)
{
    FFDFunctions& fn = reinterpret_cast<FFDObject*>(obj)->fn;
    // Replaces all the flags, so this also clears FFD_OFF.
    fn.flags = static_cast<uint16_t>(flags);
    if (flags & FFD_BOX) {
        fn.func[0] = FFDBoxEvalX;
        fn.func[1] = FFDBoxEvalY;
        fn.func[2] = FFDBoxEvalZ;
        // The box functions get this record as their argument, so the record must stay inside the
        // object it was set in.
        fn.arg[0] = fn.arg[1] = fn.arg[2] = &fn;
    }
}

void FFDSwitchOff(cro_object* obj) { reinterpret_cast<FFDObject*>(obj)->fn.flags |= FFD_OFF; }
void FFDSwitchOn(cro_object* obj) { reinterpret_cast<FFDObject*>(obj)->fn.flags &= static_cast<uint16_t>(~FFD_OFF); }

void HPatchSetDegree(cro_object* obj, int d)
{
    FFDObject* f = reinterpret_cast<FFDObject*>(obj);
    f->degree = static_cast<int16_t>(d < FFD_DEGREE_MIN ? FFD_DEGREE_MIN : d > FFD_DEGREE_MAX ? FFD_DEGREE_MAX : d);
    // Going from degree 3 (64 points) to degree 2 (27) drops the points; the lattice then passes
    // points through until a list of 27 arrives.
    if (f->control && f->control_count != lattice_size(f->degree)) {
        Mem_free(f->control); // points of another degree cannot serve
        f->control = nullptr;
        f->control_count = 0;
    }
}

void HPatchSetPoints(cro_object* obj, const PointList* list)
{
    FFDObject* f = reinterpret_cast<FFDObject*>(obj);
    if (!list || !list->points)
        control_set(f, nullptr, 0);
    else
        control_set(f, list->points, list->count);
}

void HPatchSetPointsRaw(cro_object* obj, const V3* pts)
{
    int n = 0;
    while (pts && pts[n][0] != 1e10f)
        ++n;
    control_set(reinterpret_cast<FFDObject*>(obj), pts, n);
}

void FFDSetBox(cro_object* obj, const V3* pts)
{
    FFDFunctions& fn = reinterpret_cast<FFDObject*>(obj)->fn;
    // Only the inner four of each 4x4 grid are set; the zero border makes the bulge vanish at the
    // patch edges.
    std::memset(fn.grid, 0, sizeof(fn.grid));
    static const int face_axes[3][2] = {{1, 2}, {0, 2}, {0, 1}}; // (u, v) of each axis
    static const int sigma[4] = {0, -1, 1, 0};
    for (int e = 0; e < 3; ++e) {
        const int u = face_axes[e][0], v = face_axes[e][1];
        const float* f0 = pts[8 + 2 * e];
        const float* f1 = pts[9 + 2 * e];
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) {
                // sigma tilts the face point's displacement along e by its other two coordinates.
                // The default face points (-1, 0, 0) and (1, 0, 0) give -1 + 1 = 0 and 1 - 1 = 0,
                // so an undistorted box stores zeros.
                fn.grid[e][0][4 * i + j][e] = f0[e] + sigma[i] * f0[u] + sigma[j] * f0[v] + 1.0f;
                fn.grid[e][1][4 * i + j][e] = f1[e] + sigma[i] * f1[u] + sigma[j] * f1[v] - 1.0f;
            }
    }
}

// Cubic patch (row 2 is degree 3) over u and v, blended linearly in w between the two faces of
// axis e and added to w at half weight; an all-zero grid returns w. At u = v = 0.5 each inner grid
// value weighs 0.375 * 0.375 = 0.140625.
double FFDBoxEval(double u, double v, double w, int e, const FFDFunctions* rec)
{
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        const double bi = BernsteinTable[2][i](u);
        for (int j = 0; j < 4; ++j)
            sum += bi * BernsteinTable[2][j](v) *
                   ((1.0 - w) * rec->grid[e][0][4 * i + j][e] + w * rec->grid[e][1][4 * i + j][e]);
    }
    return w + 0.5 * sum;
}

double FFDBoxEvalX(double x, double y, double z, void* rec) { return FFDBoxEval(y, z, x, 0, record_of(rec)); }
double FFDBoxEvalY(double x, double y, double z, void* rec) { return FFDBoxEval(x, z, y, 1, record_of(rec)); }
double FFDBoxEvalZ(double x, double y, double z, void* rec) { return FFDBoxEval(x, y, z, 2, record_of(rec)); }

void FFDDeformPoint(cro_object* obj, float* out, const float* in)
{
    const FFDObject* f = reinterpret_cast<const FFDObject*>(obj);
    if (f->fn.flags & FFD_LATTICE) {
        lattice_point(f, out, in);
        return;
    }
    if (f->fn.flags & FFD_ATTRACTORS) {
        AttractorsDisplace(f->attractors, out, in);
        return;
    }
    // The result is collected in r so that in is fully read before out is written, which lets out
    // be in.
    float r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = f->fn.func[k] ? static_cast<float>(f->fn.func[k](in[0], in[1], in[2], f->fn.arg[k])) : in[k];
    V3_copy(out, r);
}

// With FFD_NORMALIZE and a box from 0 to 4 on x, x = 2 becomes 0.5, and a deformed 0.5 comes back
// as 0.5 * factor * 4 + 0. A factor of 2 therefore gives 4: the factors scale about the box
// minimum. The offset is added last.
void FFDChainPoint(cro_object* obj, float* out, const float* in)
{
    const FFDFunctions& fn = reinterpret_cast<const FFDObject*>(obj)->fn;
    const bool norm = fn.flags & FFD_NORMALIZE;
    float p[3], q[3];
    for (int k = 0; k < 3; ++k)
        p[k] = norm ? (in[k] - fn.box_min[k]) / fn.box_size[k] : in[k];
    FFDDeformPoint(obj, q, p);
    for (int k = 0; k < 3; ++k) {
        double c = q[k] * fn.factor[k];
        if (norm)
            c = c * fn.box_size[k] + fn.box_min[k];
        out[k] = static_cast<float>(c + fn.offset[k]);
    }
}

void FFDBoxFromPoints(cro_object* obj)
{
    FFDFunctions& fn = reinterpret_cast<FFDObject*>(obj)->fn;
    box_reset(fn);
    below_each(obj, [&fn](cro_object* o, const float* w) {
        if (disabled_primitive(o))
            return false;
        float lo[3], hi[3];
        if (Mesh* mesh = own_mesh(o); mesh && Mesh_bounds(mesh, lo, hi)) {
            M4_transform_point(lo, w, lo);
            M4_transform_point(hi, w, hi);
            box_widen(fn, lo);
            box_widen(fn, hi);
        }
        ring_points_each(o, [&fn, w](const float* p) {
            float q[3];
            box_widen(fn, M4_transform_point(q, w, p));
        });
        return !switched_off(o);
    });
    box_finish(fn);
    fn.offset[0] = fn.offset[1] = fn.offset[2] = 0.0f;
}

void FFDBoxFromOrigins(cro_object* obj)
{
    FFDFunctions& fn = reinterpret_cast<FFDObject*>(obj)->fn;
    box_reset(fn);
    below_each(obj, [&fn](cro_object* o, const float* w) {
        // Elements 12 to 14 of the frame are its translation, the object's origin in the
        // deformer's frame. A disabled primitive's origin counts, but its subtree does not.
        box_widen(fn, w + 12);
        return !disabled_primitive(o) && !switched_off(o);
    });
    box_finish(fn);
    // The deformer's own origin stays where it is.
    fn.offset[0] = fn.offset[1] = fn.offset[2] = 0.0f;
    const float origin[3] = {0, 0, 0};
    float d[3];
    // With the offset at 0, d is where the chain sends the deformer's origin; an offset of -d
    // brings it back to (0, 0, 0).
    FFDChainPoint(obj, d, origin);
    for (int k = 0; k < 3; ++k)
        fn.offset[k] = -d[k];
}

void FFDApplyPoints(cro_object* obj)
{
    below_each(obj, [obj](cro_object* o, const float* w) {
        if (disabled_primitive(o))
            return false;
        Mesh* mesh = own_mesh(o);
        const bool points = o->kind & CRO_KIND_POINTS;
        if (mesh || points) {
            float inverse[16];
            // The inverse returns deformed positions to the object's own frame, where its mesh and
            // ring points are stored and rewritten in place.
            M4_copy(inverse, M4_identity);
            M4_invert_affine(inverse, w);
            if (mesh)
                Mesh_positions_each(mesh, [&](float* p) { deform_in_frame(obj, p, w, inverse); });
            ring_points_each(o, [&](float* p) { deform_in_frame(obj, p, w, inverse); });
        }
        return !switched_off(o);
    });
}

// An object at old position P in the deformer's frame gets the translation that puts it at
// FFDChainPoint(P) under its parent's moved frame; its rotation and scale stay.
void FFDApplyOrigins(cro_object* obj)
{
    // Per level: the old frame W and the frame W' after the move.
    struct Frames {
        std::array<float, 16> old_frame;
        std::array<float, 16> new_frame;
    };
    std::vector<Frames> stack;
    auto enter = [&](cro_object* o) {
        const float* p_old = stack.empty() ? M4_identity : stack.back().old_frame.data();
        const float* p_new = stack.empty() ? M4_identity : stack.back().new_frame.data();
        Frames f;
        M4_mult(f.old_frame.data(), p_old, o->matrix);
        float q[3], inverse[16];
        FFDChainPoint(obj, q, f.old_frame.data() + 12);
        // Expressing q in the parent's new frame puts the object exactly on q even though its
        // parent has already moved; otherwise it would also take on its parent's move.
        M4_copy(inverse, M4_identity);
        M4_invert_affine(inverse, p_new);
        M4_transform_point(o->matrix + 12, inverse, q);
        o->flags |= CRO_FLAG_MATRIX_SET;
        M4_mult(f.new_frame.data(), p_new, o->matrix);
        stack.push_back(f);
        // The move happens before this check, so a disabled primitive or switched-off deformer
        // still moves, and its unvisited subtree rides along rigidly.
        return !disabled_primitive(o) && !switched_off(o);
    };
    // Drops the frames of the object being left, so that its siblings read their parent's frames.
    auto leave = [&stack](cro_object*) { stack.pop_back(); };
    for (int i = 0; i < obj->child_count; ++i)
        if (cro_object* c = obj->children[i].child)
            cro_walk(c, enter, leave);
}

void FFDApplyTree(cro_object* root)
{
    if (!root)
        return;
    // apply runs as the leave callback of the walk, after the whole subtree of o has been walked.
    auto apply = [](cro_object* o) {
        FFDObject* f = FFDGet(o);
        if (!f || (f->fn.flags & FFD_OFF))
            return;
        if (f->fn.flags & FFD_ATTRACTORS)
            FFDCollectAttractors(o);
        // The box is rebuilt only under FFD_NORMALIZE, the one case in which the chain reads it.
        if (f->fn.flags & FFD_OBJECTS) {
            if (f->fn.flags & FFD_NORMALIZE)
                FFDBoxFromOrigins(o);
            FFDApplyOrigins(o);
        } else {
            if (f->fn.flags & FFD_NORMALIZE)
                FFDBoxFromPoints(o);
            FFDApplyPoints(o);
        }
    };
    // Children first: inner deformers act before outer ones.
    cro_walk(root, [](cro_object*) { return true; }, apply);
}
