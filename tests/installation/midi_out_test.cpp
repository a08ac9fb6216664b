// MIDI output: the configuration's entries and channels, the MIDI values,
// which node speaks for a row, the listing, the learnt ranges, and the
// Control Change messages as a recording and as they cross a pseudo-terminal.
#include "installation/subworld_hooks.h"
#include "model/value_records.h"
#include "model/horn_record.h"
#include "tests/installation/sound_fixture.h"
#include "tests/support/pty_pair.h"
#include "tests/support/report_capture.h"
#include "tests/support/stdout_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using sound_test::SoundTest;

class MidiOut : public SoundTest {
protected:
    int configure(const std::string& text)
    {
        // Writes the configuration into the scratch directory and reads the tables again,
        // returning the reader's result.
        file(".sylvo_midi_out_config", text);
        return SD_midi_out_tables_init();
    }
    // Null when the row has no entry at that index.
    const SD_MidiOutEntry* entry(int row, int index) { return SD_midi_out_row_entry(row, index); }
    // A Horn of that gene whose Length tells "pitch" at t.
    SD_Struct* pitched(const char* name, int gene, float level, float t)
    {
        // The node is added at that level with its Length access labelled "pitch", so the label
        // maps it onto the row's "pitch" entry.
        SD_Struct* n = add("Horn", name, gene, level);
        sound_info(n, "Horn: Length", "pitch");
        at(n, "Horn: Length", t);
        return n;
    }
};

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

TEST_F(MidiOut, ConfigurationGivesEntriesTheirChannelsAndControllers)
{
    ASSERT_EQ(configure("COMPONENT CHANNEL 3\nPARENT 5\nMULTIPLICATIONS CHANNEL 6\n"
                        "GENE 3 \"Length\" \"Width\"\n"
                        "GENE 112 PARAM pitch\n  PARAM \"Horn: Length\" CHANNEL 4 CONTROL 99\n"
                        "GLOBAL \"tempo\" CONTROL 1\n"),
              1);
    struct Want {
        int row, index;
        const char* name;
        int channel, controller;
    };
    // Genes 112 and 3 share a table of rows, gene 112 landing on row 12; a GLOBAL entry goes to
    // row 99 on channel 9. Entries without CHANNEL or CONTROL take the defaults shown, which
    // differ by gene.
    const Want want[] = {
        {3, 0, "Length", 0, 15}, {3, 1, "Width", 0, 16}, {12, 0, "pitch", 1, 10},
        {12, 1, "Horn: Length", 4, 99}, {99, 0, "tempo", 9, 1},
    };
    for (const Want& w : want) {
        const SD_MidiOutEntry* e = entry(w.row, w.index);
        ASSERT_NE(e, nullptr) << w.name;
        EXPECT_EQ(e->name, w.name);
        EXPECT_EQ(e->channel, w.channel) << w.name;
        EXPECT_EQ(e->controller, w.controller) << w.name;
        EXPECT_EQ(e->begin, 0.0f);
        EXPECT_EQ(e->width, 1.0f);
    }
    EXPECT_EQ(SD_midi_out_row_count(3), 2);
    // Only the three properties named in the configuration get a channel; the others read -1.
    const int channels[SD_MIDI_PROP_COUNT] = {3, 5, -1, -1, 6};
    for (int p = 0; p < SD_MIDI_PROP_COUNT; ++p)
        EXPECT_EQ(SD_midi_out_property_channel(p), channels[p]) << p;
    // Without a GENERIC line the output makes no entries on its own.
    EXPECT_EQ(SD_midi_out_generic(), 0);
}

