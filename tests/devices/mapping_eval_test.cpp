// Mapping evaluation (application and gathering passes, heap), node-wide
// follower passes, device resolution over a table, renames reaching
// filters, Script string references and node copies with filters.
#include "devices/device.h"
#include "devices/filter.h"
#include "devices/mapping.h"
#include "devices/mapping_eval.h"
#include "devices/quality.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/node_follow.h"
#include "model/param_follow.h"
#include "model/primitive.h"
#include "model/script_compile.h"
#include "model/script_eval.h"
#include "runtime/point_list.h"
#include "tests/devices/device_fixture.h"
#include "tests/devices/node_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Gives NodePtr a deleter that calls SD_node_free, so a node is released even when an assertion
// ends the test early.
struct NodeDeleter {
    void operator()(SD_Struct* n) const { SD_node_free(n); }
};
using NodePtr = std::unique_ptr<SD_Struct, NodeDeleter>;

class MappingTest : public sylvo_test::DeviceTableTest {
protected:
    void SetUp() override
    {
        DeviceTableTest::SetUp();
        // Node records are installed in every SetUp, before any test creates a Horn, HyperPatch or
        // Script node.
        SD_node_records_install();
        // The trigger set as the system keeps it: empty, change flag 1.
        SD_trigger_set(1);
        // Filters with Trigger set are compared against this value;
        // TriggerBlocksAndSendsTheBaseHome sets it to 2 and puts it back to 0 afterwards.
        SD_trigger_set(0);
    }
};

// Finds the named access entry, creates its filter list on first use, appends a filter and narrows
// Device and Dest to int16_t. An unknown entry name records a non-fatal failure and returns
// nullptr.
SD_Filter* add_filter(SD_Struct* n, const char* entry_name, int device, int dest)
{
    SD_Access* e = SD_mapping_find_access(n->mapping, entry_name);
    EXPECT_NE(e, nullptr) << entry_name;
    if (!e)
        return nullptr;
    // The list is created only once per entry, so later calls for the same entry append to it.
    // HeapClearAddAddAverage stacks four filters on "Horn: Length" this way.
    if (!e->filters)
        e->filters = SD_filterlist_new();
    SD_Filter* f = SD_filterlist_add(e->filters);
    f->Device = static_cast<int16_t>(device);
    f->Dest = static_cast<int16_t>(dest);
    return f;
}

// Resolves a named entry to the address of its FValue inside the node's record; range below does
// the same for a Range.
FValue* fvalue(SD_Struct* n, const char* name)
{
    return SD_access_fvalue_addr(n, SD_mapping_find_access(n->mapping, name));
}

Range* range(SD_Struct* n, const char* name)
{
    return SD_access_range_addr(n, SD_mapping_find_access(n->mapping, name));
}

// Counts calls to the step callback passed to SD_node_apply_filters.
int g_steps = 0;
void count_step(void*, void*) { ++g_steps; }

TEST_F(MappingTest, DestValueSetsOnceWithoutStepDestGoalSteps)
{
    NodePtr n(SD_node_create("Horn", "h"));
    SD_Filter* f = add_filter(n.get(), "Horn: Length", SD_DEVICE_CONSTANT, SD_DEST_VALUE);
    f->Period = 0.3f;
    FValue* len = fvalue(n.get(), "Horn: Length");
    g_steps = 0;
    // The last argument 0 lets the pass call count_step; mask 32 picks the float entries.
    SD_node_apply_filters(n.get(), count_step, 32, nullptr, 0);
    // With Dest set to Value, Period 0.3 lands in the value at 0.3 of its span, from min to max.
    EXPECT_NEAR(len->value, len->min + (len->max - len->min) * 0.3f, 1e-4);
    // Under Dest Goal the same pass steps 29 entries, so the entry whose value was written
    // directly is the one left out here.
    EXPECT_EQ(g_steps, 27 + 2 - 1); // every other float entry stepped

    f->Dest = SD_DEST_GOAL;
    const float base_before = len->follower.base;
    g_steps = 0;
    SD_node_apply_filters(n.get(), count_step, 32, nullptr, 0);
    EXPECT_EQ(g_steps, 29);
    EXPECT_NE(len->follower.base, base_before);
    // Under Dest Goal the result goes into the follower base as a position (0.3) and not into the
    // value.
    EXPECT_FLOAT_EQ(len->follower.base, 0.3f);
    // no-step: nobody is stepped
    g_steps = 0;
    // A last argument of 1 suppresses every step callback.
    SD_node_apply_filters(n.get(), count_step, 32, nullptr, 1);
    EXPECT_EQ(g_steps, 0);
}

