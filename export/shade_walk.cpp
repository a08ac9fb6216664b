/*
 * Feeds a ShadeTarget's callbacks from two walks of the same tree. The vertex pass numbers and
 * emits every ring point and import-mesh vertex with its placed position, normal, texture and edge
 * coordinates; each use of a registered scene emits a fresh copy of the scene's vertices. The
 * triangle pass walks the tree again and turns stored triangles and mesh faces into faces indexed
 * into those numbers, shifted for each copy, and tells the target of surface, texture, material,
 * group, user value and time changes and of scene begins, ends and placements. Both passes share
 * the file-wide state g, so Shade_vertices_traverse must run before Shade_triangles_traverse,
 * which reads the indices the vertex pass recorded.
 */
#include "export/shade_walk.h"

#include "export/export_mesh.h"
#include "export/export_run.h"
#include "export/scene_text.h"
#include "generate/embedded_age.h"
#include "geometry/scene_walk.h"
#include "geometry/tube_geometry.h"
#include "report/report.h"
#include "runtime/gfx.h"
#include "runtime/matrix.h"
#include "runtime/mesh.h"
#include "runtime/mesh_import.h"
#include "runtime/node_transform.h"
#include "runtime/primitive.h"
#include "runtime/scene_registry.h"
#include "runtime/tube.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// A vertex index and a texture-coordinate index, kept apart because seam texcoords advance the
// second alone; -1 means not recorded.
struct Index {
    int vertex = -1;
    int tex = -1;
};

// What the vertex pass hands down a node's subtree.
struct VFrame {
    // v is the running third texture coordinate, advanced ring by ring; u_scale and v_scale are
    // reciprocals of the node's texture scales; u_offset is subtracted from the first coordinate.
    float v, u_scale, v_scale, u_offset;
    // Render flags in effect; kDiscMapping and kTextureReset are the bits tested here.
    int flags;
    const char* material; // current material name
    const char* texture;  // current texture file
};

// State of the passes; the recorded indices outlive a vertex pass.
struct Walk {
    // The target of the pass in progress; set by the traverse entry points and reset to null when
    // they end.
    const ShadeTarget* t = nullptr;
    // Count of vertices emitted so far, which is also the index the next vertex gets; texcoords
    // counts the same way.
    int vertices = 0;
    int texcoords = 0;
    // True inside a use's copy; then points, meshes, seam_counts and scenes are left as the first,
    // un-copied walk recorded them.
    bool expanding = false;
    // When set, instance places every position, normal and edge vector the vertex pass emits.
    bool has_instance = false;
    M4 instance;
    // Vertex and texcoord index of each ring point, as met outside any copy; the triangle pass
    // looks corners up here.
    std::unordered_map<const TubePoint*, Index> points;
    std::unordered_map<const cro_object*, Index> scenes; // first vertex of a first use
    // First vertex of each copy a further use made, in the order met.
    std::unordered_map<const cro_object*, std::vector<Index>> uses;
    // How many times the triangle pass has met each use, so that the n-th meeting takes the n-th
    // copy recorded in uses.
    std::unordered_map<const cro_object*, size_t> uses_met; // triangle pass: copies met so far
    // Keyed by the first point of a ring whose last point closes it; handed to the target as a
    // face's ring_points[1].
    std::unordered_map<const TubePoint*, int> seam_counts; // first point of a closed ring: its count
    // The vertex index mesh item 1 of an import got; item 0 is never emitted.
    std::unordered_map<const cro_object*, int> meshes;   // vertex base of an import
    // Vertices that held a number out of range (handed on as zeros): no
    // triangle uses them.
    std::vector<uint8_t> bad;
    // triangle pass
    ShadeWalkState state{};
    // Holds SHADE_FACE_ONE_SIDED while a culling flag above calls for it.
    int face_flags = 0;
    bool shadow = false;
    // Sources whose SHADE_SCENE_BEGIN was sent, so later uses may be sent as placements instead of
    // copies.
    std::unordered_set<const cro_object*> begun; // first uses the triangle pass has begun
};
// The one state both passes share; every entry point below resets the parts it owns.
Walk g;

// Bit of VFrame::flags choosing disc mapping: ring points get coordinates on a circle instead of
// along the ring.
constexpr int kDiscMapping = 0x80;
// Bit of VFrame::flags that resets the texture shifts even when a node keeps the current material.
constexpr int kTextureReset = 0x2000;

