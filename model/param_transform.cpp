/*
 * Keeps a transform record of nine animatable values (rotate, translate and scale, each with x, y
 * and z) and a 4x4 matrix built from them. New records are byte copies of a template normalised
 * once. Clones and assigns also start as byte copies: clones give only the first member its own
 * formula copies, and assigns re-attach every value to the destination. Interpolation and sampling
 * run per group of three values. Update rebuilds the matrix from the current values; set_sample
 * and copy call it themselves, and other writers of values must call it.
 */
#include "model/compound_param.h"

#include "model/key_records.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"

#include <cstddef>
#include <cstring>

namespace {

SD_Transform make_template()
{
    SD_Transform t{};
    const FValue rot = SD_fvalue_default(0, -3.1415927f, 3.1415927f);
    const FValue move = SD_fvalue_default(0, -50, 50);
    const FValue scale = SD_fvalue_default(1, -1, 20);
    t.rotate = {rot, rot, rot};
    t.translate = {move, move, move};
    t.scale = {scale, scale, scale};
    for (int i = 0; i < 16; ++i)
        t.matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    t.kind = SD_KIND_TRANSFORM;
    std::memcpy(t.weights, SD_default_weights, sizeof t.weights);
    return t;
}

const SD_Transform g_transform_template = make_template();

// The nine values in order: rotate, translate, scale; x, y, z each.
FValue* value_of(SD_Transform* t, int i)
{
    // Index i picks its group from i / 3 and its axis from i % 3; for example, i = 7 gives
    // scale.y.
    SD_FVec3* g = i < 3 ? &t->rotate : i < 6 ? &t->translate : &t->scale;
    int m = i % 3;
    return m == 0 ? &g->x : m == 1 ? &g->y : &g->z;
}

template <class Op>
int each_value(SD_Transform* t, Op op)
{
    if (!t)
        return 0;
    int ok = 1;
    for (int i = 0; i < 9; ++i)
        ok &= op(value_of(t, i)) ? 1 : 0;
    return ok;
}

template <class Op>
int each_group(SD_Transform* t, Op op)
{
    // Each group's byte offset is passed so the callee can find the same group inside every keyed
    // record.
    int a = op(&t->rotate, static_cast<int>(offsetof(SD_Transform, rotate)));
    int b = op(&t->translate, static_cast<int>(offsetof(SD_Transform, translate)));
    int c = op(&t->scale, static_cast<int>(offsetof(SD_Transform, scale)));
    return a && b && c;
}

// Copy settings of the three groups into a byte copy; false when a formula
// clone failed.
bool copy_group_settings(SD_Transform* dst, const SD_Transform* src)
{
    int a = SD_fvec3_copy_settings(&dst->rotate, &src->rotate);
    int b = SD_fvec3_copy_settings(&dst->translate, &src->translate);
    int c = SD_fvec3_copy_settings(&dst->scale, &src->scale);
    return a && b && c;
}

SD_Transform* clone_block(const SD_Transform* src, int members)
{
    if (!src)
        return nullptr;
    // members is 1 for a single clone and 2 for a pair.
    auto* block = static_cast<SD_Transform*>(Mem_malloc(sizeof(SD_Transform) * members));
    if (!block)
        return nullptr;
    std::memcpy(block, src, sizeof(SD_Transform) * members);
    // Only the first member owns dynamic parts; the others never share any.
    for (int m = 1; m < members; ++m)
        SD_transform_clear(&block[m]);
    // The byte copy already holds src's settings: only the first member's
    // formulas are cloned (what copy_group_settings leaves).
    int ok = 1;
    for (int i = 0; i < 9; ++i)
        ok &= SD_fvalue_own(value_of(block, i), value_of(const_cast<SD_Transform*>(src), i));
    // SD_transform_free releases only the first member's groups and then the whole block, which
    // matches the clearing of members 1 and up.
    if (!ok) {
        SD_transform_free(block);
        return nullptr;
    }
    return block;
}

} // namespace

int SD_transform_init(SD_Transform* t, int flags)
{
    if (!t)
        return 0;
    // The transform owner bit is always added to whatever flags the caller passes.
    flags |= SD_OWNER_TRANSFORM;
    for (int i = 0; i < 9; ++i)
        SD_fvalue_attach(value_of(t, i), t, flags);
    t->offset = 0;
    t->kind = SD_KIND_TRANSFORM;
    // The flags are stored narrowed to int16_t.
    t->owner_flags = static_cast<int16_t>(flags);
    return 1;
}

int SD_transform_normalise(SD_Transform* t)
{
    return each_value(t, SD_fvalue_normalise);
}

int SD_transform_reset(SD_Transform* t)
{
    if (!t)
        return 0;
    // The template normalised once: the same bytes as normalising each copy.
    static const SD_Transform normalised = [] {
        SD_Transform n;
        std::memcpy(&n, &g_transform_template, sizeof n);
        SD_transform_normalise(&n);
        return n;
    }();
    // The whole record is overwritten, so any parts t owned before are dropped without being
    // released.
    std::memcpy(t, &normalised, sizeof *t);
    return 1;
}

