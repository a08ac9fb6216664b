/*
 * Implements the named-scene registry and the per-name placement tracks described in the header. A
 * global table of tracks is created lazily and searched by name pointer. Each track is a growable
 * array of placement records, and RegTrackRecord extends it by copying the last record forward.
 * RegistrationApply and RegistrationCapture restart records from current matrices.
 * RegistrationMatrix and RegistrationBlend then ease each animated node's matrix from the captured
 * placement toward the current one, while RegistrationAdvance steps progress and trims finished
 * records. SceneRegister builds a Register node under the registry root with one Registration
 * child per name, and RegistryFind reads back the registered target.
 */
#include "runtime/scene_registry.h"

#include "runtime/class_build.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"

#include <cmath>
#include <cstring>

namespace {

// The parameter block of Register and Registration.
struct RegParamBlock {
    const char* name;
    cro_object* object;
};

// Float-precision pi and two pi, used for the easing curve and the angle wrap in
// RegistrationBlend.
constexpr double kPiF = 3.1415927f;
constexpr double kTwoPiF = 6.2831855f;

// Created lazily by RegistrationTrack and freed by RegistrationFreeAll.
RegTrackTable* g_table = nullptr;
// When set, this wins over the context's own root in registry_root.
cro_object* g_root = nullptr;

// Valid only for Scene-kind objects, whose storage starts with SceneObject; callers check the kind
// first, as SceneGet and is_scene do.
SceneObject* scene(cro_object* obj)
{
    return reinterpret_cast<SceneObject*>(obj);
}

RegisterObject* reg(cro_object* obj)
{
    return reinterpret_cast<RegisterObject*>(obj);
}

// On failure this passes the requested byte count, n * size, to cro_alloc_failed.
void* calloc_or_die(size_t n, size_t size)
{
    void* p = Mem_calloc(n, size);
    if (!p)
        cro_alloc_failed(static_cast<long long>(n * size));
    return p;
}

void* realloc_or_die(void* p, size_t size)
{
    void* q = Mem_realloc(p, size);
    if (!q)
        cro_alloc_failed(static_cast<long long>(size));
    return q;
}

// A fresh record uses cosine easing, step 0.01 (about 100 advances from 0 to finished) and unit
// scales; everything else, including its matrix, is zero.
void record_init(RegRecord* r)
{
    std::memset(r, 0, sizeof(*r));
    r->easing = 2;
    r->step = 0.01f;
    r->scales[0] = r->scales[1] = r->scales[2] = 1.0f;
}

// Progress is clamped to exactly 1 one advance late: for example, 0.995 becomes 1.005, and the
// next advance sets it to 1.0.
void record_advance(RegRecord* r)
{
    if (r->progress < 1.0f)
        r->progress += r->step;
    else
        r->progress = 1.0f;
}

// Restarts the blends of records start .. count - 1 from their own matrices.
void track_restart(RegTrack* t)
{
    // Records below start keep their current blend state.
    for (int j = t->start; j < t->count; ++j)
        RegistrationCapture(&t->records[j], t->records[j].matrix);
}

double row_length(const float* m, int r)
{
    return V3_length(m + 4 * r);
}

// Null only when no global root is set and ctx is null.
cro_object* registry_root(cro_object* ctx)
{
    return g_root ? g_root : (ctx ? cro_root_get(ctx) : nullptr);
}

// The kind is tested before reg_flags is read, since only Scene-kind objects have that field; a
// null o gives false.
bool is_scene(const cro_object* o, uint16_t bit)
{
    return o && (o->kind & CRO_KIND_SCENE) && (reinterpret_cast<const SceneObject*>(o)->reg_flags & bit);
}

// The Register node: the first Scene child of registry marked as one.
cro_object* registry_node(cro_object* registry)
{
    if (!registry)
        return nullptr;
    for (int i = 0; i < registry->child_count; ++i)
        if (cro_object* c = registry->children[i].child; is_scene(c, REG_REGISTRY))
            return c;
    return nullptr;
}

// Names match only as the same pointer; node must not be null.
cro_object* entry_of(cro_object* node, const char* name)
{
    for (int i = 0; i < node->child_count; ++i)
        if (cro_object* c = node->children[i].child; is_scene(c, REG_ENTRY) && scene(c)->name == name)
            return c;
    return nullptr;
}

// The created child takes ownership of param.
void add_child(cro_object* parent, cro_class_fn cls, void* param)
{
    const ClassChildSpec spec = {cls, 2, nullptr, param};
    ClassChildrenCreate(parent, &spec, 1);
}

// The header, callbacks and pending words of Register and Registration;
// consumes the block. Returns the block's name and object.
RegParamBlock scene_class_setup(cro_object* obj, int value, cro_object* parent, const char* path,
                                cro_class_fn cls, short (*expand)(cro_object*), void* param)
{
    // CRO_KIND_SCENE is what lets is_scene and SceneGet accept the object.
    ClassHeaderSet(obj, value, parent, path, cls, CRO_KIND_SCENE, expand);
    obj->destroy = SceneDestroyNone;
    obj->size = SceneSizeNone;
    RegistrationClear(obj);
    RegParamBlock block = {nullptr, nullptr};
    ClassParamTake(&block, param);
    // Only RegisterExpand reads these fields; a Registration stores them as well.
    reg(obj)->pending_name = block.name;
    reg(obj)->pending_object = block.object;
    return block;
}

} // namespace

