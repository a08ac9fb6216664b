/*
 * Keeps two global caches: a sorted array of images keyed by exact name, and a table of texture
 * entries sorted by Texture_name_compare, which compares names from their ends. Alongside them it
 * holds the current selection and a mode word. Texture_load fills the image cache, including
 * images whose file failed to load. Texture_select finds or adds a table entry, binds a newly
 * added one through GLTextureBind and records it as current, while Texture_flush releases every
 * entry, empties both caches and clears the selection. List files of "name", mode lines are read
 * through the text reader inside a TextReaderScope and written back in the same form.
 */
#include "runtime/texture_cache.h"

#include "image/image.h"
#include "image/image_file.h"
#include "image/texture_path.h"
#include "report/report.h"
#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "runtime/gl_texture.h"
#include "runtime/memory.h"
#include "runtime/text_reader.h"
#include "runtime/tube.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The name of the table's first entry; load messages are never printed for it.
constexpr char kNone[] = "None";

// ---- image cache: sorted by strcmp, grown one slot at a time ----
struct ImageCache {
    int count = 0;
    int capacity = 0;
    Image** items = nullptr;
};
ImageCache g_images;

// ---- texture table: sorted by Texture_name_compare ----
TextureEntry* g_table = nullptr;
int g_table_count = 0;

// The entry chosen by the last successful Texture_select; null when nothing is selected.
TextureEntry* g_current = nullptr;
char g_current_name[TEXTURE_NAME_SIZE];
char g_current_material[TEXTURE_NAME_SIZE];
// These flags let the accessors return null rather than a stale name.
bool g_has_current_name = false;
bool g_has_current_material = false;

// Bits inside TEXTURE_MODE_CULL are kept apart from the rest by the mode setters.
int g_mode = 0;

// Returned by stereo_name and overwritten by each call.
char g_stereo_name[TEXTURE_NAME_SIZE];

// The terminating NUL must fit as well.
bool name_fits(const char* name)
{
    return std::strlen(name) < TEXTURE_NAME_SIZE;
}

void load_message(const char* name)
{
    if (std::strcmp(name, kNone) != 0)
        Report_out("cant' load image '%s'\n", name);
}

// Returns the first slot whose name is not less than name; when that name is cached, the slot
// holds it.
Image** image_slot(const char* name)
{
    return std::lower_bound(g_images.items, g_images.items + g_images.count, name,
                            [](const Image* img, const char* key) { return std::strcmp(img->name, key) < 0; });
}

// Inserts img at its sorted place; false when the array cannot grow.
bool image_insert(Image* img)
{
    if (g_images.count == g_images.capacity) {
        auto* grown = static_cast<Image**>(Mem_realloc(g_images.items, sizeof(Image*) * (g_images.capacity + 1u)));
        if (!grown)
            return false;
        g_images.items = grown;
        g_images.capacity += 1;
    }
    Image** at = image_slot(img->name);
    // Shifts the tail up by one to open the slot. Equal names are not checked here; both callers
    // look the name up first.
    std::memmove(at + 1, at, sizeof(Image*) * static_cast<size_t>(g_images.items + g_images.count - at));
    *at = img;
    g_images.count += 1;
    return true;
}

// Names that fit; a caller may hand back the current name itself.
void copy_name(char* dst, const char* src)
{
    // snprintf cuts longer names to TEXTURE_NAME_SIZE - 1 characters.
    if (dst != src)
        std::snprintf(dst, TEXTURE_NAME_SIZE, "%s", src);
}

TextureEntry* entry_slot(const char* name)
{
    return std::lower_bound(g_table, g_table + g_table_count, name,
                            [](const TextureEntry& e, const char* key) { return Texture_name_compare(e.name, key) < 0; });
}

void table_create()
{
    g_table = static_cast<TextureEntry*>(Mem_calloc(1, sizeof(TextureEntry)));
    // Without memory there is no table: cro_fatal(2) is called.
    if (!g_table)
        cro_fatal(2);
    copy_name(g_table[0].tag, kNone);
    copy_name(g_table[0].name, kNone);
    g_table[0].name_length = static_cast<int16_t>(std::strlen(kNone));
    g_table_count = 1;
}

void selection_clear()
{
    g_current = nullptr;
    // Only the record is cleared; the bound texture is left to the caller.
    g_has_current_name = g_has_current_material = false;
}

