/*
 * Creates, copies, frees and changes scene nodes (SD_Struct) and their bounding-volume records.
 * The embedded parameters of both records are described by static slot layouts, which the shared
 * record functions use to set defaults, copy, interpolate and take over values. Owned parts come
 * from three places: direct constructors, per-kind operations from SD_kind_ops, and an operations
 * table installed through SD_node_record_ops_set. Because node_init requires a heap, a device link
 * and a quality record, and a missing operation yields null, no node can be created until that
 * table is installed. Parameters are found again by owner flags and byte offset through
 * SD_node_param_address, which the put functions and the animation and take-over calls rely on.
 */
#include "model/node.h"

#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/node_follow.h"
#include "model/param_follow.h"
#include "model/primitive.h"
#include "model/script_compile.h"
#include "model/script_record.h"
#include "model/script_value.h"
#include "runtime/memory.h"

#include <cstddef>
#include <cstring>

namespace {

// The one operations table for every node, null until SD_node_record_ops_set installs it; only its
// pointer is kept.
const SD_NodeRecordOps* g_ops = nullptr;

// Calls an installed operation; without one the result is R{}.
template <class R, class... P, class... A>
R call(R (*const SD_NodeRecordOps::*member)(P...), A... args)
{
    // A missing table or entry gives a value-initialised result: null for pointer results and 0
    // for int results. Callers such as node_init and node_create therefore treat a missing
    // operation as a failure.
    if (!g_ops || !(g_ops->*member))
        return R{};
    return (g_ops->*member)(args...);
}
// The void form does nothing when the operation is missing, so frees and clears are simply
// skipped.
template <class... P, class... A>
void call(void (*const SD_NodeRecordOps::*member)(P...), A... args)
{
    if (g_ops && g_ops->*member)
        (g_ops->*member)(args...);
}

// The embedded parameters as one slot table of the record machinery. The
// dynamics pairs own nothing, are not stamped and ride along in byte copies.
SD_Struct node_defaults()
{
    // Value-initialising zeroes every field, so all owned pointers and every flag not set below
    // start as null or 0.
    SD_Struct d{};
    std::strcpy(d.type_name, "Simple");
    std::strcpy(d.name, "Unnamed");
    SD_pair_fill(d.recursion, SD_ivalue_default(1, 1, 300));
    // A quant value of -1 means no override: SD_node_set_sample copies quant into quantisation
    // only when it is not -1.
    d.quant = SD_ivalue_default(-1, -1, 200);
    d.quant.weights[0] = 2.0f;
    d.existence = SD_range_default(0, 1, 0, 1);
    d.second_range = SD_range_default(0, 1, 0, 1);
    SD_pair_fill(d.mass, SD_fvalue_default(0.01f, 0, 10));
    SD_pair_fill(d.mass_position, SD_fvalue_default(1, 0, 1));
    SD_pair_fill(d.stiffness, SD_fvalue_default(1, 0, 20));
    SD_pair_fill(d.daempfung, SD_fvalue_default(0.99f, 0.9f, 1));
    SD_pair_fill(d.photo, SD_fvalue_default(0, -1, 1));
    SD_pair_fill(d.cull_radius, SD_fvalue_default(0, 0, 20));
    const FValue pos = SD_fvalue_default(0, -100, 100);
    // The same default is used for each axis, so x, y and z each start at 0 within -100 .. 100.
    SD_pair_fill(d.cull_pos, SD_FVec3{pos, pos, pos});
    d.photo_dir = 1;
    d.enabled = 1;
    d.mr_resolution = -1;
    d.quantisation = -1;
    d.key_time = -1;
    return d;
}

const SD_RecordLayout* node_layout()
{
    // Function-local statics are built once on first use and live for the whole program, so the
    // layout's pointers to them stay valid.
    static const SD_Struct defaults = node_defaults();
    // Each slot gives a parameter's kind, its byte offset in SD_Struct, how it animates and how
    // take-over treats it; the record functions handle only the parameters listed here.
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_RANGE, offsetof(SD_Struct, existence), SD_SLOT_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_RANGE, offsetof(SD_Struct, second_range), SD_SLOT_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_IVALUE, offsetof(SD_Struct, recursion), SD_SLOT_PAIR_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_IVALUE, offsetof(SD_Struct, quant), SD_SLOT_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_FVALUE, offsetof(SD_Struct, photo), SD_SLOT_PAIR_ANIMATED, SD_TAKE_ADOPT},
        {SD_SLOT_FVALUE, offsetof(SD_Struct, cull_radius), SD_SLOT_PAIR, SD_TAKE_ADOPT},
        {SD_SLOT_FVEC3, offsetof(SD_Struct, cull_pos), SD_SLOT_PAIR, SD_TAKE_REPLACE},
    };
    // The count is taken from the array size, so a slot added above is counted with no other
    // change.
    static const SD_RecordLayout layout = {nullptr, sizeof(SD_Struct), &defaults, SD_OWNER_NODE, 0, slots,
                                           int(sizeof(slots) / sizeof(slots[0]))};
    return &layout;
}

