/*
 * Tests three pieces of generation glue: the view object that becomes the state's model view, the
 * light children a light set adds to the scene, and the binding of a node's primitive (textures,
 * frames, colour, material) onto a node object's GFX extension. Each fixture first runs
 * GenerateTest::SetUp, then builds its own records, and tears them down in the reverse order. A
 * test configures records, calls one SD_ function on objects hung from a Tree, and then inspects
 * the children, the GFX fields and the flags in the global state. The light and binding tests
 * reset the state flags before every case, so each case only shows its own effect.
 */
#include "generate/embedded_age.h"
#include "generate/view_object.h"

#include "generate/camera_glue.h"
#include "model/light.h"
#include "model/material.h"
#include "runtime/formula.h"
#include "tests/support/gl_context.h"
#include "view_glue_fixture.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace view_glue_test;

namespace {

// ------------------------------------------------------------ the view

TEST_F(GenerateTest, VisualKameraIsTheStatesModelView)
{
    // The preset is named before the object is made, because the new view is expected to carry it
    // as its preset.
    SD_set_view_preset(1, "Video");
    // The parameter block from SD_view_params_new(5) supplies the level value, so param is 5 and
    // not the 2 passed here.
    cro_object* obj = cro_object_new(VisualKamera, 2, SD_view_params_new(5));
    auto* v = reinterpret_cast<VisualKameraObject*>(obj);
    EXPECT_STREQ(obj->path, "Base|AG|GFX|CM|GLKamera|VisualKamera");
    EXPECT_EQ(obj->kind, static_cast<uint32_t>(CRO_KIND_GFX | CRO_KIND_CM));
    // Creation sets the keep flag, which is why the loop at the end clears it before calling
    // cro_destroy.
    EXPECT_TRUE(obj->flags & CRO_FLAG_KEEP);
    EXPECT_EQ(state->view, &v->view);
    EXPECT_EQ(v->param, 5);
    EXPECT_STREQ(v->view.caption, "Model View");
    EXPECT_STREQ(v->view.preset->name, "Video");
    EXPECT_FLOAT_EQ(v->view.default_distance, 30.0f);
    EXPECT_EQ(ViewGetMouseScheme(), 2);
    EXPECT_EQ(ViewGetKeyMode(), 0);
    // Only the bits of this mask are required to be set; other option bits may also be set.
    EXPECT_EQ(v->view.option_bits & 0x2AB, 0x2AB);
    EXPECT_EQ(v->view.manipulate_hook, view_manipulate_hook);
    EXPECT_EQ(v->view.pivot_hook, view_pivot_hook);
    EXPECT_EQ(v->view.enable_hook(), 1);
    EXPECT_EQ(v->view.environment_hook(0), nullptr);
    EXPECT_EQ(v->view.quit_hook, SD_view_exit_hook);

    // Without a block the level value is the parameter.
    cro_object* other = cro_object_new(VisualKamera, 7, nullptr);
    EXPECT_EQ(reinterpret_cast<VisualKameraObject*>(other)->param, 7);
    // Making a second view moves state->view to the newer object.
    EXPECT_EQ(state->view, &reinterpret_cast<VisualKameraObject*>(other)->view);
    // Destroys the newer view first and then the older one; once both are gone the state must hold
    // no view at all.
    for (cro_object* o : {other, obj}) {
        o->flags &= static_cast<uint16_t>(~CRO_FLAG_KEEP);
        cro_destroy(o);
    }
    EXPECT_EQ(state->view, nullptr);
}

// ------------------------------------------------------------ lights

struct LightSpec {
    // slot indexes set->lights; the three flags are copied as they stand into that light record.
    int slot;
    bool in_use, on, local;
};

// Gives each test a fresh light set, which is freed in TearDown before the base teardown runs.
class SceneLights : public GenerateTest {
protected:
    void SetUp() override
    {
        GenerateTest::SetUp();
        set = SD_lightset_new();
        ASSERT_NE(set, nullptr);
    }
    void TearDown() override
    {
        SD_lightset_free(set);
        GenerateTest::TearDown();
    }
    // Every slot is cleared first, so a slot missing from specs is neither defined nor on; if a
    // slot appears twice, its last spec wins.
    void configure(const std::vector<LightSpec>& specs)
    {
        SD_lightset_reset(set);
        for (SD_Light& l : set->lights)
            l.in_use = l.on = l.local = 0;
        for (const LightSpec& s : specs) {
            SD_Light& l = set->lights[s.slot];
            l.in_use = s.in_use;
            l.on = s.on;
            l.local = s.local;
        }
    }
    SD_LightSet* set = nullptr;
    // Each case hangs its own parent here; the root is destroyed with the fixture, after TearDown.
    Tree tree;
};

TEST_F(SceneLights, OnlyLightsDefinedAndOnAreAdded)
{
    struct Case {
        const char* name;
        std::vector<LightSpec> lights;
        int scene_lights;
        std::vector<int> expected; // slots of the light children, in order
    };
    // In the mixed case slot 1 is defined and on, slot 3 is off and slot 5 is defined and on, so
    // only slots 1 and 5 get children, in slot order.
    const Case cases[] = {
        {"none", {}, 1, {}},
        {"defined but off", {{0, true, false, false}}, 1, {}},
        {"on but not defined", {{2, false, true, false}}, 1, {}},
        {"mixed", {{1, true, true, true}, {3, true, false, false}, {5, true, true, false}}, 1, {1, 5}},
        {"scene lights switched off", {{1, true, true, false}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.lights);
        // A sceneLights of 0 suppresses every light, even one that is defined and on.
        state->sceneLights = c.scene_lights;
        state->lightsPresent = 0;
        // A new parent for each case keeps child counts from piling up across cases.
        cro_object* parent = tree.add(plain_class);
        SD_scene_lights(parent, set);
        if (c.expected.empty()) {
            EXPECT_EQ(parent->child_count, 0);
            EXPECT_EQ(state->lightsPresent, 0);
            continue;
        }
        // The first child is the light model; it is followed by one light for each expected slot.
        ASSERT_EQ(parent->child_count, 1 + static_cast<int>(c.expected.size()));
        EXPECT_EQ(state->lightsPresent, 1);
        auto* model = reinterpret_cast<SD_LightModelObject*>(parent->children[0].child);
        EXPECT_STREQ(model->gl.base.path, "Base|GLLightModel|LightModel");
        EXPECT_EQ(model->gl.base.kind, static_cast<uint32_t>(CRO_KIND_GLLIGHTMODEL));
        EXPECT_EQ(model->set, set);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(model->values[i], set->model[i].value);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            auto* light = reinterpret_cast<SD_LightObject*>(parent->children[i + 1].child);
            const SD_Light& source = set->lights[c.expected[i]];
            EXPECT_STREQ(light->gl.base.path, "Base|GLLight|Light");
            EXPECT_EQ(light->gl.base.kind, static_cast<uint32_t>(CRO_KIND_GLLIGHT));
            EXPECT_EQ(light->light, &source);
            ASSERT_NE(light->gl.replacing, nullptr);
            // LightRecordOf is expected to hand back the object's own copy of the record, not the
            // scene's record.
            EXPECT_EQ(LightRecordOf(&light->gl.base), light->gl.replacing);
            EXPECT_EQ(light->gl.replacing->number, source.entry.number);
            // w of the copy: 1 for a local light; the scene's light is untouched.
            EXPECT_EQ(light->gl.replacing->list[LIGHT_POSITION + 3], source.local ? 1.0f : 0.0f);
            EXPECT_EQ(source.entry.list[LIGHT_POSITION + 3], 0.0f);
        }
    }
}

TEST_F(SceneLights, OnlyTheLightsDefinedAndOnShine)
{
    constexpr int kSize = 16;
    // A 16 by 16 offscreen context; if it cannot be made, the test stops here.
    sylvo_test::OffscreenGL gl(kSize);
    ASSERT_TRUE(gl.ok());
    // Red is defined and on, green defined but off, blue on but not defined.
    configure({{0, true, true, false}, {1, true, false, false}, {2, false, true, false}});
    const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each light gets its colour, no ambient part, and a position on +z that shines onto the quad
    // below; the w component is not touched.
    for (int i = 0; i < 3; ++i) {
        float* l = set->lights[i].entry.list;
        std::memcpy(l + LIGHT_COLOR, colours[i], sizeof colours[i]);
        std::memset(l + LIGHT_AMBIENT, 0, 3 * sizeof(float));
        const float from_front[3] = {0, 0, 1};
        std::memcpy(l + LIGHT_POSITION, from_front, sizeof from_front);
    }
    cro_object* parent = tree.add(plain_class);
    SD_scene_lights(parent, set);

    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Every light the set could give is made available first, as a
    // previous frame might have left them.
    for (int n = 0; n < 3; ++n) {
        const float diffuse[4] = {colours[n][0], colours[n][1], colours[n][2], 1};
        glLightfv(GL_LIGHT0 + n, GL_DIFFUSE, diffuse);
        glEnable(GL_LIGHT0 + n);
    }
    // The drawing hands the light objects to GL in tree order.
    for (int i = 0; i < parent->child_count; ++i) {
        cro_object* c = parent->children[i].child;
        if (c->kind & CRO_KIND_GLLIGHTMODEL)
            LightModelApply(LightRecordOf(c));
        if (c->kind & CRO_KIND_GLLIGHT)
            LightApply(LightRecordOf(c));
    }
    // Scene ambient and material ambient and specular are zeroed, so the pixel comes only from
    // diffuse light on the white material.
    const float none[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glEnable(GL_LIGHTING);
    // With identity matrices the quad from -1 to 1 fills the whole viewport and faces the lights
    // along +z.
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    glFinish();
    unsigned char pixel[4] = {};
    // Red must be near full while green and blue stay near zero, so applying the set must leave
    // GL_LIGHT1 and GL_LIGHT2, enabled above, without effect.
    glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_GT(pixel[0], 240);
    EXPECT_LT(pixel[1], 5);
    EXPECT_LT(pixel[2], 5);
    glDisable(GL_LIGHTING);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ------------------------------------------------------------ binding

// Age-carrying classes begin with the shared age layout.
using AgedObject = EMB_Object;
// Reports the AgedObject size for value 0 and heap allocation otherwise, and gives the object kind
// 0 under the path Base|Aged.
int aged_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(AgedObject)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, value, parent, "Base|Aged", aged_class, 0, nullptr);
    return 0;
}

// Binds the primitive of one "Simple" node to node objects; SD_obj_bind_reset clears what the
// binding remembers between walks, such as messages already given.
class Binding : public GenerateTest {
protected:
    void SetUp() override
    {
        GenerateTest::SetUp();
        node = SD_node_create("Simple", "B");
        ASSERT_NE(node, nullptr);
        p = node->primitive;
        SD_obj_bind_reset();
    }
    void TearDown() override
    {
        SD_node_free(node);
        GenerateTest::TearDown();
    }

