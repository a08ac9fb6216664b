/*
 * Keeps an indexed triangle mesh: a vertex array whose entries carry a position, a normal and a
 * texture coordinate, and a face array whose corners index that array separately for each of the
 * three. Entry 0 of a vertex array is made at creation and skipped by the per-entry loops, and
 * texture index 0 marks a corner without coordinates. Both arrays grow through Mem_realloc in
 * steps of at least kMinGrowth. Vertex entries are zeroed and numbered as they come into the
 * capacity, faces as they are appended. Mesh_unweld rebuilds the vertex array so that each
 * corner's three indices coincide.
 */
#include "runtime/mesh.h"

#include "runtime/matrix.h"
#include "runtime/memory.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kMinGrowth = 1000;
// Keeps every growth step well inside int32 byte counts.
constexpr int64_t kMaxEntries = 40'000'000;

// Arrays grow by at least 1000 entries, and by half their size once that is
// more, so that reading a big file does not copy its arrays over and over.
int64_t growth_for(int64_t n, int64_t capacity)
{
    // A capacity of 10000 growing by 1 gains max(1000, 5000) = 5000 entries, 15000 in all; a
    // capacity of 1 growing by 25 gains 1000.
    int64_t step = n > kMinGrowth ? n : kMinGrowth;
    return step > capacity / 2 ? step : capacity / 2;
}

// Exact float comparison: corners share an entry only when their normal and texture coordinate are
// equal component by component.
bool same_corner(const MeshVertex& e, const float normal[3], const float texcoord[3])
{
    return e.normal[0] == normal[0] && e.normal[1] == normal[1] && e.normal[2] == normal[2] &&
           e.texcoord[0] == texcoord[0] && e.texcoord[1] == texcoord[1] && e.texcoord[2] == texcoord[2];
}

// Callers skip a face if any corner index, in any of its three index lists, falls outside [0,
// count), instead of reading through it.
bool corner_indices_valid(const MeshFace& f, int32_t count)
{
    for (int k = 0; k < 3; ++k) {
        if (f.vertex[k] < 0 || f.vertex[k] >= count || f.normal[k] < 0 || f.normal[k] >= count ||
            f.texcoord[k] < 0 || f.texcoord[k] >= count)
            return false;
    }
    return true;
}

// A copy of a vertex or face array with the same capacity; NULL when memory runs out.
template <typename Array>
Array* array_copy(const Array* src)
{
    auto* a = static_cast<Array*>(Mem_calloc(1, sizeof(Array)));
    if (!a)
        return nullptr;
    // Reserves the whole capacity but copies only the count entries in use; a zero capacity asks
    // for 1 byte so that items is not NULL.
    size_t bytes = static_cast<size_t>(src->capacity) * sizeof(*src->items);
    a->items = static_cast<decltype(a->items)>(Mem_malloc(bytes ? bytes : 1));
    if (!a->items) {
        Mem_free(a);
        return nullptr;
    }
    std::memcpy(a->items, src->items, static_cast<size_t>(src->count) * sizeof(*src->items));
    a->count = src->count;
    a->capacity = src->capacity;
    return a;
}

// fn(entry) for every entry from index 1 on.
template <typename Fn>
void entries_each(Mesh* mesh, Fn&& fn)
{
    if (!mesh || !mesh->vertices)
        return;
    MeshVertexArray* v = mesh->vertices;
    for (int32_t i = 1; i < v->count; ++i)
        fn(v->items[i]);
}

} // namespace

// Starts with just the zeroed entry 0 and no spare room, so the first MeshVertexArray_at beyond it
// grows the array.
MeshVertexArray* MeshVertexArray_new()
{
    auto* a = static_cast<MeshVertexArray*>(Mem_calloc(1, sizeof(MeshVertexArray)));
    if (!a)
        return nullptr;
    a->items = static_cast<MeshVertex*>(Mem_calloc(1, sizeof(MeshVertex)));
    if (!a->items) {
        Mem_free(a);
        return nullptr;
    }
    a->count = 1;
    a->capacity = 1;
    return a;
}

void MeshVertexArray_free(MeshVertexArray* a)
{
    if (!a)
        return;
    Mem_free(a->items);
    Mem_free(a);
}

