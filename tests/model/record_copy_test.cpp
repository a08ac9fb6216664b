// Copies made in one pass over a byte copy (records, transform pairs, name
// lists) against the step-by-step copies they replace: the same bytes
// outside the owned pointers, the same contents behind them, nothing of the
// source shared, and nothing leaked or freed twice when an allocation fails.
#include "tests/model/record_kinds.h"

#include "model/name_list.h"
#include "model/type_record.h"
#include "runtime/memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

using namespace record_kinds;

// A record with a slot of every kind.
struct EverySlot {
    char type_name[SD_TYPE_NAME_SIZE];
    IValue count[2];
    FValue width[2];
    Range span[2];
    SD_FVec3 pos[2];
    SD_Range3 box[2];
    FValue single;
    SD_FlatCurve curve;
    SD_ControlPoints knots;
    SD_FormulaField field;
    SD_NameList* names;
};

EverySlot every_slot_defaults()
{
    EverySlot r = SD_record_named<EverySlot>("EverySlot");
    SD_pair_fill(r.count, SD_ivalue_default(3, 0, 10));
    SD_pair_fill(r.width, SD_fvalue_default(1, 0, 5));
    SD_pair_fill(r.span, SD_range_default(0, 1, -2, 2));
    const FValue axis = SD_fvalue_default(0, -10, 10);
    SD_pair_fill(r.pos, SD_FVec3{axis, axis, axis});
    const Range side = SD_range_default(0, 0, -1, 1);
    SD_pair_fill(r.box, SD_Range3{{side, side, side}});
    r.single = SD_fvalue_default(2, 0, 4);
    r.knots.curve = r.knots.second = SD_fvalue_default(5, 0, 10);
    return r;
}

const SD_RecordLayout* every_slot()
{
    static const EverySlot defaults = every_slot_defaults();
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_IVALUE, offsetof(EverySlot, count), SD_SLOT_PAIR_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_FVALUE, offsetof(EverySlot, width), SD_SLOT_PAIR_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_RANGE, offsetof(EverySlot, span), SD_SLOT_PAIR_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_FVEC3, offsetof(EverySlot, pos), SD_SLOT_PAIR_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_RANGE3, offsetof(EverySlot, box), SD_SLOT_PAIR_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_FVALUE, offsetof(EverySlot, single), SD_SLOT_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_FLATCURVE, offsetof(EverySlot, curve), 0, SD_TAKE_NONE},
        {SD_SLOT_CPSET, offsetof(EverySlot, knots), 0, SD_TAKE_NONE},
        {SD_SLOT_FIELD, offsetof(EverySlot, field), 0, SD_TAKE_NONE},
        {SD_SLOT_NAMELIST, offsetof(EverySlot, names), 0, SD_TAKE_NONE},
    };
    static const SD_RecordLayout layout = SD_record_layout("EverySlot", &defaults, slots);
    return &layout;
}

Kind every_slot_kind()
{
    using T = EverySlot;
    Kind k;
    k.name = "EverySlot";
    k.size = sizeof(T);
    k.fields = {
        Field{"count", P::I, offsetof(T, count), 2, true},
        Field{"width", P::F, offsetof(T, width), 2, true},
        Field{"span", P::R, offsetof(T, span), 2, true},
        Field{"pos", P::V3, offsetof(T, pos), 2, true},
        Field{"box", P::R3, offsetof(T, box), 2, true},
        Field{"single", P::F, offsetof(T, single), 1, true},
        Field{"curve", P::FC, offsetof(T, curve), 1, false},
        Field{"knots", P::CP, offsetof(T, knots), 1, false},
        Field{"field", P::FF, offsetof(T, field), 1, false},
        Field{"names", P::NL, offsetof(T, names), 1, false},
    };
    return k;
}

SF_func* formula(const char* text)
{
    SF_func* f = SF_func_new();
    EXPECT_TRUE(f && SF_func_parse(f, text));
    return f;
}

