/*
 * Overwrites a light entry's property list with one of three fixed presets, chosen by the entry's
 * number.
 */
#include "runtime/light_model.h"

#include "runtime/display_material.h"

#include <cstring>

namespace {

constexpr int kPresetWords = 18;

// colour, ambient, direction, position (x, y, z, w = 0 directional), end.
constexpr float kPresets[3][kPresetWords] = {
    {101, 0.98f, 0.98f, 0.98f, 2, 0.5f, 0.5f, 0.5f, 103, 0, 0, -1, 102, 1, 0, 0, 0, 0},
    {101, 0.95f, 0.95f, 0.95f, 2, 0.3f, 0.3f, 0.3f, 103, 0, 0, -1, 102, -1, 0.9f, -0.5f, 0, 0},
    {101, 0.8f, 0.8f, 0.8f, 2, 0.3f, 0.3f, 0.3f, 103, 0, 0, -1, 102, 1, -0.9f, 0.2f, 0, 0},
};

} // namespace

int LightModelPreset(MaterialEntry* light)
{
    if (!light)
        return 0;
    const int n = light->number;
    if (n < 0 || n > 2)
        return 0;
    // Clearing first is needed because a preset fills only the first 18 floats, and the rest must
    // read as 0, the end tag.
    std::memset(light->list, 0, sizeof(light->list));
    std::memcpy(light->list, kPresets[n], sizeof(kPresets[n]));
    return 1;
}