const SD_RecordLayout* bvol_layout()
{
    // The lambda runs once, when the static is first initialised.
    static const SD_BoundingVolume defaults = [] {
        SD_BoundingVolume d{};
        SD_pair_fill(d.sph_radius, SD_fvalue_default(0.5f, 0.1f, 50));
        SD_pair_fill(d.cyl_radius, SD_fvalue_default(0.5f, 0.1f, 50));
        SD_pair_fill(d.cyl_height, SD_fvalue_default(1, 0.1f, 50));
        const FValue side = SD_fvalue_default(1, 0.1f, 50);
        SD_pair_fill(d.box, SD_FVec3{side, side, side});
        d.auto_size = 1;
        d.subtree = 1;
        return d;
    }();
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_FVALUE, offsetof(SD_BoundingVolume, sph_radius), SD_SLOT_PAIR, SD_TAKE_NONE},
        {SD_SLOT_FVALUE, offsetof(SD_BoundingVolume, cyl_radius), SD_SLOT_PAIR, SD_TAKE_NONE},
        {SD_SLOT_FVALUE, offsetof(SD_BoundingVolume, cyl_height), SD_SLOT_PAIR, SD_TAKE_NONE},
        {SD_SLOT_FVEC3, offsetof(SD_BoundingVolume, box), SD_SLOT_PAIR, SD_TAKE_NONE},
    };
    static const SD_RecordLayout layout = {nullptr, sizeof(SD_BoundingVolume), &defaults, SD_OWNER_BOUNDS, 0,
                                           slots, int(sizeof(slots) / sizeof(slots[0]))};
    return &layout;
}

// A private copy of text in *slot, the old one released; null clears.
int set_text(char** slot, const char* text)
{
    // The copy is made before the old text is freed, so a failed allocation returns 0 and leaves
    // the old text in place. A null text frees the old text and leaves the slot null.
    char* copy = nullptr;
    if (text && !(copy = Mem_strdup(text)))
        return 0;
    Mem_free(*slot);
    *slot = copy;
    return 1;
}

// A null list is rejected and the slot is kept. Passing the list the slot already holds does not
// free it. Otherwise the old list is freed and the slot takes ownership of the new one.
int set_list(SD_NameList** slot, SD_NameList* list)
{
    if (!list)
        return 0;
    if (*slot != list)
        SD_namelist_free(*slot);
    *slot = list;
    return 1;
}

// The record keeps its own list pointer: mine takes the entries of from,
// and its old entries go with from.
void take_contents(SD_NameList* mine, SD_NameList* from)
{
    // Swapping the contents keeps mine's address unchanged. The old entries are freed together
    // with from, so from must not be used after this call.
    SD_NameList old = *mine;
    *mine = *from;
    *from = old;
    SD_namelist_free(from);
}

// Nulls every pointer a node owns (not the embedded parameters).
void forget_owned(SD_Struct* n)
{
    // Nothing is freed here. As the reset step in SD_node_copy, it makes sure the copy starts out
    // holding none of the source's pointers.
    n->script = n->comment = nullptr;
    n->mapping = nullptr;
    n->mutation = nullptr;
    n->heap = nullptr;
    n->switches = nullptr;
    n->type_record = nullptr;
    n->device_link = nullptr;
    n->bounds = nullptr;
    n->quality = nullptr;
    n->transform = nullptr;
    n->primitive = nullptr;
    n->children = n->leafs = nullptr;
}

// The per-kind changes creation makes to the node itself.
void adjust_for_kind(SD_Struct* n)
{
    // A camera is always renamed "Camera", whatever name was given, which is why
    // SD_node_create_root sets "Root" again afterwards.
    switch (n->type_code) {
    case SD_TYPE_INSTANCE: n->unit = 1; break;
    case SD_TYPE_CAMERA: SD_node_set_name(n, "Camera"); break;
    default: break;
    }
}

// The per-kind changes creation makes to the node's primitive.
void adjust_primitive_for_kind(SD_Struct* n, int type_code)
{
    // The primitive must already exist: node_create calls this only when whole is true, and
    // SD_node_add_defaults calls it only after making the primitive.
    SD_Primitive* p = n->primitive;
    switch (type_code) {
    case SD_TYPE_HORN:
        SD_primitive_set_type(p, "Tube");
        p->separator = 0;
        break;
    case SD_TYPE_TREE:
        SD_primitive_set_type(p, "Tube");
        p->simple_triangulation = 1;
        p->separator = 1;
        break;
    case SD_TYPE_LEAF_HEART:
        SD_primitive_set_type(p, "Area");
        p->separator = 0;
        // The old point values are freed before the pair is refilled (10 within 1 .. 100) and
        // marked as owned by the primitive.
        SD_ivalue_free(&p->points[0]);
        SD_ivalue_free(&p->points[1]);
        SD_pair_fill(p->points, SD_ivalue_default(10, 1, 100));
        SD_ivalue2_init(p->points, p, SD_OWNER_PRIMITIVE);
        break;
    case SD_TYPE_LEAF:
        SD_primitive_set_type(p, "Area");
        // This reads the leaf's type record, so the kind's record must be made first, as
        // node_create does before this call.
        p->texture_scale_t[0].value = static_cast<SD_Leaf*>(n->type_record)->segments[0].value;
        p->separator = 0;
        break;
    case SD_TYPE_REVO:
        SD_primitive_set_type(p, "Tube");
        p->points[0].value = 8;
        // Recomputes the prepared points so they match the new count of 8.
        SD_primitive_prepare_points(p);
        break;
    case SD_TYPE_PRUNE: {
        SD_primitive_set_type(p, "Sphere");
        SD_Transform* t = p->transform;
        t->translate.z.value = 12;
        t->scale.x.value = t->scale.y.value = t->scale.z.value = 18;
        // Applied after the translate and scale values change, so the transform reflects them.
        SD_transform_update(t);
        p->alpha[0].value = 0.3f;
        p->use_gfx_color = 1;
        break;
    }
    default: break;
    }
}

