#pragma once
// How much of a light reaches the point being shaded: hard shadows from the
// light's projection list (render/shade_projection.h) or from saved shadow
// buffers, soft shadows over the light's sample disc, attenuation of a
// shadow with the occluder's distance, occluders that let light through,
// and the light's own falloff, cone and range.
//
// All functions work on the state's current hit (point, normal, shadow
// origins, surface) and write the state's light visibility (1 lit, 0
// blocked, between for soft shadows), N.light, occluder distance and light
// direction. A light remembers the projection entry that last blocked
// fully, and each disc sample the candidate that blocked it: both are
// written only when there are no workers, which is always here.
#include "render/shade_projection.h"

struct ShadeIndexList;
struct ShadeLight;
struct ShadeShadowFile;
struct ShadeState;

// Strength of the light toward the point (0 or below: no direct light);
// light_out gets the unit vector toward the light and colour_out its colour
// times the strength, which the translucency term uses even when the
// strength is 0.
float Shade_light_visibility(ShadeState* state, ShadeLight* light, float* light_out, float* colour_out);

// Transmitted fraction along the shadow ray from a scene point to a light
// with a direction (0 blocked, 1 free); sets the occluder distance. A light
// with a position only tests with Shade_point_light_shadow_test.
float Shade_shadow_test(ShadeState* state, ShadeLight* light, const float* point);
// 0 when a triangle lies between the shadow origin and the light, else 1.
float Shade_point_light_shadow_test(ShadeState* state, ShadeLight* light);

// How much light an occluding triangle lets through at its weights: its
// transmission with "shadowtransp", else the light's and surface's dim.
float Shade_occluder_factor(ShadeState* state, const ShadeLight* light, int triangle, double w1, double w2);

// ---- soft shadows ----
// The soft-shadow candidates of a light-space point into the list (emptied
// first): the triangles nearer the light whose box, relative to the point
// and divided by the disc's reach, overlaps [-1, 1]; for a light with a
// position scaled onto the plane at the given distance from the light. 0
// when the list cannot grow (the candidates so far stay).
int Shade_softshadow_candidates_point(ShadeLight* light, ShadeProjList* list, const float* point, float distance);
int Shade_softshadow_candidates_dir(ShadeLight* light, ShadeProjList* list, const float* point);

// ---- shadow buffers (light-space points) ----
// 1 when some loaded buffer's box holds the square of half size reach
// around the point.
int Shade_shadow_buffers_cover(const ShadeShadowFile* files, const float* point, float reach);
// 1 when the buffer hides the point; the depth test also stores the
// occluder distance.
int Shade_shadow_buffer_blocks(const ShadeShadowFile* file, const float* point);
int Shade_shadow_buffer_depth_test(ShadeState* state, const ShadeShadowFile* file, const float* point);

// ---- depth search ----
// The last entry whose depth key (z min) is below the depth, by bisection;
// -1 when none. The cell form searches a grid cell's entries (indexes into
// the list, in list order).
int Shade_depth_list_search(const ShadeProjList* list, float depth);
int Shade_depth_cell_search(const ShadeIndexList* cell, const ShadeProjList* list, float depth);
