// The exporters' scene set-up, default lights from the view's OpenGL lights,
// surface lookups, and the model lists.
#include "render/shade_scene_setup.h"
#include "runtime/display_material.h"
#include "tests/render/render_test_util.h"
#include "tests/support/gl_context.h"
#include "tests/support/light_record.h"
#include "view/gl_lights.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

using render_test::Printed;
using render_test::Scene;

// Shade_scene_init returns 1 and drops the two added lights, putting one directional light in
// their place. It also empties the texture, object-surface and image lists and leaves only the
// "Default" surface, so the foreground surface pointer is null.
TEST_F(Scene, SceneInitLeavesOneLightAndTheDefaultSurface)
{
    Shade_texture_list_add(Shade_scene.textures, "bark");
    Shade_light_add();
    Shade_light_add();
    ASSERT_EQ(Shade_scene_init(), 1);
    ASSERT_EQ(Shade_scene.lights->count, 1);
    const ShadeLight& light = Shade_scene.lights->items[0];
    EXPECT_TRUE(light.flags & SHADE_LIGHT_DIRECTIONAL);
    // -1/√3, about -0.57735, is the size of each component of a unit vector whose three components
    // are equal in size; only x and z are checked here.
    const float k = static_cast<float>(-1.0 / std::sqrt(3.0));
    EXPECT_NEAR(light.toward[0], k, 1e-6);
    EXPECT_NEAR(light.toward[2], k, 1e-6);
    // The light's main colour has red 0.8 and blue 1, and color2 has red 0.1.
    EXPECT_EQ(light.color[2], 1.0f);
    EXPECT_EQ(light.color[0], 0.8f);
    EXPECT_EQ(light.color2[0], 0.1f);
    EXPECT_EQ(Shade_scene.deflights->count, 0);
    ASSERT_EQ(Shade_scene.surfaces->count, 1);
    const ShadeSurface* s = Shade_scene.surfaces->items[0];
    EXPECT_STREQ(s->name, "Default");
    EXPECT_EQ(s->ambient[1], 0.1f);
    EXPECT_EQ(s->diffuse[2], 0.7f);
    EXPECT_EQ(Shade_scene.textures->count, 0);
    EXPECT_EQ(Shade_scene.object_surfaces->count, 0);
    EXPECT_EQ(Shade_scene.images->count, 0);
    EXPECT_EQ(Shade_scene.screen.foreground_surface, nullptr);
}

