/*
 * Implements the typed parameter entries (IValue, FValue, Range) that Script programs read, the
 * growable tables that hold them, the global symbol table, and a brace-delimited text block
 * format. An entry is tagged by type and holds one parameter in a union; the value_param_*
 * switches free, initialise and re-own it by that tag. Every parameter's owner is its table's
 * items array, so any realloc or memmove of items is followed by re-owning. An array is a run of
 * consecutive entries with one name and kind, whose count fields go down to 1 from the first
 * element. Tables merge by name and count, hand over settings by position, and are written and
 * read as "Kind count name ..." lines.
 */
#include "model/script_value.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "model/value_line.h"
#include "model/param_follow.h"
#include "model/script_compile.h"
#include "report/report.h"
#include "runtime/formula.h"
#include "runtime/memory.h"
#include "runtime/text_reader.h"

namespace {

// Script defaults of each type.
const IValue k_default_ivalue = SD_ivalue_default(10, 0, 100);
// Used by SD_value_set_type as the starting parameter of a newly typed entry.
const FValue k_default_fvalue = SD_fvalue_default(0, 0, 1, 2);
const Range k_default_range = SD_range_default(0, 0, 0, 1);

// Releases the dynamic parts of an entry's parameter.
void value_param_free(SD_Value* e)
{
    switch (e->type) {
    case SD_VALUE_IVALUE: SD_ivalue_free(&e->param.i); break;
    case SD_VALUE_FVALUE: SD_fvalue_free(&e->param.f); break;
    case SD_VALUE_RANGE: SD_range_free(&e->param.r); break;
    default: break;
    }
}

void value_param_init(SD_Value* e, void* owner)
{
    switch (e->type) {
    case SD_VALUE_IVALUE: SD_ivalue_init(&e->param.i, owner, SD_VALUE_OWNER_FLAGS); break;
    case SD_VALUE_FVALUE: SD_fvalue_init(&e->param.f, owner, SD_VALUE_OWNER_FLAGS); break;
    case SD_VALUE_RANGE: SD_range_init(&e->param.r, owner, SD_VALUE_OWNER_FLAGS); break;
    default: break;
    }
}

void value_param_set_owner(SD_Value* e, void* owner)
{
    switch (e->type) {
    case SD_VALUE_IVALUE: SD_ivalue_set_owner(&e->param.i, owner); break;
    case SD_VALUE_FVALUE: SD_fvalue_set_owner(&e->param.f, owner); break;
    case SD_VALUE_RANGE: SD_range_set_owner(&e->param.r, owner); break;
    default: break;
    }
}

// Needed after items moves, because each parameter stores the items base as its owner.
void reown_all(SD_ValueTable* t, int from)
{
    for (int i = from; i < t->count; i++)
        if (t->items[i].active)
            value_param_set_owner(&t->items[i], t->items);
}

// Makes room for `extra` more entries: grows by extra + 5 when count + extra
// reaches the capacity. 0 (table unchanged) on failure.
int table_reserve(SD_ValueTable* t, int extra)
{
    // Rejects a negative extra, a capacity + extra + 5 that would pass INT_MAX, and a count
    // already above capacity.
    if (extra < 0 || t->capacity > INT_MAX - extra - 5 || t->count > t->capacity)
        return 0;
    // Growth happens even when count + extra equals capacity. For example, with capacity 1, count
    // 0 and extra 1 the table grows to capacity 7.
    if (t->count + extra < t->capacity)
        return 1;
    int capacity = t->capacity + extra + 5;
    if (static_cast<size_t>(capacity) > SIZE_MAX / sizeof(SD_Value))
        return 0;
    auto* items = static_cast<SD_Value*>(Mem_realloc(t->items, capacity * sizeof(SD_Value)));
    if (!items)
        return 0;
    // The new tail is zeroed so that unused slots read as inactive entries of type 0.
    std::memset(items + t->count, 0, (capacity - t->count) * sizeof(SD_Value));
    t->items = items;
    t->capacity = capacity;
    // Realloc may have moved items, so every owner is re-pointed.
    reown_all(t, 0);
    return 1;
}

// Without a shape function the value passes through SF_identity.
float shaped(SD_ShapeFn fn, SF_func* formula, double x)
{
    return static_cast<float>(fn ? fn(x, formula) : SF_identity(x));
}

} // namespace

