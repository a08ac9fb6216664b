/*
 * Checks the extension record that GFX_init attaches to a runtime object. A local class function
 * builds each object through cro_object_new, and the tests read the record back through GFX_get.
 * The tests cover the all-zero start, the masks the render-flag setters apply, the name and
 * texture setters, and the process-wide settings read with null objects. Each test or case builds
 * and destroys its own object through Obj, so record state does not pass from one case to the
 * next.
 */
#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "runtime/object.h"

#include <gtest/gtest.h>

namespace {

// A GFX object: the base record, then its GFX_ext pointer.
struct GfxObject {
    // The layout must match where GFX_init puts the extension pointer: FreshRecordIsAllZero reads
    // gfx through this struct and compares it with GFX_get.
    cro_object base;
    GFX_ext* gfx;
};

// Class function given to cro_object_new. Without an object it only reports a size:
// sizeof(GfxObject) when value is 0, otherwise 0. With an object it fills the base record, hooks
// in the GFX destroy and size functions, then lets GFX_init attach the extension.
int gfx_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value ? 0 : static_cast<int>(sizeof(GfxObject));
    obj->path = "Base|AG|GFX";
    obj->class_fn = gfx_class;
    obj->kind = CRO_KIND_GFX;
    obj->parent = parent;
    obj->value = value;
    obj->destroy = GFX_destroy;
    obj->size = GFX_size;
    GFX_init(obj);
    return 0;
}

struct Obj {
    // Each Obj makes a fresh object with value 2 and destroys it on scope exit, so every case
    // starts from a new zeroed record.
    cro_object* o = cro_object_new(gfx_class, 2, nullptr);
    ~Obj() { cro_destroy(o); }
    GFX_ext* ext() const { return GFX_get(o); }
};

TEST(Gfx, FreshRecordIsAllZero)
{
    Obj obj;
    GFX_ext* e = obj.ext();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(reinterpret_cast<GfxObject*>(obj.o)->gfx, e);
    EXPECT_EQ(e->material, nullptr);
    EXPECT_EQ(e->export_data, nullptr);
    EXPECT_EQ(e->draw_material, nullptr);
    EXPECT_EQ(e->export_material, nullptr);
    EXPECT_EQ(e->material_name, nullptr);
    EXPECT_EQ(e->texture, nullptr);
    EXPECT_EQ(e->group, nullptr);
    EXPECT_EQ(e->render_flags, 0);
    EXPECT_EQ(e->tex_scale_s, 0.0f);
    EXPECT_EQ(e->tex_shift_t, 0.0f);
    // The size hook reports the extension record alone, not the whole GfxObject.
    EXPECT_EQ(GFX_size(obj.o), static_cast<int>(sizeof(GFX_ext)));
    EXPECT_EQ(GFX_is_gfx(obj.o), 1);
}

