#pragma once
// Surface preset files for the LightWave writer: an IFF "FORM" of type
// "PST_" whose "PDAT" chunk embeds a FORM with the surface's SURF chunk and
// the CLIP and ENVL chunks it refers to. The writer copies the SURF and
// CLIP chunks into its file unchanged, so every size is checked against the
// bytes left before anything is kept: a preset that does not add up (or
// whose kept chunks have odd sizes or sub-chunks that do not fill them)
// gives no surface at all.
#include <cstddef>
#include <cstdint>

struct LwoPreset;

// 1 when the bytes give a surface: out holds its name and chunks (a later
// SURF replaces an earlier one). 0 otherwise, with out's surface name,
// chunks, clips and envelopes emptied; out's path is left alone.
int LwoPreset_parse(const uint8_t* data, size_t size, LwoPreset* out);
// The same for a file, which must be a regular file; out's path becomes path.
int LwoPreset_read(const char* path, LwoPreset* out);
