#include "runtime/object.h"

#include "report/report.h"
#include "runtime/memory.h"
#include "runtime/scene_registry.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

void cro_alloc_failed(long long bytes)
{
    Report_out("cro:try to alloc %lld bytes\n", bytes);
    std::fflush(stdout); // ahead of the fatal line when both streams meet
    cro_fatal(2);
}

namespace {

// A record of class size by the class's allocation kind; ends the program
// when it cannot be had. A size below the base record cannot hold an object.
cro_object* record_alloc(int size, int kind)
{
    if (size < static_cast<int>(sizeof(cro_object)))
        cro_alloc_failed(size);
    void* p;
    if (kind == CRO_ALLOC_ARENA)
        p = Mem_arena_calloc(1, static_cast<size_t>(size));
    else if (kind & 0x2)
        p = Mem_graph_calloc(1, static_cast<size_t>(size));
    else
        p = std::calloc(1, static_cast<size_t>(size));
    if (!p)
        cro_alloc_failed(size);
    return static_cast<cro_object*>(p);
}

void matrix_identity_diagonal(cro_object* obj)
{
    obj->matrix[0] = obj->matrix[5] = obj->matrix[10] = obj->matrix[15] = 1.0f;
}

int class_size(const cro_object* obj)
{
    return obj->class_fn ? obj->class_fn(nullptr, 0, nullptr, nullptr) : 0;
}

// Pre-order walk of a subtree, each object before its children.
template <typename Fn>
void walk_preorder(cro_object* root, Fn&& fn)
{
    cro_walk(
        root, [&fn](cro_object* o) { fn(o); return true; }, [](cro_object*) {});
}

// Releases obj's record after its destroy callback, unless it is long-lived.
void release_record(cro_object* obj)
{
    if (obj->destroy)
        obj->destroy(obj);
    // The registry's root must not outlive its object.
    if (obj == RegistryRootGet())
        RegistryRootSet(nullptr, nullptr);
    Mem_free_heap(obj);
}

void free_slots(cro_object* obj)
{
    Mem_free(obj->children);
    obj->children = nullptr;
    obj->child_count = 0;
}

// Post-order destruction of obj's children, then of obj itself when
// destroy_self; objects flagged to survive keep their whole subtree.
void destroy_tree(cro_object* obj, bool destroy_self)
{
    struct Frame {
        cro_object* obj;
        int next;
    };
    std::vector<Frame> stack;
    stack.push_back({obj, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.obj->child_count) {
            cro_object* child = top.obj->children[top.next++].child;
            if (child && !(child->flags & CRO_FLAGS_SKIP_DESTROY))
                stack.push_back({child, 0});
            continue;
        }
        cro_object* done = top.obj;
        stack.pop_back();
        free_slots(done);
        if (done != obj || destroy_self)
            release_record(done);
    }
}

// Start of the components after the leading "Base|", or NULL when none.
const char* path_after_base(const char* path)
{
    if (!path)
        return nullptr;
    const char* bar = std::strchr(path, '|');
    return bar ? bar + 1 : nullptr;
}

} // namespace

// ---------------------------------------------------------------- object life

void cro_object_init(cro_object* obj)
{
    obj->flags |= CRO_FLAG_PENDING;
    matrix_identity_diagonal(obj);
}

cro_object* cro_object_new(cro_class_fn cls, int value, void* param)
{
    int size = cls(nullptr, 0, nullptr, nullptr);
    int kind = cls(nullptr, 1, nullptr, nullptr);
    cro_object* obj = record_alloc(size, kind);
    cro_object_init(obj);
    cls(obj, value, nullptr, param);
    return obj;
}

cro_object* cro_object_create(cro_class_fn cls)
{
    cro_object* obj = cro_object_new(cls, 2, nullptr);
    if (obj->flags & CRO_FLAG_PENDING) {
        while (cro_update(obj) & 1) {
        }
    }
    return obj;
}

cro_object* cro_object_new_expanded(cro_class_fn cls)
{
    cro_object* obj = cro_object_new(cls, 2, nullptr);
    if (obj->expand)
        obj->flags |= static_cast<uint16_t>(obj->expand(obj));
    return obj;
}

