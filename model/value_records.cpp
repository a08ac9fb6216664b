/*
 * Describes each component-type record to the generic record code of model/type_record.h. A layout
 * function per type builds, once, a defaults record and a slot table, and hands both to
 * SD_record_layout. Each slot row gives the offset of a parameter pair, its kind, its pairing and
 * its take-over mode. The SD_RECORD_* lines and the hand-written helpers below name these layout
 * functions. Adding a parameter therefore takes a struct member, a default where it is not the
 * plain one, and a slot row in the same layout. Fields without a slot, such as Instance's byte
 * flags, are handled by hand.
 */
#include "model/value_records.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr float kPi = 3.14159f;

// Simple has no parameters, so its layout is written out by hand with a null slot table instead of
// going through SD_record_layout.
const SD_RecordLayout* simple()
{
    static const SD_Simple defaults = SD_record_named<SD_Simple>("Simple");
    static const SD_RecordLayout layout = {"Simple", sizeof(SD_Simple), &defaults, SD_OWNER_TYPE_RECORD, 0,
                                           nullptr, 0};
    return &layout;
}

const SD_RecordLayout* hydra()
{
    // Function-local statics: the defaults and the layout are built on the first call and shared
    // by every later call, and the language makes that first construction happen only once even
    // with concurrent callers.
    static const SD_Hydra defaults = [] {
        SD_Hydra r = SD_record_named<SD_Hydra>("Hydra");
        SD_pair_fill(r.fan, SD_range_default(-kPi, kPi, -kPi, kPi));
        SD_pair_fill(r.twist, SD_range_default(0, 0, -kPi, kPi));
        SD_pair_fill(r.spin, SD_range_default(0, 0, -kPi, kPi));
        SD_pair_fill(r.scale, SD_range_default(0, 0, -kPi, kPi));
        SD_pair_fill(r.trans, SD_range_default(0, 0, -10, 10));
        SD_pair_fill(r.flap, SD_range_default(0, 0, -10, 10));
        SD_pair_fill(r.number, SD_fvalue_default(10, 1, 100));
        return r;
    }();
    // The six ranges use SD_TAKE_SETTINGS, while number uses SD_TAKE_ADOPT and the clamped pair
    // kind, matching the header's clamp flag 1 for it.
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_RANGE, offsetof(SD_Hydra, fan), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Hydra, twist), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Hydra, spin), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Hydra, scale), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Hydra, trans), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Hydra, flap), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_FVALUE, offsetof(SD_Hydra, number), SD_SLOT_PAIR_CLAMPED, SD_TAKE_ADOPT},
    };
    static const SD_RecordLayout layout = SD_record_layout("Hydra", &defaults, slots);
    return &layout;
}

const SD_RecordLayout* wreath()
{
    static const SD_Wreath defaults = [] {
        SD_Wreath r = SD_record_named<SD_Wreath>("Wreath");
        SD_pair_fill(r.translation, SD_fvalue_default(3, 0, 10));
        SD_pair_fill(r.number, SD_fvalue_default(6, 1, 100));
        return r;
    }();
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_FVALUE, offsetof(SD_Wreath, translation), SD_SLOT_PAIR_ANIMATED, SD_TAKE_ADOPT},
        {SD_SLOT_FVALUE, offsetof(SD_Wreath, number), SD_SLOT_PAIR_CLAMPED, SD_TAKE_ADOPT},
    };
    static const SD_RecordLayout layout = SD_record_layout("Wreath", &defaults, slots);
    return &layout;
}

const SD_RecordLayout* metamesh()
{
    static const SD_MetaMesh defaults = [] {
        SD_MetaMesh r = SD_record_named<SD_MetaMesh>("MetaMesh");
        // edge has no row in the slot table below, so this text in the defaults copy is where its
        // starting value comes from.
        std::strcpy(r.edge, "Default");
        SD_pair_fill(r.edge_points, SD_ivalue_default(3, 1, 200));
        SD_pair_fill(r.edge_radius, SD_fvalue_default(0.1f, 0, 10));
        return r;
    }();
    // The knot list is an owned pointer kept as a name-list slot that is never taken over;
    // edge_points is animated but also not taken over, unlike edge_radius.
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_NAMELIST, offsetof(SD_MetaMesh, knots), 0, SD_TAKE_NONE},
        {SD_SLOT_IVALUE, offsetof(SD_MetaMesh, edge_points), SD_SLOT_PAIR_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_FVALUE, offsetof(SD_MetaMesh, edge_radius), SD_SLOT_PAIR_ANIMATED, SD_TAKE_ADOPT},
    };
    static const SD_RecordLayout layout = SD_record_layout("MetaMesh", &defaults, slots);
    return &layout;
}

