#pragma once
// Textures on their way to OpenGL, through two caches.
//
// The image cache holds every texture image read so far, sorted by name,
// so that a file is read once per cache lifetime; an image that failed to
// load stays cached without pixels until the next reset. The texture table
// holds one TextureEntry per texture name with its number, its OpenGL texture and
// its pixels as uploaded, sorted by names compared from their ends (texture
// names share long directory prefixes). Entry 0, "None", is made with the
// table. Both live from first use until Texture_flush (table and images) or
// Texture_cache_reset (images only); after a reset the table's pixel
// pointers are only tested against NULL, never read.
//
// Also here: the texture mode word of the object being drawn, the current
// selection, and the texture list files.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Image;

enum : int { TEXTURE_NAME_SIZE = 200 }; // names are shorter

struct TextureEntry {
    char tag[TEXTURE_NAME_SIZE];  // "None" in the first entry
    char name[TEXTURE_NAME_SIZE]; // the file name as passed
    uint32_t* pixels;             // as uploaded (the cached image's plane); NULL when it failed
    int32_t gl_name;              // the table's count when the entry was added
    // The OpenGL texture object, made at the first upload (0 before). Not
    // gl_name: a number picked by hand can be a texture that Qt made for
    // the widget's frame buffer, which an upload would overwrite.
    uint32_t gl_texture;
    int16_t name_length;
    int16_t width;    // as uploaded
    int16_t height;
    int16_t channels; // 2 and 4 have alpha
    int16_t mode;     // mode word at upload & TEXTURE_MODE_ENTRY_MASK
};

// Bits of the texture mode word: the render flags' texture bits and the
// view's face-culling bits.
enum : int {
    TEXTURE_MODE_GEN_NONE = 0x10,
    TEXTURE_MODE_GEN_LINEAR = 0x20,
    TEXTURE_MODE_GEN_SPHERE = 0x40,
    TEXTURE_MODE_UVW = 0x80, // the mesh's own coordinates: no generation
    TEXTURE_MODE_CULL = 0xC00,
    TEXTURE_MODE_STEREO = 0x8000,
    TEXTURE_MODE_ENTRY_MASK = 0x420E,
};

// Image cache
Image* Texture_load(const char* name); // NULL for no name or a name too long
Image* Texture_image_find(const char* name);
int Texture_image_add(Image* image, const char* name);
void Texture_cache_reset();
void Texture_images_clear(); // frees the pixel planes, keeps the records
void Texture_image_clear(const char* name);
int Texture_image_count();

// Texture table
int Texture_select(const char* material_name, const char* name);
int Texture_entry_find(const char* name); // index, -1 when absent
int Texture_entry_add(const char* ignored, const char* name);
void Texture_bind(const char* name);
void Texture_rebind();
void Texture_flush();
int Texture_entry_count();
TextureEntry* Texture_entry_at(int index);
// Orders names compared from their last characters (a suffix first).
int Texture_name_compare(const char* a, const char* b);

// Current selection
TextureEntry* Texture_current();
const char* Texture_current_name();     // NULL when none
const char* Texture_current_material(); // NULL when none

// Texture mode word
void Texture_mode_set(int bits);     // keeps the culling bits
void Texture_mode_low_set(int bits); // keeps all but the culling bits
int Texture_mode_cull_get();
void Texture_mode_or(int bits);
int Texture_mode_get();

// Texture list files: lines of a quoted name, a comma and the mode word.
struct TextureListItem {
    std::string name;
    int mode;
};
// Reads the whole list at the tokenizer; 0 after a "Line %d: " message.
int Texture_list_parse(std::vector<TextureListItem>* items);
// Writes a list in the form Texture_list_parse reads; 1 unless the stream failed.
int Texture_list_items_write(FILE* file, const std::vector<TextureListItem>& items);
int Texture_list_write(const char* path);
int Texture_preload(const char* path);
int Texture_preload_bind(const char* name, int mode);
int Texture_preload_bind_release(const char* name, int mode);
int Texture_preload_list(const char* path);
int Texture_preload_file(const char* name);

// Start-up of the drawing tables: image cache, display materials, circles.
void Draw_circle_table_init();
