// The scene language's command loop, top-level settings, geometry,
// environments and failure messages, read from texts and files.
#include "render/shade_reader.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"
#include "tests/render/render_test_util.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using render_test::Printed;
using render_test::Scene;
using render_test::expect3;
// Shorthand used by the cases below, which expect it to return 1 when a whole text is read and 0
// when a command fails.
const auto read = render_test::read_scene;


// Read-only view of the global scene, so the checks can inspect the state the last read left
// behind.
const ShadeScene& S = Shade_scene;

// Each case reads one short text into a freshly initialised scene and then checks only the fields
// that text should have changed.
TEST_F(Scene, TopLevelCommandsSetTheScene)
{
    // The text fed to the reader, and a check run after it that holds the EXPECTs for that text.
    struct Case {
        const char* text;
        std::function<void()> check;
    };
    // Several cases expect a derived value rather than the number given: usr 2.7 keeps 2, primres
    // 0.2 is raised to 1 while 7.5 stays, background 1 0.5 0 0.5 gives 0.5 0.25 0 (the colour
    // times the fourth number), gamma 2 stores 0.5, emission 3.7 counts 3, pass 3 sets pass_bit 8
    // (1 << 3), hemisfactor 0.25 stores 0.75, contrast 0.5 gives 127 << 8, and 0xff reads as 1.
    const Case cases[] = {
        {"", [] { EXPECT_EQ(S.screen.size[0], -1); EXPECT_EQ(S.fog.on, 0); EXPECT_EQ(S.vertices->count, 0); }},
        {"fog 1 0 0\ncamera\neye 1 2 3\nendcamera",
         [] {
             // fog with a colour also switches fog on, and a camera block can set the eye.
             EXPECT_EQ(S.fog.on, 1);
             expect3(S.fog.color, 1, 0, 0);
             expect3(S.camera.eye, 1, 2, 3);
         }},
        {"tile 2", [] { EXPECT_EQ(S.screen.tiles[0], 2); EXPECT_EQ(S.screen.tiles[1], 2); }},
        {"tile 2 3", [] { EXPECT_EQ(S.screen.tiles[0], 2); EXPECT_EQ(S.screen.tiles[1], 3); }},
        {"format PAL", [] { EXPECT_EQ(S.screen.size[0], 768); EXPECT_EQ(S.screen.size[1], 576); }},
        {"screen 640 480", [] { EXPECT_EQ(S.screen.size[0], 640); EXPECT_EQ(S.screen.size[1], 480); }},
        {"window 10 20 30 40",
         [] {
             // The four window numbers are kept in the order given.
             EXPECT_EQ(S.screen.window[0], 10);
             EXPECT_EQ(S.screen.window[1], 20);
             EXPECT_EQ(S.screen.window[2], 30);
             EXPECT_EQ(S.screen.window[3], 40);
         }},
        {"usr 2.7\nlocaltime 0.5", [] { EXPECT_EQ(S.options.user_value, 2); EXPECT_FLOAT_EQ(S.options.local_time, 0.5f); }},
        {"primres 0.2", [] { EXPECT_EQ(S.screen.primitive_resolution, 1.0f); }},
        {"primres 7.5", [] { EXPECT_EQ(S.screen.primitive_resolution, 7.5f); }},
        {"background", [] { expect3(S.screen.background, 1, 1, 1); }},
        {"background 1 0.5 0 0.5\nendbackground", [] { expect3(S.screen.background, 0.5f, 0.25f, 0); }},
        {"heremit 1 1",
         [] {
             // heremit 1 1 selects the cubic filter with coefficients 0, 0, 1.
             EXPECT_EQ(S.filter.type, SHADE_FILTER_CUBIC);
             expect3(S.filter.cubic, 0, 0, 1);
         }},
        {"gamma 2", [] { EXPECT_EQ(S.filter.type, SHADE_FILTER_GAMMA); EXPECT_FLOAT_EQ(S.filter.gamma, 0.5f); }},
        {"emission 3.7", [] { EXPECT_EQ(S.options.emission_on, 1); EXPECT_EQ(S.options.emission_count, 3); }},
        {"microscope 4", [] { EXPECT_EQ(S.options.microscope_on, 1); EXPECT_EQ(S.options.microscope, 4.0f); }},
        {"field", [] { EXPECT_EQ(S.screen.field, 1); EXPECT_EQ(S.screen.field_odd, 1); }},
        {"field even", [] { EXPECT_EQ(S.screen.field, 1); EXPECT_EQ(S.screen.field_odd, 0); }},
        {"pass 3", [] { EXPECT_EQ(S.pass, 3); EXPECT_EQ(S.pass_bit, 8); }},
        {"passes 4", [] { EXPECT_EQ(S.pass_count, 4); }},
        {"nogrid", [] { EXPECT_EQ(S.screen.grid_on, 0); }},
        {"nogrid\ngrid 4 5", [] { EXPECT_EQ(S.screen.grid_on, 1); EXPECT_EQ(S.screen.grid_size[1], 5); }},
        {"mproc off", [] { EXPECT_EQ(S.options.mproc, 0); }},
        {"mproc on", [] { EXPECT_EQ(S.options.mproc, 1); }},
        {"filter box\nsample 4\nlowsample 2", [] { EXPECT_EQ(S.screen.samples, 4); EXPECT_EQ(S.screen.low_samples, 2); }},
        {"hemisfactor 0.25\nlightfactor 2", [] { EXPECT_EQ(S.options.hemis_factor, 0.75f); EXPECT_EQ(S.options.light_factor, 2.0f); }},
        {"jitter 0.5", [] { EXPECT_EQ(S.screen.jitter, 0.5f); }},
        {"jitter 0.5 nojitter", [] { EXPECT_EQ(S.screen.jitter, 0.0f); }},
        {"notransp invtransp notexture noshadow shadowtransp lowmem",
         [] {
             // Several keywords on one line are each read as their own command, as with jitter 0.5
             // nojitter above.
             EXPECT_EQ(S.options.transp_mode, 0);
             EXPECT_EQ(S.options.invtransp, 1);
             EXPECT_EQ(S.options.textures_on, 0);
             EXPECT_EQ(S.options.shadows_on, 0);
             EXPECT_EQ(S.options.shadow_transp, 1);
             EXPECT_EQ(S.options.lowmem, 1);
         }},
        {"aspect 1.5", [] { EXPECT_EQ(S.camera.aspect, 1.5f); EXPECT_EQ(S.camera.aspect_given, 1); }},
        {"contrast 0.5 0.5 0.5", [] { EXPECT_EQ(S.screen.contrast[1], 127 << 8); }},
        {"eye 1 2 3 lookp 4 5 6 dir 0 1 0 up 0 0 1",
         [] {
             // The flags equal exactly these three bits, so up adds none of them.
             expect3(S.camera.lookp, 4, 5, 6);
             EXPECT_EQ(S.camera.flags, SHADE_CAMERA_GIVEN | SHADE_CAMERA_LOOKP | SHADE_CAMERA_DIRECTION);
         }},
        // Numbers may be formulas or colour bytes.
        {"eye [2*3] 0xff -1", [] { expect3(S.camera.eye, 6, 1, -1); }},
        {"! a comment\n# another\n\n% and a third\neye 1 1 1", [] { expect3(S.camera.eye, 1, 1, 1); }},
    };
    // Shade_init runs before each read so that no case sees what an earlier case set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Shade_init(), 1);
        // Printed collects what the reader prints while it lives; a good text must leave its
        // errors empty.
        Printed printed;
        EXPECT_EQ(read(c.text), 1);
        EXPECT_EQ(Printed::errors(), "");
        c.check();
    }
}