// The node's own transform pair as a new node has it.
SD_Transform* new_node_transform()
{
    // Initialisation runs only when the pair was made; a null result is passed on to the caller.
    SD_Transform* t = SD_transform_pair_new();
    if (t)
        SD_transform_init(t, SD_OWNER_NODE);
    return t;
}

// Node init; without whole the primitive and the transform pair are left
// to SD_node_add_defaults.
int node_init(SD_Struct* node, bool whole)
{
    if (!node)
        return 0;
    // A table that holds the node still does after it starts afresh.
    const uint8_t in_table = node->in_table;
    // Clearing only forgets the node's pointers; it frees none of the parts they point to.
    SD_node_clear(node);
    // A failed record init does not stop the remaining steps; its result is folded into the final
    // check.
    int ok = SD_record_init(node_layout(), node);
    node->in_table = in_table;
    node->children = SD_namelist_new();
    node->leafs = SD_namelist_new();
    if (whole) {
        node->transform = new_node_transform();
        node->primitive = SD_primitive_new("Undefined");
    }
    node->bounds = SD_bvol_new();
    // These three parts come from the installed operations and are null without them, so the final
    // check then fails.
    node->device_link = call(&SD_NodeRecordOps::devlink_new);
    node->quality = call(&SD_NodeRecordOps::quality_new);
    node->mutation = SD_mutinfo_new();
    node->heap = call(&SD_NodeRecordOps::heap_new);
    node->link_id = 0;
    // Returns 1 only when every part exists; the transform and the primitive are required only
    // when whole is true.
    return ok && node->children && node->leafs && ((node->transform && node->primitive) || !whole) &&
           node->bounds && node->device_link && node->quality && node->mutation && node->heap;
}

// Creation in the order every caller relies on: records, names, the kind's
// record and changes, the mapping, the followers normalised, help topics.
// Without whole the primitive's and the transform's part of each step waits
// for SD_node_add_defaults.
SD_Struct* node_create(const char* type_name, const char* name, bool whole)
{
    // The zeroed memory means node_init reads in_table as 0 and finds no pointers to forget.
    auto* node = static_cast<SD_Struct*>(Mem_calloc(1, sizeof(SD_Struct)));
    // SD_node_free accepts null and partly built nodes, so every failure path can hand the node to
    // it.
    if (!node || !node_init(node, whole)) {
        SD_node_free(node);
        return nullptr;
    }
    node->type_code = static_cast<int16_t>(SD_node_type_code(type_name));
    const SD_KindOps* kind = SD_kind_ops(node->type_code);
    // Short-circuit order: type name, then name, then the kind's operations, then its record. The
    // first failure frees the partly built node.
    if (!SD_node_set_type_name(node, type_name) || !SD_node_set_name(node, name) || !kind ||
        !(node->type_record = kind->make())) {
        SD_node_free(node);
        return nullptr;
    }
    if (whole)
        adjust_primitive_for_kind(node, node->type_code);
    adjust_for_kind(node);
    // The mapping is built after the type record and the per-kind changes, because it receives the
    // whole node; a missing operation also makes creation fail.
    if (!call(&SD_NodeRecordOps::mapping_create, node)) {
        SD_node_free(node);
        return nullptr;
    }
    // Normalising comes after the mapping is made, and help paths are attached last.
    SD_node_normalise_all(node);
    call(&SD_NodeRecordOps::set_help_paths, node);
    return node;
}

// Everything a copy owns beyond its embedded parameters, made its own.
int copy_owned(SD_Struct* c, const SD_Struct* s)
{
    // The copy gets a new, empty heap rather than a copy of the source's heap.
    if (!(c->heap = call(&SD_NodeRecordOps::heap_new)))
        return 0;
    // Each part is copied only when the source has one. The first failure returns 0 and leaves the
    // parts made so far in c, for the caller's cleanup.
    if (s->switches && !(c->switches = call(&SD_NodeRecordOps::bitset_copy, s->switches)))
        return 0;
    if (s->device_link && !(c->device_link = call(&SD_NodeRecordOps::devlink_copy, s->device_link)))
        return 0;
    if (s->bounds && !(c->bounds = SD_bvol_copy(s->bounds)))
        return 0;
    if (s->script && !set_text(&c->script, s->script))
        return 0;
    if (s->mapping && !(c->mapping = call(&SD_NodeRecordOps::mapping_copy, s->mapping)))
        return 0;
    if (s->mutation) {
        if (!(c->mutation = SD_mutinfo_copy(s->mutation)))
            return 0;
        // The copied mutation record starts again with last_time set to 0.
        c->mutation->last_time = 0;
    }
    if (s->quality && !(c->quality = call(&SD_NodeRecordOps::quality_copy, s->quality)))
        return 0;
    if (s->comment && !set_text(&c->comment, s->comment))
        return 0;
    if (s->children && !(c->children = SD_namelist_copy(s->children)))
        return 0;
    if (s->leafs && !(c->leafs = SD_namelist_copy(s->leafs)))
        return 0;
    if (s->transform && !(c->transform = SD_transform_pair_clone(s->transform)))
        return 0;
    if (s->primitive && !(c->primitive = SD_primitive_copy(s->primitive)))
        return 0;
    if (s->type_record) {
        // The type record's first bytes are read as a name text. Together with the type code, that
        // name picks the kind operations that copy it.
        const char* kind = static_cast<const char*>(s->type_record);
        const SD_KindOps* ops = SD_kind_ops(SD_type_code_hinted(kind, s->type_code));
        if (!ops || !(c->type_record = ops->copy(s->type_record)))
            return 0;
    }
    return 1;
}

