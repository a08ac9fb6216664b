/*
 * Drives one export. ExportRun collects groups and materials, numbers the used groups and offers
 * the per-material and per-group callbacks; run_passes then sends vertices and afterwards
 * triangles through the writer's callbacks, each call adapted to the shape the flags chose. A
 * vertex pass walks the scene tree, emitting ring points and mesh records. It records each point's
 * indices, tagged with a pass number, and the first indices of each scene and mesh. The face pass
 * walks the same tree, turns those indices into triangles and shifts them by a reference's offset
 * from its target for expanded instances. All state sits in the single g_run, so runs cannot
 * overlap.
 */
#include "export/export_run.h"

#include "export/export_mesh.h"
#include "report/report.h"
#include "runtime/gfx.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"
#include "runtime/object.h"
#include "runtime/primitive.h"
#include "runtime/scene_registry.h"
#include "runtime/tube.h"
#include "geometry/scene_walk.h"
#include "geometry/tube_geometry.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Vertex callback shapes, chosen once in prepare from vertex_flags. DUMMY prints a line instead of
// calling a writer.
enum class VShape { DUMMY, INDEX_SEAM, INDEX, PLAIN, PLAIN_SEAM };
// Face callback shapes. NONE means no face callback is called and no face is counted.
enum class FShape { NONE, FULL, NORMALS, SEAM, VERTICES };
enum : uint32_t { MODE_COPIED = 0x2a, SCENE_WRITTEN = 0x10 };

// The export indices of a ring point (kept in the point itself).
struct PointIndex {
    // -1 stands for no index given in this pass.
    int32_t vertex = -1;
    int32_t tex = -1;
    uint16_t seam = 0; // texture offset of the seam copy, on point 0 of a ring
};

// The first vertex and texture index written for a scene object or an import mesh. The face pass
// derives instance offsets from these.
struct SceneIndex {
    int32_t vertex = -1;
    int32_t tex = -1;
};

// One run at a time: the state of the running export.
struct Run {
    ExportDesc* d = nullptr;
    cro_object* root = nullptr;
    ExportMaterialList* materials = nullptr;
    ExportGroupList* groups = nullptr;
    ExportGroup* current = nullptr;       // grouped run
    ExportGroup* last_reported = nullptr; // flat run
    const char* group_name = nullptr;     // the name switch_group looked up last
    ExportGroup* group_found = nullptr;   // and what it found
    // Set in the face pass when a report run meets an object that names a group. It makes
    // switch_group announce again even when the group is the same.
    bool changed = false;
    bool report = false;
    // Running counts for this pass: each is the index the next vertex or coordinate receives.
    int vertices = 0;
    int texcoords = 0;
    // Placement of the scene use being expanded, or NULL at top level. It points into a matrix
    // local to the reference handler, so it is valid only during that walk.
    const float* instance = nullptr;
    // True inside an expanded reference. Indices are not recorded then, so points and meshes keep
    // the indices of their first, unexpanded writing.
    bool inside = false;
    VShape vshape = VShape::DUMMY;
    bool texcoord_on = false; // a texture-coordinate callback stays in use: separate indices
    FShape fshape = FShape::NONE;
    // Set from EXPORT_F_SEAM: the seam goes to the vertex callback as an extra coordinate instead
    // of as a copied vertex.
    bool seam_mode = false;
    uint32_t pass = 0; // names this vertex pass in the points it indexes
    // Keyed by object. Only scenes flagged as reference or source get an entry.
    std::unordered_map<const cro_object*, SceneIndex> scenes;
    std::unordered_map<const cro_object*, SceneIndex> meshes; // the first index of an import's vertices
    std::vector<ExportMeshVertex> placed; // the mesh being sent
    // Vertices and texture coordinates of this vertex pass that held a
    // number out of range (written as zeros), and the triangles left out
    // for touching one.
    std::vector<uint8_t> bad_vertex;
    std::vector<uint8_t> bad_tex;
};

Run g_run;
// -1 stands for no count kept; ExportFaceCountReset restores it.
long long g_faces_sent = -1;
long long g_left_out = 0;
// While set, ExportLeftOutAdd discards what it is given.
bool g_left_out_quiet = false;

// A group callback when one is set.
void call_group(ExportFn fn, ExportGroup* g)
{
    if (fn)
        reinterpret_cast<ExportGroupFn>(fn)(g);
}

bool grouped()
{
    // prepare sets this bit also for EXPORT_G_NO_INSTANCES.
    return g_run.d->mode & EXPORT_G_GROUPED;
}

// ------------------------------------------------------------ adapters

// A writer never prints a number out of range (an overflowed transform, a
// normal of nothing): such a value goes out as 0 (a normal as the stand-in
// unit normal) and is marked, and every triangle that uses it is left out.

void mark(std::vector<uint8_t>& marks, int index)
{
    // A negative index means no index and is ignored.
    if (index < 0)
        return;
    // Grows on demand, so the vector only spans up to the highest bad index.
    if (static_cast<size_t>(index) >= marks.size())
        marks.resize(static_cast<size_t>(index) + 1, 0);
    marks[static_cast<size_t>(index)] = 1;
}

bool marked(const std::vector<uint8_t>& marks, int index)
{
    // An index past the end was never marked.
    return index >= 0 && static_cast<size_t>(index) < marks.size() && marks[static_cast<size_t>(index)];
}

