// The behaviour blocks of a node: mutation record, Mind, AccessInfo and
// filter lists, and the model's SubTrigger.
#include "files/behaviour_blocks.h"

#include "devices/filter.h"
#include "devices/mapping.h"
#include "devices/name_cell.h"
#include "devices/quality.h"
#include "model/param_follow.h"
#include "runtime/point_list.h"
#include "tests/files/model_fixture.h"
#include "tests/model/block_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using model_test::model_of;
using model_test::ModelFileTest;
using model_test::read_text;
using model_test::struct_text;
using model_test::write_text;

using BehaviourBlockTest = ModelFileTest;

// Looks up an access record by name in the node's mapping.
SD_Access* access_of(SD_Struct* node, const char* name) { return SD_mapping_find_access(node->mapping, name); }

// A node with no mutation lines still writes a full default Struct_Mut_Info block and no Disappear
// line.
TEST_F(BehaviourBlockTest, DefaultMutationRecord)
{
    auto r = read_text(model_of("Struct {\nName \"m\"\n}\n"));
    ASSERT_NE(r.scene, nullptr);
    SD_Struct* n = SD_scene_find_node(r.scene.get(), "m");
    const std::string text = struct_text(n);
    const std::string block = "Struct_Mut_Info {\nTrigger 0xffffffff\nTrigger_Method 0x2\nAcceleration 1\n}\n";
    EXPECT_NE(text.find(block), std::string::npos) << text;
    EXPECT_EQ(text.find("Disappear"), std::string::npos);

    // The keyword is cut off because the block reader starts at the opening brace. Reading that
    // body back must rebuild the node's record byte for byte.
    auto back = block_text::read(block.substr(std::string("Struct_Mut_Info ").size()) + "\n",
                                 [] { return model_read_mutinfo(); });
    ASSERT_NE(back.result, nullptr) << back.out << back.err;
    EXPECT_EQ(std::memcmp(back.result, n->mutation, sizeof(SD_MutInfo)), 0);
    // The reader allocates the record, and the test releases it with `SD_free`.
    SD_free(back.result);
}