int SD_value_name_fits(const char* name)
{
    // Null fits, and a name fits only if it is strictly shorter than the buffer, which leaves room
    // for the terminator.
    return !name || std::strlen(name) < static_cast<size_t>(SD_VALUE_NAME_SIZE);
}

// ---- entries ---------------------------------------------------------------

void SD_value_clear(SD_Value* e)
{
    if (e)
        std::memset(e, 0, sizeof *e);
}

void SD_value_set_type(SD_Value* e, int type)
{
    if (!e)
        return;
    // Old owned parts are not freed here, so callers free them first. For IValue, FValue and Range
    // the parameter restarts from the default and is then cleared; other types leave the parameter
    // as it was.
    e->type = static_cast<int16_t>(type);
    switch (type) {
    case SD_VALUE_IVALUE:
        e->param.i = k_default_ivalue;
        SD_ivalue_clear(&e->param.i);
        break;
    case SD_VALUE_FVALUE:
        e->param.f = k_default_fvalue;
        SD_fvalue_clear(&e->param.f);
        break;
    case SD_VALUE_RANGE:
        e->param.r = k_default_range;
        SD_range_clear(&e->param.r);
        break;
    default: break;
    }
}

int SD_value_type(const SD_Value* e) { return e ? e->type : 0; }
char* SD_value_name(SD_Value* e) { return e ? e->name : nullptr; }

int SD_value_set_name(SD_Value* e, const char* name)
{
    // A name that is too long returns 0 and leaves the old name; null empties it.
    if (!e || !SD_value_name_fits(name))
        return 0;
    if (!name)
        e->name[0] = '\0';
    else
        std::strcpy(e->name, name);
    return 1;
}

float SD_value_current(const SD_Value* e) { return e ? e->current : 0.0f; }

void SD_value_set_current(SD_Value* e, float x)
{
    if (e)
        e->current = x;
}

void SD_value_assign(SD_Value* e, float x, float y)
{
    if (!e)
        return;
    switch (e->type) {
    // The integer kind rounds x through model_int_from_float; only Range uses y. current is set to
    // x for every type.
    case SD_VALUE_IVALUE: SD_ivalue_set(&e->param.i, model_int_from_float(x)); break;
    case SD_VALUE_FVALUE: SD_fvalue_set(&e->param.f, x); break;
    case SD_VALUE_RANGE: SD_range_set(&e->param.r, x, y); break;
    default: break;
    }
    e->current = x;
}

void SD_value_set_goal(SD_Value* e, float x, float y)
{
    if (!e)
        return;
    // The follower rests where the value is now and heads for x (and y).
    switch (e->type) {
    case SD_VALUE_IVALUE: {
        IValue* v = &e->param.i;
        SD_ivalue_rebase(v, SD_position_int(v->value, v->min, v->max));
        SD_ivalue_set_goal(v, SD_position_int(model_int_from_float(x), v->min, v->max));
        break;
    }
    case SD_VALUE_FVALUE: {
        FValue* v = &e->param.f;
        SD_fvalue_rebase(v, SD_position_float(v->value, v->min, v->max));
        SD_fvalue_set_goal(v, SD_position_float(x, v->min, v->max));
        break;
    }
    case SD_VALUE_RANGE: {
        Range* r = &e->param.r;
        SD_range_rebase(r, SD_position_float(r->begin, r->begin_min, r->begin_max),
                        SD_position_float(r->end, r->end_min, r->end_max));
        SD_range_set_goal(r, SD_position_float(x, r->begin_min, r->begin_max),
                          SD_position_float(y, r->end_min, r->end_max));
        break;
    }
    default: break;
    }
}

float SD_value_normalized(const SD_Value* e)
{
    if (!e)
        return 0.0f;
    // The result is current's place between min and max; for example, an FValue with min 0, max 2
    // and current 0.5 gives 0.25. Range uses only the begin bounds, and untyped entries return
    // current unchanged.
    switch (e->type) {
    case SD_VALUE_IVALUE:
        return (e->current - static_cast<float>(e->param.i.min)) /
               static_cast<float>(e->param.i.max - e->param.i.min);
    case SD_VALUE_FVALUE:
        return (e->current - e->param.f.min) / (e->param.f.max - e->param.f.min);
    case SD_VALUE_RANGE:
        return (e->current - e->param.r.begin_min) / (e->param.r.begin_max - e->param.r.begin_min);
    default:
        return e->current;
    }
}