// A record whose slots own all they can: samples from two keys, formulas on
// plain values, vector members and a range, names in its list.
EverySlot* full_record()
{
    const SD_RecordLayout* l = every_slot();
    auto* r = static_cast<EverySlot*>(SD_record_new(l));
    auto* a = static_cast<EverySlot*>(SD_record_new(l));
    auto* b = static_cast<EverySlot*>(SD_record_new(l));
    if (!r || !a || !b) {
        ADD_FAILURE() << "records not made";
        return r;
    }
    b->count[0].value = 7;
    b->width[1].value = 4;
    b->span[0].end = 2;
    b->pos[1].y.value = 5;
    b->box[0].r[2].begin = 0.5f;
    b->single.value = 3;
    void* keys[] = {a, b};
    const float times[] = {0, 1};
    EXPECT_EQ(SD_record_interpolate(l, r, keys, times, 2, 4, 0), 1);
    SD_record_release(l, a);
    SD_record_release(l, b);
    r->width[1].formula = formula("x*2");
    r->pos[0].z.formula = formula("x+1");
    r->pos[1].x.formula = formula("1-x");
    r->single.formula = formula("x*x");
    r->span[1].formula = formula("x/2");
    EXPECT_EQ(SD_field_set_formula(&r->field.func_y, "x+y"), 1);
    SD_namelist_add_unique(r->names, "first");
    SD_namelist_add_unique(r->names, "second");
    return r;
}

// The owned pointers of the plain values that a copy must not share.
std::vector<const void*> value_parts(const EverySlot* r)
{
    std::vector<const void*> parts;
    auto add = [&](const FValue& v) {
        parts.push_back(v.formula);
        parts.push_back(v.samples);
    };
    for (const FValue& v : r->width)
        add(v);
    for (const SD_FVec3& v : r->pos)
        for (const FValue* m : {&v.x, &v.y, &v.z})
            add(*m);
    add(r->single);
    for (const IValue& v : r->count)
        parts.push_back(v.samples);
    return parts;
}

TEST(RecordCopy, OnePassEqualsClearAndCopySlots)
{
    const SD_RecordLayout* l = every_slot();
    const Kind k = every_slot_kind();
    EverySlot* src = full_record();
    ASSERT_NE(src, nullptr);
    ASSERT_NE(src->width[0].samples, nullptr);
    ASSERT_NE(src->count[0].samples, nullptr);
    ASSERT_NE(src->span[0].begin_samples, nullptr);
    const std::string before = dump(k, src);

    // The step-by-step way: every slot cleared, then copied slot by slot.
    auto* old_way = static_cast<EverySlot*>(SD_record_duplicate(l, src));
    ASSERT_EQ(SD_record_copy_slots(l, old_way, src), 1);
    auto* new_way = static_cast<EverySlot*>(SD_record_copy(l, src));
    ASSERT_NE(new_way, nullptr);

    EXPECT_EQ(dump(k, new_way), dump(k, old_way));
    EXPECT_EQ(dump(k, src), before);
    // Value samples are not carried over; formulas are cloned, never shared.
    const std::vector<const void*> from = value_parts(src), made = value_parts(new_way);
    for (size_t i = 0; i < from.size(); ++i)
        if (from[i]) {
            EXPECT_NE(made[i], from[i]) << "part " << i;
        }
    EXPECT_NE(new_way->span[1].formula, src->span[1].formula);
    EXPECT_NE(new_way->names, src->names);

    SD_record_release(l, old_way);
    SD_record_release(l, new_way);
    EXPECT_EQ(dump(k, src), before);
    SD_record_release(l, src);
}

// Whichever allocation fails, the copy is refused and the source is intact
// (a slot left sharing the source's parts would be freed twice under ASan).
TEST(RecordCopy, FailedCopyLeavesTheSourceWhole)
{
    const SD_RecordLayout* l = every_slot();
    const Kind k = every_slot_kind();
    EverySlot* src = full_record();
    ASSERT_NE(src, nullptr);
    const std::string before = dump(k, src);
    bool copied = false;
    for (int n = 1; n < 200 && !copied; ++n) {
        Mem_fail_next(n);
        void* c = SD_record_copy(l, src);
        Mem_fail_next(0);
        copied = c != nullptr;
        SD_record_release(l, c);
        ASSERT_EQ(dump(k, src), before) << "failure at allocation " << n;
    }
    EXPECT_TRUE(copied);
    SD_record_release(l, src);
}

