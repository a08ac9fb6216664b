/*
 * Unit tests for SD_Transform, a record of nine FValues: rotate, translate and scale, each with x,
 * y and z. Init stamps every value with the owner flags and its byte offset from the transform.
 * Refresh builds a 4×4 matrix for row vectors with the translation in elements 12 to 14.
 * Interpolation reaches each key's transform through an owner pointer plus a byte offset, and
 * sampling then rebuilds the matrix. The lifecycle tests cover pair clone, assign, copy, adopt,
 * clear and free, and check that formulas and samples are duplicated rather than shared.
 */
#include "model/compound_param.h"

#include "model/key_sampling.h"
#include "runtime/formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The nine values of a transform, in record order.
std::vector<FValue*> values(SD_Transform* t)
{
    // This order matches the nine values listed in each case of the refresh test.
    return {&t->rotate.x,    &t->rotate.y,    &t->rotate.z,  &t->translate.x, &t->translate.y,
            &t->translate.z, &t->scale.x, &t->scale.y, &t->scale.z};
}

TEST(TransformParam, InitAddsTheTransformBitToItsValues)
{
    struct Case {
        const char* name;
        int flags;
        int16_t expected;
    };
    // With no owner flag the word is 8, and each owner flag passed to init is combined with that
    // 8.
    const std::vector<Case> cases = {
        {"node", SD_OWNER_NODE, 9},
        {"bounding volume", SD_OWNER_BOUNDS, 24},
        {"primitive texture", SD_OWNER_PRIMITIVE, 12},
        {"installed later", 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SD_Transform* t = SD_transform_new();
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(SD_transform_init(t, c.flags), 1);
        EXPECT_EQ(t->owner_flags, c.expected);
        EXPECT_EQ(t->kind, SD_KIND_TRANSFORM);
        EXPECT_EQ(t->offset, 0);
        for (FValue* v : values(t)) {
            EXPECT_EQ(v->owner_flags, c.expected);
            EXPECT_EQ(v->kind, SD_KIND_FVALUE);
            // Each value stores its byte distance from the start of its transform, while the
            // transform itself stores 0.
            EXPECT_EQ(v->offset, reinterpret_cast<char*>(v) - reinterpret_cast<char*>(t));
        }
        EXPECT_EQ(t->scale.z.offset, static_cast<int32_t>(offsetof(SD_Transform, scale) + offsetof(SD_FVec3, z)));
        SD_transform_free(t);
    }
}

TEST(TransformParam, ResetGivesTheDefaults)
{
    // A pair is one block of two transforms, and both start with the same defaults. Freeing the
    // block releases both, and freeing null returns 0.
    SD_Transform* block = SD_transform_pair_new();
    ASSERT_NE(block, nullptr);
    for (int m = 0; m < 2; ++m) {
        SD_Transform* t = &block[m];
        EXPECT_EQ(t->rotate.y.value, 0);
        EXPECT_FLOAT_EQ(t->rotate.y.max, 3.1415927f);
        EXPECT_EQ(t->translate.z.min, -50);
        EXPECT_EQ(t->scale.x.value, 1);
        EXPECT_EQ(t->scale.x.min, -1);
        EXPECT_EQ(t->scale.x.max, 20);
        EXPECT_EQ(t->scale.x.style, 3);
        EXPECT_EQ(t->scale.x.func_code, 3);
        EXPECT_EQ(t->scale.x.weights[0], 0.5f);
        EXPECT_FLOAT_EQ(t->scale.x.follower.base, 2.0f / 21);
        EXPECT_FLOAT_EQ(t->translate.x.follower.home, 0.5f);
        EXPECT_EQ(t->matrix[0], 1);
        EXPECT_EQ(t->matrix[1], 0);
        EXPECT_EQ(t->matrix[15], 1);
    }
    SD_transform_free(block);
    EXPECT_EQ(SD_transform_free(nullptr), 0);
}

// Row vector times matrix.
void apply(const float* m, const float p[3], float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

TEST(TransformParam, UpdateFlagsAndBuildsTheMatrix)
{
    struct Case {
        const char* name;
        float rx, ry, rz, tx, ty, tz, sx, sy, sz;
        int16_t flag;
        float point[3];
        float expected[3];
    };
    const float half_pi = 1.5707964f;
    const std::vector<Case> cases = {
        {"identity keeps the old matrix", 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, {1, 2, 3}, {0, 0, 0}},
        {"translation only", 0, 0, 0, 5, 6, 7, 1, 1, 1, 1, {1, 0, 0}, {6, 6, 7}},
        {"scale only", 0, 0, 0, 0, 0, 0, 2, 3, 4, 1, {1, 1, 1}, {2, 3, 4}},
        // The scale applies first, then the turn about z, then the translation.
        {"scale, turn and move", 0, 0, half_pi, 5, 6, 7, 2, 1, 1, 1, {1, 0, 0}, {5, 4, 7}},
        {"turn about x", half_pi, 0, 0, 0, 0, 0, 1, 1, 1, 1, {0, 1, 0}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SD_Transform* t = SD_transform_new();
        // The matrix is zeroed first, so the identity case shows that refresh leaves an identity
        // transform's matrix untouched and not_identity at 0.
        std::fill(t->matrix, t->matrix + 16, 0.0f); // a stale matrix
        const float v[9] = {c.rx, c.ry, c.rz, c.tx, c.ty, c.tz, c.sx, c.sy, c.sz};
        auto vals = values(t);
        for (int i = 0; i < 9; ++i)
            vals[i]->value = v[i];
        ASSERT_EQ(SD_transform_refresh(t), 1);
        EXPECT_EQ(t->not_identity, c.flag);
        float out[3];
        apply(t->matrix, c.point, out);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], c.expected[k], 1e-5) << k;
        SD_transform_free(t);
    }
}

// pad keeps pair away from offset 0, so the test really depends on the offset passed to
// interpolate.
struct Key {
    int pad;
    SD_Transform* pair;
};

TEST(TransformParam, InterpolatesThroughTheOwnersPointer)
{
    std::vector<Key> keys(3);
    std::vector<void*> owners;
    const float times[] = {0, 0.5f, 1};
    const float tx[] = {0, 10, 20};
    for (int k = 0; k < 3; ++k) {
        keys[k].pair = SD_transform_pair_new();
        SD_transform_init(keys[k].pair, SD_OWNER_NODE);
        keys[k].pair->translate.x.value = tx[k];
        keys[k].pair->rotate.z.value = 0.5f;
        owners.push_back(&keys[k]);
    }
    SD_Transform* work = SD_transform_pair_clone(keys[0].pair);
    ASSERT_NE(work, nullptr);
    // The owner list holds Key pointers, and offsetof(Key, pair) tells interpolate where each
    // transform pointer sits inside them.
    ASSERT_EQ(SD_transform_interpolate(work, owners.data(), times, offsetof(Key, pair), 3, 5, 0), 1);
    ASSERT_NE(work->translate.x.samples, nullptr);
    ASSERT_EQ(work->scale.y.samples->count, 5);
    ASSERT_EQ(SD_transform_set_sample(work, 3), 1);
    // Sample 3 of 5 lies at time 0.75, midway between the keys at 0.5 and 1. It therefore gets a
    // translate.x of 15, which also lands in matrix[12].
    EXPECT_NEAR(work->translate.x.value, 15, 1e-4);
    EXPECT_EQ(work->not_identity, 1);
    EXPECT_NEAR(work->matrix[12], 15, 1e-4);
    // An index past the end gives the last sample, so the value is 20, while a negative index is
    // refused with 0.
    ASSERT_EQ(SD_transform_set_sample(work, 99), 1);
    EXPECT_NEAR(work->translate.x.value, 20, 1e-4);
    EXPECT_EQ(SD_transform_set_sample(work, -1), 0);

    // A key without a transform fails and keeps the samples there were.
    SD_Samples* before = work->translate.x.samples;
    SD_Transform* saved = keys[1].pair;
    keys[1].pair = nullptr;
    EXPECT_EQ(SD_transform_interpolate(work, owners.data(), times, offsetof(Key, pair), 3, 5, 0), 0);
    EXPECT_EQ(work->translate.x.samples, before);
    keys[1].pair = saved;

    SD_transform_free(work);
    for (auto& k : keys)
        SD_transform_free(k.pair);
}

// Parses text into a new formula. It uses EXPECT because it returns a value.
SF_func* formula(const char* text)
{
    SF_func* f = SF_func_new();
    EXPECT_EQ(SF_func_parse(f, text), 1);
    return f;
}

TEST(TransformParam, LifecycleRunsClean)
{
    std::vector<Key> keys(2);
    std::vector<void*> owners;
    const float times[] = {0, 1};
    for (auto& k : keys) {
        k.pair = SD_transform_pair_new();
        SD_transform_init(k.pair, SD_OWNER_PRIMITIVE);
        owners.push_back(&k);
    }
    SD_Transform* src = SD_transform_pair_new();
    SD_transform_init(src, SD_OWNER_PRIMITIVE);
    src->rotate.y.formula = formula("x*2");
    src->scale.x.formula = formula("sin(x)");
    src->translate.z.value = 3;
    ASSERT_EQ(SD_transform_interpolate(src, owners.data(), times, offsetof(Key, pair), 2, 4, 0), 1);

    // Clone: fresh formulas, no samples.
    SD_Transform* clone = SD_transform_pair_clone(src);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->rotate.y.formula, src->rotate.y.formula);
    EXPECT_EQ(clone->rotate.y.samples, nullptr);
    // Only the first member of src got formulas, so the clone's second member has none either.
    EXPECT_EQ(clone[1].scale.x.formula, nullptr);

    // Assign into a fresh transform keeps its primitive bit.
    SD_Transform* assigned = SD_transform_new();
    SD_transform_init(assigned, SD_OWNER_PRIMITIVE);
    ASSERT_EQ(SD_transform_assign(assigned, src), 1);
    // The assigned transform keeps its own primitive owner word of 12 while taking src's values
    // and its own copies of the formulas.
    EXPECT_EQ(assigned->rotate.y.owner_flags, 12);
    EXPECT_EQ(assigned->translate.z.value, 3);
    EXPECT_NE(assigned->scale.x.formula, src->scale.x.formula);

    // Deep copy brings samples along; adopt takes settings over.
    SD_Transform* copy = SD_transform_new();
    ASSERT_EQ(SD_transform_copy(copy, src), 1);
    ASSERT_NE(copy->rotate.y.samples, nullptr);
    EXPECT_NE(copy->rotate.y.samples, src->rotate.y.samples);
    // src's translate.z of 3 makes it a non-identity transform, and the deep copy carries that
    // state along with its own sample lists.
    EXPECT_EQ(copy->not_identity, 1);
    ASSERT_EQ(SD_transform_adopt(copy, src), 1);
    EXPECT_NE(copy->rotate.y.formula, src->rotate.y.formula);

    // A byte copy that is cleared shares nothing and is released alone.
    SD_Transform* bytes = static_cast<SD_Transform*>(std::malloc(sizeof(SD_Transform)));
    // The byte copy shares src's formula and sample pointers. Clearing them first means freeing
    // bytes leaves src's data in place.
    std::memcpy(bytes, src, sizeof(SD_Transform));
    SD_transform_clear(bytes);
    EXPECT_EQ(bytes->rotate.y.formula, nullptr);
    SD_transform_free(bytes);

    SD_transform_free(copy);
    SD_transform_free(assigned);
    SD_transform_free(clone);
    SD_transform_free(src);
    for (auto& k : keys)
        SD_transform_free(k.pair);
}

} // namespace