// A failing command makes the read stop and report its line number, then the rest of the line
// after "unknown command:".
TEST_F(Scene, FailingCommandsStopTheReadingWithTheirLine)
{
    // When a bad argument is the fault (tile 0, tile 40000 1, a quoted empty directory), the part
    // after "unknown command:" is empty; huge vertex counts first print an allocation message; a
    // repeated mark (v2 twice) fails at the repeated mark.
    const render_test::FailingText cases[] = {
        {"bogus 1", "line: 1  unknown command:  bogus 1\n"},
        {"eye 1 2 3\n{ x", "line: 2  unknown command:  { x\n"},
        {"42", "line: 1  unknown command:  42\n"},
        {"light 1 1 1 ambient\nendlight", "line: 2  unknown command:  endlight\n"},
        {"v 0 0 0 0 0 1\nt 0 0 0 v2 v0 v2", "line: 2  unknown command:  v2\n"}, // each mark once
        {"texturedir \"\"\neye 1 1 1", "line: 1  unknown command:  \n"},
        {"tile 0", "line: 1  unknown command:  \n"},
        {"tile 40000 1", "line: 1  unknown command:  \n"},
        {"vertices 2147483647", "can't alloc vertex-list !!!\nline: 1  unknown command:  \n"},
        {"vertices 2147483646", "can't alloc vertex-list !!!\nline: 1  unknown command:  \n"},
        {"triangles 2147483646", "line: 1  unknown command:  \n"},
        {"surface\n", "line: 1  unknown command:  \n"},
        {"surface leaf\n  { endsurface", "unknown command:  { endsurface\nline: 2  unknown command:  { endsurface\n"},
        {"sphere 2\neye 1 1 1", "line: 2  unknown command:  eye 1 1 1\n"},
    };
    for (const render_test::FailingText& c : cases)
        render_test::expect_read_fails(c);
    // What was read before the failure stays.
    Printed printed;
    EXPECT_EQ(read("eye 7 7 7\nbogus\neye 8 8 8"), 0);
    expect3(S.camera.eye, 7, 7, 7);
}

