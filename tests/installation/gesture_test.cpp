// Gestures: making them from a posture, matching against balls worked out
// here, their files and lists.
#include "installation/controller_sets.h"
#include "installation/gesture.h"
#include "installation/puppet.h"
#include "installation/subworld.h"

#include "fuzz/gesture_harness.h"
#include "tests/installation/controller_fixture.h"
#include "tests/installation/matrix_by_hand.h"
#include "tests/support/fuzz_corpus.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

using figure_test::ControllerTest;
using figure_test::InScratch;
using figure_test::Mat;
using figure_test::mul;
using figure_test::named;
using figure_test::read_text;
using figure_test::rot;
using figure_test::TreeOwner;
using sylvo_test::ReportCapture;

// Frees the gesture when the scope ends, so a failing ASSERT that returns early from a test still
// releases it.
struct GestureOwner {
    FIG_Gesture* g;
    ~GestureOwner() { FIG_gesture_free(g); }
};

// Builds a node marked used, with the given id, reference id and three ball radii; its type and
// direction frame stay as FIG_gesture_node_new leaves them, and callers override what they need.
FIG_GestureNode* ball_node(int id, int rid, float rx, float ry, float rz)
{
    FIG_GestureNode* n = FIG_gesture_node_new();
    n->id = static_cast<int16_t>(id);
    n->rid = static_cast<int16_t>(rid);
    n->used = 1;
    n->ball[0] = rx;
    n->ball[1] = ry;
    n->ball[2] = rz;
    return n;
}

// Narrows a double matrix into the 16 floats the library keeps, entry for entry, with the
// translation in entries 12 to 14.
void store(float* out, const Mat& m)
{
    for (int k = 0; k < 16; ++k)
        out[k] = static_cast<float>(m.m[k]);
}

// A rigid motion and its inverse (the rotation's transpose).
struct Rigid {
    Mat m, inverse;
};

// Composes rotations about x, y and z with angles in [-3, 3] and puts a translation in [-2, 2] in
// entries 12 to 14; the inverse transposes the 3x3 rotation and sets its translation to -t times
// that transpose, which undoes p·R + t for a row vector p; entries not rewritten keep m's values.
Rigid rigid(std::mt19937& random)
{
    std::uniform_real_distribution<double> a(-3, 3), t(-2, 2);
    Rigid r;
    r.m = mul(mul(rot(0, a(random)), rot(1, a(random))), rot(2, a(random)));
    r.m.m[12] = t(random);
    r.m.m[13] = t(random);
    r.m.m[14] = t(random);
    r.inverse = r.m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.inverse.m[4 * i + j] = r.m.m[4 * j + i];
    for (int j = 0; j < 3; ++j)
        r.inverse.m[12 + j] = -(r.m.m[12] * r.inverse.m[j] + r.m.m[13] * r.inverse.m[4 + j] +
                                r.m.m[14] * r.inverse.m[8 + j]);
    return r;
}

// p (a row vector) through m.
void apply(const double* p, const Mat& m, double* out)
{
    // Row vector times the 3x3 part, plus the translation row, as for a point with w = 1.
    for (int j = 0; j < 3; ++j)
        out[j] = p[0] * m.m[j] + p[1] * m.m[4 + j] + p[2] * m.m[8 + j] + m.m[12 + j];
}