    // A node object of the given iteration value.
    cro_object* object(int value = 1)
    {
        cro_object* obj = tree.add(node_object_class);
        SD_node_object(obj)->value = static_cast<int16_t>(value);
        return obj;
    }
    // Binds with no first material name, "Second" as the second name and no handed material, then
    // returns the object's GFX extension.
    GFX_ext* bind(cro_object* obj, int* result = nullptr)
    {
        const int r = SD_obj_highlight(obj, node, nullptr, "Second", nullptr);
        if (result)
            *result = r;
        return GFX_get(obj);
    }
    // "(none)" stands for a null name, so the results can be compared as strings.
    std::string texture_of(cro_object* obj)
    {
        const char* t = bind(obj)->texture;
        return t ? t : "(none)";
    }

    SD_Struct* node = nullptr;
    SD_Primitive* p = nullptr;
    Tree tree;
};

TEST_F(Binding, FrameNumbersFollowTheIterationValue)
{
    struct Case {
        const char* pattern;
        int frames;
        int value;
        const char* expected;
    };
    // With 4 frames, value 5 wraps back to frame 1; %03d pads to three digits, %s and %% are left
    // as written, and a pattern without a number is kept whole.
    const Case cases[] = {
        {"leaf%d.png", 4, 1, "leaf1.png"},   {"leaf%d.png", 4, 2, "leaf2.png"},
        {"leaf%d.png", 4, 3, "leaf3.png"},   {"leaf%d.png", 4, 4, "leaf4.png"},
        {"leaf%d.png", 4, 5, "leaf1.png"},   {"leaf%03d.ppm", 10, 5, "leaf005.ppm"},
        {"a%s_%d.png", 2, 2, "a%s_2.png"},   {"100%%_%2d.png", 3, 3, "100%%_ 3.png"},
        {"plain.png", 3, 2, "plain.png"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SD_primitive_set_texture_file(p, c.pattern), 1);
        p->texture_frames = static_cast<int16_t>(c.frames);
        // Cleared on each pass, so every case must itself mark textures as present.
        state->texturesPresent = 0;
        EXPECT_EQ(texture_of(object(c.value)), c.expected) << c.pattern << " value " << c.value;
        EXPECT_EQ(state->texturesPresent, 1);
    }
}

TEST_F(Binding, FrameModes)
{
    struct Case {
        const char* name;
        int mode;
        int frames;
        float frame_position;
        int offset;
        float speed;
        int frame_index;
        int value;
        const char* expected; // null: the object gets no texture name
    };
    // Every field of the table is written on each case, because the same primitive is reused and
    // an earlier case must not leak into a later one.
    const Case cases[] = {
        {"stereo keeps the pattern", 3, 4, 0, 0, 1, 1, 1, "tex%d.png"},
        {"subworld power of two", 4, 4, 0, 0, 1, 2, 1, "tex2.png"},
        {"subworld other value", 4, 4, 0, 0, 1, 3, 1, "tex524288.png"},
        {"subworld zero", 4, 0, 0, 0, 1, 0, 1, "tex0.png"},
        {"select frame", 5, 4, 0, 0, 0.5f, 1, 1, "tex2.png"},
        {"select frame without frames", 5, 0, 0, 0, 0.5f, 1, 1, "tex1.png"},
        {"animate", 1, 4, 5.5f, 0, 1, 1, 1, "tex2.png"},
        {"wave", 2, 4, 1.0f, 2, 1, 1, 3, "tex2.png"},
        {"movie", 6, 4, 2.0f, 0, 1, 1, 1, nullptr},
    };
    ASSERT_EQ(SD_primitive_set_texture_file(p, "tex%d.png"), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->texture_animation = static_cast<uint8_t>(c.mode);
        p->texture_frames = static_cast<int16_t>(c.frames);
        p->texture_frame = c.frame_position;
        p->texture_frame_offset = static_cast<int16_t>(c.offset);
        p->texture_speed[0].value = c.speed;
        state->frameIndex = c.frame_index;
        cro_object* obj = object(c.value);
        const char* texture = bind(obj)->texture;
        if (!c.expected) {
            EXPECT_EQ(texture, nullptr);
            continue;
        }
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(texture, c.expected);
        // The stereo mode hands over the primitive's own pattern pointer rather than a formatted
        // name.
        if (c.mode == 3) {
            EXPECT_EQ(texture, p->texture_file);
        }
    }
    // The movie's frame count comes from the texture file (one frame).
    EXPECT_EQ(p->texture_frames, 1);
}

TEST_F(Binding, FrameNameTooLongGivesNoTextureAndOneMessage)
{
    // Expanded, 190 letters plus a number 20 wide give a 210-character name, which the binding
    // refuses.
    const std::string pattern = std::string(190, 'a') + "%20d";
    ASSERT_EQ(SD_primitive_set_texture_file(p, pattern.c_str()), 1);
    p->texture_frames = 4;
    state->texturesPresent = 0;
    // Two binds in one walk give exactly one line, so the message is reported once per walk until
    // SD_obj_bind_reset.
    testing::internal::CaptureStderr();
    EXPECT_EQ(bind(object(1))->texture, nullptr);
    EXPECT_EQ(bind(object(2))->texture, nullptr);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(state->texturesPresent, 0);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(" !!!"), std::string::npos) << said;