TEST(Gfx, RenderFlagMasks)
{
    struct Case {
        const char* what;
        uint16_t before;
        void (*op)(cro_object*);
        uint16_t after;
    };
    // Each case writes before into the word directly, runs one setter and compares. Setting keeps
    // only bits 0x8C01 of the old word, since 0xFFFF becomes 0x8C01, and takes every other bit
    // from the argument, so 0x8C31 set to 0x0040 gives 0x8C01 | 0x0040 = 0x8C41. A nonzero mode
    // sets 0x400 and clears 0x800, and zero does the reverse. Hidden toggles 0x0001, and any
    // nonzero argument counts as on.
    const Case cases[] = {
        {"set 0 keeps stereo, culling, hidden", 0xFFFF, [](cro_object* o) { GFX_render_flags_set(o, 0); }, 0x8C01},
        {"set replaces texture bits", 0x8C31, [](cro_object* o) { GFX_render_flags_set(o, 0x0040); }, 0x8C41},
        {"set keeps nothing else", 0x73FE, [](cro_object* o) { GFX_render_flags_set(o, 0x1000); }, 0x1000},
        {"set with the sign bit", 0x0000, [](cro_object* o) { GFX_render_flags_set(o, static_cast<short>(0x8000)); }, 0x8000},
        {"or adds", 0x0011, [](cro_object* o) { GFX_render_flags_or(o, 0x0100); }, 0x0111},
        {"mode 1 then 0 leaves 0x800", 0x0000,
         [](cro_object* o) {
             GFX_mode_bits_set(o, 1);
             GFX_mode_bits_set(o, 0);
         },
         0x0800},
        {"mode 0 then 1 leaves 0x400", 0x0000,
         [](cro_object* o) {
             GFX_mode_bits_set(o, 0);
             GFX_mode_bits_set(o, 7);
         },
         0x0400},
        {"mode keeps other bits", 0x8C21, [](cro_object* o) { GFX_mode_bits_set(o, 1); }, 0x8421},
        {"hidden on", 0x0400, [](cro_object* o) { GFX_hidden_set(o, 5); }, 0x0401},
        {"hidden off", 0xFFFF, [](cro_object* o) { GFX_hidden_set(o, 0); }, 0xFFFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Obj obj;
        obj.ext()->render_flags = c.before;
        c.op(obj.o);
        EXPECT_EQ(obj.ext()->render_flags, c.after);
    }
}

TEST(Gfx, MaterialNamesAndTextureSettings)
{
    Obj obj;
    GFX_highlight_material_set(obj.o, "HighLight");
    EXPECT_STREQ(obj.ext()->draw_material, "HighLight");
    EXPECT_STREQ(obj.ext()->export_material, "HighLight");
    GFX_highlight_material_set(obj.o, nullptr);
    EXPECT_EQ(obj.ext()->draw_material, nullptr);
    EXPECT_EQ(obj.ext()->export_material, nullptr);
    GFX_export_material_set(obj.o, "Bark");
    EXPECT_STREQ(obj.ext()->export_material, "Bark");
    EXPECT_EQ(obj.ext()->draw_material, nullptr);

    MaterialEntry* red = Material_find("Red");
    GFX_material_set(obj.o, red);
    GFX_material_name_set(obj.o, "Bark");
    GFX_texture_name_set(obj.o, "bark.png");
    GFX_group_name_set(obj.o, "trunk");
    int fs = 0, ft = 0;
    GFX_tex_formula_s_set(obj.o, &fs);
    GFX_tex_formula_t_set(obj.o, &ft);
    // The arguments are doubles stored as floats, so 0.1 reads back as 0.1f.
    GFX_tex_scale_set(obj.o, 2.5, 0.1);
    GFX_tex_shift_set(obj.o, -1.0, 3.0);
    GFX_ext* e = obj.ext();
    EXPECT_EQ(e->material, red);
    EXPECT_STREQ(e->material_name, "Bark");
    EXPECT_STREQ(e->texture, "bark.png");
    EXPECT_STREQ(e->group, "trunk");
    EXPECT_EQ(e->tex_formula_s, &fs);
    EXPECT_EQ(e->tex_formula_t, &ft);
    EXPECT_EQ(e->tex_scale_s, 2.5f);
    EXPECT_EQ(e->tex_scale_t, 0.1f);
    EXPECT_EQ(e->tex_shift_s, -1.0f);
    EXPECT_EQ(e->tex_shift_t, 3.0f);
    GFX_tex_scale_s_set(obj.o, 4);
    GFX_tex_scale_t_set(obj.o, 5);
    // A null formula pointer is stored as null and replaces the earlier one.
    GFX_tex_formulas_set(obj.o, nullptr, &fs);
    EXPECT_EQ(e->tex_scale_s, 4.0f);
    EXPECT_EQ(e->tex_scale_t, 5.0f);
    EXPECT_EQ(e->tex_formula_s, nullptr);
    EXPECT_EQ(e->tex_formula_t, &fs);
    EXPECT_EQ(GFX_texture_frames_get(obj.o, "bark%03d.png", 4), 1);
}

TEST(Gfx, GlobalSettings)
{
    // 0x104 is the value expected before any change; the test puts it and eye 0 back so later
    // tests see these defaults.
    EXPECT_EQ(GFX_flags_get(), 0x104);
    GFX_flags_set(nullptr, 0x7);
    EXPECT_EQ(GFX_flags_get(), 0x7);
    GFX_flags_set(nullptr, 0x104);
    GFX_default_material_set(nullptr, "Default");
    EXPECT_STREQ(GFX_default_material_get(), "Default");
    GFX_stereo_eye_set(nullptr, 2);
    EXPECT_EQ(GFX_stereo_eye_get(), 2);
    GFX_stereo_eye_set(nullptr, 0);
}

} // namespace