TEST(Gesture, BallsMatchOneLessTheDistanceInRadii)
{
    std::mt19937 random(62);
    std::uniform_real_distribution<double> radius(0.2, 1.0), unit(-1, 1);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Even rounds give each ball reference id 5, the reference's id, so its frame is carried
        // through the placed reference; odd rounds use -1 and the ball frame is taken directly in
        // world space.
        const bool with_reference = round % 2 == 0;
        FIG_Node* reference = named(FIG_tsf_new, "reference");
        TreeOwner own {reference};
        FIG_node_id_set(reference, 5);
        const Rigid placed = rigid(random);
        // The world matrix and its inverse are both written, so they agree with each other for the
        // matching code.
        store(FIG_node_world_matrix(reference), placed.m);
        store(FIG_tsf_world_inverse(reference), placed.inverse);
        FIG_Gesture* g = FIG_gesture_new();
        GestureOwner own_gesture {g};
        g->test_type = 1;
        double sum = 0;
        int all = 1;
        for (int k = 0; k < 4; ++k) {
            const int id = 10 + k;
            FIG_Node* joint = named(FIG_joint_new, ("j" + std::to_string(id)).c_str(), reference);
            FIG_node_id_set(joint, id);
            FIG_GestureNode* n = ball_node(id, with_reference ? 5 : -1, radius(random), radius(random), radius(random));
            const Rigid dir = rigid(random);
            float d[16];
            store(d, dir.m);
            FIG_gesture_node_dir_set(n, d);
            // The joint at q radii from the ball's centre, |q| up to 1.3.
            double q[3] = {unit(random), unit(random), unit(random)};
            // q is rescaled to length want_length, so the joint's distance from the centre,
            // measured in radii, is known exactly.
            const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            const double want_length = 1.3 * (k + 0.5) / 4;
            for (double& c : q)
                c *= want_length / length;
            // Scaling each axis by its radius maps the unit sphere onto the ellipsoid, so this
            // point lies |q| radii from the centre along the ball's own axes.
            const double local[3] = {q[0] * n->ball[0], q[1] * n->ball[1], q[2] * n->ball[2]};
            double in_reference[3], world[3];
            apply(local, dir.m, in_reference);
            if (with_reference)
                apply(in_reference, placed.m, world);
            else
                std::copy(in_reference, in_reference + 3, world);
            // Only the translation of the joint's world matrix is written, which is all the
            // matching needs here.
            for (int c = 0; c < 3; ++c)
                FIG_node_world_matrix(joint)[12 + c] = static_cast<float>(world[c]);
            FIG_gesture_add_node(g, n);
            // A node's match is 1 minus its distance in radii, and 0 at or beyond the surface.
            const double want = want_length <= 1 ? 1 - want_length : 0;
            sum += want;
            all = all && want > 0;
        }
        ASSERT_EQ(FIG_gesture_bind(g, reference), 1);
        EXPECT_NEAR(FIG_gesture_match(g), sum / 4, 1e-4);
        for (int k = 0; k < 4; ++k) {
            const double want_length = 1.3 * (k + 0.5) / 4;
            EXPECT_NEAR(g->nodes[k]->match, want_length <= 1 ? 1 - want_length : 0, 1e-4) << k;
            // matched is strict: at a distance of exactly 1 the match is 0 and the node does not
            // count as matched.
            EXPECT_EQ(g->nodes[k]->matched, want_length < 1) << k;
        }
        EXPECT_EQ(FIG_gesture_all_matched(g), all);
    }
}