SD_Transform* SD_transform_pair_new()
{
    // Both members are written whole by the reset.
    auto* block = static_cast<SD_Transform*>(Mem_malloc(2 * sizeof(SD_Transform)));
    if (block)
        SD_transform_pair_reset(block);
    return block;
}

int SD_transform_pair_reset(SD_Transform* block)
{
    if (!block)
        return 0;
    int a = SD_transform_reset(&block[0]);
    int b = SD_transform_reset(&block[1]);
    return a && b;
}

SD_Transform* SD_transform_new()
{
    // The zero fill is overwritten by the reset that follows.
    auto* t = static_cast<SD_Transform*>(Mem_calloc(1, sizeof(SD_Transform)));
    if (t)
        SD_transform_reset(t);
    return t;
}

int SD_transform_free(SD_Transform* t)
{
    if (!t)
        return 0;
    SD_fvec3_free(&t->rotate);
    SD_fvec3_free(&t->translate);
    SD_fvec3_free(&t->scale);
    Mem_free(t);
    return 1;
}

SD_Transform* SD_transform_pair_clone(const SD_Transform* block)
{
    return clone_block(block, 2);
}

SD_Transform* SD_transform_clone(const SD_Transform* t)
{
    return clone_block(t, 1);
}

int SD_transform_assign(SD_Transform* dst, const SD_Transform* src)
{
    if (!dst || !src)
        return 0;
    // The primitive-owner bit is read from dst before the memcpy replaces it with src's flags.
    int keep = dst->rotate.x.owner_flags & SD_OWNER_PRIMITIVE;
    std::memcpy(dst, src, sizeof *dst);
    bool ok = copy_group_settings(dst, src);
    // This runs after the settings copy and re-attaches all nine values to dst with the kept owner
    // bit; without it they would keep src's attachment.
    SD_transform_init(dst, SD_OWNER_TRANSFORM | keep);
    return ok ? 1 : 0;
}

int SD_transform_update(SD_Transform* t)
{
    if (!t)
        return 0;
    const SD_FVec3& r = t->rotate;
    const SD_FVec3& m = t->translate;
    const SD_FVec3& s = t->scale;
    // Any scale off 1, rotation off 0 or translation off 0 marks the transform as not identity.
    t->not_identity = (s.x.value != 1 || s.y.value != 1 || s.z.value != 1 || r.x.value != 0 ||
                       r.y.value != 0 || r.z.value != 0 || m.x.value != 0 || m.y.value != 0 ||
                       m.z.value != 0)
                          ? 1
                          : 0;
    // An identity placement keeps whatever matrix it had.
    if (!t->not_identity)
        return 1;
    // The matrix starts as the scale diagonal, the rotations are applied into t->matrix, and then
    // the translation is written into indices 12 to 14.
    M4 a = {s.x.value, 0, 0, 0, 0, s.y.value, 0, 0, 0, 0, s.z.value, 0, 0, 0, 0, 1};
    M4_rotate_xyz_from(t->matrix, a, r.x.value, r.y.value, r.z.value);
    t->matrix[12] = m.x.value;
    t->matrix[13] = m.y.value;
    t->matrix[14] = m.z.value;
    return 1;
}

int SD_transform_refresh(SD_Transform* t)
{
    return SD_transform_update(t);
}

int SD_transform_interpolate(SD_Transform* t, void* const* owners, const float* times, int offset, int count,
                             int n, int clamp)
{
    // keys is built from the owners before t is checked; either failure returns 0.
    SD_KeyRecords<SD_Transform> keys(owners, offset, count);
    if (!t || !keys.ok())
        return 0;
    return each_group(t, [&](SD_FVec3* g, int at) {
        return SD_fvec3_interpolate(g, keys.owners(), times, at, count, n, clamp);
    });
}

int SD_transform_set_sample(SD_Transform* t, int index)
{
    if (!t)
        return 0;
    int ok = each_group(t, [&](SD_FVec3* g, int) { return SD_fvec3_set_sample(g, index); });
    SD_transform_update(t);
    return ok;
}

int SD_transform_adopt(SD_Transform* dst, SD_Transform* src)
{
    // A null argument counts as success here, unlike most functions in this file.
    if (!dst || !src)
        return 1;
    SD_fvec3_adopt(&dst->rotate, &src->rotate);
    SD_fvec3_adopt(&dst->translate, &src->translate);
    SD_fvec3_adopt(&dst->scale, &src->scale);
    return 1;
}

int SD_transform_copy(SD_Transform* dst, const SD_Transform* src)
{
    // A null dst returns 1 but a null src returns 0.
    if (!dst)
        return 1;
    if (!src)
        return 0;
    // All three groups are copied even if an earlier one fails, and the matrix is rebuilt
    // afterwards either way.
    int a = SD_fvec3_copy(&dst->scale, &src->scale);
    int b = SD_fvec3_copy(&dst->translate, &src->translate);
    int c = SD_fvec3_copy(&dst->rotate, &src->rotate);
    SD_transform_update(dst);
    return a && b && c;
}

int SD_transform_clear(SD_Transform* t)
{
    return each_value(t, SD_fvalue_clear);
}
