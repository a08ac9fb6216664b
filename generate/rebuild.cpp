/*
 * Builds the runtime object graph from the model's nodes. SD::Rebuild handles one node: it checks
 * existence, nesting and the stack, turns references into registration objects and defers mutation
 * settings to SettingRebuild. It then adds the node's kind class below the parent with the node's
 * quality and key time in force. Kind classes share kind_begin and kind_class: they set up the
 * node object, rebuild the Leafs once the Recursion depth is reached, and otherwise apply the
 * transform, the kind's extras and the bounding volume. They save the build values for
 * SD_kind_execute, which adds the kind's generator once. SD_graph_rebuild runs begin, build and
 * finish in that order; begin resets the per-rebuild counters, the refused set and the triangle
 * count.
 */
#include "generate/rebuild.h"

#include "devices/bit_set.h"
#include "generate/primitive_node.h"
#include "generate/section_shaping.h"
#include "generate/state.h"
#include "generate/view_object.h"
#include "files/model_file.h"
#include "model/camera_record.h"
#include "model/deform_records.h"
#include "model/material.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/unit.h"
#include "model/param_follow.h"
#include "model/primitive.h"
#include "report/report.h"
#include "runtime/class_build.h"
#include "runtime/clock.h"
#include "runtime/collision.h"
#include "runtime/deformer.h"
#include "runtime/meta_mesh.h"
#include "runtime/display_material.h"
#include "runtime/formula.h"
#include "runtime/gfx.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"
#include "runtime/scene_registry.h"
#include "runtime/tube.h"
#include "view/view_record.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Node builds nested right now, and whether this rebuild has reported
// passing the limit or running short of stack.
int g_nesting = 0;
int g_nesting_reported = 0;
int g_stack_reported = 0;
// Nodes refused by this rebuild, each told once.
std::unordered_set<const SD_Struct*> g_refused;
// The triangle budget and what this rebuild has planned of it.
long long g_triangle_budget = SD_TRIANGLE_BUDGET_DEFAULT;
// Triangles granted by SD_triangles_plan since SD_graph_begin; refused amounts are never added.
double g_triangles_planned = 0;

// What a node's own build (its generators, segment chains and scripts) may
// still need below the deepest node build: an eighth of the thread's stack,
// at least 1 MB.
constexpr uintptr_t kStackReserveMin = uintptr_t(1) << 20;

// A floor of 0 means the stack's bounds are unknown, and stack_short then never reports a
// shortage.
struct StackBounds {
    uintptr_t floor = 0;
    uintptr_t reserve = kStackReserveMin;
};

// Asks the thread's attributes for its stack. For example, an 8 MB stack keeps a 1 MB reserve, 16
// MB keeps 2 MB, and 4 MB still keeps the 1 MB minimum.
StackBounds thread_stack()
{
    StackBounds b;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return b;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) {
        b.floor = reinterpret_cast<uintptr_t>(low);
        b.reserve = std::max<uintptr_t>(kStackReserveMin, size / 8);
    }
    pthread_attr_destroy(&attr);
    return b;
}

// Whether a further node build would eat into the reserve. The frame
// address is the real stack even where locals live elsewhere.
bool stack_short()
{
    // Worked out once per thread and reused.
    static thread_local const StackBounds bounds = thread_stack();
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // Short when the current frame lies above the stack's low end but within the reserve of it.
    return bounds.floor && here > bounds.floor && here - bounds.floor < bounds.reserve;
}

svGlobalState* state()
{
    return SD_global;
}

// Unchecked cast; SD_node_object is the checked form.
SD_NodeObject* node_object(cro_object* obj)
{
    return reinterpret_cast<SD_NodeObject*>(obj);
}

// What a kind class adds beyond the common steps (continue flag set, scale
// not collapsed).
typedef void (*KindExtra)(cro_object* obj, SD_Struct* node, int value, int frame);

struct KindInfo {
    const char* path;
    cro_class_fn cls;
    KindExtra extra;
    bool execute;          // has the execute callback
    bool bounding_volume;  // ends with the bounding volume
};

// The head every kind class shares: size and allocation kind without an
// object, else the block's values (the block freed), the header, the GFX
// extension and the node object set-up. Null when there is nothing more
// to build (no object, or no block).
SD_NodeObject* kind_begin(cro_object* obj, int level, cro_object* parent, void* param, const char* path,
                          cro_class_fn cls, bool execute, SD_BuildParams* p, int* info)
{
    // Without an object: level 0 asks for the record size, any other level for the allocation
    // kind.
    if (!obj) {
        *info = level == 0 ? static_cast<int>(sizeof(SD_NodeObject)) : CRO_ALLOC_ARENA;
        return nullptr;
    }
    *info = 0;
    *p = {nullptr, level, -1};
    ClassParamTake(p, param);
    ClassHeaderSet(obj, level, parent, path, cls, SD_NODE_KIND, execute ? SD_kind_execute : nullptr);
    obj->destroy = SD_obj_destroy;
    obj->size = GFX_size;
    GFX_init(obj);
    // Without a node the header and GFX part are set up, but there is no node object to build.
    if (!p->node)
        return nullptr;
    // This step counts the node's object and decides cont from its Recursion value, so it must
    // come before kind_class reads cont.
    SD_obj_setup(obj, p->node, p->value);
    return node_object(obj);
}

// What the execute callback needs later.
void kind_end(SD_NodeObject* o, const SD_BuildParams& p)
{
    // Kept because SD_kind_execute runs later, when these build values are no longer at hand.
    o->saved_node = p.node;
    o->saved_value = p.value;
    o->saved_frame = p.frame;
}