// One ball of radius 0.5, centred by the node's default frame, and the joint moved along x: x =
// 0.5 lies on the surface (0, unmatched), x = 0.25 is half a radius in (0.5, matched), and a
// cone-type node yields 0 even at the centre.
TEST(Gesture, EdgesOfMatching)
{
    FIG_Node* joint = FIG_joint_new();
    TreeOwner own {joint};
    FIG_node_id_set(joint, 3);
    const struct {
        const char* label;
        int type;
        float x; // the joint's x, the ball radius 0.5
        float match;
        int all;
    } cases[] = {
        {"on the surface", FIG_GESTURE_BALL, 0.5f, 0.0f, 0},
        {"inside", FIG_GESTURE_BALL, 0.25f, 0.5f, 1},
        {"a cone", FIG_GESTURE_CONE, 0.0f, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FIG_Gesture* g = FIG_gesture_new();
        GestureOwner own_gesture {g};
        FIG_GestureNode* n = ball_node(3, -1, 0.5f, 0.5f, 0.5f);
        n->type = static_cast<int16_t>(c.type);
        FIG_gesture_add_node(g, n);
        FIG_node_world_matrix(joint)[12] = c.x;
        FIG_gesture_bind(g, joint);
        EXPECT_EQ(FIG_gesture_match(g), c.match);
        EXPECT_EQ(FIG_gesture_all_matched(g), c.all);
        EXPECT_EQ(n->matched, c.all);
    }
    // Without nodes: 0 and all matched; unused or unbound nodes do not count.
    FIG_Gesture* empty = FIG_gesture_new();
    GestureOwner own_empty {empty};
    FIG_gesture_add_node(empty, ball_node(99, -1, 1, 1, 1)); // no joint 99
    FIG_GestureNode* unused = ball_node(3, -1, 1, 1, 1);
    unused->used = 0;
    FIG_gesture_add_node(empty, unused);
    FIG_gesture_bind(empty, joint);
    EXPECT_EQ(FIG_gesture_match(empty), 0.0f);
    EXPECT_EQ(FIG_gesture_all_matched(empty), 1);
    // bind refuses a missing gesture or a missing root and returns 0.
    EXPECT_EQ(FIG_gesture_bind(nullptr, joint), 0);
    EXPECT_EQ(FIG_gesture_bind(empty, nullptr), 0);
}

class GestureFiles : public InScratch {};

// Node a has a rotated, translated frame, while node b keeps identity frames, is unused and is a
// cone; the writer's text is then read back and written again, and it must come out byte for byte
// the same.
TEST_F(GestureFiles, WrittenGesturesReadBackTheSame)
{
    FIG_Gesture* g = FIG_gesture_new();
    GestureOwner own {g};
    g->test_type = 1;
    FIG_GestureNode* a = ball_node(10, 29, 0.25f, 0.5f, 0.125f);
    float dir[16];
    M4_rotate_xyz(dir, M4_identity, 0.5, 0, 0.25);
    dir[12] = 1.5f;
    FIG_gesture_node_dir_set(a, dir);
    FIG_gesture_add_node(g, a);
    FIG_GestureNode* b = ball_node(11, -1, 0.3f, 0.3f, 0.3f);
    b->used = 0;
    b->type = FIG_GESTURE_CONE;
    b->cone = 0.75f;
    FIG_gesture_add_node(g, b);
    ASSERT_EQ(gesture_write_file(g, "first.gst"), 1);
    const std::string first = read_text("first.gst");
    // The identity DIR and LOCAL_DIR are left out.
    EXPECT_EQ(first.find("LOCAL_DIR"), std::string::npos);
    // The same index from find and rfind means DIR occurs at most once, so only node a wrote one.
    EXPECT_EQ(first.find("DIR"), first.rfind("DIR"));
    // As written: "ID" takes two spaces, "Used" appears only on used nodes, a comma follows only
    // the first radius, and node a's CONE line is printed as 0.3 although the test never set it.
    EXPECT_NE(first.find("\nTestType 1\n\nGESTURE_NODE {\nID  10\nRID 29\nUsed\nTYPE BALL\nBALL 0.25, 0.5 0.125\n"
                         "CONE 0.3\nDIR\n"),
              std::string::npos);
    EXPECT_NE(first.find("GESTURE_NODE {\nID  11\nRID -1\nTYPE CONE\nBALL 0.3, 0.3 0.3\nCONE 0.75\n}\n\n\n\n\n"),
              std::string::npos);

    FIG_Gesture* back = gesture_read_file("first.gst");
    GestureOwner own_back {back};
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count, 2);
    EXPECT_EQ(back->test_type, 1);
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(back->nodes[0]->dir[k], dir[k], 1e-5);
        // Frames left out of the file come back as identity.
        EXPECT_EQ(back->nodes[1]->dir[k], M4_identity[k]);
        EXPECT_EQ(back->nodes[1]->local_dir_inverse[k], M4_identity[k]);
    }
    EXPECT_EQ(back->nodes[1]->type, FIG_GESTURE_CONE);
    EXPECT_EQ(back->nodes[1]->used, 0);
    ASSERT_EQ(gesture_write_file(back, "second.gst"), 1);
    EXPECT_EQ(read_text("second.gst"), first);
}