// Lookup by name also filters by pass. Lookup_gl also reaches surfaces in the object-surface list,
// and gl_find matches the material pointer a surface was made from.
TEST_F(Scene, SurfacesByNameAndPass)
{
    ShadeSurface* fallback = Shade_scene.surfaces->items[0];
    ASSERT_STREQ(fallback->name, "Default");
    ShadeSurface* first = Shade_surface_new(Shade_scene.surfaces, "leaf");
    // Bit k of pass_mask stands for pass k, so 0x2 is pass 1 and 0x4 is pass 2.
    first->pass_mask = 0x2; // pass 1
    ShadeSurface* second = Shade_surface_new(Shade_scene.surfaces, "leaf");
    second->pass_mask = 0x4; // pass 2
    ShadeSurface* any = Shade_surface_new(Shade_scene.surfaces, "bark");
    ShadeSurface* gl = Shade_surface_gl_add(Shade_scene.object_surfaces, nullptr);
    const struct {
        const char* name;
        int pass;
        ShadeSurface* found;
    } cases[] = {
        {"leaf", 1, first}, {"leaf", 2, second}, {"leaf", 3, nullptr}, {"bark", 7, any},
        {"Default", 4, fallback}, {"moss", 0, nullptr}, {"GL", 0, nullptr},
        {nullptr, 0, nullptr},
    };
    // "leaf" at pass 3 fails because neither mask has bit 3. "bark" keeps its default mask and
    // matches pass 7. The surface added by gl_add is not reached by plain lookup, and a null name
    // finds nothing.
    for (const auto& c : cases)
        EXPECT_EQ(Shade_surface_lookup(c.name, c.pass), c.found) << (c.name ? c.name : "null") << " " << c.pass;
    // Pass 0 matches any mask, so either "leaf" surface may come back.
    EXPECT_NE(Shade_surface_lookup("leaf", 0), nullptr) << "pass 0 takes either";
    // Lookup_gl finds both the object surface ("GL") and the named ones, so "leaf" at pass 2 still
    // gives the second one.
    EXPECT_EQ(Shade_surface_lookup_gl("GL", 0), gl);
    EXPECT_EQ(Shade_surface_lookup_gl("leaf", 2), second);

    MaterialEntry material{};
    ShadeSurface* made = Shade_surface_gl_add(Shade_scene.object_surfaces, &material);
    EXPECT_EQ(Shade_surface_gl_find(&material), made);
    // A null material pointer matches no surface, not even the one added above with a null
    // material.
    EXPECT_EQ(Shade_surface_gl_find(nullptr), nullptr);

    // The surfaces made from the display materials come after the named ones.
    ASSERT_GT(Material_builtin_count(), 0);
    // Each display material becomes a surface named "S" plus the material's name, with its diffuse
    // colour copied from the material's MAT_DIFFUSE entry.
    ASSERT_EQ(Shade_surface_list_from_materials(), 1);
    const std::string name = std::string("S") + Material_builtin(0)->name;
    ShadeSurface* from_material = Shade_surface_lookup(name.c_str(), 3);
    ASSERT_NE(from_material, nullptr);
    EXPECT_EQ(from_material->diffuse[0], Material_builtin(0)->list[MAT_DIFFUSE]);
    // One surface is made per material: the built-in count plus the user count.
    EXPECT_EQ(Shade_scene.material_surfaces->count, Material_builtin_count() + Material_user_count());
    ASSERT_EQ(Shade_surface_list_from_materials(), 1) << "built again, the old list is freed";
}

TEST_F(Scene, TexturesAddedByName)
{
    ShadeTexture* t = Shade_texture_add(Shade_scene.textures, "bark.ppm");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "bark.ppm");
    EXPECT_EQ(Shade_texture_lookup("bark.ppm", 0), t);
    // A null list gives null instead of a texture.
    EXPECT_EQ(Shade_texture_add(nullptr, "x"), nullptr);
}

TEST_F(Scene, DefaultLightsComeFromTheViewsLights)
{
    // Shade_lights_default reads the view's OpenGL lights, so a live context is needed.
    sylvo_test::OffscreenGL gl;
    ASSERT_TRUE(gl.ok());
    // OpenGL transforms a light's position by the modelview matrix when it is set, so an identity
    // matrix keeps the records' directions as given.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    GLLightsOff();
    Shade_light_add();
    // With every GL light off, the light added just before is removed and none is made, yet the
    // call still returns 1.
    ASSERT_EQ(Shade_lights_default(), 1);
    EXPECT_EQ(Shade_scene.lights->count, 0) << "no light given, none made";
    EXPECT_EQ(Shade_scene.deflights->count, 0);

    // Records for GL light slots 0 and 3; the enabled slots become scene lights in slot order.
    MaterialEntry first = sylvo_test::light_record(0, {101, 0.9f, 0.8f, 0.7f, 2, 0.1f, 0.2f, 0.3f, 102, 0, 0, 5, 0, 0});
    MaterialEntry fourth = sylvo_test::light_record(3, {2, 0.05f, 0, 0, 103, 0, 0, -1, 101, 0.5f, 0.5f, 1, 102, 3, 0, 4, 0, 0});
    LightApply(&first);
    LightApply(&fourth);
    ASSERT_EQ(Shade_lights_default(), 1);
    ASSERT_EQ(Shade_scene.lights->count, 2);
    EXPECT_EQ(Shade_scene.deflights->count, 0);
    const ShadeLight& a = Shade_scene.lights->items[0];
    EXPECT_EQ(a.color[0], 0.9f);
    EXPECT_EQ(a.color2[2], 0.3f);
    EXPECT_FLOAT_EQ(a.toward[2], 1.0f);
    EXPECT_TRUE(a.flags & SHADE_LIGHT_DIRECTIONAL);
    const ShadeLight& b = Shade_scene.lights->items[1];
    EXPECT_EQ(b.color[2], 1.0f);
    EXPECT_EQ(b.color2[0], 0.05f);
    // 0.6² + 0.8² = 1, so the fourth light's direction arrives as a unit vector.
    EXPECT_FLOAT_EQ(b.toward[0], 0.6f);
    EXPECT_FLOAT_EQ(b.toward[2], 0.8f);
    // The GL lights are switched off again so that later tests see none.
    GLLightsOff();
}