// Zeros the values out of range, marking the vertex (or coordinate) index.
void clean(float* v, int n, std::vector<uint8_t>& marks, int index)
{
    if (ExportFinite(v, n))
        return;
    for (int i = 0; i < n; ++i)
        v[i] = 0.0f;
    mark(marks, index);
}

// The same for a normal written to a file, which becomes the stand-in unit
// normal.
void clean_normal(float* v, std::vector<uint8_t>& marks, int index)
{
    if (!(g_run.d->vertex_flags & EXPORT_V_NORMALS_CHECKED)) {
        clean(v, 3, marks, index);
        return;
    }
    if (ExportNormalInRange(v))
        return;
    V3_copy(v, kExportStandInNormal);
    mark(marks, index);
}

void send_vertex(int index, const float* in_position, const float* in_normal, const float* in_tex,
                 const float* in_seam)
{
    // Only the position is scaled; the normal and texture coordinates pass unchanged.
    const float scale = g_run.d->scale;
    float position[3] = {in_position[0] * scale, in_position[1] * scale, in_position[2] * scale};
    float normal[3] = {in_normal[0], in_normal[1], in_normal[2]};
    float tex[2] = {in_tex[0], in_tex[1]};
    float seam_value[2] = {0, 0};
    // Every check marks the same bad_vertex slot, so one bad component drops every triangle that
    // uses this vertex.
    clean(position, 3, g_run.bad_vertex, index);
    clean_normal(normal, g_run.bad_vertex, index);
    clean(tex, 2, g_run.bad_vertex, index);
    const float* seam = nullptr;
    // The seam is copied and checked only when given, so callbacks receive NULL for vertices
    // without one.
    if (in_seam) {
        seam_value[0] = in_seam[0];
        seam_value[1] = in_seam[1];
        clean(seam_value, 2, g_run.bad_vertex, index);
        seam = seam_value;
    }
    ExportFn fn = g_run.d->vertex_cb;
    switch (g_run.vshape) {
    case VShape::INDEX_SEAM:
        reinterpret_cast<ExportVertexIndexSeamFn>(fn)(index, position, normal, tex, seam);
        break;
    case VShape::INDEX:
        reinterpret_cast<ExportVertexIndexFn>(fn)(index, position, normal, tex);
        break;
    case VShape::PLAIN:
        reinterpret_cast<ExportVertexFn>(fn)(position, normal, tex);
        break;
    case VShape::PLAIN_SEAM:
        reinterpret_cast<ExportVertexSeamFn>(fn)(position, normal, tex, seam);
        break;
    // Reached when no vertex callback is set: a text line is printed for each vertex.
    case VShape::DUMMY:
        Report_text(REPORT_OUT, "dummy\n");
        break;
    }
}

void send_texcoord(int index, const float* in_tex)
{
    // Off when there is no texture callback or when the vertex shape carries no separate texture
    // index.
    if (!g_run.texcoord_on)
        return;
    float tex[2] = {in_tex[0], in_tex[1]};
    clean(tex, 2, g_run.bad_tex, index);
    if (g_run.d->texcoord_flags & EXPORT_T_INDEX)
        reinterpret_cast<ExportTexIndexFn>(g_run.d->texcoord_cb)(index, tex);
    else
        reinterpret_cast<ExportTexFn>(g_run.d->texcoord_cb)(tex);
}

void send_face(const int* v, const int* t, int first_seam, int last_seam)
{
    ExportFn fn = g_run.d->face_cb;
    // Only faces that reach a callback are counted.
    if (g_run.fshape != FShape::NONE)
        ++g_faces_sent;
    switch (g_run.fshape) {
    case FShape::FULL:
        // The vertex indices double as normal indices: each vertex has its own normal.
        reinterpret_cast<ExportFaceFullFn>(fn)(v, v, t);
        break;
    case FShape::NORMALS:
        reinterpret_cast<ExportFaceNormalsFn>(fn)(v, v);
        break;
    case FShape::SEAM:
        // The middle flag is always 0, because emit_triangles computes seam copies only for the
        // first and third corners.
        reinterpret_cast<ExportFaceSeamFn>(fn)(v, first_seam, 0, last_seam);
        break;
    case FShape::VERTICES:
        reinterpret_cast<ExportFaceFn>(fn)(v);
        break;
    case FShape::NONE:
        break;
    }
}

