// Figure files: the golden file, the round trip, and what a reader says of
// files a user got wrong.
#include "installation/figure_file.h"
#include "installation/figure_key.h"

#include "fuzz/figure_file_harness.h"
#include "tests/installation/figure_fixture.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/fuzz_corpus.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using figure_test::InScratch;
using figure_test::named;
using figure_test::preorder_names;
using figure_test::read_text;
using figure_test::TreeOwner;

// A key's figure: a TSF root holding a joint with a geometry and a tracker,
// a camera, a display and a core node.
FIG_Node* key_figure(double elbow)
{
    // The ids, angles, lengths, limits and joint value are all set away from their defaults, so
    // the golden file and the round trip show that each field was written and read back.
    FIG_Node* root = named(FIG_tsf_new, "root");
    FIG_node_id_set(root, 29);
    FIG_tsf_rotation_set_xyz(root, 0, 90, 0);
    FIG_tsf_length_set(root, 1.5f);
    FIG_Node* joint = named(FIG_joint_new, "elbow", root);
    FIG_node_id_set(joint, 10);
    FIG_tsf_rotation_set_xyz(joint, -90, 0, 0);
    FIG_tsf_length_set(joint, 2);
    FIG_joint_min_set(joint, -20);
    FIG_joint_max_set(joint, 120);
    FIG_joint_init_set(joint, 10);
    // The two keys differ only in this value, 30 or 60, which is how the test tells their figures
    // apart after reading.
    FIG_joint_value_set(joint, elbow);
    FIG_Node* hand = named(FIG_geom_new, "hand", joint);
    FIG_geom_file_set(hand, "hand.obj");
    FIG_tsf_length_set(hand, 0.25f);
    FIG_Node* sensor = named(FIG_tracker_new, "sensor", joint);
    FIG_node_id_set(sensor, 31);
    FIG_tracker_id_set(sensor, 99);
    FIG_tsf_length_set(sensor, 0.5f);
    // The camera belongs to the figure, but writing leaves it out, which is why the read-back
    // pre-order has no "eye".
    named(FIG_camera_new, "eye", root);
    named(FIG_display_new, "panel", root);
    FIG_node_id_set(named(FIG_core_new, "torso", root), 3);
    return root;
}

FIG_Node* two_key_sequence()
{
    FIG_Node* seq = FIG_keyseq_new();
    const struct {
        double time;
        const char* gesture;
        double elbow;
    } keys[] = {{0, "wave", 30}, {1, "", 60}};
    for (const auto& k : keys) {
        FIG_Node* key = FIG_key_new();
        FIG_key_time_set(key, k.time);
        FIG_key_gesture_set(key, k.gesture);
        FIG_key_figure_set(key, key_figure(k.elbow));
        FIG_keyseq_add_key(seq, key);
    }
    return seq;
}

class FigureFile : public InScratch {
protected:
    void SetUp() override
    {
        InScratch::SetUp();
        // The geometry node names hand.obj, and writing it into the scratch directory lets the
        // reader open its mesh.
        file("hand.obj", figure_test::tetrahedron_obj());
    }

    // Loads text written to a file, with what the reader printed.
    FIG_Node* load_text(const std::string& text, std::string* out = nullptr, std::string* err = nullptr)
    {
        // SD_figure_load takes a path, so the text goes through a file. Both streams are captured
        // around the load alone, and each is dropped when its pointer is null.
        const std::string path = file("case.fig", text);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        FIG_Node* node = SD_figure_load(path.c_str());
        const std::string o = testing::internal::GetCapturedStdout();
        const std::string e = testing::internal::GetCapturedStderr();
        if (out)
            *out = o;
        if (err)
            *err = e;
        return node;
    }
};

// With SYLVO_GOLDEN_WRITE set the golden file is written anew.
std::string golden(const std::string& written)
{
    // The golden file is read from the source tree, not from the scratch directory.
    const std::string path = sylvo_test::source_path("tests/installation/golden/two_keys.fig");
    // With the variable set, the file is overwritten with what was just written, so the comparison
    // then passes by construction. Otherwise the stored file is read unchanged.
    if (std::getenv("SYLVO_GOLDEN_WRITE"))
        std::ofstream(path, std::ios::binary) << written;
    return read_text(path);
}

