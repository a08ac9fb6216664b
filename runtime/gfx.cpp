/*
 * Keeps the global drawing settings in file-level variables. The setters ignore their object
 * argument, and the default material name is stored as the pointer given.
 */
#include "runtime/gfx.h"

#include "runtime/display_material.h"
#include "runtime/gl_material.h"

namespace {

int g_draw_flags = GFX_DRAW_FLAGS_INITIAL;
const char* g_default_material = nullptr;
int g_stereo_eye = 0;

} // namespace

void GFX_flags_set(cro_object*, int flags)
{
    g_draw_flags = flags;
}

int GFX_flags_get()
{
    return g_draw_flags;
}

void GFX_default_material_set(cro_object*, const char* name)
{
    g_default_material = name;
}

const char* GFX_default_material_get()
{
    return g_default_material;
}

void GFX_stereo_eye_set(cro_object*, int eye)
{
    g_stereo_eye = eye;
}

int GFX_stereo_eye_get()
{
    return g_stereo_eye;
}

void GFX_material_use(cro_object*, const char* name)
{
    // The selection by name comes first, so OpenGL gets whatever the table then holds as current.
    Material_select(name);
    GLUseMaterial(Material_current());
}