// The common class function of the kinds.
int kind_class(cro_object* obj, int level, cro_object* parent, void* param, const KindInfo& k)
{
    SD_BuildParams p;
    int info;
    SD_NodeObject* o = kind_begin(obj, level, parent, param, k.path, k.cls, k.execute, &p, &info);
    if (!o)
        return info;
    // cont 0 means this copy has reached the node's Recursion depth, so the Leafs are built in
    // place of the kind's own content.
    if (!o->cont) {
        SD_rebuild_list(obj, p.node, p.value, p.frame);
    } else if (!SD_obj_apply_transform(obj, p.node)) {
        o->cont = 0;
    } else {
        if (k.extra)
            k.extra(obj, p.node, p.value, p.frame);
        if (k.bounding_volume)
            SD_obj_bounding_volume(obj, p.node);
    }
    kind_end(o, p);
    return 0;
}

// Simple has no execute callback, so its primitive and children are built right here.
void extra_simple(cro_object* obj, SD_Struct* node, int value, int frame)
{
    SD_build_primitive(obj, node);
    SD_rebuild_children(obj, node, value, frame);
}

void extra_mmesh(cro_object*, SD_Struct*, int, int)
{
    state()->metaMeshPresent = 1;
}

void extra_ffd(cro_object*, SD_Struct* node, int, int)
{
    state()->ffdPresent = 1;
    if (node->type_record && static_cast<SD_FFD*>(node->type_record)->deform_points)
        state()->deformPointsPresent = 1;
}

void extra_hpatch(cro_object*, SD_Struct* node, int, int)
{
    state()->ffdPresent = 1;
    if (node->type_record && static_cast<SD_HyperPatch*>(node->type_record)->deform_points)
        state()->deformPointsPresent = 1;
}

// World's table entry has no bounding volume step, so it adds one here, and only with a dynamic
// link.
void extra_world(cro_object* obj, SD_Struct* node, int, int)
{
    if (node->dyn_link)
        SD_obj_bounding_volume(obj, node);
    state()->worldPresent = 1;
}

void extra_tree(cro_object*, SD_Struct*, int, int)
{
    state()->treePass = 1;
}

void extra_instance(cro_object*, SD_Struct*, int, int)
{
    state()->instancePresent = 1;
}

// Leaf primitives 1, 18 and 19 are built here, and clearing cont keeps SD_kind_execute from
// generating again. Any other primitive leaves cont set for the execute callback.
void extra_leaf(cro_object* obj, SD_Struct* node, int value, int frame)
{
    cro_class_fn cls = nullptr;
    switch (node->primitive ? node->primitive->kind_index : 0) {
    case 1: cls = LeafSquare; break;
    case 18: cls = LeafTriangle1; break;
    case 19: cls = LeafTriangle2; break;
    default: return; // the execute callback generates the leaf
    }
    SD_child_add(obj, cls, SD_primitive_node_params_new(node));
    SD_rebuild_children(obj, node, value, frame);
    node_object(obj)->cont = 0;
}

void extra_import(cro_object* obj, SD_Struct* node, int, int)
{
    SD_obj_apply_texture_transform(obj, node);
}

constexpr const char* kSimplePath = "Base|AG|GFX|Cull|SD|Simple";

// Fields: class path, class function, extra step, execute callback, bounding volume step.
const KindInfo kSimple = {kSimplePath, SDSimple, extra_simple, false, true};
const KindInfo kSimpleT = {"Base|AG|GFX|Cull|SD|SimpleT", SDSimpleT, nullptr, true, true};
const KindInfo kSimpleA = {"Base|AG|GFX|Cull|SD|SimpleA", SDSimpleA, nullptr, true, true};
const KindInfo kHorn = {"Base|AG|GFX|Cull|SD|Horn", SDHorn, nullptr, true, true};
const KindInfo kHydra = {"Base|AG|GFX|Cull|SD|Hydra", SDHydra, nullptr, true, true};
const KindInfo kWreath = {"Base|AG|GFX|Cull|SD|Wreath", SDWreath, nullptr, true, true};
const KindInfo kMMesh = {"Base|AG|GFX|Cull|SD|MMesh", SDMMesh, extra_mmesh, true, true};
const KindInfo kSFFD = {"Base|AG|GFX|Cull|SD|SFFD", SDSFFD, extra_ffd, true, true};
const KindInfo kHPatch = {"Base|AG|GFX|Cull|SD|HPatch", SDHPatch, extra_hpatch, true, true};
const KindInfo kWorld = {"Base|AG|GFX|Cull|SD|World", SDWorld, extra_world, true, false};
const KindInfo kSTree = {"Base|AG|GFX|Cull|SD|STree", SDSTree, extra_tree, true, true};
const KindInfo kInstance = {"Base|AG|GFX|Cull|SD|Instance", SDInstance, extra_instance, true, true};
const KindInfo kPhiBall = {"Base|AG|GFX|Cull|SD|PhiBall", SDPhiBall, nullptr, true, true};
const KindInfo kLeafNorm = {"Base|AG|GFX|Cull|SD|LeafNorm", SDLeafNorm, extra_leaf, true, true};
const KindInfo kLeafHeart = {"Base|AG|GFX|Cull|SD|LeafHeart", SDLeafHeart, nullptr, true, true};
const KindInfo kRevo = {"Base|AG|GFX|Cull|SD|Revo", SDRevo, nullptr, true, true};
const KindInfo kSImport = {"Base|AG|GFX|Cull|SD|SImport", SDSImport, extra_import, true, true};
const KindInfo kScript = {"Base|AG|GFX|Cull|SD|Script", SDScript, nullptr, true, true};

// Hydra, Wreath, PhiBall and Script add nothing without children and
// primitive.
bool kind_skipped(const SD_Struct* node)
{
    switch (node->type_code) {
    // These type codes map to Hydra, Wreath, PhiBall and Script in SD_kind_class.
    case 3: case 4: case 11: case 17:
        return SD_node_child_count(node) == 0 && (!node->primitive || node->primitive->kind_index == 0);
    default:
        return false;
    }
}

// Record of SceneRef and SceneRegist. refs is the number of references made to a registration so
// far.
struct SceneNodeObject {
    SceneObject scene;
    SD_Struct* node;
    int16_t refs;
    double planned; // of a registration: the triangles its build planned
};