TEST_F(MappingTest, TrZDrivesDense)
{
    NodePtr n(SD_node_create("Horn", "h"));
    // The entry name is used as it stands, with its run of spaces. Its filter drives
    // horn->dense[0] and leaves tr[0].r[2] unchanged.
    SD_Filter* f = add_filter(n.get(), "Horn:       TrZ", SD_DEVICE_CONSTANT, SD_DEST_VALUE);
    f->Period = 0.5f;
    auto* horn = static_cast<SD_Horn*>(n->type_record);
    const float trz = horn->tr[0].r[2].begin;
    SD_node_apply_filters(n.get(), nullptr, 64, nullptr, 0);
    const Range& d = horn->dense[0];
    EXPECT_NEAR(d.begin, d.begin_min + (d.begin_max - d.begin_min) * 0.5f, 1e-4);
    EXPECT_EQ(horn->tr[0].r[2].begin, trz);
}

// A constant result applies while Active_Time is below Active, then stops
// until the result changes.
TEST_F(MappingTest, ActiveTimesOut)
{
    NodePtr n(SD_node_create("Horn", "h"));
    SD_Filter* f = add_filter(n.get(), "Horn: Length", SD_DEVICE_CONSTANT, SD_DEST_VALUE);
    f->Period = 0.3f;
    f->Active = 0.2f;
    FValue* len = fvalue(n.get(), "Horn: Length");
    // Puts -99 into the value as a sentinel, runs a no-step pass and reports whether the filter
    // wrote the value.
    auto applied = [&] {
        len->value = -99;
        SD_node_apply_filters(n.get(), nullptr, 32, nullptr, 1);
        return len->value != -99;
    };
    int passes = 0;
    // The cap of 100 passes ends the loop even if the result never times out.
    while (applied() && passes < 100)
        ++passes;
    // With Active 0.2 the constant result is applied on five or six passes before it stops.
    EXPECT_GE(passes, 5);
    EXPECT_LE(passes, 6);
    EXPECT_FALSE(applied());
    // A new result restarts the time on the pass that sees it; the next applies.
    f->Period = 0.4f;
    applied();
    EXPECT_TRUE(applied());
}

TEST_F(MappingTest, TriggerBlocksAndSendsTheBaseHome)
{
    NodePtr n(SD_node_create("Horn", "h"));
    SD_Filter* f = add_filter(n.get(), "Horn: Length", SD_DEVICE_CONSTANT, SD_DEST_VALUE);
    f->Period = 0.9f;
    f->Trigger = 1;
    FValue* len = fvalue(n.get(), "Horn: Length");
    const float home = len->follower.home;
    const float value = len->value;
    // The base is moved off home to 0.8 first, so that being sent home can be seen.
    SD_fvalue_shift_base(len, 0.8f);
    SD_node_apply_filters(n.get(), nullptr, 32, nullptr, 1);
    // Trigger 1 does not match the current trigger 0, so the filter is blocked: the base goes back
    // to home and the value is never written.
    EXPECT_FLOAT_EQ(len->follower.base, home);
    EXPECT_EQ(len->value, value); // never applied

    Range* rot = range(n.get(), "Horn: RotX");
    SD_Filter* g = add_filter(n.get(), "Horn: RotX", SD_DEVICE_CONSTANT, SD_DEST_GOAL);
    g->Period = 0.9f;
    g->Trigger = 2;
    // The range's base is shifted on both ends, and a blocked range filter sends the begin and end
    // followers home.
    SD_range_shift_base(rot, 0.7f, 0.6f);
    SD_node_apply_filters(n.get(), nullptr, 64, nullptr, 1);
    EXPECT_FLOAT_EQ(rot->begin_follower.base, rot->begin_follower.home);
    EXPECT_FLOAT_EQ(rot->end_follower.base, rot->end_follower.home);
    SD_trigger_set(2); // now it applies
    SD_node_apply_filters(n.get(), nullptr, 64, nullptr, 1);
    // Once the trigger matches, the Goal filter writes Period 0.9 into the begin base.
    EXPECT_FLOAT_EQ(rot->begin_follower.base, 0.9f);
    // The trigger goes back to 0 so the next test starts from the state SetUp leaves.
    SD_trigger_set(0);
}

