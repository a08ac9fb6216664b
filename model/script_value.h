#pragma once
// The values a Script component's program declares and uses: typed entries
// (IValue, FValue or Range plus the plain number the program reads and
// writes) in growable tables. An array is a run of entries of one name whose
// first element holds the array length in `count`.
#include <cstdint>
#include <cstdio>

#include "model/param.h"

struct SD_ScriptEnv;
struct SD_ScriptNode;

enum {
    SD_VALUE_NONE = 0,
    SD_VALUE_IVALUE = 1,
    SD_VALUE_FVALUE = 2,
    SD_VALUE_RANGE = 5,
};

// Names are at most 19 characters.
constexpr int SD_VALUE_NAME_SIZE = 20;
// `count` is 16 bits wide: no array is longer.
constexpr int SD_VALUE_ARRAY_MAX = 32767;
// Owner flags of every parameter held by a value table.
constexpr int SD_VALUE_OWNER_FLAGS = 0x102;

union SD_ValueParam {
    IValue i;
    FValue f;
    Range r;
};

struct SD_Value {
    int16_t type;  // SD_VALUE_*
    int16_t count; // entries from this one to the end of its array (n .. 1)
    char name[SD_VALUE_NAME_SIZE];
    float current; // the number the program reads and writes
    int16_t active;
    SD_ValueParam param;
};

struct SD_ValueTable {
    int32_t count;
    int32_t capacity;
    SD_Value* items; // parameter owner offsets are measured from here
};

// 1 when name fits an entry's name field.
int SD_value_name_fits(const char* name);

// Entries
void SD_value_clear(SD_Value* e);
void SD_value_set_type(SD_Value* e, int type);
int SD_value_type(const SD_Value* e);
char* SD_value_name(SD_Value* e);
// 0 (name unchanged) for a name of 20 characters or more.
int SD_value_set_name(SD_Value* e, const char* name);
float SD_value_current(const SD_Value* e);
void SD_value_set_current(SD_Value* e, float x);
void SD_value_assign(SD_Value* e, float x, float y);
void SD_value_set_goal(SD_Value* e, float x, float y);
float SD_value_normalized(const SD_Value* e);
int SD_value_copy_settings(SD_Value* dst, const SD_Value* src);
void SD_value_copy_followers(SD_Value* dst, const SD_Value* src);
int SD_value_take_settings(SD_Value* dst, SD_Value* src);

// Tables
SD_ValueTable* SD_valuetable_new();
void SD_valuetable_free(SD_ValueTable* t);
SD_ValueTable* SD_valuetable_copy(const SD_ValueTable* t);
// The first of n new entries (counts n .. 1), or null (table unchanged).
SD_Value* SD_valuetable_append(SD_ValueTable* t, int n);
void SD_valuetable_set_type(SD_ValueTable* t, SD_Value* e, int type);
void SD_valuetable_reown(SD_ValueTable* t, SD_Value* e);
// Grows the array at e to n elements; its new address, or null (unchanged).
SD_Value* SD_valuetable_resize(SD_ValueTable* t, SD_Value* e, int n);
SD_Value* SD_valuetable_find(const SD_ValueTable* t, const char* name);
SD_Value* SD_valuetable_find_group(const SD_ValueTable* t, const char* name, int count);
void SD_valuetable_merge(SD_ValueTable* dst, const SD_ValueTable* src);
void SD_valuetable_refresh(SD_ValueTable* t);
void SD_values_step(SD_ValueTable* t, int n, int i);
typedef void (*SD_ValueParamFn)(void* param, void* user);
int SD_valuetable_foreach(SD_ValueTable* t, SD_ValueParamFn fn, int flags, void* user);
void SD_valuetable_spread(SD_ValueTable* t);
void SD_valuetable_take_settings(SD_ValueTable* dst, SD_ValueTable* src);
int SD_valuetable_interpolate(SD_ValueTable* t, SD_ValueTable* const* keys, const float* times,
                              int count, int n, int clamp);
void SD_valuetable_set_sample(SD_ValueTable* t, int i);
void SD_valuetable_dump(const SD_ValueTable* t);

// Global symbols shared by every program (created on first use).
SD_ScriptEnv* SD_script_globals();
int SD_globals_set_fvalue(float x, const char* name);
typedef float (*SD_ScriptFn)(int32_t user, SD_ScriptEnv* env, SD_ScriptNode* node,
                             float* matrix, void* context);
int SD_globals_set_function(const char* name, SD_ScriptFn fn, int32_t user);

// Value block: the model-file text of a table.
int SD_valueblock_write(const SD_ValueTable* t, const char* block_name, FILE* f);
SD_ValueTable* SD_valueblock_read();
