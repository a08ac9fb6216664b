#pragma once
// Scene rebuild: turns the component hierarchy of the current model (nodes
// linked by name) into a tree of scene-graph objects for one frame. The
// graph is never updated in place: every rebuild destroys the objects below
// RootBase and builds them again, so no object outlives its rebuild.
//
// SD::Rebuild builds the object of one node under a parent through the
// node's kind class; the kind class sets the object up (SD_obj_setup),
// applies the node's transform and builds the node's Children, or, once
// the node is nested as deep as its Recursion value, its Leafs instead.
// Each kind's execute (expand) callback adds the kind's first generator
// (SD_kind_generator), whose generation belongs to that kind's module.
//
// Protocol of a graph class: one cro_class_fn. Without an object it
// returns the record size (value 0) or the allocation kind (value not 0:
// arena for kinds, heap for the start classes). With one it copies and
// frees its parameter block (SD_build_params_new and friends; a block that
// cannot be allocated ends the program with exit code 2) and sets the
// record up. Children are added with SD_child_add, which creates them in
// one pass (the runtime's cro_child_create/update never ask for more).
//
// Each node carries a recursion counter (SD_Struct::object_count): how
// deep it is nested in the graph being built. SD_obj_setup copies it into
// the object and increments it; SD_obj_leave decrements it when the node's
// class returned, so between rebuilds every counter is 0 again.
//
// Nesting: past SD_REBUILD_NESTING_LIMIT levels a node that is already on
// the path being built (past its Recursion value: its Leafs lead back to
// it) is not built and the rebuild prints one message, so that such a cycle
// ends. An acyclic hierarchy is built as deep as the thread's stack allows;
// a node below that depth is refused with one message.
//
// Refusals: a node whose request passes a hard limit (more copies than an
// object holds children, the scene's triangle budget spent) is not built,
// with one message per node and rebuild (SD_rebuild_refuse); the rest of
// the model builds, and nothing in generation ends the program over it.
// The budget is planned before anything is made: each shape, each tube or
// line of rings (Simple, Horn, Revo, Tree and Leaf), and each reference to
// a registered node again with what that node's build planned, so that the
// copies rings, segments and references place are all counted.
#include "runtime/cull_sphere.h"
#include "runtime/object.h"

#include <cstdint>

struct SD_Struct;
struct SD_NameList;
struct SD_Material;
struct MaterialEntry;

constexpr int SD_REBUILD_NESTING_LIMIT = 400;

// flags of SD::Rebuild
enum {
    SD_REBUILD_REFERENCE = 1, // the node's Reference setting
    SD_REBUILD_DYNREF = 2,    // its DynRef setting
    SD_REBUILD_SETTING = 4,   // called from a Setting object
};

// Bits of an object's flag word (cro_object::user) that generation sets.
enum {
    SD_OBJ_PRUNE = 0x1,
    SD_OBJ_NODE = 0x8,   // takes the node's material, texture and highlight
    SD_OBJ_WORLD = 0x40,
    SD_OBJ_AGE = 0x80,   // carries an embedded-child age record
};

// Parameter block of the kind classes, Simple's second-level classes and
// the registration object: frame -1 keeps the node's current values.
struct SD_BuildParams {
    SD_Struct* node;
    int value; // iteration value
    int frame; // sample index
};
SD_BuildParams* SD_build_params_new(SD_Struct* node, int value, int frame);

// The object of a component node (kind GFX | Cull | SD). The runtime's
// component layout comes first: the culling sphere holds the node's
// CullRadius and CullPos, the view mask its display mask (0, 14 or 15).
struct SD_NodeObject {
    ComponentCullObject head;
    SD_Struct* node;
    MaterialEntry* material;     // in use: the GFXColor's display material or the copy's
    SD_Material* material_copy;  // owned
    void* extra;                 // owned (Mem_free)
    int16_t depth;               // recursion depth it was built at
    int16_t value;               // iteration value
    int16_t cont;                // 1 while depth < Recursion: the node goes on
    int16_t generated;           // the execute callback has added the generator
    SD_Struct* saved_node;       // for the execute callback
    int saved_value;
    int saved_frame;
};
constexpr uint32_t SD_NODE_KIND = CRO_KIND_GFX | CRO_KIND_CULL | CRO_KIND_SD;
// The object as a node object; null unless it is one (kind SD).
SD_NodeObject* SD_node_object(cro_object* obj);