// Reader callback for SD_node_eval_mappings. A non-null end means p is a Range: end receives
// r->end and begin is returned. Otherwise p is an FValue and its value is returned.
float read_value(void* p, float* end, void*)
{
    if (end) {
        auto* r = static_cast<Range*>(p);
        *end = r->end;
        return r->begin;
    }
    return static_cast<FValue*>(p)->value;
}

TEST_F(MappingTest, HeapClearAddAddAverage)
{
    NodePtr n(SD_node_create("Horn", "h"));
    fvalue(n.get(), "Transform: TrX")->value = 0.2f;
    fvalue(n.get(), "Transform: TrY")->value = 0.6f;
    // The starting heap value of 5 must not survive the pass. The expected 0.4 is the mean of 0.2
    // and 0.6 alone.
    n->mapping->heap_value = 5;
    add_filter(n.get(), "Horn: Length", 9, 0);
    // An AccessName with no StructName makes the filter read another entry of the same node, here
    // TrX (0.2) and then TrY (0.6).
    std::strcpy(add_filter(n.get(), "Horn: Length", 4, 0)->AccessName, "Transform: TrX");
    std::strcpy(add_filter(n.get(), "Horn: Length", 4, 0)->AccessName, "Transform: TrY");
    SD_Filter* avg = add_filter(n.get(), "Horn: Length", 8, 0);
    SD_node_eval_mappings(n.get(), read_value, 32, SD_DEVICE_COPY_PARAM, nullptr, nullptr);
    // The sum count is 0 again after the pass, and the last filter leaves its own Value at -1.
    EXPECT_NEAR(n->mapping->heap_value, 0.4f, 1e-6);
    EXPECT_EQ(n->mapping->heap_sum_count, 0);
    EXPECT_EQ(avg->Value, -1);
    // Another key leaves the heap devices alone.
    n->mapping->heap_value = 7;
    // Key 1 differs from SD_DEVICE_COPY_PARAM, so the pass leaves heap_value at 7.
    SD_node_eval_mappings(n.get(), read_value, 32, 1, nullptr, nullptr);
    EXPECT_EQ(n->mapping->heap_value, 7);
}

TEST_F(MappingTest, HeapOperations)
{
    // Value-initialised, so the heap starts at 0 with no count.
    SD_Mapping m{};
    struct Case {
        int code;
        float v;
        float h;
    } cases[] = {{1, 3, 3}, {2, 2, 5}, {3, 1, 4}, {4, 3, 12}, {5, 4, 3}, {6, 2, 5.5f}, {2, 0.5f, 6}, {8, 0, 3}, {99, 1, 3}};
    for (const Case& c : cases) {
        SD_heap_accumulate(&m, c.code, c.v);
        EXPECT_FLOAT_EQ(m.heap_value, c.h) << c.code;
    }
    // Seven of the nine calls above count toward heap_count.
    EXPECT_EQ(m.heap_count, 7);
    SD_heap_accumulate(&m, 8, 0); // no sum since the last mean
    EXPECT_EQ(m.heap_value, 0);
    SD_Filter f{};
    f.Device = 13;
    m.heap_value = 2.25f;
    // Device 13 turns a heap of 2.25 into 0.25 and leaves the filter's Value at -1. Device 10 then
    // copies the heap into Value.
    SD_filter_heap_op(&m, &f);
    EXPECT_FLOAT_EQ(m.heap_value, 0.25f);
    EXPECT_EQ(f.Value, -1);
    f.Device = 10;
    SD_filter_heap_op(&m, &f);
    EXPECT_FLOAT_EQ(f.Value, 0.25f);
}

