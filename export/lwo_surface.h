#pragma once
// Surfaces and image clips of the LightWave writer (export/lwo_writer.h).
// While the geometry is written each export material is registered as a
// surface, which gives it its tag; after the last layer the surfaces are
// written: one image clip per distinct texture file (and an alpha clip
// referring to it where the alpha channel is wanted), then one SURF per
// surface with image-map blocks for colour, alpha and bump. In LC4D mode an
// alpha texture is marked by an empty "CALP" sub-chunk instead of the two
// alpha blocks.
//
// A surface may come from a preset file (export/lwo_preset.h) instead: its
// SURF and CLIP chunks are then copied unchanged (once per preset, clip
// numbers as they stand; envelopes are not written).
#include <cstdint>

struct LwoWriter;

// Registers (or updates) a surface and answers its tag index (-1 when the
// tag list is not open). colours: three floats each; texture: "" or NULL
// for none; preset: "" or NULL for none.
int16_t Lwo_surface_add(LwoWriter* w, const char* name, const float* ambient, const float* diffuse,
                        const float* specular, const float* emission, float alpha, float shininess,
                        const char* texture, int16_t singleSided, const char* preset, int alphaFlag);
// The clips, then the surfaces, in ascending order of surface name; after
// the last layer, while no chunk is open.
void Lwo_surface_write(LwoWriter* w, int useAlpha, int applyBump);
// One clip on its own: a still image (target 0) or a reference to clip
// target with the alpha channel.
void Lwo_clip_write(LwoWriter* w, uint32_t clip, const char* path, uint32_t target);