const char* named(const char* s)
{
    // An empty name is treated like none.
    return s && s[0] ? s : nullptr;
}

bool is_gfx(const cro_object* o)
{
    return (o->kind & CRO_KIND_GFX) != 0;
}

// The age record of an embedded child ("Base|AG|GFX|EMB|..."); its birth
// number is the user value of what lies below it.
const EMB_Age* embedded_age(cro_object* o)
{
    // sizeof minus one drops the terminating NUL, so strncmp tests the path as a prefix.
    static const char kPath[] = "Base|AG|GFX|EMB";
    if (!o->path || std::strncmp(o->path, kPath, sizeof kPath - 1) != 0)
        return nullptr;
    return emb_age_record(o);
}

const SceneObject* scene_of(const cro_object* o)
{
    // Only non-GFX nodes carrying the scene kind bit are taken as SceneObject.
    return (!is_gfx(o) && (o->kind & CRO_KIND_SCENE)) ? reinterpret_cast<const SceneObject*>(o) : nullptr;
}

cro_object* first_use_of(cro_object* use)
{
    const SceneObject* s = scene_of(use);
    // Looks the use's name up in the registry of the use's tree root; null for nodes that are not
    // scenes.
    return s ? RegistryFind(cro_root_get(use), s->name) : nullptr;
}

// ------------------------------------------------------------ vertex pass

// Hands on the vertex just counted; a number out of range goes as 0 (a
// normal as a unit one) and marks the vertex.
void emit(const ShadeWalkVertex& v)
{
    // Works on a copy so the caller's vertex is unchanged; zeroed values go only to the target.
    ShadeWalkVertex out = v;
    bool bad = false;
    for (float* values : {out.position, out.tex, out.second})
        if (!ExportFinite(values, 3)) {
            values[0] = values[1] = values[2] = 0.0f;
            bad = true;
        }
    // With SHADE_NORMALS_CHECKED the normal must be in range, otherwise merely finite; a failing
    // normal is replaced by kExportStandInNormal.
    const bool normal = (g.t->options & SHADE_NORMALS_CHECKED) ? ExportNormalInRange(v.normal)
                                                              : ExportFinite(v.normal, 3);
    if (!normal) {
        V3_copy(out.normal, kExportStandInNormal);
        bad = true;
    }
    if (bad) {
        // Callers bump g.vertices before calling emit, so the vertex just counted has index
        // g.vertices - 1.
        const size_t index = static_cast<size_t>(g.vertices - 1);
        // bad grows with zeros only up to the last bad vertex, so it may be shorter than the
        // vertex count.
        if (g.bad.size() <= index)
            g.bad.resize(index + 1, 0);
        g.bad[index] = 1;
    }
    if (g.t->vertex)
        g.t->vertex(g.t->data, &out);
}

bool bad_vertex(int i)
{
    // Indices past the end of bad were never marked and count as good.
    return static_cast<size_t>(i) < g.bad.size() && g.bad[static_cast<size_t>(i)];
}

void place(ShadeWalkVertex& out, const float* position, const float* normal)
{
    if (g.has_instance) {
        // Positions and normals go through the instance matrix separately, points with
        // translation, normals by the normal rule.
        M4_transform_point(out.position, g.instance, position);
        M4_transform_normal(out.normal, g.instance, normal);
    } else {
        V3_copy(out.position, position);
        V3_copy(out.normal, normal);
    }
}

// The unit sum of the ring edges before and after point j.
void second_set(float* out, const TubeRing* ring, int j, bool area)
{
    const int n = ring->count;
    const TubePoint* p = ring->points;
    float before[3] = {0, 0, 0}, after[3] = {0, 0, 0};
    if (n > 1) {
        // Without a previous point an area takes its first edge again, while a ring wraps to the
        // edge from its last point; e.g. n = 3, j = 0 gives (p0 - p2) + (p1 - p0) = p1 - p2.
        if (j > 0)
            V3_sub(before, p[j].world, p[j - 1].world);
        else if (area)
            V3_sub(before, p[1].world, p[0].world);
        else
            V3_sub(before, p[0].world, p[n - 1].world);
        // The last point of an area repeats its final edge; that of a ring has no edge after and
        // keeps a zero vector; with n = 1 both stay zero.
        if (j < n - 1)
            V3_sub(after, p[j + 1].world, p[j].world);
        else if (area)
            V3_sub(after, p[j].world, p[j - 1].world);
    }
    for (int k = 0; k < 3; ++k)
        out[k] = before[k] + after[k];
    // The sum is placed as a direction, before it is normalised.
    if (g.has_instance) {
        float d[3];
        M4_transform_vector(d, g.instance, out);
        V3_copy(out, d);
    }
    V3_normalize(out);
}