// factor starts at 1 through SD_setting_init.
struct SettingObject {
    cro_object base;
    SD_SettingParams params;
    float factor;
};

struct RootObjObject {
    cro_object base;
    SD_Struct* root;
};

// The model's materials into the display table before a build: from the
// model alone while asked so or without a unit, else over the unit's keys.
void bind_model_materials()
{
    svGlobalState* s = state();
    if (s->modelMaterials || !s->unit) {
        if (s->model)
            SD_nodes_bind_materials(s->model, 1);
    } else {
        // In queue mode the unit is bound without the model.
        SD_unit_bind_materials(s->unit, s->queueMode ? nullptr : s->model);
    }
}

// The model's background colour into the view.
void set_background()
{
    svGlobalState* s = state();
    if (!s->view)
        return;
    const SD_Background* b = model_background();
    auto byte = [](int16_t v) { return static_cast<uint32_t>(v) & 0xff; };
    // Each channel's low byte is packed with red lowest and alpha highest. For example, red 255
    // with alpha 255 gives 0xFF0000FF, and -1 in a channel becomes 0xff.
    ViewSetBackgroundColor(s->view, byte(b->red) | byte(b->green) << 8 | byte(b->blue) << 16 | byte(b->alpha) << 24);
}

// Start classes: long-lived, heap records.
int start_class(cro_object* obj, int level, cro_object* parent, const char* path, cro_class_fn cls,
                short (*execute)(cro_object*))
{
    // Start objects take their record from the heap and carry the keep flag.
    if (!obj)
        return level == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, level, parent, path, cls, 0, execute);
    obj->flags |= CRO_FLAG_KEEP;
    return 0;
}

} // namespace

// ------------------------------------------------------------ small helpers

SD_BuildParams* SD_build_params_new(SD_Struct* node, int value, int frame)
{
    auto* p = ClassParamNew<SD_BuildParams>();
    p->node = node;
    p->value = value;
    p->frame = frame;
    return p;
}

SD_NodeObject* SD_node_object(cro_object* obj)
{
    // Null for a null object or one without the SD kind bit.
    return obj && (obj->kind & CRO_KIND_SD) ? node_object(obj) : nullptr;
}

void SD_rebuild_refuse(const SD_Struct* node, const char* format, ...)
{
    // A node already in the set is refused silently. A null node counts as one key, so only its
    // first refusal is reported.
    if (!g_refused.insert(node).second)
        return;
    va_list args;
    va_start(args, format);
    Report_vprint(REPORT_ERR, format, args);
    va_end(args);
}

void SD_triangle_budget_set(long long triangles)
{
    g_triangle_budget = triangles;
}

long long SD_triangle_budget()
{
    return g_triangle_budget;
}

bool SD_triangles_plan(const SD_Struct* node, double triangles)
{
    // Granted only while the total stays within the budget. For example, with a budget of 1000 and
    // 900 planned, 100 more brings the total to 1000, but 1 more after that is refused and not
    // counted.
    if (g_triangles_planned + triangles <= static_cast<double>(g_triangle_budget)) {
        g_triangles_planned += triangles;
        return true;
    }
    SD_rebuild_refuse(node, "'%s': about %.0f more triangles would pass the scene's limit of %lld, not built !!!\n",
                      node ? node->name : "", triangles, g_triangle_budget);
    return false;
}

bool SD_rings_plan(cro_object* obj, const SD_Struct* node, double rings, double points)
{
    // The points per ring are clamped to TUBE_RING_MAX, and negative counts become 0.
    const double per_ring = std::clamp(points, 0.0, static_cast<double>(TUBE_RING_MAX));
    // The first ring's join holds the points of the ring above as well.
    double above = 0;
    // Only the nearest points ancestor is looked at. If it is neither a point array, a tube nor an
    // area, there is no ring above.
    for (cro_object* a = obj ? obj->parent : nullptr; a; a = a->parent)
        if (a->kind & CRO_KIND_POINTS) {
            if (a->kind & CRO_KIND_POINTARRAY) {
                const TubeRingArray* array = PointArrayRings(a);
                above = array->count > 0 ? array->rings[array->count - 1].count : 0;
            } else if (a->kind & (CRO_KIND_TUBE | CRO_KIND_AREA)) {
                above = PointsRing(a)->count;
            }
            break;
        }
    // A join of rings of a and b points makes a + b triangles.
    if (!(rings >= 1) || per_ring == 0)
        return SD_triangles_plan(node, 0);
    // Example: a ring of 8 above and 5 rings of 12 give (8 + 12) + 2*12*4 = 116 triangles.
    return SD_triangles_plan(node, (above > 0 ? above + per_ring : 0) + 2 * per_ring * (rings - 1));
}

bool SD_triangle_budget_holds(double count, double triangles_each)
{
    // Only the product is checked against the budget; nothing is planned.
    return count * triangles_each <= static_cast<double>(g_triangle_budget);
}

bool SD_children_fit(cro_object* obj, const SD_Struct* node, const char* kind, double n)
{
    // The room left below obj; a count of copies larger than that is refused.
    const int room = CRO_MAX_CHILDREN - obj->child_count;
    if (n <= room)
        return true;
    SD_rebuild_refuse(node, "%s '%s': %g copies, more than %d, not built !!!\n", kind, node ? node->name : "",
                      n, room);
    return false;
}

cro_object* SD_child_add(cro_object* parent, cro_class_fn cls, void* param, int value,
                         void (*post_create)(cro_object*))
{
    // When obj is full the refusal is reported against the nearest node object above it. The block
    // is freed because no class will consume it, and null is returned.
    if (parent->child_count >= CRO_MAX_CHILDREN) {
        SD_NodeObject* owner = nullptr;
        for (cro_object* a = parent; a && !owner; a = a->parent)
            owner = SD_node_object(a);
        const SD_Struct* node = owner ? owner->node : nullptr;
        SD_rebuild_refuse(node, "'%s': more than %d objects below one, the rest not built !!!\n",
                          node ? node->name : "", CRO_MAX_CHILDREN);
        Mem_free(param);
        return nullptr;
    }
    const ClassChildSpec spec = {cls, value, post_create, param};
    const int index = parent->child_count;
    ClassChildrenCreate(parent, &spec, 1);
    // The new child sits at the index child_count had before it was created.
    return parent->children[index].child;
}

