#pragma once
// The kinds that deform or direct the geometry below them rather than build
// their own. Family of model/type_record.h; every operation accepts null.
//
// FFD (prefix SD_ffd_): deforms by three formulas of x, y and z or by a set
// of patch points. Its formula field holds the formulas, the field vector,
// the Bezier flag, the Attractor flag (second flag: 1 shows the node as an
// Attractor, 0 as a Functional component) and the patch points with their
// samples. The patch points are animated whatever the Bezier flag says; the
// formulas are not animated.
//
// HyperPatch (prefix SD_hpatch_): deforms through a cubic lattice of
// (n + 1)^3 control points, n = Basis from 1 to 4; point (i, j, k) lies at
// index i + j (n + 1) + k (n + 1)^2 and rests at (i/n, j/n, k/n). The
// deformers, the mapping and the tracker index the lattice directly, so the
// lattice and its offsets are sized to the Basis by SD_hpatch_resize_lattice
// whenever the Basis changes; operations that index by (i, j, k) touch only
// lists of the right size.
//
// World (prefix SD_world_): a light direction field and a gravitation field,
// each three formulas, with their strength along the structure as curves.
#include "model/type_record.h"

#include <cstdint>

struct SD_FFD {
    char type_name[SD_TYPE_NAME_SIZE]; // "FFD"
    SD_FormulaField field;             // bezier: "Bezier", flag2: "Attractor", patch: "Patch_Points"
    int16_t separator;
    int16_t deform_points;
};

struct SD_HyperPatch {
    char type_name[SD_TYPE_NAME_SIZE]; // "HyperPatch"
    SD_FVec3 field[2];                 // no keyword
    IValue basis[2];                   // the lattice size n
    float extent[3];                   // 1, 1, 1
    int16_t separator;
    int16_t deform_points;
    PointList* lattice;                // owned: "Patch_Points", (n + 1)^3 points
    PointList** samples;               // owned lattice samples, or null
    PointList* offsets;                // owned: one offset per lattice point
    int16_t sample_count;
};

struct SD_World {
    char type_name[SD_TYPE_NAME_SIZE]; // "World"
    SD_FormulaField light;             // "0.0", "0.0", "1.0"
    SD_FormulaField gravitation;       // "0.0", "0.0", "-1.0"
    SD_FlatCurve light_scale;          // not animated
    SD_FlatCurve gravi_scale;
};

int SD_ffd_init(SD_FFD* r);
SD_FFD* SD_ffd_new();
int SD_ffd_free(SD_FFD* r);
// The copy's formulas are parsed again from their own text.
SD_FFD* SD_ffd_copy(const SD_FFD* r);
int SD_ffd_interpolate(SD_FFD* r, void* const* keys, const float* times, int count, int n, int clamp);
// 0 and no change without patch samples.
int SD_ffd_set_sample(SD_FFD* r, int index);
int SD_ffd_take_over(SD_FFD* source, void* const* targets, int count);

// The lattice points of a Basis: (n + 1)^3 for n from 1 to 4, else 0.
int SD_hpatch_lattice_size(int n);
int SD_hpatch_init(SD_HyperPatch* r);
SD_HyperPatch* SD_hpatch_new();
int SD_hpatch_free(SD_HyperPatch* r);
SD_HyperPatch* SD_hpatch_copy(const SD_HyperPatch* r);
int SD_hpatch_interpolate(SD_HyperPatch* r, void* const* keys, const float* times, int count, int n, int clamp);
// 0 and no change without lattice samples.
int SD_hpatch_set_sample(SD_HyperPatch* r, int index);
// Targets take Deform_Points, Separator and the Basis value and resize their
// lattice; a target whose lattice cannot take the Basis keeps its own (0).
int SD_hpatch_take_over(SD_HyperPatch* source, void* const* targets, int count);
// Lattice point (i, j, k) to (i/n, j/n, k/n); 0 (nothing written) unless
// the lattice holds the Basis's number of points.
int SD_hpatch_reset_lattice(SD_HyperPatch* r);
// Every offset to (0, 0, 0); 0 (nothing written) unless the offsets hold
// the Basis's number of points.
int SD_hpatch_clear_offsets(SD_HyperPatch* r);
// Nothing when the lattice and the offsets both hold the Basis's number of
// points; else both are sized to it, the lattice reset and the offsets
// cleared. 0 (lists unchanged) for a Basis outside 1..4 or a missing list.
int SD_hpatch_resize_lattice(SD_HyperPatch* r);
// The lattice becomes list (taken over, as read from a file); the offsets
// are sized to its points and cleared. 0 (nothing changed) for null.
int SD_hpatch_put_lattice(SD_HyperPatch* r, PointList* list);

int SD_world_init(SD_World* r);
SD_World* SD_world_new();
int SD_world_free(SD_World* r);
SD_World* SD_world_copy(const SD_World* r);
int SD_world_interpolate(SD_World* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_world_set_sample(SD_World* r, int index);
int SD_world_take_over(SD_World* source, void* const* targets, int count);