TEST_F(FigureFile, ASequenceIsWrittenAsTheGoldenFileAndReadsBackTheSame)
{
    FIG_Node* seq = two_key_sequence();
    TreeOwner own {seq};
    ASSERT_EQ(SD_figure_write(seq, "first.fig"), 1);
    const std::string first = read_text("first.fig");
    EXPECT_EQ(first, golden(first));
    // Neither the camera's kind nor its name appears anywhere in the written text.
    EXPECT_EQ(first.find("CAMERA"), std::string::npos);
    EXPECT_EQ(first.find("\"eye\""), std::string::npos);

    FIG_Node* back = SD_figure_load("first.fig");
    TreeOwner own_back {back};
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(FIG_node_type(back), FIG_KEYSEQ);
    ASSERT_EQ(FIG_keyseq_key_count(back), 2);
    FIG_Node* key = FIG_keyseq_first_key(back);
    EXPECT_STREQ(FIG_key_gesture(key), "wave");
    FIG_Node* figure = FIG_key_figure(key);
    ASSERT_NE(figure, nullptr);
    EXPECT_STREQ(FIG_node_name(figure), "root");
    // The camera "eye" is missing and every other node keeps its place, so dropping the camera
    // does not disturb the order of its siblings.
    EXPECT_EQ(preorder_names(figure), (std::vector<std::string> {"root", "elbow", "hand", "sensor", "panel", "torso"}));
    FIG_Node* elbow = FIG_find_by_name(figure, "elbow");
    EXPECT_NEAR(FIG_joint_init(elbow), 10, 1e-4);
    EXPECT_NEAR(FIG_joint_value(elbow), 30, 1e-4);
    // A non-null mesh shows the reader opened hand.obj once the node was built.
    EXPECT_NE(FIG_geom_mesh(FIG_find_by_name(figure, "hand")), nullptr); // opened after reading
    EXPECT_STREQ(FIG_node_name(FIG_keyseq_last_figure(back)), "root");
    EXPECT_NEAR(FIG_joint_value(FIG_find_by_name(FIG_keyseq_last_figure(back), "elbow")), 60, 1e-4);

    // Writing the tree that was read back gives the same bytes, so a read loses nothing that a
    // write keeps.
    ASSERT_EQ(SD_figure_write(back, "second.fig"), 1);
    EXPECT_EQ(read_text("second.fig"), first);
}

TEST_F(FigureFile, ACamerasChildrenAreWrittenWithoutTheCamera)
{
    FIG_Node* root = named(FIG_tsf_new, "root");
    TreeOwner own {root};
    FIG_Node* eye = named(FIG_camera_new, "eye", root);
    named(FIG_core_new, "seen", eye);
    ASSERT_EQ(SD_figure_write(root, "camera.fig"), 1);
    // The camera's own block is dropped, but its child keeps 'Parent "eye"', a name that no
    // written node carries; the fixed text also pins the tabs, the spacing and the trailing blank
    // lines.
    EXPECT_EQ(read_text("camera.fig"), "\nNODE TSF {\n\tName \"root\"\n\tID    0\n\tTSF {\n\t\tInitTranslation 0\n"
                                       "\t\tInitRotation    0, 0, 0\n\t}\n}\n\n"
                                       "NODE CORE {\n\tName \"seen\"\n\tID    0\n\tParent \"eye\"\n}\n\n\n\n\n");
}

TEST_F(FigureFile, WritingIgnoresADecimalCommaLocale)
{
    FIG_Node* seq = two_key_sequence();
    TreeOwner own {seq};
    // 0.125 is exact in binary and needs a decimal separator when printed, so a comma locale would
    // show up in the text.
    FIG_tsf_length_set(FIG_find_by_name(FIG_keyseq_first_figure(seq), "hand"), 0.125f);
    ASSERT_EQ(SD_figure_write(seq, "c.fig"), 1);
    int written = 0;
    // Writes inside a locale whose decimal separator is a comma if the helper can set one up;
    // otherwise the test is skipped.
    if (!sylvo_test::in_decimal_comma_locale([&] { written = SD_figure_write(seq, "comma.fig"); }))
        GTEST_SKIP() << "no decimal-comma locale can be made here";
    EXPECT_EQ(written, 1);
    EXPECT_EQ(read_text("comma.fig"), read_text("c.fig"));
}

