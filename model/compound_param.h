#pragma once
// Parameter kinds built from the simple value kinds and from point lists: a
// placement (SD_Transform), a point-list curve (SD_FlatCurve), a control-point
// set (SD_ControlPoints) and a field of three formulas of x, y and z
// (SD_FormulaField). They follow the conventions of model/param.h.
//
// Interpolation: a node or primitive holds its transform pair by pointer, so
// for transforms the owner holds a pointer at offset and the pointed-to
// transform of each key is used. Flat curves, control-point sets and formula
// fields are fields of their owner record and lie in it at offset.
#include "model/param.h"

#include <cstdint>

struct PointList;
struct SF3D_func;

struct SD_Transform {
    SD_FVec3 rotate;    // radians
    SD_FVec3 translate;
    SD_FVec3 scale;
    float matrix[16];   // cached; row vectors, translation in the fourth row
    int16_t not_identity;
    int32_t offset;     // 0 for a transform
    int16_t kind;       // 7
    int16_t owner_flags;
    float weights[3];
};

struct SD_FlatCurve {
    PointList* points;   // owned
    PointList** samples; // owned lists, one per sample, or null
    int16_t sample_count;
    int32_t offset;
    int16_t kind;        // 9
    int16_t owner_flags;
};

struct SD_ControlPoints {
    PointList* points;   // owned: the current control points
    PointList* rest;     // owned: the reference shape
    PointList** samples; // owned lists, one per sample, or null
    int16_t sample_count;
    FValue curve;        // the set's curve parameter
    FValue second;       // filled by the component record; left alone here
};

struct SD_FormulaField {
    SF3D_func* func_x;   // owned
    SF3D_func* func_y;
    SF3D_func* func_z;
    SD_FVec3 first;
    SD_FVec3 second;     // stored, defaulted and copied only
    int16_t bezier;      // patch points take part in interpolation only when set
    int16_t flag2;       // stored and copied only
    PointList* patch;    // owned patch points
    PointList** samples; // owned lists, one per sample, or null
    int16_t sample_count;
};

// Point-list parameters kept as bare fields (a list pointer and its
// per-sample lists): the steps the kinds below share.
// Samples the list that every key's owner holds at byte position `at` into n
// per-sample lists replacing *samples / *sample_count; 0 (old ones kept) on
// failure or when a key has no list.
int SD_pointlist_interpolate(PointList*** samples, int16_t* sample_count, void* const* owners,
                             const float* times, int at, int count, int n, int clamp);
// *points becomes a copy of sample index (limited to the samples there are);
// 0 and no change without samples.
int SD_pointlist_set_sample(PointList** points, PointList* const* samples, int sample_count, int index);
// Releases the per-sample lists: none, count 0.
void SD_pointlist_samples_free(PointList*** samples, int16_t* sample_count);

// SD_Transform. A transform pair is a block of two transforms allocated
// together; pair operations act on the first member.
int SD_transform_init(SD_Transform* t, int flags);
int SD_transform_normalise(SD_Transform* t);
int SD_transform_reset(SD_Transform* t);
SD_Transform* SD_transform_pair_new();
int SD_transform_pair_reset(SD_Transform* block);
SD_Transform* SD_transform_new();
int SD_transform_free(SD_Transform* t);
SD_Transform* SD_transform_pair_clone(const SD_Transform* block);
SD_Transform* SD_transform_clone(const SD_Transform* t);
int SD_transform_assign(SD_Transform* dst, const SD_Transform* src);
int SD_transform_update(SD_Transform* t);
int SD_transform_refresh(SD_Transform* t);
int SD_transform_interpolate(SD_Transform* t, void* const* owners, const float* times, int offset, int count,
                             int n, int clamp);
int SD_transform_set_sample(SD_Transform* t, int index);
int SD_transform_adopt(SD_Transform* dst, SD_Transform* src);
int SD_transform_copy(SD_Transform* dst, const SD_Transform* src);
int SD_transform_clear(SD_Transform* t);

// SD_FlatCurve (copy takes the source first).
int SD_flatcurve_init(SD_FlatCurve* c, void* owner, int flags);
int SD_flatcurve_copy(const SD_FlatCurve* src, SD_FlatCurve* dst);
int SD_flatcurve_free(SD_FlatCurve* c);
int SD_flatcurve_replace(SD_FlatCurve* dst, const SD_FlatCurve* src);
int SD_flatcurve_interpolate(SD_FlatCurve* c, void* const* owners, const float* times, int offset, int count,
                             int n, int clamp);
int SD_flatcurve_set_sample(SD_FlatCurve* c, int index);

// SD_ControlPoints
int SD_cpset_free(SD_ControlPoints* s);
int SD_cpset_copy(SD_ControlPoints* dst, const SD_ControlPoints* src);
int SD_cpset_interpolate(SD_ControlPoints* s, void* const* owners, const float* times, int offset, int count,
                         int n, int clamp);
int SD_cpset_set_sample(SD_ControlPoints* s, int index);
// The set's points and rest points become copies of src's, its curve
// parameter src's settings; its samples are dropped. 0 (dst unchanged) when a
// copy fails.
int SD_cpset_replace(SD_ControlPoints* dst, const SD_ControlPoints* src);
// Makes missing point lists, then resamples both (open) to n points.
int SD_cpset_resize(SD_ControlPoints* s, int n);
// Sets point i of both lists to at(t) with t = i / (n - 1) running from 0 to
// 1 over the list's n points (0.5 for a single point); 0 for a missing list.
int SD_cpset_fill(SD_ControlPoints* s, void (*at)(double t, float* p));
// The default spline of a component: missing lists are made and count as
// fresh; both are resized to n; fresh lists get point j = (0, 0, 20 j/(n-1)).
int SD_cpset_default_spline(SD_ControlPoints* s, int n);

// SD_FormulaField (copy takes the source first).
int SD_field_init(SD_FormulaField* f);
int SD_field_free(SD_FormulaField* f);
int SD_field_copy(const SD_FormulaField* src, SD_FormulaField* dst);
// Parses text into a new formula; on success it replaces the slot's formula
// (1), otherwise the slot keeps its old one (0).
int SD_field_set_formula(SF3D_func** slot, const char* text);
int SD_field_interpolate(SD_FormulaField* f, void* const* owners, const float* times, int offset, int count,
                         int n, int clamp);
int SD_field_set_sample(SD_FormulaField* f, int index);
// Gives every other key's field at offset clones of this field's formulas
// and its two flags.
int SD_field_propagate(SD_FormulaField* f, void* const* owners, int offset, int count);
