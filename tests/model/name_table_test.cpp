/*
 * Tests two lookup tables used by the model. SD_NameTable keeps owned name and value texts in
 * slots that grow by four; removal leaves holes that adds reuse, and lookups match the exact,
 * case-sensitive name in slot order. SD_FuncTable lists the formula functions, and its first 33
 * entries are static built-ins that every table points to. kFunctions gives each built-in's name,
 * default value, range and code, plus a double-precision function used as an independent check of
 * the built-in's result. The last test checks, after each kind of change, that the indexed lookups
 * return the same pointer a plain scan would.
 */
#include "model/name_table.h"
#include "runtime/formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One string per slot up to count, the number of slots ever used, with "-" marking a hole, so
// tests see positions as well as names.
std::vector<std::string> names_in_slots(const SD_NameTable* t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t->count; ++i)
        out.push_back(t->names[i] ? t->names[i] : "-");
    return out;
}

TEST(NameTable, SlotsGrowByFourAndHolesAreReused)
{
    SD_NameTable* t = SD_nametable_new();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(SD_nametable_add(t, "a", "1"), 1);
    EXPECT_EQ(t->capacity, 4);
    EXPECT_EQ(t->count, 1);
    for (const char* n : {"b", "c", "d", "e"})
        ASSERT_EQ(SD_nametable_add(t, n, n), 1);
    EXPECT_EQ(t->capacity, 8);
    EXPECT_EQ(t->count, 5);

    // The second remove finds no b and returns 0; the hole stays at slot 1.
    EXPECT_EQ(SD_nametable_remove(t, "b"), 1);
    EXPECT_EQ(SD_nametable_remove(t, "b"), 0);
    EXPECT_EQ(t->count, 5); // count never shrinks
    EXPECT_EQ(SD_nametable_count(t), 4);
    EXPECT_EQ(names_in_slots(t), (std::vector<std::string>{"a", "-", "c", "d", "e"}));

    // add_name fills the hole at slot 1, and find returns "f", so the name also serves as its
    // value.
    ASSERT_EQ(SD_nametable_add_name(t, "f"), 1);
    EXPECT_EQ(names_in_slots(t), (std::vector<std::string>{"a", "f", "c", "d", "e"}));
    EXPECT_STREQ(SD_nametable_find(t, "f"), "f");
    SD_nametable_free(t);
}

TEST(NameTable, LookupReplaceRenameCopyAndClear)
{
    SD_NameTable* t = SD_nametable_new();
    SD_nametable_add(t, "bark", "Brown");
    SD_nametable_add(t, "leaf", nullptr); // a value may be absent
    // A second pair with the same name is allowed and goes to slot 2.
    SD_nametable_add(t, "bark", "DarkBrown");

    EXPECT_STREQ(SD_nametable_find(t, "bark"), "Brown"); // first in slot order
    EXPECT_EQ(SD_nametable_find(t, "leaf"), nullptr);
    EXPECT_EQ(SD_nametable_contains(t, "leaf"), 1);
    EXPECT_EQ(SD_nametable_contains(t, "Bark"), 0); // exact case
    EXPECT_EQ(SD_nametable_find(t, "Bark"), nullptr);

    // Replace gives every pair of that name the new pair; the texts are copies.
    std::string newname = "wood";
    EXPECT_EQ(SD_nametable_replace(t, "bark", newname.c_str(), "Black"), 1);
    // Changing the caller's text after replace leaves the table's names as "wood", which shows the
    // table holds copies.
    newname[0] = 'X';
    EXPECT_EQ(SD_nametable_contains(t, "bark"), 0);
    EXPECT_EQ(names_in_slots(t), (std::vector<std::string>{"wood", "leaf", "wood"}));
    EXPECT_STREQ(t->values[0], "Black");
    EXPECT_STREQ(t->values[2], "Black");

    // Renaming to a table's own text is safe.
    EXPECT_EQ(SD_nametable_rename(t, "leaf", t->names[1]), 1);
    // find returns "blade", not the null that "leaf" gave, so after these renames the pair's value
    // is the new text too.
    EXPECT_EQ(SD_nametable_rename(t, "leaf", "blade"), 1);
    EXPECT_STREQ(SD_nametable_find(t, "blade"), "blade");

    SD_nametable_remove(t, "blade");
    // After blade is removed, the copy has the two wood pairs, and its names are new allocations,
    // not the source's pointers.
    SD_NameTable* c = SD_nametable_copy(t);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(SD_nametable_count(c), 2);
    EXPECT_STREQ(SD_nametable_find(c, "wood"), "Black");
    EXPECT_NE(c->names[0], t->names[0]);

    // A cleared table stays usable: a later add and find work as on a new table.
    SD_nametable_clear(t);
    EXPECT_EQ(SD_nametable_count(t), 0);
    EXPECT_EQ(SD_nametable_find(t, "wood"), nullptr);
    EXPECT_EQ(SD_nametable_add(t, "again", "1"), 1);
    EXPECT_STREQ(SD_nametable_find(t, "again"), "1");
    SD_nametable_free(t);
    SD_nametable_free(c);
    SD_nametable_free(nullptr);
}