cro_child* cro_children_add(cro_object* obj, int n)
{
    // The slot count is 16 bits: a request that would pass it (or a
    // negative one) cannot be met and is an allocation failure.
    long long count = static_cast<long long>(obj->child_count) + n;
    long long bytes = count * static_cast<long long>(sizeof(cro_child));
    if (n < 0 || count > CRO_MAX_CHILDREN)
        cro_alloc_failed(bytes);
    // An empty array still gets a block of its own (realloc to 0 frees).
    size_t request = bytes > 0 ? static_cast<size_t>(bytes) : 1;
    void* p = obj->children ? Mem_graph_realloc(obj->children, request) : Mem_graph_calloc(1, request);
    if (!p)
        cro_alloc_failed(bytes);
    obj->children = static_cast<cro_child*>(p);
    cro_child* first = obj->children + obj->child_count;
    if (n > 0)
        std::memset(static_cast<void*>(first), 0, static_cast<size_t>(n) * sizeof(cro_child));
    obj->flags |= CRO_FLAG_PENDING;
    obj->child_count = static_cast<uint16_t>(count);
    return first;
}

int cro_child_create(cro_child* slot, cro_object* parent)
{
    cro_class_fn cls = slot->class_fn;
    int size = cls(nullptr, 0, nullptr, nullptr);
    int kind = cls(nullptr, 1, nullptr, nullptr);
    cro_object* child = record_alloc(size, kind);
    slot->child = child;
    matrix_identity_diagonal(child);
    // The class may add slots to parent, which moves its slot array: the
    // slot is found again by its index.
    const bool in_parent = parent && parent->children && slot >= parent->children &&
                           slot < parent->children + parent->child_count;
    const ptrdiff_t index = in_parent ? slot - parent->children : 0;
    void (*post_create)(cro_object*) = slot->post_create;
    cls(child, slot->value, parent, slot->param);
    if (in_parent)
        slot = &parent->children[index];
    slot->param = nullptr;
    if (child->expand)
        child->flags |= static_cast<uint16_t>(child->expand(child));
    if (post_create)
        post_create(child);
    child->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    return 0;
}

int cro_child_update(cro_child* slot, cro_object* parent)
{
    if (slot->child)
        cro_update(slot->child);
    else
        cro_child_create(slot, parent);
    return 0;
}

int cro_update(cro_object* obj)
{
    if (obj->expand)
        obj->expand(obj);
    if (obj->post_update)
        obj->post_update(obj);
    // Slots added meanwhile are covered: count and array are read each step.
    for (int i = 0; i < obj->child_count; ++i) {
        cro_child* slot = &obj->children[i];
        if (slot->child)
            cro_update(slot->child);
        else
            cro_child_create(slot, obj);
    }
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    return 0;
}

void cro_destroy(cro_object* obj)
{
    if (obj->flags & CRO_FLAGS_SKIP_DESTROY)
        return;
    destroy_tree(obj, true);
}

void cro_children_destroy(cro_object* obj)
{
    destroy_tree(obj, false);
}

void cro_object_free(cro_object* obj)
{
    if (obj->flags & CRO_FLAGS_SKIP_DESTROY)
        return;
    // The children live on; the slot array dies with the record that holds it.
    free_slots(obj);
    release_record(obj);
}

int cro_object_replace(cro_object* obj, cro_class_fn cls, int value, void* param)
{
    // A root has no slot to take the replacement; it stays as it is.
    cro_object* parent = obj->parent;
    if (!parent)
        return 0;
    int size = cls(nullptr, 0, nullptr, nullptr);
    int kind = cls(nullptr, 1, nullptr, nullptr);
    cro_object* fresh = record_alloc(size, kind);
    matrix_identity_diagonal(fresh);
    // The replacement is made like a slot's child: its class sees the parent
    // and consumes the parameter block.
    cls(fresh, value, parent, param);
    for (int i = 0; i < parent->child_count; ++i) {
        cro_child* slot = &parent->children[i];
        if (slot->child != obj)
            continue;
        slot->child = fresh;
        slot->class_fn = cls;
        slot->value = value;
        slot->param = nullptr;
    }
    cro_object_free(obj);
    return fresh->expand ? fresh->expand(fresh) : 0;
}

