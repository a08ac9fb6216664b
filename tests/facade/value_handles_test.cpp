// The handles the data editors write through: values, ranges, the
// primitive's material colours and the Horn curvature type.
#include "facade/material_color_ref.h"
#include "facade/primitive_handle.h"
#include "facade/value_handles.h"
#include "generate/state.h"
#include "model/horn_record.h"
#include "model/material.h"
#include "model/primitive.h"
#include "model/start_tables.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A shaping function with the signature a Range stores in `func`: it doubles its input and ignores
// the second argument, so an evaluate result of 2·x shows the call went through `func`.
double twice(double x, SF_func*) { return 2.0 * x; }

// Deleter that lets `unique_ptr` release a primitive through `SD_primitive_free` rather than
// `delete`.
struct PrimitiveFree {
    void operator()(SD_Primitive* p) const { SD_primitive_free(p); }
};
using PrimPtr = std::unique_ptr<SD_Primitive, PrimitiveFree>;

// Creates the start tables before the primitive is made. Their printed output is captured and
// dropped so it stays out of the test log. A null result is left to the callers, which each assert
// on it.
PrimPtr tube()
{
    testing::internal::CaptureStdout();
    SD_tables_create();
    testing::internal::GetCapturedStdout();
    return PrimPtr(SD_primitive_new("Tube"));
}

} // namespace

// The float handle writes each field exactly as given. A value of 7 outside [0, 1] stays 7, min
// becomes -3, max is untouched at 1, and `setFourth` lands in `style`. The int handle keeps max 2
// below value 9 without complaint.
TEST(ValueHandles, SettersStoreUncheckedAndNeverClamp)
{
    FValue f = SD_fvalue_default(0.5f, 0.0f, 1.0f);
    svFloatValue fh(&f);
    fh.setValue(7.0f);
    fh.setMin(-3.0f);
    fh.setFourth(42);
    EXPECT_FLOAT_EQ(f.value, 7.0f);
    EXPECT_FLOAT_EQ(f.min, -3.0f);
    EXPECT_FLOAT_EQ(f.max, 1.0f);
    EXPECT_EQ(f.style, 42);

    IValue i = SD_ivalue_default(1, 0, 5);
    // The int handle is built from the record's address as an integer, and `pointer()` must give
    // back that same address.
    svIntValue ih(reinterpret_cast<intptr_t>(&i));
    ih.setMax(2);
    ih.setValue(9);
    EXPECT_EQ(i.value, 9);
    EXPECT_EQ(i.max, 2);
    EXPECT_EQ(ih.pointer(), &i);
}

// `setMin` and `setMax` each write both ends of the range: begin_min and end_min, begin_max and
// end_max. The begin and end values stay at 0.2 and 0.8 even though they fall inside the new
// bounds.
TEST(ValueHandles, RangeMinAndMaxBoundBothEnds)
{
    Range r = SD_range_default(0.2f, 0.8f, 0.0f, 1.0f);
    svRangeValue h(&r);
    h.setMin(-2.0f);
    h.setMax(4.0f);
    EXPECT_FLOAT_EQ(r.begin_min, -2.0f);
    EXPECT_FLOAT_EQ(r.end_min, -2.0f);
    EXPECT_FLOAT_EQ(r.begin_max, 4.0f);
    EXPECT_FLOAT_EQ(r.end_max, 4.0f);
    EXPECT_FLOAT_EQ(r.begin, 0.2f);
    EXPECT_FLOAT_EQ(r.end, 0.8f);
    // `setValues` sets begin then end, and `setFunctionWord` stores its word in `func_code`.
    h.setValues(0.1f, 0.3f);
    h.setFunctionWord(7);
    EXPECT_FLOAT_EQ(r.begin, 0.1f);
    EXPECT_FLOAT_EQ(r.end, 0.3f);
    EXPECT_EQ(r.func_code, 7);
}

// With a null `func`, evaluate returns its argument unchanged (0.37). Once `func` is set, the
// result is `func(x)`: twice(0.37) = 0.74. The handle reads `func` at call time, so changing the
// record after the handle is built takes effect.
TEST(ValueHandles, RangeEvaluateWithAndWithoutShapingFunction)
{
    Range r = SD_range_default(0.0f, 1.0f, 0.0f, 1.0f);
    r.func = nullptr;
    svRangeValue h(&r);
    EXPECT_FLOAT_EQ(h.evaluate(0.37f), 0.37f);
    r.func = twice;
    EXPECT_FLOAT_EQ(h.evaluate(0.37f), 0.74f);
}

