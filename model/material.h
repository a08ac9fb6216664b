#pragma once
// The colour material of a primitive: emission, ambient, diffuse and
// specular colours, shininess and alpha in the display table's tagged list,
// animatable over keys, stored as a block of colour lines in the model file.
#include "runtime/display_material.h"
#include "runtime/point_list.h"

#include <cstdint>
#include <cstdio>

struct SD_Material {
    // Seen as a point list of ten points over entry.list, so that the key
    // sampler can read every key's list; it does not own the list and is
    // re-pointed after every copy.
    PointList props;
    PointList** samples;    // owned per-sample lists, or null
    int16_t sample_count;
    MaterialEntry entry;    // name ("Default") and property list
    MaterialEntry* render;  // this material's copy in the display table while bound; not owned
};

constexpr int SD_MATERIAL_POINTS = 10;

// Points header at a 30-float tagged list, seen as ten points it does not own.
void SD_tagged_list_view(PointList* header, float* list);

SD_Material* SD_material_new();
void SD_material_init(SD_Material* material);
int SD_material_free(SD_Material* material);
SD_Material* SD_material_copy(const SD_Material* material);
void SD_material_bind(SD_Material* material, int on);
void SD_material_make_current(SD_Material* material);
void SD_material_set_alpha(SD_Material* material, float alpha);
float SD_material_alpha(const SD_Material* material);
// owners[k] + offset holds the material pointer of key k.
int SD_material_interpolate(SD_Material* material, void* const* owners, const float* times, int offset,
                            int count, int n);
int SD_material_set_sample(SD_Material* material, int index);

// Reads a block after its name has been taken: '{', colour lines, '}'.
SD_Material* SD_material_read();
int SD_material_read_item(SD_Material* material, const char* keyword);
int SD_material_write(const SD_Material* material, FILE* file, const char* block_name);

// 1 when a, b and d are all non-zero.
int SD_material_flags_all(int a, int b, int c, int d);
