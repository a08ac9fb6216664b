// Named event tables, their dispatch and the countdown of timers.
#include "devices/events.h"
#include "devices/quality.h"
#include "tests/devices/node_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using sylvo_test::NodeTest;

namespace {

// What the recording handler saw, in order.
std::vector<std::string> calls;

// Records each call as "event/text", with a null text shown as nothing after the slash, so the
// tests can compare both the order of the calls and which entries ran.
void record_call(SD_Struct*, const char* event, SD_EventEntry* entry)
{
    calls.push_back(std::string(event) + "/" + (entry->text ? entry->text : ""));
}

// Copies the name with strcpy, so the name must fit the entry's name buffer. The tag is copied
// into its own malloc'd string, so every entry's text is a fresh allocation. Passing nullptr as
// the handler makes an entry that dispatch skips.
SD_EventEntry* add_entry(SD_EventTable* t, const char* name, const char* tag, SD_EventHandler h = record_call)
{
    SD_EventEntry* e = SD_eventtable_append(t);
    std::strcpy(e->name, name);
    e->handler = h;
    e->text = static_cast<char*>(malloc(std::strlen(tag) + 1));
    std::strcpy(e->text, tag);
    return e;
}

// A node whose quality record carries the given tables.
struct TimedNode {
    // node.quality points at the record member below. A copy or move of a TimedNode would keep
    // pointing into the old object, so each test builds its TimedNode in place.
    SD_Struct node{};
    SD_QualityRecord record{};
    TimedNode()
    {
        node.quality = &record;
        record.events = SD_eventtable_new();
        record.timers = SD_timertable_new();
    }
    // Frees both tables made in the constructor. Free on a null table is accepted, as the first
    // test checks.
    ~TimedNode()
    {
        SD_eventtable_free(record.events);
        SD_timertable_free(record.timers);
    }
};

} // namespace

TEST(EventTable, NewAppendFindAndDefaults)
{
    SD_EventTable* t = SD_eventtable_new();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 0);
    EXPECT_NE(t->entries, nullptr);
    SD_EventEntry* e = SD_eventtable_append(t);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(t->count, 1);
    EXPECT_EQ(e->handler, nullptr);
    EXPECT_EQ(e->text, nullptr);
    EXPECT_EQ(e->program, nullptr);
    // Append on a null table returns null, and free accepts null, so neither check is needed by
    // callers.
    EXPECT_EQ(SD_eventtable_append(nullptr), nullptr);
    SD_eventtable_free(t);
    SD_eventtable_free(nullptr);

    SD_TimerTable* timers = SD_timertable_new();
    EXPECT_EQ(SD_timertable_find(timers, "a"), nullptr);
    SD_TimerEntry* a = SD_timertable_append(timers);
    std::strcpy(a->name, "a");
    // Two timers share the name "a". Find returns the first, and its match is case-sensitive ("A"
    // finds nothing).
    SD_TimerEntry* b = SD_timertable_append(timers);
    std::strcpy(b->name, "a");
    // A freshly appended timer has value 1, period -1 (one-shot), step 0.001 and is active.
    EXPECT_FLOAT_EQ(b->value, 1.0f);
    EXPECT_FLOAT_EQ(b->period, -1.0f);
    EXPECT_FLOAT_EQ(b->step, 0.001f);
    EXPECT_EQ(b->active, 1);
    EXPECT_EQ(SD_timertable_find(timers, "a"), &timers->entries[0]);
    EXPECT_EQ(SD_timertable_find(timers, "A"), nullptr);
    EXPECT_EQ(SD_timertable_find(nullptr, "a"), nullptr);
    EXPECT_EQ(SD_timertable_append(nullptr), nullptr);
    SD_timertable_free(timers);
}

// Dispatch runs every entry whose name equals the event exactly, in table order, and skips entries
// without a handler. It returns 1 here and 0 when nothing matches, on a case mismatch, or on a
// null table.
TEST(EventDispatch, OrderCaseAndNullHandlers)
{
    calls.clear();
    SD_EventTable* t = SD_eventtable_new();
    add_entry(t, "Collision", "first");
    add_entry(t, "collision", "lower");
    add_entry(t, "Collision", "skipped", nullptr);
    add_entry(t, "Spot", "spot");
    add_entry(t, "Collision", "second");
    EXPECT_EQ(SD_event_dispatch(t, nullptr, "Collision"), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"Collision/first", "Collision/second"}));
    calls.clear();
    EXPECT_EQ(SD_event_dispatch(t, nullptr, "Nothing"), 0);
    EXPECT_EQ(SD_event_dispatch(t, nullptr, "COLLISION"), 0);
    EXPECT_EQ(SD_event_dispatch(nullptr, nullptr, "Collision"), 0);
    EXPECT_TRUE(calls.empty());
    SD_eventtable_free(t);
}

