#pragma once
// The three built-in light presets that new scene lights start from.
struct MaterialEntry;

// For the light number held in the entry (0, 1 or 2) replaces the entry's
// 30-float property list by that preset (tags 101 colour, 2 ambient,
// 103 direction, 102 position, 0 end); 1. A null entry or another number
// gives 0 and leaves the list unchanged.
int LightModelPreset(MaterialEntry* light);