// A default handle is null. `svHandle_set` returns the handle it was given, which the address
// check proves. Copies compare equal while both point at the same record. Retargeting the copy
// breaks equality, and its writes then reach only `b`.
TEST(ValueHandles, HandlesAreRefilledAndCompared)
{
    FValue a = SD_fvalue_default(1.0f, 0.0f, 2.0f);
    FValue b = SD_fvalue_default(1.0f, 0.0f, 2.0f);
    svFloatValue h;
    EXPECT_TRUE(h.isNull());
    EXPECT_EQ(&svHandle_set(h, &a), &h);
    svFloatValue copy = h;
    EXPECT_TRUE(copy == h);
    svHandle_set(copy, &b);
    EXPECT_FALSE(copy == h);
    copy.setValue(1.5f);
    EXPECT_FLOAT_EQ(b.value, 1.5f);
    EXPECT_FLOAT_EQ(a.value, 1.0f);
}

// A colour write through a second reference is seen through a pointer taken from the first, so
// both read the material's own storage. Only the three RGB floats change. The fourth float and the
// material alpha keep their earlier values.
TEST(MaterialColorRef, ColourWritesKeepTheFourthFloatAndAlpha)
{
    PrimPtr p = tube();
    ASSERT_TRUE(p && p->material);
    MaterialColorRef ref;
    ref.select(p->material);
    float* diffuse = ref.diffuse();
    const float fourth = diffuse[3];
    const float alpha = SD_material_alpha(p->material);
    const float rgb[3] = {0.1f, 0.2f, 0.3f};
    // `select` returns the reference itself, so a temporary can be selected and written in one
    // expression.
    MaterialColorRef().select(p->material).setDiffuse(rgb);
    // The pointer taken earlier sees the write through another accessor.
    EXPECT_FLOAT_EQ(diffuse[0], 0.1f);
    EXPECT_FLOAT_EQ(diffuse[1], 0.2f);
    EXPECT_FLOAT_EQ(diffuse[2], 0.3f);
    EXPECT_FLOAT_EQ(diffuse[3], fourth);
    EXPECT_FLOAT_EQ(SD_material_alpha(p->material), alpha);
    // `setValue` on a colour reference writes the material's alpha.
    ref.setValue(0.25f);
    EXPECT_FLOAT_EQ(SD_material_alpha(p->material), 0.25f);
}

// With no material selected, the getters return null and the setters must do nothing. The test
// passes as long as these calls return without crashing.
TEST(MaterialColorRef, NullMaterialReadsNullAndIgnoresWrites)
{
    MaterialColorRef ref;
    const float rgb[3] = {1, 1, 1};
    EXPECT_EQ(ref.ambient(), nullptr);
    ref.setAmbient(rgb);
    ref.setValue(1.0f);
}

TEST(PrimitiveHandle, EachChannelReachesItsOwnColour)
{
    PrimPtr p = tube();
    ASSERT_TRUE(p);
    svPrimitive h(p.get());
    // Pairs each setter and getter, as member-function pointers, with the MAT_ offset where that
    // colour starts in the material's list.
    struct Channel {
        void (svPrimitive::*set)(const float*) const;
        float* (svPrimitive::*get)() const;
        int place;
    };
    const Channel channels[] = {
        {&svPrimitive::setDiffuse, &svPrimitive::diffuse, MAT_DIFFUSE},
        {&svPrimitive::setAmbient, &svPrimitive::ambient, MAT_AMBIENT},
        {&svPrimitive::setSpecular, &svPrimitive::specular, MAT_SPECULAR},
        {&svPrimitive::setEmission, &svPrimitive::emission, MAT_EMISSION},
    };
    // The base value rises by 0.2 per channel, giving diffuse 0.1, ambient 0.3, specular 0.5 and
    // emission 0.7. Distinct values make any write that lands in the wrong channel visible.
    float value = 0.1f;
    for (const Channel& c : channels) {
        const float rgb[3] = {value, value + 0.01f, value + 0.02f};
        (h.*c.set)(rgb);
        EXPECT_EQ((h.*c.get)(), &p->material->entry.list[c.place]);
        // The third component (base + 0.02) must sit two floats past the channel's offset.
        EXPECT_FLOAT_EQ(p->material->entry.list[c.place + 2], value + 0.02f);
        value += 0.2f;
    }
    // Diffuse still holding 0.1 after all four writes shows the later channels did not overlap it.
    // Emission, the fourth channel, holds 0.1 + 3 × 0.2 = 0.7.
    EXPECT_FLOAT_EQ(p->material->entry.list[MAT_DIFFUSE], 0.1f);
    EXPECT_FLOAT_EQ(p->material->entry.list[MAT_EMISSION], 0.7f);
    h.setShininess(12.0f);
    EXPECT_FLOAT_EQ(h.shininess(), 12.0f);
    EXPECT_FLOAT_EQ(p->material->entry.list[MAT_SHININESS], 12.0f);
}