// A cloned pair against the byte copy with its second member cleared and the
// first member's settings copied back (what the clone did step by step).
TEST(RecordCopy, TransformPairCloneEqualsSettingsCopy)
{
    SD_Transform* src = SD_transform_pair_new();
    ASSERT_NE(src, nullptr);
    src[0].rotate.y.formula = formula("x*3");
    src[0].scale.z.formula = formula("x+2");
    src[0].translate.x.value = 4;
    src[1].scale.x.value = 2;
    SD_Transform* clone = SD_transform_pair_clone(src);
    ASSERT_NE(clone, nullptr);

    auto* old_way = static_cast<SD_Transform*>(Mem_malloc(2 * sizeof(SD_Transform)));
    ASSERT_NE(old_way, nullptr);
    std::memcpy(static_cast<void*>(old_way), src, 2 * sizeof(SD_Transform));
    SD_transform_clear(&old_way[1]);
    ASSERT_EQ(SD_fvec3_copy_settings(&old_way->rotate, &src->rotate), 1);
    ASSERT_EQ(SD_fvec3_copy_settings(&old_way->translate, &src->translate), 1);
    ASSERT_EQ(SD_fvec3_copy_settings(&old_way->scale, &src->scale), 1);

    Kind k;
    k.name = "TransformPair";
    k.size = 2 * sizeof(SD_Transform);
    for (size_t m : {size_t(0), sizeof(SD_Transform)})
        for (size_t g : {offsetof(SD_Transform, rotate), offsetof(SD_Transform, translate),
                         offsetof(SD_Transform, scale)})
            k.fields.push_back(Field{"group", P::V3, m + g, 1, false});
    EXPECT_EQ(dump(k, clone), dump(k, old_way));
    EXPECT_NE(clone[0].rotate.y.formula, src[0].rotate.y.formula);
    EXPECT_NE(clone[0].scale.z.formula, nullptr);
    EXPECT_EQ(clone[1].rotate.y.formula, nullptr);
    SD_transform_free(old_way);
    SD_transform_free(clone);
    SD_transform_free(src);
}

// A copied name list is laid out as appending its entries one by one lays
// it out: slots in groups of 4, holes of the source closed, the rest null.
TEST(RecordCopy, NameListCopyIsLaidOutAsAppending)
{
    for (int entries : {0, 1, 3, 4, 5, 8, 9, 31}) {
        for (bool holes : {false, true}) {
            SCOPED_TRACE(testing::Message() << entries << " entries, holes " << holes);
            SD_NameList* src = SD_namelist_new();
            ASSERT_NE(src, nullptr);
            for (int i = 0; i < entries + (holes ? entries / 2 : 0); ++i)
                ASSERT_NE(SD_namelist_add_unique(src, ("n" + std::to_string(i)).c_str()), nullptr);
            if (holes)
                for (int i = 0; i < entries / 2; ++i)
                    SD_namelist_remove(src, ("n" + std::to_string(2 * i + 1)).c_str());
            SD_NameList* by_append = SD_namelist_new();
            for (int i = 0; i < src->used; ++i)
                if (src->slots[i]) {
                    ASSERT_EQ(SD_namelist_append(by_append, SD_nameentry_copy(src->slots[i])), 1);
                }
            SD_NameList* copy = SD_namelist_copy(src);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->cursor, by_append->cursor);
            EXPECT_EQ(copy->capacity, by_append->capacity);
            EXPECT_EQ(copy->used, by_append->used);
            EXPECT_EQ(copy->slots == nullptr, by_append->slots == nullptr);
            for (int i = 0; i < copy->capacity && i < by_append->capacity; ++i) {
                const SD_NameEntry *a = copy->slots[i], *b = by_append->slots[i];
                ASSERT_EQ(a == nullptr, b == nullptr) << "slot " << i;
                if (a) {
                    EXPECT_EQ(std::memcmp(a, b, sizeof *a), 0) << "slot " << i;
                }
            }
            SD_namelist_free(copy);
            SD_namelist_free(by_append);
            SD_namelist_free(src);
        }
    }
}

} // namespace