void prepare(ExportDesc* d)
{
    // Combines the MODE_COPIED bits of the three flag words, the degenerate-drop bit and the group
    // bits into the one mode word the passes read.
    d->mode = ((d->vertex_flags | d->texcoord_flags | d->face_flags) & MODE_COPIED) |
              (d->face_flags & EXPORT_F_DROP_DEGENERATE) |
              (d->group_flags & (EXPORT_G_GROUPED | EXPORT_G_REPORT | EXPORT_G_NO_INSTANCES | EXPORT_G_PER_GROUP));
    // A run that does not expand instances is always grouped.
    if (d->mode & EXPORT_G_NO_INSTANCES)
        d->mode |= EXPORT_G_GROUPED;

    const uint32_t v = d->vertex_flags;
    bool texcoord_allowed = true;
    VShape vs = VShape::DUMMY;
    // The first matching flag wins, in this order. The seam shapes and the no-texture shapes rule
    // out a separate texture callback.
    if (v & EXPORT_V_INDEX_SEAM) {
        vs = VShape::INDEX_SEAM;
        texcoord_allowed = false;
    } else if (v & EXPORT_V_INDEX_NOTEX) {
        vs = VShape::INDEX;
        texcoord_allowed = false;
    } else if (v & (EXPORT_V_INDEX | EXPORT_V_INDEX_ALT)) {
        vs = VShape::INDEX;
    } else if (v & EXPORT_V_NOTEX) {
        vs = VShape::PLAIN;
        texcoord_allowed = false;
    } else if (v & EXPORT_V_SEAM) {
        vs = VShape::PLAIN_SEAM;
        texcoord_allowed = false;
    } else if (v & (EXPORT_V_PLAIN | EXPORT_V_PLAIN_ALT)) {
        vs = VShape::PLAIN;
    }
    g_run.vshape = d->vertex_cb ? vs : VShape::DUMMY;
    // For example, INDEX with a texture callback and EXPORT_T_INDEX gives separate texture
    // indices, while INDEX_SEAM never does.
    g_run.texcoord_on = texcoord_allowed && d->texcoord_cb && (d->texcoord_flags & (EXPORT_T_INDEX | EXPORT_T_PLAIN));

    const uint32_t f = d->face_flags;
    FShape fs = FShape::NONE;
    // As for vertices, the first matching flag wins: FULL, then NORMALS, SEAM and VERTICES.
    if (f & EXPORT_F_FULL)
        fs = FShape::FULL;
    else if (f & EXPORT_F_NORMALS)
        fs = FShape::NORMALS;
    else if (f & EXPORT_F_SEAM)
        fs = FShape::SEAM;
    else if (f & EXPORT_F_VERTICES)
        fs = FShape::VERTICES;
    g_run.fshape = d->face_cb ? fs : FShape::NONE;
    // Taken from the flag even without a face callback, so vertex emission still follows seam
    // mode.
    g_run.seam_mode = f & EXPORT_F_SEAM;
}

// ------------------------------------------------------------ passes

const char* group_of(const cro_object* o, const char* inherited)
{
    // Only graphics objects name a group. Otherwise the inherited name, or the caller's default,
    // stands.
    if (o->kind & CRO_KIND_GFX) {
        const GFX_ext* gfx = GFX_get(o);
        if (gfx->group)
            return gfx->group;
    }
    return inherited;
}

// A point's indices as this vertex pass left them: none until it gives some.
PointIndex index_of(const TubePoint* p)
{
    // A pass number from an earlier pass means the stored fields are stale.
    if (p->export_pass != g_run.pass)
        return PointIndex{};
    return PointIndex{p->export_vertex, p->export_tex, p->export_seam};
}

// The point made part of this vertex pass (its indices none yet).
TubePoint* indexed(TubePoint* p)
{
    // Resets stale fields before the caller stores one index, so fields it leaves alone read as
    // none.
    if (p->export_pass != g_run.pass) {
        p->export_pass = g_run.pass;
        p->export_vertex = -1;
        p->export_tex = -1;
        p->export_seam = 0;
    }
    return p;
}

SceneIndex scene_index(const cro_object* o)
{
    auto it = g_run.scenes.find(o);
    return it == g_run.scenes.end() ? SceneIndex{} : it->second;
}

// Ring points and scenes forget what the last run wrote.
void reset_marks(cro_object* root)
{
    // A new pass number leaves every point's indices behind (0 stands for
    // a point no pass has indexed).
    if (++g_run.pass == 0)
        g_run.pass = 1;
    // Scenes and meshes are recorded again in every vertex pass, because a grouped run restarts
    // numbering for each group.
    g_run.scenes.clear();
    g_run.meshes.clear();
    // Only a grouped vertex pass reads the marks, always after clearing
    // them here; a flat run neither reads nor sets them, and saves the
    // walk over every point.
    if (!grouped())
        return;
    // Clears TUBE_POINT_MARK on every ring point and SCENE_WRITTEN on every scene in the tree.
    cro_walk(
        root,
        [](cro_object* o) {
            PointsEachRing(o, [](TubeRing* ring) {
                for (int i = 0; i < ring->count; ++i)
                    ring->points[i].ring_flags &= static_cast<uint8_t>(~TUBE_POINT_MARK);
            });
            if (SceneObject* s = SceneGet(o))
                s->reg_flags &= static_cast<uint16_t>(~SCENE_WRITTEN);
            return true;
        },
        [](cro_object*) {});
}

// What a subtree inherits during the vertex pass.
struct TexState {
    // t is the running t coordinate and the scales are reciprocals of the object's texture scales.
    // identity is the material or texture name that last reset the shifts.
    float t, s_scale, t_scale, s_offset;
    const char* identity;
    const char* group;
};

