/*
 * Turns one tube ring's triangles, or an imported mesh's faces, into geometry written to the
 * current RIB context. Each corner is de-duplicated into a RibVertexList keyed on all eight
 * floats, so triangles become index triples into a shared vertex array. write_gathered then counts
 * the faces, writes the material when there is any triangle, and emits either one PointsPolygons
 * mesh or, with the optimise option, bilinear patches built from triangle pairs that share an edge
 * plus the unpaired rest. The reverse-orientation and negate-texcoord options are read each time a
 * mesh is gathered or written.
 */
#include "export/rib_geometry.h"

#include "export/rib_archive_record.h"
#include "export/export_run.h"
#include "export/rib_export.h"
#include "export/rib_requests.h"
#include "export/scene_text.h"
#include "runtime/tube.h"
#include "geometry/tube_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace {

// Checks all eight floats, so that NaN vertices can be kept out of the hash index: a NaN key never
// compares equal to itself and could never be found again.
bool has_nan(const RibVertex& v)
{
    for (float f : v.position)
        if (std::isnan(f))
            return true;
    for (float f : v.normal)
        if (std::isnan(f))
            return true;
    return std::isnan(v.st[0]) || std::isnan(v.st[1]);
}

} // namespace

size_t RibVertexKeyHash::operator()(const RibVertex& v) const
{
    // FNV-style mixing with the 64-bit offset basis and prime, applied to each float's 32-bit
    // pattern in turn rather than byte by byte; hashing raw bits agrees with RibVertexKeyEqual
    // only because -0 is folded first.
    size_t h = 1469598103934665603ull;
    const auto mix = [&h](float f) {
        f += 0.0f; // -0 hashes as 0: the two compare equal
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    };
    for (float f : v.position)
        mix(f);
    for (float f : v.normal)
        mix(f);
    mix(v.st[0]);
    mix(v.st[1]);
    return h;
}

bool RibVertexKeyEqual::operator()(const RibVertex& a, const RibVertex& b) const
{
    // Float comparison, not bitwise: -0 equals 0, matching the hash, and a NaN in any field makes
    // two vertices differ.
    for (int i = 0; i < 3; ++i)
        if (a.position[i] != b.position[i] || a.normal[i] != b.normal[i])
            return false;
    return a.st[0] == b.st[0] && a.st[1] == b.st[1];
}

int ExportRIB_vertex_find_or_add(RibVertexList* list, const float* position, const float* normal, const float* st,
                                 bool* added)
{
    RibVertex v;
    std::memcpy(v.position, position, sizeof v.position);
    std::memcpy(v.normal, normal, sizeof v.normal);
    std::memcpy(v.st, st, sizeof v.st);
    // The index a new vertex gets; the list only grows, so indices already returned stay valid.
    const int next = static_cast<int>(list->vertices.size());
    // A NaN equals no vertex, itself included: it is always new and kept
    // out of the index, whose keys must equal themselves.
    if (!has_nan(v)) {
        // One lookup does both jobs: emplace stores the tentative index, or leaves the map
        // unchanged and returns the existing entry. E.g. a corner equal to vertex 1 returns 1 and
        // the list keeps its size.
        auto [it, fresh] = list->index.emplace(v, next);
        if (!fresh) {
            if (added)
                *added = false;
            return it->second;
        }
    }
    list->vertices.push_back(v);
    if (added)
        *added = true;
    return next;
}

