#pragma once
// A scene's lights: eight light slots and three light-model values, held by
// the Camera component and stored as a "Lights" block inside its block.
// Lights are not animated.
#include "model/param.h"
#include "runtime/display_material.h"
#include "runtime/point_list.h"

#include <cstdint>
#include <cstdio>

// Places in a light's 30-float tagged property list (tags stored as floats).
enum : int {
    LIGHT_COLOR_TAG = 0, // 101
    LIGHT_COLOR = 1,
    LIGHT_AMBIENT_TAG = 4, // 2
    LIGHT_AMBIENT = 5,
    LIGHT_DIRECTION_TAG = 8, // 103
    LIGHT_DIRECTION = 9,
    LIGHT_POSITION_TAG = 12, // 102
    LIGHT_POSITION = 13,
    LIGHT_END_TAG = 16, // 0
};

constexpr int SD_LIGHT_SLOTS = 8;
constexpr int SD_LIGHT_NAME_MAX = 199;

struct SD_Light {
    PointList props;     // the property list seen as ten points; re-pointed after every copy
    MaterialEntry entry; // name ("Light"), light number (entry.number) and property list
    uint8_t on;          // switched on: generation makes a light object only when on and in use
    uint8_t in_use;      // the slot holds a light; only these are counted and written
    uint8_t local;       // "Local" was given
};

struct SD_LightSet {
    int32_t first;  // -1 after init, 0 in a copy
    SD_Light lights[SD_LIGHT_SLOTS];
    FValue model[3]; // light-model values that generation copies into the light-model object
};

SD_LightSet* SD_lightset_new();
void SD_lightset_init(SD_LightSet* set);
void SD_light_init(SD_Light* light);
int SD_lightset_free(SD_LightSet* set);
SD_LightSet* SD_lightset_copy(const SD_LightSet* set);
SD_Light* SD_lightset_add(SD_LightSet* set);
void SD_lightset_remove(SD_LightSet* set, SD_Light* light);
void SD_lightset_reset(SD_LightSet* set);
int SD_lightset_count(const SD_LightSet* set);
int SD_lightset_has_name(const SD_LightSet* set, const char* name);
// The per-light hook: does nothing.
void SD_noop(void* p);
// Calls the per-light hook for every slot.
void SD_lightset_touch(SD_LightSet* set);
int SD_lightset_interpolate(SD_LightSet* set, void* const* owners, const float* times, int offset, int count,
                            int n);
int SD_lightset_set_sample(SD_LightSet* set, int index);

// Readers are called after the block's name has been taken.
int SD_lights_read(SD_LightSet* set);
SD_Light* SD_light_read(SD_Light* light);
int SD_light_read_item(SD_Light* light, const char* keyword);
int SD_lights_write(const SD_LightSet* set, FILE* file);
int SD_light_write(const SD_Light* light, FILE* file);