TEST_F(FigureFile, ReadersReportWhatTheyDrop)
{
    // Each row gives the text, the expected pre-order and both streams. Missing braces go to
    // standard output, after an echo of the unread rest of the line. Unknown words, names that are
    // too long, out-of-range numbers and failed parent lookups go to the error stream. A node
    // whose parent comes later in the file is dropped.
    const struct {
        const char* label;
        const char* text;
        std::vector<std::string> nodes; // pre-order of the result; empty: none
        const char* out;                // standard output
        const char* err;                // error stream
    } cases[] = {
        {"a parent read after its child",
         "NODE TSF { Name \"root\" }\nNODE JOINT { Name \"b\" Parent \"a\" }\n"
         "NODE JOINT { Name \"a\" Parent \"root\" }\n",
         {"root", "a"}, "", "can't find node 'a'\n"},
        {"a missing '{'",
         "NODE TSF { Name \"root\" }\nNODE JOINT Name \"j\" }\n", {"root"}, "Line 2: missing '{' !!!\n", ""},
        {"a missing '}' before the next node",
         "NODE TSF { Name \"root\"\nNODE JOINT { Name \"j\" }\n", {"j"},
         "NODE JOINT { Name \"j\" }\nLine 2: missing '}' !!!\n", ""},
        {"a missing '}' at the end", "NODE TSF { Name \"root\" }\nNODE JOINT { Name \"j\" Parent \"root\"\n",
         {"root"}, "\nLine 3: missing '}' !!!\n", ""},
        {"an unknown section word",
         "NODE TSF { Name \"root\" }\nNODE JOINT { Name \"j\" Parent \"root\"\n DOF { Axis 1 Speed 3 } }\n",
         {"root"}, "Speed 3 } }\nLine 3: missing '}' !!!\n", "Line 3: unknown command:  Speed\n"},
        {"a name that does not fit",
         "NODE TSF { Name \"root\" }\n"
         "NODE CORE { Name \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" Parent \"root\" }\n"
         "NODE CORE { Name \"c\" Parent \"root\" }\n",
         {"root", "c"}, "", "Line 2: name too long\n"},
        {"a file name that does not fit",
         "NODE TSF { Name \"root\" }\nNODE GEOM { Name \"g\" Parent \"root\" GEOM { Filename \""
         "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
         "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
         "ffff\" } }\n",
         {"root"}, "", "Line 2: name too long\n"},
        {"numbers a joint cannot hold",
         "NODE TSF { Name \"root\" }\n"
         "NODE JOINT { Name \"a\" Parent \"root\" TSF { InitTranslation 1e39 } }\n"
         "NODE JOINT { Name \"b\" Parent \"root\" ID 40000 }\n"
         "NODE JOINT { Name \"c\" Parent \"root\" DOF { InitValue 1e400 } }\n"
         "NODE JOINT { Name \"d\" Parent \"root\" }\n",
         {"root", "d"}, "", "Line 2: number out of range\nLine 3: number out of range\nLine 4: number out of range\n"},
        {"an unknown kind between braces", "NODE TSF { Name \"root\" }\nNODE BONE { }\nNODE CORE { Name \"c\" Parent \"root\" }\n",
         {"root", "c"}, "", "Line 2: unknown node kind 'BONE', skipped !!!\n"},
        {"a second child of one name",
         "NODE TSF { Name \"root\" }\nNODE CORE { Name \"c\" Parent \"root\" }\nNODE CORE { Name \"c\" Parent \"root\" }\n",
         {"root", "c"}, "", "can't attach node 'c'\n"},
        {"words before the first node", "FIGURE\nNODE TSF { Name \"root\" }\n", {}, "", ""},
        {"an empty file", "", {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out, err;
        FIG_Node* node = load_text(c.text, &out, &err);
        TreeOwner own {node};
        // A null result is compared as an empty pre-order, so the rows that give no tree at all
        // expect an empty list.
        EXPECT_EQ(node ? preorder_names(node) : std::vector<std::string> {}, c.nodes);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
}

TEST_F(FigureFile, UnknownKindsAndWordsForNumbersAreToldAndTheNodesAfterThemRead)
{
    // The root and the "after" node surround each case, so the result shows that reading carries
    // on past the bad node.
    const std::string root = "NODE TSF { Name \"root\" }\n";
    const std::string after = "NODE CORE { Name \"after\" Parent \"root\" }\n";
    const struct {
        const char* label;
        std::string middle; // between the root and the node after
        std::vector<std::string> nodes;
        const char* err;
    } cases[] = {
        {"an unknown kind with content",
         "NODE BONE {\n Name \"x\"\n TSF { InitTranslation 2 }\n DOF { Axis 1 }\n}\n", {"root", "after"},
         "Line 2: unknown node kind 'BONE', skipped !!!\n"},
        {"an unknown kind holding braces in a name",
         "NODE BONE { Name \"}{}\" Parent \"root\" }\n", {"root", "after"},
         "Line 2: unknown node kind 'BONE', skipped !!!\n"},
        {"nan as a length",
         "NODE JOINT { Name \"a\" Parent \"root\"\n TSF { InitTranslation nan } }\n", {"root", "after"},
         "Line 3: InitTranslation needs a number, 'nan' ignored !!!\n"},
        {"nan in a rotation",
         "NODE TSF { Name \"a\" Parent \"root\" TSF { InitRotation 1, nan, 3 } }\n", {"root", "after"},
         "Line 2: InitRotation needs a number, 'nan' ignored !!!\n"},
        {"nan as a limit and -inf as a value",
         "NODE JOINT { Name \"a\" Parent \"root\"\n DOF {\n Min nan\n Value -inf\n }\n}\n", {"root", "after"},
         "Line 4: Min needs a number, 'nan' ignored !!!\nLine 5: Value needs a number, '-inf' ignored !!!\n"},
        {"inf as an initial value",
         "NODE JOINT { Name \"a\" Parent \"root\" DOF { InitValue inf } }\n", {"root", "after"},
         "Line 2: InitValue needs a number, 'inf' ignored !!!\n"},
        {"a word as an axis and a tracker id",
         "NODE JOINT { Name \"a\" Parent \"root\" DOF { Axis y } }\n"
         "NODE TRACKER { Name \"t\" Parent \"root\" TRACKER { TrackerID wrist } }\n",
         {"root", "after"},
         "Line 2: Axis needs a whole number, 'y' ignored !!!\nLine 3: TrackerID needs a whole number, 'wrist' ignored !!!\n"},
        {"a word as an id", "NODE CORE { Name \"a\" Parent \"root\" ID five }\n", {"root", "after"},
         "Line 2: ID needs a whole number, 'five' ignored !!!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out, err;
        FIG_Node* node = load_text(root + c.middle + after, &out, &err);
        TreeOwner own {node};
        EXPECT_EQ(node ? preorder_names(node) : std::vector<std::string> {}, c.nodes);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(out, "");
        // Runs once when there is a tree and not at all for null. No node named "a" survives, so a
        // node with a non-number field is dropped whole, not kept with that field missing.
        for (FIG_Node* n = node; n; n = nullptr) // no joint holds a value that is not a number
            EXPECT_EQ(FIG_find_by_name(n, "a"), nullptr);
    }
    // A key's time that is no number drops the key, not the sequence.
    std::string out, err;
    // The first key's time is nan, so that key and its figure go, while the second key, with time
    // 1, stays in the sequence.
    FIG_Node* seq = load_text("NODE KEYSEQ { }\nNODE KEY { Time nan }\n" + root + "NODE KEY { Time 1 }\n" + root, &out,
                              &err);
    TreeOwner own_seq {seq};
    ASSERT_EQ(FIG_node_type(seq), FIG_KEYSEQ);
    EXPECT_EQ(FIG_keyseq_key_count(seq), 1);
    EXPECT_EQ(FIG_key_time(FIG_keyseq_first_key(seq)), 1.0f);
    EXPECT_EQ(err, "Line 2: Time needs a number, 'nan' ignored !!!\n");
    // An unknown kind that never closes is told as a block without its end.
    FIG_Node* cut = load_text(root + "NODE BONE { Name \"x\"\n", &out, &err);
    TreeOwner own_cut {cut};
    EXPECT_EQ(preorder_names(cut), std::vector<std::string> {"root"});
    EXPECT_EQ(err, "Line 2: unknown node kind 'BONE', skipped !!!\n");
    EXPECT_EQ(out, "Line 3: missing '}' !!!\n");
}

TEST_F(FigureFile, AParentNameHeldTwiceIsTheFirstInPreOrder)
{
    // x is read under b first, then under a; a comes first in the walk, so
    // y, which names x, hangs under a's x.
    FIG_Node* root = load_text("NODE TSF { Name \"root\" }\nNODE CORE { Name \"a\" Parent \"root\" }\n"
                               "NODE CORE { Name \"b\" Parent \"root\" }\nNODE CORE { Name \"x\" ID 1 Parent \"b\" }\n"
                               "NODE CORE { Name \"x\" ID 2 Parent \"a\" }\nNODE CORE { Name \"y\" Parent \"x\" }\n");
    TreeOwner own {root};
    // Both x nodes are kept, each under its own parent, so one name may occur in different
    // branches; only siblings of the same name are refused, as an earlier case shows.
    EXPECT_EQ(preorder_names(root), (std::vector<std::string> {"root", "a", "x", "y", "b", "x"}));
    // y attaches to the x with ID 2, the one under a, because a comes before b in the walk.
    EXPECT_EQ(FIG_node_id(FIG_node_parent(FIG_find_by_name(root, "y"))), 2);
}

TEST_F(FigureFile, KeysAndFiguresFindTheirPlaces)
{
    // A figure before any key is not kept once keys come; a key without a
    // sequence is the result when no sequence comes.
    FIG_Node* key = load_text("NODE TSF { Name \"stray\" }\n"
                              "NODE KEY { Time 1.5 Gesture \"g\" }\n"
                              "NODE TSF { Name \"root\" }\nNODE CORE { Name \"c\" Parent \"root\" }\n");
    TreeOwner own {key};
    ASSERT_EQ(FIG_node_type(key), FIG_KEY);
    // Time 1.5 reads back as 1.0, and in the next case -0.2 reads back as 0.0, so the times read
    // are held between 0 and 1.
    EXPECT_EQ(FIG_key_time(key), 1.0f);
    // The key's pre-order starts with its own name "Key" and holds only the figure read after it.
    // "stray", read before any key, is gone.
    EXPECT_EQ(preorder_names(key), (std::vector<std::string> {"Key", "root", "c"}));

    // A second sequence takes the keys that follow it; the first is dropped.
    FIG_Node* seq = load_text("NODE KEYSEQ { }\nNODE KEY { Time 0.2 }\nNODE TSF { Name \"a\" }\n"
                              "NODE KEYSEQ { }\nNODE KEY { Time -0.2 }\nNODE TSF { Name \"b\" }\n"
                              "NODE KEY { Time 0.7 }\nNODE CORE { Name \"c\" }\n");
    TreeOwner own_seq {seq};
    ASSERT_EQ(FIG_node_type(seq), FIG_KEYSEQ);
    // Only the second sequence's two keys count; the first sequence, with its key at 0.2 and
    // figure "a", is dropped.
    ASSERT_EQ(FIG_keyseq_key_count(seq), 2);
    EXPECT_EQ(FIG_key_time(FIG_keyseq_first_key(seq)), 0.0f);
    // Each key takes the figure read after it: "b" for the first key, and the unparented core "c"
    // for the last.
    EXPECT_STREQ(FIG_node_name(FIG_keyseq_first_figure(seq)), "b");
    EXPECT_STREQ(FIG_node_name(FIG_keyseq_last_figure(seq)), "c");
}

TEST_F(FigureFile, FilesThatCannotBeOpenedGiveNothing)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(SD_figure_load("missing.fig"), nullptr);
    // A null path returns null just as a missing file does.
    EXPECT_EQ(SD_figure_load(nullptr), nullptr);
    FIG_Node* root = FIG_tsf_new();
    // A directory that does not exist makes the write fail with 0 and a message naming the full
    // path.
    EXPECT_EQ(SD_figure_write(root, (dir + "/no/such/dir.fig").c_str()), 0);
    EXPECT_EQ(SD_figure_write(nullptr, "x.fig"), 0);
    EXPECT_EQ(SD_figure_write(root, nullptr), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("can't open 'missing.fig'"), std::string::npos) << err;
    EXPECT_NE(err.find("can't open file '" + dir + "/no/such/dir.fig'"), std::string::npos) << err;
    // Runs only where /dev/full can be opened. Writing to it opens fine but fails on output, so
    // the expected 0 and message show that the writer checks more than the open.
    if (std::FILE* full = std::fopen("/dev/full", "w")) {
        std::fclose(full);
        testing::internal::CaptureStderr();
        EXPECT_EQ(SD_figure_write(root, "/dev/full"), 0); // a full disk is no success
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't write file '/dev/full'\n");
    }
    // The root was never given to a TreeOwner, so it is freed here by hand.
    FIG_node_delete(root);

    // The watchdog covers the loop over special files, each of which must load as null.
    sylvo_test::Watchdog watchdog;
    for (const auto& s : sylvo_test::special_cases()) {
        const std::string path = sylvo_test::special_file(dir, s.label, s.kind);
        ASSERT_FALSE(path.empty()) << s.label;
        testing::internal::CaptureStderr();
        EXPECT_EQ(SD_figure_load(path.c_str()), nullptr) << s.label;
        // Whatever the reader printed for a special file is captured and thrown away; only the
        // null result is checked.
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(FigureFile, TheKeptFuzzCorpusReadsCleanly)
{
    // Replays every kept input through the fuzz harness with its output silenced. The count must
    // be positive, so an empty or missing corpus fails instead of passing.
    EXPECT_GT(sylvo_test::replay_corpus_quietly("figure_file", figure_file_fuzz_one), 0);
}

} // namespace
