/*
 * Unit tests for the script value table, a growable array of named IValue, FValue and Range
 * entries. Array entries sit next to each other, and each element stores how many elements run
 * from it to the end of its array. The tests cover appending, resizing, lookup, merging, copying,
 * stepping and key interpolation, and they check that every entry's stored byte offset and owner
 * flags stay correct after storage moves. Value blocks are written as text and read back through
 * the string reader, with console output captured. The script globals are shared state that
 * persists between tests.
 */
#include "model/script_value.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/stream_text.h"

#include "model/model_format.h"
#include "model/script_compile.h"
#include "runtime/formula.h"
#include "runtime/text_reader.h"

namespace {

// Lets a unique_ptr release tables through SD_valuetable_free, so a table is freed at scope end
// even when an ASSERT leaves the test early.
struct TableDeleter {
    void operator()(SD_ValueTable* t) const { SD_valuetable_free(t); }
};
using TablePtr = std::unique_ptr<SD_ValueTable, TableDeleter>;

// Appends n entries, names every one and sets their type through the table. The result points into
// the table's items, and storage can grow on later appends, so the tests look entries up again by
// name afterwards.
SD_Value* add(SD_ValueTable* t, const char* name, int type, int n = 1)
{
    SD_Value* e = SD_valuetable_append(t, n);
    // EXPECT rather than ASSERT, because gtest's ASSERT can only return from functions that return
    // void.
    EXPECT_NE(e, nullptr);
    for (int k = 0; k < n; k++)
        SD_value_set_name(e + k, name);
    SD_valuetable_set_type(t, e, type);
    return e;
}

// Collects each entry's element count in table order. A three-element array followed by a single
// entry reads {3, 2, 1, 1}.
std::vector<int> counts(const SD_ValueTable* t)
{
    std::vector<int> out;
    for (int i = 0; i < t->count; i++)
        out.push_back(t->items[i].count);
    return out;
}

// The byte distance from the start of the items array to the entry's param, which is the offset
// every entry is expected to store for itself.
int32_t offset_in(const SD_ValueTable* t, const SD_Value* e)
{
    return static_cast<int32_t>(reinterpret_cast<const char*>(&e->param) -
                                reinterpret_cast<const char*>(t->items));
}

SD_ValueTable* read_block(const std::string& text, std::string* out = nullptr, std::string* err = nullptr)
{
    // Pads the text with the same two newlines the writer puts after the closing brace.
    std::string input = text + "\n\n";
    Text_string_open(input.c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SD_ValueTable* t = SD_valueblock_read();
    // Pushes any output still in the C stdout buffer into the capture before it is collected, so
    // printed error messages are not lost.
    std::fflush(stdout);
    std::string o = testing::internal::GetCapturedStdout();
    std::string e = testing::internal::GetCapturedStderr();
    if (out)
        *out = o;
    if (err)
        *err = e;
    Text_string_close();
    return t;
}

} // namespace

// Resizing a 3-element array to 5 copies the last element's settings into elements 3 and 4 and
// renumbers the counts to {5, 4, 3, 2, 1, 1}. The entry after the array moves from items[3] to
// items[5].
TEST(ScriptValue, ArraysCountDownAndGrowFromTheirLastElement)
{
    TablePtr t(SD_valuetable_new());
    EXPECT_EQ(t->capacity, 1);
    SD_Value* a = add(t.get(), "a", SD_VALUE_FVALUE, 3);
    add(t.get(), "b", SD_VALUE_IVALUE);
    EXPECT_EQ((std::vector<int>{3, 2, 1, 1}), counts(t.get()));

    a = SD_valuetable_find(t.get(), "a");
    a[2].param.f.max = 8;
    // Max is raised to 8 before the set, so that setting the value to 6 is not clamped to the
    // FValue default bound.
    SD_fvalue_set(&a[2].param.f, 6);
    a[2].param.f.follower.random = 0.25f;
    a = SD_valuetable_resize(t.get(), a, 5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ((std::vector<int>{5, 4, 3, 2, 1, 1}), counts(t.get()));
    for (int k = 3; k < 5; k++) {
        SCOPED_TRACE(k);
        EXPECT_STREQ(a[k].name, "a");
        EXPECT_EQ(a[k].type, SD_VALUE_FVALUE);
        EXPECT_EQ(a[k].active, 1);
        EXPECT_FLOAT_EQ(a[k].param.f.value, 6);
        EXPECT_FLOAT_EQ(a[k].param.f.max, 8);
        EXPECT_FLOAT_EQ(a[k].param.f.follower.random, 0.25f);
    }
    // The entry behind the array moved up and knows its new place.
    SD_Value* b = SD_valuetable_find(t.get(), "b");
    ASSERT_EQ(b, &t->items[5]);
    EXPECT_EQ(b->param.i.offset, offset_in(t.get(), b));
    for (int i = 0; i < t->count; i++) {
        const SD_Value& x = t->items[i];
        // The owner flags live in a different union member for each type, so the right member is
        // chosen by the entry's type.
        EXPECT_EQ(x.type == SD_VALUE_IVALUE ? x.param.i.owner_flags : x.param.f.owner_flags,
                  SD_VALUE_OWNER_FLAGS);
    }
    // find_group matches an element by its remaining count. With counts 5, 4, 3 the group of size
    // 3 starts at a[2].
    EXPECT_EQ(SD_valuetable_find_group(t.get(), "a", 5), a);
    EXPECT_EQ(SD_valuetable_find_group(t.get(), "a", 3), &a[2]);

    // Resizing past the 16-bit count is refused and changes nothing.
    EXPECT_EQ(SD_valuetable_resize(t.get(), a, SD_VALUE_ARRAY_MAX + 1), nullptr);
    // A count of zero or less appends nothing, and count stays 6 after all three refusals.
    EXPECT_EQ(SD_valuetable_append(t.get(), 0), nullptr);
    EXPECT_EQ(SD_valuetable_append(t.get(), -3), nullptr);
    EXPECT_EQ(t->count, 6);
}

// The IValue defaults are 10 with bound 100, and the FValue and Range get the func and style codes
// checked below.
TEST(ScriptValue, DefaultsAndNormalizedValues)
{
    TablePtr t(SD_valuetable_new());
    SD_Value* i = add(t.get(), "i", SD_VALUE_IVALUE);
    EXPECT_EQ(i->param.i.value, 10);
    EXPECT_EQ(i->param.i.max, 100);
    SD_Value* f = add(t.get(), "f", SD_VALUE_FVALUE);
    SD_Value* r = add(t.get(), "r", SD_VALUE_RANGE);
    // This entry gets neither a name nor a type, and it is used to show that its normalized value
    // equals its current value.
    SD_Value* none = SD_valuetable_append(t.get(), 1);
    i = SD_valuetable_find(t.get(), "i");
    f = SD_valuetable_find(t.get(), "f");
    r = SD_valuetable_find(t.get(), "r");
    EXPECT_EQ(f->param.f.style, 2);
    EXPECT_EQ(f->param.f.func_code, 3);
    EXPECT_EQ(r->param.r.func_code, 3);
    EXPECT_FLOAT_EQ(r->param.r.end_max, 1);

    SD_valuetable_refresh(t.get());
    struct Case {
        SD_Value* e;
        float current;
        float normalized;
    };
    f->param.f.max = 0.5f;
    r->param.r.begin_max = 2;
    // Normalization divides by the upper bound: 10/100 = 0.1, 0.25/0.5 = 0.5, and 0.5 against
    // begin_max 2 gives 0.25. The untyped entry returns its current value 3 unchanged.
    const Case cases[] = {{i, 10, 0.1f}, {f, 0.25f, 0.5f}, {r, 0.5f, 0.25f}, {none, 3, 3}};
    EXPECT_FLOAT_EQ(i->current, 10); // refreshed from the IValue
    for (const auto& c : cases) {
        SD_value_set_current(c.e, c.current);
        EXPECT_FLOAT_EQ(SD_value_normalized(c.e), c.normalized);
    }

    // An IValue keeps the unclamped float as current but stores a truncated, clamped int: 37.9
    // becomes 37, and 500 is held at the max of 100.
    SD_value_assign(i, 37.9f, 0);
    EXPECT_EQ(i->param.i.value, 37);
    EXPECT_FLOAT_EQ(i->current, 37.9f);
    SD_value_assign(i, 500, 0);
    EXPECT_EQ(i->param.i.value, 100);
    SD_value_assign(r, 0.5f, 3);
    EXPECT_FLOAT_EQ(r->param.r.begin, 0.5f);
    EXPECT_FLOAT_EQ(r->param.r.end, 1);
}

TEST(ScriptValue, RangesShapeTheirValuesSteppedAndRefreshed)
{
    TablePtr t(SD_valuetable_new());
    SD_Value* r = add(t.get(), "r", SD_VALUE_RANGE);
    r->param.r.begin_max = r->param.r.end_max = 10;
    SD_range_set(&r->param.r, 2, 6);
    r->param.r.formula = SF_func_new();
    ASSERT_EQ(SF_func_parse(r->param.r.formula, "x*10"), 1);
    r->param.r.func = SF_func_eval;
    // Refresh runs the range's begin through the formula, so a begin of 2 under x*10 gives a
    // current of 20.
    SD_valuetable_refresh(t.get());
    EXPECT_FLOAT_EQ(r->current, 20);
    struct Case {
        int n, i;
        float current;
    };
    // begin + (end - begin) / n * (i - 1), shaped
    for (const Case c : {Case{4, 1, 20}, Case{4, 2, 30}, Case{4, 5, 60}, Case{2, 2, 40}}) {
        SD_values_step(t.get(), c.n, c.i);
        EXPECT_FLOAT_EQ(r->current, c.current) << c.n << " " << c.i;
    }

    // A deep copy owns its own formula and keeps the layout.
    TablePtr c(SD_valuetable_copy(t.get()));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->count, t->count);
    ASSERT_NE(c->items[0].param.r.formula, nullptr);
    EXPECT_NE(c->items[0].param.r.formula, r->param.r.formula);
    EXPECT_STREQ(c->items[0].param.r.formula->text, "x*10");
    EXPECT_EQ(c->items[0].param.r.offset, r->param.r.offset);
}

// The old table holds a at index 0, while the fresh table holds a at index 1 after x. So a merged
// entry must take the values from the old table and the offset of its new place.
TEST(ScriptValue, MergeKeepsValuesOfMatchingEntries)
{
    TablePtr old_table(SD_valuetable_new());
    SD_Value* a = add(old_table.get(), "a", SD_VALUE_FVALUE);
    a->param.f.max = 4;
    SD_fvalue_set(&a->param.f, 3);
    SD_Value* b = add(old_table.get(), "b", SD_VALUE_IVALUE, 2);
    b = SD_valuetable_find(old_table.get(), "b");
    SD_ivalue_set(&b[0].param.i, 42);

    TablePtr fresh(SD_valuetable_new());
    add(fresh.get(), "x", SD_VALUE_FVALUE);
    add(fresh.get(), "a", SD_VALUE_FVALUE);
    add(fresh.get(), "b", SD_VALUE_RANGE, 2); // type changed: keeps defaults
    SD_valuetable_merge(fresh.get(), old_table.get());
    SD_Value* na = SD_valuetable_find(fresh.get(), "a");
    EXPECT_FLOAT_EQ(na->param.f.value, 3);
    EXPECT_FLOAT_EQ(na->param.f.max, 4);
    EXPECT_EQ(na->param.f.offset, offset_in(fresh.get(), na));
    // Old b was an IValue and new b is a Range, so no values carry over and begin_max stays at the
    // Range default of 1.
    EXPECT_FLOAT_EQ(SD_valuetable_find(fresh.get(), "b")->param.r.begin_max, 1);
}

TEST(ScriptValue, GlobalsAreFoundOrMade)
{
    // The first call creates Number in the global parameters and returns 1. The second call finds
    // the same entry and only updates it.
    EXPECT_EQ(SD_globals_set_fvalue(7.5f, "Number"), 1);
    SD_Value* n = SD_valuetable_find(SD_script_globals()->parameters, "Number");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, SD_VALUE_FVALUE);
    EXPECT_FLOAT_EQ(n->current, 7.5f);      // unclamped
    EXPECT_FLOAT_EQ(n->param.f.value, 1);   // clamped into [0, 1]
    EXPECT_EQ(SD_globals_set_fvalue(2, "Number"), 1);
    EXPECT_EQ(SD_valuetable_find(SD_script_globals()->parameters, "Number")->current, 2);
    // A 20-character name is refused with 0, which agrees with the 19-character limit the block
    // reader enforces.
    EXPECT_EQ(SD_globals_set_fvalue(1, "a_name_of_twenty_chr"), 0);
}