void ring_vertices(const TubeRing* ring, const VFrame& f, float v_scale, bool area)
{
    const int n = ring->count;
    // Disc mapping turns (c, d) about the centre point by point.
    float c = 0.0f, d = 0.5f;
    const float step = 6.2831855f / static_cast<float>(n > 0 ? n : 1);
    const float cs = std::cos(step), sn = std::sin(step);
    for (int j = 0; j < n; ++j) {
        const TubePoint& p = ring->points[j];
        ShadeWalkVertex out{};
        // Without disc mapping the first coordinate follows the point's parameter t along the ring
        // and the second is its local y.
        if (!(f.flags & kDiscMapping)) {
            out.tex[0] = f.u_scale * p.t - f.u_offset;
            out.tex[1] = p.position[1];
        } else if (n == 1) {
            out.tex[0] = 0.5f;
            out.tex[1] = 0.0f;
        } else {
            out.tex[0] = f.u_scale * c - f.u_offset;
            out.tex[1] = f.u_scale * d - f.u_offset;
            const float c2 = c * cs + d * sn, d2 = d * cs - c * sn;
            c = c2;
            d = d2;
        }
        out.tex[2] = f.v;
        place(out, p.world, p.normal);
        second_set(out.second, ring, j, area);
        // Only the first walk records the point, so copies index through the source's numbers plus
        // a shift.
        if (!g.expanding)
            g.points[&p] = Index{g.vertices, g.texcoords};
        ++g.vertices;
        ++g.texcoords;
        emit(out);
    }
    (void)v_scale;
    // The closing flag on the last point marks a closed ring.
    const bool seam = n > 0 && (ring->points[n - 1].ring_flags & TUBE_POINT_CLOSING);
    if (seam && !g.expanding)
        g.seam_counts[&ring->points[0]] = n;
    // The seam texcoord is sent without a vertex, so only texcoords advances and the two counts
    // drift apart from here on.
    if ((g.t->options & SHADE_SEAM_TEXCOORD) && seam) {
        if (g.t->seam_texcoord)
            g.t->seam_texcoord(g.t->data, -f.u_offset, f.v);
        ++g.texcoords;
    }
}

void mesh_vertices(const cro_object* o, const Mesh* mesh, const VFrame& f)
{
    M4 m;
    // Placed in the current instance when one is set.
    ExportMeshMatrix(o, g.has_instance ? g.instance : nullptr, m);
    std::vector<ExportMeshVertex> placed;
    ExportMeshPlace(mesh, m, placed);
    if (!g.expanding)
        g.meshes[o] = g.vertices;
    // Mesh vertex indices start at 1; item 0 is skipped and placed shares the mesh's numbering.
    for (int i = 1; i < mesh->vertices->count; ++i) {
        const MeshVertex& r = mesh->vertices->items[i];
        ShadeWalkVertex out{};
        V3_copy(out.position, placed[static_cast<size_t>(i)].position);
        V3_copy(out.normal, placed[static_cast<size_t>(i)].normal);
        // Disc mapping takes texture coordinates from the vertex position, otherwise from its
        // stored texcoord, with the third coordinate scaled and added to the running v.
        if (f.flags & kDiscMapping) {
            out.tex[0] = f.u_scale * r.position[0] - f.u_offset;
            out.tex[1] = f.u_scale * r.position[1] - f.u_offset;
            out.tex[2] = r.position[2];
        } else {
            out.tex[0] = f.u_scale * r.texcoord[0] - f.u_offset;
            out.tex[1] = r.position[1];
            out.tex[2] = r.texcoord[1] * f.v_scale + f.v;
        }
        ++g.vertices;
        ++g.texcoords;
        emit(out);
    }
}