TEST_F(Scene, ModelListsAreReplacedWhole)
{
    Shade_vertexlist_grow(Shade_scene.vertices, 5);
    Shade_trianglelist_grow(Shade_scene.triangles, 5);
    // The reset returns the scene's own triangle list. It holds only the reserved triangle 0, and
    // both lists get a fresh capacity of 1000.
    ShadeTriangleList* triangles = Shade_model_lists_reset_wrap(nullptr);
    EXPECT_EQ(triangles, Shade_scene.triangles);
    EXPECT_EQ(triangles->count, 1);
    EXPECT_EQ(triangles->capacity, 1000);
    EXPECT_EQ(Shade_scene.vertices->count, 0);
    EXPECT_EQ(Shade_scene.vertices->capacity, 1000);
    EXPECT_EQ(Shade_scene.clipped_triangles, 0);
}

TEST_F(Scene, ModelListsGrowInSteps)
{
    ShadeVertexList* v = Shade_scene.vertices;
    // Grow returns a pointer to the first new record and raises count by n.
    ShadeVertex* first = Shade_vertexlist_grow(v, 3);
    ASSERT_EQ(first, &v->items[0]);
    EXPECT_EQ(v->count, 3);
    EXPECT_EQ(first[2].position[0], 0.0f) << "new records are zero-filled";
    EXPECT_EQ(Shade_vertexlist_grow(v, 0), &v->items[2]) << "0 gives the last record";

    const struct {
        int n;
        int capacity; // afterwards, for count 3 and capacity 1000 before
    } reserves[] = {{996, 1000}, {997, 2000}, {5000, 7000}};
    for (const auto& r : reserves) {
        ASSERT_EQ(Shade_vertexlist_reserve(v, r.n), 1);
        EXPECT_EQ(v->capacity, r.capacity) << r.n;
        EXPECT_EQ(v->count, 3);
    }
    // A negative n fails, and INT_MAX fails because count + n overflows an int. A failed grow
    // returns null and leaves count at 3.
    EXPECT_EQ(Shade_vertexlist_reserve(v, -1), 0);
    EXPECT_EQ(Shade_vertexlist_reserve(v, INT_MAX), 0) << "a size no int can hold";
    EXPECT_EQ(Shade_vertexlist_grow(v, INT_MAX), nullptr);
    EXPECT_EQ(v->count, 3);

    ShadeTriangleList* t = Shade_scene.triangles;
    // Triangles start at count 1, so 2000 new ones give count 2001, and capacity goes from 1000 to
    // 3000.
    ShadeTriangle* added = Shade_trianglelist_grow(t, 2000);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added, &t->items[1]) << "after the unused triangle 0";
    EXPECT_EQ(t->count, 2001);
    EXPECT_EQ(t->capacity, 3000);
    // The three flags OR together to 0x320.
    added[1999].flags = SHADE_TRI_FACE | SHADE_TRI_SHADOW_OBJECT | SHADE_TRI_V02;
    EXPECT_EQ(t->items[2000].flags, 0x320) << "16-bit flags";
    // A null list makes reserve return 0.
    EXPECT_EQ(Shade_trianglelist_reserve(nullptr, 1), 0);
}

} // namespace