// nodes -1 means gesture_read_file returned null. Brace errors go to stdout, and the echoed "NAME
// x }" shows the reader printing the rest of the line before it reports the missing '}'. Values
// beyond float range or beyond int16 go to the report's error stream; in every one of these cases
// the whole file is refused.
TEST_F(GestureFiles, WhatTheReaderTakesAndRefuses)
{
    const struct {
        const char* label;
        const char* text;
        int nodes; // -1: none read
        const char* out;
        const char* err;
    } cases[] = {
        {"no nodes", "TestType 0\nSOMETHING\n", 0, "", ""},
        {"commas after the first two radii", "GESTURE_NODE { BALL 1, 2, 3 }\n", 1, "", ""},
        {"a missing '{'", "GESTURE_NODE ID 3 }\n", -1, "Line 1: missing '{' !!!\n", ""},
        {"a missing '}'", "GESTURE_NODE { ID 3 NAME x }\n", -1, "NAME x }\nLine 1: missing '}' !!!\n", ""},
        {"a radius no ball can have", "GESTURE_NODE { BALL 1 1e39 1 }\n", -1, "", "Line 1: number out of range\n"},
        {"an id beyond 16 bits", "GESTURE_NODE { ID 70000 }\n", -1, "", "Line 1: number out of range\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        file("case.gst", c.text);
        ReportCapture capture;
        testing::internal::CaptureStdout();
        FIG_Gesture* g = gesture_read_file("case.gst");
        // Standard output and the report's own output are compared as one string.
        const std::string out = testing::internal::GetCapturedStdout() + capture.out();
        GestureOwner own {g};
        EXPECT_EQ(g ? g->count : -1, c.nodes);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(capture.err(), c.err);
    }
    // A file without GESTURE_NODE: a gesture without nodes, 0 and all matched.
    file("bare.gst", "TestType 1\n");
    FIG_Gesture* bare = gesture_read_file("bare.gst");
    GestureOwner own_bare {bare};
    ASSERT_NE(bare, nullptr);
    FIG_Node* joint = FIG_joint_new();
    FIG_gesture_bind(bare, joint);
    EXPECT_EQ(FIG_gesture_match(bare), 0.0f);
    EXPECT_EQ(FIG_gesture_all_matched(bare), 1);
    // This joint has no TreeOwner and is deleted by hand.
    FIG_node_delete(joint);

    // The same radii, written with and without a comma, must read the same.
    file("plain.gst", "GESTURE_NODE { BALL 1 2 3 }\n");
    file("commas.gst", "GESTURE_NODE { BALL 1, 2 3 }\n");
    FIG_Gesture* plain = gesture_read_file("plain.gst");
    FIG_Gesture* commas = gesture_read_file("commas.gst");
    GestureOwner own_plain {plain}, own_commas {commas};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(plain->nodes[0]->ball[k], commas->nodes[0]->ball[k]);
    EXPECT_EQ(plain->nodes[0]->ball[2], 3.0f);
}

// Only the first 100 list lines are taken: the long name, the entry whose file is missing
// (dropped), and "gesture 0" to "gesture 97", which gives 99 gestures. So index 0 holds the cut
// name and index 98 holds "gesture 97". Names are cut to 39 characters, and an unquoted name such
// as skipped is also accepted.
TEST_F(GestureFiles, ListsKeepAHundredNamedGestures)
{
    file("g.gst", "TestType 1\n");
    std::string list;
    for (int i = 0; i < 101; ++i)
        list += "\"gesture " + std::to_string(i) + "\" " + std::to_string(300 + i) + " g.gst\n";
    file("list", "\"a name of forty-five characters, cut to 39..\" 7 g.gst\nskipped 8 missing.gst\n" + list);
    // The complaint about missing.gst is captured and thrown away.
    testing::internal::CaptureStderr();
    FIG_GestureList* read = gestures_read_list("list");
    testing::internal::GetCapturedStderr();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->count, 99); // 100 entries, one of them without its file
    EXPECT_STREQ(read->gestures[0]->name, "a name of forty-five characters, cut to");
    EXPECT_EQ(std::strlen(read->gestures[0]->name), 39u);
    EXPECT_EQ(read->gestures[0]->id, 7);
    EXPECT_STREQ(read->gestures[98]->name, "gesture 97");
    EXPECT_EQ(read->gestures[98]->test_type, 1);

    FIG_GestureList* copy = FIG_gesture_list_copy(read);
    EXPECT_EQ(copy->count, 99);
    // The copy holds gestures of its own, not the same pointers.
    EXPECT_NE(copy->gestures[0], read->gestures[0]);
    // add_new fills a null slot before growing the list.
    FIG_gesture_free(read->gestures[3]);
    read->gestures[3] = nullptr;
    FIG_Gesture* again = FIG_gesture_list_add_new(read);
    EXPECT_EQ(read->gestures[3], again); // the free slot first
    FIG_gesture_list_free(copy);
    FIG_gesture_list_free(read);
    EXPECT_EQ(gestures_read_list("missing"), nullptr);
}