int SD_value_copy_settings(SD_Value* dst, const SD_Value* src)
{
    if (!dst || !src)
        return 0;
    // dst now holds a parameter of src's kind and must say so.
    dst->type = src->type;
    // Range copies everything through SD_range_copy; other types report 1 without copying.
    switch (src->type) {
    case SD_VALUE_IVALUE: return SD_ivalue_copy_settings(&dst->param.i, &src->param.i);
    case SD_VALUE_FVALUE: return SD_fvalue_copy_settings(&dst->param.f, &src->param.f);
    case SD_VALUE_RANGE: return SD_range_copy(&dst->param.r, &src->param.r);
    default: return 1;
    }
}

void SD_value_copy_followers(SD_Value* dst, const SD_Value* src)
{
    if (!dst || !src)
        return;
    // The follower fields are copied as they are and are not duplicated.
    switch (src->type) {
    case SD_VALUE_IVALUE: dst->param.i.follower = src->param.i.follower; break;
    case SD_VALUE_FVALUE: dst->param.f.follower = src->param.f.follower; break;
    case SD_VALUE_RANGE:
        dst->param.r.begin_follower = src->param.r.begin_follower;
        dst->param.r.end_follower = src->param.r.end_follower;
        dst->param.r.settings_follower = src->param.r.settings_follower;
        break;
    default: break;
    }
}

int SD_value_take_settings(SD_Value* dst, SD_Value* src)
{
    // Only same-typed entries qualify. An IValue returns 1 without taking anything.
    if (!dst || !src || dst->type != src->type)
        return 0;
    switch (src->type) {
    case SD_VALUE_FVALUE: return SD_fvalue_adopt(&dst->param.f, &src->param.f);
    case SD_VALUE_RANGE: return SD_range_take_settings(&dst->param.r, &src->param.r);
    default: return 1;
    }
}

// ---- tables ----------------------------------------------------------------

SD_ValueTable* SD_valuetable_new()
{
    auto* t = static_cast<SD_ValueTable*>(Mem_calloc(1, sizeof(SD_ValueTable)));
    if (!t)
        return nullptr;
    // A new table has room for one entry and holds none.
    t->items = static_cast<SD_Value*>(Mem_calloc(1, sizeof(SD_Value)));
    if (!t->items) {
        Mem_free(t);
        return nullptr;
    }
    t->capacity = 1;
    return t;
}

void SD_valuetable_free(SD_ValueTable* t)
{
    if (!t)
        return;
    for (int i = 0; i < t->count; i++)
        if (t->items[i].active)
            value_param_free(&t->items[i]);
    Mem_free(t->items);
    Mem_free(t);
}

SD_ValueTable* SD_valuetable_copy(const SD_ValueTable* t)
{
    if (!t)
        return nullptr;
    auto* c = static_cast<SD_ValueTable*>(Mem_calloc(1, sizeof(SD_ValueTable)));
    if (!c)
        return nullptr;
    // A source with capacity 0 still gets a one-entry array.
    int capacity = t->capacity > 0 ? t->capacity : 1;
    c->items = static_cast<SD_Value*>(Mem_calloc(capacity, sizeof(SD_Value)));
    if (!c->items) {
        Mem_free(c);
        return nullptr;
    }
    c->capacity = capacity;
    for (int i = 0; i < t->count; i++) {
        const SD_Value* s = &t->items[i];
        SD_Value* d = &c->items[i];
        // count follows the entries handled so far, so a failure frees only those. Inactive
        // entries stay zero from calloc.
        c->count = i + 1;
        if (!s->active)
            continue;
        // Start from the plain fields; every owned part is made anew below.
        std::memcpy(d, s, sizeof *d);
        switch (s->type) {
        // The pointers copied from s are cleared so that copy_settings builds the copy's own parts
        // instead of sharing s's.
        case SD_VALUE_IVALUE: SD_ivalue_clear(&d->param.i); break;
        case SD_VALUE_FVALUE: SD_fvalue_clear(&d->param.f); break;
        case SD_VALUE_RANGE: SD_range_clear(&d->param.r); break;
        default: break;
        }
        if (!SD_value_copy_settings(d, s)) {
            SD_valuetable_free(c);
            return nullptr;
        }
        SD_value_copy_followers(d, s);
        // The owner is the copy's items, not the source's.
        value_param_set_owner(d, c->items);
    }
    c->count = t->count;
    return c;
}