TEST(ScriptValue, ValueBlocksWriteAndReadBack)
{
    // The read version is global state, so it is saved here and put back at the end of the test.
    int saved_version = model_read_version_number;
    model_read_version_number = 93;
    TablePtr t(SD_valuetable_new());
    add(t.get(), "a", SD_VALUE_IVALUE);
    add(t.get(), "v", SD_VALUE_FVALUE, 2);
    SD_Value* r = add(t.get(), "r", SD_VALUE_RANGE);
    SD_range_set(&r->param.r, 0.25f, 0.5f);
    SD_ivalue_set(&SD_valuetable_find(t.get(), "a")->param.i, 12);

    // Arrays are written from their highest count down, each line holding type, count, name and
    // then value, min and max. The Range line instead holds begin, end, a quoted formula text and
    // its bounds.
    const std::string text = sylvo_test::stream_text([&](FILE* f) { SD_valueblock_write(t.get(), "Parameter", f); });
    EXPECT_EQ(text,
              "Parameter {\n"
              "IValue 1 a { 12, 0, 100 }\n"
              "FValue 2 v { 0, 0, 1 }\n"
              "FValue 1 v { 0, 0, 1 }\n"
              "Range 1 r  0.25, 0.5,\"id\", 0, 1\n"
              "}\n\n");

    // substr(10) drops "Parameter " so that the reader starts at the opening brace. Writing the
    // table it reads back must give the same text again.
    TablePtr back(read_block(text.substr(10)));
    ASSERT_TRUE(back);
    EXPECT_EQ((std::vector<int>{1, 2, 1, 1}), counts(back.get()));
    EXPECT_EQ(SD_valuetable_find(back.get(), "a")->param.i.value, 12);
    EXPECT_FLOAT_EQ(SD_valuetable_find(back.get(), "r")->param.r.end, 0.5f);
    // Entries rebuilt by the reader must carry their own byte offset and the standard owner flags,
    // the same as entries built in memory.
    for (int i = 0; i < back->count; i++) {
        const SD_Value& x = back->items[i];
        const int32_t offset = x.type == SD_VALUE_IVALUE ? x.param.i.offset
                               : x.type == SD_VALUE_RANGE ? x.param.r.offset
                                                          : x.param.f.offset;
        const int16_t flags = x.type == SD_VALUE_IVALUE ? x.param.i.owner_flags
                              : x.type == SD_VALUE_RANGE ? x.param.r.owner_flags
                                                         : x.param.f.owner_flags;
        EXPECT_EQ(offset, offset_in(back.get(), &x));
        EXPECT_EQ(flags, SD_VALUE_OWNER_FLAGS);
    }
    EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { SD_valueblock_write(back.get(), "Parameter", f); }), text);
    model_read_version_number = saved_version;
}

