#pragma once
// Scene-graph object runtime: every generated object is a zero-filled
// cro_object record (placement matrix and fixed header), followed by its
// mixin pointers and its class data. A class is one function: called
// without an object it reports the record size (value 0) or the allocation
// kind (value non-zero); called with one it initialises the record.
#include <cstdint>
#include <vector>

struct cro_object;
struct cro_child;

// int fn(obj, value, parent, param)
typedef int (*cro_class_fn)(cro_object* obj, int value, cro_object* parent, void* param);
typedef void (*cro_hook)(cro_object* obj);

// Mixin bits of an object's kind mask.
typedef uint32_t cro_kind;
enum : uint32_t {
    CRO_KIND_GFX = 0x1,
    CRO_KIND_CM = 0x2,
    CRO_KIND_POINTS = 0x4,
    CRO_KIND_TUBE = 0x8,
    CRO_KIND_AREA = 0x10,
    CRO_KIND_FFD = 0x20,
    CRO_KIND_PRIMITIVE = 0x40,
    CRO_KIND_GLLIGHT = 0x80,
    CRO_KIND_GLLIGHTMODEL = 0x100,
    CRO_KIND_GLVIEW = 0x200,
    CRO_KIND_SCENE = 0x400,
    CRO_KIND_POINTARRAY = 0x1000,
    CRO_KIND_CULL = 0x4000,
    CRO_KIND_SETTING = 0x8000,
    CRO_KIND_IMPORT = 0x10000,
    CRO_KIND_SD = 0x20000,
    CRO_KIND_BRUSH = 0x40000,
};

// Bits of cro_object::flags.
enum : uint16_t {
    CRO_FLAG_PENDING = 0x0001,    // children still to be created
    CRO_FLAG_KEEP = 0x0002,       // long-lived: never freed by the destroy functions
    CRO_FLAG_OPTION = 0x0004,     // class-specific option
    CRO_FLAG_NO_DESTROY = 0x0008, // also skipped by the destroy functions
    CRO_FLAG_MATRIX_SET = 0x0010, // the matrix was written; world matrices use it
};
constexpr uint16_t CRO_FLAGS_SKIP_DESTROY = CRO_FLAG_KEEP | CRO_FLAG_NO_DESTROY;

// Allocation kinds a class reports for value != 0.
enum : int {
    CRO_ALLOC_ARENA = 0, // from the arena allocator (the heap while heap mode is on)
    CRO_ALLOC_HEAP = 2,
};

struct cro_object {
    float matrix[16];          // placement in the parent's frame, row vectors (p' = p.M)
    const char* path;          // static class path "Base|..."
    cro_child* children;       // slot array, NULL while there is none
    cro_object* parent;        // NULL for a root
    cro_class_fn class_fn;     // identity of the class
    void (*destroy)(cro_object*);
    void (*visit)(cro_object*);
    int (*size)(cro_object*);  // bytes of extension memory held
    short (*expand)(cro_object*);
    void (*post_update)(cro_object*);
    int32_t value;             // level handed down by the parent's slot
    int32_t number;            // depth-first number (cro_number)
    int32_t user;              // the classes' own flag word
    uint32_t kind;             // cro_kind mask
    uint16_t flags;
    uint16_t child_count;
};

struct cro_child {
    int32_t value;             // level passed to the class function
    cro_object* child;         // created child (or a shared CRO_FLAG_KEEP object)
    cro_class_fn class_fn;     // class of the child to create
    void (*post_create)(cro_object*);
    void* param;               // consumed (and freed) by the class function
};

// Largest number of slots an object can hold.
constexpr int CRO_MAX_CHILDREN = 65535;

// Object life
cro_object* cro_object_new(cro_class_fn cls, int value, void* param);
void cro_object_init(cro_object* obj);
cro_object* cro_object_create(cro_class_fn cls);
cro_object* cro_object_new_expanded(cro_class_fn cls);
cro_child* cro_children_add(cro_object* obj, int n);
int cro_child_create(cro_child* slot, cro_object* parent);
int cro_child_update(cro_child* slot, cro_object* parent);
int cro_update(cro_object* obj);
void cro_destroy(cro_object* obj);
void cro_children_destroy(cro_object* obj);
void cro_object_free(cro_object* obj);
int cro_object_replace(cro_object* obj, cro_class_fn cls, int value, void* param);

// Traversal and queries
void cro_visit(cro_object* obj);
void cro_visit_tree(cro_object* obj);
void cro_visit_set(cro_object* obj, void (*fn)(cro_object*));
int cro_number(cro_object* obj, int first);
int cro_number_get(const cro_object* obj);
int cro_value_get(const cro_object* obj);
int cro_tree_size(const cro_object* obj);
int cro_is_a(const cro_object* obj, const char* name);
int cro_is_class(const cro_object* obj, const char* path);
char* cro_class_name(const cro_object* obj); // caller frees (Mem_free)
cro_object* cro_root_get(cro_object* obj);
cro_object* cro_ancestor_find(cro_object* obj, const char* name);
cro_object* cro_ancestor_lookup(cro_object* obj, const char* name);
int cro_has_ancestor(cro_object* obj, const char* name);
cro_object* cro_ancestor_same_class(cro_object* obj);
void cro_each_same_class(cro_object* obj, void (*fn)(cro_object* other, cro_object* obj));
void cro_hook_call(cro_object* obj, cro_hook* slot);
void cro_user_set(cro_object* obj, int user);
int cro_user_get(const cro_object* obj);

// Lock functions (single-threaded: they do nothing) and empty hooks
void* cro_none_ptr(int);
void cro_method_none(void* handle);
void cro_method_none2(void* handle);
void cro_method_none3();
void cro_method_none4();
void cro_method_none5();

// Depth-first walk of root's subtree without recursion, so that deep chains
// of segments cannot exhaust the stack: enter(o) runs before o's children
// and returns whether to visit them; leave(o) runs after them (at once when
// they are skipped). Slot counts are read afresh on every step, as a
// recursive walk would; empty slots are passed over.
template <typename Enter, typename Leave>
void cro_walk(cro_object* root, Enter&& enter, Leave&& leave)
{
    struct Frame {
        cro_object* obj;
        int next;
    };
    std::vector<Frame> stack;
    auto visit = [&](cro_object* o) {
        if (enter(o))
            stack.push_back({o, 0});
        else
            leave(o);
    };
    visit(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.obj->child_count) {
            cro_object* done = top.obj;
            stack.pop_back();
            leave(done);
            continue;
        }
        cro_object* child = top.obj->children[top.next++].child;
        if (child)
            visit(child);
    }
}