// Line order matters. A Disappear line before a block with an even trigger is cleared, giving
// state 0 and level 0. Placed after the block, it survives as state 4 with level 0.5. An odd
// trigger keeps the default state 3 and level 1.
TEST_F(BehaviourBlockTest, MutationTriggerRules)
{
    struct Case {
        const char* name;
        const char* lines;
        int16_t state;
        float level;
        int16_t trigger;
        int32_t type;
        float step;
    } const cases[] = {
        {"an even trigger clears an earlier disappear", "Disappear 0.5\nStruct_Mut_Info {\nTrigger 0x2\n}\n", 0, 0, 2, 2,
         1},
        {"a disappear after the block survives", "Struct_Mut_Info {\nTrigger 0x2\n}\nDisappear 0.5\n", 4, 0.5f, 2, 2, 1},
        {"an odd trigger keeps the flags", "Struct_Mut_Info {\nTrigger 0x3\n}\n", 3, 1, 3, 2, 1},
        {"a method sets its step", "Struct_Mut_Info {\nTrigger_Method 0x200\n}\n", 3, 1, -1, 0x200, 0.01f},
        {"a later Acceleration wins", "Struct_Mut_Info {\nTrigger_Method 0x4\nAcceleration 0.5\nFlags 9\n}\n", 9, 1, -1,
         4, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_text(model_of(std::string("Struct {\nName \"m\"\n") + c.lines + "}\n"));
        ASSERT_NE(r.scene, nullptr) << r.out << r.err;
        const SD_MutInfo* m = SD_scene_find_node(r.scene.get(), "m")->mutation;
        EXPECT_EQ(m->state, c.state);
        EXPECT_FLOAT_EQ(m->level, c.level);
        EXPECT_EQ(m->trigger_mask, c.trigger);
        EXPECT_EQ(m->trigger_type, c.type);
        EXPECT_FLOAT_EQ(m->step, c.step);
    }
    // Neither a trigger index nor trigger bits: no block.
    auto r = read_text(model_of("Struct {\nName \"m\"\nStruct_Mut_Info {\nTrigger_Method 0x1\n}\n}\n"));
    ASSERT_NE(r.scene, nullptr);
    EXPECT_EQ(struct_text(SD_scene_find_node(r.scene.get(), "m")).find("Struct_Mut_Info"), std::string::npos);
}

// A filter list of two filters. The first uses every filter keyword, and the second uses the
// minimal lines plus Trigger 3. The text starts at the brace after an Access name or SubTrigger
// and ends with the writer's blank lines. The same string can therefore be both input and expected
// output.
const char kFilters[] = " {\n"
                        "Filter {\n"
                        "Device 3\n"
                        "DeviceName \"Mouse X\"\n"
                        "StructName \"m\"\n"
                        "AccessName \"Transform:  TrX\"\n"
                        "SoundInfo \"beep\"\n"
                        "RangeMap 1\n"
                        "Dest 2\n"
                        "Operator 1\n"
                        "HeapOperation 7\n"
                        "Map 6\n"
                        "Spline {\nSize  2\n0, 0, 0\n1, 1, 0\n}\n"
                        "Period 2\n"
                        "Phase 0.5\n"
                        "Active 1.5\n"
                        "Energy_Gap 0.25\n"
                        "Value 0.75\n"
                        "Display 4\n"
                        "TriggerActive\n"
                        "Offset_X 1\n"
                        "Offset_Y 2\n"
                        "Offset_Z 3\n"
                        "Scale_X 0.5\n"
                        "Scale_Y 2\n"
                        "Scale_Z 4\n"
                        "}\n\n"
                        "Filter {\n"
                        "Device 5\n"
                        "Dest 0\n"
                        "Operator 0\n"
                        "HeapOperation 0\n"
                        "Map 0\n"
                        "Trigger 3\n"
                        "}\n\n"
                        "}\n\n";

// The first filter keeps its device, names, spline and scale values. Its TriggerActive line reads
// as Trigger 1, and the second filter's Trigger 3 is kept.
TEST_F(BehaviourBlockTest, AccessInfoWithFilters)
{
    const std::string access = std::string("AccessInfo {\nAccess \"Transform:  TrX\" ") + kFilters +
                               "Access \"Primitiv:   Displace\"  {\nFilter {\nDevice 1\n}\n}\n" + "}\n\n";
    auto r = read_text(model_of("Struct {\nName \"m\"\n" + access + "}\n"));
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    SD_Struct* n = SD_scene_find_node(r.scene.get(), "m");
    SD_Access* a = access_of(n, "Transform:TrX"); // names compare without blanks
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->filters, nullptr);
    const SD_Filter& f = a->filters->filters[0];
    EXPECT_EQ(f.Device, 3);
    EXPECT_STREQ(f.DeviceName, "Mouse X");
    EXPECT_STREQ(f.AccessName, "Transform:  TrX");
    EXPECT_EQ(f.RangeMap, 1);
    EXPECT_EQ(f.HeapOperation, 7);
    ASSERT_NE(f.Spline, nullptr);
    EXPECT_EQ(f.Spline->count, 2);
    EXPECT_FLOAT_EQ(f.Active, 1.5f);
    EXPECT_EQ(f.Trigger, 1);
    EXPECT_FLOAT_EQ(f.Scale_Z, 4);
    EXPECT_EQ(a->filters->filters[1].Trigger, 3);
    const std::string text = struct_text(n);
    // The written text repeats kFilters unchanged. The minimal Displace filter gains Dest,
    // Operator, HeapOperation and Map lines at 0.
    EXPECT_NE(text.find(std::string("AccessInfo {\nAccess \"Transform:  TrX\" ") + kFilters +
                        "Access \"Primitiv:   Displace\"  {\nFilter {\nDevice 1\nDest 0\nOperator 0\n"
                        "HeapOperation 0\nMap 0\n}\n\n}\n\n}\n\n"),
              std::string::npos)
        << text;
}

// Each case places a block after a "Transform:  RotZ" access. The case states whether the model
// must load, how many filters to expect (-1 means no list at all), the expected range map, and a
// text that must appear in the messages.
TEST_F(BehaviourBlockTest, FilterListCases)
{
    struct Case {
        const char* name;
        std::string block; // after the Access name
        bool ok;
        int filters; // used filters of the entry; -1: no list
        int16_t range_map;
        const char* said;
    } const cases[] = {
        {"an empty list is no list", " {\n}\n", true, -1, 0, ""},
        {"range map 3 reads as 0", " {\nFilter {\nDevice 1\nRangeMap 3\n}\n}\n", true, 1, 0, ""},
        {"range map 1 stays", " {\nFilter {\nDevice 1\nRangeMap 1\n}\n}\n", true, 1, 1, ""},
        {"a long device name keeps the old one",
         " {\nFilter {\nDevice 1\nDeviceName \"" + std::string(50, 'd') + "\"\n}\n}\n", true, 1, 0, ""},
        {"a word other than Filter", " {\nFiltre {\n}\n}\n", false, 0, 0, "unknown command:  Filtre"},
        {"an unknown filter keyword", " {\nFilter {\nDevize 1\n}\n}\n", false, 0, 0, "unknown command:  Devize"},
        {"a list without brace", " Filter {\n}\n", false, 0, 0, "missing '{'"},
        {"a damaged spline", " {\nFilter {\nSpline {\nSize 2\n0 0 0\n", false, 0, 0, "missing '}'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_text(model_of("Struct {\nName \"m\"\nAccessInfo {\nAccess \"Transform:  RotZ\"" + c.block +
                                    "}\n}\n"));
        EXPECT_EQ(r.scene != nullptr, c.ok) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
        if (!r.scene)
            continue;
        SD_Access* a = access_of(SD_scene_find_node(r.scene.get(), "m"), "Transform:  RotZ");
        ASSERT_NE(a, nullptr);
        // An empty brace pair gives no filter list at all, not an empty one.
        if (c.filters < 0) {
            EXPECT_EQ(a->filters, nullptr);
            continue;
        }
        ASSERT_NE(a->filters, nullptr);
        EXPECT_EQ(a->filters->filters[0].RangeMap, c.range_map);
        // No loaded case carries a usable DeviceName: the 50-character one is rejected, so the
        // name stays empty.
        EXPECT_STREQ(a->filters->filters[0].DeviceName, "");
    }
}

