// The puppet: its skeleton against a table written out separately, its
// geometry, configuration and calibration files, the input filter and the
// small posing operations.
#include "installation/figure_key.h"
#include "installation/puppet.h"
#include "runtime/memory.h"
#include "runtime/mesh.h"
#include "runtime/mesh_import.h"

#include "fuzz/puppet_config_harness.h"
#include "tests/installation/figure_fixture.h"
#include "tests/support/fuzz_corpus.h"
#include "tests/support/paths.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using figure_test::InScratch;
using figure_test::preorder_names;
using figure_test::read_text;
using figure_test::TreeOwner;

// Table lengths are multiplied by this factor before they are compared with FIG_tsf_length, and
// the column test uses it the same way (12 * kScale).
constexpr double kScale = 0.03280839895013123;

// One row of tests/installation/data/puppet_skeleton.txt.
struct SkeletonRow {
    // True when the row's leading mark is "T". Such rows are kept only when skeleton_rows is asked
    // for trackers.
    bool tracker_only;
    std::string name, kind, parent;
    // Read by position through field(), each one either "-" or "a/b": 0 id, 1 to 3 rotation, 4
    // length, 5 axis, 6 and 7 min and max, 8 value, 9 channel, 10 enabled.
    std::vector<std::string> fields; // id rx ry rz length axis min max value channel enabled
};

// Each kept row is "mark name kind parent" followed by the fields. The rows' order is the preorder
// that the create test expects. If the file cannot be opened, no rows come back and that test
// fails on its size check.
std::vector<SkeletonRow> skeleton_rows(bool with_trackers)
{
    std::ifstream in(sylvo_test::source_path("tests/installation/data/puppet_skeleton.txt"));
    std::vector<SkeletonRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and '#' comment lines carry no node.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        SkeletonRow r;
        std::string mark;
        s >> mark >> r.name >> r.kind >> r.parent;
        r.tracker_only = mark == "T";
        for (std::string f; s >> f;)
            r.fields.push_back(f);
        // Without trackers, rows marked "T" are dropped, so the row count follows the puppet that
        // was asked for.
        if (with_trackers || !r.tracker_only)
            rows.push_back(r);
    }
    return rows;
}

// A number of the table: "-" gives the default, "a/b" the value of type 1
// or type 2.
double field(const std::string& text, double fallback, int type)
{
    // "-" means the column does not apply to this node, so the caller's default is used, for
    // example -180 for a joint's min.
    if (text == "-")
        return fallback;
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return std::stod(text);
    // "12/14" gives 12 for type 1 and 14 for type 2. Any type other than 2 takes the part before
    // the slash. std::stod throws on text that is no number.
    return std::stod(type == 2 ? text.substr(slash + 1) : text.substr(0, slash));
}

// Depth-first preorder without recursion. Children are pushed from the last slot down, so slot 0
// is popped first and the order matches the table's rows. Empty slots are skipped.
std::vector<FIG_Node*> preorder(FIG_Node* root)
{
    std::vector<FIG_Node*> out;
    std::vector<FIG_Node*> stack {root};
    while (!stack.empty()) {
        FIG_Node* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        // The slot count may include null children, hence the check on each slot.
        for (int32_t i = n->children->count - 1; i >= 0; --i)
            if (n->children->slots[i].child)
                stack.push_back(n->children->slots[i].child);
    }
    return out;
}

// The geometry files of a resolution, as tetrahedra.
void geometry_files(const std::string& directory)
{
    // The result is ignored, so a directory that already exists is no error.
    mkdir(directory.c_str(), 0700);
    // The fifteen files a puppet opens, each given the same tetrahedron, so every geom node of a
    // resolution finds a mesh.
    for (const char* f : {"head.obj", "hip.obj", "wrist.obj", "l_arm_upper.obj", "l_arm_lower.obj", "l_hand.obj",
                          "l_leg_upper.obj", "l_leg_lower.obj", "l_foot.obj", "r_arm_upper.obj", "r_arm_lower.obj",
                          "r_hand.obj", "r_leg_upper.obj", "r_leg_lower.obj", "r_foot.obj"})
        figure_test::write_file(directory, f, figure_test::tetrahedron_obj());
}

// Makes a puppet with the geometry messages swallowed.
FIG_Node* quiet_puppet(int type, int with_trackers)
{
    // puppet_create reports every geometry file it cannot open on stderr. The tests here have
    // none, so the messages are captured and dropped.
    testing::internal::CaptureStderr();
    FIG_Node* p = puppet_create(type, with_trackers);
    testing::internal::GetCapturedStderr();
    return p;
}

// The tests write their inputs with the fixture's file() and open them by relative name, so each
// reader sees only what the test wrote.
class Puppet : public InScratch {};