void emit_ring(TubeRing* ring, const TexState& s)
{
    const int n = ring->count;
    if (n == 0)
        return;
    TubePoint* pts = ring->points;
    // Points of other groups that this group's triangles use are written
    // with it: the marks tell their rings.
    const bool belongs = !grouped() || std::strcmp(s.group, g_run.current->name) == 0;
    // Only the b and c corners are marked; the first corner is the point itself, which belongs
    // already.
    if (belongs && grouped())
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < pts[i].triangle_count; ++k) {
                pts[i].triangles[k].b->ring_flags |= TUBE_POINT_MARK;
                pts[i].triangles[k].c->ring_flags |= TUBE_POINT_MARK;
            }
    // A ring whose last point is TUBE_POINT_CLOSING wraps around, so its point 0 also needs a seam
    // copy at s equal to minus the offset.
    const bool seam_ring = pts[n - 1].ring_flags & TUBE_POINT_CLOSING;
    for (int i = 0; i < n; ++i) {
        TubePoint* p = &pts[i];
        // In a grouped run, a point of another group is written only when a triangle of this group
        // reaches it.
        if (!belongs && !(p->ring_flags & TUBE_POINT_MARK))
            continue;
        // For example, p->t 0.5, s_scale 2 and s_offset 0.25 give s 0.75. All points of the ring
        // share the t coordinate.
        float tex[2] = {p->t * s.s_scale - s.s_offset, s.t};
        float position[3], normal[3];
        if (g_run.instance) {
            // Instanced points are projected through the scene use's placement; normals are
            // transformed without projection.
            M4_transform_point_project(position, g_run.instance, p->world);
            M4_transform_normal(normal, g_run.instance, p->normal);
        } else {
            V3_copy(position, p->world);
            V3_copy(normal, p->normal);
        }
        const bool seam_here = i == 0 && seam_ring;
        if (!g_run.seam_mode) {
            send_vertex(g_run.vertices, position, normal, tex, nullptr);
            send_texcoord(g_run.texcoords, tex);
            // Only the unexpanded writing records indices. Instances reuse them plus an offset in
            // the face pass.
            if (!g_run.inside) {
                indexed(p)->export_vertex = g_run.vertices;
                p->export_tex = g_run.texcoords;
            }
            ++g_run.vertices;
            ++g_run.texcoords;
            // Without separate texture indices, the seam needs a whole second vertex directly
            // after point 0. emit_triangles reaches it as point 0's vertex plus 1.
            if (seam_here) {
                tex[0] = 0.0f - s.s_offset; // not -0 for no offset
                if (!g_run.texcoord_on) {
                    send_vertex(g_run.vertices, position, normal, tex, nullptr);
                    send_texcoord(g_run.texcoords, tex);
                    ++g_run.vertices;
                    ++g_run.texcoords;
                }
            }
        } else {
            const float seam[2] = {0.0f - s.s_offset, s.t};
            send_vertex(g_run.vertices, position, normal, tex, seam_here ? seam : nullptr);
            if (!g_run.inside)
                indexed(p)->export_vertex = g_run.vertices;
            ++g_run.vertices;
        }
    }
    // With separate texture indices, the seam coordinate follows the ring's own. export_seam holds
    // n, so when all n points were written the seam coordinate is point 0's texture index plus n.
    if (g_run.texcoord_on && seam_ring) {
        const float tex[2] = {0.0f - s.s_offset, s.t};
        indexed(&pts[0])->export_seam = static_cast<uint16_t>(n);
        send_texcoord(g_run.texcoords, tex);
        ++g_run.texcoords;
    }
}

// An imported mesh: every vertex record, placed where the object (and the
// scene use being expanded) shows it, with its own texture coordinate.
void emit_mesh(const cro_object* o, const Mesh* mesh, const TexState& s)
{
    // In a grouped run a mesh is written only with its own group; unlike rings, no records of
    // other groups are pulled in.
    if (grouped() && std::strcmp(s.group, g_run.current->name) != 0)
        return;
    M4 m;
    ExportMeshMatrix(o, g_run.instance, m);
    ExportMeshPlace(mesh, m, g_run.placed);
    // Records only the unexpanded writing. The face pass adds corner numbers to this base.
    if (!g_run.inside)
        g_run.meshes[o] = {g_run.vertices, g_run.texcoords};
    // Starts at 1 because placed[0] is the unused record 0.
    for (size_t i = 1; i < g_run.placed.size(); ++i) {
        const ExportMeshVertex& v = g_run.placed[i];
        // The inherited t is added after scaling, so the mesh's v coordinate continues from the
        // ring state.
        const float tex[2] = {v.uv[0] * s.s_scale - s.s_offset, v.uv[1] * s.t_scale + s.t};
        send_vertex(g_run.vertices, v.position, v.normal, tex, nullptr);
        ++g_run.vertices;
        // In seam mode no separate texture coordinates are sent, as in emit_ring.
        if (!g_run.seam_mode) {
            send_texcoord(g_run.texcoords, tex);
            ++g_run.texcoords;
        }
    }
}

