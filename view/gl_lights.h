#pragma once
// OpenGL lights from light records. A light record is a MaterialEntry
// whose number word holds the GL light number (0..7) and whose 30-float
// list holds tagged entries ended by 0: 101 diffuse (r, g, b), 2 ambient,
// 103 spot direction (x, y, z), 102 position (x, y, z, w; w = 0 for a
// directional light). A light-model record keeps 202 attenuation (two
// values), 203 second attenuation, 204 two-sided, 201 local viewer; GL
// reads the two-sided value at word 6 and the local viewer at word 8.
//
// Process-wide: eight light slots and eight light-model slots (a kind and
// a borrowed record; slot 0 means off) and the mirror of what each GL light
// was last given. Records in slots must outlive their use; the defaults are
// static. Everything here needs a current GL context except the record
// functions (LightSetDefault, LightModelInit, LightFromGL).
#include "runtime/display_material.h"
#include "runtime/object.h"

#include <cstdint>

struct GFX_ext;

enum : int {
    GL_LIGHT_SLOTS = 8,
    GL_LIGHT_KIND_DEFAULT = 14,
    GL_LIGHT_KIND_RECORD = 21,
    LIGHT_TAG_DIFFUSE = 101,
    LIGHT_TAG_AMBIENT = 2,
    LIGHT_TAG_SPOT = 103,
    LIGHT_TAG_POSITION = 102,
    LIGHT_MODEL_TWO_SIDED = 6,   // word of the light-model list
    LIGHT_MODEL_LOCAL_VIEWER = 8,
};

// The record head of light and light-model objects (kinds 0x80 and 0x100):
// the GFX mixin, a replacing record (a light's owned copy of its scene
// light; NULL for none) and the object's own record.
struct GLLightObject {
    cro_object base;
    GFX_ext* gfx;
    MaterialEntry* replacing;
    MaterialEntry record;
};

// The record drawing hands to GL: the replacing one when set, else the own.
MaterialEntry* LightRecordOf(cro_object* obj);

// Records
void LightSetDefault(cro_object* light); // "Default", light 1, grey 0.7 from +z
int LightFromGL(MaterialEntry* light);   // 0 when that GL light was never given a list
void LightModelInit(cro_object* model);  // two-sided on, local viewer off

// Slots and GL
void GL_light_slot_set(int slot, int kind, MaterialEntry* record);
void GL_light_model_slot_set(int slot, int kind, MaterialEntry* record);
void GL_light_apply(int gl_light, int slot);
void GL_light_model_apply(int slot);
void LightApply(MaterialEntry* light);
void LightModelApply(MaterialEntry* model);
void GLLightsOff();
void GLLightsDefault();
// The list GL light n was last given, or NULL when it is marked off.
const float* GLLightMirror(int n);

// The current display material made current in GL; returns it (NULL: none).
MaterialEntry* GLUseMaterialCurrent();