// The texture state a GFX node restarts (its material and texture file).
void texture_restart(const cro_object* o, VFrame& f)
{
    // A node with neither a material name nor a texture file leaves the frame as it is.
    const GFX_ext* x = GFX_get(o);
    const char* m = named(x->material_name);
    const char* t = named(x->texture);
    if (!m && !t)
        return;
    // A material name equal to the current one does not restart the material by itself.
    bool take = m && !(f.material && std::strcmp(m, f.material) == 0);
    // As it always has, the file is compared with the current material.
    if (!take && t && !(f.material && std::strcmp(t, f.material) == 0))
        take = true;
    if (!take) {
        // Kept material: only with kTextureReset do the shifts restart.
        if (f.flags & kTextureReset) {
            f.u_offset = x->tex_shift_s;
            f.v = -x->tex_shift_t;
        }
        return;
    }
    // The texture file stands in as material name when the node has no name.
    f.material = m ? m : t;
    // Same texture file as before, or none: material restarts but offsets and flags stay.
    if (!t || (f.texture && std::strcmp(t, f.texture) == 0))
        return;
    f.u_offset = x->tex_shift_s;
    f.v = -x->tex_shift_t;
    // New texture file: shifts and flags restart from the node, flags read as a signed 16-bit
    // value with two bits cleared.
    f.flags = static_cast<int16_t>(x->render_flags) & ~(0x400 | 0x800);
    f.texture = t;
}

void vertex_walk(cro_object* root, const VFrame& start);

void expand_vertices(cro_object* use, const VFrame& f)
{
    cro_object* target = first_use_of(use);
    // An unknown name or a failed lock adds no vertices for this use.
    if (!target || !SceneLock(target))
        return;
    const bool had = g.has_instance;
    M4 saved;
    M4_copy(saved, g.instance);
    M4 placement;
    // The use's placement is combined with the instance already in effect, if any, and replaces it
    // for the copy.
    SceneReferencePlacement(use, target, had ? saved : nullptr, placement);
    M4_copy(g.instance, placement);
    g.has_instance = true;
    const bool expanding = g.expanding;
    g.expanding = true;
    // The copy walks the scene's children, not the registered node itself, with the frame the use
    // was met in.
    for (int i = 0; i < target->child_count; ++i)
        if (cro_object* c = target->children[i].child)
            vertex_walk(c, f);
    // Instance and expanding are put back so that siblings after the use are placed as before.
    g.expanding = expanding;
    g.has_instance = had;
    M4_copy(g.instance, saved);
    SceneUnlock(target);
}