void vertex_pass()
{
    // Must come first: it advances the pass number, so no point keeps an index from a previous
    // group's pass.
    reset_marks(g_run.root);
    g_run.vertices = 0;
    g_run.texcoords = 0;
    g_run.bad_vertex.clear();
    g_run.bad_tex.clear();
    g_run.instance = nullptr;
    g_run.inside = false;
    std::vector<TexState> stack;
    // Root state: no offsets, unit scales, no identity and the default group.
    stack.push_back({0, 1, 1, 0, nullptr, EXPORT_DEFAULT_GROUP});
    SceneTreeWalk(
        g_run.root, SceneTargetInRoot,
        [&](cro_object* o) {
            TexState s = stack.back();
            s.group = group_of(o, s.group);
            bool below = true;
            if (o->kind & CRO_KIND_GFX) {
                const GFX_ext* gfx = GFX_get(o);
                // A zero scale keeps the inherited one instead of dividing by zero.
                if (gfx->tex_scale_s != 0)
                    s.s_scale = 1.0f / gfx->tex_scale_s;
                if (gfx->tex_scale_t != 0)
                    s.t_scale = 1.0f / gfx->tex_scale_t;
                const char* id = gfx->material_name ? gfx->material_name : gfx->texture;
                // The shifts reset only when the material or texture name changes, so children
                // sharing their parent's identity keep its running t.
                if (id && (!s.identity || std::strcmp(id, s.identity) != 0)) {
                    s.identity = id;
                    s.s_offset = gfx->tex_shift_s;
                    s.t = 0.0f - gfx->tex_shift_t;
                }
                if (ExportIsPrune(o)) {
                    below = false;
                } else if (o->kind & CRO_KIND_POINTS) {
                    // Texture divisions shrink the t steps further; zero leaves t_scale unchanged.
                    const float length = PrimitiveTextureDivisions(o);
                    if (length != 0)
                        s.t_scale /= length;
                    PointsEachRing(o, [&](TubeRing* ring) {
                        emit_ring(ring, s);
                        // t advances by each non-empty ring's weight. For example, weight 2 with
                        // t_scale 0.25 adds 0.5 for the next ring.
                        if (ring->count > 0)
                            s.t += ring->weight * s.t_scale;
                    });
                } else if (const Mesh* mesh = ExportMeshOf(o)) {
                    emit_mesh(o, mesh, s);
                }
            } else if (ExportIsPrune(o)) {
                // Prune imports are not descended into.
                below = false;
            } else if (SceneObject* sc = SceneGet(o)) {
                // Only the first visit records a scene's start, so a scene reached again through a
                // reference keeps its first indices.
                if ((sc->reg_flags & (REG_REFERENCE | REG_SOURCE)) && !g_run.scenes.count(o))
                    g_run.scenes[o] = {g_run.vertices, g_run.texcoords};
            }
            // Pushed unconditionally, to pair with the pop in the leave callback.
            stack.push_back(s);
            return below;
        },
        [&](cro_object*) { stack.pop_back(); },
        [&](cro_object* ref, cro_object* target, auto&& walk) {
            // Saves the outer placement and nesting, so nested references compose and are restored
            // on return.
            const float* carried = g_run.instance;
            const bool was_inside = g_run.inside;
            M4 m;
            // m lives in this frame; g_run.instance points into it only while walk() runs.
            SceneReferencePlacement(ref, target, carried, m);
            g_run.instance = m;
            g_run.inside = true;
            // With EXPORT_G_NO_INSTANCES the reference's target is not walked.
            if (!(g_run.d->mode & EXPORT_G_NO_INSTANCES))
                walk();
            g_run.instance = carried;
            g_run.inside = was_inside;
        });
}

// What a subtree inherits during the face pass.
struct FaceState {
    int a, b; // vertex and texture offsets of an expanded instance
    const char* group;
};

float distance2(const float* p, const float* q)
{
    const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return dx * dx + dy * dy + dz * dz;
}

// The test uses squared distances, so epsilon is a squared length: the default 1e-4 drops
// triangles with an edge shorter than 0.01.
bool degenerate(const float* p, const float* q, const float* r)
{
    const float e = g_run.d->epsilon;
    return distance2(p, q) < e || distance2(q, r) < e || distance2(p, r) < e;
}

void switch_group(const char* name)
{
    // Consecutive rings mostly name the same group by the same text.
    if (name != g_run.group_name) {
        g_run.group_name = name;
        g_run.group_found = ExportGroupFind(g_run.groups, name);
    }
    ExportGroup* candidate = g_run.group_found;
    // Nothing to announce when the group is unchanged and no report change is pending.
    if (!g_run.changed && candidate == g_run.last_reported)
        return;
    ExportGroup* last = g_run.last_reported;
    // An end is sent only when the new group was found too, and only for a group holding
    // triangles.
    if (last && candidate && last->used)
        call_group(g_run.d->group_end_cb, last);
    if (candidate && candidate->used)
        call_group(g_run.d->group_begin_cb, candidate);
    g_run.last_reported = candidate;
    g_run.changed = false;
}

// Whether a triangle touches a vertex or coordinate written as zeros for a
// number out of range; such a triangle is counted and left out.
bool out_of_range(const int* v, const int* t, bool separate)
{
    // Texture indices matter only when they are separate; otherwise t equals v.
    for (int j = 0; j < 3; ++j)
        if (marked(g_run.bad_vertex, v[j]) || (separate && marked(g_run.bad_tex, t[j]))) {
            ExportLeftOutAdd(1);
            return true;
        }
    return false;
}