// The records of the key nodes at one position, in key order.
struct RecordArray {
    void** records;
    // A zeroed array, so any entry not filled stays null. The pointer is null when the allocation
    // fails, which callers check. The array is freed when the object goes out of scope.
    explicit RecordArray(int count) : records(static_cast<void**>(Mem_calloc(size_t(count), sizeof(void*)))) {}
    ~RecordArray() { Mem_free(records); }
};

// Picks the transform that holds a parameter: the primitive's, the bounding volume's, or the
// node's own. The result is null when the owning part is missing.
SD_Transform* owning_transform(SD_Struct* node, int flags)
{
    if (flags & SD_OWNER_PRIMITIVE)
        return node->primitive ? node->primitive->transform : nullptr;
    if (flags & SD_OWNER_BOUNDS)
        return node->bounds ? node->bounds->transform : nullptr;
    return node->transform;
}

// Advanced by each call to SD_node_assign_link_id, whatever node it is given.
uint16_t g_link_counter = 1;
// Grows by one each time a node marked as in a table gets a different name, so a saved value can
// be compared against SD_node_name_epoch.
uint64_t g_name_epoch = 0;
int16_t g_camera_align = 0;

} // namespace

// Replaces the table for all nodes at once. Only the pointer is kept, so the table must outlive
// every node call.
void SD_node_record_ops_set(const SD_NodeRecordOps* ops) { g_ops = ops; }

const SD_NodeRecordOps* SD_node_record_ops() { return g_ops; }

// ------------------------------------------------------------ bounding volume

int SD_bvol_init(SD_BoundingVolume* b)
{
    if (!b)
        return 0;
    // The old transform is saved first because the record init writes the transform field. It is
    // then freed only after the field is nulled.
    SD_Transform* old = b->transform;
    int ok = SD_record_init(bvol_layout(), b);
    b->transform = nullptr;
    SD_transform_free(old);
    SD_Transform* t = SD_transform_pair_new();
    // When the new pair cannot be made, SD_bvol_set_transform gets null and returns 0, so the init
    // fails.
    return ok && SD_bvol_set_transform(b, t);
}

SD_BoundingVolume* SD_bvol_new()
{
    // The init writes the whole record; it only needs to find no transform.
    auto* b = static_cast<SD_BoundingVolume*>(Mem_malloc(sizeof(SD_BoundingVolume)));
    if (b)
        b->transform = nullptr;
    // A partly made volume is released through SD_bvol_free.
    if (b && !SD_bvol_init(b)) {
        SD_bvol_free(b);
        return nullptr;
    }
    return b;
}

void SD_bvol_free(SD_BoundingVolume* b)
{
    if (!b)
        return;
    SD_transform_free(b->transform);
    SD_record_release(bvol_layout(), b);
}

SD_BoundingVolume* SD_bvol_copy(const SD_BoundingVolume* b)
{
    // The first step nulls the copied transform pointer, so the copy never shares the source's
    // transform. The second step clones the transform when the source has one. SD_bvol_free
    // releases a failed copy.
    return SD_record_copy_with(
        bvol_layout(), b, [](SD_BoundingVolume* c) { c->transform = nullptr; },
        [](SD_BoundingVolume* c, const SD_BoundingVolume* s) {
            return !s->transform || (c->transform = SD_transform_pair_clone(s->transform)) != nullptr;
        },
        SD_bvol_free);
}

// The volume takes ownership of t. Passing the transform it already holds does not free it, and t
// is then marked as owned by a bounding volume.
int SD_bvol_set_transform(SD_BoundingVolume* b, SD_Transform* t)
{
    if (!b || !t)
        return 0;
    if (b->transform != t)
        SD_transform_free(b->transform);
    b->transform = t;
    return SD_transform_init(t, SD_OWNER_BOUNDS);
}

// ------------------------------------------------------------------ life cycle

void SD_node_clear(SD_Struct* node)
{
    if (!node)
        return;
    forget_owned(node);
    SD_record_clear(node_layout(), node);
}

int SD_node_init(SD_Struct* node) { return node_init(node, true); }

SD_Struct* SD_node_create(const char* type_name, const char* name) { return node_create(type_name, name, true); }

SD_Struct* SD_node_create_bare(const char* type_name, const char* name)
{
    return node_create(type_name, name, false);
}

int SD_node_add_defaults(SD_Struct* node, const char* type_name)
{
    if (!node)
        return 0;
    // Only the parts missing on entry are made, normalised and given help paths; parts the node
    // already has are kept.
    const bool transform = !node->transform, primitive = !node->primitive;
    if (transform && !(node->transform = new_node_transform()))
        return 0;
    if (primitive) {
        if (!(node->primitive = SD_primitive_new("Undefined")))
            return 0;
        // The per-kind changes use the type_name argument, not the node's own type code.
        adjust_primitive_for_kind(node, SD_node_type_code(type_name));
    }
    SD_node_normalise_parts(node, primitive, transform);
    if (primitive && g_ops && g_ops->primitive_help_paths)
        g_ops->primitive_help_paths(node->primitive);
    return 1;
}

SD_Struct* SD_node_create_root()
{
    // Creation names a camera "Camera", so the root name is set again here; a failure frees the
    // node.
    SD_Struct* node = SD_node_create("Camera", "Root");
    if (node && !SD_node_set_name(node, "Root")) {
        SD_node_free(node);
        return nullptr;
    }
    return node;
}

