/*
 * Manages a fixed array of light slots together with three light-model values. Lights are claimed
 * and released by an in_use flag rather than allocated. Each light's props is a view into that
 * light's own entry list, so every init or copy must point it again. Reading goes through the
 * keyword-block reader, one Light block per slot inside a Lights block; writing mirrors that
 * layout and skips unused slots.
 */
#include "model/light.h"

#include "model/keyword_block.h"
#include "model/material.h"
#include "runtime/decimal.h"
#include "runtime/memory.h"
#include "runtime/text_reader.h"
#include "runtime/light_model.h"

#include <cstring>

namespace {

MaterialEntry default_light_entry()
{
    MaterialEntry e;
    // Zeroing the whole entry leaves every list element after kList at 0.
    std::memset(&e, 0, sizeof(e));
    std::strcpy(e.name, "Light");
    e.number = 1;
    static const float kList[] = {101, 0.7f, 0.7f, 0.7f, 2, 0, 0, 0, 103, 0, 0, -1, 102, 0, 0, 1, 0};
    std::memcpy(e.list, kList, sizeof(kList));
    return e;
}

void props_point(SD_Light* l)
{
    // Must be called again whenever the light's bytes are copied, or props would point into the
    // old light's list.
    SD_tagged_list_view(&l->props, l->entry.list);
}

void light_model_defaults(FValue* v)
{
    // 1 in [1, 10] style 2; 0 in [0, 1] style 3; 0 in [0, 1] style 2.
    static const struct {
        float value, min, max;
        int32_t style;
    } kDefaults[3] = {{1, 1, 10, 2}, {0, 0, 1, 3}, {0, 0, 1, 2}};
    for (int i = 0; i < 3; ++i) {
        // Each value starts from zeroed memory with the default weights, and is normalised only
        // after its bounds and style are set.
        std::memset(&v[i], 0, sizeof(v[i]));
        v[i].kind = SD_KIND_FVALUE;
        std::memcpy(v[i].weights, SD_default_weights, sizeof(v[i].weights));
        v[i].value = kDefaults[i].value;
        v[i].min = kDefaults[i].min;
        v[i].max = kDefaults[i].max;
        v[i].style = kDefaults[i].style;
        SD_fvalue_normalise(&v[i]);
    }
}

} // namespace

void SD_light_init(SD_Light* light)
{
    if (!light)
        return;
    // This resets the name to "Light" and the number to 1. Callers set the slot number afterwards.
    light->entry = default_light_entry();
    props_point(light);
    light->on = 0;
    light->in_use = 0;
    light->local = 0;
}

void SD_lightset_init(SD_LightSet* set)
{
    if (!set)
        return;
    for (int i = 0; i < SD_LIGHT_SLOTS; ++i) {
        SD_light_init(&set->lights[i]);
        set->lights[i].entry.number = i;
    }
    // -1 marks a freshly initialised set.
    set->first = -1;
    light_model_defaults(set->model);
}

SD_LightSet* SD_lightset_new()
{
    // Mem_calloc zeroes the block before init; on allocation failure the function gives null.
    auto* set = static_cast<SD_LightSet*>(Mem_calloc(1, sizeof(SD_LightSet)));
    if (set)
        SD_lightset_init(set);
    return set;
}

int SD_lightset_free(SD_LightSet* set)
{
    if (!set)
        return 0;
    for (FValue& v : set->model)
        SD_fvalue_free(&v);
    Mem_free(set);
    return 1;
}

SD_LightSet* SD_lightset_copy(const SD_LightSet* set)
{
    if (!set)
        return nullptr;
    auto* copy = static_cast<SD_LightSet*>(Mem_malloc(sizeof(SD_LightSet)));
    if (!copy)
        return nullptr;
    // The memcpy also copies each props view, which still points into set's lights, so every view
    // is pointed at the copy's own list.
    std::memcpy(copy, set, sizeof(*copy));
    copy->first = 0;
    for (SD_Light& l : copy->lights)
        props_point(&l);
    for (int i = 0; i < 3; ++i)
        SD_fvalue_clear(&copy->model[i]);
    for (int i = 0; i < 3; ++i) {
        // The copy's model values are cleared and refilled from set's values. A failure frees the
        // partial copy and gives null.
        if (!SD_fvalue_copy_settings(&copy->model[i], &set->model[i])) {
            SD_lightset_free(copy);
            return nullptr;
        }
    }
    return copy;
}

int SD_lightset_has_name(const SD_LightSet* set, const char* name)
{
    if (!set || !name)
        return 0;
    // Unused slots are checked too, so names left in released slots still count as taken.
    for (const SD_Light& l : set->lights)
        if (std::strcmp(l.entry.name, name) == 0)
            return 1;
    return 0;
}

SD_Light* SD_lightset_add(SD_LightSet* set)
{
    if (!set)
        return nullptr;
    for (int i = 0; i < SD_LIGHT_SLOTS; ++i) {
        SD_Light* l = &set->lights[i];
        if (l->in_use)
            continue;
        SD_light_init(l);
        // Slot l itself now holds "Light", so this test always succeeds. The light takes the
        // lowest "LightN" that no slot holds. After SD_lightset_init, three adds give Light1,
        // Light2, Light3.
        if (SD_lightset_has_name(set, "Light")) {
            char name[32];
            for (int n = 1;; ++n) {
                std::snprintf(name, sizeof(name), "Light%d", n);
                if (!SD_lightset_has_name(set, name))
                    break;
            }
            std::snprintf(l->entry.name, sizeof(l->entry.name), "%s", name);
        }
        l->entry.number = i;
        l->in_use = 1;
        l->on = 1;
        if (i < 3)
            LightModelPreset(&l->entry);
        return l;
    }
    return nullptr;
}