// Walks the built tree and the table side by side, node for node in preorder, for type 1 without
// trackers and type 2 with them.
TEST_F(Puppet, CreateBuildsTheSkeletonOfTheTable)
{
    const struct {
        int type;
        int with_trackers;
    } cases[] = {{1, 0}, {2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + (c.with_trackers ? " with trackers" : ""));
        FIG_Node* root = quiet_puppet(c.type, c.with_trackers);
        TreeOwner own {root};
        ASSERT_NE(root, nullptr);
        const std::vector<SkeletonRow> rows = skeleton_rows(c.with_trackers);
        const std::vector<FIG_Node*> nodes = preorder(root);
        // A node missing or added anywhere shifts every later pair, so the count is checked first
        // and the loop stops the test on the first name mismatch.
        ASSERT_EQ(nodes.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const SkeletonRow& r = rows[i];
            FIG_Node* n = nodes[i];
            SCOPED_TRACE(r.name);
            ASSERT_EQ(FIG_node_name(n), r.name);
            EXPECT_EQ(FIG_node_kind_name(n), r.kind);
            // The root has no parent, and the table writes that as "-".
            EXPECT_EQ(FIG_node_parent(n) ? FIG_node_name(FIG_node_parent(n)) : "-", r.parent);
            EXPECT_EQ(FIG_node_id(n), field(r.fields[0], 0, c.type));
            float rotation[3];
            FIG_tsf_rotation(n, rotation);
            // For type 1, the hand geometry nodes carry a turn of 90 about z whatever the table
            // says.
            const bool turned_hand = c.type == 1 && r.name.find("hand_geom") != std::string::npos;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(rotation[k], turned_hand ? (k == 2 ? 90 : 0) : field(r.fields[1 + k], 0, c.type), 1e-3);
            // Table lengths are unscaled; the tree's lengths carry kScale.
            EXPECT_NEAR(FIG_tsf_length(n), field(r.fields[4], 0, c.type) * kScale, 1e-5);
            EXPECT_EQ(FIG_joint_axis(n), field(r.fields[5], 0, c.type));
            // Only joints have range, value, channel and enabled columns that mean anything.
            if (FIG_node_type(n) != FIG_JOINT)
                continue;
            // Defaults when a column is "-": min -180, max 180, value 0, channel 0, enabled 1.
            EXPECT_NEAR(FIG_joint_min(n), field(r.fields[6], -180, c.type), 1e-3);
            EXPECT_NEAR(FIG_joint_max(n), field(r.fields[7], 180, c.type), 1e-3);
            EXPECT_NEAR(FIG_joint_value(n), field(r.fields[8], 0, c.type), 1e-3);
            EXPECT_EQ(FIG_joint_channel(n), field(r.fields[9], 0, c.type));
            EXPECT_EQ(FIG_joint_enabled(n), field(r.fields[10], 1, c.type));
        }
        // What the table leaves out: raw ranges, transform flags, tracker ids.
        FIG_Node* x = FIG_find_by_name(root, "skel_root_x");
        // skel_root_x's raw range is 92 to 190. The written joint configuration below shows the
        // same pair.
        EXPECT_EQ(FIG_joint_raw_low(x), 92);
        EXPECT_EQ(FIG_joint_raw_high_b(x), 190);
        FIG_Node* wrist = FIG_find_by_name(root, "r_wrist");
        // r_wrist's second raw range starts at 49, the same as its first. The configuration test
        // relies on 49 and 212 as r_wrist's untouched values.
        EXPECT_EQ(FIG_joint_raw_low_b(wrist), 49);
        EXPECT_EQ(FIG_joint_raw_high(wrist), 212);
        EXPECT_EQ(FIG_joint_raw_high(FIG_find_by_name(root, "l_wrist")), 254);
        // wrist_tracker_roll exists only with trackers, so a name that is not found is skipped
        // rather than failed.
        for (const char* flagless : {"l_shoulder_roll", "r_shoulder_roll", "wrist_tracker_roll"})
            if (FIG_Node* n = FIG_find_by_name(root, flagless)) {
                EXPECT_EQ(FIG_tsf_flag(n), 0) << flagless;
            }
        EXPECT_EQ(FIG_tsf_flag(FIG_find_by_name(root, "l_elbow")), 1);
        // The tracker ids are checked only on the puppet that has tracker nodes.
        if (!c.with_trackers)
            continue;
        const struct {
            const char* name;
            int id;
        } trackers[] = {{"wrist_tracker", 99}, {"back_tracker", 98}, {"head_tracker", 97},
                        {"r_upper_arm_tracker", 105}, {"r_lower_arm_tracker", 106}, {"r_upper_leg_tracker", 101},
                        {"r_lower_leg_tracker", 102}, {"l_upper_arm_tracker", 107}, {"l_lower_arm_tracker", 108},
                        {"l_upper_leg_tracker", 103}, {"l_lower_leg_tracker", 104}};
        for (const auto& t : trackers)
            EXPECT_EQ(FIG_tracker_id(FIG_find_by_name(root, t.name)), t.id) << t.name;
    }
}

// skel_root_z and skel_root_x add nothing above the hip, so the hip's rest world matrix is its own
// rest rotation alone: -180 about x.
TEST_F(Puppet, TheRestPoseIsComposedFromTheTop)
{
    FIG_Node* root = quiet_puppet(1, 0);
    TreeOwner own {root};
    // skel_root_z and skel_root_x carry no rest rotation or length.
    FIG_Node* hip = FIG_find_by_name(root, "hip");
    float want[16];
    M4_rotate_xyz(want, M4_identity, -180 * 0.0174532924f, 0, 0);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(FIG_tsf_rest_world(hip)[k], want[k], 1e-6) << k;
}