// The eye-specific name of a stereo pair: the last character becomes 'l'
// for eye 1, 'r' for the other eye.
const char* stereo_name(const char* name)
{
    copy_name(g_stereo_name, name);
    const size_t n = std::strlen(g_stereo_name);
    // For example, "woodx" becomes "woodl" for eye 1 and "woodr" for any other eye. An empty name
    // stays empty.
    if (n)
        g_stereo_name[n - 1] = GFX_stereo_eye_get() == 1 ? 'l' : 'r';
    return g_stereo_name;
}

// Reads a list file with the per-item step; 0 when it can't be opened or read.
template <typename Fn>
int list_run(const char* path, Fn each)
{
    // The scope parks any outer read, so it resumes after the list is read.
    TextReaderScope scope;
    if (!scope.ok() || !Text_open(path)) {
        Report_out("can't open file '%s' !!!\n", path ? path : "");
        return 0;
    }
    std::vector<TextureListItem> items;
    // The whole list is parsed before any item is applied, so a malformed list applies nothing.
    int ok = Texture_list_parse(&items);
    Text_close();
    if (!ok)
        return 0;
    for (const TextureListItem& item : items)
        each(item);
    // Once every item is handled, each cached image gets Image_clear.
    Texture_images_clear();
    return 1;
}

Image* preload_bind(const char* name, int mode, const char* message)
{
    // The mode is set before selecting so that Texture_select sees its stereo bit.
    g_mode = mode;
    Image* img = Texture_load(name);
    if (!img)
        return nullptr;
    Report_out(message, img->channels, img->name);
    Texture_select("preload", img->name);
    GLBindTexture(g_current);
    return img;
}

} // namespace

// ------------------------------------------------------------- image cache

Image* Texture_load(const char* name)
{
    if (!name || !*name)
        return nullptr;
    // Names too long to store are refused with the load message.
    if (!name_fits(name)) {
        load_message(name);
        return nullptr;
    }
    // A cached image is returned even when its earlier load failed.
    if (Image* cached = Texture_image_find(name))
        return cached;
    Image* img = Image_init(Image_new());
    if (!img) {
        load_message(name);
        return nullptr;
    }
    const int loaded = Image_load_file(img, name);
    // The name is set whether or not the load succeeded, so failures are cached too and are not
    // retried until the cache is reset.
    Image_name_set(img, name);
    if (!image_insert(img)) {
        Image_free(img);
        load_message(name);
        return nullptr;
    }
    if (!loaded)
        load_message(name);
    return img;
}

Image* Texture_image_find(const char* name)
{
    if (!name || !g_images.count)
        return nullptr;
    Image** at = image_slot(name);
    return at != g_images.items + g_images.count && std::strcmp((*at)->name, name) == 0 ? *at : nullptr;
}

int Texture_image_add(Image* image, const char* name)
{
    // Duplicate names are refused. An accepted image stays in the cache until Texture_cache_reset
    // frees it.
    if (!image || !name || !*name || !name_fits(name) || Texture_image_find(name))
        return 0;
    Image_name_set(image, name);
    return image_insert(image) ? 1 : 0;
}

void Texture_cache_reset()
{
    for (int i = 0; i < g_images.count; ++i)
        Image_free(g_images.items[i]);
    Mem_free(g_images.items);
    g_images = ImageCache{};
}

void Texture_images_clear()
{
    for (int i = 0; i < g_images.count; ++i)
        Image_clear(g_images.items[i]);
}

void Texture_image_clear(const char* name)
{
    // Texture_load finds the cached image, or loads it first.
    Image_clear(Texture_load(name));
}

int Texture_image_count()
{
    return g_images.count;
}

// ----------------------------------------------------------- texture table

int Texture_name_compare(const char* a, const char* b)
{
    // Compares from the ends. For "a/wood.png" against "wood.png", every character of the shorter
    // name matches, so the result is 1 - 0 = 1. For "x.png" against "y.png", it is 'x' - 'y',
    // taken as signed chars.
    const char* pa = a + std::strlen(a);
    const char* pb = b + std::strlen(b);
    // Step back while both have a character before the current one.
    while (pa > a && pb > b && pa[-1] == pb[-1]) {
        --pa;
        --pb;
    }
    if (pa > a && pb > b)
        return static_cast<signed char>(pa[-1]) - static_cast<signed char>(pb[-1]);
    // One name is a suffix of the other: it sorts first.
    return (pa > a) - (pb > b);
}

