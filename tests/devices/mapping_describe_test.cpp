// What a node's mapping tells a sound installation: filter descriptions and
// ranges as tables, and the reports, values and ranges of a Horn whose
// followers are set by hand, checked against numbers worked out on paper.
#include "devices/filter.h"
#include "devices/mapping.h"
#include "devices/mapping_describe.h"
#include "devices/mapping_eval.h"
#include "model/node.h"
#include "runtime/point_list.h"
#include "tests/devices/device_fixture.h"
#include "tests/devices/node_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Frees nodes through SD_node_free when a NodePtr goes out of scope.
struct NodeDeleter {
    void operator()(SD_Struct* n) const { SD_node_free(n); }
};
using NodePtr = std::unique_ptr<SD_Struct, NodeDeleter>;

// Starts from SD_filter_reset's defaults and overrides device, map, destination, trigger and
// period, narrowing the ints to the filter's int16_t fields.
SD_Filter filter_of(int device, int map, int dest = 0, int trigger = 0, float period = 0)
{
    SD_Filter f {};
    SD_filter_reset(&f);
    f.Device = static_cast<int16_t>(device);
    f.Map = static_cast<int16_t>(map);
    f.Dest = static_cast<int16_t>(dest);
    f.Trigger = static_cast<int16_t>(trigger);
    f.Period = period;
    return f;
}

TEST(MappingDescribe, FilterDescriptions)
{
    struct Case {
        int device, map, dest, trigger, cyclic;
        const char* text;
    };
    // These cases pin the following behaviour. A cyclic list always reads "cycle". Device 10 reads
    // "heap" unless the list is cyclic. Device 15 with a Constant reads "none". Destinations 1, 7
    // and 8 read "goal". Triggers 1 and 2 read "active".
    const Case cases[] = {
        {1, SD_MAP_PULSE, 0, 0, 1, "Map (cycle,value,always),"}, // device 1 makes the list cyclic
        {14, SD_MAP_SMOOTHSTEP, 1, 1, 0, "Map (smoothstep,goal,active),"},
        {10, SD_MAP_NONE, 0, 0, 0, "Map (heap,value,always),"},
        {14, SD_MAP_NONE, 0, 0, 0, "Map (none,value,always),"},
        {14, SD_MAP_SINE, 7, 0, 0, "Map (cycle,goal,always),"},
        {14, SD_MAP_COSINE, 8, 2, 0, "Map (cycle,goal,active),"},
        {14, SD_MAP_PULSE, 5, 0, 0, "Map (pulse,value,always),"},
        {14, SD_MAP_JAGGIE, 6, 0, 0, "Map (jaggie,value,always),"},
        {14, SD_MAP_SPLINE, 2, 0, 0, "Map (spline,value,always),"},
        {15, SD_MAP_CONSTANT, 0, 0, 0, "Map (none,value,always),"},
        {10, SD_MAP_CONSTANT, 0, 0, 0, "Map (heap,value,always),"},
        {10, SD_MAP_SMOOTHSTEP, 0, 0, 1, "Map (cycle,value,always),"},
    };
    for (const Case& c : cases) {
        const SD_Filter f = filter_of(c.device, c.map, c.dest, c.trigger);
        EXPECT_STREQ(SD_filter_description(&f, c.cyclic), c.text) << c.device << " map " << c.map;
    }
}