// Type 2 opens its geometry from puppet_med_res. An empty stderr shows that every file opened.
TEST_F(Puppet, GeometryOpensFromTheResolutionsDirectoryOnce)
{
    geometry_files("puppet_med_res");
    testing::internal::CaptureStderr();
    FIG_Node* first = puppet_create(2, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    TreeOwner own {first};
    FIG_Node* head = FIG_find_by_name(first, "head_geom");
    // The directory and the file name are joined with a separator of their own, hence the double
    // slash.
    EXPECT_STREQ(FIG_geom_file(head), "puppet_med_res//head.obj");
    for (FIG_Node* n : preorder(first))
        if (FIG_node_type(n) == FIG_GEOM) {
            EXPECT_NE(FIG_geom_mesh(n), nullptr) << FIG_node_name(n);
        }

    // The tetrahedron's corner (1, 0, 0), moved by 0.04 on every axis and
    // scaled by 0.03: the resolution-2 adjustment, made once per run.
    const ImportObject* mesh = FIG_geom_mesh(head);
    // Scans from vertex 1 for the first x above 0.03. After the scale only the moved (1, 0, 0)
    // corner passes: 1.04 * 0.03 = 0.0312, while the other coordinates are 0.04 * 0.03 = 0.0012.
    auto corner = [&] {
        for (int32_t i = 1; i < mesh->mesh->vertices->count; ++i) {
            const float* p = mesh->mesh->vertices->items[i].position;
            if (p[0] > 0.03f)
                return std::vector<float> {p[0], p[1], p[2]};
        }
        return std::vector<float> {};
    };
    const std::vector<float> moved = corner();
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_NEAR(moved[0], 1.04 * 0.03, 1e-6);
    EXPECT_NEAR(moved[1], 0.04 * 0.03, 1e-6);
    // A second puppet from the same files must see the same coordinates. Adjusting the mesh again
    // would move them by another 0.04 and scale them by another 0.03.
    FIG_Node* second = puppet_create(2, 0);
    TreeOwner own_second {second};
    EXPECT_EQ(corner(), moved);

    // Types 0 and 7 fall back to the plain puppet directory, 1 to the low and 3 to the high
    // resolution.
    const struct {
        int type;
        const char* path;
    } directories[] = {{0, "puppet//x.obj"}, {1, "puppet_low_res//x.obj"}, {3, "puppet_high_res//x.obj"},
                       {7, "puppet//x.obj"}};
    for (const auto& d : directories) {
        FIG_Node* g = FIG_geom_new();
        testing::internal::CaptureStderr();
        // Opening fails with 0 and names the full path on stderr. The geom node still records that
        // path.
        EXPECT_EQ(puppet_geom_open(g, "x.obj", d.type), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("can't open file '") + d.path + "'\n"), std::string::npos) << err;
        EXPECT_STREQ(FIG_geom_file(g), d.path);
        FIG_node_delete(g);
    }
}

// puppet_create_column finds no column.obj here and says so, but still builds the tree: the two
// column transforms sit between skel_root_x and skel_root, and the column geometry is last.
TEST_F(Puppet, ColumnFiguresAndKeySequences)
{
    testing::internal::CaptureStderr();
    FIG_Node* column = puppet_create_column(1);
    const std::string err = testing::internal::GetCapturedStderr();
    TreeOwner own {column};
    EXPECT_NE(err.find("can't open file 'puppet/column.obj'"), std::string::npos);
    const std::vector<std::string> names = preorder_names(column);
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string> {"skel_root_z", "skel_root_x", "column2_tsf", "column1_tsf"}));
    EXPECT_EQ(names[4], "skel_root");
    EXPECT_EQ(names.back(), "column_geom");
    // column1_tsf is 12 long; l_elbow is 24.4 long.
    EXPECT_NEAR(FIG_tsf_length(FIG_find_by_name(column, "column1_tsf")), 12 * kScale, 1e-6);
    EXPECT_NEAR(FIG_tsf_length(FIG_find_by_name(column, "l_elbow")), 24.4 * kScale, 1e-6);

    testing::internal::CaptureStderr();
    // The same call gives a figure without columns before puppet_column_mode_set(1) and one with
    // columns after it. Both sequences hold two keys, at times 0 and 1.
    FIG_Node* seq = puppet_create_keyseq(1, 0);
    puppet_column_mode_set(1);
    FIG_Node* columns = puppet_create_keyseq(1, 0);
    testing::internal::GetCapturedStderr();
    TreeOwner own_seq {seq}, own_columns {columns};
    ASSERT_EQ(FIG_keyseq_key_count(seq), 2);
    EXPECT_EQ(FIG_key_time(FIG_keyseq_first_key(seq)), 0.0f);
    EXPECT_EQ(FIG_key_time(FIG_keyseq_last_key(seq)), 1.0f);
    ASSERT_NE(FIG_keyseq_figure(seq), nullptr);
    EXPECT_STREQ(FIG_node_name(FIG_keyseq_figure(seq)), "skel_root_z");
    EXPECT_EQ(FIG_find_by_name(FIG_keyseq_figure(seq), "column1_tsf"), nullptr);
    EXPECT_NE(FIG_find_by_name(FIG_keyseq_first_figure(columns), "column1_tsf"), nullptr);
}

// Each case makes one allocation fail during puppet_create_keyseq. The expected messages show that
// allocation 1 hits the key sequence itself and allocation 6 a key. Either way the process ends
// with code 2.
TEST_F(Puppet, AKeySequenceThatCannotBeMadeEndsTheProgram)
{
    const struct {
        int failing_allocation;
        const char* message;
    } cases[] = {{1, "Error: can't create KEYSEQ !!!"}, {6, "Error: can't create KEY !!!"}};
    // Tests that ran before in this process may have left threads (a GL
    // context's): a plain fork could copy a lock one of them held.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style runs the death test in a freshly executed process instead of a plain
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases)
        EXPECT_EXIT(
            {
                Mem_fail_next(c.failing_allocation);
                puppet_create_keyseq(1, 0);
            },
            testing::ExitedWithCode(2), c.message);
    // Restored so later death tests keep the style they were given.
    GTEST_FLAG_SET(death_test_style, style);
}

// ------------------------------------------------------------ configuration