void emit_triangles(TubeRing* ring, const FaceState& s)
{
    const int n = ring->count;
    if (n == 0)
        return;
    if (grouped()) {
        if (std::strcmp(s.group, g_run.current->name) != 0)
            return;
    } else {
        switch_group(s.group);
    }
    TubePoint* pts = ring->points;
    const bool separate = g_run.texcoord_on;
    const bool marks = grouped();
    for (int i = 0; i < n; ++i) {
        TubePoint* p = &pts[i];
        // Clears the mark this group's vertex pass set, point by point.
        if (marks)
            p->ring_flags &= static_cast<uint8_t>(~TUBE_POINT_MARK);
        // Wraps to point 0 after the last point.
        const TubePoint* next = &pts[(i + 1) % n];
        for (int k = 0; k < p->triangle_count; ++k) {
            const TubePoint* c[3] = {p, p->triangles[k].b, p->triangles[k].c};
            // Degenerate triangles are dropped before their indices are looked up, and they are
            // not counted as left out.
            if ((g_run.d->mode & EXPORT_F_DROP_DEGENERATE) && degenerate(c[0]->world, c[1]->world, c[2]->world))
                continue;
            PointIndex idx[3];
            int v[3], t[3];
            for (int j = 0; j < 3; ++j) {
                idx[j] = index_of(c[j]);
                // s.a shifts the index by the instance offset. A point never indexed in this pass
                // gives -1 plus that offset.
                v[j] = idx[j].vertex + s.a;
                t[j] = separate ? idx[j].tex + s.b : v[j];
            }
            const bool seam2 = c[1]->ring_flags & TUBE_POINT_CLOSING;
            const bool third_next = c[2] == next;
            const bool closing = p->ring_flags & TUBE_POINT_CLOSING;
            if (!g_run.seam_mode) {
                // The seam copy is at tex plus export_seam with separate coordinates; otherwise it
                // is the vertex that emit_ring wrote right after point 0.
                auto seam_copy = [&](int j) {
                    if (separate) {
                        t[j] = idx[j].tex + idx[j].seam + s.b;
                    } else {
                        v[j] = idx[j].vertex + s.a + 1;
                        t[j] = v[j];
                    }
                };
                // A second corner on the closing point means the triangle crosses the seam. Its
                // third corner, unless it is the next point, takes the copy, and so does the first
                // corner when it is point 0 of a ring with more than one point.
                if (seam2) {
                    if (!third_next)
                        seam_copy(2);
                    if (i == 0 && n > 1)
                        seam_copy(0);
                }
                // A triangle from the closing point to the ring's next point, which is point 0
                // after wrapping, uses the seam copy there.
                if (third_next && closing)
                    seam_copy(2);
                if (!out_of_range(v, t, separate))
                    send_face(v, t, 0, 0);
            } else {
                // In seam mode the indices stay as they are; the writer gets flags naming which
                // corners take the seam coordinate.
                const int first_seam = seam2 && i == 0 && n > 1;
                const int last_seam = (seam2 && !third_next) || (third_next && closing);
                // false: seam mode sends no separate texture coordinates.
                if (!out_of_range(v, t, false))
                    send_face(v, t, first_seam, last_seam);
            }
        }
    }
}

// An imported mesh's faces over the vertices its vertex pass sent.
void emit_mesh_triangles(const cro_object* o, const Mesh* mesh, const FaceState& s)
{
    if (grouped()) {
        if (std::strcmp(s.group, g_run.current->name) != 0)
            return;
    } else {
        switch_group(s.group);
    }
    // A mesh missing here was not written in this pass, for example because it belongs to another
    // group.
    auto it = g_run.meshes.find(o);
    if (it == g_run.meshes.end())
        return;
    const SceneIndex base = it->second;
    const bool separate = g_run.texcoord_on;
    const bool drop_degenerate = g_run.d->mode & EXPORT_F_DROP_DEGENERATE;
    // Degeneracy is judged on the object's own placement without the instance matrix. The records
    // are placed again because g_run.placed may hold another mesh.
    if (drop_degenerate) {
        M4 m;
        ExportMeshMatrix(o, nullptr, m);
        ExportMeshPlace(mesh, m, g_run.placed);
    }
    for (int f = 0; f < ExportMeshFaceCount(mesh); ++f) {
        const int* corner = ExportMeshFaceVertices(mesh, f);
        // Faces naming records the mesh lacks are skipped without being counted as left out.
        if (!corner)
            continue;
        const auto at = [&](int c) { return g_run.placed[static_cast<size_t>(corner[c])].position; };
        if (drop_degenerate && degenerate(at(0), at(1), at(2)))
            continue;
        int v[3], t[3];
        for (int c = 0; c < 3; ++c) {
            // For example, base 100 and corner 1 give vertex 100, the index the first record was
            // sent with.
            v[c] = base.vertex + corner[c] - 1 + s.a;
            t[c] = separate ? base.tex + corner[c] - 1 + s.b : v[c];
        }
        if (!out_of_range(v, t, separate))
            send_face(v, t, 0, 0);
    }
}