TEST(NameTable, TypeNamesInOrderEachItsOwnValue)
{
    SD_NameTable* t = SD_typename_table_create();
    ASSERT_NE(t, nullptr);
    const std::vector<std::string> expected = {"Simple", "Horn",  "Tree",       "Hydra", "PhiBall", "Wreath",
                                               "MetaMesh", "FFD", "HyperPatch", "World", "Leaf",    "Revo",
                                               "Import",   "Prune", "Script",   "Instance"};
    // Sixteen type names in fixed slot order, each with itself as its value.
    EXPECT_EQ(names_in_slots(t), expected);
    for (const auto& n : expected)
        EXPECT_STREQ(SD_nametable_find(t, n.c_str()), n.c_str());
    EXPECT_EQ(SD_nametable_contains(t, "Camera"), 0);
    SD_nametable_free(t);
}

constexpr float kPi = 3.14159274f;

// Fields of one built-in: name, default value, range, formula code, and the reference function
// used to check it.
struct FuncRow {
    const char* name;
    float value, min, max;
    int code;
    double (*expect)(double); // independent expectation at the argument; null: no function
};

double e_sqr(double v) { return v * v; }
double e_phi(double v) { return v * (1 + std::sqrt(5.0)) / 2; }
double e_pi(double v) { return v * 3.1415927410125732; }
double e_rad(double v) { return v * 0.017453293005625408; }
double e_smooth(double v)
{
    double t = v < 0 ? 0 : (v > 1 ? 1 : v);
    return 3 * t * t - 2 * t * t * t;
}
double e_clamp(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// These read the runtime's globals, which the test sets before calling, so the entries must report
// the current state and not values fixed at creation.
double e_chdrn(double) { return SF_chdrn; }
double e_iter(double) { return SF_iter; }
double e_rec(double) { return SF_rec; }
double e_ftime(double) { return SF_scene_time; }
double e_frame(double) { return SF_frame; }
double e_sin(double v) { return std::sin(v); }
double e_cos(double v) { return std::cos(v); }
double e_tan(double v) { return std::tan(v); }
double e_asin(double v) { return std::asin(v); }
double e_acos(double v) { return std::acos(v); }
double e_atan(double v) { return std::atan(v); }
double e_sinh(double v) { return std::sinh(v); }
double e_cosh(double v) { return std::cosh(v); }
double e_tanh(double v) { return std::tanh(v); }
double e_exp(double v) { return std::exp(v); }
double e_log(double v) { return std::log(v); }
double e_sqrt(double v) { return std::sqrt(v); }
double e_ceil(double v) { return std::ceil(v); }
double e_floor(double v) { return std::floor(v); }
double e_abs(double v) { return std::fabs(v); }
double s_abs(double v, SF_func*) { return std::fabs(v); }

// Row i describes slot i of a new table and SD_funcentry_builtin(i); phi, ceil and floor each
// appear twice, with different ranges and codes.
const FuncRow kFunctions[SD_FUNC_BUILTIN_COUNT] = {
    {"id", 0, -200, 200, 3, nullptr},
    {"sin", 0, -kPi, kPi, 3, e_sin},
    {"cos", 0, -kPi, kPi, 3, e_cos},
    {"tan", 0, -kPi, kPi, 3, e_tan},
    {"asin", 0, -1, 1, 3, e_asin},
    {"acos", 0, -1, 1, 3, e_acos},
    {"atan", 0, -1, 1, 3, e_atan},
    {"sinh", 0, -kPi, kPi, 3, e_sinh},
    {"cosh", 0, -kPi, kPi, 3, e_cosh},
    {"tanh", 0, -kPi, kPi, 3, e_tanh},
    {"exp", 0, -1, 1, 3, e_exp},
    {"exp2", 0, -1, 1, 3, e_sqr},
    {"log", 1, 0, 1000, 2, e_log},
    {"sqr", 1, 0, 100, 2, e_sqr},
    {"sqrt", 1, 0, 100, 2, e_sqrt},
    {"ceil", 1, 0, 100, 1, e_ceil},
    {"floor", 1, -1, 1, 3, e_floor},
    {"rndabs", 0, -5, 5, 2, nullptr}, // random: checked apart
    {"rnd", 0, -5, 5, 2, nullptr},
    {"abs", 0, -5, 5, 2, e_abs},
    {"phi", 1, -10, 10, 4, e_phi},
    {"chdrn", 0, 0, 1000, 4, e_chdrn},
    {"iter", 1, 1, 100, 0, e_iter},
    {"rec", 1, -10, 10, 0, e_rec},
    {"ftime", 0, 0, 1, 4, e_ftime},
    {"frame", 0, 0, 1000, 4, e_frame},
    {"phi", 1, 0.899999976f, 1.10000002f, 4, e_phi},
    {"pi", 1, -10, 10, 4, e_pi},
    {"rad", 0, -10, 10, 4, e_rad},
    {"smooth", 0, 0, 1, 3, e_smooth},
    {"ceil", 0, 0, 1, 3, e_ceil},
    {"floor", 0, 0, 1, 3, e_floor},
    {"clamp", 0, 0, 1, 3, e_clamp},
};

TEST(FuncTable, ThirtyThreeBuiltinsWithRangesCodesAndFunctions)
{
    // Distinct non-default values let the state-reading entries be told apart; they are reset at
    // the end so later tests see 0 and 1 again.
    SF_chdrn = 7;
    SF_iter = 3;
    SF_rec = 2;
    SF_scene_time = 0.25;
    SF_frame = 12;
    SD_FuncTable* t = SD_functable_create();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->count, SD_FUNC_BUILTIN_COUNT);
    for (int i = 0; i < SD_FUNC_BUILTIN_COUNT; ++i) {
        const FuncRow& r = kFunctions[i];
        SCOPED_TRACE(std::to_string(i) + " " + r.name);
        const SD_FuncEntry* e = t->items[i];
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e, SD_funcentry_builtin(i));
        EXPECT_STREQ(e->name, r.name);
        EXPECT_EQ(e->value, r.value);
        EXPECT_EQ(e->min, r.min);
        EXPECT_EQ(e->max, r.max);
        EXPECT_EQ(e->code, r.code);
        // Only the first entry, id, has no function; every other slot must have one, and rows
        // without a reference skip the value check.
        if (i == 0) {
            EXPECT_EQ(e->function, nullptr);
            continue;
        }
        ASSERT_NE(e->function, nullptr);
        if (!r.expect)
            continue;
        for (double v : {-1.5, -0.3, 0.4, 0.75, 2.2}) {
            // Slots 4 and 5 are asin and acos, which have no value outside [-1, 1], and slots 12
            // and 14 are log and sqrt, which have none for negatives. For example, asin at -1.5
            // and log at -0.3 are expected to return 0.
            bool outside = (i == 4 || i == 5) ? std::fabs(v) > 1 : (i == 12 || i == 14) ? v < 0 : false;
            double want = outside ? 0.0 : r.expect(v); // the guarded functions give 0 there
            EXPECT_DOUBLE_EQ(e->function(v, nullptr), want) << "at " << v;
        }
    }
    SF_chdrn = 0;
    SF_iter = 1;
    SF_rec = 1;
    SF_scene_time = 0;
    SF_frame = 0;
    SD_functable_free(t);
}