int Texture_entry_find(const char* name)
{
    if (!name || !g_table_count)
        return -1;
    TextureEntry* at = entry_slot(name);
    if (at == g_table + g_table_count || Texture_name_compare(at->name, name) != 0)
        return -1;
    return static_cast<int>(at - g_table);
}

int Texture_entry_add(const char*, const char* name)
{
    if (!name)
        return 0;
    // A name that cannot be stored is refused as not found.
    if (!name_fits(name)) {
        load_message(name);
        return 0;
    }
    // The first add creates the table with None in it; adding "None" itself then has nothing left
    // to do.
    if (!g_table) {
        table_create();
        if (std::strcmp(name, kNone) == 0)
            return 1;
    }
    auto* grown = static_cast<TextureEntry*>(Mem_realloc(g_table, sizeof(TextureEntry) * (g_table_count + 1u)));
    if (!grown)
        cro_fatal(2);
    g_table = grown;
    TextureEntry e{};
    copy_name(e.name, name);
    e.name_length = static_cast<int16_t>(std::strlen(name));
    // gl_name is the count before the insert, so entries get 1, 2 and so on in the order they were
    // added, while None keeps 0. The memmove reorders slots, not these numbers.
    e.gl_name = g_table_count;
    TextureEntry* at = entry_slot(name);
    // There is no duplicate check: Texture_select adds only after a failed find.
    std::memmove(at + 1, at, sizeof(TextureEntry) * static_cast<size_t>(g_table + g_table_count - at));
    *at = e;
    g_table_count += 1;
    return 1;
}

int Texture_select(const char* material_name, const char* name)
{
    // An empty or null name clears the selection, binds nothing and returns 1.
    if (!name || !*name) {
        selection_clear();
        GLBindTexture(nullptr);
        return 1;
    }
    const char* look = name;
    // In stereo mode with an eye set, the eye-specific name is looked up and added in place of
    // name.
    if ((g_mode & TEXTURE_MODE_STEREO) && GFX_stereo_eye_get() != 0 && name_fits(name))
        look = stereo_name(name);
    int i = Texture_entry_find(look);
    const bool existed = i >= 0;
    if (!existed) {
        Texture_entry_add(nullptr, look);
        i = Texture_entry_find(look);
        if (i < 0) {
            // Refused: drawing goes on untextured rather than with the last texture.
            Texture_select(nullptr, nullptr);
            return 0;
        }
        // Only a newly added entry is bound here.
        GLTextureBind(&g_table[i]);
    }
    TextureEntry* e = &g_table[i];
    // Selecting the current entry again only updates the name; the material is kept and 0 is
    // returned.
    if (existed && e == g_current) {
        copy_name(g_current_name, name);
        g_has_current_name = true;
        return 0;
    }
    // An entry without pixels but with a nonzero gl_name clears the selection instead. The None
    // entry, with gl_name 0, can still be selected.
    if (!e->pixels && e->gl_name != 0) {
        Texture_select(nullptr, nullptr);
        return 1;
    }
    g_current = e;
    g_has_current_material = material_name != nullptr;
    if (material_name)
        copy_name(g_current_material, material_name);
    copy_name(g_current_name, name);
    g_has_current_name = true;
    return 1;
}

void Texture_bind(const char* name)
{
    const int i = Texture_entry_find(name);
    // Only entries that hold pixels are uploaded.
    if (i >= 0 && g_table[i].pixels)
        GLTextureUpload(&g_table[i]);
}

void Texture_rebind()
{
    GLBindTexture(g_current);
}

void Texture_flush()
{
    // Images that failed to load are cached too, before any table exists:
    // they go whether or not there is a table, so a file put in place
    // since is read again.
    if (!g_table) {
        Texture_cache_reset();
        return;
    }
    for (int i = 0; i < g_table_count; ++i)
        GLTextureRelease(&g_table[i]);
    Mem_free(g_table);
    g_table = nullptr;
    g_table_count = 0;
    Texture_cache_reset();
    // Also binds nothing, since the current entry is gone.
    Texture_select(nullptr, nullptr);
}

int Texture_entry_count()
{
    return g_table_count;
}

TextureEntry* Texture_entry_at(int index)
{
    return index >= 0 && index < g_table_count ? &g_table[index] : nullptr;
}

TextureEntry* Texture_current()
{
    return g_current;
}

const char* Texture_current_name()
{
    return g_has_current_name ? g_current_name : nullptr;
}

const char* Texture_current_material()
{
    return g_has_current_material ? g_current_material : nullptr;
}