// Makes room for n entries past count without changing count. Returns 1 at once when they already
// fit. Returns 0 for NULL, negative n, a failed realloc or a need beyond kMaxEntries. Entries
// newly inside the capacity are zeroed, and each gets its own position as index.
int MeshVertexArray_grow(MeshVertexArray* a, int32_t n)
{
    if (!a || n < 0)
        return 0;
    if (static_cast<int64_t>(a->count) + n <= a->capacity)
        return 1;
    int64_t cap = static_cast<int64_t>(a->capacity) + growth_for(n, a->capacity);
    if (cap > kMaxEntries)
        cap = kMaxEntries;
    if (cap < static_cast<int64_t>(a->count) + n)
        return 0;
    void* grown = Mem_realloc(a->items, static_cast<size_t>(cap) * sizeof(MeshVertex));
    if (!grown)
        return 0;
    a->items = static_cast<MeshVertex*>(grown);
    for (int64_t i = a->capacity; i < cap; ++i) {
        std::memset(&a->items[i], 0, sizeof(MeshVertex));
        a->items[i].index = static_cast<int32_t>(i);
    }
    a->capacity = static_cast<int32_t>(cap);
    return 1;
}

// Returns entry i, raising count to i + 1 when i is past it. When i + 21 exceeds the capacity, it
// grows for i + 21 - count entries: a fresh array (count 1, capacity 1) asked for i = 5 grows by
// 25 and ends with capacity 1001 and count 6. A later call may move items, so returned pointers do
// not outlive it.
MeshVertex* MeshVertexArray_at(MeshVertexArray* a, int32_t i)
{
    if (!a || i < 0 || i >= kMaxEntries)
        return nullptr;
    if (i >= a->count) {
        if (i + 21 > a->capacity && !MeshVertexArray_grow(a, i + 21 - a->count))
            return nullptr;
        a->count = i + 1;
    }
    return &a->items[i];
}

MeshFaceArray* MeshFaceArray_new()
{
    auto* a = static_cast<MeshFaceArray*>(Mem_calloc(1, sizeof(MeshFaceArray)));
    if (!a)
        return nullptr;
    // Faces start with kMinGrowth zeroed slots and a count of 0.
    a->items = static_cast<MeshFace*>(Mem_calloc(kMinGrowth, sizeof(MeshFace)));
    if (!a->items) {
        Mem_free(a);
        return nullptr;
    }
    a->capacity = kMinGrowth;
    return a;
}

void MeshFaceArray_free(MeshFaceArray* a)
{
    if (!a)
        return;
    Mem_free(a->items);
    Mem_free(a);
}

// Returns a zeroed face at the end, growing by half the capacity (at least 1000) when full.
// Returns NULL once kMaxEntries faces are held or growth fails; count is then unchanged.
MeshFace* MeshFaceArray_append(MeshFaceArray* a)
{
    if (!a)
        return nullptr;
    if (a->count >= a->capacity) {
        int64_t cap = static_cast<int64_t>(a->capacity) + growth_for(1, a->capacity);
        if (cap > kMaxEntries)
            cap = kMaxEntries;
        if (cap <= a->count)
            return nullptr;
        void* grown = Mem_realloc(a->items, static_cast<size_t>(cap) * sizeof(MeshFace));
        if (!grown)
            return nullptr;
        a->items = static_cast<MeshFace*>(grown); // new faces are zeroed as they are appended
        a->capacity = static_cast<int32_t>(cap);
    }
    MeshFace* f = &a->items[a->count++];
    std::memset(f, 0, sizeof *f);
    return f;
}

// If either array fails, Mesh_free releases the other before NULL is returned.
Mesh* Mesh_new()
{
    auto* m = static_cast<Mesh*>(Mem_calloc(1, sizeof(Mesh)));
    if (!m)
        return nullptr;
    m->vertices = MeshVertexArray_new();
    m->faces = MeshFaceArray_new();
    if (!m->vertices || !m->faces) {
        Mesh_free(m);
        return nullptr;
    }
    return m;
}

void Mesh_free(Mesh* mesh)
{
    if (!mesh)
        return;
    MeshVertexArray_free(mesh->vertices);
    MeshFaceArray_free(mesh->faces);
    MeshMaterialList_free(mesh->materials);
    MeshMaterialList_free(mesh->modulated_materials);
    Mem_free(mesh);
}

// Deep copy of the name, both arrays and both material lists. If any part fails, Mesh_free
// releases the partial copy; the calloc left its missing members NULL.
Mesh* Mesh_copy(const Mesh* mesh)
{
    if (!mesh)
        return nullptr;
    auto* c = static_cast<Mesh*>(Mem_calloc(1, sizeof(Mesh)));
    if (!c)
        return nullptr;
    std::memcpy(c->name, mesh->name, sizeof c->name);
    bool ok = (!mesh->vertices || (c->vertices = array_copy(mesh->vertices))) &&
              (!mesh->faces || (c->faces = array_copy(mesh->faces)));
    if (ok && mesh->materials && !(c->materials = MeshMaterialList_copy(mesh->materials)))
        ok = false;
    if (ok && mesh->modulated_materials && !(c->modulated_materials = MeshMaterialList_copy(mesh->modulated_materials)))
        ok = false;
    if (!ok) {
        Mesh_free(c);
        return nullptr;
    }
    return c;
}