namespace {

// One ring's mesh: vertices and triangles as index triples.
struct TriangleMesh {
    RibVertexList list;
    std::vector<RtInt> triangles; // three indices per triangle
};

// A triangle corner before de-duplication: the tube point that supplies position and normal, and
// the texture coordinates computed for it.
struct Corner {
    const TubePoint* point;
    float s, t;
};

int add(TriangleMesh& m, const Corner& c)
{
    const float st[2] = {c.s, c.t};
    return ExportRIB_vertex_find_or_add(&m.list, c.point->world, c.point->normal, st);
}

// The ring's triangles with their texture coordinates and seam rules.
void gather(TubeRing* ring, float t, float s_scale, float t_advance, TriangleMesh& m)
{
    // t0 is the texture t of this ring, t1 that of the next ring, where each triangle's b corner
    // lies.
    const float t0 = t, t1 = t + t_advance;
    const int n = ring->count;
    const bool reverse = ExportRIB_reverse_orientation_get();
    for (int i = 0; i < n; ++i) {
        const TubePoint* p = &ring->points[i];
        const TubePoint* next = &ring->points[(i + 1) % n];
        const bool point_seam = p->ring_flags & TUBE_POINT_CLOSING;
        // The first corner is this ring's point at t0; for point 0 its s may be reset to 0 below.
        Corner self{p, p->t * s_scale, t0};
        for (int k = 0; k < p->triangle_count; ++k) {
            if (!SceneText_triangle_writable(p, p->triangles[k], false)) // every corner's own normal
                continue;
            const TubePoint* b = p->triangles[k].b;
            const TubePoint* c = p->triangles[k].c;
            // A c corner that is the next point on this ring lies on this ring, so it keeps t0;
            // otherwise it sits with b on the next ring at t1.
            const bool c_next = c == next;
            Corner c2{b, b->t * s_scale, t1};
            Corner c3{c, c->t * s_scale, c_next ? t0 : t1};
            // Where b is the closing point, a c corner on the next ring and point 0's own corner
            // take s = 0. Because s is part of the vertex key, these corners become vertices of
            // their own instead of sharing those that carry the ring's s.
            if (b->ring_flags & TUBE_POINT_CLOSING) {
                if (!c_next)
                    c3.s = 0;
                if (i == 0)
                    self.s = 0;
            }
            // A seam point's neighbour on the same ring also takes s = 0.
            if (c_next && point_seam)
                c3.s = 0;
            const RtInt a = add(m, self), bi = add(m, c2), ci = add(m, c3);
            // Reversing swaps the first and third corners, flipping the winding while b stays in
            // the middle.
            const RtInt tri[3] = {reverse ? ci : a, bi, reverse ? a : ci};
            m.triangles.insert(m.triangles.end(), tri, tri + 3);
        }
    }
}

// Values of the vertices named by `order`, t written as 1 - t with the option.
struct Arrays {
    std::vector<RtFloat> p, n, st;
};

Arrays arrays_of(const std::vector<RibVertex>& vertices, const std::vector<RtInt>& order)
{
    // Read once per call, so every vertex of one mesh uses the same t convention; e.g. t 0.25 is
    // written as 0.75.
    const bool negate = ExportRIB_negate_texcoord_get();
    Arrays a;
    a.p.reserve(order.size() * 3);
    a.n.reserve(order.size() * 3);
    a.st.reserve(order.size() * 2);
    // Each entry of order yields one output vertex, repeats included; write_patch relies on this
    // to give its four corners in patch order.
    for (RtInt i : order) {
        const RibVertex& v = vertices[static_cast<size_t>(i)];
        a.p.insert(a.p.end(), v.position, v.position + 3);
        a.n.insert(a.n.end(), v.normal, v.normal + 3);
        a.st.push_back(v.st[0]);
        a.st.push_back(negate ? 1 - v.st[1] : v.st[1]);
    }
    return a;
}

std::vector<RtInt> all_of(size_t n)
{
    std::vector<RtInt> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<RtInt>(i);
    return order;
}

void points_polygons(const std::vector<RtInt>& triangles, const Arrays& a)
{
    // Every face is a triangle, so each face count is 3. RiPointsPolygonsV derives the vertex
    // count from the largest index, which matches the arrays because every listed vertex is used
    // by some triangle.
    const RtInt count = static_cast<RtInt>(triangles.size() / 3);
    const std::vector<RtInt> threes(static_cast<size_t>(count), 3);
    const RtToken tokens[] = {RI_P, RI_N, RI_ST};
    const RtPointer values[] = {a.p.data(), a.n.data(), a.st.data()};
    RiPointsPolygonsV(count, threes.data(), triangles.data(), 3, tokens, values);
}

void write_mesh(const TriangleMesh& m)
{
    // An empty mesh writes nothing, consistent with write_gathered skipping the material.
    if (m.triangles.empty())
        return;
    points_polygons(m.triangles, arrays_of(m.list.vertices, all_of(m.list.vertices.size())));
}

// The distinct vertex indices two triangles share, in a's order.
int shared(const RtInt* a, const RtInt* b, RtInt out[3])
{
    // Only distinct shared indices are collected, so a triangle with a repeated index is not
    // counted twice.
    int k = 0;
    for (int i = 0; i < 3; ++i)
        if ((a[i] == b[0] || a[i] == b[1] || a[i] == b[2]) && std::find(out, out + k, a[i]) == out + k)
            out[k++] = a[i];
    return k;
}

// Falls back to corner 0 when no corner differs from both, as in a degenerate triangle.
RtInt other(const RtInt* tri, RtInt s0, RtInt s1)
{
    for (int i = 0; i < 3; ++i)
        if (tri[i] != s0 && tri[i] != s1)
            return tri[i];
    return tri[0];
}

// The first unpaired triangle after none other that shares exactly two
// vertices with triangle i, or -1. Candidates come from the triangles on
// i's edges, so the search is not quadratic; the first in order wins, as
// a search from triangle 0 would find it.
int partner(const TriangleMesh& m, int i, const std::vector<bool>& paired,
            const std::map<std::pair<RtInt, RtInt>, std::vector<int>>& edges)
{
    // Only triangles listed under one of i's three edges can share two vertices with it.
    const RtInt* a = &m.triangles[static_cast<size_t>(i) * 3];
    int best = -1;
    for (int e = 0; e < 3; ++e) {
        const auto key = std::minmax(a[e], a[(e + 1) % 3]);
        auto it = edges.find(key);
        if (it == edges.end())
            continue;
        for (int j : it->second) {
            // Skipping j >= best keeps the lowest-indexed match across all three edge lists, since
            // a triangle can appear under more than one of them.
            if (j == i || paired[static_cast<size_t>(j)] || (best >= 0 && j >= best))
                continue;
            RtInt common[3];
            if (shared(a, &m.triangles[static_cast<size_t>(j) * 3], common) == 2)
                best = j;
        }
    }
    return best;
}

void write_patch(const TriangleMesh& m, const RtInt* a, const RtInt* b)
{
    RtInt common[3];
    shared(a, b, common);
    // The shared edge becomes the patch's diagonal: its ends are corners 0 and 3 and the two
    // unshared corners are 1 and 2, so the quad is the two triangles joined along that edge.
    const std::vector<RtInt> corners = {common[0], other(b, common[0], common[1]), other(a, common[0], common[1]),
                                        common[1]};
    const Arrays v = arrays_of(m.list.vertices, corners);
    RiPatch(RI_BILINEAR, RI_P, v.p.data(), RI_N, v.n.data(), RI_ST, v.st.data(), RI_NULL);
}

// The triangles nobody paired, over their own compacted vertices.
void write_left_over(const TriangleMesh& m, const std::vector<int>& left)
{
    if (left.empty())
        return;
    std::vector<RtInt> order, renumbered;
    // Maps an index of the full vertex list to its place in order, so each vertex is written once.
    std::unordered_map<RtInt, RtInt> seen;
    for (int i : left)
        for (int k = 0; k < 3; ++k) {
            const RtInt v = m.triangles[static_cast<size_t>(i) * 3 + static_cast<size_t>(k)];
            auto [it, fresh] = seen.emplace(v, static_cast<RtInt>(order.size()));
            if (fresh)
                order.push_back(v);
            renumbered.push_back(it->second);
        }
    const Arrays a = arrays_of(m.list.vertices, order);
    // Several triangles go out as one PointsPolygons; the renumbered indices start at 0, so the
    // vertex count derived from them matches the compacted arrays.
    if (left.size() > 1) {
        points_polygons(renumbered, a);
        return;
    }
    RiPolygon(3, RI_P, a.p.data(), RI_N, a.n.data(), RI_ST, a.st.data(), RI_NULL);
}

void write_optimised(const TriangleMesh& m)
{
    const int count = static_cast<int>(m.triangles.size() / 3);
    // The key puts the smaller index first, so both windings of an edge meet under one key.
    std::map<std::pair<RtInt, RtInt>, std::vector<int>> edges;
    for (int i = 0; i < count; ++i)
        for (int e = 0; e < 3; ++e) {
            const RtInt* a = &m.triangles[static_cast<size_t>(i) * 3];
            edges[std::minmax(a[e], a[(e + 1) % 3])].push_back(i);
        }
    std::vector<bool> paired(static_cast<size_t>(count), false);
    int patches = 0;
    // Greedy in triangle order: each unpaired triangle takes its lowest-indexed partner, and both
    // are then excluded from later searches.
    for (int i = 0; i < count; ++i) {
        if (paired[static_cast<size_t>(i)])
            continue;
        const int j = partner(m, i, paired, edges);
        if (j < 0)
            continue;
        paired[static_cast<size_t>(i)] = paired[static_cast<size_t>(j)] = true;
        write_patch(m, &m.triangles[static_cast<size_t>(i) * 3], &m.triangles[static_cast<size_t>(j) * 3]);
        ++patches;
    }
    std::vector<int> left;
    for (int i = 0; i < count; ++i)
        if (!paired[static_cast<size_t>(i)])
            left.push_back(i);
    write_left_over(m, left);
    // Written even when the mesh has no triangles.
    RiArchiveRecord(RI_COMMENT, " %d Triangle(s) converted to %d bilinear Patch(es), %d Triangle(s) left over", count,
                    patches, static_cast<int>(left.size()));
}

} // namespace