// ------------------------------------------------------ traversal and queries

void cro_visit(cro_object* obj)
{
    walk_preorder(obj, [](cro_object* o) {
        if (o->visit)
            o->visit(o);
    });
}

void cro_visit_tree(cro_object* obj)
{
    cro_visit(obj);
}

void cro_visit_set(cro_object* obj, void (*fn)(cro_object*))
{
    obj->visit = fn;
}

int cro_number(cro_object* obj, int first)
{
    int next = first;
    walk_preorder(obj, [&next](cro_object* o) { o->number = next++; });
    return next - 1;
}

int cro_number_get(const cro_object* obj)
{
    return obj ? obj->number : -1;
}

int cro_value_get(const cro_object* obj)
{
    return obj ? obj->value : -1;
}

int cro_tree_size(const cro_object* obj)
{
    if (!obj)
        return 0;
    long long total = 0;
    walk_preorder(const_cast<cro_object*>(obj), [&total](cro_object* o) {
        total += class_size(o);
        if (o->size)
            total += o->size(o);
        total += static_cast<long long>(o->child_count) * static_cast<long long>(sizeof(cro_child));
    });
    return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}

int cro_is_a(const cro_object* obj, const char* name)
{
    const char* rest = path_after_base(obj->path);
    if (!rest || !name || !*name)
        return 0;
    size_t len = std::strlen(name);
    // Try the name at the start of every component.
    for (const char* p = rest; p; ) {
        if (std::strncmp(p, name, len) == 0 && (p[len] == '|' || p[len] == '\0'))
            return 1;
        p = std::strchr(p, '|');
        if (p)
            ++p;
    }
    return 0;
}

int cro_is_class(const cro_object* obj, const char* path)
{
    const char* rest = path_after_base(obj->path);
    if (!rest || !path)
        return 0;
    size_t len = std::strlen(path);
    return std::strncmp(rest, path, len) == 0 && (rest[len] == '|' || rest[len] == '\0');
}

char* cro_class_name(const cro_object* obj)
{
    const char* path = obj->path;
    const char* bar = path ? std::strrchr(path, '|') : nullptr;
    return Mem_strdup(bar ? bar + 1 : "Base");
}

cro_object* cro_root_get(cro_object* obj)
{
    while (obj->parent)
        obj = obj->parent;
    return obj;
}

cro_object* cro_ancestor_lookup(cro_object* obj, const char* name)
{
    for (cro_object* a = obj->parent; a; a = a->parent) {
        if (cro_is_a(a, name))
            return a;
    }
    return nullptr;
}

cro_object* cro_ancestor_find(cro_object* obj, const char* name)
{
    cro_object* a = cro_ancestor_lookup(obj, name);
    return a ? a : obj;
}

int cro_has_ancestor(cro_object* obj, const char* name)
{
    return cro_ancestor_lookup(obj, name) ? 1 : 0;
}

cro_object* cro_ancestor_same_class(cro_object* obj)
{
    for (cro_object* a = obj->parent; a; a = a->parent) {
        if (a->class_fn == obj->class_fn)
            return a;
    }
    return obj;
}

void cro_each_same_class(cro_object* obj, void (*fn)(cro_object* other, cro_object* obj))
{
    walk_preorder(obj, [obj, fn](cro_object* o) {
        if (o != obj && o->class_fn == obj->class_fn)
            fn(o, obj);
    });
}

void cro_hook_call(cro_object* obj, cro_hook* slot)
{
    if (*slot)
        (*slot)(obj);
}

void cro_user_set(cro_object* obj, int user)
{
    obj->user = user;
}

int cro_user_get(const cro_object* obj)
{
    return obj->user;
}

// ------------------------------------------------------------ locks and hooks

void* cro_none_ptr(int) { return nullptr; }
void cro_method_none(void*) {}
void cro_method_none2(void*) {}
void cro_method_none3() {}
void cro_method_none4() {}
void cro_method_none5() {}