TEST_F(Puppet, JointConfigurationLines)
{
    // The expected values are r_wrist's afterwards. Its untouched ranges are 49 212 and 49 212,
    // and it is enabled.
    const struct {
        const char* text;
        int result;
        int low_a, high_a, low_b, high_b, enabled; // of r_wrist
        const char* out;
    } cases[] = {
        {"JOINT \"r_wrist\" 49 212 0 254 Off\n", 1, 49, 212, 0, 254, 0, "NODE: r_wrist set Off\n"},
        // Not the digit 0: one range, and "10 200" end the file.
        {"JOINT r_wrist 49 212 10 200\nJOINT l_wrist 3 4 Off\n", 1, 49, 212, 49, 212, 1, ""},
        {"JOINT r_wrist 20 30 0 200 On\n", 1, 20, 30, 0, 200, 1, ""},
        {"JOINT r_wrist 5 6\nJOINT nobody 1 2\nJOINT r_wrist 7 8\n", 0, 5, 6, 5, 6, 1, "undefined joint: 'nobody'\n"},
        {"JOINT l_hand_tsf 1 2\n", 0, 49, 212, 49, 212, 1, "undefined joint: 'l_hand_tsf'\n"},
        {"JOINT r_wrist 49 70000\n", 0, 49, 212, 49, 212, 1, ""},
    };
    // A fresh puppet for each case, so no case sees what an earlier case set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FIG_Node* root = quiet_puppet(1, 0);
        TreeOwner own {root};
        file("joints", c.text);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // "NODE: ... set Off" goes to stdout; errors are read on stdout where the cases expect
        // them.
        EXPECT_EQ(SD_puppet_read_joint_config(root, "joints"), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        testing::internal::GetCapturedStderr();
        FIG_Node* wrist = FIG_find_by_name(root, "r_wrist");
        // Case 4 ends at 5 6, not 7 8: an undefined joint fails the file and stops the reading. A
        // line with one range sets both ranges to it.
        EXPECT_EQ(FIG_joint_raw_low(wrist), c.low_a);
        EXPECT_EQ(FIG_joint_raw_high(wrist), c.high_a);
        EXPECT_EQ(FIG_joint_raw_low_b(wrist), c.low_b);
        EXPECT_EQ(FIG_joint_raw_high_b(wrist), c.high_b);
        EXPECT_EQ(FIG_joint_enabled(wrist), c.enabled);
        // l_wrist stays enabled in every case, even in the second, where its Off line lies past
        // where the reading ended.
        EXPECT_EQ(FIG_joint_enabled(FIG_find_by_name(root, "l_wrist")), 1);
    }
}

TEST_F(Puppet, SettingsLinesOfBothConfigurationFiles)
{
    FIG_Node* root = quiet_puppet(1, 1);
    TreeOwner own {root};
    // FILTER takes the factor first and then the exponent. CLOSED_EYE_ELLIPSOID stores its three
    // numbers in reverse order, as the checks below show.
    file("joints", "FILTER 2 1\nCLOSED_EYE_ELLIPSOID 1 2 3\n");
    EXPECT_EQ(SD_puppet_read_joint_config(root, "joints"), 1);
    double exponent, factor;
    puppet_filter_get(&exponent, &factor);
    EXPECT_EQ(exponent, 1);
    EXPECT_EQ(factor, 2);
    float eye[3];
    FIG_closed_eye_ellipsoid(eye);
    EXPECT_EQ(eye[0], 3);
    EXPECT_EQ(eye[2], 1);

    // A tracker's id is the code of the first letter of its word: 'c' gives 99, "Apple" gives 65.
    // RANGE_SKEL_X gives high, then low. REFERENCE_ROTATION's first number becomes the turn about
    // z.
    file("trackers", "TRACKER wrist_tracker c\nTRACKER head_tracker Apple\nDIMENSION_SCALE 0.05\n"
                     "RANGE_SKEL_X 250 10\nREFERENCE_ROTATION 30 0 0\nFILTER 4 3\n");
    EXPECT_EQ(SD_puppet_read_tracker_config(root, "trackers"), 1);
    EXPECT_EQ(FIG_tracker_id(FIG_find_by_name(root, "wrist_tracker")), 99);
    EXPECT_EQ(FIG_tracker_id(FIG_find_by_name(root, "head_tracker")), 65);
    const PuppetSettings* s = puppet_settings();
    EXPECT_FLOAT_EQ(s->dimension_scale, 0.05f);
    EXPECT_EQ(s->range_skel_x_high, 250);
    EXPECT_EQ(s->range_skel_x_low, 10);
    float turned[16];
    M4_rotate_xyz_post(turned, M4_identity, 0, 0, 30 * 0.017453293005625408);
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(s->ref_matrix[k], turned[k]);
    puppet_filter_get(&exponent, &factor);
    EXPECT_EQ(exponent, 3);

    // An unknown tracker name (r_wrist is a joint) is told on stdout. A number too big for a float
    // is told on stderr as out of range. Either one makes the file fail.
    const struct {
        const char* text;
        const char* out;
    } refused[] = {{"TRACKER r_wrist a\n", "undefined tracker: 'r_wrist'\n"},
                   {"DIMENSION_SCALE 1e39\n", ""},
                   {"REFERENCE_ROTATION 1 1e999 1\n", ""}};
    for (const auto& r : refused) {
        file("trackers", r.text);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(SD_puppet_read_tracker_config(root, "trackers"), 0) << r.text;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.out);
        const std::string err = testing::internal::GetCapturedStderr();
        if (!*r.out) {
            EXPECT_EQ(err, "Line 1: number out of range\n");
        }
    }
    // The refused files changed neither the scale nor the reference frame set before them.
    EXPECT_FLOAT_EQ(s->dimension_scale, 0.05f);
    EXPECT_FLOAT_EQ(s->ref_matrix[0], turned[0]);

    testing::internal::CaptureStderr();
    // A missing file fails the plain reader. The _if_present reader counts a missing file as
    // success.
    EXPECT_EQ(SD_puppet_read_joint_config(root, "missing"), 0);
    EXPECT_EQ(puppet_read_joint_config_if_present(root, "missing"), 1);
    testing::internal::GetCapturedStderr();
}