// An access naming a Horn parameter on this node is refused. The error is reported for the access
// line and again for the enclosing AccessInfo, and no scene is returned.
TEST_F(BehaviourBlockTest, AccessInfoNamingAParameterTheKindLacks)
{
    auto r = read_text(model_of("Struct {\nName \"m\"\nAccessInfo {\nAccess \"Horn:       Length\" {\n"
                                "Filter {\nDevice 1\n}\n}\n}\n}\n"));
    EXPECT_EQ(r.scene, nullptr);
    EXPECT_NE(r.err.find("unknown command:  Horn:       Length"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("unknown command:  AccessInfo"), std::string::npos) << r.err;
}

// A Mind block with Begin and two qualities. Calm's Displace goal has eight numbers, while the
// other goals have six. The text is in the writer's format, so it must come back verbatim.
const char kMind[] = "Mind {\n"
                     "Begin\n"
                     "Quality_List {\n"
                     "Quality \"Calm\" {\n"
                     "Disposition { 0.5, 0, 1 }\n"
                     "\"Transform:  TrX\"   Mutation 1, 0.5, 0, 0.25, 0.125, 0 \n"
                     "\"Primitiv:   Displace\"   Mutation 2, 0, 0, 0.5, 0, 0 , 0.75, 0.5\n"
                     "\"Primitiv:   Points\"   Mutation 0, 0, 0, 0, 0, 0 \n"
                     "}\n\n"
                     "Quality \"~Calm\" {\n"
                     "Disposition { 0, 0, 1 }\n"
                     "}\n\n"
                     "}\n\n"
                     "}\n\n";

// Begin sets `SD_QUALITY_HAND_DOWN`, and Calm's value is the first Disposition number, 0.5. The
// parameters give goal kinds 2, 5 and 1 in file order.
TEST_F(BehaviourBlockTest, MindRoundTrip)
{
    auto r = read_text(model_of(std::string("Struct {\nName \"m\"\n") + kMind + "}\n"));
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    SD_Struct* n = SD_scene_find_node(r.scene.get(), "m");
    ASSERT_NE(n->quality, nullptr);
    EXPECT_EQ(n->quality->flags, SD_QUALITY_HAND_DOWN);
    const SD_Quality* calm = SD_quality_find(n->quality, "Calm");
    ASSERT_NE(calm, nullptr);
    EXPECT_FLOAT_EQ(calm->value.value, 0.5f);
    ASSERT_NE(calm->goals, nullptr);
    ASSERT_EQ(calm->goals->count, 3);
    // Of the six Mutation numbers 1, 0.5, 0, 0.25, 0.125, 0, the first, second, fourth and fifth
    // fill nominal_speed, random, home and stored_offset.
    const SD_Goal& tr = calm->goals->goals[0];
    EXPECT_EQ(tr.place.kind, 2);
    EXPECT_FLOAT_EQ(tr.follower.nominal_speed, 1);
    EXPECT_FLOAT_EQ(tr.follower.random, 0.5f);
    EXPECT_FLOAT_EQ(tr.follower.home, 0.25f);
    EXPECT_FLOAT_EQ(tr.follower.stored_offset, 0.125f);
    // Displace's seventh number 0.75 sets both home and base of the end follower, and the eighth,
    // 0.5, sets its stored offset.
    const SD_Goal& displace = calm->goals->goals[1];
    EXPECT_EQ(displace.place.kind, 5);
    EXPECT_FLOAT_EQ(displace.end_follower.home, 0.75f);
    EXPECT_FLOAT_EQ(displace.end_follower.base, 0.75f);
    EXPECT_FLOAT_EQ(displace.end_follower.stored_offset, 0.5f);
    EXPECT_EQ(calm->goals->goals[2].place.kind, 1);
    const SD_Quality* tilde = SD_quality_find(n->quality, "~Calm");
    ASSERT_NE(tilde, nullptr);
    EXPECT_EQ(tilde->plain, 0);
    EXPECT_NE(n->quality->program, nullptr);

    const std::string text = struct_text(n);
    EXPECT_NE(text.find(kMind), std::string::npos) << text;
    // The Mind block is the last part of the node text, followed only by the node's closing
    // "}\n\n".
    EXPECT_EQ(text.substr(text.size() - std::strlen(kMind) - 3), std::string(kMind) + "}\n\n");
}

// Reading a Mind block after an AccessInfo must leave that access's filters in place.
TEST_F(BehaviourBlockTest, FiltersSurviveTheMindBlockAfterThem)
{
    auto r = read_text(model_of(std::string("Struct {\nName \"m\"\nAccessInfo {\nAccess \"Transform:  TrX\" {\n"
                                            "Filter {\nDevice 3\n}\n}\n}\n") +
                                kMind + "}\n"));
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    SD_Access* a = access_of(SD_scene_find_node(r.scene.get(), "m"), "Transform:  TrX");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->filters, nullptr);
    EXPECT_EQ(a->filters->filters[0].Device, 3);
}

