/*
 * Builds the material and group lists an export writes from, and answers the writers' queries
 * about them. ExportCollectGroups walks the object tree with a stack of inherited state, one entry
 * per open subtree. Each graphics object may change the sides, texture, display material or
 * material name below it, then takes a matching material or a new one. A group is made at the
 * first object that names it and is bound to the material current then. The group queries fall
 * back to fixed values for a group without a material.
 */
#include "export/export_material.h"

#include "export/export_mesh.h"
#include "generate/rebuild.h"
#include "image/image.h"
#include "image/texture_path.h"
#include "model/node.h"
#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "runtime/memory.h"
#include "runtime/name_index.h"
#include "runtime/object.h"
#include "runtime/texture_cache.h"
#include "runtime/tube.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

// Slot 0 of every group list made by ExportGroupListNew, and the group the walk starts in.
const char* const EXPORT_DEFAULT_GROUP = "sylvo";

namespace {

constexpr int kFirstCapacity = 10;
// The material a NULL name stands for, and slot 0 of each new material list.
const char* const kDefault = "Default";

ExportNodeNameFn g_node_name = nullptr;

void copy_text(char* dst, const char* src, size_t size)
{
    std::snprintf(dst, size, "%s", src ? src : "");
}

bool same(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// The material and group lists: growable arrays of owned records, doubled
// when full (a scene may hold a group per node).
// Appends a zero-filled record; NULL when out of memory.
template <typename T, typename List>
T* list_add(List* list)
{
    if (!list)
        return nullptr;
    if (list->count == list->capacity) {
        // Capacity goes from 0 to 10, then 10 to 20, then 20 to 40; on a failed realloc the old
        // array and count are left untouched.
        const int capacity = list->capacity < kFirstCapacity ? kFirstCapacity : 2 * list->capacity;
        auto* bigger = static_cast<T**>(Mem_realloc(list->items, sizeof(T*) * static_cast<size_t>(capacity)));
        if (!bigger)
            return nullptr;
        list->items = bigger;
        list->capacity = capacity;
    }
    auto* item = static_cast<T*>(Mem_calloc(1, sizeof(T)));
    if (item)
        list->items[list->count++] = item;
    return item;
}

template <typename List>
void list_free(List* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        Mem_free(list->items[i]);
    Mem_free(list->items);
    Mem_free(list);
}

// The lists' records keep their names from the moment they are added, so
// an index only learns each new record (and is made at the first search).
NameIndex* index_of(NameIndex*& index)
{
    if (!index)
        index = new NameIndex;
    return index;
}

// Before the first search has made the index this does nothing; that search is handed the record
// count and a field reader for every slot.
void index_add(NameIndex* index, int slot, const char* name)
{
    if (index)
        NameIndex_add(index, slot, name);
}

// The first record whose field (by field_of) holds name and that pred
// accepts, or NULL.
template <typename List, typename FieldOf, typename Pred>
auto list_find(List* list, NameIndex*& index, const char* name, FieldOf field_of, Pred&& pred)
    -> std::remove_reference_t<decltype(list->items[0])>
{
    if (!list)
        return nullptr;
    const int slot = NameIndex_find_if(
        index_of(index), name, list->count, [&](int32_t i) { return field_of(*list->items[i]); },
        [&](int32_t i) { return pred(*list->items[i]); });
    return slot >= 0 ? list->items[slot] : nullptr;
}

const char* name_field(const ExportMaterial& m) { return m.name; }
const char* base_field(const ExportMaterial& m) { return m.base_name; }
const char* group_field(const ExportGroup& g) { return g.name; }
bool any(const ExportMaterial&) { return true; }

// TextureFind answers the name itself when nothing is found.
const char* texture_found(const char* name)
{
    const char* path = TextureFind(name);
    return path && path != name ? path : nullptr;
}

// What a subtree inherits during the collection walk.
struct Inherited {
    int group;                     // index in the group list
    const char* material_name;     // NULL: none
    const MaterialEntry* display;  // NULL: none
    ExportMaterial* material;      // NULL: none
    const char* texture_file;      // NULL: none
    const char* texture_path;      // resolved, NULL: none
    uint16_t sides;                // 0x400 one-sided, 0x800 two-sided
};

struct Collector {
    ExportGroupList* groups;
    ExportMaterialList* materials;
    std::deque<std::string> texts; // resolved paths and material names, stable for the walk
    bool failed = false;

    // The copy lives as long as the Collector, so these pointers may sit in Inherited states but
    // must be copied into any record that outlives the walk.
    const char* keep(const char* s)
    {
        texts.emplace_back(s);
        return texts.back().c_str();
    }

    // A name for a new material of base name B on a component object.
    std::string unique_name(const char* base, const char* node)
    {
        char first[EXPORT_NAME_SIZE * 2];
        std::snprintf(first, sizeof first, "%s_%s", base, node ? node : "");
        std::string name = first;
        // Example: base "Wood" on node "leg" gives "Wood_leg", then "Wood_leg1", "Wood_leg2" while
        // the name is taken; a NULL node gives "Wood_".
        for (int n = 1; ExportMaterialFind(materials, name.c_str()); ++n) {
            char numbered[EXPORT_NAME_SIZE * 2 + 12];
            std::snprintf(numbered, sizeof numbered, "%s%d", first, n);
            name = numbered;
        }
        return name;
    }

    void visit(cro_object* obj, Inherited& s)
    {
        const GFX_ext* gfx = GFX_get(obj);
        // Either cull bit on the object replaces both inherited bits; an object with neither keeps
        // the parent's.
        if (gfx->render_flags & (GFX_CULL_BACK | GFX_CULL_NONE))
            s.sides = static_cast<uint16_t>(gfx->render_flags & (GFX_CULL_BACK | GFX_CULL_NONE));
        // Looked up only when it differs from the inherited texture; one not found clears the
        // resolved path but leaves texture_file as inherited, so it is looked up again below.
        if (gfx->texture && (!s.texture_file || !same(gfx->texture, s.texture_file))) {
            if (const char* found = texture_found(gfx->texture)) {
                s.texture_path = keep(found);
                s.texture_file = gfx->texture;
            } else {
                s.texture_path = nullptr;
            }
        }
        if (gfx->material)
            s.display = gfx->material;
        // An object naming "Default" does not override a name inherited from above.
        if (gfx->export_material && !same(gfx->export_material, kDefault))
            s.material_name = gfx->export_material;
        // A match needs the same base name, the same display entry pointer and the same resolved
        // texture.
        s.material = ExportMaterialFindKey(materials, s.material_name, s.display, s.texture_path);
        if (!s.material) {
            const char* base = s.material_name ? s.material_name : kDefault;
            // The first material of a base takes the base as its name; a further variant is made
            // only for a CRO_KIND_CULL object, under a unique name; otherwise the subtree has no
            // material.
            if (!ExportMaterialFindBase(materials, base)) {
                s.material = ExportAddMaterial(materials, base, base, s.display, s.texture_path);
                failed |= !s.material;
            } else if (obj->kind & CRO_KIND_CULL) {
                const std::string name = unique_name(base, ExportNodeName(obj));
                s.material = ExportAddMaterial(materials, name.c_str(), base, s.display, s.texture_path);
                failed |= !s.material;
                s.material_name = keep(base);
            }
        }
        if (gfx->group) {
            ExportGroup* g = ExportGroupFind(groups, gfx->group);
            // A group is bound once, at its first object: later objects naming it change neither
            // its material nor its flags.
            if (!g) {
                g = ExportGroupAdd(groups, gfx->group);
                if (!g) {
                    failed = true;
                    return;
                }
                g->material = s.material ? s.material : ExportMaterialFind(materials, kDefault);
                // The flag is set on the material, so every group sharing that material answers
                // single-sided in ExportGroupSingleSided.
                if (g->material && (s.sides & GFX_CULL_BACK))
                    g->material->single_sided = 1;
                // The texture is looked up again from texture_file; when it is not found, the
                // material keeps the texture it was made with.
                if (g->material && s.texture_file)
                    if (const char* found = texture_found(s.texture_file))
                        copy_text(g->material->texture, found, sizeof g->material->texture);
            }
            s.group = g->index;
        }
        // The group marked is the object's own or inherited one; objects without triangles or a
        // mesh leave a group unused.
        if (PointsHasTriangles(obj) || ExportMeshOf(obj))
            groups->items[s.group]->used = 1;
    }
};

} // namespace

void MaterialInitDefault(ExportMaterial* m)
{
    std::memset(m, 0, sizeof *m);
    copy_text(m->name, kDefault, sizeof m->name);
    copy_text(m->base_name, kDefault, sizeof m->base_name);
    for (int i = 0; i < 3; ++i) {
        m->ambient[i] = 0.1f;
        m->diffuse[i] = 0.7f;
    }
    m->alpha = 1;
}

void ExportMaterialFromEntry(ExportMaterial* m, const MaterialEntry* entry)
{
    if (!m || !entry)
        return;
    // Three floats are taken from each colour's slot in the entry's list; source is what
    // ExportMaterialFindKey compares, by pointer.
    std::memcpy(m->ambient, &entry->list[MAT_AMBIENT], sizeof m->ambient);
    std::memcpy(m->diffuse, &entry->list[MAT_DIFFUSE], sizeof m->diffuse);
    std::memcpy(m->specular, &entry->list[MAT_SPECULAR], sizeof m->specular);
    std::memcpy(m->emission, &entry->list[MAT_EMISSION], sizeof m->emission);
    m->alpha = entry->list[MAT_ALPHA];
    m->shininess = entry->list[MAT_SHININESS];
    m->source = entry;
}

ExportMaterialList* ExportMaterialListNew()
{
    auto* list = static_cast<ExportMaterialList*>(Mem_calloc(1, sizeof(ExportMaterialList)));
    // Every list starts with Default at slot 0; a list that cannot hold it is freed and NULL is
    // returned.
    if (list && !ExportAddMaterial(list, kDefault, kDefault, nullptr, nullptr)) {
        ExportMaterialListFree(list);
        return nullptr;
    }
    return list;
}

void ExportMaterialListFree(ExportMaterialList* list)
{
    // The indexes are deleted here because list_free frees the list that holds their pointers.
    if (list) {
        delete list->names;
        delete list->base_names;
    }
    list_free(list);
}

ExportMaterial* ExportAddMaterial(ExportMaterialList* list, const char* name, const char* base_name,
                                  const MaterialEntry* entry, const char* texture)
{
    auto* m = list_add<ExportMaterial>(list);
    if (!m)
        return nullptr;
    // Defaults first, so a material without an entry keeps them, and an entry overrides the
    // colours, alpha and shininess.
    MaterialInitDefault(m);
    copy_text(m->name, name, sizeof m->name);
    copy_text(m->base_name, base_name, sizeof m->base_name);
    ExportMaterialFromEntry(m, entry);
    if (texture)
        copy_text(m->texture, texture, sizeof m->texture);
    index_add(list->names, list->count - 1, m->name);
    index_add(list->base_names, list->count - 1, m->base_name);
    return m;
}

ExportMaterial* ExportMaterialFind(ExportMaterialList* list, const char* name)
{
    // A NULL name looks up Default, unlike ExportGroupFind, which answers NULL.
    const char* want = name ? name : kDefault;
    return list ? list_find(list, list->names, want, name_field, any) : nullptr;
}

ExportMaterial* ExportMaterialFindBase(ExportMaterialList* list, const char* base_name)
{
    const char* want = base_name ? base_name : kDefault;
    return list ? list_find(list, list->base_names, want, base_field, any) : nullptr;
}

ExportMaterial* ExportMaterialFindKey(ExportMaterialList* list, const char* base_name, const MaterialEntry* entry,
                                      const char* texture)
{
    const char* want = base_name ? base_name : kDefault;
    // A material made without a texture has an empty texture field, which "" matches; example:
    // base "Wood", the same entry and texture "a.png" find only a material made with "a.png".
    const char* image = texture ? texture : "";
    if (!list)
        return nullptr;
    return list_find(list, list->base_names, want, base_field,
                     [&](const ExportMaterial& m) { return m.source == entry && same(m.texture, image); });
}

void ExportMaterialsForEachUsed(ExportMaterialList* list, void (*fn)(ExportMaterial*))
{
    // Calls fn in list order on each material whose used flag is set; a NULL list or fn calls
    // nothing.
    for (int i = 0; list && fn && i < list->count; ++i)
        if (list->items[i]->used)
            fn(list->items[i]);
}

ExportGroupList* ExportGroupListNew()
{
    auto* list = static_cast<ExportGroupList*>(Mem_calloc(1, sizeof(ExportGroupList)));
    if (list && !ExportGroupAdd(list, EXPORT_DEFAULT_GROUP)) {
        ExportGroupListFree(list);
        return nullptr;
    }
    return list;
}

void ExportGroupListFree(ExportGroupList* list)
{
    if (list)
        delete list->names;
    list_free(list);
}

ExportGroup* ExportGroupAdd(ExportGroupList* list, const char* name)
{
    auto* g = list_add<ExportGroup>(list);
    if (!g)
        return nullptr;
    copy_text(g->name, name, sizeof g->name);
    // The index is the slot, stored as int16_t; it is what Inherited::group holds and what the
    // walk indexes groups->items with.
    g->index = static_cast<int16_t>(list->count - 1);
    index_add(list->names, list->count - 1, g->name);
    return g;
}

ExportGroup* ExportGroupFind(ExportGroupList* list, const char* name)
{
    if (!name || !list)
        return nullptr;
    return list_find(list, list->names, name, group_field, [](const ExportGroup&) { return true; });
}

int ExportCollectGroups(cro_object* root, ExportGroupList* groups, ExportMaterialList* materials)
{
    if (!root || !groups || !materials)
        return 0;
    Collector c{groups, materials, {}};
    std::vector<Inherited> stack;
    stack.push_back({0, nullptr, nullptr, nullptr, nullptr, nullptr, 0});
    cro_walk(
        root,
        [&](cro_object* o) {
            // Each object starts from a copy of its parent's state, so its changes reach only its
            // own subtree; the post-visit callback pops it.
            Inherited s = stack.back();
            // After a failure no further objects are visited, but the walk runs to the end so that
            // pushes and pops stay paired.
            if ((o->kind & CRO_KIND_GFX) && !c.failed)
                c.visit(o, s);
            stack.push_back(s);
            return true;
        },
        [&](cro_object*) { stack.pop_back(); });
    return c.failed ? 0 : 1;
}

void ExportNodeNameSet(ExportNodeNameFn fn)
{
    g_node_name = fn;
}

const char* ExportNodeName(const cro_object* obj)
{
    // A hook set by ExportNodeNameSet replaces the node lookup outright, its NULL answers
    // included.
    if (g_node_name)
        return g_node_name(obj);
    const SD_NodeObject* n = SD_node_object(const_cast<cro_object*>(obj));
    return n && n->node ? n->node->name : nullptr;
}

// ------------------------------------------------------------ group queries

const char* ExportGroupName(const ExportGroup* g)
{
    return g->name;
}

int ExportGroupIndex(const ExportGroup* g)
{
    return g->index;
}

ExportMaterial* ExportGroupMaterial(const ExportGroup* g)
{
    return g->material;
}

int ExportGroupSingleSided(const ExportGroup* g)
{
    return g->material ? g->material->single_sided : 0;
}

const char* ExportMaterialTexture(const ExportMaterial* m)
{
    return m && m->texture[0] && std::strcmp(m->texture, "None") != 0 ? m->texture : nullptr;
}

int ExportTextureHasAlpha(const char* texture)
{
    const Image* image = texture ? Texture_load(texture) : nullptr;
    // Two or four channels count as having alpha; a texture that does not load counts as having
    // none.
    return image && (image->channels == 2 || image->channels == 4) ? 1 : 0;
}

const char* ExportGroupTexture(const ExportGroup* g)
{
    return g->material && g->material->texture[0] ? g->material->texture : nullptr;
}

const char* ExportGroupMaterialName(const ExportGroup* g)
{
    return g->material ? g->material->name : kDefault;
}

namespace {
void colour_or(const float* colour, float fallback, float* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = colour ? colour[i] : fallback;
}
} // namespace

void ExportGroupAmbient(const ExportGroup* g, float* out)
{
    // A group without a material reads ambient 0.1 and diffuse, specular and emission 0.8, which
    // differ from MaterialInitDefault's values for diffuse, specular and emission.
    colour_or(g->material ? g->material->ambient : nullptr, 0.1f, out);
}

void ExportGroupDiffuse(const ExportGroup* g, float* out)
{
    colour_or(g->material ? g->material->diffuse : nullptr, 0.8f, out);
}

void ExportGroupSpecular(const ExportGroup* g, float* out)
{
    colour_or(g->material ? g->material->specular : nullptr, 0.8f, out);
}

void ExportGroupEmission(const ExportGroup* g, float* out)
{
    colour_or(g->material ? g->material->emission : nullptr, 0.8f, out);
}

float ExportGroupAlpha(const ExportGroup* g)
{
    return g->material ? g->material->alpha : 1.0f;
}

float ExportGroupShininess(const ExportGroup* g)
{
    return g->material ? g->material->shininess : 0.0f;
}