TEST_F(Puppet, AWordWhereANumberShouldBeIsToldAndTheTrackerConfigurationReadsOn)
{
    // The defaults these cases fall back to are scale 0.03, range 300 and 0, and wrist tracker id
    // 99.
    const struct {
        const char* text;
        const char* message;
        float scale, high, low;
        int tracker_id; // of wrist_tracker
    } cases[] = {
        {"DIMENSION_SCALE abc\nRANGE_SKEL_X 250 10\n", "Line 1: DIMENSION_SCALE needs a number, 'abc' ignored !!!\n",
         0.03f, 250, 10, 99},
        {"DIMENSION_SCALE nan\nRANGE_SKEL_X 250 10\n", "Line 1: DIMENSION_SCALE needs a number, 'nan' ignored !!!\n",
         0.03f, 250, 10, 99},
        {"RANGE_SKEL_X 250 inf\nDIMENSION_SCALE 0.05\n", "Line 1: RANGE_SKEL_X needs a number, 'inf' ignored !!!\n",
         0.05f, 300, 0, 99},
        {"DIMENSION_SCALE 0.05\nREFERENCE_ROTATION 1 x 2\nTRACKER wrist_tracker q\n",
         "Line 2: REFERENCE_ROTATION needs a number, 'x' ignored !!!\n", 0.05f, 300, 0, 'q'},
        {"FILTER 1 -nan\nRANGE_SKEL_X 5 1\n", "Line 1: FILTER needs a number, '-nan' ignored !!!\n", 0.03f, 5, 1, 99},
    };
    // Settings are reset and the puppet is rebuilt for each case, since the settings outlive the
    // puppet.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        puppet_settings_reset();
        FIG_Node* root = quiet_puppet(1, 1);
        TreeOwner own {root};
        file("trackers", c.text);
        sylvo_test::ReportCapture report;
        // The bad word is told and its whole line ignored, while the lines after it are still
        // read. For example, "RANGE_SKEL_X 250 inf" keeps 300 and 0, yet the next line's scale
        // 0.05 is taken.
        EXPECT_EQ(SD_puppet_read_tracker_config(root, "trackers"), 0) << "a refused line fails the file";
        EXPECT_EQ(report.all(), c.message);
        const PuppetSettings* s = puppet_settings();
        EXPECT_FLOAT_EQ(s->dimension_scale, c.scale);
        EXPECT_EQ(s->range_skel_x_high, c.high);
        EXPECT_EQ(s->range_skel_x_low, c.low);
        EXPECT_EQ(FIG_tracker_id(FIG_find_by_name(root, "wrist_tracker")), c.tracker_id);
        EXPECT_EQ(s->ref_matrix[0], 1.0f) << "a refused rotation leaves the reference frame";
        double exponent = -1;
        // Only the exponent is wanted, so nullptr is passed for the factor.
        puppet_filter_get(&exponent, nullptr);
        EXPECT_EQ(exponent, 0.0) << "a refused filter stays off";
    }
}