SD_Struct* SD_node_copy(const SD_Struct* node)
{
    // The copy is first byte-copied, then stripped of the source's pointers by forget_owned, then
    // given its own parts by copy_owned; SD_node_free releases a failed copy.
    SD_Struct* copy = SD_record_copy_with(node_layout(), node, forget_owned, copy_owned, SD_node_free);
    if (copy) {
        copy->link_id = 0;
        copy->enabled = 1;
        // The copy belongs to no table, so renaming it does not advance the name epoch; it is also
        // enabled and has link id 0.
        copy->in_table = 0;
    }
    return copy;
}

void SD_node_free(SD_Struct* node)
{
    if (!node)
        return;
    // The type code helps decide how the type record is freed.
    SD_typerec_free_hinted(node->type_record, node->type_code);
    call(&SD_NodeRecordOps::heap_free, node->heap);
    call(&SD_NodeRecordOps::bitset_free, node->switches);
    call(&SD_NodeRecordOps::devlink_free, node->device_link);
    call(&SD_NodeRecordOps::mapping_free, node->mapping);
    SD_free(node->mutation);
    SD_bvol_free(node->bounds);
    call(&SD_NodeRecordOps::quality_free, node->quality);
    SD_namelist_free(node->children);
    SD_namelist_free(node->leafs);
    SD_transform_free(node->transform);
    SD_primitive_free(node->primitive);
    Mem_free(node->script);
    Mem_free(node->comment);
    SD_record_release(node_layout(), node);
}

// ------------------------------------------------------------- type and names

int SD_node_type_code(const char* type_name) { return SD_type_code(type_name); }

int SD_node_set_type_name(SD_Struct* node, const char* name)
{
    // A name that does not fit changes nothing. Otherwise the type code is recomputed from the new
    // name.
    if (!node || !SD_name_copy(node->type_name, name))
        return 0;
    node->type_code = static_cast<int16_t>(SD_type_code(name));
    return 1;
}

int SD_node_set_typerec(SD_Struct* node, void* record)
{
    // The record's leading name must fit, because it becomes the node's type name.
    if (!node || !record || !SD_name_fits(static_cast<const char*>(record)))
        return 0;
    // The old record, mapping, type name and code are saved so that a failure can put them back.
    void* old_record = node->type_record;
    SD_Mapping* old_mapping = node->mapping;
    char old_name[SD_NODE_NAME_SIZE];
    std::memcpy(old_name, node->type_name, sizeof(old_name));
    const int16_t old_code = node->type_code;

    node->type_record = record;
    // The result is not checked because the name was already checked to fit.
    SD_node_set_type_name(node, static_cast<const char*>(record));
    node->mapping = nullptr;
    // A missing mapping operation counts as failure too. On failure, any partial mapping is freed
    // and every saved field is restored.
    if (!call(&SD_NodeRecordOps::mapping_create, node)) {
        // The node stays as it was; the record is still the caller's.
        call(&SD_NodeRecordOps::mapping_free, node->mapping);
        node->mapping = old_mapping;
        node->type_record = old_record;
        std::memcpy(node->type_name, old_name, sizeof(old_name));
        node->type_code = old_code;
        return 0;
    }
    // The old record and mapping are freed only after success; the node now owns the record.
    SD_typerec_free(old_record);
    call(&SD_NodeRecordOps::mapping_free, old_mapping);
    return 1;
}

int SD_node_set_name(SD_Struct* node, const char* name)
{
    if (!node || !SD_name_fits(name))
        return 0;
    if (node->in_table && std::strcmp(node->name, name) != 0)
        ++g_name_epoch;
    const char* group = node->group_name;
    // The group follows the name when it is empty, "Default" or the same as the old name. For
    // example, renaming "A" with group "A" to "B" also sets group "B", while a group "G" stays as
    // it is.
    if (!group[0] || std::strcmp(group, "Default") == 0 || std::strcmp(group, node->name) == 0)
        SD_node_set_group_name(node, name);
    return SD_name_copy(node->name, name);
}

uint64_t SD_node_name_epoch() { return g_name_epoch; }

int SD_node_set_group_name(SD_Struct* node, const char* name)
{
    if (!node || !SD_name_fits(name))
        return 0;
    // "Default" is stored as an empty group, which SD_node_set_name then treats as a group that
    // follows the name.
    if (std::strcmp(name, "Default") == 0) {
        node->group_name[0] = '\0';
        return 1;
    }
    return SD_name_copy(node->group_name, name);
}

const char* SD_node_name(const SD_Struct* node) { return node ? node->name : nullptr; }

int SD_node_set_script(SD_Struct* node, const char* text) { return node ? set_text(&node->script, text) : 0; }

int SD_node_set_comment(SD_Struct* node, const char* text) { return node ? set_text(&node->comment, text) : 0; }

int SD_node_set_transform(SD_Struct* node, SD_Transform* transform)
{
    // The node takes ownership; passing the transform it already holds does not free it.
    if (!node || !transform)
        return 0;
    if (node->transform != transform)
        SD_transform_free(node->transform);
    node->transform = transform;
    // The transform is initialised here with owner flags 0.
    return SD_transform_init(transform, 0);
}

int SD_node_set_primitive(SD_Struct* node, SD_Primitive* primitive)
{
    if (!node || !primitive)
        return 0;
    // Ownership passes to the node with no further initialisation; the current primitive is kept
    // when the same one is passed again.
    if (node->primitive != primitive)
        SD_primitive_free(node->primitive);
    node->primitive = primitive;
    return 1;
}

int SD_node_set_children(SD_Struct* node, SD_NameList* list) { return node ? set_list(&node->children, list) : 0; }

int SD_node_set_leafs(SD_Struct* node, SD_NameList* list) { return node ? set_list(&node->leafs, list) : 0; }