void vertex_walk(cro_object* root, const VFrame& start)
{
    struct Frame {
        VFrame f;
        cro_object* locked;
    };
    std::vector<Frame> stack;
    cro_walk(
        root,
        [&](cro_object* o) {
            // Each node starts from a copy of its parent's frame, so what it changes reaches only
            // its own subtree.
            Frame fr{stack.empty() ? start : stack.back().f, nullptr};
            stack.push_back(fr);
            VFrame& f = stack.back().f;
            if (is_gfx(o)) {
                const GFX_ext* x = GFX_get(o);
                // A zero texture scale keeps the inherited reciprocal rather than dividing by
                // zero.
                if (x->tex_scale_s != 0)
                    f.u_scale = 1.0f / x->tex_scale_s;
                if (x->tex_scale_t != 0)
                    f.v_scale = 1.0f / x->tex_scale_t;
                texture_restart(o, f);
                // Prune imports emit nothing and their subtree is skipped.
                if (ExportIsPrune(o))
                    return false;
                if (const Mesh* mesh = ExportMeshOf(o))
                    mesh_vertices(o, mesh, f);
                if (o->kind & CRO_KIND_POINTS) {
                    // Texture divisions split v_scale; e.g. v_scale 1 and 4 divisions with ring
                    // weights 2 advance v by 0.5 per ring.
                    if (const float steps = PrimitiveTextureDivisions(o); steps != 0)
                        f.v_scale /= steps;
                    const bool area = (o->kind & CRO_KIND_AREA) != 0;
                    PointsEachRing(o, [&](TubeRing* ring) {
                        const float length = ring->weight;
                        ring_vertices(ring, f, f.v_scale * length, area);
                        // Empty rings do not advance v.
                        if (ring->count > 0)
                            f.v += f.v_scale * length;
                    });
                }
                return true;
            }
            if (const SceneObject* s = scene_of(o)) {
                if (s->reg_flags & REG_REFERENCE) {
                    // The copy's first indices are pushed before the expansion, once per meeting,
                    // even when the expansion then emits nothing.
                    g.uses[o].push_back(Index{g.vertices, g.texcoords});
                    const VFrame here = f;
                    expand_vertices(o, here);
                    return true; // its own children as well
                }
                if (s->reg_flags & REG_SOURCE) {
                    // A source keeps the indices of its first un-copied meeting; expand_triangles
                    // shifts copies from them.
                    if (!g.expanding && !g.scenes.count(o))
                        g.scenes[o] = Index{g.vertices, g.texcoords};
                    // A source that cannot be locked is skipped with its subtree; one that is
                    // locked stays so until its leave callback.
                    if (!SceneLock(o))
                        return false;
                    stack.back().locked = o;
                }
                return true;
            }
            // A view node with a view matrix from the target places its children in that matrix
            // alone, not combined with the current instance.
            if ((o->kind & CRO_KIND_GLVIEW) && g.t->view_matrix) {
                M4 m;
                if (g.t->view_matrix(g.t->data, o, m)) {
                    const bool had = g.has_instance;
                    M4 saved;
                    M4_copy(saved, g.instance);
                    M4_copy(g.instance, m);
                    g.has_instance = true;
                    const VFrame here = f;
                    for (int i = 0; i < o->child_count; ++i)
                        if (cro_object* c = o->children[i].child)
                            vertex_walk(c, here);
                    g.has_instance = had;
                    M4_copy(g.instance, saved);
                    // Its children were walked by the nested calls above, so the outer walk does
                    // not go below it.
                    return false;
                }
            }
            return true;
        },
        [&](cro_object*) {
            // Unlocks any source locked on entry before its frame is dropped.
            if (stack.back().locked)
                SceneUnlock(stack.back().locked);
            stack.pop_back();
        });
}

// ------------------------------------------------------------ triangle pass

void changed(unsigned what)
{
    // Nothing is sent for an empty change set or when the target has no changed callback.
    if (what && g.t->changed)
        g.t->changed(g.t->data, what, &g.state);
}

void* resolve(ShadeNameKind kind, const char** name, cro_object* node)
{
    // The name is passed by address so the target may replace it; callers keep the replaced name.
    return g.t->resolve ? g.t->resolve(g.t->data, kind, name, node) : nullptr;
}

void face(const ShadeFace& f)
{
    // Corner indices outside the counted vertices are dropped without being counted.
    for (int k = 0; k < 3; ++k)
        if (f.v[k] < 0 || f.v[k] >= g.vertices)
            return; // corners the vertex pass did not record
    // A face on a vertex marked bad is left out and counted.
    if (bad_vertex(f.v[0]) || bad_vertex(f.v[1]) || bad_vertex(f.v[2])) {
        ExportLeftOutAdd(1);
        return;
    }
    if (g.t->face)
        g.t->face(g.t->data, &f, &g.state);
}

void ring_triangles(const TubeRing* ring, int a, int b)
{
    const int n = ring->count;
    for (int j = 0; j < n; ++j) {
        const TubePoint* p = &ring->points[j];
        // The next point along the ring, wrapping from the last to the first.
        const TubePoint* succ = &ring->points[(j + 1) % n];
        for (int k = 0; k < p->triangle_count; ++k) {
            const TubeTriangle& tri = p->triangles[k];
            // A stored triangle has p as its first corner and b, c as the other two; missing ones
            // skip it.
            const TubePoint* pa = tri.b;
            const TubePoint* pb = tri.c;
            if (!pa || !pb)
                continue;
            ShadeFace f{};
            f.flags = static_cast<uint16_t>(g.face_flags | (g.shadow ? SHADE_FACE_SHADOW : 0));
            if (n == 1)
                f.flags |= SHADE_FACE_SINGLE;
            if (pa->ring_flags & TUBE_POINT_SINGLE)
                f.flags |= SHADE_FACE_POLE_A;
            const bool a_seam = pa->ring_flags & TUBE_POINT_CLOSING;
            if (a_seam && j == 0)
                f.flags |= SHADE_FACE_SEAM_P;
            // Marks the B seam when A closes a ring and B is not p's successor, or when B is the
            // successor and p itself closes the ring.
            if ((a_seam && pb != succ) || (pb == succ && (p->ring_flags & TUBE_POINT_CLOSING)))
                f.flags |= SHADE_FACE_SEAM_B;
            if (p->shade_flags & TUBE_POINT_FLAT)
                f.flags |= SHADE_FACE_FLAT;
            const TubePoint* corner[3] = {p, pa, pb};
            bool known = true;
            for (int c = 0; c < 3; ++c) {
                auto it = g.points.find(corner[c]);
                known = known && it != g.points.end();
                // Once one corner is unknown, known stays false and the iterator is no longer
                // read; faces with any unknown corner are skipped.
                f.v[c] = known ? a + it->second.vertex : -1;
                f.t[c] = known ? b + it->second.tex : -1;
            }
            if (!known)
                continue;
            f.ring_points[0] = n;
            auto stored = g.seam_counts.find(pb);
            // Zero unless B is the first point of a closed ring, then that ring's point count.
            f.ring_points[1] = stored == g.seam_counts.end() ? 0 : stored->second;
            face(f);
        }
    }
}