TEST_F(MappingTest, CopyFromAnotherNodeAndRangeSources)
{
    SD_StructTable* t = SD_nodes_new();
    SD_Struct* a = SD_node_create("Horn", "A");
    SD_Struct* b = SD_node_create("Horn", "B");
    SD_nodes_add(t, a);
    SD_nodes_add(t, b);
    fvalue(b, "Horn: Length")->value = 0.75f;
    // StructName "B" with an empty AccessName copies B's entry of the same name, so Value becomes
    // 0.75.
    SD_Filter* same = add_filter(a, "Horn: Length", SD_DEVICE_COPY_PARAM, 0);
    std::strcpy(same->StructName, "B");
    // A float entry copying a range: its follower positions.
    SD_Filter* from_range = add_filter(a, "Horn: Segments", SD_DEVICE_COPY_PARAM, 0);
    std::strcpy(from_range->StructName, "B");
    std::strcpy(from_range->AccessName, "Horn: RotX");
    // A StructName not in the table leaves Value at -1.
    SD_Filter* missing = add_filter(a, "Transform: TrX", SD_DEVICE_COPY_PARAM, 0);
    std::strcpy(missing->StructName, "Nobody");
    // The table is passed so that StructName can be resolved to another node.
    SD_node_eval_mappings(a, read_value, 32, SD_DEVICE_COPY_PARAM, t, nullptr);
    EXPECT_FLOAT_EQ(same->Value, 0.75f);
    float end = 0;
    // The range source is read through its follower positions: Value takes the begin position and
    // End_Value the end.
    EXPECT_FLOAT_EQ(from_range->Value, SD_range_follower_positions(range(b, "Horn: RotX"), &end));
    EXPECT_FLOAT_EQ(from_range->End_Value, end);
    EXPECT_EQ(missing->Value, -1);
    SD_nodes_free(t);
}

TEST_F(MappingTest, ResetFilterStatesTouchesEnergyChannelsOnly)
{
    NodePtr n(SD_node_create("Horn", "h"));
    SD_Filter* e = add_filter(n.get(), "Horn: Length", 86, 0);
    SD_Filter* o = add_filter(n.get(), "Horn: Length", 84, 0);
    // Both filters start at 0.5. Device 86 has Value and Prev_Output reset to -1, and device 84
    // keeps its 0.5.
    e->Value = e->Prev_Output = o->Value = o->Prev_Output = 0.5f;
    SD_node_reset_filter_states(n.get());
    EXPECT_EQ(e->Value, -1);
    EXPECT_EQ(e->Prev_Output, -1);
    EXPECT_EQ(o->Value, 0.5f);
}