SD_Value* SD_valuetable_append(SD_ValueTable* t, int n)
{
    // Sizes run from 1 to SD_VALUE_ARRAY_MAX. The returned pointer stays valid only until the next
    // reserve, since growth can move items.
    if (!t || n < 1 || n > SD_VALUE_ARRAY_MAX)
        return nullptr;
    if (!table_reserve(t, n))
        return nullptr;
    SD_Value* first = &t->items[t->count];
    for (int k = 0; k < n; k++) {
        SD_Value* e = first + k;
        SD_value_clear(e);
        e->active = 1;
        // Counts go down along the run, so n 3 gives 3, 2 and 1. Entries stay type 0 until
        // set_type.
        e->count = static_cast<int16_t>(n - k);
    }
    t->count += n;
    return first;
}

void SD_valuetable_set_type(SD_ValueTable* t, SD_Value* e, int type)
{
    if (!t || !e)
        return;
    // The whole run from e is retyped, cut at the table's end. For example, count 3 at index 8 of
    // a 10-entry table retypes 2 entries.
    int n = e->count > 0 ? e->count : 1;
    int index = static_cast<int>(e - t->items);
    if (index < 0 || index >= t->count)
        return;
    if (n > t->count - index)
        n = t->count - index;
    for (int k = 0; k < n; k++) {
        SD_Value* x = e + k;
        value_param_free(x);
        SD_value_set_type(x, type);
        value_param_init(x, t->items);
    }
}

void SD_valuetable_reown(SD_ValueTable* t, SD_Value* e)
{
    if (t && e)
        value_param_set_owner(e, t->items);
}

SD_Value* SD_valuetable_resize(SD_ValueTable* t, SD_Value* e, int n)
{
    // Only growth changes anything; an n at or below the current run length returns e as it is.
    if (!t || !e || n > SD_VALUE_ARRAY_MAX)
        return nullptr;
    int index = static_cast<int>(e - t->items);
    if (index < 0 || index >= t->count)
        return nullptr;
    int old = e->count > 0 ? e->count : 1;
    if (old > t->count - index)
        old = t->count - index;
    if (n <= old)
        return e;
    int extra = n - old;
    if (!table_reserve(t, extra))
        return nullptr;
    // e is taken again because the reserve may have moved items.
    e = &t->items[index];
    int behind = index + old;
    // Entries after the run shift right by extra. For example, a run at index 2 of length 2 grown
    // to 4 in a 6-entry table moves entries 4–5 to 6–7, and the new entries 4–5 copy entry 3.
    std::memmove(&t->items[behind + extra], &t->items[behind],
                 (t->count - behind) * sizeof(SD_Value));
    t->count += extra;
    const SD_Value* last = &t->items[behind - 1];
    for (int k = 0; k < extra; k++) {
        SD_Value* x = &t->items[behind + k];
        SD_value_clear(x);
        std::memcpy(x->name, e->name, sizeof x->name);
        SD_value_set_type(x, last->type);
        value_param_init(x, t->items);
        SD_value_copy_settings(x, last);
        SD_value_copy_followers(x, last);
        x->active = 1;
    }
    // The memmove shifted entries, so every owner is re-pointed, not only those of the new
    // entries.
    reown_all(t, 0);
    // The whole run is renumbered n down to 1, including the old elements.
    for (int k = 0; k < n; k++)
        e[k].count = static_cast<int16_t>(n - k);
    return e;
}

SD_Value* SD_valuetable_find(const SD_ValueTable* t, const char* name)
{
    if (!t || !name)
        return nullptr;
    // Returns the first active entry with that name; for an array written in a row, that is its
    // first element.
    for (int i = 0; i < t->count; i++)
        if (t->items[i].active && std::strcmp(t->items[i].name, name) == 0)
            return &t->items[i];
    return nullptr;
}

SD_Value* SD_valuetable_find_group(const SD_ValueTable* t, const char* name, int count)
{
    if (!t || !name)
        return nullptr;
    for (int i = 0; i < t->count; i++) {
        SD_Value* e = &t->items[i];
        // Matching on count picks the element with that many entries left in its run. For example,
        // for a 3-run "a" (counts 3, 2, 1) asked for count 2, it returns the second element.
        if (e->active && e->count == count && std::strcmp(e->name, name) == 0)
            return e;
    }
    return nullptr;
}