void mesh_triangles(const cro_object* o, const Mesh* mesh, int a, int b)
{
    // An import without a vertex base never emitted vertices and gets no faces.
    auto it = g.meshes.find(o);
    if (it == g.meshes.end())
        return;
    for (int i = 0; i < mesh->faces->count; ++i) {
        const MeshFace& mf = mesh->faces->items[i];
        ShadeFace f{};
        // Mesh faces keep only the one-sided and shadow bits of the ring face flags.
        f.flags = static_cast<uint16_t>((g.face_flags & SHADE_FACE_ONE_SIDED) | (g.shadow ? SHADE_FACE_SHADOW : 0));
        for (int c = 0; c < 3; ++c) {
            // The base is the index of mesh item 1, hence the minus one: base 10 puts mesh vertex
            // 1 at 10 and vertex 3 at 12, before the copy shift a.
            f.v[c] = it->second + mf.vertex[c] + a - 1;
            f.t[c] = it->second + mf.vertex[c] + b - 1;
        }
        face(f);
    }
}

void triangle_walk(cro_object* root, int a, int b);

// A node's surfaces, texture and material, as the state takes them.
unsigned take_names(cro_object* o)
{
    unsigned what = 0;
    const GFX_ext* x = GFX_get(o);
    const unsigned opt = g.t->options;
    const char* material_name = named(x->material_name);
    // With SHADE_TEXTURE_BY_NAME the material name is the texture, taken when its pointer differs
    // from the current texture; otherwise SHADE_TEXTURE_BY_FILE uses the texture file.
    if ((opt & SHADE_TEXTURE_BY_NAME) && material_name && material_name != g.state.texture) {
        const char* name = material_name;
        g.state.texture_handle = resolve(SHADE_TEXTURE, &name, o);
        g.state.texture = name;
        what |= SHADE_CHANGED_TEXTURE;
    } else if ((opt & SHADE_TEXTURE_BY_FILE) && named(x->texture)) {
        const char* name = x->texture;
        g.state.texture_handle = resolve(SHADE_TEXTURE_FILE, &name, o);
        if (!SceneText_same(name, g.state.texture))
            what |= SHADE_CHANGED_TEXTURE;
        g.state.texture = name;
    }
    // A node with a material of its own resolves its surface from the name "Default" and becomes
    // the state's node.
    if (x->material) {
        const char* name = "Default";
        g.state.surface_handle = resolve(SHADE_MATERIAL, &name, o);
        if (x->material != g.state.material)
            what |= SHADE_CHANGED_MATERIAL;
        g.state.material = x->material;
        g.state.node = o;
        if (!SceneText_same(name, g.state.surface))
            what |= SHADE_CHANGED_SURFACE;
        g.state.surface = name;
    }
    const char* surface = named(x->export_material);
    const char* pick = nullptr;
    // An export surface that is none or "Default" gives way to the draw material, unless that too
    // is "Default" or already current.
    if (!surface || std::strcmp(surface, "Default") == 0) {
        const char* high = named(x->draw_material);
        if (high && std::strcmp(high, "Default") != 0 && !SceneText_same(high, g.state.surface))
            pick = high;
    } else if (!SceneText_same(surface, g.state.surface)) {
        pick = surface;
    }
    if (pick) {
        const char* name = pick;
        g.state.surface_handle = resolve(SHADE_SURFACE, &name, o);
        g.state.surface = name;
        what |= SHADE_CHANGED_SURFACE;
    }
    // The change bits the caller sends, together with its own, in one changed call.
    return what;
}

