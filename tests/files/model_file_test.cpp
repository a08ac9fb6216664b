// The top level of model files and the Struct block: versions, background,
// the Model wrapper, Root rules, node keywords, whole-file read and write.
#include "files/model_file.h"

#include "devices/bit_set.h"
#include "devices/quality.h"
#include "files/behaviour_blocks.h"
#include "model/camera_record.h"
#include "model/param_follow.h"
#include "model/primitive.h"
#include "runtime/text_reader.h"
#include "tests/files/model_fixture.h"
#include "tests/support/paths.h"
#include "tests/support/primitive_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using model_test::model_of;
using model_test::ModelFileTest;
using model_test::read_text;
using model_test::struct_text;
using model_test::write_text;

// Reads the whole file in binary mode into one string, so its bytes can be compared exactly with
// what write_text produces for the same scene.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lists the names in table order and skips empty slots up to count; the expectations below show
// that the reader puts its added Root last, after the file's own nodes.
std::vector<std::string> node_names(const SD_Scene* scene)
{
    std::vector<std::string> names;
    for (int i = 0; i < scene->model->count; ++i)
        if (scene->model->nodes[i])
            names.emplace_back(scene->model->nodes[i]->name);
    return names;
}

TEST_F(ModelFileTest, VersionLineSetsTheReadVersion)
{
    // With no Version line the read version is 90. Otherwise the part after the dot is read as a
    // whole number and added to the major part times 100, so "1.2" gives 1*100+2 = 102, not 120.
    // "1. 5" shows that a space after the dot is skipped, and a major part too large for an int
    // saturates at INT_MAX.
    struct Case {
        const char* head;
        int version;
    } const cases[] = {
        {"", 90}, {"Version 0.91\n", 91}, {"Version 1.2\n", 102}, {"Version 0.93\n", 93}, {"Version 1. 5\n", 105}, {"Version 99999999999.5\n", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        // No case expects 17, and the empty head still ends at 90, so a read without a Version
        // line sets the default instead of keeping the earlier value.
        model_read_version_number = 17;
        auto r = read_text(std::string(c.head) + "Model {\n}\n\n");
        ASSERT_NE(r.scene, nullptr) << r.out << r.err;
        EXPECT_EQ(model_read_version_number, c.version);
    }
}

TEST_F(ModelFileTest, BackgroundLine)
{
    // Three components leave alpha at 255, and the commas between them may be left out, as "1 2 3"
    // shows.
    struct Case {
        const char* line;
        SD_Background expected;
    } const cases[] = {
        {"", {0, 0, 0, 255}},
        {"Background 10, 20, 30\n", {10, 20, 30, 255}},
        {"Background 10, 20, 30, 40\n", {10, 20, 30, 40}},
        {"Background 1 2 3\n", {1, 2, 3, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        *model_background() = {9, 9, 9, 9};
        auto r = read_text(std::string("Version 0.93\n") + c.line + "Model {\n}\n\n");
        ASSERT_NE(r.scene, nullptr);
        const SD_Background b = *model_background();
        EXPECT_EQ(b.red, c.expected.red);
        EXPECT_EQ(b.green, c.expected.green);
        EXPECT_EQ(b.blue, c.expected.blue);
        EXPECT_EQ(b.alpha, c.expected.alpha);
    }
    *model_background() = {0, 0, 0, 255};
    // With the default background the writer prints no line at all.
    EXPECT_EQ(sylvo_test::stream_text(model_write_background), "");
    *model_background() = {0, 0, 7, 0};
    // Only the three colour components are written, so an alpha of 0 does not show in the output.
    EXPECT_EQ(sylvo_test::stream_text(model_write_background), "Background 0, 0, 7\n");
    *model_background() = {0, 0, 0, 255};
}

TEST_F(ModelFileTest, BadTopLevelsFailWithTheirLine)
{
    struct Case {
        const char* name;
        std::string text;
        const char* out; // expected on standard output
        const char* err; // expected on the error stream
    } const cases[] = {
        {"Model without brace", "Model\nStruct {\nName \"a\"\n}\n", "Line 2: missing '}' !!!", ""},
        {"Model inside Model", "Model {\nModel {\n}\n}\n", "Line 2: missing '{' !!!", ""},
        {"unclosed Model", "Model {\nStruct {\nName \"a\"\n}\n", "missing '}' !!!", ""},
        {"bad Culling word", model_of("Struct {\nName \"a\"\nCulling Maybe\n}\n"), "",
         "Line 6: unknown command:  Maybe"},
        {"unknown Struct keyword", model_of("Struct {\nName \"a\"\nColour 3\n}\n"), "",
         "Line 6: unknown command:  Colour"},
        {"bad range line", model_of("Struct {\nExistence  0, 1, \"x +\"\n}\n"), "", "unknown command:  Existence"},
        {"unclosed Struct", "Model {\nStruct {\nName \"a\"\n", "missing '}' !!!", ""},
        {"Struct without brace", model_of("Struct\nName \"a\"\n}\n"), "Line 5: missing '{' !!!", ""},
        {"bad Transform", model_of("Struct {\nTransform {\nShear 1\n}\n}\n"), "", "Line 6: unknown command:  Shear"},
        {"bad Primitive", model_of("Struct {\nPrimitive {\nGFXColor {\nSHINY 1\n}\n}\n}\n"), "",
         "unknown command:  SHINY"},
        {"bad SubTrigger", model_of("SubTrigger {\nFiltre {\n}\n}\n"), "", "unknown command:  Filtre"},
        {"bad Dynamics", model_of("Dynamics {\nWind 3\n}\n"), "", "unknown command:  Wind"},
        {"a keyword longer than any", model_of("Struct {\n" + std::string(600, 'k') + " 1\n}\n"), "",
         "Line 5: unknown command:  kkkkkkkkkk"},
    };
    // An empty expected string always matches, since find("") returns 0. The 600-character keyword
    // is checked only against a ten-k prefix, so the echoed word may be cut short.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_text(c.text);
        EXPECT_EQ(r.scene, nullptr);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// Struct blocks at the top level, with no Model wrapper, must give the same scene: both scenes
// write identically and hold a, b and the added Root in that order.
TEST_F(ModelFileTest, StructsWithoutModelReadLikeInsideOne)
{
    const std::string blocks = "Struct {\nName \"a\"\nChildren {\n  \"b\"\n}\n}\nStruct {\nName \"b\"\n}\n";
    auto bare = read_text("Version 0.93\n\n" + blocks + "\n");
    auto wrapped = read_text(model_of(blocks));
    ASSERT_NE(bare.scene, nullptr) << bare.out << bare.err;
    ASSERT_NE(wrapped.scene, nullptr);
    EXPECT_EQ(write_text(bare.scene.get()), write_text(wrapped.scene.get()));
    EXPECT_EQ(node_names(bare.scene.get()), (std::vector<std::string>{"a", "b", "Root"}));
}

TEST_F(ModelFileTest, RootRules)
{
    // In every case the scene ends with one Root whose type is Camera and whose comment is null,
    // so a Simple Root's Comment "mine" is not kept. A Simple node named Camera or Kamera is taken
    // as the Root and replaced in the same way.
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> names; // in table order
    } const cases[] = {
        {"no Root: one is added", "Struct {\nName \"a\"\n}\n", {"a", "Root"}},
        {"a Simple Root is dropped", "Struct {\nName \"Root\"\nComment \"mine\"\n}\n", {"Root"}},
        {"a Simple Camera becomes Root and is dropped", "Struct {\nName \"Camera\"\n}\n", {"Root"}},
        {"a Simple Kamera likewise", "Struct {\nName \"Kamera\"\n}\nStruct {\nName \"k\"\n}\n", {"k", "Root"}},
        {"duplicates: the first stays", "Struct {\nName \"a\"\nAge 1\n}\nStruct {\nName \"a\"\nAge 2\n}\n",
         {"a", "Root"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_text(model_of(c.body));
        ASSERT_NE(r.scene, nullptr) << r.out << r.err;
        EXPECT_EQ(node_names(r.scene.get()), c.names);
        SD_Struct* root = SD_scene_find_node(r.scene.get(), "Root");
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->type_name, "Camera");
        EXPECT_EQ(root->comment, nullptr);
        // Where a node named a survives, its Age tells which copy stayed: 1 means the first of the
        // duplicates; in the other cases a has no Age line and keeps 0.
        if (SD_Struct* a = SD_scene_find_node(r.scene.get(), "a")) {
            EXPECT_EQ(a->age, std::strcmp(c.name, "duplicates: the first stays") == 0 ? 1 : 0);
        }
    }
}

// What a reader drops or cannot use is told with the line it stands on;
// the model still reads, by the rules it always had.
TEST_F(ModelFileTest, SilentDropsAreToldWithTheirLine)
{
    struct Case {
        const char* name;
        std::string body; // from line 4
        std::string said;
        std::vector<std::string> names;
    } const cases[] = {
        {"children and leafs naming no node",
         "Struct {\nName \"a\"\nChildren {\n  \"ghost\"\n  \"b\"\n}\nLeafs {\n  \"nobody\"\n}\n}\n"
         "Struct {\nName \"b\"\n}\n",
         "Line 7: no node named ghost\nLine 11: no node named nobody\n", {"a", "b", "Root"}},
        {"a duplicate, whose own links are not looked at",
         "Struct {\nName \"a\"\n}\nStruct {\nName \"a\"\nChildren {\n  \"ghost\"\n}\n}\n",
         "Line 7: a node named a comes earlier, this one is left out\n", {"a", "Root"}},
        {"a Struct without Name", "Struct {\nAge 1\n}\n", "Line 4: Struct without Name, read as Default\n",
         {"Default", "Root"}},
        {"a Root of another kind", "Struct {\nName \"Root\"\nHorn {\n}\n}\n",
         "Line 4: Root is a Horn, not a Camera: the view keeps its own camera\n", {"Root"}},
        {"a Camera of another kind", "Struct {\nName \"Camera\"\nHydra {\n}\n}\n",
         "Line 4: Root is a Hydra, not a Camera: the view keeps its own camera\n", {"Root"}},
        {"text after the model", "Struct {\nName \"a\"\n}\n}\nStruct {\nName \"b\"\n",
         "Line 8: text after the end ignored: Struct {\n", {"a", "Root"}},
        {"a link to Root and a Simple Root: nothing to tell",
         "Struct {\nName \"a\"\nChildren {\n  \"Root\"\n}\n}\nStruct {\nName \"Root\"\n}\n", "", {"a", "Root"}},
    };
    // Whatever was reported, the read must still give a scene holding exactly the listed nodes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_text(model_of(c.body));
        ASSERT_NE(r.scene, nullptr) << r.out << r.err;
        EXPECT_EQ(r.err, c.said);
        EXPECT_EQ(node_names(r.scene.get()), c.names);
    }
}

// A number a float cannot hold is refused where it stands: the value keeps
// what it had, the rest of the line and the model read on.
TEST_F(ModelFileTest, NumbersOutOfRangeKeepTheValue)
{
    const std::string huge(400, '9');
    auto r = read_text(model_of("Struct {\nName \"a\"\nTransform {\nTranslation 1e39, 2, -1e300\nScale " + huge +
                                ", 3, 4\n}\nCullRadius { 1e39, 0, 10 }\nRecursion { -" + huge +
                                ", 0, 9 }\nPrimitive {\nType \"Cone\"\nTorusMinor { 0.25, 1e39, 2 }\n}\n}\n"));
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    EXPECT_EQ(r.err, "Line 7: number out of range, ignored !!!\nLine 7: number out of range, ignored !!!\n"
                     "Line 8: number out of range, ignored !!!\nLine 10: number out of range, ignored !!!\n"
                     "Line 11: number out of range, ignored !!!\nLine 14: number out of range, ignored !!!\n");
    SD_Struct* a = SD_scene_find_node(r.scene.get(), "a");
    ASSERT_NE(a, nullptr);
    // A new Simple node supplies the defaults that the refused values must have kept; it is freed
    // at the end of the test.
    SD_Struct* fresh = SD_node_create("Simple", "fresh");
    ASSERT_NE(fresh, nullptr);
    EXPECT_FLOAT_EQ(a->transform->translate.x.value, fresh->transform->translate.x.value);
    // Numbers after a refused one on the same line are still read, as y = 2 shows.
    EXPECT_FLOAT_EQ(a->transform->translate.y.value, 2);
    EXPECT_FLOAT_EQ(a->transform->translate.z.value, fresh->transform->translate.z.value);
    EXPECT_FLOAT_EQ(a->transform->scale.x.value, fresh->transform->scale.x.value);
    EXPECT_FLOAT_EQ(a->transform->scale.y.value, 3);
    // Braced triples are read as value, min, max: { 1e39, 0, 10 } loses only its value and still
    // sets max to 10. TorusMinor { 0.25, 1e39, 2 } keeps 0.25 as its value and leaves min at the
    // default.
    EXPECT_FLOAT_EQ(a->cull_radius[0].value, fresh->cull_radius[0].value);
    EXPECT_FLOAT_EQ(a->cull_radius[0].max, 10);
    EXPECT_EQ(a->recursion[0].value, fresh->recursion[0].value);
    EXPECT_EQ(a->recursion[0].max, 9);
    EXPECT_FLOAT_EQ(a->primitive->torus_minor[0].min, fresh->primitive->torus_minor[0].min);
    EXPECT_FLOAT_EQ(a->primitive->torus_minor[0].value, 0.25f);
    SD_node_free(fresh);
}

TEST_F(ModelFileTest, CameraStructsReplaceTheRoot)
{
    // A Struct named Camera, Kamera or Root that holds a Camera block takes the Root's place. The
    // scene still has just a and Root, and the Root keeps the block's Zoom and the Children list
    // naming a.
    struct Case {
        const char* name;
    } const cases[] = {{"Camera"}, {"Kamera"}, {"Root"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_text(model_of("Struct {\nName \"a\"\n}\nStruct {\nName \"" + std::string(c.name) +
                                    "\"\nChildren {\n  \"a\"\n}\nCamera {\nZoom  30\n}\n}\n"));
        ASSERT_NE(r.scene, nullptr) << r.out << r.err;
        EXPECT_EQ(node_names(r.scene.get()), (std::vector<std::string>{"a", "Root"}));
        SD_Struct* root = SD_scene_find_node(r.scene.get(), "Root");
        EXPECT_STREQ(root->type_name, "Camera");
        EXPECT_FLOAT_EQ(static_cast<SD_Camera*>(root->type_record)->zoom[0].value, 30);
        EXPECT_STREQ(SD_node_first_child(root), "a");
    }
    // A second camera Root replaces the first.
    auto twice = read_text(model_of("Struct {\nName \"Root\"\nCamera {\nZoom  30\n}\n}\n"
                                    "Struct {\nName \"Kamera\"\nKamera {\nZoom  60\n}\n}\n"));
    // The later one wins: after both are read only one Root is left, with the Zoom of 60 from the
    // Kamera block.
    ASSERT_NE(twice.scene, nullptr) << twice.out << twice.err;
    EXPECT_EQ(node_names(twice.scene.get()), (std::vector<std::string>{"Root"}));
    SD_Struct* root = SD_scene_find_node(twice.scene.get(), "Root");
    EXPECT_FLOAT_EQ(static_cast<SD_Camera*>(root->type_record)->zoom[0].value, 60);
}

// A 30-character Name is refused, so a keeps "a". A 30-character Export_GroupName is refused too,
// and group_name still reads "a".
TEST_F(ModelFileTest, NamesTooLongKeepTheOldOne)
{
    const std::string longer(30, 'n');
    auto r = read_text(model_of("Struct {\nName \"a\"\nName \"" + longer + "\"\nExport_GroupName \"" + longer +
                                "\"\n}\nStruct {\nName \"" + longer + "\"\n}\nStruct {\nName \"\"\nName\n}\n"));
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    SD_Struct* a = SD_scene_find_node(r.scene.get(), "a");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->group_name, "a");
    // The others keep the name they were made with; the third, read after
    // the second, is dropped as a duplicate.
    EXPECT_NE(SD_scene_find_node(r.scene.get(), "Default"), nullptr);
    // An empty Name never names a node, so a lookup by "" finds nothing.
    EXPECT_EQ(SD_scene_find_node(r.scene.get(), ""), nullptr);
}

TEST_F(ModelFileTest, ModelSettingsRoundTrip)
{
    // The writer puts these settings right after "Model {" in the order given here, with the flags
    // as bare words, then a blank line before the first Struct.
    const std::string body = "KeyGesture \"wave\"\nPuppetKeyFile \"p.key\"\nShadeEnvSelect \"env\"\n"
                             "TransitionTime 2.5\nMutationSpeed 0.5\nMutationAbsSpeed 0.25\nMutationAbs\n"
                             "PuppetVisible\nPuppetShadowVisible\n";
    auto r = read_text(model_of(body));
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    const SD_StructTable* m = r.scene->model;
    EXPECT_STREQ(m->key_gesture, "wave");
    EXPECT_STREQ(m->puppet_key_file, "p.key");
    EXPECT_STREQ(m->shade_env_select, "env");
    EXPECT_FLOAT_EQ(m->transition_time, 2.5f);
    EXPECT_FLOAT_EQ(m->mutation_speed, 0.5f);
    EXPECT_FLOAT_EQ(m->mutation_abs_speed, 0.25f);
    EXPECT_EQ(m->mutation_abs, 1);
    EXPECT_EQ(m->puppet_visible, 1);
    EXPECT_EQ(m->puppet_shadow_visible, 1);
    const std::string written = write_text(r.scene.get());
    // rfind with position 0 tests for a prefix: the written text must begin with exactly these
    // bytes.
    EXPECT_EQ(written.rfind("Version 0.93\n\n\nModel {\n" + body + "\nStruct {\n", 0), 0u) << written;
    // Reading the written text and writing it again must give the same bytes, so the writer's
    // output is a fixed point of the reader.
    auto again = read_text(written);
    ASSERT_NE(again.scene, nullptr);
    EXPECT_EQ(write_text(again.scene.get()), written);
}

TEST_F(ModelFileTest, LongModelTextsKeepTheOldValue)
{
    // A 200-character KeyGesture is refused and the earlier "short" stays. Thirty characters are
    // already too many for ShadeEnvSelect, which stays at its empty default.
    const std::string longer(200, 'k');
    auto r = read_text(model_of("KeyGesture \"short\"\nKeyGesture \"" + longer + "\"\nShadeEnvSelect \"" +
                                std::string(30, 'e') + "\"\n"));
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    EXPECT_STREQ(r.scene->model->key_gesture, "short");
    EXPECT_STREQ(r.scene->model->shade_env_select, "");
}

TEST_F(ModelFileTest, DynamicsAreWrittenWhenTheyDiffer)
{
    auto plain = read_text(model_of(""));
    ASSERT_NE(plain.scene, nullptr);
    // A scene whose Dynamics are all at their defaults writes no Dynamics block.
    EXPECT_EQ(write_text(plain.scene.get()).find("Dynamics"), std::string::npos);

    const std::string dynamics = "Dynamics {\nGravity 0, 1, -2\nParam 3, 4, 2.5\nTimeDiff 0.02\nDaempfung 0.9\n"
                                 "Passes 7\n}\n";
    auto r = read_text(model_of(dynamics));
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    const SD_Scene* s = r.scene.get();
    EXPECT_FLOAT_EQ(s->gravity[1].value, 1);
    EXPECT_FLOAT_EQ(s->gravity[2].value, -2);
    EXPECT_FLOAT_EQ(s->param[2].value, 2.5f);
    EXPECT_FLOAT_EQ(s->time_diff.value, 0.02f);
    EXPECT_FLOAT_EQ(s->daempfung.value, 0.9f);
    EXPECT_EQ(s->passes.value, 7);
    const std::string written = write_text(s);
    // When the block is written, it comes first inside Model and repeats the read text line for
    // line, in this keyword order.
    EXPECT_NE(written.find("Model {\n" + dynamics + "\n"), std::string::npos) << written;

    // With only Passes changed, the block holds just that one line, so the writer prints a
    // Dynamics field only when it differs from its default.
    auto one = read_text(model_of("Dynamics {\nPasses 9\n}\n"));
    ASSERT_NE(one.scene, nullptr);
    EXPECT_NE(write_text(one.scene.get()).find("Dynamics {\nPasses 9\n}\n"), std::string::npos);
}

// A node with every node-level keyword away from its default.
const char kBusyNode[] =
    "Struct {\n"
    "Name \"busy\"\n"
    "Export_GroupName \"crowd\"\n"
    "ShadowObj\n"
    "Group\n"
    "Hide\n"
    "Unit\n"
    "DynRef\n"
    "Fork_Process\n"
    "Culling Off\n"
    "CullRadius { 2.5, 0, 100 }\n"
    "CullPos    { 1, -10, 10 },  { 2, -10, 10 },  { 3, -10, 10 }\n"
    "MR_Resolution 0.5\n"
    "KeyTime 0.25\n"
    "Quant 4\n"
    "Quantisation 0.125\n"
    "Photo_Dir Origin\n"
    "Photo_Mode Plane\n"
    "Comment \"say \\\"hi\\\"\\n\\\nsecond line\"\n"
    "Script \"on (Timer) { Set Quality: Calm = 1; }\\n\\\n\\n\\\n\\n\\\n\\n\\\n\\n\\\n\\n\\\n\"\n"
    "Recursion   3\n"
    "Photo  { 0.5, -1, 1 }\n"
    "Existence    0.25, 0.75,\"id\", 0, 1\n"
    "Children {\n  \"c1\"\n  \"c2\"\n}\n\n"
    "Leafs {\n  \"l1\"\n}\n\n"
    "Switch 17 {\n0xffff,0x1,0x0,0x0,}\n"
    "Struct_Mut_Info {\nTrigger 0x3\nTrigger_Method 0x8\nAcceleration 0.04\n}\n"
    "Disappear 0.75\n"
    "Age 12\n"
    "GeneId 7\n";

// Every keyword of kBusyNode lands in its field, and several words map to numbers: DynRef gives
// reference 2, Culling Off gives 2, Photo_Dir Origin gives 3 and Photo_Mode Plane gives 1.
// Trigger, Trigger_Method and Acceleration fill trigger_mask, trigger_type and step, and Disappear
// sets the mutation level.
TEST_F(ModelFileTest, NodeKeywordsRoundTrip)
{
    auto r = read_text(model_of(std::string(kBusyNode) + "}\n"));
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    SD_Struct* n = SD_scene_find_node(r.scene.get(), "busy");
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->group_name, "crowd");
    EXPECT_EQ(n->shadow_obj, 1);
    EXPECT_EQ(n->group, 1);
    EXPECT_EQ(n->hide, 1);
    EXPECT_EQ(n->unit, 1);
    EXPECT_EQ(n->reference, 2);
    EXPECT_EQ(n->fork_process, 1);
    EXPECT_EQ(n->culling, 2);
    EXPECT_FLOAT_EQ(n->cull_radius[0].value, 2.5f);
    EXPECT_FLOAT_EQ(n->cull_pos[0].z.value, 3);
    EXPECT_FLOAT_EQ(n->cull_pos[1].z.value, 3); // the saved copy
    EXPECT_FLOAT_EQ(n->mr_resolution, 0.5f);
    EXPECT_FLOAT_EQ(n->key_time, 0.25f);
    EXPECT_EQ(n->quant.value, 4);
    EXPECT_FLOAT_EQ(n->quantisation, 0.125f);
    EXPECT_EQ(n->photo_dir, 3);
    EXPECT_EQ(n->photo_mode, 1);
    ASSERT_NE(n->comment, nullptr);
    // In the quoted text, \" stands for a quote and \n for a line break. A backslash at the end of
    // a line joins the next line without adding a break, which is why the Script's six \n escapes
    // give exactly six line breaks.
    EXPECT_STREQ(n->comment, "say \"hi\"\nsecond line");
    ASSERT_NE(n->script, nullptr);
    EXPECT_STREQ(n->script, "on (Timer) { Set Quality: Calm = 1; }\n\n\n\n\n\n");
    EXPECT_EQ(n->recursion[0].value, 3);
    EXPECT_FLOAT_EQ(n->photo[0].value, 0.5f);
    EXPECT_FLOAT_EQ(n->photo[0].min, -1);
    EXPECT_FLOAT_EQ(n->existence.begin, 0.25f);
    EXPECT_FLOAT_EQ(n->existence.end, 0.75f);
    EXPECT_EQ(SD_node_child_count(n), 2);
    EXPECT_EQ(SD_node_leaf_count(n), 1);
    ASSERT_NE(n->switches, nullptr);
    EXPECT_EQ(n->switches->bits, 17);
    // The Switch words follow the bit count; the second word is 0x1, so words[1] is 1.
    EXPECT_EQ(n->switches->words[1], 1);
    EXPECT_EQ(n->mutation->trigger_mask, 3);
    EXPECT_EQ(n->mutation->trigger_type, 8);
    EXPECT_FLOAT_EQ(n->mutation->step, 0.04f);
    EXPECT_EQ(n->mutation->state, 4);
    EXPECT_FLOAT_EQ(n->mutation->level, 0.75f);
    EXPECT_EQ(n->age, 12);
    EXPECT_EQ(n->gene_id, 7);

    // The node's text must start with kBusyNode byte for byte, so the writer keeps this keyword
    // order, spacing and escaping. Only the prefix is compared because the written block goes on
    // past GeneId.
    const std::string written = struct_text(n);
    EXPECT_EQ(written.rfind(kBusyNode, 0), 0u) << written;
    const std::string file = write_text(r.scene.get());
    // The whole file, read back and written again, must not change.
    auto again = read_text(file);
    ASSERT_NE(again.scene, nullptr) << again.out << again.err;
    EXPECT_EQ(write_text(again.scene.get()), file);
}

// Some keywords are read but not all are written back. No line of the written node contains
// "Mass", which also rules out MassPosition, Stiffness is not checked, and Reference and Culling
// On are written as read. DynLink sets dyn_link to 4, and Photo_Dir Z gives 2.
TEST_F(ModelFileTest, ReaderOnlyKeywords)
{
    auto r = read_text(model_of("Struct {\nName \"d\"\nMass 2\nMassPosition 0.5\nStiffness 3\nDaempfung 0.5\n"
                                "DynLink\nReference\nCulling On\nPhoto_Dir Z\n}\n"));
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    SD_Struct* n = SD_scene_find_node(r.scene.get(), "d");
    ASSERT_NE(n, nullptr);
    EXPECT_FLOAT_EQ(n->mass[0].value, 2);
    EXPECT_FLOAT_EQ(n->mass_position[0].value, 0.5f);
    EXPECT_FLOAT_EQ(n->stiffness[0].value, 3);
    EXPECT_FLOAT_EQ(n->daempfung[0].value, 0.5f);
    EXPECT_EQ(n->dyn_link, 4);
    EXPECT_EQ(n->reference, 1);
    EXPECT_EQ(n->culling, 1);
    EXPECT_EQ(n->photo_dir, 2);
    const std::string written = struct_text(n);
    EXPECT_NE(written.find("Reference\n"), std::string::npos);
    EXPECT_NE(written.find("Culling On\n"), std::string::npos);
    EXPECT_EQ(written.find("Mass"), std::string::npos);
}

TEST_F(ModelFileTest, SwitchLines)
{
    // Each case follows a Switch 5 set that is already on the node. A Switch line with 0 bits, an
    // empty braced list, -1 or 2000000 bits leaves the node with no set at all, while Switch 3
    // replaces the old set with one of 3 bits.
    struct Case {
        const char* line;
        int bits; // 0: no set
    } const cases[] = {
        {"Switch 0\n", 0},
        {"Switch 0 {}\n", 0},
        {"Switch -1\n", 0},
        {"Switch 2000000\n", 0},
        {"Switch 3 {0x5,0x0}\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto r = read_text(model_of(std::string("Struct {\nName \"s\"\nSwitch 5 {0x1,0x0}\n") + c.line +
                                    "Age 3\n}\n"));
        ASSERT_NE(r.scene, nullptr) << r.out << r.err;
        SD_Struct* n = SD_scene_find_node(r.scene.get(), "s");
        ASSERT_NE(n, nullptr);
        // The Age 3 after the Switch line must still be read, so none of these lines stops the
        // Struct.
        EXPECT_EQ(n->age, 3);
        if (c.bits) {
            ASSERT_NE(n->switches, nullptr);
            EXPECT_EQ(n->switches->bits, c.bits);
        } else {
            EXPECT_EQ(n->switches, nullptr);
        }
    }
}

TEST_F(ModelFileTest, ALineTooLongFailsTheRead)
{
    // A Comment line of 600000 characters makes the whole read fail, with "line too long" on
    // standard output.
    const std::string text = model_of("Struct {\nName \"a\"\nComment \"" + std::string(600000, 'x') + "\"\n}\n");
    auto r = read_text(text);
    EXPECT_EQ(r.scene, nullptr);
    EXPECT_NE(r.out.find("line too long !!!"), std::string::npos) << r.out;
    // The program goes on: the next read works.
    auto next = read_text(model_of("Struct {\nName \"a\"\n}\n"));
    // A later read of a small model must succeed, so the failure does not leave the reader stuck.
    EXPECT_NE(next.scene, nullptr);
}

TEST_F(ModelFileTest, FilesOpenOrSaySo)
{
    // Each failure to open is reported on the error stream as "can't open <path>: <reason> !!!".
    // Reading gives a null scene or 0, and saving gives 0.
    const std::string dir = sylvo_test::scratch_dir();
    const std::string missing = dir + "/missing.svr";
    // Standard error is captured across all four calls and searched once at the end.
    testing::internal::CaptureStderr();
    EXPECT_EQ(model_read_file(missing.c_str()), nullptr);
    model_test::ScenePtr scene(SD_scene_new());
    EXPECT_EQ(model_read(scene.get(), missing.c_str()), 0);
    EXPECT_EQ(model_save(scene.get(), (dir + "/no/such/dir.svr").c_str()), 0);
    // A name that goes through a file: the reason is not a missing file.
    std::ofstream(dir + "/plain.svr") << "Version 0.93\n";
    // plain.svr is a regular file, so opening a path below it fails with "Not a directory"; the
    // message carries the system's reason, not a fixed text.
    const std::string through = dir + "/plain.svr/x.svr";
    EXPECT_EQ(model_read_file(through.c_str()), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("can't open " + missing + ": No such file or directory !!!"), std::string::npos) << err;
    EXPECT_NE(err.find("can't open " + dir + "/no/such/dir.svr: No such file or directory !!!"), std::string::npos)
        << err;
    EXPECT_NE(err.find("can't open " + through + ": Not a directory !!!"), std::string::npos) << err;
}

TEST_F(ModelFileTest, SaveAndReadFiles)
{
    // model_save returns 1 and writes the same bytes that write_text gives. Reading the file with
    // model_read_file, or into an existing scene with model_read, gives the same text again.
    auto r = read_text(model_of(std::string(kBusyNode) + "}\n"));
    ASSERT_NE(r.scene, nullptr);
    const std::string path = sylvo_test::scratch_dir() + "/busy.svr";
    ASSERT_EQ(model_save(r.scene.get(), path.c_str()), 1);
    const std::string saved = slurp(path);
    EXPECT_EQ(saved, write_text(r.scene.get()));

    model_test::ScenePtr from_file(model_read_file(path.c_str()));
    ASSERT_NE(from_file, nullptr);
    EXPECT_EQ(write_text(from_file.get()), saved);

    model_test::ScenePtr into(SD_scene_new());
    ASSERT_EQ(model_read(into.get(), path.c_str()), 1);
    EXPECT_EQ(write_text(into.get()), saved);
}

TEST_F(ModelFileTest, SavePartWritesTheSubtree)
{
    // Saving the part at "mid" writes mid and what lies below it, low, but neither its parent top
    // nor the unrelated other; reading the part back adds a Root as usual.
    auto r = read_text(model_of("Struct {\nName \"top\"\nChildren {\n  \"mid\"\n}\n}\n"
                                "Struct {\nName \"mid\"\nChildren {\n  \"low\"\n}\n}\n"
                                "Struct {\nName \"low\"\n}\nStruct {\nName \"other\"\n}\n"));
    ASSERT_NE(r.scene, nullptr);
    const std::string path = sylvo_test::scratch_dir() + "/part.svr";
    ASSERT_EQ(model_save_part(r.scene.get(), "mid", path.c_str()), 1);
    model_test::ScenePtr part(model_read_file(path.c_str()));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(node_names(part.get()), (std::vector<std::string>{"mid", "low", "Root"}));
    const std::string text = slurp(path);
    // The part file still has the version header and a Model wrapper, and it ends with Model's
    // closing brace and two blank lines.
    EXPECT_EQ(text.rfind("Version 0.93\n\n\nModel {\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 4), "}\n\n\n");
}

TEST_F(ModelFileTest, SaveTreeWritesOneNodeWithoutLists)
{
    // model_save_tree writes the one node alone, without a Model wrapper and without its Children
    // list, so mid is not in the file.
    auto r = read_text(model_of("Struct {\nName \"top\"\nChildren {\n  \"mid\"\n}\n}\nStruct {\nName \"mid\"\n}\n"));
    ASSERT_NE(r.scene, nullptr);
    const std::string path = sylvo_test::scratch_dir() + "/tree.svr";
    SD_Struct* top = SD_scene_find_node(r.scene.get(), "top");
    ASSERT_EQ(model_save_tree(top, path.c_str()), 1);
    // After the save, the global model_namelists_enabled reads 1.
    EXPECT_EQ(model_namelists_enabled, 1);
    const std::string text = slurp(path);
    EXPECT_EQ(text.rfind("Version 0.93\n\n\nStruct {\nName \"top\"\n", 0), 0u) << text;
    EXPECT_EQ(text.find("Model"), std::string::npos);
    EXPECT_EQ(text.find("Children"), std::string::npos);
    // The file ends with the Struct's closing brace followed by three blank lines.
    EXPECT_EQ(text.substr(text.size() - 5), "}\n\n\n\n");
    model_test::ScenePtr back(model_read_file(path.c_str()));
    ASSERT_NE(back, nullptr);
    // Read back, the lone Struct still gets a Root added.
    EXPECT_EQ(node_names(back.get()), (std::vector<std::string>{"top", "Root"}));
}

TEST_F(ModelFileTest, TextWithoutALastLineBreakReadsWhole)
{
    // Unlike model_of's padded texts, this text ends right at the last brace with no line break,
    // and the node inside must still be read.
    auto r = read_text("Model {\nStruct {\nName \"a\"\n}\n}");
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    EXPECT_NE(SD_scene_find_node(r.scene.get(), "a"), nullptr);
}

TEST_F(ModelFileTest, TopKeywords)
{
    // Top keywords are matched case-sensitively, so "model" is refused. Version and Background are
    // not among them, though they stand at the top of a file, and neither is the node keyword
    // Unit.
    for (const char* w : {"Model", "Struct", "Dynamics", "SubTrigger", "KeyGesture", "PuppetKeyFile", "ShadeEnvSelect",
                          "TransitionTime", "MutationSpeed", "MutationAbsSpeed", "PuppetVisible",
                          "PuppetShadowVisible", "MutationAbs"})
        EXPECT_TRUE(model_is_top_keyword(w)) << w;
    for (const char* w : {"", "model", "KeySequence", "Unit", "Version", "Background"})
        EXPECT_FALSE(model_is_top_keyword(w)) << w;
}

// A Struct block without a Primitive or a Transform gets those a new Simple
// node has, whatever else the block holds (a component, a Mind that reaches
// their parameters) and wherever a later Primitive stands.
TEST_F(ModelFileTest, StructsWithoutPrimitiveOrTransformGetTheDefaults)
{
    // It is held for the whole test; the defaulted primitives below are expected to carry a help
    // topic on their first point.
    const sylvo_test::EveryHelpTopic topics;
    SD_Struct* fresh = SD_node_create("Simple", "x");
    ASSERT_NE(fresh, nullptr);
    // The Mind's Quality reaches a primitive parameter, Displace, before any Primitive block, both
    // in "minded" and in "later".
    const std::string mind = "Mind {\nQuality_List {\nQuality \"a\" {\n"
                             "\"Primitiv:   Displace\" Mutation 1, 0, 0, 0.5, 0.75\n}\n}\n}\n";
    auto r = read_text(model_of("Struct {\nName \"plain\"\n}\n"
                                "Struct {\nName \"horn\"\nHorn {\n}\n}\n"
                                "Struct {\nName \"minded\"\n" + mind + "}\n"
                                "Struct {\nName \"later\"\n" + mind + "Primitive {\nType Sphere\n}\n}\n"));
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    // The plain node, one with a Horn component and one with only a Mind must all end with the
    // fresh node's primitive and transform.
    for (const char* name : {"plain", "horn", "minded"}) {
        SCOPED_TRACE(name);
        SD_Struct* n = SD_scene_find_node(r.scene.get(), name);
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(sylvo_test::same_primitive(fresh->primitive, n->primitive));
        EXPECT_NE(n->primitive->points[0].help, nullptr);
        ASSERT_NE(n->transform, nullptr);
        // The comparison covers two SD_Transform records side by side from that pointer, so both
        // must match the fresh node byte for byte.
        EXPECT_EQ(std::memcmp(fresh->transform, n->transform, 2 * sizeof(SD_Transform)), 0);
    }
    SD_Struct* later = SD_scene_find_node(r.scene.get(), "later");
    ASSERT_NE(later, nullptr);
    // A Primitive block after the Mind still replaces the default, and the Mind's Quality "a" is
    // kept.
    EXPECT_STREQ(later->primitive->kind_name, "Sphere");
    EXPECT_EQ(later->primitive->points[0].help, nullptr); // a read primitive has no topics
    EXPECT_NE(SD_quality_find(later->quality, "a"), nullptr);
    SD_node_free(fresh);
}

} // namespace
