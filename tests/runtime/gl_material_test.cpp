/*
 * Checks, on an offscreen OpenGL context, how a material entry reaches the fixed-function GL
 * material state and how a light preset rewrites an entry's parameter list. The material tests
 * compare glGetMaterialfv for both faces with the entry's list, and GLMaterialApplied reports
 * which entry was applied last. The preset test fills the list with a marker so that every word
 * the preset does not touch still shows it.
 */
#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "runtime/gl_material.h"
#include "runtime/light_model.h"
#include "tests/support/gl_context.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <memory>

namespace {

void expect_material(GLenum face, GLenum what, const float* rgb, float alpha)
{
    // Filled with -1 so that a query which writes nothing does not pass unnoticed.
    GLfloat v[4] = {-1, -1, -1, -1};
    glGetMaterialfv(face, what, v);
    EXPECT_FLOAT_EQ(v[0], rgb[0]);
    EXPECT_FLOAT_EQ(v[1], rgb[1]);
    EXPECT_FLOAT_EQ(v[2], rgb[2]);
    EXPECT_FLOAT_EQ(v[3], alpha);
}

TEST(GLMaterial, SetsBothFacesFromTheEntryWithItsAlpha)
{
    sylvo_test::OffscreenGL gl;
    ASSERT_TRUE(gl.ok());
    MaterialEntry m = *Material_find("Brown");
    // Only a copy is changed, so the table entry for Brown stays as it was. The alpha word becomes
    // the fourth component of every colour read back.
    m.list[MAT_ALPHA] = 0.25f;
    m.list[MAT_SHININESS] = 40.0f;
    m.list[MAT_EMISSION] = 0.125f;
    GLUseMaterial(&m);
    EXPECT_EQ(GLMaterialApplied(), &m);
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        expect_material(face, GL_EMISSION, m.list + MAT_EMISSION, 0.25f);
        expect_material(face, GL_AMBIENT, m.list + MAT_AMBIENT, 0.25f);
        expect_material(face, GL_DIFFUSE, m.list + MAT_DIFFUSE, 0.25f);
        expect_material(face, GL_SPECULAR, m.list + MAT_SPECULAR, 0.25f);
        GLfloat shininess = -1;
        glGetMaterialfv(face, GL_SHININESS, &shininess);
        EXPECT_FLOAT_EQ(shininess, 40.0f);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Null does nothing: neither the GL state nor the record changes.
    GLUseMaterial(nullptr);
    EXPECT_EQ(GLMaterialApplied(), &m);
    expect_material(GL_FRONT, GL_DIFFUSE, m.list + MAT_DIFFUSE, 0.25f);
}

TEST(GLMaterial, MaterialUseSelectsByNameAndApplies)
{
    sylvo_test::OffscreenGL gl;
    ASSERT_TRUE(gl.ok());
    // Selecting by name with a null object both makes the entry current and applies it to GL.
    GFX_material_use(nullptr, "LightGreen");
    MaterialEntry* green = Material_find("LightGreen");
    EXPECT_EQ(Material_current(), green);
    EXPECT_EQ(GLMaterialApplied(), green);
    expect_material(GL_FRONT, GL_DIFFUSE, green->list + MAT_DIFFUSE, 1.0f);
}

TEST(LightPreset, ReplacesTheListByTheLightsNumber)
{
    struct Case {
        int number;
        int result;
        float colour, ambient;
        float position[3];
    };
    const Case cases[] = {
        {0, 1, 0.98f, 0.5f, {1, 0, 0}},
        {1, 1, 0.95f, 0.3f, {-1, 0.9f, -0.5f}},
        {2, 1, 0.8f, 0.3f, {1, -0.9f, 0.2f}},
        {3, 0, 0, 0, {0, 0, 0}},
        {-1, 0, 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        MaterialEntry e;
        // Zeroed and then filled with 42, so any word the preset leaves alone still reads 42.
        std::memset(&e, 0, sizeof(e));
        e.number = c.number;
        for (float& f : e.list)
            f = 42.0f;
        EXPECT_EQ(LightModelPreset(&e), c.result);
        // Numbers outside 0 to 2 are refused: the result is 0 and the whole list is unchanged.
        if (!c.result) {
            for (float f : e.list)
                EXPECT_EQ(f, 42.0f);
            continue;
        }
        const float expected[17] = {101, c.colour, c.colour, c.colour, 2, c.ambient, c.ambient, c.ambient,
                                    103, 0, 0, -1, 102, c.position[0], c.position[1], c.position[2], 0};
        for (int i = 0; i < 17; ++i)
            EXPECT_FLOAT_EQ(e.list[i], expected[i]) << "word " << i;
        // Past the 17 words it writes, the preset clears the rest of the list.
        for (int i = 17; i < MAT_LIST_SIZE; ++i)
            EXPECT_EQ(e.list[i], 0.0f) << "word " << i;
    }
    EXPECT_EQ(LightModelPreset(nullptr), 0);
}

} // namespace
