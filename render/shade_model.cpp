/*
 * Builds and resizes the scene's vertex and triangle lists on top of the shared list helpers, with
 * one growth step of SHADE_MODEL_LIST_STEP slots for both. model_list_new makes a header with a
 * first array, model_list_reserve decides whether the array must grow before a batch, and
 * model_list_grow hands out a run of slots by reserving and then raising the count. The public
 * vertex and triangle functions are typed one-line forwards to these templates.
 * Shade_model_lists_reset frees the global scene's lists and installs new ones, so any pointer
 * into the old arrays dies with it.
 */
#include "render/shade_model.h"

#include "render/shade_scene.h"

#include <algorithm>

namespace {

// first_count lets the triangle list start at 1, claiming record 0 without an append; that slot
// was zeroed by Shade_list_grow. A header whose array cannot be made is released, so callers get
// either null or a list with capacity.
template <typename T>
ShadeList<T>* model_list_new(int first_count)
{
    ShadeList<T>* list = Shade_list_alloc<T>();
    if (list && !Shade_list_grow(list, SHADE_MODEL_LIST_STEP)) {
        Shade_list_release(list);
        return nullptr;
    }
    if (list)
        list->count = first_count;
    return list;
}

template <typename T>
int model_list_reserve(ShadeList<T>* list, int n)
{
    if (!list || n < 0)
        return 0;
    const long needed = static_cast<long>(list->count) + n;
    // Strict less-than: with count 999, capacity 1000 and n 1, needed is 1000, so the array grows
    // to 2000.
    if (needed < list->capacity)
        return 1;
    // Growing by max(step, n) covers the whole batch in one realloc: count 500, capacity 1000 and
    // n 2500 give needed 3000 and a growth of 2500, so capacity 3500.
    return Shade_list_grow(list, std::max<long>(SHADE_MODEL_LIST_STEP, n));
}

template <typename T>
T* model_list_grow(ShadeList<T>* list, int n)
{
    if (!list)
        return nullptr;
    // For a new triangle list this is the unused record 0.
    if (n == 0)
        return list->count > 0 ? &list->items[list->count - 1] : nullptr;
    if (!model_list_reserve(list, n))
        return nullptr;
    // The pointer is taken only after reserving, because growing may move the array.
    T* first = &list->items[list->count];
    list->count += n;
    return first;
}

} // namespace

ShadeVertexList* Shade_vertexlist_new()
{
    return model_list_new<ShadeVertex>(0);
}

ShadeTriangleList* Shade_trianglelist_new()
{
    return model_list_new<ShadeTriangle>(1);
}

void Shade_vertexlist_free(ShadeVertexList* list)
{
    Shade_list_release(list);
}

void Shade_trianglelist_free(ShadeTriangleList* list)
{
    Shade_list_release(list);
}

int Shade_vertexlist_reserve(ShadeVertexList* list, int n)
{
    return model_list_reserve(list, n);
}

int Shade_trianglelist_reserve(ShadeTriangleList* list, int n)
{
    return model_list_reserve(list, n);
}

ShadeVertex* Shade_vertexlist_grow(ShadeVertexList* list, int n)
{
    return model_list_grow(list, n);
}

ShadeTriangle* Shade_trianglelist_grow(ShadeTriangleList* list, int n)
{
    return model_list_grow(list, n);
}

// The old lists are freed before the new ones are made. If either allocation fails, the scene
// holds null in that slot. The clipped counter is zeroed in every case.
ShadeTriangleList* Shade_model_lists_reset()
{
    Shade_vertexlist_free(Shade_scene.vertices);
    Shade_trianglelist_free(Shade_scene.triangles);
    Shade_scene.vertices = Shade_vertexlist_new();
    Shade_scene.triangles = Shade_trianglelist_new();
    Shade_scene.clipped_triangles = 0;
    return Shade_scene.triangles;
}

// The camera argument is ignored.
ShadeTriangleList* Shade_model_lists_reset_wrap(GLKamera*)
{
    return Shade_model_lists_reset();
}