void face_pass()
{
    std::vector<FaceState> stack;
    stack.push_back({0, 0, EXPORT_DEFAULT_GROUP});
    SceneTreeWalk(
        g_run.root, SceneTargetInRoot,
        [&](cro_object* o) {
            FaceState s = stack.back();
            // Only an object's own group name counts, so a report run flags a change exactly where
            // a group is named.
            const char* named = group_of(o, nullptr);
            if (named) {
                s.group = named;
                if (g_run.report)
                    g_run.changed = true;
            }
            const bool below = !ExportIsPrune(o);
            if (below && (o->kind & CRO_KIND_GFX)) {
                PointsEachRing(o, [&](TubeRing* ring) { emit_triangles(ring, s); });
                if (const Mesh* mesh = ExportMeshOf(o))
                    emit_mesh_triangles(o, mesh, s);
            }
            stack.push_back(s);
            return below;
        },
        [&](cro_object*) { stack.pop_back(); },
        [&](cro_object* ref, cro_object* target, auto&& walk) {
            // Changes the top entry in place for the target's walk, then restores it.
            FaceState& s = stack.back();
            const FaceState saved = s;
            const SceneIndex in = scene_index(ref), def = scene_index(target);
            // For example, a reference first written at vertex 500 and a target first written at
            // 120 shift the target's indices by 380, plus any outer offset.
            s.a = in.vertex - def.vertex + saved.a;
            s.b = in.tex - def.tex + saved.b;
            walk();
            s = saved;
        });
}

void run_passes()
{
    const ExportDesc* d = g_run.d;
    const bool faces = d->face_flags & EXPORT_F_ANY;
    // Each used group gets its own begin, vertex pass, face pass and end, so indices restart at 0
    // for every group.
    if (grouped()) {
        for (int i = 0; i < g_run.groups->count; ++i) {
            ExportGroup* g = g_run.groups->items[i];
            if (!g->used)
                continue;
            g_run.current = g;
            call_group(d->group_begin_cb, g);
            vertex_pass();
            if (faces)
                face_pass();
            call_group(d->group_end_cb, g);
        }
        return;
    }
    // A flat run starts with no group reported, so the first ring's group receives a begin.
    g_run.last_reported = nullptr;
    g_run.group_name = nullptr;
    g_run.group_found = nullptr;
    vertex_pass();
    if (faces)
        face_pass();
    // The closing end call always names entry 0, the default group.
    call_group(d->group_end_cb, g_run.groups->items[0]);
}

} // namespace

ExportDesc* ExportDescNew()
{
    // calloc leaves every flag and callback zero; only the epsilon and the scale get values other
    // than zero.
    auto* d = static_cast<ExportDesc*>(Mem_calloc(1, sizeof(ExportDesc)));
    if (d) {
        d->epsilon = 1e-4f;
        d->scale = 1.0f;
    }
    return d;
}

void ExportDescFree(ExportDesc* desc)
{
    Mem_free(desc);
}

int ExportDescSetFlags(ExportDesc* desc, int kind, uint32_t value)
{
    if (!desc)
        return 0;
    uint32_t* word = nullptr;
    switch (kind) {
    case EXPORT_VERTEX:
        word = &desc->vertex_flags;
        break;
    case EXPORT_TEXCOORD:
        word = &desc->texcoord_flags;
        break;
    case EXPORT_FACE:
        word = &desc->face_flags;
        break;
    case EXPORT_GROUP:
        word = &desc->group_flags;
        break;
    case EXPORT_MATERIAL:
        desc->material_flags |= value;
        return 1;
    // Kinds 3 to 5 are accepted and ignored.
    case 3:
    case 4:
    case 5:
        return 1;
    default:
        return 0;
    }
    *word = value == 1 ? 0 : *word | value;
    return 1;
}

int ExportDescSetReal(ExportDesc* desc, uint32_t key, double value)
{
    // Only the EXPORT_F_DROP_DEGENERATE key is accepted; it sets the squared-distance threshold.
    if (!desc || key != EXPORT_F_DROP_DEGENERATE)
        return 0;
    desc->epsilon = static_cast<float>(value);
    return 1;
}

int ExportDescSetCallback(ExportDesc* desc, int kind, ExportFn fn)
{
    if (!desc)
        return 0;
    ExportFn* slot = nullptr;
    switch (kind) {
    case EXPORT_VERTEX:
        slot = &desc->vertex_cb;
        break;
    case EXPORT_TEXCOORD:
        slot = &desc->texcoord_cb;
        break;
    case EXPORT_FACE:
        slot = &desc->face_cb;
        break;
    case EXPORT_GROUP_BEGIN:
        slot = &desc->group_begin_cb;
        break;
    case EXPORT_GROUP_END:
        slot = &desc->group_end_cb;
        break;
    case EXPORT_RESERVED_CALLBACK:
        slot = &desc->reserved_cb;
        break;
    case EXPORT_PER_GROUP:
        slot = &desc->per_group_cb;
        break;
    case EXPORT_PER_MATERIAL:
        slot = &desc->per_material_cb;
        break;
    case 3:
    case 4:
    case 5:
        return 1;
    default:
        return 0;
    }
    *slot = fn;
    return 1;
}