TEST(ScriptValue, BadValueBlocksAreRejectedWhole)
{
    struct Case {
        const char* what;
        std::string text;
        const char* out;
        const char* err;
    };
    // Brace errors are printed to stdout, while a line that cannot be read is reported on stderr
    // as an unknown command. Every case yields a null table. An array's next line must have the
    // same kind and name and a count lower by one, and counts must be positive and within the
    // array limit.
    const Case cases[] = {
        {"no brace", "IValue 1 a { 1, 0, 2 }\n}", "Line 1: missing '{' !!!\n", ""},
        {"other word", "{\nIValue 1 a { 1, 0, 2 }\nFloat 1 b 3\n}", "", "Line 3: unknown command:  Float\n"},
        {"no end", "{\nIValue 1 a { 1, 0, 2 }", "\nLine 3: missing '}' !!!\n", ""},
        {"array cut short", "{\nFValue 3 v 1\nFValue 2 v 1\n}", "}\nLine 4: missing '}' !!!\n", ""},
        {"count out of step", "{\nFValue 2 v 1\nFValue 2 v 1\n}", "", "Line 3: unknown command:  FValue\n"},
        {"element of another kind", "{\nRange 2 r 0, 1\nFValue 1 r 1\n}", "", "Line 3: unknown command:  FValue\n"},
        {"element of another name", "{\nFValue 2 v 1\nFValue 1 w 1\n}", "", "Line 3: unknown command:  FValue\n"},
        {"count zero", "{\nFValue 0 v 1\n}", "", "Line 2: unknown command:  FValue\n"},
        {"count negative", "{\nFValue -2 v 1\n}", "", "Line 2: unknown command:  FValue\n"},
        {"count absurd", "{\nIValue 40000 v 1\n}", "", "Line 2: unknown command:  IValue\n"},
        {"name too long", "{\nIValue 1 abcdefghijklmnopqrst 1\n}", "", "Line 2: unknown command:  IValue\n"},
        {"bad formula", "{\nRange 1 r 0, 1, \"sin x\", 0, 1\n}", "",
         "Parsing Function ERROR: ->x Line 2: unknown command:  Range\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out, err;
        SD_ValueTable* t = read_block(c.text, &out, &err);
        EXPECT_EQ(t, nullptr);
        SD_valuetable_free(t);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
    // A 19-character name is the longest that fits.
    TablePtr ok(read_block("{\nIValue 1 abcdefghijklmnopqrs 1\n}"));
    ASSERT_TRUE(ok);
    EXPECT_STREQ(ok->items[0].name, "abcdefghijklmnopqrs");
}

TEST(ScriptValue, ForeachSpreadAndTakeSettings)
{
    TablePtr t(SD_valuetable_new());
    add(t.get(), "i", SD_VALUE_IVALUE);
    SD_Value* v = add(t.get(), "v", SD_VALUE_FVALUE, 3);
    add(t.get(), "r", SD_VALUE_RANGE);
    int seen = 0;
    auto count_fn = [](void*, void* user) { ++*static_cast<int*>(user); };
    // With entries i, v×3 and r, foreach returns the table's count of 5, while the callback runs
    // only for the entries the mask selects: 3 for 0x20 and 2 for 0x50.
    EXPECT_EQ(SD_valuetable_foreach(t.get(), count_fn, 0x20, &seen), 5);
    EXPECT_EQ(seen, 3);
    seen = 0;
    SD_valuetable_foreach(t.get(), count_fn, 0x50, &seen);
    EXPECT_EQ(seen, 2);

    v = SD_valuetable_find(t.get(), "v");
    v[0].param.f.max = 9;
    SD_fvalue_set(&v[0].param.f, 7);
    // Spread copies the first array element's value and bounds to the rest, so v[2] takes 7 and
    // max 9.
    SD_valuetable_spread(t.get());
    EXPECT_FLOAT_EQ(v[2].param.f.value, 7);
    EXPECT_FLOAT_EQ(v[2].param.f.max, 9);

    // Taking settings widens the bounds around the own value.
    TablePtr other(SD_valuetable_copy(t.get()));
    SD_Value* ov = SD_valuetable_find(other.get(), "v");
    ov[1].param.f.min = 0;
    ov[1].param.f.max = 1;
    // ov[1] holds the spread value 7 while its bounds are narrowed to [0, 1]. Taking settings from
    // t restores max 9, so the value lies inside its bounds again.
    SD_valuetable_take_settings(other.get(), t.get());
    EXPECT_FLOAT_EQ(ov[1].param.f.max, 9);
}

TEST(ScriptValue, InterpolatesOverKeyTablesOfTheSameLayout)
{
    TablePtr k0(SD_valuetable_new());
    TablePtr k1(SD_valuetable_new());
    for (SD_ValueTable* t : {k0.get(), k1.get()}) {
        add(t, "i", SD_VALUE_IVALUE);
        add(t, "f", SD_VALUE_FVALUE);
        add(t, "r", SD_VALUE_RANGE);
    }
    SD_ivalue_set(&SD_valuetable_find(k1.get(), "i")->param.i, 50);
    SD_fvalue_set(&SD_valuetable_find(k1.get(), "f")->param.f, 1);
    SD_range_set(&SD_valuetable_find(k1.get(), "r")->param.r, 1, 0.5f);

    TablePtr work(SD_valuetable_copy(k0.get()));
    SD_ValueTable* keys[2] = {k0.get(), k1.get()};
    const float times[2] = {0, 1};
    // Five samples are taken over keys at times 0 and 1. Sample 4 is the last one and matches k1
    // exactly, and sample 0 matches k0's defaults of 10 and 0.
    ASSERT_EQ(SD_valuetable_interpolate(work.get(), keys, times, 2, 5, 0), 1);
    SD_valuetable_set_sample(work.get(), 4);
    EXPECT_EQ(SD_valuetable_find(work.get(), "i")->param.i.value, 50);
    EXPECT_FLOAT_EQ(SD_valuetable_find(work.get(), "f")->param.f.value, 1);
    EXPECT_FLOAT_EQ(SD_valuetable_find(work.get(), "r")->param.r.end, 0.5f);
    SD_valuetable_set_sample(work.get(), 0);
    EXPECT_EQ(SD_valuetable_find(work.get(), "i")->param.i.value, 10);
    EXPECT_FLOAT_EQ(SD_valuetable_find(work.get(), "f")->param.f.value, 0);

    // A key whose table differs in layout makes the interpolation fail.
    TablePtr odd(SD_valuetable_new());
    // Same name but a different type and entry count from k0's layout, which is enough to make the
    // interpolation return 0.
    add(odd.get(), "i", SD_VALUE_FVALUE);
    SD_ValueTable* bad[2] = {k0.get(), odd.get()};
    EXPECT_EQ(SD_valuetable_interpolate(work.get(), bad, times, 2, 5, 0), 0);
}

// A new table has capacity 1. Growth adds the request plus five: 1 + 1 + 5 = 7 on the first
// append, then 7 + 1 + 5 = 13 once count + n reaches 7.
TEST(ScriptValue, StorageGrowsByTheRequestPlusFive)
{
    TablePtr t(SD_valuetable_new());
    struct Step {
        int n, count, capacity;
    };
    // Grows whenever count + n reaches the capacity.
    for (const Step s : {Step{1, 1, 7}, Step{3, 4, 7}, Step{2, 6, 7}, Step{1, 7, 13}}) {
        ASSERT_NE(SD_valuetable_append(t.get(), s.n), nullptr);
        EXPECT_EQ(t->count, s.count);
        EXPECT_EQ(t->capacity, s.capacity);
    }
}
