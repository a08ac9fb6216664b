/*
 * Gives each GFX object a zeroed GFX_ext, reached through the pointer slot right after its
 * cro_object record. GFX_init must have filled that slot before any setter runs, since the setters
 * dereference GFX_get's result without a check. Names, formulas and materials are stored as the
 * pointers given. The render-flag setters edit the 16-bit mask in place.
 */
#include "report/report.h"
#include "runtime/gfx.h"

#include "runtime/memory.h"
#include "runtime/object.h"

#include <cstdio>

namespace {

// A GFX object keeps its GFX_ext pointer right after the base record.
GFX_ext** gfx_slot(const cro_object* obj)
{
    // The slot address is obj plus sizeof(cro_object), read as a GFX_ext pointer. The const is
    // cast away so the const getter can use it.
    return reinterpret_cast<GFX_ext**>(const_cast<char*>(reinterpret_cast<const char*>(obj)) + sizeof(cro_object));
}

} // namespace

GFX_ext* GFX_get(const cro_object* obj)
{
    return obj ? *gfx_slot(obj) : nullptr;
}

void GFX_init(cro_object* obj)
{
    auto* ext = static_cast<GFX_ext*>(Mem_arena_calloc(1, sizeof(GFX_ext)));
    if (!ext) {
        // An allocation failure is fatal: the size is reported, stdout is flushed so the report
        // appears, then cro_fatal(2) is called.
        Report_out("gfx::try to alloc %d bytes\n", static_cast<int>(sizeof(GFX_ext)));
        std::fflush(stdout);
        cro_fatal(2);
    }
    *gfx_slot(obj) = ext;
}

void GFX_destroy(cro_object* obj)
{
    if (GFX_ext* ext = GFX_get(obj))
        Mem_free_heap(ext);
}

int GFX_size(cro_object*)
{
    return static_cast<int>(sizeof(GFX_ext));
}

int GFX_is_gfx(const cro_object* obj)
{
    // Nonzero when the kind has the CRO_KIND_GFX bit; the result is the masked bit, not
    // necessarily 1.
    return static_cast<int>(obj->kind & CRO_KIND_GFX);
}

void GFX_material_set(cro_object* obj, MaterialEntry* m)
{
    GFX_get(obj)->material = m;
}

void GFX_highlight_material_set(cro_object* obj, const char* name)
{
    GFX_ext* ext = GFX_get(obj);
    // Both the drawing name and the exporters' name are set to the same string.
    ext->draw_material = name;
    ext->export_material = name;
}

void GFX_export_material_set(cro_object* obj, const char* name)
{
    GFX_get(obj)->export_material = name;
}

void GFX_material_name_set(cro_object* obj, const char* name)
{
    GFX_get(obj)->material_name = name;
}

void GFX_texture_name_set(cro_object* obj, const char* name)
{
    GFX_get(obj)->texture = name;
}

void GFX_group_name_set(cro_object* obj, const char* name)
{
    GFX_get(obj)->group = name;
}

void GFX_render_flags_set(cro_object* obj, short bits)
{
    GFX_ext* ext = GFX_get(obj);
    // Keeps only the stereo, culling and hidden bits of the old mask and ORs in the new bits.
    // Example: old 0x4411 and bits 0x0020 give 0x0401 | 0x0020 = 0x0421.
    ext->render_flags = static_cast<uint16_t>((ext->render_flags & GFX_RENDER_FLAGS_KEPT) | static_cast<uint16_t>(bits));
}

void GFX_render_flags_or(cro_object* obj, short bits)
{
    GFX_ext* ext = GFX_get(obj);
    ext->render_flags = static_cast<uint16_t>(ext->render_flags | static_cast<uint16_t>(bits));
}

void GFX_mode_bits_set(cro_object* obj, int on)
{
    GFX_ext* ext = GFX_get(obj);
    uint16_t f = static_cast<uint16_t>(ext->render_flags & ~(GFX_CULL_BACK | GFX_CULL_NONE));
    // Exactly one culling bit remains set: on gives back-face culling, off gives no culling.
    ext->render_flags = static_cast<uint16_t>(f | (on ? GFX_CULL_BACK : GFX_CULL_NONE));
}

void GFX_hidden_set(cro_object* obj, int on)
{
    GFX_ext* ext = GFX_get(obj);
    if (on)
        ext->render_flags = static_cast<uint16_t>(ext->render_flags | GFX_HIDDEN);
    else
        ext->render_flags = static_cast<uint16_t>(ext->render_flags & ~GFX_HIDDEN);
}

void GFX_tex_formula_s_set(cro_object* obj, const void* p)
{
    GFX_get(obj)->tex_formula_s = p;
}

void GFX_tex_formula_t_set(cro_object* obj, const void* p)
{
    GFX_get(obj)->tex_formula_t = p;
}

void GFX_tex_formulas_set(cro_object* obj, const void* p, const void* q)
{
    GFX_ext* ext = GFX_get(obj);
    ext->tex_formula_s = p;
    ext->tex_formula_t = q;
}

void GFX_tex_scale_set(cro_object* obj, double s, double t)
{
    GFX_ext* ext = GFX_get(obj);
    // Both values are narrowed to float.
    ext->tex_scale_s = static_cast<float>(s);
    ext->tex_scale_t = static_cast<float>(t);
}

void GFX_tex_shift_set(cro_object* obj, double s, double t)
{
    GFX_ext* ext = GFX_get(obj);
    ext->tex_shift_s = static_cast<float>(s);
    ext->tex_shift_t = static_cast<float>(t);
}

void GFX_tex_scale_s_set(cro_object* obj, double s)
{
    GFX_get(obj)->tex_scale_s = static_cast<float>(s);
}

void GFX_tex_scale_t_set(cro_object* obj, double t)
{
    GFX_get(obj)->tex_scale_t = static_cast<float>(t);
}

int GFX_texture_frames_get(cro_object*, const char*, int)
{
    // Returns 1 whatever the object, name or index.
    return 1;
}
