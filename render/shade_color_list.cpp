/*
 * Builds colour lists on the three-channel curve record. Entries are inserted through
 * Curve3_point_add, and evaluation interpolates each curve linearly and caches the colour of the
 * last key. Files are read either as Points blocks or as key-colour lines. A new list, each add
 * and each read set the cached key to NaN, so the next evaluation recomputes.
 */
#include "render/shade_color_list.h"

#include "render/shade_report.h"
#include "render/shade_value.h"
#include "runtime/curve_eval.h"
#include "runtime/text_reader.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// "Nothing cached": no key equals it, not even -1.
void cache_forget(ShadeColorList* list)
{
    list->cached_key = std::numeric_limits<float>::quiet_NaN();
}

const char* file_name(const ShadeColorList* list)
{
    return list->name ? list->name : "";
}

// Entries up to the end of the text or the first character that starts
// no value; each entry goes into the curves as soon as it is read. A value
// out of range ends the reading there, its entry left out.
int lines_read(ShadeColorList* list)
{
    // Each entry is a key, an optional ':' or ',', three values and an optional trailing ','; e.g.
    // "0.5: 1 0 0," adds red at key 0.5.
    while (!Text_eof() && Shade_value_follows(Text_char_peek())) {
        const float key = Shade_value_read();
        const char c = Text_char_peek();
        if (c == ':' || c == ',')
            Text_char_get();
        float rgb[3];
        for (float& v : rgb)
            v = Shade_value_read();
        if (Text_char_peek() == ',')
            Text_char_get();
        // Refusal is checked only after all four values are read, so an entry with any rejected
        // value is dropped whole.
        if (Text_refused())
            break;
        Shade_colorlist_add(list, key, rgb);
    }
    // Success only when reading stopped at the end of the input; stopping at a character that
    // starts no value is reported with its line and position.
    if (Text_eof() && !Text_failed() && !Text_refused())
        return 1;
    Shade_error("colorlist file '%s': parsing error line %d: %s !!!\n", file_name(list), Text_line_number(),
                Text_position());
    return 0;
}

} // namespace

ShadeColorList* Shade_colorlist_new()
{
    ShadeColorList* list = Curve3_new();
    if (list)
        cache_forget(list);
    return list;
}

void Shade_colorlist_free(ShadeColorList* list)
{
    Curve3_free(list);
}

void Shade_colorlist_add(ShadeColorList* list, float key, const float* rgb)
{
    Curve3_point_add(list, key, rgb);
    cache_forget(list);
}

void Shade_colorlist_eval(ShadeColorList* list, float key, float* rgb)
{
    // A grey list evaluates only the first curve and copies the result to all three channels.
    if (key != list->cached_key) {
        const float red = Points_linear_eval(list->x, key);
        list->cached_value[0] = red;
        list->cached_value[1] = list->single ? red : Points_linear_eval(list->y, key);
        list->cached_value[2] = list->single ? red : Points_linear_eval(list->z, key);
        list->cached_key = key;
    }
    rgb[0] = list->cached_value[0];
    rgb[1] = list->cached_value[1];
    rgb[2] = list->cached_value[2];
}

int Shade_colorlist_read(ShadeColorList* list)
{
    if (!list)
        return 0;
    TextReaderScope scope;
    if (!scope.ok())
        return 0;
    if (!Text_open(file_name(list))) {
        Shade_error("can't open %s !!!\n", file_name(list));
        return 0;
    }
    int ok;
    // A leading "Points" word selects the block form, which replaces the curves; otherwise the
    // lines add to what the list already holds.
    if (std::strcmp(Text_word_peek(), "Points") == 0) {
        Text_word_get();
        ok = Curve3_point_blocks_read(list);
    } else {
        ok = lines_read(list);
    }
    Text_close();
    // The block form fills the curves without Shade_colorlist_add, so the cache is dropped here
    // for both forms.
    cache_forget(list);
    return ok;
}

int Shade_colorlist_write(const ShadeColorList* list)
{
    if (!list)
        return 0;
    FILE* file = std::fopen(file_name(list), "w");
    if (!file) {
        Shade_error("can't open %s !!!\n", file_name(list));
        return 0;
    }
    Curve3_points_write(list, file);
    const bool written = !std::ferror(file);
    // A stream error while writing and a failed close each make the answer 0.
    return std::fclose(file) == 0 && written ? 1 : 0;
}