// ------------------------------------------------------------ tracks

RegTrack* RegistrationTrack(const char* name)
{
    // The table starts with 10 track slots.
    if (!g_table) {
        g_table = static_cast<RegTrackTable*>(calloc_or_die(1, sizeof(RegTrackTable)));
        g_table->capacity = 10;
        g_table->tracks = static_cast<RegTrack**>(calloc_or_die(10, sizeof(RegTrack*)));
    }
    // A name pointer already present returns its track, so repeated calls never duplicate a track.
    if (RegTrack* t = RegistrationTrackFind(name))
        return t;
    // When full the table grows by 10 slots: 10, then 20, then 30.
    if (g_table->count >= g_table->capacity) {
        const int capacity = g_table->capacity + 10;
        g_table->tracks = static_cast<RegTrack**>(
            realloc_or_die(g_table->tracks, sizeof(RegTrack*) * static_cast<size_t>(capacity)));
        g_table->capacity = capacity;
    }
    // A new track has 10 zeroed records and count 0; RegTrackRecord initialises record 0 on first
    // access.
    auto* t = static_cast<RegTrack*>(calloc_or_die(1, sizeof(RegTrack)));
    t->capacity = 10;
    t->records = static_cast<RegRecord*>(calloc_or_die(10, sizeof(RegRecord)));
    t->name = name;
    g_table->tracks[g_table->count++] = t;
    return t;
}

RegTrack* RegistrationTrackFind(const char* name)
{
    // Null before any track exists; otherwise a linear search by pointer.
    if (!g_table)
        return nullptr;
    for (int i = 0; i < g_table->count; ++i)
        if (g_table->tracks[i]->name == name)
            return g_table->tracks[i];
    return nullptr;
}

RegRecord* RegTrackRecord(RegTrack* track, int index)
{
    if (!track || index < 0)
        return nullptr;
    // An index past capacity grows the array to index + 11: for example, capacity 10 and index 10
    // give 21.
    if (track->capacity <= index) {
        const int capacity = index + 11;
        track->records = static_cast<RegRecord*>(
            realloc_or_die(track->records, sizeof(RegRecord) * static_cast<size_t>(capacity)));
        track->capacity = capacity;
    }
    if (track->count == 0) {
        track->count = 1;
        record_init(&track->records[0]);
    }
    // A gap is filled by copying forward, so a new index starts from the record before it. For
    // example, count 1 and index 3 copy record 0 into records 1 to 3 and leave count at 4.
    for (; track->count <= index; ++track->count)
        track->records[track->count] = track->records[track->count - 1];
    // Raising high protects this index from trimming by the next advance of all tracks.
    if (track->high < index + 1)
        track->high = index + 1;
    return &track->records[index];
}

RegRecord* RegistrationRecord(const char* name, int index)
{
    return RegTrackRecord(RegistrationTrack(name), index);
}

const RegTrackTable* RegistrationTable()
{
    return g_table;
}

void RegistrationSetStart(cro_object* node, int start)
{
    // Does nothing before any track exists; otherwise it creates the node's track if needed. node
    // must be Scene-kind.
    if (g_table)
        RegistrationTrack(scene(node)->name)->start = start;
}

