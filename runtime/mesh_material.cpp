// Material lists of imported meshes.
#include "runtime/display_material.h"
#include "runtime/memory.h"
#include "runtime/mesh.h"

#include <cstring>

namespace {

// Both the first reservation of a new list and the smallest growth step.
constexpr int32_t kListGrowth = 5;

void template_fill(MaterialEntry* m)
{
    std::memset(m, 0, sizeof *m);
    std::strcpy(m->name, "Default");
    m->rgba[0] = m->rgba[1] = m->rgba[2] = 200;
    m->rgba[3] = 255;
    Material_list_tags_set(m->list);
    for (int c = 0; c < 3; ++c) {
        m->list[MAT_AMBIENT + c] = 0.1f;
        m->list[MAT_DIFFUSE + c] = 0.5f;
    }
    m->list[MAT_SHININESS] = 120.0f;
    m->list[MAT_ALPHA] = 1.0f;
}

// Grows by max(n, 5) slots; e.g. count 5, capacity 5, n 1 gives capacity 10. Fails above 1,000,000
// slots or on a failed realloc, leaving the list unchanged.
int list_reserve(MeshMaterialList* l, int32_t n)
{
    if (l->count + n <= l->capacity)
        return 1;
    int32_t cap = l->capacity + (n > kListGrowth ? n : kListGrowth);
    if (cap > 1'000'000)
        return 0;
    void* grown = Mem_realloc(l->items, static_cast<size_t>(cap) * sizeof(MaterialEntry*));
    if (!grown)
        return 0;
    l->items = static_cast<MaterialEntry**>(grown);
    l->capacity = cap;
    return 1;
}

// Each entry is a separate heap copy owned by the list. Nothing is added when an allocation fails.
MaterialEntry* list_append_copy(MeshMaterialList* l, const MaterialEntry* src)
{
    if (!list_reserve(l, 1))
        return nullptr;
    auto* m = static_cast<MaterialEntry*>(Mem_malloc(sizeof(MaterialEntry)));
    if (!m)
        return nullptr;
    std::memcpy(m, src, sizeof *m);
    l->items[l->count++] = m;
    return m;
}

} // namespace

MeshMaterialList* MeshMaterialList_new()
{
    auto* l = static_cast<MeshMaterialList*>(Mem_calloc(1, sizeof(MeshMaterialList)));
    if (!l)
        return nullptr;
    if (!list_reserve(l, kListGrowth)) {
        Mem_free(l);
        return nullptr;
    }
    return l;
}

void MeshMaterialList_free(MeshMaterialList* l)
{
    if (!l)
        return;
    for (int32_t i = 0; i < l->count; ++i)
        Mem_free(l->items[i]);
    Mem_free(l->items);
    Mem_free(l);
}

MaterialEntry* MeshMaterialList_append(MeshMaterialList* l, const char* name)
{
    if (!l)
        return nullptr;
    MaterialEntry m;
    template_fill(&m);
    if (name) {
        // A longer name is cut at the field size and always terminated.
        std::strncpy(m.name, name, sizeof m.name - 1);
        m.name[sizeof m.name - 1] = '\0';
    }
    return list_append_copy(l, &m);
}

MeshMaterialList* MeshMaterialList_copy(const MeshMaterialList* l)
{
    if (!l)
        return nullptr;
    // The copy starts empty and is filled by extend. A partial copy is freed on failure.
    MeshMaterialList* c = MeshMaterialList_new();
    if (!c || !MeshMaterialList_extend(c, l)) {
        MeshMaterialList_free(c);
        return nullptr;
    }
    return c;
}

int MeshMaterialList_extend(MeshMaterialList* dst, const MeshMaterialList* src)
{
    if (!dst || !src)
        return 0;
    // The difference may be zero or negative; the reserve then succeeds without growing and the
    // loop adds nothing.
    if (!list_reserve(dst, src->count - dst->count))
        return 0;
    for (int32_t i = dst->count; i < src->count; ++i)
        if (!list_append_copy(dst, src->items[i]))
            return 0;
    return 1;
}

int MeshMaterialList_find(const MeshMaterialList* l, const char* name)
{
    if (!l || !name)
        return 0;
    // The first match wins, so duplicate names resolve to the earlier material. The 1-based result
    // matches MeshFace::material.
    for (int32_t i = 0; i < l->count; ++i)
        if (std::strcmp(l->items[i]->name, name) == 0)
            return i + 1;
    return 0;
}