// ------------------------------------------------------------------ rebuild

int SD::Rebuild(cro_object* parent, SD_Struct* node, int flags, int value, int frame)
{
    svGlobalState* s = state();
    // A node that does not exist at this time or switch value counts as not built (0).
    if (!node || !SD_node_exists(parent, node, value))
        return 0;
    // Past the limit only a node already on the path (one whose Leafs lead
    // back to it) is refused; an acyclic hierarchy goes as deep as the
    // stack allows. A node still below its Recursion value is bounded by it.
    if (g_nesting >= SD_REBUILD_NESTING_LIMIT && node->object_count > 0 &&
        node->object_count >= node->recursion[0].value) {
        if (!g_nesting_reported)
            Report_out("SD::Rebuild(): nodes nested deeper than %d, '%s' not built !!!\n",
                        SD_REBUILD_NESTING_LIMIT, node->name);
        g_nesting_reported = 1;
        return 0;
    }
    // Checked before anything is added, so a short stack stops the whole subtree; it is reported
    // once per rebuild.
    if (stack_short()) {
        if (!g_stack_reported)
            Report_err("SD::Rebuild(): nodes nested %d deep fill the stack, '%s' and its subtree not built !!!\n",
                       g_nesting, node->name);
        g_stack_reported = 1;
        return 0;
    }
    // A reference to a node that is already registered adds a SceneRef with the next reference
    // count and counts its triangles again. An unregistered one gets a SceneRegist that builds it.
    // Either way 1 is returned, even when the budget refuses the reference.
    if (flags & (SD_REBUILD_REFERENCE | SD_REBUILD_DYNREF)) {
        if (cro_object* found = SceneFindByName(s->registryRoot, node->name)) {
            auto* registered = reinterpret_cast<SceneNodeObject*>(found);
            // A reference shows the registered node's triangles once more.
            if (!SD_triangles_plan(node, registered->planned))
                return 1;
            auto* block = ClassParamNew<SD_RefParams>();
            block->node = node;
            block->count = ++registered->refs;
            SD_child_add(parent, SceneRef, block);
        } else {
            SD_child_add(parent, SceneRegist, SD_build_params_new(node, value, frame));
        }
        return 1;
    }
    if (s->mutationDisplay) {
        const SD_MutInfo* m = node->mutation;
        // While mutations are shown, a node with none of the three state bits set is treated as
        // done without building.
        if (m && !(m->state & (1 | 2 | 4)))
            return 1;
        // The node is deferred to a SettingRebuild child, which calls back with SD_REBUILD_SETTING
        // so the same node is not deferred again.
        if (m && m->trigger_type != 2 && !(flags & SD_REBUILD_SETTING) && s->unitFactor == 1.0f && m->level < 1.0f) {
            auto* block = ClassParamNew<SD_SettingParams>();
            *block = {node, flags, value, frame};
            SD_child_add(parent, SettingRebuild, block);
            return 1;
        }
    }
    // A frame sample that fails is reported, and the build still goes on.
    if (frame >= 0 && !SD_node_set_sample(node, frame))
        Report_out("SD::Rebuild(): error preparing frame %d\n", frame);
    const double saved_time = SF_scene_time;
    const float model_quality = s->model ? s->model->quality : 1.0f;
    // A node's own resolution and key time hold for its build. Afterwards quality is set to the
    // model's quality (1 without a model) and the scene time is restored.
    if (node->mr_resolution >= 0)
        s->quality = node->mr_resolution;
    if (node->key_time >= 0)
        SF_scene_time = node->key_time;
    cro_class_fn cls = SD_kind_class(node);
    if (!cls) {
        Report_out("undefined SD_Struct-type !!\n");
    } else if (!kind_skipped(node)) {
        // g_nesting counts this node while its class is added, which the limit check above reads.
        ++g_nesting;
        SD_child_add(parent, cls, SD_build_params_new(node, value, frame));
        --g_nesting;
        // Undoes the object count that SD_obj_setup added, so a node's depth counts only the
        // copies still open.
        SD_obj_leave(node);
    }
    s->quality = model_quality;
    SF_scene_time = saved_time;
    return 1;
}

int SD_rebuild_node(cro_object* parent, SD_Struct* node, int flags, int value, int frame)
{
    return SD::Rebuild(parent, node, flags, value, frame);
}

int SD_rebuild_names_count(cro_object* parent, SD_NameList* list, int value, int frame)
{
    if (!list)
        return 0;
    // Names that are empty or not found in the model are skipped; each found node is rebuilt with
    // its own reference value as flags.
    SD_StructTable* model = state() ? state()->model : nullptr;
    // The list may be reached again from inside (a node that names
    // itself): walk it by index, never with its cursor.
    for (int i = 0; i < list->used; ++i) {
        const SD_NameEntry* e = list->slots[i];
        if (!e || !e->name[0])
            continue;
        SD_Struct* node = SD_nodes_find(model, e->name);
        if (!node)
            continue;
        SD::Rebuild(parent, node, node->reference, value, frame);
    }
    // The list's count is returned, not the number of nodes built.
    return SD_namelist_count(list);
}

void SD_rebuild_names(cro_object* parent, SD_NameList* list, int value, int frame)
{
    SD_rebuild_names_count(parent, list, value, frame);
}

void SD_rebuild_children(cro_object* parent, SD_Struct* node, int value, int frame)
{
    SD_rebuild_names(parent, node->children, value, frame);
}

void SD_rebuild_list(cro_object* parent, SD_Struct* node, int value, int frame)
{
    SD_rebuild_names(parent, node->leafs, value, frame);
}

// ------------------------------------------------------- node object set-up

