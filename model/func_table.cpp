/*
 * Holds the named shaping functions that parameters can use. A table starts with pointers to every
 * built-in entry, and run-time entries can be added to it. Removal nulls a slot without compacting
 * the table, and the lookups here skip null slots. Built-in entries live in static storage and are
 * never freed; run-time entries are freed when removed or when the table is freed. Iteration uses
 * a single cursor shared by all tables, so only one walk can run at a time.
 */
#include "model/name_table.h"
#include "model/slot_table.h"

#include "runtime/formula.h"
#include "runtime/memory.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {


double fn_sin(double v) { return std::sin(v); }
double fn_cos(double v) { return std::cos(v); }
double fn_tan(double v) { return std::tan(v); }
double fn_atan(double v) { return std::atan(v); }
double fn_sinh(double v) { return std::sinh(v); }
double fn_cosh(double v) { return std::cosh(v); }
double fn_tanh(double v) { return std::tanh(v); }
double fn_exp(double v) { return std::exp(v); }
double fn_ceil(double v) { return std::ceil(v); }
double fn_floor(double v) { return std::floor(v); }
double fn_abs(double v) { return std::fabs(v); }
double fn_clamp(double v) { return SF_clamp(0.0, 1.0, v); }

// A function of one double in the shape of a parameter's shaping function.
// One instance per function, so entries sharing a function share the pointer.
template <double (*F)(double)>
double shape(double v, SF_func*)
{
    // F is a template argument, so entries naming the same function share one pointer; the two
    // ceil, floor and phi entries each match by function to whichever comes first.
    return F(v);
}

constexpr float kPi = 3.14159274f;

// The id entry has no function, so SD_functable_name with a null function returns "id" from a
// freshly created table.
const SD_FuncEntry kBuiltinFunctions[SD_FUNC_BUILTIN_COUNT] = {
    {0, -200, 200, nullptr, "id", 3},
    {0, -kPi, kPi, shape<fn_sin>, "sin", 3},
    {0, -kPi, kPi, shape<fn_cos>, "cos", 3},
    {0, -kPi, kPi, shape<fn_tan>, "tan", 3},
    {0, -1, 1, shape<SD_safe_asin>, "asin", 3},
    {0, -1, 1, shape<SD_safe_acos>, "acos", 3},
    {0, -1, 1, shape<fn_atan>, "atan", 3},
    {0, -kPi, kPi, shape<fn_sinh>, "sinh", 3},
    {0, -kPi, kPi, shape<fn_cosh>, "cosh", 3},
    {0, -kPi, kPi, shape<fn_tanh>, "tanh", 3},
    {0, -1, 1, shape<fn_exp>, "exp", 3},
    {0, -1, 1, shape<SF_exp2>, "exp2", 3},
    {1, 0, 1000, shape<SD_safe_log>, "log", 2},
    {1, 0, 100, shape<SF_sqr>, "sqr", 2},
    {1, 0, 100, shape<SD_safe_sqrt>, "sqrt", 2},
    {1, 0, 100, shape<fn_ceil>, "ceil", 1},
    {1, -1, 1, shape<fn_floor>, "floor", 3},
    {0, -5, 5, shape<SF_rndabs>, "rndabs", 2},
    {0, -5, 5, shape<SF_rnd>, "rnd", 2},
    {0, -5, 5, shape<fn_abs>, "abs", 2},
    {1, -10, 10, shape<SF_phi>, "phi", 4},
    {0, 0, 1000, shape<SF_var_chdrn_get>, "chdrn", 4},
    {1, 1, 100, shape<SF_var_iter_get>, "iter", 0},
    {1, -10, 10, shape<SF_var_rec_get>, "rec", 0},
    {0, 0, 1, shape<SF_var_scene_time_get>, "ftime", 4},
    {0, 0, 1000, shape<SF_var_frame_get>, "frame", 4},
    {1, 0.899999976f, 1.10000002f, shape<SF_phi>, "phi", 4},
    {1, -10, 10, shape<SF_pi>, "pi", 4},
    {0, -10, 10, shape<SF_rad>, "rad", 4},
    {0, 0, 1, shape<SF_smooth>, "smooth", 3},
    {0, 0, 1, shape<fn_ceil>, "ceil", 3},
    {0, 0, 1, shape<fn_floor>, "floor", 3},
    {0, 0, 1, shape<fn_clamp>, "clamp", 3},
};

// Entries made at run time start from this template.
const SD_FuncEntry kSpareEntry = {0, -kPi, kPi, nullptr, "", 3};

// A pointer-range test tells the static built-ins, which must never reach Mem_free, from heap
// entries.
bool is_builtin_entry(const SD_FuncEntry* e)
{
    return e >= kBuiltinFunctions && e < kBuiltinFunctions + SD_FUNC_BUILTIN_COUNT;
}

void funcentry_release(SD_FuncEntry* e)
{
    if (e && !is_builtin_entry(e))
        Mem_free(e);
}

// Adds an item to a slot table of entries; 0 when it cannot grow.
int functable_insert(SD_FuncTable* t, SD_FuncEntry* e)
{
    return SD_slots_insert(t->items, t->capacity, t->count, e);
}

// The one cursor shared by every function table.
uint16_t g_functable_cursor = 0;

} // namespace

const SD_FuncEntry* SD_funcentry_builtin(int index)
{
    if (index < 0 || index >= SD_FUNC_BUILTIN_COUNT)
        return nullptr;
    return &kBuiltinFunctions[index];
}