TEST_F(MappingTest, VectorDevicesMoveControlPoints)
{
    static const int numbers[] = {600};
    // Only device 600 is registered for this test.
    sylvo_test::devices_init_with(numbers);
    SD_Device* vec = SD_device_get(600);
    ASSERT_NE(vec, nullptr);
    // Setting type 2 allocates type_data, which then holds the vector (1, 2, 3).
    SD_device_set_type(vec, 2);
    ASSERT_NE(vec->type_data, nullptr);
    vec->type_data[0] = 1, vec->type_data[1] = 2, vec->type_data[2] = 3;
    NodePtr n(SD_node_create("HyperPatch", "p"));
    auto* hp = static_cast<SD_HyperPatch*>(n->type_record);
    // The lattice holds (basis + 1) cubed points.
    ASSERT_EQ(hp->lattice->count, (hp->basis[0].value + 1) * (hp->basis[0].value + 1) * (hp->basis[0].value + 1));
    SD_Filter* f = add_filter(n.get(), "HPatch: CP(1,0)", 600, 0);
    // With Offset_X 1 and Scale_Y 2 the vector (1, 2, 3) becomes (2, 4, 3): x 1 + 1, y 2 × 2, z
    // unchanged.
    f->Offset_X = 1;
    f->Scale_Y = 2;
    SD_node_eval_mappings(n.get(), nullptr, 1024, 0, nullptr, nullptr);
    SD_Access* e = SD_mapping_find_access(n->mapping, "HPatch: CP(1,0)");
    const float* p = SD_access_controlpoint_addr(n.get(), e);
    EXPECT_FLOAT_EQ(p[0], 2);
    EXPECT_FLOAT_EQ(p[1], 4);
    EXPECT_FLOAT_EQ(p[2], 3);
    const int basis = hp->basis[0].value;
    // The lattice point at index basis reads z 4, which is the vector's z 3 plus 1.
    EXPECT_FLOAT_EQ(SD_access_lattice_point(n.get(), e, basis)[2], 3 + 1);

    // A lattice shorter than its Basis: the missing layers are skipped.
    PointList* short_lattice = Points_new();
    const float zero[3] = {0, 0, 0};
    // Three points stand in for a lattice much shorter than (basis + 1) cubed; the pass still
    // writes x 2 into point 1 and does not run past the list.
    for (int i = 0; i < 3; ++i)
        Points_append(short_lattice, zero);
    Points_free(hp->lattice);
    hp->lattice = short_lattice;
    SD_node_eval_mappings(n.get(), nullptr, 1024, 0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(short_lattice->points[1][0], 2);
}

// ------------------------------------------------------------ node passes

struct HornParams {
    FValue* f;
    IValue* i;
    Range* r;
};

// Collects one parameter of each kind (float, int and range) for the node-wide pass tests.
HornParams horn_params(SD_Struct* n)
{
    return {fvalue(n, "Horn: Length"), SD_access_ivalue_addr(n, SD_mapping_find_access(n->mapping, "Primitiv: Points")),
            range(n, "Horn: RotX")};
}

TEST_F(MappingTest, CreationNormalisesEveryMappedParameter)
{
    NodePtr n(SD_node_create("Horn", "h"));
    HornParams p = horn_params(n.get());
    // Creation sets each follower base, home and reference base to the value's position within min
    // and max.
    EXPECT_FLOAT_EQ(p.f->follower.base, SD_position_float(p.f->value, p.f->min, p.f->max));
    EXPECT_FLOAT_EQ(p.i->follower.home, SD_position_int(p.i->value, p.i->min, p.i->max));
    EXPECT_FLOAT_EQ(p.r->end_follower.ref_base, SD_position_float(p.r->end, p.r->end_min, p.r->end_max));
}

TEST_F(MappingTest, NodeWidePassesOnEachKind)
{
    NodePtr n(SD_node_create("Horn", "h"));
    HornParams p = horn_params(n.get());
    SD_Follower* all[] = {&p.f->follower, &p.i->follower, &p.r->begin_follower, &p.r->end_follower,
                          &p.r->settings_follower};

    SD_node_default_followers(n.get());
    for (SD_Follower* f : all) {
        // Defaults give every follower accel 0.1 and speed 0, for all five followers including the
        // range's settings follower.
        EXPECT_FLOAT_EQ(f->accel, 0.1f);
        EXPECT_EQ(f->speed, 0);
    }

    for (SD_Follower* f : all)
        f->progress = f->length = 0.5f;
    // Stopping zeroes progress and length on every follower.
    SD_node_stop_followers(n.get());
    for (SD_Follower* f : all)
        EXPECT_EQ(f->progress + f->length, 0);

    SD_fvalue_set_speed(p.f, 0.25f);
    SD_ivalue_set_speed(p.i, 0.5f);
    SD_range_set_speed(p.r, 0.75f);
    // The speeds are saved before scaling: ×2 turns 0.25 into 0.5 and 0.75 into 1.5, and restoring
    // brings back the saved values.
    SD_node_save_speeds(n.get());
    SD_node_scale_speeds(n.get(), 2);
    EXPECT_FLOAT_EQ(p.f->follower.speed, 0.5f);
    EXPECT_FLOAT_EQ(p.r->end_follower.speed, 1.5f);
    SD_node_restore_speeds(n.get());
    EXPECT_FLOAT_EQ(p.f->follower.speed, 0.25f);
    EXPECT_FLOAT_EQ(p.i->follower.speed, 0.5f);
    EXPECT_FLOAT_EQ(p.r->end_follower.speed, 0.75f);

    // apply positions: moving followers put their values at base + offset
    p.f->follower.offset = 0.1f;
    p.i->follower.offset = 0.1f;
    p.r->begin_follower.offset = 0.1f;
    // The expected value is taken before the pass from the follower position, which includes the
    // offset of 0.1.
    const float want_f = SD_value_at_float(p.f->min, p.f->max, SD_follower_position(&p.f->follower));
    SD_node_apply_positions(n.get());
    EXPECT_FLOAT_EQ(p.f->value, want_f);
    EXPECT_EQ(p.i->value, SD_value_at_int(p.i->min, p.i->max, SD_follower_position(&p.i->follower)));

    // displace: offsets follow the values
    p.f->value = p.f->min + (p.f->max - p.f->min) * 0.9f;
    SD_node_displace_all(n.get());
    // Displacing turns a value at 0.9 of its span into a follower position of 0.9.
    EXPECT_NEAR(SD_follower_position(&p.f->follower), 0.9f, 1e-5);

    // reset bases: back to the reference base, position kept
    const float pos = SD_follower_position(&p.f->follower);
    // The base is shifted away first, so the reset to ref_base can be seen while the position
    // stays at pos.
    SD_fvalue_shift_base(p.f, 0.95f);
    SD_node_reset_bases(n.get());
    EXPECT_FLOAT_EQ(p.f->follower.base, p.f->follower.ref_base);
    EXPECT_NEAR(SD_follower_position(&p.f->follower), pos, 1e-5);

    // apply stored: reference base + stored offset
    p.f->follower.stored_offset = 0.05f;
    p.r->end_follower.stored_offset = 0.1f;
    SD_node_apply_stored(n.get());
    EXPECT_NEAR(SD_follower_position(&p.f->follower), p.f->follower.ref_base + 0.05f, 1e-5);
    EXPECT_NEAR(SD_follower_position(&p.r->end_follower), p.r->end_follower.ref_base + 0.1f, 1e-5);

    // restart: values at home, offsets and moves 0, quality references cleared
    SD_QualityList* list = n->quality->qualities = reinterpret_cast<SD_QualityList*>(n.get()); // not owned
    SD_node_restart_followers(n.get());
    for (SD_Follower* f : all)
        EXPECT_EQ(f->offset, 0);
    EXPECT_FLOAT_EQ(p.f->value, SD_value_at_float(p.f->min, p.f->max, p.f->follower.home));
    EXPECT_EQ(p.i->value, SD_value_at_int(p.i->min, p.i->max, p.i->follower.home));
    EXPECT_FLOAT_EQ(p.r->end, SD_value_at_float(p.r->end_min, p.r->end_max, p.r->end_follower.home));
    EXPECT_EQ(n->quality->qualities, nullptr);
    if (n->quality->qualities == list)
        n->quality->qualities = nullptr;

    // normalise: base, reference base and home at the current position
    p.r->begin = p.r->begin_min + (p.r->begin_max - p.r->begin_min) * 0.25f;
    SD_node_normalise_all(n.get());
    EXPECT_NEAR(p.r->begin_follower.home, 0.25f, 1e-5);
    EXPECT_NEAR(p.r->settings_follower.base, 0.25f, 1e-5);
}

TEST_F(MappingTest, PassesLeaveNodesWithoutMappingAlone)
{
    NodePtr n(SD_node_create("Horn", "h"));
    // With the mapping freed and set to null, every pass must return without touching it.
    SD_mapping_free(n->mapping);
    n->mapping = nullptr;
    SD_node_default_followers(n.get());
    SD_node_restart_followers(n.get());
    SD_node_apply_filters(n.get(), count_step, 32, nullptr, 0);
    SD_node_eval_mappings(n.get(), read_value, 32, 3, nullptr, nullptr);
    EXPECT_EQ(SD_mapping_with_fvalue(n.get(), "Horn: Length", [](void*, void*, SD_Access*) {}, nullptr), 0);
    // A null node is also accepted by the normalise pass.
    SD_node_normalise_all(nullptr);
}

// ---------------------------------------------- tables, renames and copies

TEST_F(MappingTest, ResolveDevicesOverATable)
{
    SD_StructTable* t = SD_nodes_new();
    SD_Struct* a = SD_node_create("Horn", "A");
    SD_nodes_add(t, a);
    SD_Filter* named = add_filter(a, "Horn: RotX", 0, 0);
    // The DeviceName "Time**" resolves to SD_DEVICE_TIME and overrides the stale number 77.
    std::strcpy(named->DeviceName, "Time**");
    named->Device = 77; // a used slot
    // A filter given only a device number gets its DeviceName filled from that device.
    SD_Filter* numbered = add_filter(a, "Primitiv: Points", SD_DEVICE_CONSTANT, 0);
    SD_nodes_rebind_devices(t);
    EXPECT_EQ(named->Device, SD_DEVICE_TIME);
    EXPECT_STREQ(numbered->DeviceName, SD_device_get(SD_DEVICE_CONSTANT)->name);
    SD_nodes_free(t);
}

TEST_F(MappingTest, RenameReachesExactStructNames)
{
    SD_StructTable* t = SD_nodes_new();
    SD_Struct* a = SD_node_create("Horn", "A");
    SD_Struct* c = SD_node_create("Simple", "C");
    SD_nodes_add(t, a);
    SD_nodes_add(t, c);
    // Only the exact name "A" is renamed: "AB" is untouched, and the filter with Device 0 keeps
    // "A" as well. The call returns 1.
    SD_Filter* to_a = add_filter(c, "Transform: TrX", 3, 0);
    std::strcpy(to_a->StructName, "A");
    SD_Filter* to_ab = add_filter(c, "Primitiv: Displace", 3, 0);
    std::strcpy(to_ab->StructName, "AB");
    SD_Filter* unused = add_filter(c, "Primitiv: Points", 0, 0);
    std::strcpy(unused->StructName, "A");
    ASSERT_EQ(SD_nodes_rename(t, "A", "B"), 1);
    EXPECT_STREQ(to_a->StructName, "B");
    EXPECT_STREQ(to_ab->StructName, "AB");
    EXPECT_STREQ(unused->StructName, "A");
    SD_nodes_free(t);
}

TEST_F(MappingTest, CopyWithFiltersOutlivesItsSource)
{
    SD_Struct* src = SD_node_create("Horn", "h");
    SD_Filter* f = add_filter(src, "Horn: RotX", SD_DEVICE_CONSTANT, SD_DEST_VALUE);
    // A two-point spline, (0, 0, 0) and (1, 1, 0), so the copy can be checked for both its count
    // and its contents.
    f->Map = SD_MAP_SPLINE;
    f->Spline = Points_new();
    const float p0[3] = {0, 0, 0}, p1[3] = {1, 1, 0};
    Points_append(f->Spline, p0);
    Points_append(f->Spline, p1);
    std::strcpy(add_filter(src, "Primitiv: Points", 3, 0)->StructName, "other");
    SD_Struct* copy = SD_node_copy(src);
    ASSERT_NE(copy, nullptr);
    // Freeing the source before reading the copy shows that the copy holds its own spline points
    // and StructName.
    SD_node_free(src);
    SD_Access* e = SD_mapping_find_access(copy->mapping, "Horn: RotX");
    ASSERT_NE(e->filters, nullptr);
    EXPECT_EQ(e->filters->filters[0].Spline->count, 2);
    EXPECT_EQ(e->filters->filters[0].Spline->points[1][1], 1.0f);
    EXPECT_STREQ(SD_mapping_find_access(copy->mapping, "Primitiv: Points")->filters->filters[0].StructName, "other");
    // The copy's entries address the copy's records.
    EXPECT_EQ(static_cast<void*>(range(copy, "Horn: RotX")),
              static_cast<void*>(&static_cast<SD_Horn*>(copy->type_record)->rot[0].r[0]));
    // Running filters on the copy after the source is gone reaches only the copy's own records.
    SD_node_apply_filters(copy, nullptr, 64, nullptr, 1);
    SD_node_free(copy);
}

TEST_F(MappingTest, WithAndEachWalks)
{
    NodePtr n(SD_node_create("Horn", "h"));
    int calls = 0;
    auto count = [](void*, void* u, SD_Access*) { ++*static_cast<int*>(u); };
    SD_mapping_each_param(n.get(), count, 64 | 32, &calls);
    // Mask 32 | 16 visits 29 entries, and a single ivalue entry is found.
    EXPECT_EQ(calls, 11); // ranges win
    calls = 0;
    SD_mapping_each_param(n.get(), count, 32 | 16, &calls);
    EXPECT_EQ(calls, 29);
    calls = 0;
    SD_mapping_each_ivalue(n.get(), count, &calls);
    EXPECT_EQ(calls, 1);
    void* seen = nullptr;
    // "Horn:RotY", written without the space, still finds the entry. The walk returns 1 and passes
    // the address of rot[0].r[1].
    EXPECT_EQ(SD_mapping_with_range(n.get(), "Horn:RotY", [](void* p, void* u, SD_Access*) { *static_cast<void**>(u) = p; },
                                    &seen),
              1);
    EXPECT_EQ(seen, &static_cast<SD_Horn*>(n->type_record)->rot[0].r[1]);
    EXPECT_EQ(SD_mapping_with_fvalue(n.get(), "Horn: RotY", count, &calls), 0); // a range, not a float
    // A null node yields 0 without calling the callback.
    EXPECT_EQ(SD_mapping_with_ivalue(nullptr, "x", count, &calls), 0);
}

// ---------------------------------------------------- Script references

TEST_F(MappingTest, ScriptReferencesResolveThroughTheCatalogue)
{
    SD_StructTable* t = SD_nodes_new();
    SD_Struct* a = SD_node_create("Horn", "Stem");
    SD_nodes_add(t, a);
    void* value = nullptr;
    int kind = 0;
    // Script references use "Struct" plus "Kind:Name" without the space and report the kind of the
    // parameter they find.
    EXPECT_EQ(SD_mapping_script_ref(t, "Stem", "Horn:Length", &value, &kind), SD_SCRIPT_REF_FOUND);
    EXPECT_EQ(value, fvalue(a, "Horn: Length"));
    EXPECT_EQ(kind, SD_KIND_FVALUE);
    EXPECT_EQ(SD_mapping_script_ref(t, "Stem", "Horn:RotX", &value, &kind), SD_SCRIPT_REF_FOUND);
    EXPECT_EQ(kind, SD_KIND_RANGE);
    EXPECT_EQ(SD_mapping_script_ref(t, "Stem", "Primitiv:Points", &value, &kind), SD_SCRIPT_REF_FOUND);
    EXPECT_EQ(kind, SD_KIND_IVALUE);
    // An entry that is not a float, int or range parameter reports SD_SCRIPT_REF_NO_PARAM, as does
    // an unknown name. An unknown struct reports SD_SCRIPT_REF_NO_STRUCT.
    EXPECT_EQ(SD_mapping_script_ref(t, "Stem", "Horn:Spline_CP0", &value, &kind), SD_SCRIPT_REF_NO_PARAM);
    EXPECT_EQ(SD_mapping_script_ref(t, "Stem", "Nope", &value, &kind), SD_SCRIPT_REF_NO_PARAM);
    EXPECT_EQ(SD_mapping_script_ref(t, "Leaf", "Nope", &value, &kind), SD_SCRIPT_REF_NO_STRUCT);

    // Through the evaluator; a parameter without extent reads 0.
    FValue* len = fvalue(a, "Horn: Length");
    len->value = len->min + (len->max - len->min) * 0.5f;
    SD_ScriptEnv* env = SD_scriptenv_new();
    // A nullptr result means the text compiled.
    ASSERT_EQ(SD_script_text_compile(env, "(dump \"Stem.Horn:Length\")"), nullptr);
    testing::internal::CaptureStdout();
    SD_script_run(env, nullptr, nullptr, t);
    // stdout is flushed so that buffered output reaches the capture.
    std::fflush(stdout);
    // A value at half its span prints 0.5, so dump shows the position and not the raw value.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0.5 \n");
    // With min equal to max the parameter has no extent and dumps 0.
    len->min = len->max = len->value;
    testing::internal::CaptureStdout();
    SD_script_run(env, nullptr, nullptr, t);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 \n");
    SD_scriptenv_free(env);
    SD_nodes_free(t);
}

} // namespace
