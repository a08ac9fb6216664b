/*
 * Attractors push points that lie within half a unit of their centre, measured in their own frame.
 * FFDCollectAttractors rebuilds an FFD's list by walking the frames under its children, storing
 * each attractor's world frame with its inverse and adding it to the list. AttractorsDisplace then
 * applies the listed attractors in turn: reach is tested on the original point, but each
 * displacement moves the running result, so the attractors compound.
 */
#include "runtime/attractor.h"

#include "runtime/deformer.h"
#include "runtime/gfx.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"

#include <cmath>

namespace {

constexpr double kPiF = 3.1415927f;
constexpr double kTwoPiF = 6.2831855f;

AttractorObject* attractor(cro_object* obj)
{
    return reinterpret_cast<AttractorObject*>(obj);
}

// One attractor's displacement d of a point at l in its unit frame; false
// when the point lies outside its reach.
bool displacement(const AttractorObject* a, const float* l, float* d)
{
    // h is the distance from the centre in the unit frame; the reach radius is 0.5.
    const double h = V3_length(l);
    if (h >= 0.5)
        return false;
    if (a->mode & ATTRACTOR_OFFSET) {
        // The offset bump is 0.5 at the centre ((1 - cos pi) / 4) and 0 at h = 0.5, and only
        // scale[0] scales it.
        const double b = (1.0 - std::cos(kTwoPiF * (0.5 - h))) / 4.0;
        for (int k = 0; k < 3; ++k)
            d[k] = static_cast<float>(a->offset[k] * a->scale[0] * b);
        return true;
    }
    const double s = a->strength / 2.0;
    // Full pull inside s = strength / 2, then a cosine falloff to 0 at 0.5. Example: strength 0.4
    // gives s = 0.2, and h = 0.35 gives cos(pi/2) = 0, so g = 0.5.
    const double g = h < s ? 1.0 : (std::cos(kPiF * (h - s) / (0.5 - s)) + 1.0) / 2.0;
    float n[3];
    for (int k = 0; k < 3; ++k)
        n[k] = (a->mode & (1 << k)) ? l[k] : 0.0f;
    if (n[0] != 0 || n[1] != 0 || n[2] != 0)
        V3_normalize(n);
    // Unless mode holds every ATTRACTOR_AXES bit, the direction components are made non-negative.
    if ((a->mode & ATTRACTOR_AXES) != ATTRACTOR_AXES)
        for (float& c : n)
            c = std::fabs(c);
    for (int k = 0; k < 3; ++k)
        d[k] = static_cast<float>(a->scale[k] * n[k] * g);
    return true;
}

} // namespace

void AttractorInit(cro_object* obj)
{
    GFX_init(obj);
    AttractorObject* a = attractor(obj);
    M4_copy(a->frame, M4_identity);
    M4_copy(a->inverse, M4_identity);
    a->scale[0] = a->scale[1] = a->scale[2] = 1.0f;
    a->mode = ATTRACTOR_AXES;
}

void AttractorSetMode(cro_object* obj, int mode)
{
    attractor(obj)->mode = static_cast<int16_t>(mode);
}

void AttractorSetScale(cro_object* obj, double x, double y, double z)
{
    AttractorObject* a = attractor(obj);
    a->scale[0] = static_cast<float>(x);
    a->scale[1] = static_cast<float>(y);
    a->scale[2] = static_cast<float>(z);
}

void AttractorSetOffset(cro_object* obj, double x, double y, double z)
{
    AttractorObject* a = attractor(obj);
    a->offset[0] = static_cast<float>(x);
    a->offset[1] = static_cast<float>(y);
    a->offset[2] = static_cast<float>(z);
}

void AttractorSetStrength(cro_object* obj, double s)
{
    attractor(obj)->strength = static_cast<float>(s);
}

int AttractorIs(const cro_object* obj)
{
    return cro_is_class(obj, "AG|GFX|Attractor");
}

AttractorList* AttractorListNew()
{
    return static_cast<AttractorList*>(Mem_calloc(1, sizeof(AttractorList)));
}

int AttractorListAdd(AttractorList* list, cro_object* obj)
{
    if (!list || !obj)
        return 0;
    // Empty (null) slots are reused before the list grows.
    for (int i = 0; i < list->count; ++i)
        if (!list->slots[i]) {
            list->slots[i] = attractor(obj);
            return 1;
        }
    if (list->count >= list->capacity) {
        // The list grows by 4 slots and nulls the new ones; on failure it returns 0 and leaves the
        // list unchanged.
        const int capacity = list->capacity + 4;
        void* grown = Mem_realloc(list->slots, sizeof(AttractorObject*) * static_cast<size_t>(capacity));
        if (!grown)
            return 0; // the list keeps what it had
        list->slots = static_cast<AttractorObject**>(grown);
        for (int i = list->capacity; i < capacity; ++i)
            list->slots[i] = nullptr;
        list->capacity = capacity;
    }
    list->slots[list->count++] = attractor(obj);
    return 1;
}

void AttractorListFree(AttractorList* list)
{
    if (!list)
        return;
    Mem_free(list->slots);
    Mem_free(list);
}

void AttractorCollect(cro_object* obj, cro_object* ffd, const float* parent)
{
    FFDObject* f = FFDGet(ffd);
    NodeWalkFrames(obj, parent, [f](cro_object* o, const float*, float* w) {
        if (AttractorIs(o)) {
            AttractorObject* a = attractor(o);
            M4_copy(a->frame, w);
            M4_copy(a->inverse, M4_identity);
            M4_invert_affine(a->inverse, w);
            if (f)
                AttractorListAdd(f->attractors, o);
        }
        const FFDObject* inner = FFDGet(o);
        // The visitor answers false for an inner FFD flagged FFD_OFF.
        return !(inner && (inner->fn.flags & FFD_OFF));
    });
}

void FFDCollectAttractors(cro_object* ffd)
{
    FFDObject* f = FFDGet(ffd);
    if (!f)
        return;
    // The list is rebuilt from nothing on each call; a failed allocation is passed to
    // cro_alloc_failed.
    AttractorListFree(f->attractors);
    f->attractors = AttractorListNew();
    if (!f->attractors)
        cro_alloc_failed(sizeof(AttractorList));
    // Each child starts from the identity, so the stored frames are relative to the FFD.
    for (int i = 0; i < ffd->child_count; ++i)
        if (cro_object* c = ffd->children[i].child)
            AttractorCollect(c, ffd, M4_identity);
}

void AttractorsDisplace(const AttractorList* list, float* out, const float* p)
{
    V3_copy(out, p);
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i) {
        const AttractorObject* a = list->slots[i];
        if (!a)
            continue;
        float l[3], d[3];
        // The reach test uses the original point, not the output already moved by earlier
        // attractors.
        M4_transform_point(l, a->inverse, p);
        if (!displacement(a, l, d))
            continue;
        // The displacement is added in the attractor's frame.
        float q[3];
        M4_transform_point(q, a->inverse, out);
        V3_add(q, q, d);
        M4_transform_point(out, a->frame, q);
    }
}