TEST(MappingDescribe, FilterRanges)
{
    PointList* rising = Points_new();
    PointList* flat = Points_new();
    const float r0[3] = {0, 0.25f, 0}, r1[3] = {1, 0.75f, 0}, f0[3] = {0, 0.4f, 0}, f1[3] = {1, 0.4f, 0};
    Points_append(rising, r0);
    Points_append(rising, r1);
    Points_append(flat, f0);
    Points_append(flat, f1);
    struct Case {
        int device, map;
        float period;
        PointList* spline;
        float a, b, lo, hi;
    };
    // Smoothstep 3t² - 2t³ maps 0.3 to 0.27 - 0.054 = 0.216 and 0.7 to 1.47 - 0.686 = 0.784. A
    // spline gives the lowest and highest curve values, 0.25..0.75 for the rising curve.
    const Case cases[] = {
        {15, SD_MAP_CONSTANT, 0.3f, nullptr, 0.2f, 0.6f, 0.3f, 0.3f}, // a Constant at its period
        {15, SD_MAP_NONE, 0.3f, nullptr, 0.2f, 0.6f, 0.2f, 0.6f},     // map 0 gives the inputs
        {15, 9, 0.3f, nullptr, 0.2f, 0.6f, 0.3f, 0.3f},                // unknown maps keep step 1
        {14, 9, 0.3f, nullptr, 0.2f, 0.6f, 0.2f, 0.6f},
        {14, SD_MAP_CONSTANT, 0.8f, nullptr, 0.2f, 0.6f, 0.8f, 0.8f},
        {14, SD_MAP_SMOOTHSTEP, 0, nullptr, 0.3f, 0.7f, 0.216f, 0.784f},
        {14, SD_MAP_SINE, 0, nullptr, 0.2f, 0.6f, 0, 1},
        {14, SD_MAP_COSINE, 0, nullptr, 0.2f, 0.6f, 0, 1},
        {14, SD_MAP_PULSE, 0, nullptr, 0.2f, 0.6f, 0, 1},
        {14, SD_MAP_JAGGIE, 0, nullptr, 0.2f, 0.6f, 0, 1},
        {14, SD_MAP_SPLINE, 0, nullptr, 0.2f, 0.6f, 0.2f, 0.6f}, // no curve: unchanged
        {14, SD_MAP_SPLINE, 0, rising, 0.0f, 1.0f, 0.25f, 0.75f},
        {14, SD_MAP_SPLINE, 0, flat, 0.0f, 1.0f, 0.4f, 0.4f}, // lowest and highest of one value
    };
    for (const Case& c : cases) {
        SD_Filter f = filter_of(c.device, c.map, 0, 0, c.period);
        f.Spline = c.spline;
        // Set to -9 so that an output SD_filter_range leaves unset shows up as a failure.
        float lo = -9, hi = -9;
        SD_filter_range(&f, &lo, &hi, c.a, c.b);
        EXPECT_NEAR(lo, c.lo, 1e-5) << c.device << " map " << c.map;
        EXPECT_NEAR(hi, c.hi, 1e-5) << c.device << " map " << c.map;
    }
    Points_free(rising);
    Points_free(flat);
}

// One call of the describe callback, kept for comparison.
struct Report {
    float value;
    std::string label, type, text;
    float lo, hi;
    int html;
};

// Records each report and writes "[report]" to the file when one is given, so the test can see
// what describe writes between reports.
void collect(float value, SD_Struct*, const char* label, const char* type, const char* text, float lo, float hi,
             FILE* file, int html, void* user)
{
    static_cast<std::vector<Report>*>(user)->push_back(Report {value, label, type, text, lo, hi, html});
    if (file)
        std::fputs("[report]", file);
}

void push_value(float v, void* user)
{
    static_cast<std::vector<float>*>(user)->push_back(v);
}

struct Bounds {
    std::string label;
    float lo, hi;
};

// Records one label with its reach.
void push_bounds(const char* label, float lo, float hi, void* user)
{
    static_cast<std::vector<Bounds>*>(user)->push_back(Bounds {label, lo, hi});
}