SD_FuncTable* SD_functable_create()
{
    // Zeroed allocation makes the slot array, capacity and count start empty for the first insert.
    auto* t = static_cast<SD_FuncTable*>(Mem_calloc(1, sizeof(SD_FuncTable)));
    if (!t)
        return nullptr;
    for (const SD_FuncEntry& e : kBuiltinFunctions) {
        if (!functable_insert(t, const_cast<SD_FuncEntry*>(&e))) {
            // A partly filled table is freed on failure; the release skips its built-ins.
            SD_functable_free(t);
            return nullptr;
        }
    }
    return t;
}

void SD_functable_free(SD_FuncTable* table)
{
    if (!table)
        return;
    for (int i = 0; i < table->count; ++i)
        funcentry_release(table->items[i]);
    Mem_free(table->items);
    Mem_free(table);
}

SD_FuncEntry* SD_functable_find(const SD_FuncTable* table, const char* name)
{
    if (!table || !name)
        return nullptr;
    // Either spelling finds the first phi entry; the second phi entry is reachable only by
    // iteration or by pointer.
    if (std::strcmp(name, "PHI") == 0)
        name = "phi";
    for (int i = 0; i < table->count; ++i)
        if (table->items[i] && std::strcmp(table->items[i]->name, name) == 0)
            return table->items[i];
    return nullptr;
}

const char* SD_functable_name(const SD_FuncTable* table, SD_ShapeFn function)
{
    if (table)
        for (int i = 0; i < table->count; ++i)
            if (table->items[i] && table->items[i]->function == function)
                return table->items[i]->name;
    // No match, or a null table, gives "undefined" rather than null.
    return "undefined";
}

SD_FuncEntry* SD_functable_first(const SD_FuncTable* table)
{
    // Resetting the shared cursor also restarts any walk in progress on another table.
    g_functable_cursor = 0;
    return SD_functable_next(table);
}

SD_FuncEntry* SD_functable_next(const SD_FuncTable* table)
{
    return table ? SD_slots_next(table->items, table->count, g_functable_cursor) : nullptr;
}

SD_FuncEntry* SD_funcentry_new(SD_ShapeFn function, const char* name)
{
    // The new entry starts as a copy of kSpareEntry, so its range and code have defaults; snprintf
    // truncates a long name to fit and keeps it terminated, and a null name leaves it empty.
    auto* e = static_cast<SD_FuncEntry*>(Mem_malloc(sizeof(SD_FuncEntry)));
    if (!e)
        return nullptr;
    *e = kSpareEntry;
    e->function = function;
    if (name)
        std::snprintf(e->name, sizeof(e->name), "%s", name);
    return e;
}

// Duplicate names are accepted; find then returns the earliest entry with that name.
int SD_functable_add_function(SD_FuncTable* table, SD_ShapeFn function, const char* name, float value,
                              float min, float max)
{
    if (!table)
        return 0;
    SD_FuncEntry* e = SD_funcentry_new(function, name);
    if (!e)
        return 0;
    e->value = value;
    e->min = min;
    e->max = max;
    if (!functable_insert(table, e)) {
        // The table never took the entry, so it is freed here.
        Mem_free(e);
        return 0;
    }
    return 1;
}

// Matches by pointer and nulls the slot without reducing count; a built-in entry only loses its
// slot.
int SD_functable_remove(SD_FuncTable* table, SD_FuncEntry* entry)
{
    if (!table || !entry)
        return 0;
    for (int i = 0; i < table->count; ++i)
        if (table->items[i] == entry) {
            funcentry_release(entry);
            table->items[i] = nullptr;
            return 1;
        }
    return 0;
}

// Only the first entry with the name is removed.
int SD_functable_remove_named(SD_FuncTable* table, const char* name)
{
    if (!table || !name)
        return 0;
    for (int i = 0; i < table->count; ++i)
        if (table->items[i] && std::strcmp(table->items[i]->name, name) == 0) {
            funcentry_release(table->items[i]);
            table->items[i] = nullptr;
            return 1;
        }
    return 0;
}

int SD_functable_contains(const SD_FuncTable* table, const char* name)
{
    if (!table || !name)
        return 0;
    for (int i = 0; i < table->count; ++i)
        if (table->items[i] && std::strcmp(table->items[i]->name, name) == 0)
            return 1;
    return 0;
}

const char* SD_funcentry_name(const SD_FuncEntry* entry)
{
    return entry ? entry->name : nullptr;
}

SD_ShapeFn SD_funcentry_function(const SD_FuncEntry* entry)
{
    return entry ? entry->function : nullptr;
}


int SD_functable_to_fvalue(const SD_FuncEntry* entry, FValue* parameter)
{
    if (!entry || !parameter)
        return 0;
    parameter->value = entry->value;
    parameter->min = entry->min;
    parameter->max = entry->max;
    parameter->func = entry->function;
    parameter->func_code = entry->code;
    return 1;
}

int SD_functable_to_range(const SD_FuncEntry* entry, Range* parameter)
{
    if (!entry || !parameter)
        return 0;
    // Both ends of the range get the entry's value and bounds.
    parameter->begin = parameter->end = entry->value;
    parameter->begin_min = parameter->end_min = entry->min;
    parameter->begin_max = parameter->end_max = entry->max;
    parameter->func = entry->function;
    parameter->func_code = entry->code;
    return 1;
}