// Each broken Mind block makes the whole model fail to load, with the given text in the messages.
TEST_F(BehaviourBlockTest, BadMindBlocks)
{
    struct Case {
        const char* name;
        const char* block;
        const char* said;
    } const cases[] = {
        {"a parameter the node lacks", "Mind {\nQuality_List {\nQuality \"a\" {\n\"Horn:       Length\" Mutation 1\n}\n}\n}\n",
         "Line 9: unknown command:  Mutation 1"},
        {"a parameter without Mutation", "Mind {\nQuality_List {\nQuality \"a\" {\n\"Transform:  TrX\" 1, 2\n}\n}\n}\n",
         "unknown command:  1, 2"},
        {"a word other than Quality", "Mind {\nQuality_List {\nQualia \"a\" {\n}\n}\n}\n", "unknown command:  Qualia"},
        {"an unknown Mind keyword", "Mind {\nMiddle\n}\n", "unknown command:  Middle"},
        {"no brace", "Mind\nBegin\n", "missing '{'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_text(model_of(std::string("Struct {\nName \"m\"\n") + c.block + "}\n"));
        EXPECT_EQ(r.scene, nullptr);
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
    }
}

TEST_F(BehaviourBlockTest, MindInAVersion90File)
{
    // Without a Version line the goal offset is neither in the Mutation part
    // nor after it.
    auto r = read_text("Model {\nStruct {\nName \"m\"\nMind {\nEnd\nQuality_List {\nQuality \"a\" {\n"
                       "\"Primitiv:   Displace\" Mutation 1, 0, 0, 0.5, 0.75\n}\n}\n}\n}\n}\n\n");
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    SD_Struct* n = SD_scene_find_node(r.scene.get(), "m");
    EXPECT_EQ(n->quality->flags, SD_QUALITY_DIRECT);
    const SD_Goal& g = SD_quality_find(n->quality, "a")->goals->goals[0];
    EXPECT_FLOAT_EQ(g.follower.home, 0.5f);
    EXPECT_FLOAT_EQ(g.end_follower.home, 0.75f);
    EXPECT_FLOAT_EQ(g.follower.stored_offset, 0);
}

// A model-level SubTrigger reads the same filter list into the model's sub-trigger cell. It is
// written straight after "Model {", before the first Struct.
TEST_F(BehaviourBlockTest, SubTriggerRoundTrip)
{
    const std::string sub = std::string("SubTrigger ") + kFilters;
    auto r = read_text(model_of(sub));
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    const SD_NameCell* cell = r.scene->model->sub_trigger;
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->filters, nullptr);
    EXPECT_EQ(cell->filters->filters[1].Device, 5);
    const std::string text = write_text(r.scene.get());
    EXPECT_NE(text.find("Model {\n" + sub + "\nStruct {"), std::string::npos) << text;

    // An empty SubTrigger list is dropped, so nothing is written for it.
    auto empty = read_text(model_of("SubTrigger {\n}\n"));
    ASSERT_NE(empty.scene, nullptr);
    EXPECT_EQ(write_text(empty.scene.get()).find("SubTrigger"), std::string::npos);
}

} // namespace