namespace {

void write_gathered(const TriangleMesh& m, const RibMaterial* material)
{
    // Counted before any conversion, so the total is the same with or without the optimise option.
    ExportFaceCountAdd(static_cast<long long>(m.triangles.size() / 3));
    if (!m.triangles.empty())
        ExportRIB_material_write(material);
    if (ExportRIB_optimize_get())
        write_optimised(m);
    else
        write_mesh(m);
}

} // namespace

void ExportRIB_patches_from_triangles(TubeRing* ring, const RibMaterial* material, float t, float s_scale, float t_advance)
{
    TriangleMesh m;
    gather(ring, t, s_scale, t_advance, m);
    write_gathered(m, material);
}

void ExportRIB_mesh_write(const cro_object* obj, const RibMaterial* material, float t, float s_scale, float t_scale)
{
    TriangleMesh m;
    const bool reverse = ExportRIB_reverse_orientation_get();
    // Each face's corners go through the same de-duplication as a ring's, with s from u times
    // s_scale and t from v times t_scale offset by t.
    SceneText_each_mesh_face(obj, [&](const ExportMeshVertex* const corner[3]) {
        RtInt index[3];
        for (int c = 0; c < 3; ++c) {
            const float st[2] = {corner[c]->uv[0] * s_scale, corner[c]->uv[1] * t_scale + t};
            index[c] = ExportRIB_vertex_find_or_add(&m.list, corner[c]->position, corner[c]->normal, st);
        }
        const RtInt tri[3] = {reverse ? index[2] : index[0], index[1], reverse ? index[0] : index[2]};
        m.triangles.insert(m.triangles.end(), tri, tri + 3);
    });
    write_gathered(m, material);
}

float ExportRIB_rings_write(cro_object* obj, const RibMaterial* material, float t, float s_scale, float t_scale)
{
    // t is captured by reference: each ring is written at the current t, then t moves on by that
    // ring's advance.
    PointsEachRing(obj, [&](TubeRing* ring) {
        const float advance = ring->weight * t_scale;
        ExportRIB_patches_from_triangles(ring, material, t, s_scale, advance);
        // A ring with no points leaves t unchanged for the next ring.
        if (ring->count > 0)
            t += advance;
    });
    return t;
}