// A Horn whose Length feeds two Sound Info filters between other devices and
// whose RotX and RotY feed one each, every follower set by hand.
class SoundReports : public sylvo_test::DeviceTableTest {
protected:
    // Length's follower sits at 0.5 + 0.1 = 0.6 with reach 0.3..0.7. Filters are appended, so the
    // order of the add calls is the order the expected numbers assume.
    void SetUp() override
    {
        DeviceTableTest::SetUp();
        SD_node_records_install();
        node.reset(SD_node_create("Horn", "h"));
        ASSERT_TRUE(node);
        // Length: rest 0.5, amplitude 0.2, at 0.6.
        FValue* length = SD_access_fvalue_addr(node.get(), access("Horn: Length"));
        length->follower.ref_base = 0.5f;
        length->follower.base = 0.5f;
        length->follower.offset = 0.1f;
        length->follower.random = 0.2f;
        add("Horn: Length", filter_of(14, SD_MAP_CONSTANT, SD_DEST_GOAL, 1, 0.8f));
        SD_Filter pitch = filter_of(SD_DEVICE_SOUND_INFO, SD_MAP_NONE);
        // A Sound Info filter with a text reports under that text ("pitch"); the later one without
        // text reports under the access name.
        std::snprintf(pitch.SoundInfo, sizeof pitch.SoundInfo, "%s", "pitch");
        add("Horn: Length", pitch);
        add("Horn: Length", filter_of(10, SD_MAP_NONE));
        add("Horn: Length", filter_of(SD_DEVICE_SOUND_INFO, SD_MAP_SMOOTHSTEP));
        // RotX: begin rest 0.2 +- 0.1 at 0.25, end rest 0.8 +- 0.3 at 0.8.
        for (const char* name : {"Horn: RotX", "Horn: RotY"}) {
            Range* g = SD_access_range_addr(node.get(), access(name));
            g->begin_follower.ref_base = g->begin_follower.base = 0.2f;
            g->begin_follower.offset = 0.05f;
            g->begin_follower.random = 0.1f;
            g->end_follower.ref_base = g->end_follower.base = 0.8f;
            g->end_follower.offset = 0.0f;
            g->end_follower.random = 0.3f;
        }
        add("Horn: RotX", filter_of(1, SD_MAP_NONE, SD_DEST_BEGIN_VALUE));
        add("Horn: RotX", filter_of(SD_DEVICE_SOUND_INFO, SD_MAP_NONE));
        SD_Filter width = filter_of(SD_DEVICE_SOUND_INFO, SD_MAP_NONE);
        // RangeMap = 1 makes RotY report its width: 0.4..0.7.
        width.RangeMap = 1;
        add("Horn: RotY", width);
    }
    void TearDown() override
    {
        // The node is freed and the help server emptied before the base fixture tears down, so
        // later tests see no server.
        node.reset();
        SD_help_server_set("");
        DeviceTableTest::TearDown();
    }
    // Lookups ignore blanks, so the short "Horn: Length" finds the catalogue entry.
    SD_Access* access(const char* name) { return SD_mapping_find_access(node->mapping, name); }
    // An access name as the catalogue spells it, blanks and all: the label of its filters.
    std::string stored(const char* name) { return access(name)->name; }
    // The filter list is created on first use, and f is copied into a new slot at its end.
    void add(const char* name, const SD_Filter& f)
    {
        SD_Access* e = access(name);
        ASSERT_NE(e, nullptr) << name;
        if (!e->filters)
            e->filters = SD_filterlist_new();
        *SD_filterlist_add(e->filters) = f;
    }
    NodePtr node;
};

TEST_F(SoundReports, FloatAndRangeReportsMatchTheHandWorkedNumbers)
{
    std::vector<Report> got;
    // Length reports twice, first with its raw 0.6 and then as smoothstep(0.6) = 1.08 - 0.432 =
    // 0.648. RotX's means come from (0 + 0.3) / 2 = 0.15 and (1 + 0.65) / 2 = 0.825.
    SD_mapping_describe(nullptr, node.get(), nullptr, 0, collect, &got);
    // Length: the last Sound Info filter (smoothstep) shapes the reach 0.3..0.7
    // into 0.216..0.784; the triggered Constant widens it to 0.8; the heap
    // filter then replaces it with 0..1. RotX: reach 0.3..0.65 for both ends,
    // the cycle on the begin value makes the begin pair 0..1: means 0.15..0.825;
    // its position 0.525 normalised. RotY hears the width: 0.4..0.7, 0.55.
    const Report want[] = {
        {0.6f, "pitch", "FValue", "Map (none,goal,active),   ", 0.216f, 0.8f, 0},
        {0.648f, stored("Horn: Length"), "FValue", "Map (heap,value,always),  ", 0.0f, 1.0f, 0},
        {(0.525f - 0.15f) / 0.675f, stored("Horn: RotX"), "Range", "Map (cycle,value,always), ", 0.15f, 0.825f, 0},
        {0.5f, stored("Horn: RotY"), "Range", "Map (Free)                ", 0.4f, 0.7f, 0},
    };
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(want[k].label);
        EXPECT_NEAR(got[k].value, want[k].value, 1e-5);
        EXPECT_EQ(got[k].label, want[k].label);
        EXPECT_EQ(got[k].type, want[k].type);
        EXPECT_EQ(got[k].text, want[k].text);
        EXPECT_NEAR(got[k].lo, want[k].lo, 1e-5);
        EXPECT_NEAR(got[k].hi, want[k].hi, 1e-5);
    }
    EXPECT_EQ(SD_sound_info_get(), nullptr) << "the shared hook is put back";
}

