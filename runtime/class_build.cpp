#include "runtime/class_build.h"

#include "report/report.h"
#include "runtime/memory.h"

#include <cstdio>

void ClassHeaderSet(cro_object* obj, int value, cro_object* parent, const char* path, cro_class_fn cls,
                    uint32_t kind, short (*expand)(cro_object*))
{
    obj->path = path;
    obj->class_fn = cls;
    obj->kind = kind;
    obj->parent = parent;
    obj->value = value;
    obj->expand = expand;
}

void* ClassParamAlloc(size_t size)
{
    // From the heap, not graph blocks: a parameter block dies as soon as its
    // child is made, and would only leave a hole in the graph's chunk.
    void* p = Mem_calloc(1, size);
    if (!p) {
        Report_err("can't allocate %d bytes for parameter\n", static_cast<int>(size));
        cro_fatal(2);
    }
    return p;
}

void ClassChildrenCreate(cro_object* obj, const ClassChildSpec* specs, int n)
{
    const int first = obj->child_count;
    cro_child* slots = cro_children_add(obj, n);
    for (int i = 0; i < n; ++i) {
        slots[i].class_fn = specs[i].class_fn;
        slots[i].value = specs[i].value;
        slots[i].post_create = specs[i].post_create;
        slots[i].param = specs[i].param;
    }
    // A child's creation may add slots to obj: address them by index.
    for (int i = first; i < first + n; ++i)
        if (cro_child_create(&obj->children[i], obj))
            while (cro_child_update(&obj->children[i], obj)) {
            }
}

ClassChildRow ClassChildRowBegin(cro_object* obj, int n)
{
    const int first = obj->child_count;
    if (n > 0)
        cro_children_add(obj, n);
    return {obj, first, first + (n > 0 ? n : 0)};
}

cro_object* ClassChildRowAdd(ClassChildRow* row, const ClassChildSpec& spec)
{
    if (row->next >= row->end) { // more than reserved: appended as usual
        const int index = row->obj->child_count;
        ClassChildrenCreate(row->obj, &spec, 1);
        return row->obj->children[index].child;
    }
    const int i = row->next++;
    // A child's creation may grow obj's array: the slot is found by index.
    cro_child* slot = &row->obj->children[i];
    slot->class_fn = spec.class_fn;
    slot->value = spec.value;
    slot->post_create = spec.post_create;
    slot->param = spec.param;
    if (cro_child_create(slot, row->obj))
        while (cro_child_update(&row->obj->children[i], row->obj)) {
        }
    return row->obj->children[i].child;
}

void ClassChildRowEnd(ClassChildRow* row)
{
    // Slots appended behind the row meanwhile keep the empty ones in place.
    if (row->obj->child_count == row->end)
        row->obj->child_count = static_cast<uint16_t>(row->next);
    row->end = row->next;
}
