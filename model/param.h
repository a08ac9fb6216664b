#pragma once
// The animatable value records embedded in component records, nodes,
// primitives and script value tables: an integer (IValue), a float (FValue),
// a begin/end pair (Range) and fixed groups of them.
//
// Records are plain: they live zero-filled inside their owner, are filled
// from static default records and then stamped by their init operation.
// Dynamic parts (sample arrays, formula) follow these rules:
//   clear          forget them without releasing (after a byte copy of the owner)
//   free           release them (the record itself is embedded)
//   copy settings  value, range and a clone of the shaping formula, no samples
//   take settings  another record's range and shaping, keeping the own value
// A byte copy shares the source's dynamic pointers until copy settings or
// clear has replaced them; such a copy must not be freed before that.
//
// Every value knows its byte offset inside its owner and which record of
// its node owns it, so generic code can find the same parameter in any copy.
#include "model/follower.h"

#include <cstdint>

struct SF_func;
struct SD_Samples;
struct SD_HelpTopic;

// Shaping function: the formula evaluator when a formula was parsed, else a
// built-in function of the function table, which ignores the formula.
typedef double (*SD_ShapeFn)(double x, SF_func* f);

// Kind codes stored in the records.
enum {
    SD_KIND_IVALUE = 1,
    SD_KIND_FVALUE = 2,
    SD_KIND_RANGE = 5,
    SD_KIND_TRANSFORM = 7,
    SD_KIND_FLATCURVE = 9,
};

// Owner flags: which record of a node owns a value.
enum {
    SD_OWNER_NODE = 1,
    SD_OWNER_TYPE_RECORD = 2,
    SD_OWNER_PRIMITIVE = 4,
    SD_OWNER_TRANSFORM = 8,
    SD_OWNER_BOUNDS = 16,
    SD_OWNER_QUALITY = 32,
    SD_OWNER_SCRIPT_VALUES = 0x102,
};

// Default interpolation weights; only the first is read, as the key's weight.
extern const float SD_default_weights[3];

struct IValue {
    int32_t value;
    int32_t min;
    int32_t max;
    SD_Samples* samples; // owned
    int32_t offset;      // byte distance from the owner's start
    int16_t kind;        // 1
    int16_t owner_flags;
    float weights[3];
    SD_Follower follower;
    const SD_HelpTopic* help; // topic of the help pages, not owned; null: none
};

struct FValue {
    float value;
    float min;
    float max;
    int32_t style; // carried along, not interpreted
    SD_Samples* samples; // owned
    SF_func* formula;    // owned
    SD_ShapeFn func;
    int16_t func_code;
    int32_t offset;
    int16_t kind; // 2
    int16_t owner_flags;
    float weights[3];
    SD_Follower follower;
    const SD_HelpTopic* help; // topic of the help pages, not owned; null: none
};

struct Range {
    float begin;
    float begin_min;
    float begin_max;
    SD_Samples* begin_samples; // owned
    float begin_weights[3];
    SD_Follower begin_follower;
    float end;
    float end_min;
    float end_max;
    SD_Samples* end_samples; // owned
    float end_weights[3];
    SD_Follower end_follower;
    SF_func* formula; // owned
    SD_ShapeFn func;
    int16_t func_code;
    int32_t offset;
    int16_t kind; // 5
    int16_t owner_flags;
    float default_weights[3]; // copied into the begin and end weights by init
    // Receives every setting given to the begin follower; the model file
    // stores this one. Never stepped.
    SD_Follower settings_follower;
    const SD_HelpTopic* help; // topic of the help pages, not owned; null: none
};

struct SD_FVec3 {
    FValue x, y, z;
};

struct SD_Range3 {
    Range r[3];
};

// Default records as the component records' templates hold them: the value
// and its bounds (a Range's begin and end share them), the default weights,
// function code 3 and the given style code; everything else zero.
IValue SD_ivalue_default(int32_t value, int32_t min, int32_t max);
FValue SD_fvalue_default(float value, float min, float max, int32_t style = 3);
Range SD_range_default(float begin, float end, float min, float max);

// Interpolation arguments shared by every kind: owners holds the same owner
// record in each of count keys, in key order; the parameter of key k lies at
// owners[k] + offset; times are the ascending key times; n the number of
// samples; clamp the tangent clamp flag. A failed sampling keeps the old
// samples.

// IValue
int SD_ivalue_init(IValue* v, void* owner, int flags);
int SD_ivalue2_init(IValue* pair, void* owner, int flags);
int SD_ivalue_set_owner(IValue* v, void* owner);
int SD_ivalue_clear(IValue* v);
int SD_ivalue2_clear(IValue* pair);
int SD_ivalue_free(IValue* v);
int SD_ivalue_clamp(IValue* v);
int SD_ivalue_set(IValue* v, int32_t value);
int SD_ivalue_interpolate(IValue* v, void* const* owners, const float* times, int offset,
                          int count, int n, int clamp);