// The state back to saved, telling the target what that changes.
void restore(const ShadeWalkState& saved)
{
    unsigned what = 0;
    if (!SceneText_same(saved.surface, g.state.surface))
        what |= SHADE_CHANGED_SURFACE;
    if (!SceneText_same(saved.texture, g.state.texture))
        what |= SHADE_CHANGED_TEXTURE;
    if (saved.material != g.state.material)
        what |= SHADE_CHANGED_MATERIAL;
    if (!SceneText_same(saved.group, g.state.group))
        what |= SHADE_CHANGED_GROUP;
    if (saved.user != g.state.user)
        what |= SHADE_CHANGED_USER;
    if (saved.local_time != g.state.local_time)
        what |= SHADE_CHANGED_TIME;
    // The whole state goes back, handles included, but the target hears only of fields whose names
    // or values differ, with SHADE_CHANGED_BACK added.
    g.state = saved;
    if (what)
        changed(what | SHADE_CHANGED_BACK);
}

void expand_triangles(cro_object* use)
{
    cro_object* target = first_use_of(use);
    auto source = target ? g.scenes.find(target) : g.scenes.end();
    // Only a scene the vertex pass met as a source has indices to shift from.
    if (!target || source == g.scenes.end())
        return; // not registered, or its scene never walked: nothing to index
    // With SHADE_PLACE_USES, a use of a scene already begun is sent as a placement of that scene
    // and copies nothing.
    if ((g.t->options & SHADE_PLACE_USES) && g.begun.count(target)) {
        if (!SceneLock(target))
            return;
        M4 m;
        SceneReferencePlacement(use, target, nullptr, m);
        if (g.t->scene)
            g.t->scene(g.t->data, SHADE_SCENE_USE, scene_of(target)->name, m);
        SceneUnlock(target);
        return;
    }
    // The copy the vertex pass made at this meeting of the use, shifted
    // from the source's own vertices.
    auto copies = g.uses.find(use);
    // The meeting count advances even when the copy cannot be used, matching one vertex-pass push
    // per meeting.
    const size_t met = g.uses_met[use]++;
    if (copies == g.uses.end() || met >= copies->second.size() || !SceneLock(target))
        return;
    // The shift from source to copy; e.g. a source starting at vertex 100 and a copy at 340 give a
    // = 240, so a point recorded as 105 becomes 345.
    const int a = copies->second[met].vertex - source->second.vertex;
    const int b = copies->second[met].tex - source->second.tex;
    const bool expanding = g.expanding;
    g.expanding = true;
    for (int i = 0; i < target->child_count; ++i)
        if (cro_object* c = target->children[i].child) {
            // Each child of the scene starts from the state at the use and is undone after it.
            const ShadeWalkState saved = g.state;
            triangle_walk(c, a, b);
            restore(saved);
        }
    g.expanding = expanding;
    SceneUnlock(target);
}