void SD_valuetable_merge(SD_ValueTable* dst, const SD_ValueTable* src)
{
    if (!dst || !src)
        return;
    for (int i = 0; i < dst->count; i++) {
        SD_Value* d = &dst->items[i];
        if (!d->active)
            continue;
        // Elements pair up by name and remaining count. For example, if dst has run "a" of 3 and
        // src has run "a" of 2, dst's last two elements take src's values and its first element
        // keeps its own.
        const SD_Value* s = SD_valuetable_find_group(src, d->name, d->count);
        // Entries whose match has another kind keep their own value.
        if (!s || s->type != d->type)
            continue;
        value_param_free(d);
        if (!SD_value_copy_settings(d, s)) {
            // The clone failed: keep a plain default rather than shared parts.
            SD_value_set_type(d, d->type);
        }
        SD_value_copy_followers(d, s);
        value_param_set_owner(d, dst->items);
    }
}

void SD_valuetable_refresh(SD_ValueTable* t)
{
    if (!t)
        return;
    for (int i = 0; i < t->count; i++) {
        SD_Value* e = &t->items[i];
        if (!e->active)
            continue;
        switch (e->type) {
        // current is resynced from the parameter: the value for IValue and FValue, and the shaped
        // begin for Range.
        case SD_VALUE_IVALUE: e->current = static_cast<float>(e->param.i.value); break;
        case SD_VALUE_FVALUE: e->current = e->param.f.value; break;
        case SD_VALUE_RANGE:
            e->current = shaped(e->param.r.func, e->param.r.formula, e->param.r.begin);
            break;
        default: break;
        }
    }
}

void SD_values_step(SD_ValueTable* t, int n, int i)
{
    if (!t)
        return;
    for (int k = 0; k < t->count; k++) {
        SD_Value* e = &t->items[k];
        if (!e->active || e->type != SD_VALUE_RANGE)
            continue;
        const Range* r = &e->param.r;
        // Range entries step from begin towards end. For example, begin 0, end 1, n 4 and i 3 give
        // x = 0 + 1/4 · 2 = 0.5, and i 1 gives begin.
        double x = r->begin + (r->end - r->begin) / static_cast<double>(n) * (i - 1);
        e->current = shaped(r->func, r->formula, x);
    }
}

int SD_valuetable_foreach(SD_ValueTable* t, SD_ValueParamFn fn, int flags, void* user)
{
    if (!t || !fn)
        return 0;
    int scanned = 0;
    for (int i = 0; i < t->count; i++) {
        SD_Value* e = &t->items[i];
        scanned++;
        if (!e->active)
            continue;
        // The flags select kinds by bit: 0x10 IValue, 0x20 FValue and 0x40 Range.
        int bit = e->type == SD_VALUE_IVALUE ? 0x10
                  : e->type == SD_VALUE_FVALUE ? 0x20
                  : e->type == SD_VALUE_RANGE  ? 0x40
                                               : 0;
        if (bit & flags)
            fn(&e->param, user);
    }
    // The count includes inactive entries, so it always equals t->count.
    return scanned;
}

void SD_valuetable_spread(SD_ValueTable* t)
{
    if (!t)
        return;
    int i = 0;
    while (i < t->count) {
        SD_Value* first = &t->items[i];
        // The run length comes from the first element's count and is cut at the table's end.
        int n = first->count > 0 ? first->count : 1;
        if (n > t->count - i)
            n = t->count - i;
        if (first->active && n > 1) {
            for (int k = 1; k < n; k++) {
                SD_Value* x = first + k;
                value_param_free(x);
                // Later elements take the first element's settings; if a clone fails, the element
                // falls back to a plain default.
                if (!SD_value_copy_settings(x, first))
                    SD_value_set_type(x, x->type);
                value_param_set_owner(x, t->items);
            }
        }
        i += n;
    }
}

void SD_valuetable_take_settings(SD_ValueTable* dst, SD_ValueTable* src)
{
    if (!dst || !src)
        return;
    // Pairs by position up to the shorter table; SD_value_take_settings skips entries whose types
    // differ.
    for (int i = 0; i < src->count && i < dst->count; i++)
        SD_value_take_settings(&dst->items[i], &src->items[i]);
}