TEST(FuncTable, RandomEntriesDrawFromTheSharedGenerator)
{
    SD_FuncTable* t = SD_functable_create();
    // Seeding 1 and drawing rndabs then rnd from the table, then reseeding and calling the runtime
    // functions in the same order, must give equal values; rndabs(2) lies in [0, 2] and rnd(2) in
    // [-2, 2].
    SF_random_seed(1);
    double a = SD_functable_find(t, "rndabs")->function(2.0, nullptr);
    double b = SD_functable_find(t, "rnd")->function(2.0, nullptr);
    SF_random_seed(1);
    EXPECT_DOUBLE_EQ(a, SF_rndabs(2.0));
    EXPECT_DOUBLE_EQ(b, SF_rnd(2.0));
    EXPECT_GE(a, 0.0);
    EXPECT_LE(a, 2.0);
    EXPECT_GE(b, -2.0);
    EXPECT_LE(b, 2.0);
    SD_functable_free(t);
}

TEST(FuncTable, LookupsByNameAndFunctionTakeTheFirstMatch)
{
    SD_FuncTable* t = SD_functable_create();
    struct Case {
        const char* name;
        int index; // -1: not found
    };
    // "PHI" and "phi" both reach slot 20 while "Phi" does not. Duplicate names resolve to their
    // first slot (20, 15, 16), and the empty name, a trailing space and null find nothing.
    const Case cases[] = {{"PHI", 20}, {"phi", 20}, {"Phi", -1}, {"ceil", 15}, {"floor", 16},
                          {"clamp", 32}, {"id", 0}, {"", -1}, {"sin ", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SD_FuncEntry* e = SD_functable_find(t, c.name);
        if (c.index < 0)
            EXPECT_EQ(e, nullptr);
        else
            EXPECT_EQ(e, SD_funcentry_builtin(c.index));
    }
    EXPECT_EQ(SD_functable_find(t, nullptr), nullptr);

    // By function: duplicates give the first entry's name; none gives "id".
    EXPECT_STREQ(SD_functable_name(t, SD_funcentry_builtin(30)->function), "ceil");
    EXPECT_STREQ(SD_functable_name(t, SD_funcentry_builtin(26)->function), "phi");
    EXPECT_STREQ(SD_functable_name(t, SD_funcentry_builtin(29)->function), "smooth");
    EXPECT_STREQ(SD_functable_name(t, nullptr), "id");
    // Functions in no slot, such as the parsed-formula evaluator or a local function, give
    // "undefined", as does a null table.
    EXPECT_STREQ(SD_functable_name(t, SF_func_eval), "undefined"); // a parsed formula
    EXPECT_STREQ(SD_functable_name(t, s_abs), "undefined");
    EXPECT_STREQ(SD_functable_name(nullptr, s_abs), "undefined");
    SD_functable_free(t);
}

TEST(FuncTable, EntriesMadeAtRunTime)
{
    SD_FuncTable* t = SD_functable_create();
    // The new table has capacity 36, room for three entries beyond the 33 built-ins.
    EXPECT_EQ(t->capacity, 36);
    ASSERT_EQ(SD_functable_add_function(t, s_abs, "myabs", 1, -2, 2), 1);
    EXPECT_EQ(SD_functable_contains(t, "myabs"), 1);
    SD_FuncEntry* e = SD_functable_find(t, "myabs");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, 1.0f);
    EXPECT_EQ(e->min, -2.0f);
    EXPECT_EQ(e->max, 2.0f);
    // A run-time entry takes its value and range from the arguments.
    EXPECT_EQ(e->code, 3); // from the spare template
    EXPECT_EQ(SD_funcentry_function(e), s_abs);
    EXPECT_STREQ(SD_funcentry_name(e), "myabs");
    EXPECT_STREQ(SD_functable_name(t, s_abs), "myabs");

    // With no function given, the new entry gets the defaults value 0, range -kPi to kPi and code
    // 3; it belongs to no table and is released with std::free.
    SD_FuncEntry* fresh = SD_funcentry_new(nullptr, "blank");
    EXPECT_EQ(fresh->value, 0.0f);
    EXPECT_EQ(fresh->min, -kPi);
    EXPECT_EQ(fresh->max, kPi);
    EXPECT_EQ(fresh->code, 3);
    std::free(fresh);

    // Removing a built-in from a table empties its slot; the entry itself is static.
    EXPECT_EQ(SD_functable_remove_named(t, "sin"), 1);
    EXPECT_EQ(SD_functable_find(t, "sin"), nullptr);
    // e is the run-time entry; removing it by pointer returns 1 once and then 0.
    EXPECT_EQ(SD_functable_remove(t, e), 1);
    EXPECT_EQ(SD_functable_contains(t, "myabs"), 0);
    EXPECT_EQ(SD_functable_remove(t, e), 0); // no longer in the table
    EXPECT_EQ(SD_funcentry_name(nullptr), nullptr);
    EXPECT_EQ(SD_funcentry_function(nullptr), nullptr);

    // The hole of "sin" is reused first.
    ASSERT_EQ(SD_functable_add_function(t, s_abs, "again", 0, 0, 1), 1);
    // Slot 1 is where sin was.
    EXPECT_STREQ(t->items[1]->name, "again");

    // Iteration skips holes.
    int seen = 0;
    for (SD_FuncEntry* it = SD_functable_first(t); it; it = SD_functable_next(t))
        ++seen;
    // 33 built-ins, minus sin, plus myabs, minus myabs, plus again, give 33 live entries.
    EXPECT_EQ(seen, 33);
    SD_functable_free(t);

    // A second table still refers to intact built-ins.
    SD_FuncTable* u = SD_functable_create();
    EXPECT_STREQ(SD_functable_find(u, "sin")->name, "sin");
    SD_functable_free(u);
}