TEST_F(MidiOut, BadConfigurationsAreToldAndTheRestIsRead)
{
    struct Case {
        const char* text; // null: no file
        int result;
        const char* message;
        int row, entries; // entries of that row afterwards
    };
    const Case cases[] = {
        {"GENE 250 \"a\" \"b\"\nGENE 4 \"c\"\n", 1, "line 1: GENE 250 outside 0-199, its entries skipped\n", 4, 1},
        {"GENE -1 \"a\"\nGENE 104 \"c\"\n", 1, "line 1: GENE -1 outside 0-199, its entries skipped\n", 4, 1},
        {"GENE 4 \"c\"\nLOUDNESS 3\n", 0, "line 2: unknown command ->LOUDNESS\n", 4, 1},
        {"COMPONENT CHANNEL\nGENE 4 \"c\" CONTROL\n", 1,
         "line 1: missing number after COMPONENT\nline 2: missing number after CONTROL\n", 4, 1},
        {nullptr, 0, "WARNING: failed to read .sylvo_midi_out_config !!!\n", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        // Removing the file first lets the last case find none.
        std::remove(".sylvo_midi_out_config");
        if (c.text)
            file(".sylvo_midi_out_config", c.text);
        sylvo_test::ReportCapture capture;
        EXPECT_EQ(SD_midi_out_tables_init(), c.result);
        EXPECT_EQ(capture.err(), c.message);
        EXPECT_EQ(SD_midi_out_row_count(c.row), c.entries);
        EXPECT_EQ(SD_midi_out_property_channel(SD_MIDI_PROP_COMPONENT), 9) << "a channel without a number stays";
    }
}

TEST_F(MidiOut, ValuesScaleOntoTheEntryRange)
{
    // Channel and controller -1 leave the entry's defaults, a begin of 0 and a width of 1.
    SD_midi_out_add_entry(0, "plain", -1, -1);
    SD_MidiOutEntry learnt = *entry(0, 0);
    learnt.begin = 0.3f;
    learnt.end = 0.7f;
    learnt.width = 0.4f;
    struct Case {
        const SD_MidiOutEntry* e;
        double x;
        int value;
    };
    // The result is truncated after scaling onto the range: 0.5 * 127 = 63.5 gives 63; on the
    // learnt range 0.3 wide 0.4, 0.69 gives 0.975 * 127 = 123.8, so 123. Values outside the range
    // are clamped, and NaN gives 0.
    const Case cases[] = {
        {entry(0, 0), 0.5, 63}, {entry(0, 0), 1.2, 127}, {entry(0, 0), -3, 0}, {entry(0, 0), std::nan(""), 0},
        {entry(0, 0), 1.0, 127}, {&learnt, 0.5, 63},     {&learnt, 0.2, 0},    {&learnt, 0.69, 123},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SD_midi_out_scale(c.e, c.x), c.value) << c.x;
}

TEST_F(MidiOut, TheHeaviestNodeOfARowSpeaksForIt)
{
    ASSERT_EQ(configure("GENE 5 \"pitch\"\n"), 1);
    SD_Struct* light = pitched("light", 5, 0.5f, 0.25f);
    SD_Struct* heavy = pitched("heavy", 105, 0.8f, 0.75f);
    // Gene 250 lies outside the genes the rows take, so this node never speaks for a row.
    pitched("far", 250, 1.0f, 0.1f); // outside the rows: ignored
    SD_Struct* resting = pitched("resting", 5, 1.0f, 0.1f);
    resting->mutation->state = 0; // not playing
    // A node named Root is passed over although its level is the highest here, as the 95 below
    // shows.
    SD_Struct* root = pitched("Root", 5, 1.0f, 0.1f);
    SD_midi_out_frame(model()); // no installation entries: nothing happens
    EXPECT_EQ(entry(5, 0)->value, 0);
    SD_midi_out_step(model());
    // 0.75 * 127 = 95.25, truncated to 95.
    EXPECT_EQ(entry(5, 0)->value, 95) << "0.75 of the heavier gene-105 node";
    const SD_MidiOutNodeState* s = SD_midi_out_node_state(5);
    EXPECT_EQ(s->seen, 1);
    EXPECT_FLOAT_EQ(s->weight, 0.8f);
    EXPECT_EQ(s->type, SD_TYPE_HORN);
    EXPECT_EQ(s->parent, -1);
    // On a tie the first in table order wins.
    heavy->mutation->level = 0.5f;
    SD_midi_out_step(model());
    EXPECT_EQ(entry(5, 0)->value, 31) << "0.25 of the first node";
    // weight_last keeps the weight from the step before, here the heavy node's 0.8.
    EXPECT_EQ(SD_midi_out_node_state(5)->weight_last, 0.8f);
    (void)light;
    (void)root;
    // Without GENERIC a label without an entry gives nothing; with it an entry is made.
    EXPECT_EQ(SD_midi_out_value(0.5, heavy, "volume"), 0);
    EXPECT_EQ(SD_midi_out_row_count(5), 1);
    // Configuring again clears the tables, so the row's one entry afterwards is the one GENERIC
    // makes for "volume", on controller 25.
    ASSERT_EQ(configure("GENERIC\n"), 1);
    EXPECT_EQ(SD_midi_out_value(0.5, heavy, "volume"), 63);
    ASSERT_EQ(SD_midi_out_row_count(5), 1);
    EXPECT_EQ(entry(5, 0)->controller, 25);
    // A global label also gets a generic entry, on row 99 and channel 9.
    EXPECT_EQ(SD_midi_out_global(1.0, "tempo"), 127);
    EXPECT_EQ(entry(99, 0)->channel, 9);
}

TEST_F(MidiOut, ParentsAndMultiplicityComeFromTheChainAbove)
{
    ASSERT_EQ(configure("MULTIPLICATIONS CHANNEL 6\n"), 1);
    // The chain runs camera (gene 1) to stem (gene 40) to crown (gene 142) to leaf (gene 7).
    SD_Struct* camera = add(SD_type_kind(SD_TYPE_CAMERA)->name, "eye", 1);
    SD_Struct* horn = add("Horn", "stem", 40);
    SD_Struct* hydra = add("Hydra", "crown", 142);
    add("Horn", "leaf", 7);
    SD_node_add_child(camera, "stem");
    SD_node_add_child(horn, "crown");
    SD_node_add_child(hydra, "leaf");
    static_cast<SD_Horn*>(horn->type_record)->segments[0].value = 4.0f;
    static_cast<SD_Hydra*>(hydra->type_record)->number[0].value = 3.0f;
    SD_midi_out_step(model());
    struct Want {
        int row, parent, multiplicity;
    };
    // A row's parent is the parent node's row, 142 giving 42, and 127 where the parent is the
    // camera. The multiplicity multiplies the Horn segments and Hydra numbers above it: the leaf
    // gets 4 * 3 = 12.
    const Want want[] = {{7, 42, 12}, {42, 40, 4}, {40, 127, 1}, {1, -1, 1}};
    for (const Want& w : want) {
        const SD_MidiOutNodeState* s = SD_midi_out_node_state(w.row);
        EXPECT_EQ(s->parent, w.parent) << w.row;
        EXPECT_EQ(s->multiplicity, w.multiplicity) << w.row;
    }
}

TEST_F(MidiOut, TheListingLinesAreExact)
{
    ASSERT_EQ(configure("GENE 5 \"pitch\" \"a<b\"\n"), 1);
    SD_Struct* n = add("Horn", "h", 5);
    sound_info(n, "Horn: Length", "pitch");
    at(n, "Horn: Length", 0.6f, 0.5f, 0.2f);
    FILE* text = std::tmpfile();
    ASSERT_NE(text, nullptr);
    SD_midi_out_dump_node(model(), n, text, 0);
    std::rewind(text);
    char line[300] = "";
    ASSERT_NE(std::fgets(line, sizeof line, text), nullptr);
    // Reach 0.3 .. 0.7 of the follower: 38 .. 88.
    EXPECT_STREQ(line, "  channel:  0,  control: 25,  values:  38 -  88,  Map (Free)                  Type: FValue,  "
                       "Name: pitch\n");
    std::fclose(text);

    sound_info(n, "Horn: Length", "a<b");
    FILE* html = std::tmpfile();
    ASSERT_NE(html, nullptr);
    SD_midi_out_dump_node(model(), n, html, 1);
    std::rewind(html);
    std::string all;
    while (std::fgets(line, sizeof line, html))
        all += line;
    std::fclose(html);
    // The HTML listing draws lines with images and escapes the name, while the plain listing on
    // standard output does not.
    EXPECT_NE(all.find("<img src=\"vline.gif\""), std::string::npos) << all;
    EXPECT_NE(all.find("Map (Free)  Type: FValue,  Name: a&lt;b\n<br><br>"), std::string::npos) << all;

    sylvo_test::StdoutCapture out;
    SD_midi_out_dump(model());
    const std::string listed = out.text();
    EXPECT_NE(listed.find("Name: pitch\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Name: a<b\n"), std::string::npos) << listed;
}

TEST_F(MidiOut, LearntRangesTakeTheDescribedBoundsWithinZeroToOne)
{
    ASSERT_EQ(configure("GENE 5 \"pitch\"\nGENE 6 \"pitch\"\n"), 1);
    SD_Struct* n = add("Horn", "h", 5);
    sound_info(n, "Horn: Length", "pitch");
    at(n, "Horn: Length", 0.6f, 0.5f, 0.2f);
    // The follower's described reach of 0.3 to 0.7 becomes the entry's begin, end and width.
    SD_midi_out_learn_ranges(model(), n);
    EXPECT_FLOAT_EQ(entry(5, 0)->begin, 0.3f);
    EXPECT_FLOAT_EQ(entry(5, 0)->end, 0.7f);
    EXPECT_FLOAT_EQ(entry(5, 0)->width, 0.4f);
    // Constants at 1.5 and 2 on gene 6: a range entirely above 1 is not learnt.
    SD_Struct* high = add("Horn", "high", 6);
    SD_Access* length = SD_mapping_find_access(high->mapping, "Horn: Length");
    length->filters = SD_filterlist_new();
    for (float period : {1.5f, 2.0f}) {
        SD_Filter* f = SD_filterlist_add(length->filters);
        // Each filter gives a constant through the Map; the constants here are 1.5 and 2.
        f->Device = 15;
        f->Map = SD_MAP_CONSTANT;
        f->Period = period;
        f->Trigger = period > 1.5f ? 1 : 0;
    }
    sound_info(high, "Horn: Length", "pitch");
    SD_midi_out_learn_ranges(model(), high);
    // The entry keeps its defaults of 0 and 1.
    EXPECT_EQ(entry(6, 0)->begin, 0.0f);
    EXPECT_EQ(entry(6, 0)->width, 1.0f);
}

TEST_F(MidiOut, ChangedValuesAndPropertiesGoOutAsControlChanges)
{
    ASSERT_EQ(configure("APPEAR CHANNEL 1\nTYPE 3\nPARENT -1\n"
                        "GENE 5 \"pitch\" CHANNEL 2 CONTROL 7 \"far\" CHANNEL 16 \"high\" CONTROL 128\n"),
              1);
    SD_Struct* n = add("Horn", "h", 5, 0.8f);
    for (const char* label : {"pitch", "far", "high"})
        sound_info(n, "Horn: Length", label);
    at(n, "Horn: Length", 0.75f);
    SD_midi_out_record(1);
    SD_midi_out_step(model());
    // pitch 95 on channel 2; far and high cannot be sent; the row's weight
    // (101) on channel 9, its appearance on 1, its type (Horn) on 3.
    EXPECT_EQ(SD_midi_out_recorded(),
              bytes({0xB2, 7, 95, 0xB9, 5, 101, 0xB1, 5, 127, 0xB3, 5, SD_TYPE_HORN}));
    SD_midi_out_step(model());
    EXPECT_EQ(SD_midi_out_recorded(), "") << "nothing changed";
    at(n, "Horn: Length", 0.5f);
    SD_midi_out_step(model());
    // Only the changed pitch goes out again, 0.5 * 127 = 63.5 giving 63.
    EXPECT_EQ(SD_midi_out_recorded(), bytes({0xB2, 7, 63}));
    n->mutation->state = 0; // the node stops playing
    SD_midi_out_step(model());
    // Once the node stops playing, its weight and appearance fall to 0; the pitch and type are not
    // sent again.
    EXPECT_EQ(SD_midi_out_recorded(), bytes({0xB9, 5, 0, 0xB1, 5, 0}));
    SD_midi_out_step(model());
    EXPECT_EQ(SD_midi_out_recorded(), "");
}

TEST_F(MidiOut, ControlChangesCrossAPseudoTerminalUnchanged)
{
    sylvo_test::PtyPair line;
    ASSERT_TRUE(line.ok());
    // COMPONENT -1 turns the weight message off, so only the pitch's three bytes cross the line.
    ASSERT_EQ(configure("COMPONENT -1\nGENE 5 \"pitch\" CONTROL 10\n"), 1);
    SD_Struct* n = add("Horn", "h", 5);
    sound_info(n, "Horn: Length", "pitch");
    // 0.11 * 127 = 13.97, truncated to 13, so the test shows the line carries these bytes
    // untranslated.
    at(n, "Horn: Length", 0.11f); // 13: a carriage return, and controller 10 a line feed
    SD_midi_out_set_name(line.path().c_str());
    SD_subworld_hooks_install();
    ASSERT_EQ(SD_midi_out_init(), 1);
    ASSERT_EQ(SD_midi_out_port_open(), 1);
    SD_midi_out_frame(model());
    EXPECT_EQ(line.receive(), bytes({0xB0, 10, 13}));
    at(n, "Horn: Length", 1.0f);
    SD_midi_out_frame(model());
    EXPECT_EQ(line.receive(), bytes({0xB0, 10, 127}));
    SD_midi_out_stop();
    // Stopping the output closes its port.
    EXPECT_EQ(SD_midi_out_port_open(), 0);
    at(n, "Horn: Length", 0.5f);
    SD_midi_out_frame(model());
    EXPECT_EQ(line.receive(200), "") << "a stopped output sends nothing";
}

TEST_F(MidiOut, ChannelsAndControllersMidiCannotCarryAreRefusedWithTheirLine)
{
    // "tone" on channel 2, controller 7 always reads; the case's line comes
    // before it. What goes out is what a receiver gets on the line.
    const struct {
        const char* line;
        const char* message;
        std::string sent; // one frame with pitch and tone at 0.5
    } cases[] = {
        {"GENE 5 \"pitch\" CHANNEL 20 CONTROL 200\n",
         "line 2: CHANNEL 20 outside 0-15, entry 'pitch' skipped\nline 2: CONTROL 200 outside 0-127, entry 'pitch' skipped\n",
         bytes({0xB2, 7, 63})},
        {"GENE 5 \"pitch\" CONTROL 128\n", "line 2: CONTROL 128 outside 0-127, entry 'pitch' skipped\n",
         bytes({0xB2, 7, 63})},
        {"GENE 5 \"pitch\" CHANNEL -2\n", "line 2: CHANNEL -2 outside 0-15, entry 'pitch' skipped\n",
         bytes({0xB2, 7, 63})},
        {"MULTIPLICATIONS CHANNEL 99\n", "line 2: MULTIPLICATIONS CHANNEL 99 outside 0-15, ignored\n",
         bytes({0xB2, 7, 63})},
        {"TYPE 16\n", "line 2: TYPE CHANNEL 16 outside 0-15, ignored\n", bytes({0xB2, 7, 63})},
        // Within the ranges, and -1 for the defaults: read and sent.
        {"MULTIPLICATIONS CHANNEL 15\nGENE 5 \"pitch\" CHANNEL -1 CONTROL 127\n", "",
         bytes({0xB0, 127, 63, 0xB2, 7, 63, 0xBF, 5, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The output and the scene are made new for each case so that no entry or node carries
        // over from the case before.
        SD_midi_out_reset();
        SD_scene_free(scene);
        scene = SD_scene_new();
        ASSERT_NE(scene, nullptr);
        sylvo_test::ReportCapture report;
        ASSERT_EQ(configure(std::string("COMPONENT -1\n") + c.line + "GENE 5 \"tone\" CHANNEL 2 CONTROL 7\n"), 1);
        EXPECT_EQ(report.all(), c.message);
        SD_Struct* n = add("Horn", "h", 5);
        ASSERT_NE(n, nullptr);
        for (const char* label : {"pitch", "tone"})
            sound_info(n, "Horn: Length", label);
        at(n, "Horn: Length", 0.5f);
        sylvo_test::PtyPair line;
        ASSERT_TRUE(line.ok());
        SD_midi_out_set_name(line.path().c_str());
        // Opening succeeds for a pseudo-terminal, and one step sends that frame's changes down it.
        ASSERT_EQ(SD_midi_out_open(), 1);
        SD_midi_out_step(model());
        EXPECT_EQ(line.receive(), c.sent);
        SD_midi_out_close();
    }
}

TEST_F(MidiOut, AnOutputNameThatIsNoDeviceSendsNothing)
{
    ASSERT_EQ(configure("GENE 5 \"pitch\"\n"), 1);
    SD_Struct* n = add("Horn", "h", 5);
    sound_info(n, "Horn: Length", "pitch");
    at(n, "Horn: Length", 0.5f);
    file("midi", "kept\n");
    sylvo_test::ReportCapture capture;
    EXPECT_EQ(SD_midi_out_open(), 1);
    // The name in use is "midi", as the message shows; it names a regular file here, so opening
    // still returns 1 but no port is open.
    EXPECT_EQ(SD_midi_out_port_open(), 0);
    EXPECT_EQ(capture.out(), "can't open line 'midi': not a character device !!!\n");
    SD_midi_out_step(model());
    // The file keeps its contents, so the step wrote nothing to it.
    EXPECT_EQ(figure_test::read_text(dir + "/midi"), "kept\n");
    SD_midi_out_set_name("no-such-port");
    // A name that exists nowhere is treated the same: opening returns 1 with no port.
    EXPECT_EQ(SD_midi_out_open(), 1);
    EXPECT_EQ(SD_midi_out_port_open(), 0);
}

} // namespace