// Adds one child of class cls with the block and creates it; the child.
// A parent that holds CRO_MAX_CHILDREN children already takes no more: the
// block is freed, the node is refused and the result is null.
cro_object* SD_child_add(cro_object* parent, cro_class_fn cls, void* param, int value = 2,
                         void (*post_create)(cro_object*) = nullptr);

// Prints the message (a printf format and its values, naming the node and
// the limit) on the error stream, once per node and rebuild.
void SD_rebuild_refuse(const SD_Struct* node, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Triangle budget of one rebuild: a setting (triangles of the whole scene,
// SD_TRIANGLE_BUDGET_DEFAULT until set) and what the rebuild has planned so
// far. SD_triangles_plan adds the estimate of a node's shape before it is
// built; past the budget the shape is refused (false, one message naming
// the node and the limit) and nothing is added to the plan.
// A scene at the default converts in well under 4 GB: a triangle costs
// about 75 bytes built and exported to OBJ, about 100 to DXF (1.5 and 2 GB
// at the default, bench/budget_convert.cpp measures it).
constexpr long long SD_TRIANGLE_BUDGET_DEFAULT = 20000000;
void SD_triangle_budget_set(long long triangles);
long long SD_triangle_budget();
bool SD_triangles_plan(const SD_Struct* node, double triangles);
// The plan of a node's tube or line before its rings are made below or in
// obj: `rings` rings of `points` points each (no more than a ring holds),
// each ring joined to the one before (a join of rings of a and b points
// makes a + b triangles), the first to the ring of the nearest object above
// obj that has one.
bool SD_rings_plan(cro_object* obj, const SD_Struct* node, double rings, double points);
// Whether a count typed into an editor (points of a ring, copies) may be
// stored before anything is made for it: its items, each at least
// triangles_each triangles, stay within the budget. NaN does not fit.
bool SD_triangle_budget_holds(double count, double triangles_each);
// Whether n more children fit below obj; refuses node with a message that
// names it and the limit when they do not. n is a double so that a count
// read as a float is checked before it is converted (NaN does not fit).
bool SD_children_fit(cro_object* obj, const SD_Struct* node, const char* kind, double n);

namespace SD {
// Builds the object of node under parent; 0 when the node does not exist
// at this time and level (nothing added), else not 0.
int Rebuild(cro_object* parent, SD_Struct* node, int flags, int value, int frame);
} // namespace SD
int SD_rebuild_node(cro_object* parent, SD_Struct* node, int flags, int value, int frame);
// Rebuild of the nodes named in a list, in list order; names without a node
// in the current model are skipped.
void SD_rebuild_children(cro_object* parent, SD_Struct* node, int value, int frame);
void SD_rebuild_list(cro_object* parent, SD_Struct* node, int value, int frame);
void SD_rebuild_names(cro_object* parent, SD_NameList* list, int value, int frame);
int SD_rebuild_names_count(cro_object* parent, SD_NameList* list, int value, int frame);

// Node object services.
int SD_node_exists(cro_object* parent, SD_Struct* node, int value);
void SD_obj_setup(cro_object* obj, SD_Struct* node, int value);
// Multiplies a non-identity node transform in; 0 when a scale collapsed
// (below 1e-9 in absolute value).
int SD_obj_apply_transform(cro_object* obj, SD_Struct* node);
void SD_obj_bounding_volume(cro_object* obj, SD_Struct* node);
void SD_obj_leave(SD_Struct* node);
void SD_obj_destroy(cro_object* obj);
int SD_obj_size(cro_object* obj);

// The kind classes (paths "Base|AG|GFX|Cull|SD|<name>") and their execute
// callback.
int SDSimple(cro_object* obj, int value, cro_object* parent, void* param);
int SDSimpleT(cro_object* obj, int value, cro_object* parent, void* param);
int SDSimpleA(cro_object* obj, int value, cro_object* parent, void* param);
int SDHorn(cro_object* obj, int value, cro_object* parent, void* param);
int SDHydra(cro_object* obj, int value, cro_object* parent, void* param);
int SDWreath(cro_object* obj, int value, cro_object* parent, void* param);
int SDMMesh(cro_object* obj, int value, cro_object* parent, void* param);
int SDSFFD(cro_object* obj, int value, cro_object* parent, void* param);
int SDHPatch(cro_object* obj, int value, cro_object* parent, void* param);
int SDWorld(cro_object* obj, int value, cro_object* parent, void* param);
int SDSTree(cro_object* obj, int value, cro_object* parent, void* param);
int SDInstance(cro_object* obj, int value, cro_object* parent, void* param);
int SDPhiBall(cro_object* obj, int value, cro_object* parent, void* param);
int SDLeafNorm(cro_object* obj, int value, cro_object* parent, void* param);
int SDLeafHeart(cro_object* obj, int value, cro_object* parent, void* param);
int SDKamera(cro_object* obj, int value, cro_object* parent, void* param);
int SDRevo(cro_object* obj, int value, cro_object* parent, void* param);
int SDSImport(cro_object* obj, int value, cro_object* parent, void* param);
int SDScript(cro_object* obj, int value, cro_object* parent, void* param);
int SDSPrune(cro_object* obj, int value, cro_object* parent, void* param);
short SD_kind_execute(cro_object* obj);
// The kind class of a node (Simple by its primitive kind); null for a type
// code outside 1..18.
cro_class_fn SD_kind_class(const SD_Struct* node);

// First generator of a kind: its class and the maker of its block from the
// saved node, value and frame. The table (rebuild_generators.cpp) names each
// kind's generator once its module exists; a kind without one generates
// nothing beyond the common steps.
typedef void* (*SD_GeneratorParamFn)(SD_Struct* node, int value, int frame);
struct SD_KindGenerator {
    cro_class_fn cls;
    SD_GeneratorParamFn params;
};
// The generator of a type code, or null.
const SD_KindGenerator* SD_kind_generator(int code);
// Classes and passes of other modules that the rebuild runs once they exist:
// the collision volume node below a node object with an active bounding
// volume (its block made from the node), and the tropism pass after a build
// with a Tree or a Photo value.
struct SD_GraphParts {
    SD_KindGenerator collision;
    void (*tropism)(cro_object* rootBase, SD_Struct* root);
};
const SD_GraphParts* SD_graph_parts();

// Simple's second-level classes: the ring (Tube) and the line (Area).
int SimpleT2(cro_object* obj, int value, cro_object* parent, void* param);
int SimpleA2(cro_object* obj, int value, cro_object* parent, void* param);

// Registration and Setting objects.
struct SD_RefParams {
    SD_Struct* node;
    int count; // reference number
};
struct SD_SettingParams {
    SD_Struct* node;
    int flags;
    int value;
    int frame;
};
int SceneRef(cro_object* obj, int value, cro_object* parent, void* param);
int SceneRegist(cro_object* obj, int value, cro_object* parent, void* param);
int SettingRebuild(cro_object* obj, int value, cro_object* parent, void* param);
void SD_setting_init(cro_object* obj);
// The 16-bit reference count of a registration or reference object.
int SD_scene_ref_count(cro_object* obj);
// The Setting factor of a Setting object.
float SD_setting_factor(cro_object* obj);

// Start classes, made once by SD_init.
int BaseStart(cro_object* obj, int value, cro_object* parent, void* param);
int BasePlug(cro_object* obj, int value, cro_object* parent, void* param);
int RootBase(cro_object* obj, int value, cro_object* parent, void* param);
int RootObj(cro_object* obj, int value, cro_object* parent, void* param);
short SD_start_execute(cro_object* obj);

// Whole-graph steps (the frame steps run them with the RootBase object).
void SD_graph_begin(cro_object* rootBase);
void SD_graph_build(cro_object* rootBase);
void SD_graph_finish(cro_object* rootBase);
void SD_graph_rebuild(cro_object* rootBase);
void SD_graph_clear(cro_object* obj);
void SD_graph_clear_root();
void SD_graph_update_matrices(cro_object* obj);

// Material binding after a rebuild.
void SD_graph_bind_materials(cro_object* obj);
void SD_obj_bind_materials(cro_object* obj, SD_Struct* node, const char* first, const char* second,
                           MaterialEntry* material);
