#pragma once
// The quality factor of generation: how many profile points a primitive
// keeps at a reduced quality, and the reduced profile and size samples that
// the cross-section shaping reads while the factor is below 1. A
// primitive's reduced copies live in the primitive itself: profile_rest
// holds the resampled profile, point_second its size samples ending with
// 1e10 (point_sizes stays the full-resolution one).
struct SD_Primitive;
struct SD_StructTable;
struct SD_UnitList;

// Points of a primitive at quality q: a tube (kind 8) with more than 3
// points trunc(q (points - 3) + 3.4), any other kind with more than 2
// trunc(q (points - 2) + 2.4), else its points.
int SD_quality_resolution(const SD_Primitive* primitive, double q);
// The reduced profile (and, with ApplyProfil, its size samples) of every
// primitive of the model that applies a profile, at the model's factor.
void SD_units_set_quality(SD_StructTable* model);
// The factor into the model of every key and working key of every entity
// of every unit.
void SD_unitlist_apply(SD_UnitList* queue, double factor);
