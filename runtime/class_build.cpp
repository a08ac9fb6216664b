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