void SD_lightset_remove(SD_LightSet* set, SD_Light* light)
{
    if (!set || !light)
        return;
    // A light is matched by address, so a pointer outside this set changes nothing. The released
    // slot keeps its name and entry until it is reused.
    for (SD_Light& l : set->lights)
        if (&l == light)
            l.in_use = 0;
}

void SD_lightset_reset(SD_LightSet* set)
{
    if (!set)
        return;
    for (SD_Light& l : set->lights)
        l.in_use = 0;
    // With every slot freed, the three adds claim slots 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        SD_lightset_add(set);
}

int SD_lightset_count(const SD_LightSet* set)
{
    if (!set)
        return 0;
    int n = 0;
    for (const SD_Light& l : set->lights)
        if (l.in_use)
            ++n;
    return n;
}

void SD_noop(void*) {}

void SD_lightset_touch(SD_LightSet* set)
{
    if (!set)
        return;
    for (SD_Light& l : set->lights)
        SD_noop(&l);
}

int SD_lightset_interpolate(SD_LightSet*, void* const*, const float*, int, int, int)
{
    return 1;
}

int SD_lightset_set_sample(SD_LightSet*, int)
{
    return 1;
}

int SD_light_read_item(SD_Light* light, const char* keyword)
{
    if (!light || !keyword)
        return 0;
    // Every keyword line clears Local: it holds only as the block's last keyword.
    light->local = 0;
    float* list = light->entry.list;
    if (std::strcmp(keyword, "Name") == 0) {
        Text_word_get();
        // Text_word_get takes the keyword, then the quoted string is read, cut to
        // SD_LIGHT_NAME_MAX characters.
        std::snprintf(light->entry.name, SD_LIGHT_NAME_MAX + 1, "%s", Text_string_get());
        return 1;
    }
    int at;
    // at is an index into entry.list; three numbers are read from there.
    if (std::strcmp(keyword, "AMBIENT") == 0)
        at = LIGHT_AMBIENT;
    else if (std::strcmp(keyword, "LCOLOR") == 0)
        at = LIGHT_COLOR;
    else if (std::strcmp(keyword, "POSITION") == 0)
        at = LIGHT_POSITION;
    else if (std::strcmp(keyword, "Local") == 0) {
        // Local takes only its own word and no values.
        Text_word_get();
        light->local = 1;
        return 1;
    } else
        return 0;
    Text_word_get();
    SD_keyword_read3(list + at);
    return 1;
}

SD_Light* SD_light_read(SD_Light* light)
{
    if (!light)
        return nullptr;
    auto item = [](void* l, const char* keyword) { return SD_light_read_item(static_cast<SD_Light*>(l), keyword); };
    return SD_keyword_block_read(item, light) ? light : nullptr;
}

int SD_lights_read(SD_LightSet* set)
{
    if (!set)
        return 0;
    // Every "Light" block takes the next free slot; a ninth fails the block.
    auto item = [](void* s, const char* keyword) {
        if (std::strcmp(keyword, "Light") != 0)
            return static_cast<int>(SD_ITEM_UNKNOWN);
        Text_word_get();
        SD_Light* light = SD_lightset_add(static_cast<SD_LightSet*>(s));
        // A full set (null from add) or a failed light block both give SD_ITEM_FAILED and end the
        // Lights block with 0. The slot already claimed stays in use.
        return static_cast<int>(light && SD_light_read(light) ? SD_ITEM_READ : SD_ITEM_FAILED);
    };
    return SD_keyword_block_read(item, set);
}

int SD_light_write(const SD_Light* light, FILE* file)
{
    if (!light || !file)
        return 0;
    // Unused slots write nothing and still count as success.
    if (!light->in_use)
        return 1;
    const float* l = light->entry.list;
    std::fprintf(file, "Light {\n");
    std::fprintf(file, "Name \"%s\"\n", light->entry.name);
    decimal_floats_write(file, "AMBIENT  ", &l[LIGHT_AMBIENT], 3);
    decimal_floats_write(file, "LCOLOR  ", &l[LIGHT_COLOR], 3);
    decimal_floats_write(file, "POSITION  ", &l[LIGHT_POSITION], 3);
    if (light->local)
        std::fprintf(file, "Local");
    std::fprintf(file, "}\n\n");
    return 1;
}

int SD_lights_write(const SD_LightSet* set, FILE* file)
{
    // A null or empty set is checked before file, so it gives 1 even when file is null.
    if (!set || SD_lightset_count(set) == 0)
        return 1;
    if (!file)
        return 0;
    std::fprintf(file, "Lights {\n");
    // The per-light results are ignored; only a null file makes SD_lights_write give 0.
    for (const SD_Light& l : set->lights)
        SD_light_write(&l, file);
    std::fprintf(file, "}\n\n");
    return 1;
}