TEST(FuncTable, EntryGivesParameterItsRangeFunctionAndCode)
{
    SD_FuncTable* t = SD_functable_create();
    const SD_FuncEntry* log = SD_functable_find(t, "log");
    FValue f = {};
    f.value = 55;
    f.style = 3;
    // to_fvalue overwrites value with the entry's default 1 (the 55 is lost), copies range,
    // function and code, and leaves style at 3; log applied to e squared gives 2.
    EXPECT_EQ(SD_functable_to_fvalue(log, &f), 1);
    EXPECT_EQ(f.value, 1.0f);
    EXPECT_EQ(f.min, 0.0f);
    EXPECT_EQ(f.max, 1000.0f);
    EXPECT_EQ(f.func, log->function);
    EXPECT_EQ(f.func_code, 2);
    EXPECT_EQ(f.style, 3);
    EXPECT_DOUBLE_EQ(f.func(std::exp(2.0), nullptr), 2.0);

    const SD_FuncEntry* rad = SD_functable_find(t, "rad");
    Range r = {};
    r.begin = 5;
    r.end = 6;
    // to_range sets both ends to the default 0 and gives each end the entry's range -10 to 10; a
    // null entry returns 0.
    EXPECT_EQ(SD_functable_to_range(rad, &r), 1);
    EXPECT_EQ(r.begin, 0.0f);
    EXPECT_EQ(r.end, 0.0f);
    EXPECT_EQ(r.begin_min, -10.0f);
    EXPECT_EQ(r.end_min, -10.0f);
    EXPECT_EQ(r.begin_max, 10.0f);
    EXPECT_EQ(r.end_max, 10.0f);
    EXPECT_EQ(r.func, rad->function);
    EXPECT_EQ(r.func_code, 4);
    EXPECT_EQ(SD_functable_to_fvalue(nullptr, &f), 0);
    SD_functable_free(t);
}

