#pragma once
// Textures and patterns in the scene language (render/shade_reader.h): the
// "texture" and "defpattern" definitions, the texture block with its
// chains ("component" starts the next texture of a chain once the current
// one has a generator or bumps), layer operations, modulators, colour lists
// given in the text, and the images a layer blends with.
//
// Block readers answer 1 when the block ended and 0 when it failed;
// command functions answer SHADE_COMMAND_* (render/shade_reader.h).
#include "render/shade_images.h"
#include "render/shade_texture.h"

#include <cstdint>

// ---- the definitions (their command word read) ----
// "texture" name ["pass" n ...] ["component" ...] block. A name defined
// twice for the same passes keeps the first definition (the second block
// is read and dropped).
int Shade_texture_define_read();
// "defpattern" or "defpat" name block.
int Shade_pattern_define_read();

// ---- textures ----
int Shade_texture_block_read(ShadeTexture* texture); // "endtexture", "endtex"
int Shade_texture_command(ShadeTexture* texture, const char* word);
// One channel word read: its bit ("bump" also reads its factor and an
// optional step into the texture); 0, nothing read, when the next word is
// no channel word.
uint32_t Shade_texture_channel_read(ShadeTexture* texture);
// A layer operation (its word still next): the operation code, after
// reading what a blend takes; 0 when the word is none (nothing read),
// SHADE_COMMAND_FAILED when a blend image names no file.
int Shade_texture_image_command(ShadeTextureLayer* layer, const char* word);
// Axis words, a formula in square brackets or a function word with its
// numbers, and an optional period. 0 when neither formula nor function
// follows (or the formula does not parse).
int Shade_modulator_read(ShadeModulator* modulator);

// ---- patterns (kept by name) ----
int Shade_pattern_block_read(ShadePattern* pattern); // "endpattern", "endpat"
ShadePattern* Shade_pattern_find(const ShadePatternList* list, const char* name);
ShadePattern* Shade_pattern_add(ShadePatternList* list, const char* name);