int SD_valuetable_interpolate(SD_ValueTable* t, SD_ValueTable* const* keys, const float* times,
                              int count, int n, int clamp)
{
    if (!t || !keys || count < 1)
        return 0;
    // Scratch room for one owner pointer per key.
    std::string owners_storage(count * sizeof(void*), '\0');
    auto** owners = reinterpret_cast<void**>(owners_storage.data());
    int ok = 1;
    for (int i = 0; i < t->count; i++) {
        SD_Value* e = &t->items[i];
        if (!e->active)
            continue;
        bool same_layout = true;
        for (int k = 0; k < count; k++) {
            const SD_ValueTable* key = keys[k];
            // Every key needs entry i with the same type. Otherwise that entry is left as it is
            // and the result becomes 0, while the other entries are still interpolated.
            if (!key || key->count <= i || key->items[i].type != e->type) {
                same_layout = false;
                break;
            }
            owners[k] = key->items;
        }
        if (!same_layout) {
            ok = 0;
            continue;
        }
        switch (e->type) {
        case SD_VALUE_IVALUE:
            // ok goes after && so that each entry is interpolated even after an earlier failure.
            ok = SD_ivalue_interpolate(&e->param.i, owners, times, e->param.i.offset, count, n, clamp) && ok;
            break;
        case SD_VALUE_FVALUE:
            ok = SD_fvalue_interpolate(&e->param.f, owners, times, e->param.f.offset, count, n, clamp) && ok;
            break;
        case SD_VALUE_RANGE:
            ok = SD_range_interpolate(&e->param.r, owners, times, e->param.r.offset, count, n, clamp) && ok;
            break;
        default: break;
        }
    }
    return ok;
}

void SD_valuetable_set_sample(SD_ValueTable* t, int i)
{
    if (!t)
        return;
    for (int k = 0; k < t->count; k++) {
        SD_Value* e = &t->items[k];
        if (!e->active)
            continue;
        switch (e->type) {
        case SD_VALUE_IVALUE: SD_ivalue_set_sample(&e->param.i, i); break;
        case SD_VALUE_FVALUE: SD_fvalue_set_sample(&e->param.f, i); break;
        case SD_VALUE_RANGE: SD_range_set_sample(&e->param.r, i); break;
        default: break;
        }
    }
}

void SD_valuetable_dump(const SD_ValueTable* t)
{
    if (!t)
        return;
    for (int i = 0; i < t->count; i++) {
        const SD_Value* e = &t->items[i];
        if (e->active)
            Report_out("%s: length: %d type: %d\n", e->name, e->count, e->type);
    }
}

// ---- global symbols ----------------------------------------------------------

int SD_globals_set_fvalue(float x, const char* name)
{
    // A global is created on first use and retyped to FValue if it held another kind. It fails on
    // a name that is too long, on a missing global environment or on a failed append.
    if (!name || !SD_value_name_fits(name))
        return 0;
    SD_ScriptEnv* g = SD_script_globals();
    if (!g)
        return 0;
    SD_Value* e = SD_valuetable_find(g->parameters, name);
    if (!e) {
        e = SD_valuetable_append(g->parameters, 1);
        if (!e)
            return 0;
        SD_value_set_name(e, name);
    }
    if (e->type != SD_VALUE_FVALUE)
        SD_valuetable_set_type(g->parameters, e, SD_VALUE_FVALUE);
    SD_fvalue_set(&e->param.f, x);
    e->current = x;
    return 1;
}

int SD_globals_set_function(const char* name, SD_ScriptFn fn, int32_t user)
{
    // The limit here is SD_SCRIPT_NAME_SIZE. An existing node of that name is taken over and made
    // a global function with the new fn and user.
    if (!name || std::strlen(name) >= static_cast<size_t>(SD_SCRIPT_NAME_SIZE))
        return 0;
    SD_ScriptEnv* g = SD_script_globals();
    if (!g)
        return 0;
    SD_ScriptNode* node = SD_scriptnode_find(g->functions, name);
    if (!node) {
        node = SD_scriptnode_append(g->functions);
        if (!node)
            return 0;
        std::strcpy(node->name, name);
    }
    node->type = SD_SN_GLOBAL;
    node->fn = fn;
    node->user = user;
    return 1;
}

// ---- value block -------------------------------------------------------------