int SD_node_exists(cro_object*, SD_Struct* node, int value)
{
    // The existence window includes its ends. Switches, when present, are tested at the build's
    // value.
    const float t = static_cast<float>(SF_scene_time);
    if (!node->enabled || node->hide)
        return 0;
    if (node->existence.begin > t || node->existence.end < t)
        return 0;
    return !node->switches || SD_bitset_test(node->switches, value);
}

// depth is the node's open-object count before this copy. For example, with Recursion 3 the copies
// get depths 0, 1 and 2 with cont set, and a fourth gets depth 3 with cont 0.
void SD_obj_setup(cro_object* obj, SD_Struct* node, int value)
{
    SD_NodeObject* o = node_object(obj);
    svGlobalState* s = state();
    o->node = node;
    o->value = static_cast<int16_t>(value);
    SF_iter = value;
    o->head.cull.radius = node->cull_radius[0].value;
    // The cull centre is read only for a nonzero radius.
    if (o->head.cull.radius != 0) {
        o->head.cull.centre[0] = node->cull_pos[0].x.value;
        o->head.cull.centre[1] = node->cull_pos[0].y.value;
        o->head.cull.centre[2] = node->cull_pos[0].z.value;
    }
    o->depth = node->object_count;
    ++node->object_count;
    SF_rec = o->depth;
    o->cont = o->depth < node->recursion[0].value;
    SD_Primitive* prim = node->primitive;
    // A primitive's render entry is used directly when there is one. Otherwise the object owns a
    // copy, freed by the next set-up or by SD_obj_destroy.
    if (prim && prim->use_gfx_color && prim->material) {
        SD_material_free(o->material_copy);
        o->material_copy = nullptr;
        if (prim->material->render) {
            o->material = prim->material->render;
        } else {
            o->material_copy = SD_material_copy(prim->material);
            o->material = o->material_copy ? &o->material_copy->entry : nullptr;
        }
    }
    if (node->photo[0].value != 0)
        s->treePass = 1;
    // Culling 1 sets the mode bits to 1 and culling 2 sets them to 0; any other value leaves them.
    if (node->culling == 1)
        GFX_mode_bits_set(obj, 1);
    else if (node->culling == 2)
        GFX_mode_bits_set(obj, 0);
    // The group name is set only when it is not "None" and the node has a primitive.
    if (node->group_name[0] && std::strcmp(node->group_name, "None") != 0 && prim)
        GFX_group_name_set(obj, node->group_name);
    // A trigger counts as unset while its low byte has 0x80 (as -1 has).
    const bool unset = !node->mutation || (node->mutation->trigger_mask & 0x80);
    // With trigger display on, an unset trigger gives mask 14 and a set one 15; with it off, unset
    // gives 15 and set gives 0.
    if (s->triggerDisplay)
        o->head.view_mask = unset ? 14 : 15;
    else
        o->head.view_mask = unset ? 15 : 0;
    if (node->shadow_obj)
        GFX_hidden_set(obj, 1);
    SD_obj_set_flags(obj, SD_OBJ_NODE);
}

// 1 without a transform or with an identity one. Otherwise the matrix is applied, and the result
// is 0 when any scale axis is below 1e-9 in size.
int SD_obj_apply_transform(cro_object* obj, SD_Struct* node)
{
    const SD_Transform* t = node->transform;
    if (!t || !t->not_identity)
        return 1;
    NodeMultMatrix(obj, t->matrix);
    return std::fabs(t->scale.x.value) >= 1e-9 && std::fabs(t->scale.y.value) >= 1e-9 &&
           std::fabs(t->scale.z.value) >= 1e-9;
}

void SD_obj_bounding_volume(cro_object* obj, SD_Struct* node)
{
    if (!node->bounds || !node->bounds->shape)
        return;
    // The collision class comes from the graph parts and is built with value 0 and frame -1. The
    // flag is set even when no class is given.
    if (const SD_KindGenerator& c = SD_graph_parts()->collision; c.cls)
        SD_child_add(obj, c.cls, c.params(node, 0, -1));
    state()->boundingVolumes = 1;
}

void SD_obj_leave(SD_Struct* node)
{
    --node->object_count;
}

// Frees the GFX part, the owned material copy and the extra block, and clears both pointers.
void SD_obj_destroy(cro_object* obj)
{
    SD_NodeObject* o = node_object(obj);
    GFX_destroy(obj);
    SD_material_free(o->material_copy);
    o->material_copy = nullptr;
    Mem_free(o->extra);
    o->extra = nullptr;
}

int SD_obj_size(cro_object* obj)
{
    return GFX_size(obj);
}

// ------------------------------------------------------------- kind classes

#define SD_KIND_CLASS(name, info)                                                                \
    int name(cro_object* obj, int value, cro_object* parent, void* param)                      \
    {                                                                                           \
        return kind_class(obj, value, parent, param, info);                                     \
    }
SD_KIND_CLASS(SDSimple, kSimple)
SD_KIND_CLASS(SDSimpleT, kSimpleT)
SD_KIND_CLASS(SDSimpleA, kSimpleA)
SD_KIND_CLASS(SDHorn, kHorn)
SD_KIND_CLASS(SDHydra, kHydra)
SD_KIND_CLASS(SDWreath, kWreath)
SD_KIND_CLASS(SDMMesh, kMMesh)
SD_KIND_CLASS(SDSFFD, kSFFD)
SD_KIND_CLASS(SDHPatch, kHPatch)
SD_KIND_CLASS(SDWorld, kWorld)
SD_KIND_CLASS(SDSTree, kSTree)
SD_KIND_CLASS(SDInstance, kInstance)
SD_KIND_CLASS(SDPhiBall, kPhiBall)
SD_KIND_CLASS(SDLeafNorm, kLeafNorm)
SD_KIND_CLASS(SDLeafHeart, kLeafHeart)
SD_KIND_CLASS(SDRevo, kRevo)
SD_KIND_CLASS(SDSImport, kSImport)
SD_KIND_CLASS(SDScript, kScript)
#undef SD_KIND_CLASS