// Lookups go through the table's name index: after every kind of change the
// answer must be a scan's in slot order (first match, holes skipped).
TEST(NameTable, LookupsAnswerAsAScanAfterEveryChange)
{
    SD_NameTable* t = SD_nametable_new();
    ASSERT_NE(t, nullptr);
    // The reference answer: the value of the first live slot with that exact name, as the same
    // pointer.
    auto scan = [t](const char* name) -> const char* {
        for (int i = 0; i < t->count; ++i)
            if (t->names[i] && std::string(t->names[i]) == name)
                return t->values[i];
        return nullptr;
    };
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        for (const char* name : {"a", "b", "c", "dup", "new", "x7", "x99", "gone"}) {
            const char* want = scan(name);
            const char* got = SD_nametable_find(t, name);
            EXPECT_EQ(got, want) << name; // the same text, not only an equal one
            EXPECT_EQ(SD_nametable_contains(t, name), want ? 1 : 0) << name;
        }
    };
    // A hundred pairs first, so the index must follow many growths of the slot array.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(SD_nametable_add(t, ("x" + std::to_string(i)).c_str(), std::to_string(i).c_str()), 1);
    for (const char* n : {"a", "dup", "b", "dup", "c"})
        ASSERT_EQ(SD_nametable_add(t, n, n), 1);
    check("added, a name twice");
    ASSERT_EQ(SD_nametable_remove(t, "dup"), 1);
    check("first of two removed");
    ASSERT_EQ(SD_nametable_add(t, "dup", "refilled"), 1); // takes the first hole
    check("hole refilled");
    ASSERT_EQ(SD_nametable_replace(t, "x7", "new", "seven"), 1);
    ASSERT_EQ(SD_nametable_rename(t, "b", "gone"), 1);
    check("replaced and renamed");
    // The copy must answer the same for the refilled duplicate and for the replaced pair.
    SD_NameTable* c = SD_nametable_copy(t);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(SD_nametable_find(c, "dup"), SD_nametable_find(t, "dup"));
    EXPECT_STREQ(SD_nametable_find(c, "new"), "seven");
    SD_nametable_free(c);
    // After clearing, every lookup must give null, and the first new add must be found again.
    SD_nametable_clear(t);
    check("cleared");
    ASSERT_EQ(SD_nametable_add(t, "a", "again"), 1);
    check("added after clearing");
    SD_nametable_free(t);
}

} // namespace