int SD_ivalue_set_sample(IValue* v, int index);
int SD_ivalue_copy_settings(IValue* dst, const IValue* src);
int SD_ivalue_replace(IValue* dst, const IValue* src);
// Follower positions of an integer: (value + 0.25 - min) / (max - min).
int SD_ivalue_rebase(IValue* v, float p);
int SD_ivalue_update_offset(IValue* v);
int SD_ivalue_set_home(IValue* v, float p);
int SD_ivalue_normalise(IValue* v);

// FValue
int SD_fvalue_init(FValue* v, void* owner, int flags);
int SD_fvalue2_init(FValue* pair, void* owner, int flags);
int SD_fvalue_attach(FValue* v, void* owner, int flags); // init without normalising
int SD_fvalue_set_owner(FValue* v, void* owner);
int SD_fvalue_clear(FValue* v);
int SD_fvalue2_clear(FValue* pair);
int SD_fvalue_free(FValue* v);
int SD_fvalue_clamp(FValue* v);
int SD_fvalue_set(FValue* v, float value);
int SD_fvalue_interpolate(FValue* v, void* const* owners, const float* times, int offset,
                          int count, int n, int clamp);
int SD_fvalue_set_sample(FValue* v, int index);
int SD_fvalue_copy_settings(FValue* dst, const FValue* src);
// dst is a byte copy of src: SD_fvalue_clear and SD_fvalue_copy_settings in
// one step (no samples, src's formula cloned); 0 when the clone failed.
int SD_fvalue_own(FValue* dst, const FValue* src);
int SD_fvalue_replace_settings(FValue* dst, const FValue* src);
int SD_fvalue_copy(FValue* dst, const FValue* src);
int SD_fvalue_take_settings(FValue* dst, FValue* src);
int SD_fvalue_adopt(FValue* dst, FValue* src);
int SD_fvalue_rebase(FValue* v, float p);
int SD_fvalue_update_offset(FValue* v);
int SD_fvalue_set_home(FValue* v, float p);
int SD_fvalue_normalise(FValue* v);

// SD_FVec3 and pairs of them
int SD_fvec3_free(SD_FVec3* v);
int SD_fvec3_clear(SD_FVec3* v);
int SD_fvec3pair_clear(SD_FVec3* pair);
int SD_fvec3_interpolate(SD_FVec3* v, void* const* owners, const float* times, int offset,
                         int count, int n, int clamp);
int SD_fvec3_set_sample(SD_FVec3* v, int index);
int SD_fvec3_adopt(SD_FVec3* dst, SD_FVec3* src);
int SD_fvec3_copy_settings(SD_FVec3* dst, const SD_FVec3* src);
int SD_fvec3_replace_settings(SD_FVec3* dst, const SD_FVec3* src);
int SD_fvec3_copy(SD_FVec3* dst, const SD_FVec3* src);
// The three values as a point, and a point into the three values.
void SD_fvec3_get(float* out, const SD_FVec3& v);
void SD_fvec3_put(SD_FVec3& v, const float* in);

// Range
int SD_range_init(Range* r, void* owner, int flags);
int SD_range_set_owner(Range* r, void* owner);
int SD_range_clear(Range* r);
int SD_range2_clear(Range* pair);
int SD_range_free(Range* r);
int SD_range_clamp(Range* r);
int SD_range_set(Range* r, float begin, float end);
int SD_range_interpolate(Range* r, void* const* owners, const float* times, int offset,
                         int count, int n, int clamp);
int SD_range_set_sample(Range* r, int index);
int SD_range_copy(Range* dst, const Range* src);
int SD_range_copy_checked(Range* dst, const Range* src);
int SD_range_replace(Range* dst, const Range* src);
int SD_range_take_settings(Range* dst, Range* src);
// a: begin position (also given to the settings follower), b: end position.
int SD_range_rebase(Range* r, float a, float b);
int SD_range_update_offset(Range* r);
int SD_range_set_home(Range* r, float a, float b);
int SD_range_normalise(Range* r);

// SD_Range3
int SD_range3_take_settings(SD_Range3* dst, SD_Range3* src);
int SD_range3_copy(SD_Range3* dst, const SD_Range3* src);
int SD_range3_free(SD_Range3* r);
int SD_range3_interpolate(SD_Range3* r, void* const* owners, const float* times, int offset,
                          int count, int n, int clamp);
int SD_range3_set_sample(SD_Range3* r, int index);