// Vertices come in three lengths: position and normal (6 numbers), then uvw (9), then a second
// point (12); uvw and the second point default to the first three numbers.
TEST_F(Scene, VerticesAndTrianglesWithMarksSurfaceAndTexture)
{
    Printed printed;
    ASSERT_EQ(read("surface leaf\nendsurface\ntexture wood1\nwood\nendtexture\n"
                   "v 1 2 3 0 0 1\n"
                   "v 1 2 3 0 0 1 7 8 9\n"
                   "v 1 2 3 0 0 1 7 8 9 4 5 6\n"
                   "usr 5 localtime 0.25\n"
                   "t 0 1 2\n"
                   "sf leaf tx wood1\n"
                   "t 2 1 0 v0 v02 v10 v2\n"
                   "shadowobj\nt 1 2 0 v2 v0\nendshadowobj\n"
                   "sf nothere tx nothere\nt 0 0 0 v10\n"),
              1)
        << Printed::errors();
    // One vertex for each v line.
    ASSERT_EQ(S.vertices->count, 3);
    const ShadeVertex* v = S.vertices->items;
    expect3(v[0].uvw, 1, 2, 3);
    expect3(v[0].second, 1, 2, 3);
    expect3(v[1].uvw, 7, 8, 9);
    expect3(v[1].second, 1, 2, 3);
    expect3(v[2].second, 4, 5, 6);
    expect3(v[2].normal, 0, 0, 1);
    // Four t lines plus the reserved triangle 0.
    ASSERT_EQ(S.triangles->count, 5); // triangle 0 is "no triangle"
    const ShadeTriangle* t = S.triangles->items;
    ShadeSurface* fallback = Shade_surface_lookup("Default", 0);
    ShadeSurface* leaf = Shade_surface_lookup("leaf", 0);
    ShadeTexture* wood = Shade_texture_lookup("wood1", 0);
    // The first t comes before any sf and gets no surface; the four marks together give
    // SHADE_TRI_EDGE_MARKS alone; shadowobj adds its flag to the triangles inside it; an unknown
    // sf falls back to Default, and an unknown tx gives no texture.
    struct Expected {
        int a, b, c;
        unsigned flags;
        ShadeSurface* surface;
        ShadeTexture* texture;
    };
    // Shade_init leaves no current surface; the scene readers set "Default".
    const Expected expected[] = {
        {0, 1, 2, 0, nullptr, nullptr},
        {2, 1, 0, SHADE_TRI_EDGE_MARKS, leaf, wood},
        {1, 2, 0, SHADE_TRI_V0 | SHADE_TRI_V2 | SHADE_TRI_SHADOW_OBJECT, leaf, wood},
        {0, 0, 0, SHADE_TRI_V10, fallback, nullptr},
    };
    // Each triangle takes the usr and localtime values set before the first t.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Index i + 1 skips the reserved triangle 0.
        const ShadeTriangle& tri = t[i + 1];
        EXPECT_EQ(tri.vertex[0], expected[i].a);
        EXPECT_EQ(tri.vertex[1], expected[i].b);
        EXPECT_EQ(tri.vertex[2], expected[i].c);
        EXPECT_EQ(tri.flags, expected[i].flags);
        EXPECT_EQ(tri.surface, expected[i].surface);
        EXPECT_EQ(tri.texture, expected[i].texture);
        EXPECT_EQ(tri.user_value, 5);
        EXPECT_EQ(tri.local_time, 0.25f);
    }
}