int SD_valueblock_write(const SD_ValueTable* t, const char* block_name, FILE* f)
{
    if (!t || !block_name || !f)
        return 0;
    std::fprintf(f, "%s {\n", block_name);
    for (int i = 0; i < t->count; i++) {
        const SD_Value* e = &t->items[i];
        if (!e->active)
            continue;
        switch (e->type) {
        case SD_VALUE_IVALUE:
            // Each active entry is written as "Kind count " followed by the parameter's own
            // writer, so every array element carries its remaining count.
            std::fprintf(f, "IValue %d ", e->count);
            model_write_ivalue(e->name, &e->param.i, f);
            break;
        case SD_VALUE_FVALUE:
            std::fprintf(f, "FValue %d ", e->count);
            model_write_fvalue(e->name, &e->param.f, f);
            break;
        case SD_VALUE_RANGE:
            std::fprintf(f, "Range %d ", e->count);
            model_write_parameter(e->name, &e->param.r, f);
            break;
        default: break;
        }
    }
    std::fputs("}\n\n", f);
    return 1;
}

namespace {

void print_unknown(const char* what)
{
    Report_err("Line %d: unknown command:  %s\n", Text_line_number(), what);
}

} // namespace

SD_ValueTable* SD_valueblock_read()
{
    // A block must begin at '{'; anything else returns null without reading.
    if (Text_char_peek() != '{') {
        Report_out("Line %d: missing '{' !!!\n", Text_line_number());
        return nullptr;
    }
    Text_char_get();
    SD_ValueTable* t = SD_valuetable_new();
    if (!t)
        return nullptr;
    int expected = 0; // elements still owed by the array being read
    std::string array_name;
    int array_type = 0;
    // Reading ends at '}', at end of input or on a reader failure; the check below rejects the
    // last two.
    while (!Text_eof() && !Text_failed() && Text_char_peek() != '}') {
        std::string keyword = Text_word_peek();
        int type = keyword == "IValue"   ? SD_VALUE_IVALUE
                   : keyword == "FValue" ? SD_VALUE_FVALUE
                   : keyword == "Range"  ? SD_VALUE_RANGE
                                         : 0;
        // An unknown keyword aborts the whole block: the table is freed and null is returned.
        if (!type) {
            print_unknown(keyword.empty() ? Text_position() : keyword.c_str());
            SD_valuetable_free(t);
            return nullptr;
        }
        Text_word_get();
        int count = Text_int_get();
        // An array's elements come in a row, counting down to 1.
        bool count_ok = expected > 0 ? count == expected : count >= 1 && count <= SD_VALUE_ARRAY_MAX;
        std::string name = Text_string_get();
        // The elements of an array share its name and kind.
        bool element_ok = expected == 0 || (name == array_name && type == array_type);
        if (!count_ok || !element_ok || !SD_value_name_fits(name.c_str())) {
            print_unknown(keyword.c_str());
            SD_valuetable_free(t);
            return nullptr;
        }
        if (expected == 0) {
            array_name = name;
            array_type = type;
        }
        expected = count - 1;
        SD_Value* e = SD_valuetable_append(t, 1);
        if (!e) {
            SD_valuetable_free(t);
            return nullptr;
        }
        // The type is set while count is still 1 from the append, so only this entry is retyped;
        // the read count is stored afterwards.
        SD_valuetable_set_type(t, e, type);
        e->count = static_cast<int16_t>(count);
        SD_value_set_name(e, name.c_str());
        int ok = 1;
        switch (type) {
        case SD_VALUE_IVALUE: ok = model_read_ivalue(&e->param.i); break;
        case SD_VALUE_FVALUE: ok = model_read_fvalue(&e->param.f); break;
        case SD_VALUE_RANGE: ok = model_read_parameter(&e->param.r); break;
        default: break;
        }
        if (!ok) {
            print_unknown(keyword.c_str());
            SD_valuetable_free(t);
            return nullptr;
        }
    }
    // A missing '}' or an array still owed elements makes the whole block fail.
    if (Text_char_peek() != '}' || expected != 0) {
        Report_out("%s\n", Text_position() ? Text_position() : "");
        Report_out("Line %d: missing '}' !!!\n", Text_line_number());
        SD_valuetable_free(t);
        return nullptr;
    }
    Text_char_get();
    return t;
}