// Returns the same pointer and keeps no count.
SD_Struct* SD_node_ref(SD_Struct* node) { return node; }

// ---------------------------------------------------------------------- links

int SD_node_add_child(SD_Struct* node, const char* name) { return node ? SD_namelist_add(node->children, name) : 0; }
int SD_node_add_leaf(SD_Struct* node, const char* name) { return node ? SD_namelist_add(node->leafs, name) : 0; }
int SD_node_remove_child(SD_Struct* node, const char* name)
{
    return node ? SD_namelist_remove(node->children, name) : 0;
}
int SD_node_remove_leaf(SD_Struct* node, const char* name) { return node ? SD_namelist_remove(node->leafs, name) : 0; }
const char* SD_node_first_child(SD_Struct* node) { return node ? SD_namelist_first(node->children) : nullptr; }
const char* SD_node_next_child(SD_Struct* node) { return node ? SD_namelist_next(node->children) : nullptr; }
const char* SD_node_first_leaf(SD_Struct* node) { return node ? SD_namelist_first(node->leafs) : nullptr; }
const char* SD_node_next_leaf(SD_Struct* node) { return node ? SD_namelist_next(node->leafs) : nullptr; }
SD_NameEntry* SD_node_first_child_entry(SD_Struct* node)
{
    return node ? SD_namelist_first_entry(node->children) : nullptr;
}
SD_NameEntry* SD_node_next_child_entry(SD_Struct* node)
{
    return node ? SD_namelist_next_entry(node->children) : nullptr;
}
SD_NameEntry* SD_node_first_leaf_entry(SD_Struct* node)
{
    return node ? SD_namelist_first_entry(node->leafs) : nullptr;
}
SD_NameEntry* SD_node_next_leaf_entry(SD_Struct* node)
{
    return node ? SD_namelist_next_entry(node->leafs) : nullptr;
}
int SD_node_set_child_flag(SD_Struct* node, const char* name, int value)
{
    return node ? SD_namelist_set_flag(node->children, name, value) : 0;
}
int SD_node_child_flag(const SD_Struct* node, const char* name)
{
    return node ? SD_namelist_flag(node->children, name) : 0;
}
int SD_node_set_leaf_flag(SD_Struct* node, const char* name, int value)
{
    return node ? SD_namelist_set_flag(node->leafs, name, value) : 0;
}
int SD_node_leaf_flag(const SD_Struct* node, const char* name)
{
    return node ? SD_namelist_flag(node->leafs, name) : 0;
}
int SD_node_child_count(const SD_Struct* node) { return node ? SD_namelist_count(node->children) : 0; }
int SD_node_leaf_count(const SD_Struct* node) { return node ? SD_namelist_count(node->leafs) : 0; }

int SD_node_copy_links(SD_Struct* dst, const SD_Struct* src)
{
    if (!dst || !src)
        return 0;
    // Every copy is made before dst is touched, so a failure leaves dst unchanged and frees
    // whatever was made.
    SD_NameList* children = SD_namelist_copy(src->children);
    SD_NameList* leafs = SD_namelist_copy(src->leafs);
    SD_NameList* from = SD_node_type_list(src);
    SD_NameList* typed = from ? SD_namelist_copy(from) : nullptr;
    // Also fails when src has a type-specific list but dst has none to receive it.
    if (!children || !leafs || (from && !typed) || (from && !SD_node_type_list(dst))) {
        SD_namelist_free(children);
        SD_namelist_free(leafs);
        SD_namelist_free(typed);
        return 0;
    }
    set_list(&dst->children, children);
    set_list(&dst->leafs, leafs);
    // The typed entries move into dst's existing list, so dst's list pointer stays the same.
    if (typed)
        take_contents(SD_node_type_list(dst), typed);
    return 1;
}

int SD_node_clear_links(SD_Struct* node)
{
    if (!node)
        return 0;
    // Both new lists are made before anything is replaced.
    SD_NameList* children = SD_namelist_new();
    SD_NameList* leafs = SD_namelist_new();
    if (!children || !leafs) {
        SD_namelist_free(children);
        SD_namelist_free(leafs);
        return 0;
    }
    set_list(&node->children, children);
    set_list(&node->leafs, leafs);
    if (SD_NameList* typed = SD_node_type_list(node)) {
        SD_NameList* empty = SD_namelist_new();
        if (!empty)
            return 0;
        // The type-specific list is emptied in place, so its pointer stays valid.
        take_contents(typed, empty);
    }
    return 1;
}

// --------------------------------------------------------- animation over keys

int SD_node_interpolate(SD_Struct* node, SD_Struct* const* keys, const float* times, int count, int n, int clamp)
{
    if (!node || !keys || !times || count <= 0)
        return 0;
    // A heap that exists is replaced by a new, empty one before interpolating.
    if (node->heap) {
        call(&SD_NodeRecordOps::heap_free, node->heap);
        if (!(node->heap = call(&SD_NodeRecordOps::heap_new)))
            return 0;
    }
    // The keys are passed as generic owners, together with the byte offset of each part, so each
    // key's transform and primitive are found inside the key node.
    void* const* owners = reinterpret_cast<void* const*>(keys);
    int ok = SD_record_interpolate(node_layout(), node, owners, times, count, n, clamp);
    ok &= SD_transform_interpolate(node->transform, owners, times, offsetof(SD_Struct, transform), count, n,
                                   clamp);
    ok &= SD_primitive_interpolate(node->primitive, owners, times, offsetof(SD_Struct, primitive), count, n,
                                   clamp);
    // Without the device-link operation this gives 0, so the whole call reports failure.
    ok &= call(&SD_NodeRecordOps::devlink_set_kind, node->device_link);
    RecordArray records(count);
    if (!records.records)
        return 0;
    // Null keys give null records, which the kind's interpolation receives as they are.
    for (int k = 0; k < count; ++k)
        records.records[k] = keys[k] ? keys[k]->type_record : nullptr;
    const SD_KindOps* kind = SD_kind_ops(node->type_code);
    if (kind && kind->interpolate)
        ok &= kind->interpolate(node->type_record, records.records, times, count, n, clamp);
    // Every step runs even after an earlier one failed; the result is 1 only when all of them
    // succeeded.
    return ok ? 1 : 0;
}