// Only the selected variant of each defenv is read; the never variant holds a line that would fail
// as a command if it were read.
TEST_F(Scene, EnvironmentsSelectTheirVariants)
{
    const std::string text = "defenv default\neye 1 1 1\nenddefenv\n"
                             "defenv night eye 2 2 2\neye 3 3 3\nenddefenv\n"
                             "defenv never\n{ skipped whatever it holds\nenddefenv\n"
                             "surface leaf\ndefenv night\ndiffuse 1 0 0\nenddefenv\nendsurface\n";
    struct Case {
        const char* before;
        const char* environment;
        float eye;
        float leaf_red;
    };
    // selectenv in the text and the environment argument both select night; with neither, the
    // default variant is used; dawn matches no variant, so even the default one is skipped and the
    // eye keeps -20.
    const Case cases[] = {
        {"", nullptr, 1, 0},
        {"selectenv night\n", nullptr, 3, 1},
        {"", "night", 3, 1},
        {"selectenv default\n", nullptr, 1, 0},
        {"selectenv dawn\n", nullptr, -20, 0}, // no variant read: the default eye
    };
    // The case's own lines are put before the shared text, so a selectenv there comes before every
    // defenv.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.environment ? c.environment : ""));
        Printed printed;
        EXPECT_EQ(Shade_text_read((c.before + text).c_str(), c.environment), 1) << Printed::errors();
        EXPECT_EQ(S.camera.eye[1], c.eye);
        ShadeSurface* leaf = Shade_surface_lookup("leaf", 0);
        ASSERT_NE(leaf, nullptr);
        EXPECT_FLOAT_EQ(leaf->diffuse[0], c.leaf_red);
    }
    // A variant not closed runs to the end of the text.
    Printed printed;
    // No variant is selected, so the unclosed night block is skipped to the end of the text and
    // its eye is never read.
    EXPECT_EQ(Shade_text_read("defenv night\neye 9 9 9\n", nullptr), 1);
    EXPECT_EQ(S.camera.eye[1], -20.0f);
}