namespace {
// Global so that the handler, which only receives the node, event and entry, can reach the table
// it grows.
SD_EventTable* growing_table;
void append_once(SD_Struct*, const char* event, SD_EventEntry*)
{
    calls.push_back(event);
    // Appends only on the first call. The appended "late" entry uses record_call, and the test
    // expects it to run in the same dispatch pass.
    if (calls.size() == 1)
        add_entry(growing_table, "Spot", "late");
}
} // namespace

TEST(EventDispatch, EntriesAppendedByAHandlerRunInTheSamePass)
{
    calls.clear();
    growing_table = SD_eventtable_new();
    add_entry(growing_table, "Spot", "early", append_once);
    EXPECT_EQ(SD_event_dispatch(growing_table, nullptr, "Spot"), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"Spot", "Spot/late"}));
    SD_eventtable_free(growing_table);
}

TEST_F(NodeTest, DispatchToEveryNodeOfAModel)
{
    calls.clear();
    SD_Scene* scene = SD_scene_new();
    SD_Struct* a = sylvo_test::add_node(scene, "a");
    // A node without an events table is passed over. Dispatch follows the model's node order (a,
    // then c), and a null model dispatches nothing.
    sylvo_test::add_node(scene, "b"); // no table: nothing
    SD_Struct* c = sylvo_test::add_node(scene, "c");
    a->quality->events = SD_eventtable_new();
    c->quality->events = SD_eventtable_new();
    add_entry(a->quality->events, "Spot", "a");
    add_entry(c->quality->events, "Spot", "c");
    SD_event_dispatch_all(scene->model, "Spot");
    SD_event_dispatch_all(nullptr, "Spot");
    EXPECT_EQ(calls, (std::vector<std::string>{"Spot/a", "Spot/c"}));
    SD_scene_free(scene);
}

// Traced for the first case: with value 1 and step 0.25, the countdowns give 0.75, 0.5, 0.25, 0,
// then -0.25. Only the fifth, below zero, fires, and a one-shot fires nothing after that. With
// period 2 and step 0.5, the event fires at countdown 3 and then every five countdowns.
TEST(Timers, CountdownsThatRaiseTheirEvent)
{
    struct Case {
        const char* what;
        float value, step, period;
        int countdowns;
        std::vector<int> fired; // countdowns (from 1) that raised the event
    };
    const Case cases[] = {
        {"one-shot, exactly 0 has not run out", 1, 0.25f, -1, 9, {5}},
        {"period 2, step 0.5", 1, 0.5f, 2, 13, {3, 8, 13}},
        {"step 0 below 0 at once, then stops", -0.5f, 0, -1, 3, {1}},
        {"step 0 at 0 never", 0, 0, -1, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        TimedNode n;
        // The second entry, "Timer:u", must never run, which the check at the end confirms. Only
        // the event named "Timer:" plus the timer's name may fire.
        add_entry(n.record.events, "Timer:t", "");
        add_entry(n.record.events, "Timer:u", "other");
        SD_TimerEntry* t = SD_timertable_append(n.record.timers);
        std::strcpy(t->name, "t");
        t->value = c.value;
        t->step = c.step;
        t->period = c.period;
        std::vector<int> fired;
        for (int k = 1; k <= c.countdowns; ++k) {
            size_t before = calls.size();
            int was_active = n.record.timers->entries[0].active;
            // A tick returns the active flag the timer had before that tick. On the tick where a
            // one-shot fires, it still returns 1.
            EXPECT_EQ(SD_timer_tick(&n.record.timers->entries[0], &n.node), was_active) << k;
            if (calls.size() > before)
                fired.push_back(k);
        }
        EXPECT_EQ(fired, c.fired);
        for (const std::string& s : calls)
            EXPECT_EQ(s, "Timer:t/");
    }
}

// Both timers start below zero, so one table pass fires each of them in table order. Afterwards
// they are inactive and a tick returns 0. A second pass, a null table or a null node fires
// nothing.
TEST(Timers, InactiveAndNullEntriesAndTheTablePass)
{
    calls.clear();
    TimedNode n;
    add_entry(n.record.events, "Timer:a", "");
    add_entry(n.record.events, "Timer:b", "");
    SD_TimerEntry* a = SD_timertable_append(n.record.timers);
    std::strcpy(a->name, "a");
    a->value = -1;
    SD_TimerEntry* b = SD_timertable_append(n.record.timers);
    std::strcpy(b->name, "b");
    b->value = -1;
    EXPECT_EQ(SD_timer_tick(nullptr, &n.node), 0);
    SD_timers_tick(n.record.timers, &n.node);
    EXPECT_EQ(calls, (std::vector<std::string>{"Timer:a/", "Timer:b/"}));
    EXPECT_EQ(n.record.timers->entries[0].active, 0);
    EXPECT_EQ(SD_timer_tick(&n.record.timers->entries[0], &n.node), 0);
    calls.clear();
    SD_timers_tick(n.record.timers, &n.node);
    SD_timers_tick(nullptr, &n.node);
    SD_timers_tick(n.record.timers, nullptr);
    EXPECT_TRUE(calls.empty());
}