void RegistrationAdvance(cro_object*, const char* name, int index)
{
    if (!g_table)
        return;
    // With a name, only that record advances, and it is created if missing; no trimming happens.
    if (name) {
        if (RegRecord* r = RegistrationRecord(name, index))
            record_advance(r);
        return;
    }
    for (int i = 0; i < g_table->count; ++i) {
        RegTrack* t = g_table->tracks[i];
        for (int j = 0; j < t->count; ++j)
            record_advance(&t->records[j]);
        // Finished records at the end go, but none below the indices asked for.
        int k = t->count - 1;
        // For example, with count 5, high 2 and records 2 to 4 finished, k stops at 1 and count
        // becomes 2.
        while (k >= t->high && t->records[k].progress >= 1.0f)
            --k;
        t->count = k + 1;
        // After the reset, only indices asked for after this advance are protected next time.
        t->high = 0;
    }
}

void RegistrationCapture(RegRecord* rec, const float m[16])
{
    // Angles come from the decomposition, translation from elements 12 to 14 and each scale from
    // the length of rows 0 to 2. last_angles is left as it was.
    M4_decompose(m, &rec->angles[0], &rec->angles[1], &rec->angles[2]);
    for (int k = 0; k < 3; ++k) {
        rec->translation[k] = m[12 + k];
        rec->scales[k] = static_cast<float>(row_length(m, k));
    }
    // Progress 0 restarts the blend from this placement.
    rec->progress = 0.0f;
}

void RegistrationApply(cro_object* root, const char* name)
{
    // Tracks are first restarted from their records' own matrices: all tracks without a name, only
    // the named one with it.
    if (!name) {
        for (int i = 0; g_table && i < g_table->count; ++i)
            track_restart(g_table->tracks[i]);
    } else if (RegTrack* t = RegistrationTrackFind(name)) {
        track_restart(t);
    }
    if (!root)
        return;
    cro_walk(
        root,
        [name](cro_object* o) {
            // Skips nodes that are not animated and, when a name is given, nodes of any other
            // name.
            if (!is_scene(o, REG_ANIMATED) || (name && scene(o)->name != name))
                return true;
            SceneObject* s = scene(o);
            if (s->reg_flags & REG_SOURCE) {
                float placement[16];
                // A source's reg_matrix holds the inverse of its placement, so inverting a copy
                // recovers the placement before it is captured.
                M4_copy(placement, s->reg_matrix);
                M4_invert_affine(placement, s->reg_matrix);
                RegistrationCapture(RegistrationRecord(s->name, s->index), placement);
            } else if (s->reg_flags & REG_REFERENCE) {
                RegistrationCapture(RegistrationRecord(s->name, s->index), s->reg_matrix);
            }
            return true;
        },
        [](cro_object*) {});
}

void RegistrationForEach(cro_object* node, RegistrationFn fn, int a1, int a2, int a3, int a4, int a5, int a6,
                         int a7, int a8)
{
    RegTrack* t = RegistrationTrackFind(scene(node)->name);
    if (!t)
        return;
    // Records below start are skipped; nothing is called when the name has no track.
    for (int j = t->start; j < t->count; ++j)
        fn(node, t->records[j].matrix, a1, a2, a3, a4, a5, a6, a7, a8);
}

void RegistrationFreeAll()
{
    if (!g_table)
        return;
    // Afterwards every track or record pointer handed out earlier is dangling; the next
    // RegistrationTrack starts an empty table.
    for (int i = 0; i < g_table->count; ++i) {
        Mem_free(g_table->tracks[i]->records);
        Mem_free(g_table->tracks[i]);
    }
    Mem_free(g_table->tracks);
    Mem_free(g_table);
    g_table = nullptr;
}

// ------------------------------------------------------------ scene nodes

SceneObject* SceneGet(cro_object* obj)
{
    return obj && (obj->kind & CRO_KIND_SCENE) ? scene(obj) : nullptr;
}

void RegistrationClear(cro_object* node)
{
    SceneObject* s = scene(node);
    // reg_matrix and target are left untouched.
    s->name = nullptr;
    s->index = 0;
    s->reg_flags = 0;
}

