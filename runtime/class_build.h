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

// What a class function does with its block: copies it into dst and frees
// it; 0 (dst unchanged) without one.
template <typename T>
int ClassParamTake(T* dst, void* param)
{
    if (!param)
        return 0;
    *dst = *static_cast<T*>(param);
    Mem_free(param);
    return 1;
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

// Children made one after the other in a fixed order, where each may read
// what the one before left behind (random numbers, formula variables), but
// whose slots are made in one step: room for up to n more children of obj
// is reserved at once, so that a class adding thousands of children does
// not grow the slot array child by child. ClassChildRowAdd fills the next
// slot and creates its child; ClassChildRowEnd gives back the slots left
// empty; a child past the reserved room is appended as ClassChildrenCreate
// does. The caller keeps the count within CRO_MAX_CHILDREN.
struct ClassChildRow {
    cro_object* obj;
    int next; // index of the next slot to fill
    int end;  // one past the last reserved slot
};
ClassChildRow ClassChildRowBegin(cro_object* obj, int n);
cro_object* ClassChildRowAdd(ClassChildRow* row, const ClassChildSpec& spec);
void ClassChildRowEnd(ClassChildRow* row);