// ---------------------------------------------------------------- mode word

void Texture_mode_set(int bits)
{
    // Keeps the cull bits and replaces the rest with bits; bits can add cull bits but not remove
    // them.
    g_mode = (g_mode & TEXTURE_MODE_CULL) | bits;
}

void Texture_mode_low_set(int bits)
{
    // Keeps every bit outside TEXTURE_MODE_CULL and ORs in bits, so any earlier cull bits are
    // dropped.
    g_mode = (g_mode & ~TEXTURE_MODE_CULL) | bits;
}

int Texture_mode_cull_get()
{
    return g_mode & TEXTURE_MODE_CULL;
}

void Texture_mode_or(int bits)
{
    g_mode |= bits;
}

int Texture_mode_get()
{
    return g_mode;
}

// ------------------------------------------------------------------- lists

int Texture_list_parse(std::vector<TextureListItem>* items)
{
    while (!Text_eof()) {
        const int line = Text_line_number(); // messages name the entry's line
        const char* name = Text_string_get();
        if (!*name) {
            Report_out("Line %d: texture name expected !!!\n", line);
            return 0;
        }
        TextureListItem item{name, 0};
        if (Text_char_peek() != ',') {
            Report_out("Line %d: missing ',' !!!\n", line);
            return 0;
        }
        Text_char_get();
        const char c = Text_char_peek();
        // The mode must start with a digit or a sign, so "abc" fails here rather than reading 0.
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '+') {
            Report_out("Line %d: texture mode expected !!!\n", line);
            return 0;
        }
        // Narrowed to int16_t: "0xffff" is read as 65535 and stored as -1.
        item.mode = static_cast<int16_t>(Text_int_get());
        items->push_back(std::move(item));
    }
    // An input cut short by an over-long line fails the whole list. Items already read stay in
    // items.
    if (Text_failed()) {
        Report_out("Line %d: line too long !!!\n", Text_line_number());
        return 0;
    }
    return 1;
}

int Texture_list_items_write(FILE* file, const std::vector<TextureListItem>& items)
{
    std::fputs("\n", file);
    for (const TextureListItem& item : items)
        std::fprintf(file, "\"%s\", 0x%x\n", item.name.c_str(), static_cast<unsigned>(static_cast<uint16_t>(item.mode)));
    std::fputs("\n\n", file);
    return std::ferror(file) ? 0 : 1;
}

int Texture_list_write(const char* path)
{
    FILE* f = path ? std::fopen(path, "w") : nullptr;
    if (!f) {
        Report_out("can't open file '%s' !!!\n", path ? path : "");
        return 0;
    }
    std::vector<TextureListItem> items;
    for (int i = 0; i < g_table_count; ++i) {
        const TextureEntry& e = g_table[i];
        // Empty names and None are left out, and the rest are written with Texture_path_strip
        // applied.
        if (e.name[0] && std::strcmp(e.name, kNone) != 0)
            items.push_back({Texture_path_strip(e.name), e.mode});
    }
    const int written = Texture_list_items_write(f, items);
    // A failing fclose also makes the result 0.
    return std::fclose(f) == 0 ? written : 0;
}

int Texture_preload(const char* path)
{
    return list_run(path, [](const TextureListItem& item) { Texture_preload_bind(item.name.c_str(), item.mode); });
}

int Texture_preload_bind(const char* name, int mode)
{
    return preload_bind(name, mode, "binding depth(%d): %s\n") ? 1 : 0;
}

int Texture_preload_bind_release(const char* name, int mode)
{
    Image* img = preload_bind(name, mode, "binding (%d): %s\n");
    Image_clear(img);
    return img ? 1 : 0;
}

int Texture_preload_list(const char* path)
{
    return list_run(path, [](const TextureListItem& item) {
        Report_out("loading: %s\n", item.name.c_str());
        if (!Texture_load(item.name.c_str()))
            Report_out("ERROR loading file '%s'\n", item.name.c_str());
    });
}

int Texture_preload_file(const char* name)
{
    Report_out("loading:          %s\n", name ? name : "");
    if (!Texture_load(name)) {
        Report_out("ERROR loading file '%s'\n", name ? name : "");
        return 0;
    }
    return 1;
}

void Draw_circle_table_init()
{
    // The image cache is emptied before the material and circle tables are set up.
    Texture_cache_reset();
    Material_table_init();
    Tube_circle_sin(1); // fills the circle tables
}