int RegistrationAttach(cro_object* node, const char* name)
{
    // Returns 0 for a null name or when SceneRegister refuses the name.
    if (!name || !SceneRegister(registry_root(node), name, node))
        return 0;
    scene(node)->name = name;
    // Success replaces all flags, so REG_ANIMATED and REG_MATRIX are cleared.
    scene(node)->reg_flags = REG_SOURCE;
    return 1;
}

void RegistrationSetReference(cro_object* node, const char* name)
{
    scene(node)->name = name;
    // A null name clears the name but leaves the flags as they were.
    if (name)
        scene(node)->reg_flags = REG_REFERENCE;
}

void RegistrationUpdateMatrix(cro_object* node)
{
    SceneObject* s = scene(node);
    float w[16];
    NodeWorldMatrix(node, w);
    // A source stores the inverse of its world matrix and any other node stores the matrix itself,
    // matching how RegistrationApply reads them back.
    if (s->reg_flags & REG_SOURCE)
        M4_invert_affine(s->reg_matrix, w);
    else
        M4_copy(s->reg_matrix, w);
    s->reg_flags |= REG_MATRIX;
}

void RegistrationMatrix(cro_object* node, float m[16])
{
    SceneObject* s = scene(node);
    const bool source = s->reg_flags & REG_SOURCE;
    const bool animated = s->reg_flags & REG_ANIMATED;
    // m is both input and output. Here the blend of m replaces m, and reg_matrix becomes its
    // inverse.
    if (source && animated) {
        float b[16];
        M4_copy(b, m);
        RegistrationBlend(RegistrationRecord(s->name, s->index), b, m);
        M4_invert_affine(s->reg_matrix, b);
        M4_copy(m, b);
    } else if (source) {
        M4_invert_affine(s->reg_matrix, m);
    } else if (animated) {
        RegTrack* t = RegistrationTrack(s->name);
        RegistrationBlend(RegTrackRecord(t, s->index), s->reg_matrix, m);
        // When this node's record sits just before start, each later record's own matrix is
        // blended toward the new m; these are the matrices RegistrationForEach then visits.
        if (s->index == t->start - 1)
            for (int j = s->index + 1; j < t->count; ++j)
                RegistrationBlend(&t->records[j], t->records[j].matrix, m);
    } else {
        M4_copy(s->reg_matrix, m);
    }
    s->reg_flags |= REG_MATRIX;
}

void RegistrationBlend(RegRecord* rec, float out[16], const float in[16])
{
    if (!rec)
        return;
    // A finished record passes the input through unchanged.
    if (rec->progress >= 1.0f) {
        M4_copy(out, in);
        return;
    }
    double u = rec->progress;
    // Cosine easing maps progress p to (1 - cos(pi p)) / 2: p = 0.5 gives 0.5, and p = 0.25 gives
    // about 0.146.
    if (rec->easing == 2)
        u = (1.0 - std::cos(rec->progress * kPiF)) * 0.5;
    const double v = 1.0 - u;
    float a[3];
    M4_decompose(in, &a[0], &a[1], &a[2]);
    double b[3], s[3];
    for (int k = 0; k < 3; ++k) {
        // The nearer of the two turns to the previous blend.
        const double last = rec->last_angles[k];
        double angle = a[k];
        // For example, angle 3.0 with last -3.0 gives c = -3.283, which is nearer, so the blend
        // turns the short way.
        const double c = angle < 0 ? angle + kTwoPiF : angle - kTwoPiF;
        if (std::fabs(c - last) < std::fabs(angle - last))
            angle = c;
        b[k] = v * rec->angles[k] + u * angle;
        s[k] = u * row_length(in, k) + v * rec->scales[k];
    }
    float r[16];
    // The output is rebuilt from rotation, scale and translation alone.
    M4_rotate_xyz_from(r, M4_identity, b[0], b[1], b[2]);
    M4_scale(out, r, s[0], s[1], s[2]);
    for (int k = 0; k < 3; ++k) {
        out[12 + k] = static_cast<float>(v * rec->translation[k] + u * in[12 + k]);
        // Stored so that the next blend picks its turn relative to this result.
        rec->last_angles[k] = static_cast<float>(b[k]);
    }
}

