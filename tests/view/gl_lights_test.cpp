// Light records into OpenGL and back.
#include "runtime/display_material.h"
#include "tests/support/gl_context.h"
#include "tests/support/light_record.h"
#include "view/gl_lights.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using sylvo_test::light_record;

// LightApply loads a record into GL light 5, and LightFromGL copies GL's state back into a record
// of the same number, returning 0 and leaving the record alone while the light is off.
TEST(GLLights, ApplyGivesGLTheListAndKeepsAMirror)
{
    sylvo_test::OffscreenGL gl;
    ASSERT_TRUE(gl.ok());
    GLLightsOff();
    // The values read back below come from this list: diffuse green 0.2, ambient blue 0.6,
    // position z 3 and spot direction y 1.
    MaterialEntry lamp = light_record(5, {101, 0.1f, 0.2f, 0.3f, 2, 0.4f, 0.5f, 0.6f, 103, 0, 1, 0, 102, 1, 2, 3, 1, 0});
    MaterialEntry copy = light_record(5, {});
    EXPECT_EQ(LightFromGL(&copy), 0) << "never applied";
    EXPECT_EQ(copy.list[0], 0.0f) << "the record is kept";

    // GL stores light positions transformed by the current modelview, so an identity matrix lets
    // the position read back as given.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    LightApply(&lamp);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT5));
    GLfloat v[4];
    glGetLightfv(GL_LIGHT5, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[1], 0.2f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    glGetLightfv(GL_LIGHT5, GL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[2], 0.6f);
    glGetLightfv(GL_LIGHT5, GL_POSITION, v);
    EXPECT_FLOAT_EQ(v[2], 3.0f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    glGetLightfv(GL_LIGHT5, GL_SPOT_DIRECTION, v);
    EXPECT_FLOAT_EQ(v[1], 1.0f);
    EXPECT_EQ(LightFromGL(&copy), 1);
    // memcmp compares every float of the list, so the round trip must return each value bit for
    // bit.
    EXPECT_EQ(std::memcmp(copy.list, lamp.list, sizeof lamp.list), 0);

    MaterialEntry outside = light_record(9, {});
    EXPECT_EQ(LightFromGL(&outside), 1) << "numbers outside 0..7 are left alone";
    LightApply(&outside); // ignored

    // Once GLLightsOff disables light 5, LightFromGL reports 0 for it again.
    GLLightsOff();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT5));
    EXPECT_EQ(LightFromGL(&copy), 0);
}

// GLLightsDefault enables three directional lights with the listed colours and positions and
// mirrors each; lights 3 to 7 stay off without mirrors. A two-sided light model is applied after.
TEST(GLLights, DefaultLightsAndTheLightModel)
{
    sylvo_test::OffscreenGL gl;
    ASSERT_TRUE(gl.ok());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    GLLightsDefault();
    const struct {
        float diffuse, ambient, x, y, z;
    } expected[] = {{0.98f, 0.5f, 1, 0, 0}, {0.95f, 0.3f, -1, 0.9f, -0.5f}, {0.8f, 0.3f, 1, -0.9f, 0.2f}};
    for (int n = 0; n < 3; ++n) {
        GLfloat v[4];
        EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + n));
        glGetLightfv(GL_LIGHT0 + n, GL_DIFFUSE, v);
        EXPECT_FLOAT_EQ(v[0], expected[n].diffuse);
        glGetLightfv(GL_LIGHT0 + n, GL_AMBIENT, v);
        EXPECT_FLOAT_EQ(v[2], expected[n].ambient);
        glGetLightfv(GL_LIGHT0 + n, GL_POSITION, v);
        EXPECT_FLOAT_EQ(v[0], expected[n].x);
        EXPECT_FLOAT_EQ(v[1], expected[n].y);
        EXPECT_FLOAT_EQ(v[3], 0.0f) << "directional";
        ASSERT_NE(GLLightMirror(n), nullptr);
    }
    for (int n = 3; n < 8; ++n) {
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + n));
        EXPECT_EQ(GLLightMirror(n), nullptr);
    }

    GLLightObject model{};
    LightModelInit(&model.base);
    EXPECT_EQ(model.record.list[LIGHT_MODEL_TWO_SIDED], 1.0f);
    EXPECT_EQ(model.record.list[LIGHT_MODEL_LOCAL_VIEWER], 0.0f);
    LightModelApply(&model.record);
    GLboolean two_sided = GL_FALSE;
    glGetBooleanv(GL_LIGHT_MODEL_TWO_SIDE, &two_sided);
    EXPECT_TRUE(two_sided);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0)) << "a light model switches the lights off first";
    glEnable(GL_LIGHTING);
    GL_light_model_apply(0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "slot 0 means no lighting";
}

// LightRecordOf returns the replacing record while one is set; LightSetDefault clears it and fills
// the object's own record, named "Default", with number 1 and eighteen list values.
TEST(GLLights, LightObjectsDefaultAndReplacingRecord)
{
    GLLightObject light{};
    MaterialEntry scene_light = light_record(2, {101, 1, 1, 1, 0});
    light.replacing = &scene_light;
    EXPECT_EQ(LightRecordOf(&light.base), &scene_light);
    LightSetDefault(&light.base);
    EXPECT_EQ(light.replacing, nullptr);
    EXPECT_EQ(LightRecordOf(&light.base), &light.record);
    EXPECT_STREQ(light.record.name, "Default");
    EXPECT_EQ(light.record.number, 1);
    const float expected[] = {101, 0.7f, 0.7f, 0.7f, 2, 0, 0, 0, 103, 0, 0, -1, 102, 0, 0, 1, 0, 0};
    for (int i = 0; i < 18; ++i)
        EXPECT_FLOAT_EQ(light.record.list[i], expected[i]) << i;
}

} // namespace