TEST(PrimitiveHandle, TypePointModeFlagAndColourName)
{
    PrimPtr p = tube();
    ASSERT_TRUE(p);
    svPrimitive h(p.get());
    // `setType` returns 1 for each kind, and it updates both the index and the name copied from
    // `SD_primitive_kinds`. `setTypeByName` then resolves "Tube" back to its index.
    EXPECT_EQ(h.setType(SD_PRIMITIVE_TUBE), 1);
    EXPECT_EQ(h.setType(SD_PRIMITIVE_AREA), 1);
    EXPECT_EQ(p->kind_index, SD_PRIMITIVE_AREA);
    EXPECT_STREQ(p->kind_name, SD_primitive_kinds[SD_PRIMITIVE_AREA].name);
    EXPECT_EQ(h.setTypeByName("Tube"), 1);
    EXPECT_EQ(p->kind_index, SD_PRIMITIVE_TUBE);

    // Point mode 1 sets only `SD_PROFILE_APPLY` and 2 sets only `SD_PROFILE_APPLY_3D`. Mode 0 and
    // the out-of-range 5 clear both bits and read back as 0.
    const struct {
        int mode;
        int bits;
        int read;
    } modes[] = {{1, SD_PROFILE_APPLY, 1}, {2, SD_PROFILE_APPLY_3D, 2}, {0, 0, 0}, {5, 0, 0}};
    for (const auto& m : modes) {
        h.setPointMode(m.mode);
        EXPECT_EQ(p->profile_flags & (SD_PROFILE_APPLY | SD_PROFILE_APPLY_3D), m.bits) << m.mode;
        EXPECT_EQ(h.pointMode(), m.read) << m.mode;
    }
    // The flag is stored as `use_gfx_color`, 1 when true.
    h.setFlag(true);
    EXPECT_TRUE(h.flag());
    EXPECT_EQ(p->use_gfx_color, 1);
    h.setFlag(false);
    EXPECT_FALSE(h.flag());
    // The colour name "Default" is stored as the empty string.
    h.setColorName("Default");
    EXPECT_STREQ(p->color_name, "");
}

// Mode words 1, 2 and 6 read as curvature types 0, 1 and 2. Word 3 also reads as type 0.
TEST(HornHandle, CurvatureTypeFollowsTheModeWord)
{
    SD_Horn* horn = SD_horn_new();
    ASSERT_NE(horn, nullptr);
    svHorn h(horn);
    const struct {
        int16_t word;
        int type;
    } words[] = {{1, 0}, {2, 1}, {6, 2}, {3, 0}};
    for (const auto& w : words) {
        horn->mode = w.word;
        EXPECT_EQ(h.curvatureType(), w.type) << w.word;
    }
    // Without a current key sequence the record alone changes.
    SD_KeySequence* current = SD_global ? SD_global->keySequence : nullptr;
    if (SD_global)
        SD_global->keySequence = nullptr;
    horn->mode = SD_HORN_PLAIN;
    const struct {
        int type;
        int16_t word;
    } sets[] = {{1, 2}, {2, 6}, {0, 1}, {3, 1}, {-1, 1}};
    for (const auto& s : sets) {
        h.setCurvatureType(s.type, "Horn");
        EXPECT_EQ(horn->mode, s.word) << s.type;
    }
    if (SD_global)
        SD_global->keySequence = current;
    SD_horn_free(horn);
}