int SD_node_set_sample(SD_Struct* node, int index)
{
    // A node whose type code has no kind operations cannot be sampled and returns 0.
    const SD_KindOps* kind = node ? SD_kind_ops(node->type_code) : nullptr;
    if (!kind || !SD_record_set_sample(node_layout(), node, index))
        return 0;
    // For example, a sampled quant of 5 sets quantisation to 5.0, while -1 leaves it unchanged.
    if (node->quant.value != -1)
        node->quantisation = static_cast<float>(node->quant.value);
    if (!SD_transform_set_sample(node->transform, index) || !SD_primitive_set_sample(node->primitive, index))
        return 0;
    // A kind with no sample step counts as success.
    return !kind->set_sample || kind->set_sample(node->type_record, index) ? 1 : 0;
}

int SD_node_take_over(SD_Struct* source, SD_Struct* const* targets, int count)
{
    if (!source || !targets || count <= 0)
        return 0;
    void* const* nodes = reinterpret_cast<void* const*>(targets);
    // The primitive, device link and mapping take over into every target first, each found at its
    // offset in the target node.
    int ok = SD_primitive_take_over(source->primitive, nodes, offsetof(SD_Struct, primitive), count);
    ok &= call(&SD_NodeRecordOps::devlink_apply_selection, source->device_link, nodes,
               int(offsetof(SD_Struct, device_link)), count);
    ok &= call(&SD_NodeRecordOps::mapping_apply_selection, source->mapping, nodes,
               int(offsetof(SD_Struct, mapping)), count);
    RecordArray records(count);
    if (!records.records)
        return 0;
    for (int k = 0; k < count; ++k) {
        SD_Struct* t = targets[k];
        // Null targets and the source itself are skipped, and their record entries stay null.
        if (!t || t == source)
            continue;
        SD_BitSet* switches = nullptr;
        // Each target gets its own copy of the switches. A failed copy leaves that target with
        // none and makes the result 0, but the loop goes on.
        if (source->switches && !(switches = call(&SD_NodeRecordOps::bitset_copy, source->switches)))
            ok = 0;
        call(&SD_NodeRecordOps::bitset_free, t->switches);
        t->switches = switches;
        t->unit = source->unit;
        t->group = source->group;
        t->hide = source->hide;
        t->reference = source->reference;
        t->fork_process = source->fork_process;
        t->photo_dir = source->photo_dir;
        t->photo_mode = source->photo_mode;
        t->culling = source->culling;
        // A null source text clears the target's text.
        ok &= set_text(&t->comment, source->comment);
        ok &= set_text(&t->script, source->script);
        ok &= SD_record_take_into(node_layout(), t, source);
        ok &= SD_range_replace(&t->existence, &source->existence);
        ok &= SD_range_replace(&t->second_range, &source->second_range);
        ok &= SD_transform_adopt(t->transform, source->transform);
        // The whole group-name buffer is copied byte for byte.
        std::memcpy(t->group_name, source->group_name, sizeof(t->group_name));
        // Only records of the source's kind take its settings.
        if (t->type_code == source->type_code)
            records.records[k] = t->type_record;
    }
    const SD_KindOps* kind = SD_kind_ops(source->type_code);
    // The kind's take-over runs once over all collected records, including the null entries.
    if (kind && kind->take_over && source->type_record)
        ok &= kind->take_over(source->type_record, records.records, count);
    return ok ? 1 : 0;
}

// -------------------------------------------------------- parameter addressing

void* SD_node_param_address(SD_Struct* node, int flags, int offset)
{
    if (!node)
        return nullptr;
    char* base = nullptr;
    // The two-bit masks are tested before the single-owner bits; once a branch matches, no later
    // test is made.
    if ((flags & 0xC) == 0xC)
        base = node->primitive ? reinterpret_cast<char*>(node->primitive->transform) : nullptr;
    else if ((flags & 0x18) == 0x18)
        base = node->bounds ? reinterpret_cast<char*>(node->bounds->transform) : nullptr;
    else if (flags & SD_OWNER_PRIMITIVE)
        base = reinterpret_cast<char*>(node->primitive);
    else if ((flags & SD_OWNER_SCRIPT_VALUES) == SD_OWNER_SCRIPT_VALUES) {
        // Script values exist only for script nodes with an environment that holds parameters;
        // otherwise the base stays null.
        auto* script = node->type_code == SD_TYPE_SCRIPT ? static_cast<SD_Script*>(node->type_record) : nullptr;
        if (script && script->env && script->env->parameters)
            base = reinterpret_cast<char*>(script->env->parameters->items);
    } else if (flags & SD_OWNER_TYPE_RECORD)
        base = static_cast<char*>(node->type_record);
    else if (flags & SD_OWNER_TRANSFORM)
        base = reinterpret_cast<char*>(node->transform);
    else if (flags & SD_OWNER_QUALITY)
        base = reinterpret_cast<char*>(node->quality);
    else
        base = reinterpret_cast<char*>(node);
    // A missing part gives null; otherwise the parameter lies offset bytes past its part.
    return base ? base + offset : nullptr;
}