TEST_F(SoundReports, HtmlReportsShowThePictureAndBreakAfterEach)
{
    // The server text contains '&' to check that it is escaped in the picture's address.
    SD_help_server_set("http://help.example/a&b");
    std::vector<Report> got;
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    SD_mapping_describe_fvalues(node.get(), nullptr, file, 1, collect, &got);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "<img src=\"http://help.example/a&amp;b/vline.gif\" align=\"bottom\" border=\"0\" "
                           "hspace=\"0\" vspace=\"0\" width=\"50\" height=\"1\">Map (none,goal,active),");
    EXPECT_EQ(got[0].html, 1);
    std::rewind(file);
    char buffer[200] = "";
    EXPECT_NE(std::fgets(buffer, sizeof buffer, file), nullptr);
    // With html set, "<br><br>" follows each report written to the file.
    EXPECT_STREQ(buffer, "[report]<br><br>[report]<br><br>");
    std::fclose(file);
    SD_help_server_set("");
    got.clear();
    SD_mapping_describe_ranges(node.get(), nullptr, nullptr, 1, collect, &got);
    ASSERT_EQ(got.size(), 2u);
    // With an empty help server, the picture address is the bare file name.
    EXPECT_EQ(got[1].text.rfind("<img src=\"vline.gif\"", 0), 0u) << got[1].text;
    EXPECT_EQ(SD_html_escape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
}

TEST_F(SoundReports, SoundValuesAreNormalisedAndRangesComeFromTheFollowers)
{
    std::vector<float> floats, ranges;
    SD_mapping_sound_values_f(node.get(), nullptr, push_value, &floats);
    SD_mapping_sound_values_r(node.get(), nullptr, push_value, &ranges);
    ASSERT_EQ(floats.size(), 2u);
    // Normalised against the first report's 0.216..0.8: 0.384 / 0.584.
    EXPECT_NEAR(floats[0], (0.6f - 0.216f) / (0.8f - 0.216f), 1e-5);
    EXPECT_NEAR(floats[1], 0.648f, 1e-5);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_NEAR(ranges[0], (0.525f - 0.15f) / 0.675f, 1e-5);
    EXPECT_NEAR(ranges[1], 0.5f, 1e-5);
    // A value beyond its reach is kept within 0..1.
    SD_access_fvalue_addr(node.get(), access("Horn: Length"))->follower.offset = 0.45f; // at 0.95
    floats.clear();
    SD_mapping_sound_values_f(node.get(), nullptr, push_value, &floats);
    EXPECT_EQ(floats[0], 1.0f);

    std::vector<Bounds> bounds;
    SD_mapping_sound_ranges(node.get(), push_bounds, &bounds);
    // Reaches come from the followers before any filter applies: Length's 0.5 ± 0.2 under both
    // labels, and RotY's width.
    const Bounds want[] = {{"pitch", 0.3f, 0.7f},
                           {stored("Horn: Length"), 0.3f, 0.7f},
                           {stored("Horn: RotX"), 0.3f, 0.65f},
                           {stored("Horn: RotY"), 0.4f, 0.7f}};
    ASSERT_EQ(bounds.size(), std::size(want));
    for (size_t k = 0; k < bounds.size(); ++k) {
        EXPECT_EQ(bounds[k].label, want[k].label);
        EXPECT_NEAR(bounds[k].lo, want[k].lo, 1e-5) << want[k].label;
        EXPECT_NEAR(bounds[k].hi, want[k].hi, 1e-5) << want[k].label;
    }
}

TEST_F(SoundReports, NodesWithoutSoundInfoReportNothing)
{
    NodePtr quiet(SD_node_create("Horn", "quiet"));
    std::vector<Report> got;
    // A Horn without filters reports nothing, and a null node is accepted and reports nothing.
    SD_mapping_describe(nullptr, quiet.get(), nullptr, 0, collect, &got);
    SD_mapping_describe(nullptr, nullptr, nullptr, 0, collect, &got);
    EXPECT_TRUE(got.empty());
    std::vector<Bounds> bounds;
    SD_mapping_sound_ranges(quiet.get(), push_bounds, &bounds);
    EXPECT_TRUE(bounds.empty());
}

} // namespace