void triangle_walk(cro_object* root, int a, int b)
{
    struct Frame {
        ShadeWalkState saved;
        int face_flags;
        bool shadow;
        cro_object* locked;
        bool scene_open;
    };
    std::vector<Frame> stack;
    cro_walk(
        root,
        [&](cro_object* o) {
            // The frame saves state, face flags and shadow as the parent left them; the leave
            // callback puts them back.
            stack.push_back(Frame{g.state, g.face_flags, g.shadow, nullptr, false});
            if (is_gfx(o)) {
                const GFX_ext* x = GFX_get(o);
                // This render flag bit turns on shadow faces for the subtree; it is never turned
                // off below.
                if (x->render_flags & 0x0001)
                    g.shadow = true;
                unsigned what = 0;
                if (const char* group = named(x->group); group && !SceneText_same(group, g.state.group)) {
                    g.state.group = group;
                    what |= SHADE_CHANGED_GROUP;
                }
                // When both culling flags are set, GFX_CULL_NONE wins.
                if (x->render_flags & GFX_CULL_BACK)
                    g.face_flags |= SHADE_FACE_ONE_SIDED;
                if (x->render_flags & GFX_CULL_NONE)
                    g.face_flags &= ~SHADE_FACE_ONE_SIDED;
                // An embedded child's birth number becomes the user value of its subtree.
                if (const EMB_Age* age = embedded_age(o); age && age->number != g.state.user) {
                    g.state.user = age->number;
                    what |= SHADE_CHANGED_USER;
                }
                // Group and user changes go out together with those take_names reports, in one
                // call.
                changed(what | take_names(o));
                if (ExportIsPrune(o))
                    return false;
                if (const Mesh* mesh = ExportMeshOf(o))
                    mesh_triangles(o, mesh, a, b);
                PointsEachRing(o, [&](TubeRing* ring) { ring_triangles(ring, a, b); });
                return true;
            }
            if (const SceneObject* s = scene_of(o)) {
                if (s->reg_flags & REG_REFERENCE) {
                    expand_triangles(o);
                    return true;
                }
                if (s->reg_flags & REG_SOURCE) {
                    if (!SceneLock(o))
                        return false;
                    stack.back().locked = o;
                    // SHADE_SCENE_BEGIN goes out only for sources met outside a copy; copies send
                    // no begin or end.
                    if (!g.expanding) {
                        g.begun.insert(o);
                        stack.back().scene_open = true;
                        if (g.t->scene)
                            g.t->scene(g.t->data, SHADE_SCENE_BEGIN, s->name, nullptr);
                    }
                }
                return true;
            }
            // Entity nodes carry a float time right after their cro_object header; the target
            // hears of each change.
            if (o->path && std::strncmp(o->path, "Base|Entity", 11) == 0) {
                float time;
                std::memcpy(&time, reinterpret_cast<const char*>(o) + sizeof(cro_object), sizeof time);
                if (time != g.state.local_time) {
                    g.state.local_time = time;
                    changed(SHADE_CHANGED_TIME);
                }
            }
            return true;
        },
        [&](cro_object*) {
            Frame& f = stack.back();
            if (f.locked) {
                SceneUnlock(f.locked);
                if (f.scene_open && g.t->scene)
                    g.t->scene(g.t->data, SHADE_SCENE_END, nullptr, nullptr);
            }
            g.face_flags = f.face_flags;
            g.shadow = f.shadow;
            // Copied first, since pop_back destroys the frame f refers to.
            const ShadeWalkState saved = f.saved;
            stack.pop_back();
            restore(saved);
        });
}

} // namespace

void Shade_instance_marks_reset(cro_object*)
{
    // Clears the recorded sources and use copies, which the triangle pass needs; the node argument
    // is not read.
    g.scenes.clear();
    g.uses.clear();
}

int Shade_vertices_traverse(cro_object* root, const ShadeTarget* target, int count)
{
    g.t = target;
    g.vertices = g.texcoords = 0;
    g.expanding = false;
    g.has_instance = false;
    g.points.clear();
    g.meshes.clear();
    g.seam_counts.clear();
    g.bad.clear();
    Shade_instance_marks_reset(root);
    // The target may reserve room for count vertices; a refusal aborts the pass and returns 0.
    if (target->reserve && !target->reserve(target->data, count)) {
        Report_err("can't alloc vertex-list for %d vertices !!!\n", count);
        g.vertices = 0;
        g.points.clear();
        return 0;
    }
    // The walk starts with v and offset 0, unit scales, and no material or texture.
    const VFrame start{0.0f, 1.0f, 1.0f, 0.0f, 0x10, nullptr, nullptr};
    vertex_walk(root, start);
    g.t = nullptr;
    return 1;
}

int Shade_triangles_traverse(cro_object* root, const ShadeTarget* target)
{
    g.t = target;
    // Each triangle pass starts from an empty state at the target's start time; the indices of the
    // last vertex pass stay.
    g.state = ShadeWalkState{};
    g.state.local_time = target->start_time;
    g.face_flags = 0;
    g.shadow = false;
    g.expanding = false;
    g.begun.clear();
    g.uses_met.clear();
    triangle_walk(root, 0, 0);
    g.t = nullptr;
    // Faces left out for bad vertices are reported once, after the whole walk.
    ExportLeftOutReport();
    return 1;
}

int Shade_vertex_count()
{
    // Vertices the last vertex pass emitted; zero after a refused reservation.
    return g.vertices;
}