void* SD_node_param_at(SD_Struct* node, const void* ref)
{
    if (!ref)
        return nullptr;
    int32_t offset;
    int16_t flags;
    // The reference holds an int32 offset at byte 0 and int16 flags at byte 6; memcpy reads them
    // whatever their alignment.
    std::memcpy(&offset, ref, sizeof(offset));
    std::memcpy(&flags, static_cast<const char*>(ref) + 6, sizeof(flags));
    return SD_node_param_address(node, flags, offset);
}

int SD_node_put_fvalue(SD_Struct* node, const FValue* v)
{
    // A value carries its own owner flags and offset, so it is written back into the matching slot
    // of this node.
    auto* dst = v ? static_cast<FValue*>(SD_node_param_address(node, v->owner_flags, v->offset)) : nullptr;
    if (!dst || !SD_fvalue_copy(dst, v))
        return 0;
    // After a transform parameter changes, the transform that holds it is refreshed.
    if (v->owner_flags & SD_OWNER_TRANSFORM)
        SD_transform_refresh(owning_transform(node, v->owner_flags));
    return 1;
}

int SD_node_put_ivalue(SD_Struct* node, const IValue* v)
{
    auto* dst = v ? static_cast<IValue*>(SD_node_param_address(node, v->owner_flags, v->offset)) : nullptr;
    return dst ? SD_ivalue_replace(dst, v) : 0;
}

int SD_node_put_range(SD_Struct* node, const Range* r)
{
    auto* dst = r ? static_cast<Range*>(SD_node_param_address(node, r->owner_flags, r->offset)) : nullptr;
    return dst ? SD_range_replace(dst, r) : 0;
}

int SD_node_put_transform(SD_Struct* node, const SD_Transform* t)
{
    auto* dst = t ? static_cast<SD_Transform*>(SD_node_param_address(node, t->owner_flags, t->offset)) : nullptr;
    return dst ? SD_transform_copy(dst, t) : 0;
}

int SD_node_put_flatcurve(SD_Struct* node, const SD_FlatCurve* c)
{
    auto* dst = c ? static_cast<SD_FlatCurve*>(SD_node_param_address(node, c->owner_flags, c->offset)) : nullptr;
    return dst ? SD_flatcurve_replace(dst, c) : 0;
}

int SD_node_put_primitive(SD_Struct* node, const SD_Struct* other)
{
    if (!node || !other)
        return 0;
    return SD_primitive_take_points(node->primitive, other->primitive);
}

int SD_node_refresh_transforms(SD_Struct* node)
{
    if (!node)
        return 0;
    // Only the node's own transform and its primitive's transform are refreshed here.
    SD_transform_refresh(node->transform);
    if (node->primitive)
        SD_transform_refresh(node->primitive->transform);
    return 1;
}

// ------------------------------------------------------------------- triggers

int SD_node_set_trigger(SD_Struct* node, int32_t type)
{
    return node ? SD_mutinfo_set_trigger(node->mutation, type) : 0;
}

int SD_node_clear_trigger(SD_Struct* node)
{
    if (!node || !node->mutation)
        return 0;
    // Clears the level and the three low state bits; for example, a state of 13 becomes 8.
    node->mutation->level = 0;
    node->mutation->state &= ~7;
    return 1;
}

// ---------------------------------------------------------------------- other

int SD_node_horn_set_mode(SD_Struct* node, int mode)
{
    if (!node || node->type_code != SD_TYPE_HORN || !node->type_record)
        return 0;
    SD_horn_set_mode(static_cast<SD_Horn*>(node->type_record), mode);
    return 1;
}

int SD_node_reset_heap(SD_Struct* node)
{
    // Only instance nodes have their heap cleared; the result is always 1.
    if (node && node->type_code == SD_TYPE_INSTANCE)
        call(&SD_NodeRecordOps::heap_clear, node->heap);
    return 1;
}

int SD_node_primitive_flag(const SD_Struct* node)
{
    if (!node || !node->primitive)
        return 0;
    const int k = node->primitive->kind_index;
    // A kind index outside 0 .. SD_PRIMITIVE_KIND_COUNT-1 gives 0.
    return k >= 0 && k < SD_PRIMITIVE_KIND_COUNT ? SD_primitive_kinds[k].texture : 0;
}

void SD_node_assign_link_id(SD_Struct* node)
{
    // The counter wraps modulo 248: starting from 1 the first id is 2, and after 247 comes 0. It
    // advances even when node is null.
    g_link_counter = static_cast<uint16_t>((g_link_counter + 1) % 248);
    if (node)
        node->link_id = static_cast<int16_t>(g_link_counter);
}

void SD_block96_copy(void* dst, const void* src)
{
    // Copies exactly 96 bytes, so both blocks must be at least that large; a null on either side
    // skips the copy.
    if (dst && src)
        std::memcpy(dst, src, 96);
}

const char* SD_core_version_suffix() { return "-Core"; }
const char* SD_core_build_note() { return "Compiled for NT."; }
// The order is b minus a, so (3, 10) gives 7.
int SD_int_difference(int a, int b) { return b - a; }
// Stored only; SD_camera_align_flag reads it back.
void SD_set_camera_align_flag(int16_t value) { g_camera_align = value; }
int16_t SD_camera_align_flag() { return g_camera_align; }