int Mesh_bounds(const Mesh* mesh, float min[3], float max[3])
{
    if (!mesh || !mesh->vertices)
        return 0;
    for (int a = 0; a < 3; ++a) {
        min[a] = 1e10f;
        max[a] = -1e10f;
    }
    const MeshVertexArray* v = mesh->vertices;
    for (int32_t i = 1; i < v->count; ++i) {
        if (!v->items[i].used)
            continue;
        for (int a = 0; a < 3; ++a) {
            float p = v->items[i].position[a];
            if (p < min[a])
                min[a] = p;
            if (p > max[a])
                max[a] = p;
        }
    }
    for (int a = 0; a < 3; ++a) {
        if (static_cast<double>(max[a]) - min[a] < 1e-8) {
            min[a] = -0.5f;
            max[a] = 0.5f;
        }
    }
    return 1;
}

void Mesh_normalize(Mesh* mesh)
{
    float min[3], max[3];
    if (!Mesh_bounds(mesh, min, max))
        return;
    double s = 0.0;
    double c[3];
    for (int a = 0; a < 3; ++a) {
        double extent = static_cast<double>(max[a]) - min[a];
        if (extent > s)
            s = extent;
        c[a] = (static_cast<double>(min[a]) + max[a]) / 2.0;
    }
    Mesh_translate(mesh, -c[0], -c[1], -c[2]);
    Mesh_positions_scale(mesh, 1.0 / s);
}

void Mesh_translate(Mesh* mesh, double dx, double dy, double dz)
{
    Mesh_positions_each(mesh, [&](float* p) { V3_translate(p, dx, dy, dz); });
}

void Mesh_positions_scale(Mesh* mesh, double factor)
{
    Mesh_positions_each(mesh, [&](float* p) { V3_scale(p, factor, factor, factor); });
}

// Scales the texture coordinate of every entry from 1 on, used or not; Mesh_normals_scale does the
// same for normals.
void Mesh_texcoords_scale(Mesh* mesh, double factor)
{
    entries_each(mesh, [&](MeshVertex& e) { V3_scale(e.texcoord, factor, factor, factor); });
}

void Mesh_normals_scale(Mesh* mesh, double factor)
{
    entries_each(mesh, [&](MeshVertex& e) { V3_scale(e.normal, factor, factor, factor); });
}

// Each position goes through M4_transform_point_project in place; a NULL matrix changes nothing.
void Mesh_transform(Mesh* mesh, const float m[16])
{
    if (!m)
        return;
    Mesh_positions_each(mesh, [&](float* p) { M4_transform_point_project(p, m, p); });
}

// A face whose three corner normals are all nonzero keeps them and sets corner_normals. Any other
// face gets the unit normal of (p1 - p0) x (p2 - p0), so its direction follows the corners'
// winding. Faces with invalid indices keep their old flag and normal.
void Mesh_face_normals(Mesh* mesh)
{
    if (!mesh || !mesh->vertices || !mesh->faces)
        return;
    const MeshVertexArray* v = mesh->vertices;
    for (int32_t i = 0; i < mesh->faces->count; ++i) {
        MeshFace& f = mesh->faces->items[i];
        if (!corner_indices_valid(f, v->count))
            continue;
        bool all = true;
        for (int k = 0; k < 3; ++k) {
            const float* n = v->items[f.normal[k]].normal;
            if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f)
                all = false;
        }
        f.corner_normals = all ? 1 : 0;
        if (all)
            continue;
        const float* p0 = v->items[f.vertex[0]].position;
        const float* p1 = v->items[f.vertex[1]].position;
        const float* p2 = v->items[f.vertex[2]].position;
        float a[3], b[3];
        V3_sub(a, p1, p0);
        V3_sub(b, p2, p0);
        V3_cross(f.face_normal, a, b);
        V3_normalize(f.face_normal);
    }
}