// The Camera kind: no depth test and no Leafs; the transform decides.
int SDKamera(cro_object* obj, int level, cro_object* parent, void* param)
{
    SD_BuildParams p;
    int info;
    SD_NodeObject* o =
        kind_begin(obj, level, parent, param, "Base|AG|GFX|Cull|SD|SDKamera", SDKamera, true, &p, &info);
    if (!o)
        return info;
    o->cont = static_cast<int16_t>(SD_obj_apply_transform(obj, p.node));
    if (o->cont) {
        const auto* camera = static_cast<const SD_Camera*>(p.node->type_record);
        if (camera && camera->brush_constant)
            state()->brushConstant = 1;
    }
    kind_end(o, p);
    return 0;
}

// The Prune kind: no transform; straight to the bounding volume.
int SDSPrune(cro_object* obj, int level, cro_object* parent, void* param)
{
    SD_BuildParams p;
    int info;
    SD_NodeObject* o =
        kind_begin(obj, level, parent, param, "Base|AG|GFX|Cull|SD|SPrune", SDSPrune, true, &p, &info);
    if (!o)
        return info;
    if (!o->cont) {
        SD_rebuild_list(obj, p.node, p.value, p.frame);
    } else {
        obj->user &= ~SD_OBJ_NODE;
        SD_obj_bounding_volume(obj, p.node);
    }
    kind_end(o, p);
    return 0;
}