int ExportRun(ExportDesc* desc, cro_object* node)
{
    if (!desc)
        return 0;
    // The whole tree that node belongs to is exported, from its root.
    cro_object* root = node ? cro_root_get(node) : nullptr;
    // Any list still held is freed before a new one replaces it.
    ExportMaterialListFree(g_run.materials);
    g_run.materials = ExportMaterialListNew();
    g_run.d = desc;
    g_run.root = root;
    prepare(desc);
    g_run.changed = false;
    g_run.report = desc->mode & EXPORT_G_REPORT;
    g_run.groups = ExportGroupListNew();
    const bool lists = g_run.materials && g_run.groups;
    // Collection is skipped when either list failed to allocate or there is no root.
    const bool collected = lists && root && ExportCollectGroups(root, g_run.groups, g_run.materials);
    if (collected) {
        // Each group's index is the number of used groups before it. For example, used flags 1, 0,
        // 1 give indices 0, 1, 1.
        int used = 0;
        for (int i = 0; i < g_run.groups->count; ++i) {
            ExportGroup* g = g_run.groups->items[i];
            g->index = static_cast<int16_t>(used);
            if (g->used) {
                ++used;
                // Only materials of used groups are marked, and these are what
                // ExportMaterialsForEachUsed visits.
                if (g->material)
                    g->material->used = 1;
            }
        }
        if ((desc->material_flags & EXPORT_M_PER_MATERIAL) && desc->per_material_cb)
            ExportMaterialsForEachUsed(g_run.materials, reinterpret_cast<ExportMaterialFn>(desc->per_material_cb));
        if ((desc->group_flags & EXPORT_G_PER_GROUP) && desc->per_group_cb)
            for (int i = 0; i < g_run.groups->count; ++i)
                if (g_run.groups->items[i]->used)
                    call_group(desc->per_group_cb, g_run.groups->items[i]);
        // The count starts at 0 only if no count is kept yet, so counts accumulate across runs
        // until ExportFaceCountReset.
        if ((desc->face_flags & EXPORT_F_ANY) && g_faces_sent < 0)
            g_faces_sent = 0;
        if ((desc->vertex_flags & EXPORT_V_ANY) || (desc->face_flags & EXPORT_F_ANY))
            run_passes();
    }
    // Reported and cleared even when no pass ran.
    ExportLeftOutReport();
    ExportGroupListFree(g_run.groups);
    g_run.groups = nullptr;
    ExportMaterialListFree(g_run.materials);
    g_run.materials = nullptr;
    g_run.current = g_run.last_reported = nullptr;
    g_run.d = nullptr;
    // Out of memory before anything was sent: the writer must not take its
    // empty output for the scene.
    return lists && (collected || !root) ? 1 : 0;
}

int ExportPointVertexIndex(const TubePoint* p)
{
    return index_of(p).vertex;
}

int ExportPointTexIndex(const TubePoint* p)
{
    return index_of(p).tex;
}

int ExportSceneFirstVertex(const cro_object* scene)
{
    return scene_index(scene).vertex;
}

int ExportIsPrune(const cro_object* o)
{
    // Any Import object whose path contains "Prune" in that exact case qualifies.
    return (o->kind & CRO_KIND_IMPORT) && o->path && std::strstr(o->path, "Prune") ? 1 : 0;
}

bool ExportFinite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

const float kExportStandInNormal[3] = {0.0f, 0.0f, 1.0f};

bool ExportNormalInRange(const float* n)
{
    // Normals are unit vectors or, where none could be found, left below
    // the length a normalisation takes (1e-7).
    const double length2 = static_cast<double>(n[0]) * n[0] + static_cast<double>(n[1]) * n[1] +
                           static_cast<double>(n[2]) * n[2];
    // 1e-12 is the squared length of 1e-6, well above the 1e-14 of a normal left at 1e-7.
    return ExportFinite(n, 3) && length2 > 1e-12;
}

void ExportLeftOutAdd(long long triangles)
{
    if (!g_left_out_quiet)
        g_left_out += triangles;
}

void ExportLeftOutQuiet(int on)
{
    g_left_out_quiet = on != 0;
}

void ExportLeftOutReport()
{
    if (g_left_out > 0)
        Report_err("%lld triangles with a number out of range left out of the export !!!\n", g_left_out);
    // Cleared after reporting, so each run reports only its own triangles.
    g_left_out = 0;
}

void ExportFaceCountAdd(long long faces)
{
    // A first add while no count is kept starts the count at faces instead of adding to -1.
    g_faces_sent = g_faces_sent < 0 ? faces : g_faces_sent + faces;
}

void ExportFaceCountReset()
{
    g_faces_sent = -1;
}

long long ExportFaceCount()
{
    return g_faces_sent;
}

int ExportRunPass(cro_object* root, const ExportPass& pass)
{
    // Texture-coordinate flags and callbacks are not set here, so such a run sends no separate
    // texture coordinates, and the epsilon keeps its default.
    ExportDesc* d = ExportDescNew();
    if (!d)
        return 0;
    ExportDescSetFlags(d, EXPORT_VERTEX, pass.vertex_flags);
    ExportDescSetFlags(d, EXPORT_FACE, pass.face_flags);
    ExportDescSetFlags(d, EXPORT_GROUP, pass.group_flags);
    ExportDescSetFlags(d, EXPORT_MATERIAL, pass.material_flags);
    ExportDescSetCallback(d, EXPORT_VERTEX, pass.vertex);
    ExportDescSetCallback(d, EXPORT_FACE, pass.face);
    ExportDescSetCallback(d, EXPORT_GROUP_BEGIN, pass.group_begin);
    ExportDescSetCallback(d, EXPORT_GROUP_END, pass.group_end);
    ExportDescSetCallback(d, EXPORT_PER_MATERIAL, pass.per_material);
    d->scale = pass.scale;
    const int ran = ExportRun(d, root);
    ExportDescFree(d);
    return ran;
}