    // The next walk reports it again.
    SD_obj_bind_reset();
    testing::internal::CaptureStderr();
    bind(object(1));
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(Binding, TextureNamesScalesAndFlags)
{
    // These scales, shifts and modes are set once and carried through every step of the test.
    p->texture_scale_s[0].value = 2.0f;
    p->texture_scale_t[0].value = 3.0f;
    p->texture_shift_s[0].value = 0.25f;
    p->texture_shift_t[0].value = 0.5f;
    p->texture_mode = SD_TEX_LINEAR | SD_TEX_ALPHA;

    // A texture name alone.
    SD_primitive_set_texture_name(p, "Bark");
    GFX_ext* g = bind(object());
    EXPECT_STREQ(g->material_name, "Bark");
    EXPECT_EQ(g->texture, nullptr);
    EXPECT_EQ(g->tex_scale_s, 2.0f);
    EXPECT_EQ(g->tex_scale_t, 3.0f);
    EXPECT_EQ(g->tex_shift_s, 0.25f);
    EXPECT_EQ(g->tex_shift_t, 0.5f);
    EXPECT_EQ(g->render_flags, SD_TEX_LINEAR | SD_TEX_ALPHA);
    EXPECT_EQ(state->texturesPresent, 1);

    // "Default" names nothing.
    SD_obj_bind_reset();
    SD_primitive_set_texture_name(p, "Default");
    g = bind(object());
    // "Default" clears the render flags as well as the name and does not count as a texture.
    EXPECT_EQ(g->material_name, nullptr);
    EXPECT_EQ(g->render_flags, 0);
    EXPECT_EQ(state->texturesPresent, 0);

    // Handler 1 without a file: "None", not a texture in use.
    p->texture_handler = 1;
    EXPECT_EQ(texture_of(object()), "None");
    EXPECT_EQ(state->texturesPresent, 0);

    // A file, with the reset flag.
    p->texture_handler = 0;
    SD_primitive_set_texture_file(p, "bark.ppm");
    // The reset flag adds GFX_TEX_RESET on top of the primitive's mode bits.
    p->texture_reset = 1;
    g = bind(object());
    EXPECT_EQ(g->texture, p->texture_file);
    EXPECT_EQ(g->render_flags, SD_TEX_LINEAR | SD_TEX_ALPHA | GFX_TEX_RESET);
    // The formula pointer is passed through as it stands, next to the evaluated scale.
    EXPECT_EQ(g->tex_formula_s, p->texture_scale_s[0].formula);
    EXPECT_EQ(state->texturesPresent, 1);

    // Handler 2, or textures switched off: nothing at all.
    for (int off : {0, 1}) {
        SD_obj_bind_reset();
        // off 0 means handler 2 with textures shown; off 1 means handler 0 with textures hidden;
        // both must bind nothing.
        p->texture_handler = off ? 0 : 2;
        state->showTextures = off ? 0 : 1;
        g = bind(object());
        EXPECT_EQ(g->texture, nullptr);
        EXPECT_EQ(g->material_name, nullptr);
        EXPECT_EQ(g->tex_scale_s, 0.0f);
        EXPECT_EQ(g->render_flags, 0);
        EXPECT_EQ(state->texturesPresent, 0);
    }
}

TEST_F(Binding, OwnColourOrTheMaterialFromAbove)
{
    MaterialEntry handed{};
    handed.list[MAT_ALPHA] = 0.5f;
    cro_object* obj = object();
    int result = -1;

    // Without its own colour the object gets no material, the call returns 1, and the second name
    // is what is exported.
    p->use_gfx_color = 0;
    GFX_ext* g = bind(obj, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(g->material, nullptr);
    EXPECT_STREQ(g->export_material, "Second");

    p->use_gfx_color = 1;
    SD_primitive_set_color(p, "Red");
    state->transparencyPresent = 0;
    GFX_highlight_material_set(obj, "HighLight");
    // With its own colour the call returns 0, takes the handed material and exports the colour
    // name; the handed alpha of 0.5 marks transparency.
    EXPECT_EQ(SD_obj_highlight(obj, node, "First", "Second", &handed), 0);
    EXPECT_EQ(g->material, &handed);
    EXPECT_EQ(g->draw_material, nullptr);
    EXPECT_STREQ(g->export_material, "Red");
    EXPECT_EQ(state->transparencyPresent, 1);

    // An opaque own material from a component material record.
    SD_Material* m = SD_material_new();
    state->transparencyPresent = 0;
    // A fresh material record counts as opaque; lowering its alpha to 0.25 and setting it again
    // marks transparency.
    SD_obj_set_material(obj, m);
    EXPECT_EQ(g->material, &m->entry);
    EXPECT_EQ(state->transparencyPresent, 0);
    SD_material_set_alpha(m, 0.25f);
    SD_obj_set_material(obj, m);
    EXPECT_EQ(state->transparencyPresent, 1);
    // Passing null removes the own material from the object.
    SD_obj_set_material(obj, nullptr);
    EXPECT_EQ(g->material, nullptr);
    SD_material_free(m);
}

TEST_F(Binding, AncestorValueAndFormulaVariables)
{
    // Only the node object carries a value (3) and a depth (2); the two plain objects below it
    // carry neither.
    cro_object* outer = object(3);
    SD_node_object(outer)->depth = 2;
    cro_object* plain = tree.add(plain_class, outer);
    cro_object* inner = tree.add(plain_class, plain);
    // The search goes upward from the object itself to the nearest node object; the root, which
    // has none above it, answers 1.
    EXPECT_EQ(SD_obj_ancestor_value(inner), 3);
    EXPECT_EQ(SD_obj_ancestor_value(outer), 3);
    EXPECT_EQ(SD_obj_ancestor_value(tree.root), 1);

    // An object with an age record answers its age word.
    cro_object* aged = SD_child_add(plain, aged_class, nullptr);
    // The age word is read only once SD_OBJ_AGE is set in the user bits.
    aged->user |= SD_OBJ_AGE;
    reinterpret_cast<AgedObject*>(aged)->age.number = 9;
    EXPECT_EQ(SD_obj_ancestor_value(tree.add(plain_class, aged)), 9);

    // Cleared first, so the values read afterwards can only come from this call: iteration 3 and
    // depth 2 from the node object above inner.
    SF_iter = SF_rec = 0;
    SD_obj_frame_globals(inner);
    EXPECT_EQ(SF_iter, 3);
    EXPECT_EQ(SF_rec, 2);
    // The object's own value does not count: from its parent up.
    SF_iter = SF_rec = 0;
    SD_obj_frame_globals(outer);
    EXPECT_EQ(SF_iter, 0);
}

} // namespace