// Shade_text_read drops the earlier scene: the eye returns to 0, and only the new vertex remains.
TEST_F(Scene, TextReadStartsAFreshSceneWithTheDefaultSurface)
{
    Printed printed;
    ASSERT_EQ(read("eye 5 5 5\nv 0 0 0 0 0 1"), 1);
    ASSERT_EQ(Shade_text_read("v 1 1 1 0 0 1\nt 0 0 0\nusr 3", nullptr), 1);
    EXPECT_EQ(S.camera.eye[0], 0.0f);
    EXPECT_EQ(S.vertices->count, 1);
    // Triangle 0 plus the one t line.
    ASSERT_EQ(S.triangles->count, 2);
    EXPECT_EQ(S.triangles->items[1].surface, Shade_surface_lookup("Default", 0));
    // A failing text says so, keeping what it read.
    EXPECT_EQ(Shade_env_read("eye 4 4 4\nbogus"), 0);
    EXPECT_EQ(S.camera.eye[0], 4.0f);
    // A null text returns 0.
    EXPECT_EQ(Shade_read_commands(nullptr, S.triangles, S.vertices), 0);
    // A last line without a line end is read.
    ASSERT_EQ(Shade_text_read("eye 1 2 3", nullptr), 1);
    EXPECT_EQ(S.camera.eye[2], 3.0f);
}

// A deflight and a surface's uselight refer to each other by name; resolving links them.
TEST_F(Scene, DefaultLightsOfTheSceneStayWhenItDefinesNoLight)
{
    Printed printed;
    ASSERT_EQ(Shade_text_read("deflight lamp 1 0 0\nendlight\nsurface leaf\nuselight lamp\nendsurface", nullptr), 1)
        << Printed::errors();
    // The one default light, stored under its name.
    ASSERT_EQ(S.deflights->count, 1);
    EXPECT_STREQ(S.deflights->items[0].name, "lamp");
    // Resolving points leaf's list of used lights at the deflight entry itself.
    Shade_surfaces_resolve_lights();
    ShadeSurface* leaf = Shade_surface_lookup("leaf", 0);
    ASSERT_NE(leaf->used_lights, nullptr);
    EXPECT_EQ(leaf->used_lights->light, &S.deflights->items[0]);
}

// Adds a helper that writes scene texts as files into the scratch directory.
class SceneFiles : public Scene {
protected:
    // Overwrites any earlier file of that name and returns its path.
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = sylvo_test::scratch_dir() + "/" + name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before any read.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(SceneFiles, FilesPlainAndCompressed)
{
    // Three vertices and one triangle with the v0 mark, with no line end after the last line.
    const std::string text = "eye 1 2 3\nv 0 0 0 0 0 1\nv 1 0 0 0 0 1\nv 0 1 0 0 0 1\nt 0 1 2 v0";
    const std::string plain = write("scene.shade", text);
    const std::string packed = write("packed.shade", text);
    // gzip -f replaces packed.shade with packed.shade.gz, overwriting a .gz left by an earlier
    // run.
    ASSERT_EQ(std::system(("gzip -f " + packed).c_str()), 0);
    // Both files give the same scene; counts of 3 show that each file read starts a fresh scene.
    for (const std::string& file : {plain, packed + ".gz"}) {
        SCOPED_TRACE(file);
        Printed printed;
        ASSERT_EQ(Shade_file_read(file.c_str()), 1) << Printed::errors();
        EXPECT_EQ(S.camera.eye[2], 3.0f);
        EXPECT_EQ(S.vertices->count, 3);
        ASSERT_EQ(S.triangles->count, 2);
        EXPECT_EQ(S.triangles->items[1].flags, SHADE_TRI_V0);
    }
    // The model reader adds to the lists.
    Printed printed;
    // Reading the same file as a model appends its vertices to the current lists, 3 + 3 = 6.
    EXPECT_EQ(Shade_model_file_read(plain.c_str()), 1);
    EXPECT_EQ(S.vertices->count, 6);
    // A null path returns 0.
    EXPECT_EQ(Shade_model_file_read(nullptr), 0);

    const std::string missing = sylvo_test::scratch_dir() + "/missing.shade";
    EXPECT_EQ(Shade_file_read(missing.c_str()), 0);
    // The open error names the path it tried.
    EXPECT_NE(Printed::errors().find("can't open file '" + missing + "\n"), std::string::npos);
    // A damaged compressed file fails; its unpacked copy is gone.
    const std::string broken = write("broken.shade.gz", "not gzip data");
    // Data that is not gzip makes the read return 0.
    EXPECT_EQ(Shade_file_read(broken.c_str()), 0);
}

} // namespace
