#pragma once
// Surfaces that let light through: the index image names only the nearest
// triangle of a pixel, so for a transparent one (and for every sample of a
// supersampled pixel) the triangles under the screen position are gathered
// into the state's hit list, sorted by depth and combined front to back
// over the background.
//
// A walk empties the state's hit list first (making it when the state has
// none) and never gathers a shadow-only object. Depths are screen depths
// (z / w through the view-projection matrix).
struct ShadeState;

// Every triangle of the engine's list; returns the number of hits.
int Shade_transparency_walk(ShadeState* state);
// The triangles of the screen-grid cell under the pixel; 0 when the pixel
// has no cell.
int Shade_transparency_walk_grid(ShadeState* state);
// Sorts the hits and combines them into the state's colour (rgb and
// transparency) over the background; returns 1.
int Shade_transparency_combine(ShadeState* state);
// Combine from hit `first` on into colour (rgb and transparency). The
// inverse form never leaves the background to the alpha channel.
void Shade_transparency_combine_front(ShadeState* state, int first, float* colour);
void Shade_transparency_combine_inverse(ShadeState* state, int first, float* colour);