int SceneLock(cro_object* node)
{
    SceneObject* s = scene(node);
    // Returns 0 when the node is already in use, so a pass can detect re-entering the same node;
    // each successful lock is undone by SceneUnlock.
    if (s->reg_flags & REG_IN_USE)
        return 0;
    s->reg_flags |= REG_IN_USE;
    return 1;
}

void SceneUnlock(cro_object* node)
{
    scene(node)->reg_flags &= static_cast<uint16_t>(~REG_IN_USE);
}

// ------------------------------------------------------------ registry

int SceneRegister(cro_object* registry, const char* name, cro_object* obj)
{
    // Returns 0 for a null registry, or when the name is already present under the Register node.
    if (!registry)
        return 0;
    cro_object* node = registry_node(registry);
    if (!node) {
        add_child(registry, Register, RegistrationParam(name, obj)); // its expand adds the entry
        return 1;
    }
    if (entry_of(node, name))
        return 0;
    add_child(node, Registration, RegistrationParam(name, obj));
    return 1;
}

cro_object* RegistryFind(cro_object* registry, const char* name)
{
    cro_object* node = registry_node(registry);
    // Null when there is no Register node or no entry for the name; a null registry also gives
    // null.
    cro_object* entry = node ? entry_of(node, name) : nullptr;
    return entry ? scene(entry)->target : nullptr;
}

cro_object* SceneFindByName(cro_object* ctx, const char* name)
{
    return RegistryFind(registry_root(ctx), name);
}

cro_object* RegistryNode(cro_object* ctx)
{
    return registry_node(registry_root(ctx));
}

void RegistryClear(cro_object* ctx)
{
    cro_object* root = registry_root(ctx);
    if (!root)
        return;
    // Only the children of each Register node are destroyed; the kept node itself stays.
    for (int i = 0; i < root->child_count; ++i)
        if (cro_object* c = root->children[i].child; is_scene(c, REG_REGISTRY))
            cro_children_destroy(c);
}

// ctx is ignored; a null root makes registry_root fall back to the context's root.
void RegistryRootSet(cro_object*, cro_object* root)
{
    g_root = root;
}

cro_object* RegistryRootGet()
{
    return g_root;
}

// ------------------------------------------------------------ classes

void* RegistrationParam(const char* name, cro_object* obj)
{
    // The block is consumed by the class function through ClassParamTake.
    auto* p = ClassParamNew<RegParamBlock>();
    p->name = name;
    p->object = obj;
    return p;
}

int Register(cro_object* obj, int value, cro_object* parent, void* param)
{
    // The allocation query gives the RegisterObject size with heap allocation.
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(RegisterObject)) : CRO_ALLOC_HEAP;
    scene_class_setup(obj, value, parent, "Base|Scene|Register", Register, RegisterExpand, param);
    obj->flags |= CRO_FLAG_KEEP;
    // Set after setup, which cleared the flags.
    scene(obj)->reg_flags = REG_REGISTRY;
    return 0;
}

int Registration(cro_object* obj, int value, cro_object* parent, void* param)
{
    // Registrations are allocated from the arena rather than the heap.
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(RegisterObject)) : CRO_ALLOC_ARENA;
    const RegParamBlock block =
        scene_class_setup(obj, value, parent, "Base|Scene|Registration", Registration, nullptr, param);
    scene(obj)->name = block.name;
    // A null name leaves an unflagged entry that entry_of never matches.
    if (block.name) {
        scene(obj)->target = block.object;
        scene(obj)->reg_flags = REG_ENTRY;
    }
    return 0;
}

short RegisterExpand(cro_object* node)
{
    node->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    RegisterObject* r = reg(node);
    // The first entry is added once: a later update must not register the
    // object again, which may be gone by then.
    if (node->value > 1 && (r->pending_name || r->pending_object)) {
        // The pending pair is cleared before the child is added, so a re-expansion cannot add it
        // twice.
        void* param = RegistrationParam(r->pending_name, r->pending_object);
        r->pending_name = nullptr;
        r->pending_object = nullptr;
        add_child(node, Registration, param);
    }
    // Nonzero only when the pending flag was set again after being cleared above.
    return static_cast<short>(node->flags & CRO_FLAG_PENDING);
}

// These no-op callbacks are installed on every Scene-kind object by scene_class_setup.
void SceneDestroyNone(cro_object*) {}

int SceneSizeNone(cro_object*)
{
    return 0;
}