// puppet_create reads both configuration files, under these names, from the current directory.
TEST_F(Puppet, CreateReadsTheConfigurationFilesOfTheDirectory)
{
    file(".puppet_callibration", "JOINT l_elbow 10 20 Off\n");
    file(".puppet_tracker_config", "TRACKER back_tracker z\n");
    testing::internal::CaptureStdout();
    FIG_Node* root = quiet_puppet(1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NODE: l_elbow set Off\n");
    TreeOwner own {root};
    EXPECT_EQ(FIG_joint_enabled(FIG_find_by_name(root, "l_elbow")), 0);
    EXPECT_EQ(FIG_tracker_id(FIG_find_by_name(root, "back_tracker")), 'z');
}

// Only the first raw range and no On or Off are written. So the second range set to 5 and the
// disabled flag do not survive a write and read.
TEST_F(Puppet, AWrittenJointConfigurationReadsBackWithOneRange)
{
    FIG_Node* root = quiet_puppet(1, 0);
    TreeOwner own {root};
    FIG_Node* wrist = FIG_find_by_name(root, "r_wrist");
    FIG_joint_raw_low_b_set(wrist, 5);
    FIG_joint_enabled_set(wrist, 0);
    ASSERT_EQ(SD_puppet_write_joint_config(root, "written"), 1);
    const std::string text = read_text("written");
    // The file begins with a newline and has one line per joint, in tree order, with a tab before
    // the two numbers.
    EXPECT_EQ(text.rfind("\nJOINT \"skel_root_z\" \t0 254\nJOINT \"skel_root_x\" \t92 190\n", 0), 0u) << text;
    EXPECT_NE(text.find("JOINT \"r_wrist\" \t49 212\n"), std::string::npos);
    // The file ends in three newlines.
    EXPECT_EQ(text.substr(text.size() - 3), "\n\n\n");
    FIG_Node* other = quiet_puppet(1, 0);
    TreeOwner own_other {other};
    EXPECT_EQ(SD_puppet_read_joint_config(other, "written"), 1);
    FIG_Node* back = FIG_find_by_name(other, "r_wrist");
    EXPECT_EQ(FIG_joint_raw_low_b(back), 49);
    EXPECT_EQ(FIG_joint_enabled(back), 1);
    EXPECT_EQ(FIG_joint_enabled(FIG_find_by_name(other, "spine")), 1); // every joint enabled
}

// --------------------------------------------------------------- filter

TEST(PuppetFilter, PassesOnlyChangesBeyondTheBand)
{
    // With exponent 0 the filter is off and passes the new value through. Otherwise the expected
    // values follow old + d * exp(-factor * (1 - |d|)^exponent), where d is the change. For
    // example, 0.9 to 0.3 gives d = -0.6 and 0.9 - 0.6 * exp(-0.16). A change of 1.5 passes whole.
    const struct {
        double exponent, factor, old_value, new_value, result;
    } cases[] = {
        {0, 0, 0.5, 0.505, 0.505},
        {1, 2, 0.5, 0.505, 0.5}, // inside 3/254
        {1, 2, 0.5, 0.5, 0.5},
        {1, 2, 0, 1.5, 1.5},
        {1, 2, 0.2, 0.7, 0.2 + 0.5f * std::exp(-2 * 0.5)},
        {2, 1, 0.9, 0.3, 0.9 - 0.6f * std::exp(-1 * 0.4 * 0.4)},
    };
    for (const auto& c : cases) {
        puppet_filter_set(c.exponent, c.factor);
        EXPECT_NEAR(puppet_filter(c.old_value, c.new_value), c.result, 1e-9) << c.old_value << " -> " << c.new_value;
    }
    // The filter settings are shared, so they are reset to keep them out of later tests.
    puppet_settings_reset();
}

// -------------------------------------------------------------- posing

TEST_F(Puppet, MirrorRestPoseJointListsAndTheChannelTable)
{
    // Left ids 7 to 16 mirror onto 17 to 26. Ids 7, 9, 12 and 14 change sign; the others keep it.
    FIG_Node* root = quiet_puppet(1, 0);
    TreeOwner own {root};
    const struct {
        int left;
        double value;
        double right; // what the mirror gives joint left + 10
    } joints[] = {{7, 30, -30}, {8, 40, 40}, {9, 20, -20}, {10, 60, 60}, {11, 15, 15},
                  {12, -25, 25}, {13, 10, 10}, {14, 35, -35}, {15, 90, 90}, {16, -30, -30}};
    for (const auto& j : joints)
        FIG_joint_value_set(FIG_find_by_id(root, j.left), j.value);
    puppet_mirror_left_to_right(root);
    for (const auto& j : joints)
        EXPECT_NEAR(FIG_joint_value(FIG_find_by_id(root, j.left + 10)), j.right, 1e-3) << j.left;

    // The rest pose bends knees and elbows to 125 and sets the shoulder roll to 0.
    puppet_rest_pose(root);
    EXPECT_NEAR(FIG_joint_value(FIG_find_by_name(root, "r_knee")), 125, 1e-3);
    EXPECT_NEAR(FIG_joint_value(FIG_find_by_name(root, "l_elbow")), 125, 1e-3);
    EXPECT_EQ(FIG_joint_value(FIG_find_by_name(root, "l_shoulder_roll")), 0);

    FIG_PackJoint entries[] = {{8, 45}, {99, 10}};
    const FIG_PackJointList list {entries, 2};
    testing::internal::CaptureStdout();
    // The count returned is 2 although id 99 has no joint. The missing id is told on stdout, and
    // id 8 still takes its value.
    EXPECT_EQ(FIG_pack_joint_list_set(&list, root), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FIG_pack_joint_list_set: can't access joint id 99\n");
    EXPECT_NEAR(FIG_joint_value(FIG_find_by_id(root, 8)), 45, 1e-3);
    // A null list sets nothing and returns 0.
    EXPECT_EQ(FIG_pack_joint_list_set(nullptr, root), 0);

    // An empty raw range gives the factor 0, not an infinity.
    FIG_Node* elbow = FIG_find_by_name(root, "l_elbow");
    // l_elbow, joint id 10, gets an empty raw range of 100 to 100.
    FIG_joint_raw_low_set(elbow, 100);
    FIG_joint_raw_high_set(elbow, 100);
    PuppetChannel table[PUPPET_CHANNEL_ENTRIES] = {};
    // The table is indexed by joint id, as l_elbow's entry at 10 shows.
    puppet_channel_table(root, table);
    const PuppetChannel& wrist = table[21];
    EXPECT_EQ(wrist.min, -100);
    EXPECT_EQ(wrist.max, 110);
    // span is max - min, so -100 to 110 gives 210. low_a and high_a are the raw ends over 254.
    // factor_a is 254 over the raw width: 212 - 49 = 163.
    EXPECT_EQ(wrist.span, 210);
    EXPECT_FLOAT_EQ(wrist.low_a, 49 / 254.0f);
    EXPECT_FLOAT_EQ(wrist.high_a, 212 / 254.0f);
    EXPECT_NEAR(wrist.factor_a, 254.0 / 163, 1e-4);
    EXPECT_FLOAT_EQ(wrist.factor_b, wrist.factor_a);
    EXPECT_EQ(wrist.enabled, 1);
    // The empty range's factors are 0 instead of a division by zero.
    EXPECT_EQ(table[10].factor_a, 0.0f);
    EXPECT_EQ(table[10].factor_b, 0.0f);
    EXPECT_EQ(table[27].enabled, 0); // spine_twist
    // Entry 0 stays as it was zeroed above.
    EXPECT_EQ(table[0].max, 0);      // no joint has id 0
}

// ------------------------------------------------------------ calibration

TEST_F(Puppet, CalibrationIsReadInItsWrittenOrderOnly)
{
    // Matrices are read in the order REF, WRIST, HEAD, and skipping one is allowed. HEAD after REF
    // is taken. WRIST after HEAD is out of place and ends the reading, so the wrist matrix stays
    // the identity and the hip value stays 0, yet the result is still 1.
    file("head_first", "REF_MATRIX\n2, 0, 0, 0,\n0, 2, 0, 0,\n0, 0, 2, 0,\n0, 0, 0, 1\n"
                       "HEAD_MATRIX\n0, 1, 0, 0,\n1, 0, 0, 0,\n0, 0, 1, 0,\n0, 0, 0, 1\n"
                       "WRIST_MATRIX\n3, 0, 0, 0,\n0, 3, 0, 0,\n0, 0, 3, 0,\n0, 0, 0, 1\n"
                       "JOINT_VALUE_HIP_ABDUCT 12\n");
    EXPECT_EQ(puppet_parse_tracker_calibration("head_first"), 1);
    const PuppetSettings* s = puppet_settings();
    EXPECT_EQ(s->ref_matrix[0], 2);
    EXPECT_EQ(s->head_matrix[1], 1);
    EXPECT_EQ(s->head_matrix[0], 0);
    EXPECT_EQ(s->wrist_matrix[0], 1); // unread
    EXPECT_EQ(s->joint_value_hip_abduct, 0);

    // A written calibration reads back whole.
    puppet_settings_reset();
    file("calibrated", "JOINT_VALUE_HIP_ABDUCT 12.5\nJOINT_VALUE_WRIST_ROLL -3\nINIT_TRANSLATION_WRIST_ROLL 0.75\n"
                       "INIT_TRANSLATION_R_SHOULDER 0.5\n");
    ASSERT_EQ(puppet_parse_tracker_calibration("calibrated"), 1);
    // Changes the reference matrix before writing, so the read-back compares a non-default matrix.
    puppet_ref_rotation_set(10, 20, 30);
    ASSERT_EQ(puppet_write_tracker_calibration("written"), 1);
    const std::string written = read_text("written");
    EXPECT_EQ(written.substr(0, 12), "\nREF_MATRIX\n");
    // Each keyword is padded to one column before its value.
    EXPECT_NE(written.find("\nJOINT_VALUE_HIP_ABDUCT      12.5\nJOINT_VALUE_WRIST_ROLL      -3\n"), std::string::npos);
    EXPECT_NE(written.find("INIT_TRANSLATION_R_SHOULDER 0.5\n\n\n\n"), std::string::npos);
    const PuppetSettings saved = *s;
    puppet_settings_reset();
    ASSERT_EQ(puppet_parse_tracker_calibration("written"), 1);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(s->ref_matrix[k], saved.ref_matrix[k], 1e-5);
    EXPECT_EQ(s->init_translation_wrist_roll, 0.75f);

    // Applied to a puppet with trackers.
    testing::internal::CaptureStderr();
    FIG_Node* root = puppet_create(1, 1);
    testing::internal::GetCapturedStderr();
    TreeOwner own {root};
    FIG_Node* skeleton = FIG_find_by_name(root, "skel_root");
    // Moved to the name that puppet_read_tracker_calibration opens.
    rename("written", ".puppet_tracker_callibration");
    puppet_read_tracker_calibration(skeleton);
    // Joint 45 takes the hip abduct value and joint 42 the wrist roll. The INIT_TRANSLATION values
    // become lengths of joints 42 and 17.
    EXPECT_NEAR(FIG_joint_value(FIG_find_by_id(root, 45)), 12.5, 1e-4);
    EXPECT_NEAR(FIG_joint_value(FIG_find_by_id(root, 42)), -3, 1e-4);
    EXPECT_EQ(FIG_tsf_length(FIG_find_by_id(root, 42)), 0.75f);
    EXPECT_EQ(FIG_tsf_length(FIG_find_by_id(root, 17)), 0.5f);
    EXPECT_NEAR(FIG_tsf_length(FIG_find_by_id(root, 7)), 14.4 * kScale, 1e-6); // 0: left as it was

    // A number that no matrix can hold takes nothing.
    file("bad", "REF_MATRIX\n1e39, 0, 0, 0,\n0, 1, 0, 0,\n0, 0, 1, 0,\n0, 0, 0, 1\n");
    testing::internal::CaptureStderr();
    // 1e39 does not fit a float. The number is told as out of range on its line, and nothing is
    // stored.
    EXPECT_EQ(puppet_parse_tracker_calibration("bad"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Line 2: number out of range\n");
    EXPECT_NEAR(s->ref_matrix[0], saved.ref_matrix[0], 1e-5);
    // A missing calibration file is a failure, unlike the _if_present joint reader.
    EXPECT_EQ(puppet_parse_tracker_calibration("missing"), 0);
}

// A calibration as the puppet writes it, with or without a comma after the
// sixteenth number of each matrix.
std::string calibration_text(bool last_comma)
{
    // A diagonal matrix with d on the first three places and 1 on the last.
    const auto matrix = [&](const char* keyword, int d) {
        std::string m = std::string("\n") + keyword + "\n";
        for (int line = 0; line < 4; ++line) {
            for (int k = 0; k < 4; ++k) {
                const int v = line == k ? (line == 3 ? 1 : d) : 0;
                // ", " follows every number except the sixteenth, which gets one only with
                // last_comma.
                m += std::to_string(v) + (k < 3 || line < 3 || last_comma ? ", " : "");
            }
            m += "\n";
        }
        return m;
    };
    // REF, WRIST, HEAD, then the joint values: the order the reader accepts.
    return matrix("REF_MATRIX", 2) + matrix("WRIST_MATRIX", 3) + matrix("HEAD_MATRIX", 4) +
           "\n\nJOINT_VALUE_HIP_ABDUCT      12.5\nJOINT_VALUE_WRIST_ROLL      -3\n"
           "JOINT_VALUE_WRIST_ABDUCT    4\nJOINT_VALUE_WRIST_FLEXION   5\nINIT_TRANSLATION_WRIST_ROLL 0.75\n"
           "INIT_TRANSLATION_L_SHOULDER 0\nINIT_TRANSLATION_R_SHOULDER 0.5\n\n\n\n";
}

TEST_F(Puppet, ACalibrationReadsWithOrWithoutACommaAfterItsLastNumber)
{
    for (const bool last_comma : {true, false}) {
        SCOPED_TRACE(last_comma ? "a comma after every number" : "none after the last");
        puppet_settings_reset();
        file(".puppet_tracker_callibration", calibration_text(last_comma));
        sylvo_test::ReportCapture report;
        // puppet_create with trackers reads .puppet_tracker_callibration and applies it to the
        // joints.
        FIG_Node* root = quiet_puppet(1, 1); // with trackers: reads the calibration
        TreeOwner own {root};
        // Any "Line " report would mean some line was refused.
        EXPECT_EQ(report.all().find("Line "), std::string::npos) << report.all();
        const PuppetSettings* s = puppet_settings();
        EXPECT_EQ(s->ref_matrix[0], 2);
        EXPECT_EQ(s->wrist_matrix[5], 3);
        EXPECT_EQ(s->head_matrix[10], 4);
        EXPECT_EQ(s->head_matrix[15], 1);
        EXPECT_NEAR(FIG_joint_value(FIG_find_by_id(root, 45)), 12.5, 1e-4);
        EXPECT_NEAR(FIG_joint_value(FIG_find_by_id(root, 42)), -3, 1e-4);
        // Joints 43 and 44 take the wrist abduct and flexion values.
        EXPECT_NEAR(FIG_joint_value(FIG_find_by_id(root, 43)), 4, 1e-4);
        EXPECT_NEAR(FIG_joint_value(FIG_find_by_id(root, 44)), 5, 1e-4);
        EXPECT_EQ(FIG_tsf_length(FIG_find_by_id(root, 17)), 0.5f);
    }
}

TEST_F(Puppet, ACalibrationThatCannotBeReadSaysSo)
{
    // A matrix that is short or holds a non-number fails the file on the matrix's first line, and
    // none of it is kept. A bad value is told by keyword.
    const struct {
        const char* text;
        int result;
        const char* message;
        float ref0, hip; // afterwards; 1 and 0 are the defaults
    } cases[] = {
        {"REF_MATRIX\n2, 0, 0, 0,\n0, 2, 0, 0,\nJOINT_VALUE_HIP_ABDUCT 7\n", 0,
         "Line 2: matrix of 16 numbers expected\n", 1, 0},
        {"REF_MATRIX\n2, 0, 0, 0,\n0, nan, 0, 0,\n0, 0, 2, 0,\n0, 0, 0, 1\n", 0,
         "Line 2: matrix of 16 numbers expected\n", 1, 0},
        {"JOINT_VALUE_HIP_ABDUCT abc\n", 0, "Line 1: JOINT_VALUE_HIP_ABDUCT needs a number, 'abc' ignored !!!\n", 1, 0},
        // What stands out of its place, or is no keyword, ends the reading: said.
        {"REF_MATRIX\n2, 0, 0, 0,\n0, 2, 0, 0,\n0, 0, 2, 0,\n0, 0, 0, 1\nJOINT_VALUE_HIP_ABDUCT 7\nREF_MATRIX\n", 1,
         "Line 7: 'REF_MATRIX' out of place: the calibration is read no further !!!\n", 2, 7},
        {"JOINT_VALUE_HIP_ABDUC 7\n", 1,
         "Line 1: 'JOINT_VALUE_HIP_ABDUC' out of place: the calibration is read no further !!!\n", 1, 0},
    };
    // Settings are reset first so each case starts from the defaults 1 and 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        puppet_settings_reset();
        file("calibration", c.text);
        sylvo_test::ReportCapture report;
        EXPECT_EQ(puppet_parse_tracker_calibration("calibration"), c.result);
        EXPECT_EQ(report.all(), c.message);
        EXPECT_EQ(puppet_settings()->ref_matrix[0], c.ref0);
        EXPECT_EQ(puppet_settings()->joint_value_hip_abduct, c.hip);
    }
}

TEST_F(Puppet, TheKeptFuzzCorporaReadCleanly)
{
    // Each kept corpus is replayed through its harness with output swallowed. A replay that
    // returns 0 fails the test.
    EXPECT_GT(sylvo_test::replay_corpus_quietly("puppet_joint_config", puppet_joint_config_fuzz_one), 0);
    EXPECT_GT(sylvo_test::replay_corpus_quietly("puppet_tracker_config", puppet_tracker_config_fuzz_one), 0);
    EXPECT_GT(sylvo_test::replay_corpus_quietly("puppet_calibration", puppet_calibration_fuzz_one), 0);
}

} // namespace