const SD_RecordLayout* instance()
{
    static const SD_Instance defaults = [] {
        SD_Instance r = SD_record_named<SD_Instance>("Instance");
        SD_pair_fill(r.life, SD_fvalue_default(1, 0.01f, 1));
        SD_pair_fill(r.barrier, SD_fvalue_default(1, 0, 1));
        SD_pair_fill(r.begin_rand_offset, SD_fvalue_default(0, 0, 1));
        SD_pair_fill(r.end_rand_offset, SD_fvalue_default(0, 0, 1));
        // embed has no slot; it starts at 1 here and reaches other records only through the
        // callback in SD_instance_take_over.
        r.embed = 1;
        return r;
    }();
    // barrier is a plain pair that is replaced on take-over rather than adopted, and the header
    // notes it is not interpolated.
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_FVALUE, offsetof(SD_Instance, life), SD_SLOT_PAIR_ANIMATED, SD_TAKE_ADOPT},
        {SD_SLOT_FVALUE, offsetof(SD_Instance, barrier), SD_SLOT_PAIR, SD_TAKE_REPLACE},
        {SD_SLOT_FVALUE, offsetof(SD_Instance, begin_rand_offset), SD_SLOT_PAIR_ANIMATED, SD_TAKE_ADOPT},
        {SD_SLOT_FVALUE, offsetof(SD_Instance, end_rand_offset), SD_SLOT_PAIR_ANIMATED, SD_TAKE_ADOPT},
    };
    static const SD_RecordLayout layout = SD_record_layout("Instance", &defaults, slots);
    return &layout;
}

const SD_RecordLayout* phiball()
{
    static const SD_PhiBall defaults = [] {
        SD_PhiBall r = SD_record_named<SD_PhiBall>("PhiBall");
        SD_pair_fill(r.fan, SD_range_default(0, kPi, 0, kPi));
        SD_pair_fill(r.scale, SD_range_default(0, 0, -kPi, kPi));
        SD_pair_fill(r.trans, SD_range_default(0, 0, -10, 10));
        SD_pair_fill(r.angle, SD_range_default(1, 1, -10, 10));
        SD_pair_fill(r.radius, SD_fvalue_default(0.5f, 0, 10));
        SD_pair_fill(r.number, SD_fvalue_default(50, 1, 500));
        SD_pair_fill(r.influence, SD_fvalue_default(1, 0, 1));
        // flag has no slot, so this default is the only place it gets its starting 1.
        r.flag = 1;
        return r;
    }();
    // number and influence are the two clamped pairs; the four ranges take over their settings
    // only.
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_RANGE, offsetof(SD_PhiBall, fan), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_PhiBall, scale), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_PhiBall, trans), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_PhiBall, angle), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_FVALUE, offsetof(SD_PhiBall, radius), SD_SLOT_PAIR_ANIMATED, SD_TAKE_ADOPT},
        {SD_SLOT_FVALUE, offsetof(SD_PhiBall, number), SD_SLOT_PAIR_CLAMPED, SD_TAKE_ADOPT},
        {SD_SLOT_FVALUE, offsetof(SD_PhiBall, influence), SD_SLOT_PAIR_CLAMPED, SD_TAKE_ADOPT},
    };
    static const SD_RecordLayout layout = SD_record_layout("PhiBall", &defaults, slots);
    return &layout;
}

} // namespace

// ---------------------------------------------------------------- Simple

SD_RECORD_LIFE(simple, SD_Simple, simple)
int SD_simple_interpolate(SD_Simple*, void* const*, const float*, int, int, int) { return 1; }
// Like the interpolate stub above, these report success without touching the record, since Simple
// holds only its type name.
int SD_simple_set_sample(SD_Simple*, int) { return 1; }
int SD_simple_take_over(SD_Simple*, void* const*, int) { return 1; }

// ---------------------------------------------------------------- Hydra

SD_RECORD_FAMILY(hydra, SD_Hydra, hydra)

int SD_hydra_defaults(SD_Hydra* r)
{
    // A null record gives 0, as the family's null rule requires; otherwise the whole record, type
    // name included, is overwritten from the Hydra defaults.
    if (!r)
        return 0;
    SD_record_defaults(hydra(), r);
    return 1;
}

// ---------------------------------------------------------------- Wreath

SD_RECORD_FAMILY(wreath, SD_Wreath, wreath)
int SD_wreath_clear(SD_Wreath* r) { return SD_record_clear(wreath(), r); }

// ---------------------------------------------------------------- MetaMesh

SD_RECORD_FAMILY(metamesh, SD_MetaMesh, metamesh)
int SD_metamesh_clear(SD_MetaMesh* r) { return SD_record_clear(metamesh(), r); }

// ---------------------------------------------------------------- Instance

SD_RECORD_LIFE(instance, SD_Instance, instance)
SD_RECORD_ANIMATION(instance, SD_Instance, instance)

int SD_instance_take_over(SD_Instance* source, void* const* targets, int count)
{
    // The generic helper handles the four FValue slots; the callback copies the five byte fields
    // that have no slot from the source into the target it is given, and its 1 reports success.
    return SD_record_take_over_with(instance(), source, targets, count, [](SD_Instance* t, SD_Instance* s) {
        t->loop = s->loop;
        t->repeat = s->repeat;
        t->loop_func = s->loop_func;
        t->actual_life = s->actual_life;
        t->embed = s->embed;
        return 1;
    });
}

// ---------------------------------------------------------------- PhiBall

SD_RECORD_FAMILY(phiball, SD_PhiBall, phiball)
int SD_phiball_clear(SD_PhiBall* r) { return SD_record_clear(phiball(), r); }