// Clears the pending flag first, so the value returned is whatever pending state this call itself
// sets again.
short SD_kind_execute(cro_object* obj)
{
    SD_NodeObject* o = node_object(obj);
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    // The runtime runs this on every update of the object: generate once.
    if (obj->value > 1 && o->cont && o->saved_node && !o->generated) {
        o->generated = 1;
        SD_Struct* node = o->saved_node;
        const int value = o->saved_value;
        const int frame = o->saved_frame;
        // A Simple tube or area gets its ring or line class. Every other type gets the generator
        // listed for its type code, if it has one.
        if (node->type_code == 1) {
            const int kind = node->primitive ? node->primitive->kind_index : 0;
            if (kind == SD_PRIMITIVE_TUBE)
                SD_child_add(obj, SimpleT2, SD_build_params_new(node, value, frame));
            else if (kind == SD_PRIMITIVE_AREA)
                SD_child_add(obj, SimpleA2, SD_build_params_new(node, value, frame));
        } else if (const SD_KindGenerator* g = SD_kind_generator(node->type_code); g && g->cls) {
            SD_child_add(obj, g->cls, g->params(node, value, frame));
        }
        o->saved_node = node;
        o->saved_value = value;
        o->saved_frame = frame;
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

// Type 1 picks SimpleT for a tube primitive, SimpleA for an area and Simple otherwise. Unknown
// codes give null, which SD::Rebuild reports.
cro_class_fn SD_kind_class(const SD_Struct* node)
{
    switch (node->type_code) {
    case 1: {
        const int kind = node->primitive ? node->primitive->kind_index : 0;
        return kind == SD_PRIMITIVE_TUBE ? SDSimpleT : kind == SD_PRIMITIVE_AREA ? SDSimpleA : SDSimple;
    }
    case 2: return SDHorn;
    case 3: return SDHydra;
    case 4: return SDWreath;
    case 5: return SDMMesh;
    case 6: return SDSFFD;
    case 7: return SDHPatch;
    case 8: return SDWorld;
    case 9: return SDSTree;
    case 10: return SDInstance;
    case 11: return SDPhiBall;
    case 12: return SDLeafNorm;
    case 13: return SDLeafHeart;
    case 14: return SDKamera;
    case 15: return SDRevo;
    case 16: return SDSImport;
    case 17: return SDScript;
    case 18: return SDSPrune;
    default: return nullptr;
    }
}

// ---------------------------------------------- Simple's ring and line

namespace {

struct SimpleRingObject {
    PointsObject points;
    SD_BuildParams p;
};

// Shared body of SimpleT2 (a ring) and SimpleA2 (a line). The block is copied into the record,
// which keeps it.
int simple_points(cro_object* obj, int level, cro_object* parent, void* param, const char* path,
                  cro_class_fn cls, uint32_t kind, bool ring)
{
    if (!obj)
        return level == 0 ? static_cast<int>(sizeof(SimpleRingObject)) : CRO_ALLOC_ARENA;
    auto* r = reinterpret_cast<SimpleRingObject*>(obj);
    ClassParamTake(&r->p, param);
    ClassHeaderSet(obj, level, parent, path, cls, kind, nullptr);
    obj->destroy = PointsFree;
    obj->size = PointsSize;
    PointsInit(obj);
    SD_Struct* node = r->p.node;
    if (!node || !node->primitive)
        return 0;
    // The ring's points come from the primitive's resolution and are planned as one ring against
    // the budget.
    const int n = primitive_resolution(node->primitive);
    // Refused, the ring is left empty; the children still build.
    if (SD_rings_plan(obj, node, 1, n)) {
        if (ring)
            PointsInitRing(obj, n);
        else
            PointsInitLine(obj, n);
        if (node->primitive->separator)
            PointsSetFlagA(obj);
        if (ring)
            primitive_apply_ring_options(obj, node);
        else
            primitive_apply_line_options(obj, node);
        primitive_apply_displace(obj, node);
    }
    // Children are rebuilt whether or not the ring was planned.
    SD_rebuild_children(obj, node, r->p.value, r->p.frame);
    return 0;
}

} // namespace

int SimpleT2(cro_object* obj, int value, cro_object* parent, void* param)
{
    return simple_points(obj, value, parent, param, "Base|AG|GFX|CM|Points|Tube|SimpleT2", SimpleT2,
                         CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE, true);
}

int SimpleA2(cro_object* obj, int value, cro_object* parent, void* param)
{
    return simple_points(obj, value, parent, param, "Base|AG|GFX|CM|Points|Area|SimpleA2", SimpleA2,
                         CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_AREA, false);
}

// -------------------------------------------- registration and Setting

int SceneRef(cro_object* obj, int level, cro_object* parent, void* param)
{
    if (!obj)
        return level == 0 ? static_cast<int>(sizeof(SceneNodeObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, level, parent, "Base|Scene|Ref", SceneRef, CRO_KIND_SCENE, nullptr);
    obj->destroy = SceneDestroyNone;
    obj->size = SceneSizeNone;
    auto* r = reinterpret_cast<SceneNodeObject*>(obj);
    if (!param)
        return 0;
    const SD_RefParams p = *static_cast<SD_RefParams*>(param);
    Mem_free(param);
    RegistrationClear(obj);
    RegistrationSetReference(obj, p.node->name);
    r->node = p.node;
    r->refs = static_cast<int16_t>(p.count);
    if (p.node->reference == 2)
        r->scene.reg_flags |= REG_ANIMATED;
    return 0;
}

// Registers the node under its name, then builds it below itself. The triangles planned by that
// build are kept in planned, so each later reference can count them again.
int SceneRegist(cro_object* obj, int level, cro_object* parent, void* param)
{
    if (!obj)
        return level == 0 ? static_cast<int>(sizeof(SceneNodeObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, level, parent, "Base|Scene|Regist", SceneRegist, CRO_KIND_SCENE, nullptr);
    obj->destroy = SceneDestroyNone;
    obj->size = SceneSizeNone;
    auto* r = reinterpret_cast<SceneNodeObject*>(obj);
    if (!param)
        return 0;
    const SD_BuildParams p = *static_cast<SD_BuildParams*>(param);
    Mem_free(param);
    RegistrationClear(obj);
    RegistrationAttach(obj, p.node->name);
    r->node = p.node;
    if (p.node->reference == 2) {
        r->scene.reg_flags |= REG_ANIMATED;
        // Any animated registration raises the global flag, which SD_graph_begin clears.
        SD_registration_active = 1;
    }
    const double before = g_triangles_planned;
    SD::Rebuild(obj, p.node, 0, p.value, p.frame);
    r->planned = g_triangles_planned - before;
    return 0;
}

int SD_scene_ref_count(cro_object* obj)
{
    // 0 for a null or non-scene object.
    return obj && (obj->kind & CRO_KIND_SCENE) ? reinterpret_cast<SceneNodeObject*>(obj)->refs : 0;
}

void SD_setting_init(cro_object* obj)
{
    reinterpret_cast<SettingObject*>(obj)->factor = 1.0f;
}

float SD_setting_factor(cro_object* obj)
{
    // 1 for a null or non-setting object.
    return obj && (obj->kind & CRO_KIND_SETTING) ? reinterpret_cast<SettingObject*>(obj)->factor : 1.0f;
}

// Replaces the global setting method, factor and trigger with the node's mutation values for its
// rebuild, then puts the earlier values back.
int SettingRebuild(cro_object* obj, int level, cro_object* parent, void* param)
{
    if (!obj)
        return level == 0 ? static_cast<int>(sizeof(SettingObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, level, parent, "Base|Setting|SettingRebuild", SettingRebuild, CRO_KIND_SETTING, nullptr);
    if (!param)
        return 0;
    auto* o = reinterpret_cast<SettingObject*>(obj);
    ClassParamTake(&o->params, param);
    svGlobalState* s = state();
    const int method = s->settingMethod;
    const float factor = s->settingFactor;
    const int trigger = s->settingTrigger;
    if (const SD_MutInfo* m = o->params.node->mutation) {
        s->settingMethod = m->state;
        s->settingFactor = m->level;
        s->settingTrigger = m->trigger_type;
    }
    SD_setting_init(obj);
    SD::Rebuild(obj, o->params.node, o->params.flags | SD_REBUILD_SETTING, o->params.value, o->params.frame);
    s->settingMethod = method;
    s->settingFactor = factor;
    s->settingTrigger = trigger;
    return 0;
}

// ------------------------------------------------------------ start classes

int BaseStart(cro_object* obj, int value, cro_object* parent, void*)
{
    const int r = start_class(obj, value, parent, "Base|Start", BaseStart, SD_start_execute);
    if (obj)
        GFX_default_material_set(obj, "Default");
    return r;
}

// Once the value passes 1 and before any child exists, adds the plug, the view camera and the
// root, in that order; later updates add nothing.
short SD_start_execute(cro_object* obj)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    if (obj->value > 1 && obj->child_count == 0) {
        SD_child_add(obj, BasePlug, nullptr);
        SD_child_add(obj, VisualKamera, SD_view_params_new(state() ? state()->viewParam : 0));
        SD_child_add(obj, RootBase, nullptr);
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

int BasePlug(cro_object* obj, int value, cro_object* parent, void*)
{
    const int r = start_class(obj, value, parent, "Base|Plug", BasePlug, nullptr);
    if (obj && state())
        state()->plug = obj;
    return r;
}

// Building the root clears the rebuild flag and asks for a redraw.
int RootBase(cro_object* obj, int value, cro_object* parent, void*)
{
    const int r = start_class(obj, value, parent, "Base|Root|RootBase", RootBase, nullptr);
    if (obj) {
        if (state())
            state()->rootBase = obj;
        SD_flag_rebuild = 0;
        SD_flag_redraw = 1;
    }
    return r;
}

// The block is one word, the root node, freed here; the root is built with value 1 and no frame.
int RootObj(cro_object* obj, int level, cro_object* parent, void* param)
{
    if (!obj)
        return level == 0 ? static_cast<int>(sizeof(RootObjObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, level, parent, "Base|RootObj", RootObj, 0, nullptr);
    auto* o = reinterpret_cast<RootObjObject*>(obj);
    if (param) {
        o->root = *static_cast<SD_Struct**>(param);
        Mem_free(param);
    }
    if (o->root)
        SD::Rebuild(obj, o->root, 0, 1, -1);
    return 0;
}

// -------------------------------------------------------- whole-graph steps

void SD_graph_clear(cro_object* obj)
{
    // Registry first, then the children, then the arena that held their records.
    RegistryClear(obj);
    cro_children_destroy(obj);
    Mem_arena_release();
}

void SD_graph_clear_root()
{
    if (state() && state()->rootBase) {
        SD_graph_clear(state()->rootBase);
        // No rebuild follows to reuse the graph's chunks: they go back.
        Mem_graph_trim();
    }
}

// Does nothing unless a rebuild or redraw is asked for. It clears the old graph and every
// per-rebuild flag, counter and refusal, so each rebuild starts its budget and reports anew.
void SD_graph_begin(cro_object* rootBase)
{
    svGlobalState* s = state();
    if (!SD_flag_rebuild && !SD_flag_redraw)
        return;
    if (s->view)
        s->view->redraw_flags |= VIEW_REDRAW_REQUESTED | VIEW_CHANGED;
    SD_graph_clear(rootBase);
    Material_table_init();
    SD_registration_active = 0;
    s->metaMeshPresent = s->ffdPresent = s->deformPointsPresent = 0;
    s->worldPresent = s->treePass = s->instancePresent = s->boundingVolumes = 0;
    s->lightsPresent = s->transparencyPresent = s->brushConstant = 0;
    g_nesting_reported = 0;
    g_stack_reported = 0;
    g_refused.clear();
    g_triangles_planned = 0;
    if (SD_frame_timing)
        SD_frame_start = static_cast<int>(SD_clock_centis());
}

void SD_graph_build(cro_object* rootBase)
{
    svGlobalState* s = state();
    if (!SD_flag_rebuild && !SD_flag_redraw)
        return;
    // Materials are bound even when there is no root to build.
    bind_model_materials();
    if (!s->root)
        return;
    auto* block = static_cast<SD_Struct**>(ClassParamAlloc(sizeof(SD_Struct*)));
    *block = s->root;
    SD_child_add(rootBase, RootObj, block);
}

void SD_graph_update_matrices(cro_object* obj)
{
    if (state() && state()->directDraw)
        return;
    cro_walk(
        obj,
        [](cro_object* o) {
            if ((o->kind & CRO_KIND_SCENE) && (reinterpret_cast<SceneObject*>(o)->reg_flags & REG_SOURCE))
                RegistrationUpdateMatrix(o);
            return true;
        },
        [](cro_object*) {});
}

// The finishing passes run in this order: meta meshes, tropism, free-form deformation,
// registration matrices after deformed points, then materials, background and collisions. Only
// after all of them are the rebuild flags reset.
void SD_graph_finish(cro_object* rootBase)
{
    svGlobalState* s = state();
    if (SD_flag_rebuild || SD_flag_redraw) {
        MatrixIdentity(rootBase->matrix);
        if (s->metaMeshPresent)
            MetaMeshBuild(rootBase);
        if (s->treePass && SD_graph_parts()->tropism)
            SD_graph_parts()->tropism(rootBase, s->root);
        if (s->ffdPresent) {
            FFDApplyTree(rootBase);
            if (s->deformPointsPresent)
                SD_graph_update_matrices(rootBase);
        }
        SD_graph_bind_materials(rootBase);
        set_background();
        SD_flag_rebuild = 0;
        SD_flag_material_pass = 0;
        SD_flag_redraw = 1;
        if (s->boundingVolumes) {
            CollUpdateDefault(rootBase);
            if (s->collisionTest)
                CollTest(rootBase);
        }
    }
    // The camera-apply flag is cleared on every call; a pending material pass alone rebinds
    // materials and the background.
    SD_flag_camera_apply = 0;
    if (SD_flag_material_pass) {
        set_background();
        SD_graph_bind_materials(rootBase);
        SD_flag_material_pass = 0;
    }
}

void SD_graph_rebuild(cro_object* rootBase)
{
    SD_graph_begin(rootBase);
    SD_graph_build(rootBase);
    SD_graph_finish(rootBase);
}

// ---------------------------------------------------------- material binding

void SD_graph_bind_materials(cro_object* obj)
{
    // The default material is selected only once the view's GL is ready.
    svGlobalState* s = state();
    if (s && s->view && s->view->gl_ready)
        Material_select("Default");
    SD_obj_bind_reset();
    SD_obj_bind_materials(obj, nullptr, nullptr, nullptr, nullptr);
}

void SD_obj_bind_materials(cro_object* obj, SD_Struct* node, const char* first, const char* second,
                           MaterialEntry* material)
{
    // What an object hands to its children; the walk keeps one per open
    // object, so deep graphs do not deepen the stack.
    struct Inherit {
        SD_Struct* node;
        const char* first;
        const char* second;
        MaterialEntry* material;
    };
    std::vector<Inherit> stack;
    stack.push_back({node, first, second, material});
    cro_walk(
        obj,
        [&stack](cro_object* o) {
            // Each object starts from what its parent handed down, and then replaces the node and
            // material with its own.
            Inherit in = stack.back();
            if (o->kind & CRO_KIND_CULL) {
                if (SD_NodeObject* n = SD_node_object(o)) {
                    if (n->node)
                        in.node = n->node;
                    if (n->material)
                        in.material = n->material;
                    SF_iter = n->value;
                }
            }
            if ((o->user & SD_OBJ_NODE) && in.node) {
                // When the highlight call returns 0 the first material is not passed down;
                // otherwise the object's draw material, if any, is passed in its place.
                const int from_above = SD_obj_highlight(o, in.node, in.first, in.second, in.material);
                const GFX_ext* gfx = GFX_get(o);
                if (!from_above)
                    in.first = nullptr;
                else if (gfx && gfx->draw_material)
                    in.first = gfx->draw_material;
                if (gfx && gfx->export_material)
                    in.second = gfx->export_material;
            }
            stack.push_back(in);
            return true;
        },
        [&stack](cro_object*) { stack.pop_back(); });
}
