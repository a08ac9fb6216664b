#pragma once
// Helpers of the scene-graph classes that build children: parameter blocks
// (allocated here, consumed and freed by the class function that receives
// them) and the slot pattern that appends children and creates them at once.
#include "runtime/memory.h"
#include "runtime/object.h"

#include <cstddef>

// Stores what every class function stores in its new record: path, class,
// kind, parent, value and expand callback.
void ClassHeaderSet(cro_object* obj, int value, cro_object* parent, const char* path, cro_class_fn cls,
                    uint32_t kind, short (*expand)(cro_object*));

// A zero-filled parameter block of size bytes; ends the program when the
// memory cannot be had.
void* ClassParamAlloc(size_t size);

template <typename T>
T* ClassParamNew()
{
    return static_cast<T*>(ClassParamAlloc(sizeof(T)));
}

// A new block holding a copy of b.
template <typename T>
T* ClassParamCopy(const T& b)
{
    T* p = ClassParamNew<T>();
    *p = b;
    return p;
}

// What a class function does with the block it receives: copies it into
// dst and frees it; a null block leaves dst as it is.
template <typename T>
void ClassParamTake(T* dst, void* param)
{
    if (param) {
        *dst = *static_cast<T*>(param);
        Mem_free(param);
    }
}

// What one new child slot gets.
struct ClassChildSpec {
    cro_class_fn class_fn;
    int value;
    void (*post_create)(cro_object*);
    void* param;
};

// Appends n slots to obj, fills them from specs and creates each child,
// updating it while the runtime reports more work.
void ClassChildrenCreate(cro_object* obj, const ClassChildSpec* specs, int n);