// Builds a gesture from skel_root with l_shoulder_tsf as the part that counts. Every node refers
// to skel_root (id 29), and only joints at or below the arm that have a length are used. A gesture
// controller then reports a 0/1 flag under test_type 0 and the graded mean under test_type 1;
// bending the elbow moves it off its ball.
TEST_F(ControllerTest, AGestureMadeFromAPostureMatchesThatPosture)
{
    testing::internal::CaptureStderr();
    figure = puppet_create(1, 0);
    testing::internal::GetCapturedStderr();
    subworld = subworld_create(figure);
    FIG_Node* skeleton = FIG_find_by_name(figure, "skel_root");
    FIG_Node* arm = FIG_find_by_name(figure, "l_shoulder_tsf");
    FIG_Gesture* g = FIG_gesture_new();
    ASSERT_EQ(FIG_gesture_create(g, skeleton, arm), 1);
    // A node for every joint below skel_root; used below the reference and
    // where the joint has a length.
    int joints = 0;
    for (int i = 0; i < g->count; ++i) {
        const FIG_GestureNode* n = g->nodes[i];
        FIG_Node* joint = FIG_find_by_id(figure, n->id);
        ++joints;
        EXPECT_EQ(n->rid, 29);
        bool below = false;
        // Starting at the joint itself means the arm node counts as below itself.
        for (FIG_Node* up = joint; up; up = FIG_node_parent(up))
            below = below || up == arm;
        EXPECT_EQ(n->used, below && FIG_tsf_length(joint) != 0.0f) << FIG_node_name(joint);
    }
    EXPECT_EQ(joints, 25); // every joint but the two root joints above skel_root

    FIG_Controller* c = controller_gesture_new(200, "", "left arm out", g);
    controller_add_reset(subworld, c);
    EXPECT_EQ(c->compute, controller_gesture_matcher);
    subworld_update(subworld);
    EXPECT_EQ(c->value, 1.0f); // all matched (a flag)
    g->test_type = 1;
    subworld_update(subworld);
    EXPECT_NEAR(c->value, 1.0f, 1e-5); // at the centre of every ball
    FIG_joint_value_set(FIG_find_by_name(figure, "l_elbow"), 60);
    FIG_tree_update_matrices(figure);
    subworld_update(subworld);
    EXPECT_LT(c->value, 1.0f);
    g->test_type = 0;
    subworld_update(subworld);
    EXPECT_EQ(c->value, 0.0f);

    ReportCapture capture;
    FIG_Gesture* other = FIG_gesture_new();
    // A null reference is accepted, while a null gesture or a root that is not a TSF node is
    // refused with the message checked below.
    EXPECT_EQ(FIG_gesture_create(other, figure, nullptr), 1);
    EXPECT_EQ(FIG_gesture_create(nullptr, skeleton, nullptr), 0);
    FIG_Node* core = FIG_core_new();
    EXPECT_EQ(FIG_gesture_create(other, core, nullptr), 0);
    EXPECT_EQ(capture.err(), "FIG_gesture_create: NODE is not of type TSF !\n");
    FIG_node_delete(core);
    FIG_gesture_free(other);
}

TEST_F(ControllerTest, AGestureMadeFromANodeWithoutAnIdMatchesItsOwnPose)
{
    // Nodes of no id (0) cannot be found again as a reference: the gesture
    // holds its places in the world, and matches them there. skel_root (29)
    // is a reference and matches relative to itself.
    testing::internal::CaptureStderr();
    figure = puppet_create(1, 0);
    testing::internal::GetCapturedStderr();
    // Turning the whole figure first makes world positions differ from rest positions, so a
    // gesture that stored world places could not pass by accident.
    FIG_joint_value_set(FIG_find_by_name(figure, "skel_root_z"), 30); // the whole figure turned
    FIG_tree_update_matrices(figure);
    const struct {
        const char* from;
        const char* bent; // a joint below with a length
    } cases[] = {{"l_shoulder_tsf", "l_elbow"}, {"hip", "l_knee"}, {"r_hip_tsf", "r_knee"}, {"skel_root", "r_elbow"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        FIG_Node* node = FIG_find_by_name(figure, c.from);
        ASSERT_NE(node, nullptr);
        GestureOwner g {FIG_gesture_new()};
        ASSERT_EQ(FIG_gesture_create(g.g, node, nullptr), 1);
        ASSERT_GT(g.g->count, 0);
        // Binding to the figure root, not to the node the gesture was made from, must still
        // resolve every node.
        ASSERT_EQ(FIG_gesture_bind(g.g, figure), 1); // as a gesture controller binds it
        EXPECT_NEAR(FIG_gesture_match(g.g), 1.0f, 1e-5) << "at the centre of every ball";
        EXPECT_EQ(FIG_gesture_all_matched(g.g), 1);
        FIG_Node* bent = FIG_find_by_name(figure, c.bent);
        const double kept = FIG_joint_value(bent);
        FIG_joint_value_set(bent, kept + 40);
        FIG_tree_update_matrices(figure);
        EXPECT_LT(FIG_gesture_match(g.g), 1.0f) << "a bent joint leaves its ball's centre";
        // The bent joint is restored so that the next case starts from the same turned pose.
        FIG_joint_value_set(bent, kept);
        FIG_tree_update_matrices(figure);
    }
}

TEST_F(GestureFiles, TheKeptFuzzCorporaReadCleanly)
{
    // Replays each stored fuzz input through the same harness the fuzzer uses; the test needs a
    // count above zero from each replay.
    EXPECT_GT(sylvo_test::replay_corpus_quietly("gesture_file", gesture_file_fuzz_one), 0);
    EXPECT_GT(sylvo_test::replay_corpus_quietly("gesture_list", gesture_list_fuzz_one), 0);
}

} // namespace