// Gives every corner with texture index 0 a coordinate equal to its position, writing entries from
// next_texcoord (at least 1) upward and overwriting their texture coordinates. Starting from 7,
// corners at positions 3, 3 and 5 get slots 7, 7 and 8. Returns 0 when the array cannot grow.
int Mesh_default_texcoords(Mesh* mesh, int32_t next_texcoord)
{
    if (!mesh || !mesh->vertices || !mesh->faces)
        return 0;
    MeshVertexArray* v = mesh->vertices;
    if (next_texcoord < 1)
        next_texcoord = 1;
    // Corners of one position get the same coordinates, so one slot per
    // position serves them all.
    std::vector<int32_t> slot_of;
    for (int32_t i = 0; i < mesh->faces->count; ++i) {
        MeshFace& f = mesh->faces->items[i];
        for (int k = 0; k < 3; ++k) {
            if (f.texcoord[k] != 0)
                continue;
            int32_t p = f.vertex[k];
            // Corners whose position index is out of range are left without coordinates.
            if (p < 0 || p >= v->count)
                continue;
            if (static_cast<size_t>(p) >= slot_of.size())
                slot_of.resize(static_cast<size_t>(p) + 1, 0);
            if (slot_of[p] == 0) {
                MeshVertex* e = MeshVertexArray_at(v, next_texcoord);
                if (!e)
                    return 0;
                // Reads through v->items after MeshVertexArray_at, since growth may have moved the
                // array.
                std::memcpy(e->texcoord, v->items[p].position, sizeof e->texcoord);
                slot_of[p] = next_texcoord++;
            }
            f.texcoord[k] = slot_of[p];
        }
    }
    return 1;
}

// Builds a new vertex array in which each distinct combination of position, normal and texcoord
// has its own entry, and sets each corner's three indices to that entry's index. The first
// combination met for old position vi sits at vi; later ones go to appended entries chained from
// vi through next. Two corners at vi 4 with different normals give entry 4 and an appended one,
// say 9, with next[4] = 9. Faces with invalid indices are skipped.
int Mesh_unweld(Mesh* mesh)
{
    if (!mesh || !mesh->vertices || !mesh->faces)
        return 0;
    const MeshVertexArray* old = mesh->vertices;
    MeshVertexArray* fresh = MeshVertexArray_new();
    if (!fresh)
        return 0;
    // Further entries made for one old position, chained from its own slot.
    std::vector<int32_t> next;
    for (int32_t i = 0; i < mesh->faces->count; ++i) {
        MeshFace& f = mesh->faces->items[i];
        if (!corner_indices_valid(f, old->count))
            continue;
        for (int k = 0; k < 3; ++k) {
            int32_t vi = f.vertex[k];
            const float* normal = old->items[f.normal[k]].normal;
            const float* texcoord = old->items[f.texcoord[k]].texcoord;
            MeshVertex* target = MeshVertexArray_at(fresh, vi);
            if (!target) {
                MeshVertexArray_free(fresh);
                return 0;
            }
            // next is kept as long as fresh, with -1 ending a chain.
            if (next.size() < static_cast<size_t>(fresh->count))
                next.resize(static_cast<size_t>(fresh->count), -1);
            int32_t found = -1;
            if (!target->used) {
                *target = old->items[vi];
                std::memcpy(target->normal, normal, sizeof target->normal);
                std::memcpy(target->texcoord, texcoord, sizeof target->texcoord);
                target->used = 1;
                found = vi;
            } else {
                for (int32_t e = vi; e >= 0; e = next[e]) {
                    if (same_corner(fresh->items[e], normal, texcoord)) {
                        found = e;
                        break;
                    }
                }
            }
            if (found < 0) {
                int32_t slot = fresh->count;
                MeshVertex* added = MeshVertexArray_at(fresh, slot);
                if (!added) {
                    MeshVertexArray_free(fresh);
                    return 0;
                }
                *added = old->items[vi];
                // An appended entry takes its own slot as index, so its corners refer to the copy,
                // not to vi.
                added->index = slot;
                std::memcpy(added->normal, normal, sizeof added->normal);
                std::memcpy(added->texcoord, texcoord, sizeof added->texcoord);
                added->used = 1;
                next.resize(static_cast<size_t>(fresh->count), -1);
                // Links the new slot in right after vi, ahead of vi's earlier copies.
                next[slot] = next[vi];
                next[vi] = slot;
                found = slot;
            }
            f.vertex[k] = f.normal[k] = f.texcoord[k] = fresh->items[found].index;
        }
    }
    // The old array is released only once every face has been rewritten.
    MeshVertexArray_free(mesh->vertices);
    mesh->vertices = fresh;
    return 1;
}

// Counts the used entries from index 1 on; entry 0 is never counted.
int Mesh_vertex_count(const Mesh* mesh)
{
    if (!mesh || !mesh->vertices)
        return 0;
    int n = 0;
    for (int32_t i = 1; i < mesh->vertices->count; ++i)
        if (mesh->vertices->items[i].used)
            ++n;
    return n;
}
