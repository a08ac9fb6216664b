#pragma once
// The display material table: the materials the OpenGL view draws with.
// Twenty built-in materials, the user colours of an rgb.txt-style colour
// file (selected as 'X' + name), and a pool of display copies of the model's
// component materials that is refilled at every rebuild. One entry at a time
// is the current material.
#include <cstdint>

// Places in the 30-float tagged property list. The tags are stored as floats
// (1 emission, 2 ambient, 3 diffuse, 4 specular, 5 shininess, 7 alpha, 0 end);
// the table always keeps them at these fixed places.
enum : int {
    MAT_EMISSION_TAG = 0,
    MAT_EMISSION = 1,
    MAT_AMBIENT_TAG = 4,
    MAT_AMBIENT = 5,
    MAT_DIFFUSE_TAG = 8,
    MAT_DIFFUSE = 9,
    MAT_SPECULAR_TAG = 12,
    MAT_SPECULAR = 13,
    MAT_SHININESS_TAG = 16,
    MAT_SHININESS = 17,
    MAT_ALPHA_TAG = 18,
    MAT_ALPHA = 19,
    MAT_END_TAG = 20,
    MAT_LIST_SIZE = 30,
    MAT_NAME_SIZE = 200,
};

struct MaterialEntry {
    char name[MAT_NAME_SIZE];
    // A material's display colour bytes r, g, b, a. Lights keep their
    // light number in the same word.
    union {
        uint8_t rgba[4];
        int32_t number;
    };
    // Tagged list; its last nine floats stay zero so that the list can be
    // seen as ten 3-float points.
    float list[MAT_LIST_SIZE];
};

// Selection of the current material.
void Material_select(const char* name);
void Material_select_user(const char* name);
void Material_set(MaterialEntry* m);
MaterialEntry* Material_current();
const char* Material_current_name();

// Look-ups.
MaterialEntry* Material_find(const char* name);
MaterialEntry* Material_user_find(const char* name);
int Material_builtin_count();
MaterialEntry* Material_builtin(int index);

// The user colours.
MaterialEntry* Material_iter_first();
MaterialEntry* Material_iter_next();
void Material_colors_read(const char* path);
int Material_user_count();

// The component-material pool.
void Material_table_init();
MaterialEntry* Material_add(const MaterialEntry* m);
int Material_pool_count();
int Material_pool_capacity();

// out's colours, shininess and alpha = the products of a's and b's; out's
// tags are rewritten, its name and colour bytes are left alone.
void Material_multiply(MaterialEntry* out, const MaterialEntry* a, const MaterialEntry* b);

// Writes the fixed tags (and zero end) into a 30-float material list.
void Material_list_tags_set(float* list);
