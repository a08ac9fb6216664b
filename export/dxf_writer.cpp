/*
 * Writes the scene as DXF text in three passes over the shared shading traversal. The vertex pass
 * copies positions into a growable array. A first triangle pass only measures the box of the faces
 * whose corners index into that array, so the header with $EXTMIN and $EXTMAX can precede the
 * entities on a sequential stream. A second triangle pass writes the 3DFACE entities. The header
 * and the closing ENDSEC/EOF are written even when the vertices failed.
 */
#include "export/dxf_writer.h"

#include "export/export_mesh.h"
#include "export/export_run.h"
#include "export/shade_walk.h"
#include "export/text_line.h"
#include "geometry/tree_stats.h"
#include "report/report.h"
#include "runtime/memory.h"

#include <algorithm>

namespace {

// Starting min at kFar and max at -kFar makes any corner replace them. With no face, max - min
// stays negative and header_write treats the axis as thin.
constexpr float kFar = 1e10f; // beyond every extent a face can have

// The vertex positions of one write, three floats each.
struct Positions {
    float* xyz = nullptr;
    int count = 0;
    int capacity = 0;
    bool failed = false;
};

bool grow(Positions& p, int capacity)
{
    auto* bigger = static_cast<float*>(Mem_realloc(p.xyz, sizeof(float) * 3 * static_cast<size_t>(capacity)));
    if (!bigger)
        return false;
    p.xyz = bigger;
    p.capacity = capacity;
    return true;
}

int reserve(void* data, int count)
{
    auto& p = *static_cast<Positions*>(data);
    // A count of zero or less still reserves one vertex, so the realloc size is never zero.
    return grow(p, count > 0 ? count : 1) ? 1 : 0;
}

void vertex(void* data, const ShadeWalkVertex* v)
{
    auto& p = *static_cast<Positions*>(data);
    if (p.failed)
        return;
    // Growth adds 1000 up to a capacity of 1000 and doubles beyond: 0 becomes 1000, 1000 becomes
    // 2000, and 2000 becomes 4000. After a failure the array keeps what it held, and later
    // vertices are dropped.
    if (p.count == p.capacity && !grow(p, p.capacity + (p.capacity > 1000 ? p.capacity : 1000))) {
        Report_err("can't alloc vertex-list for %d vertices !!!\n", p.count + 1);
        p.failed = true;
        return;
    }
    for (int k = 0; k < 3; ++k)
        p.xyz[3 * p.count + k] = v->position[k];
    ++p.count;
}

void corner(TextLine& t, int code, const float* p)
{
    // Group code n carries x, n + 10 carries y and n + 20 carries z, so the first corner of a face
    // uses 10, 20 and 30.
    t.d(code).str("\n").g(p[0]).str("\n").d(code + 10).str("\n").g(p[1]).str("\n");
    t.d(code + 20).str("\n").g(p[2]).str("\n");
}

// The corners of a face the triangle pass hands on; NULL when one of them
// is not a vertex of the write.
bool corners_of(const Positions& p, const ShadeFace* f, const float* out[3])
{
    for (int k = 0; k < 3; ++k) {
        // A negative index, or one past the vertices stored (as after a failed growth), drops the
        // face from both triangle passes.
        if (f->v[k] < 0 || f->v[k] >= p.count)
            return false;
        out[k] = &p.xyz[3 * f->v[k]];
    }
    return true;
}

struct FaceSink {
    Positions* positions;
    FILE* out;
    long long faces = 0;
};

void face(void* data, const ShadeFace* f, const ShadeWalkState* s)
{
    auto& sink = *static_cast<FaceSink*>(data);
    const float* c[3];
    if (!corners_of(*sink.positions, f, c))
        return;
    ++sink.faces;
    TextLine t;
    t.str("0\n3DFACE\n8\n").str(s->surface && s->surface[0] ? s->surface : "Default").str("\n");
    corner(t, 10, c[0]);
    corner(t, 11, c[1]);
    corner(t, 12, c[2]);
    corner(t, 13, c[2]);
    t.write(sink.out);
}

// The box of the faces a triangle pass hands on.
struct Extents {
    const Positions* positions;
    float min[3] = {kFar, kFar, kFar};
    float max[3] = {-kFar, -kFar, -kFar};
};

void extend(void* data, const ShadeFace* f, const ShadeWalkState*)
{
    auto& e = *static_cast<Extents*>(data);
    const float* c[3];
    if (!corners_of(*e.positions, f, c))
        return;
    for (const float* p : c)
        for (int k = 0; k < 3; ++k) {
            e.min[k] = std::min(e.min[k], p[k]);
            e.max[k] = std::max(e.max[k], p[k]);
        }
}

// The header with the extents given; an axis thinner than 1e-8 (none: no
// face) spans -0.5 to 0.5.
void header_write(const float* given_min, const float* given_max, FILE* file)
{
    float min[3], max[3];
    for (int k = 0; k < 3; ++k) {
        // Written as a negated >= so that a NaN difference also counts as thin.
        const bool thin = !(given_max[k] - given_min[k] >= 1e-8f);
        min[k] = thin ? -0.5f : given_min[k];
        max[k] = thin ? 0.5f : given_max[k];
    }
    const float origin[3] = {0, 0, 0};
    TextLine t;
    t.str("999\nDXF created from sylvo\n0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1006\n9\n$INSBASE\n");
    corner(t, 10, origin);
    t.str("9\n$EXTMIN\n");
    corner(t, 10, min);
    t.str("9\n$EXTMAX\n");
    corner(t, 10, max);
    t.str("0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");
    t.write(file);
}

} // namespace

void ExportDXF_header_write(cro_object* root, FILE* file)
{
    float min[3], max[3];
    TreeBounds(cro_root_get(root), min, max);
    header_write(min, max, file);
}

int ExportDXF_write(cro_object* root, FILE* file)
{
    int points = 0, triangles = 0;
    ExportTreeCounts(cro_root_get(root), &points, &triangles);
    Positions positions;
    ShadeTarget target{};
    target.data = &positions;
    target.options = SHADE_TEXTURE_BY_NAME | SHADE_NORMALS_CHECKED;
    target.reserve = reserve;
    target.vertex = vertex;
    int ok = Shade_vertices_traverse(root, &target, points);
    ok = ok && !positions.failed;
    // The extents are those of the faces written: a pass that only
    // measures them (and tells nothing it leaves out) comes first.
    Extents extents{&positions};
    if (ok) {
        // The same target serves all three passes; only data and face change between them.
        target.data = &extents;
        target.face = extend;
        ExportCountingRun([&] { return Shade_triangles_traverse(root, &target); });
    }
    // When the vertex pass failed, the extents were never measured, so the header gets the
    // -0.5..0.5 box.
    header_write(extents.min, extents.max, file);
    if (ok) {
        FaceSink sink{&positions, file};
        target.data = &sink;
        target.face = face;
        Shade_triangles_traverse(root, &target);
        ExportFaceCountAdd(sink.faces);
    }
    std::fputs("0\nENDSEC\n0\nEOF\n\n", file);
    Mem_free(positions.xyz);
    return ok;
}
