// Reading and writing animation files: key sequences, entities, units and
// queues, bare models read as animations, the fixed keyword order, the
// frame counts a queue gives its units, and round trips.
#include "files/animation_file.h"
#include "model/key.h"
#include "model/node.h"
#include "model/unit.h"
#include "tests/files/animation_fixture.h"
#include "tests/support/example_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace animation_test;

namespace {

// Deleter so a queue read in a test is released through `SD_unitlist_free`.
struct QueueFree {
    void operator()(SD_UnitList* q) const { SD_unitlist_free(q); }
};
using QueuePtr = std::unique_ptr<SD_UnitList, QueueFree>;

// Holds the standard output and standard error printed during one read.
struct Messages {
    std::string out;
    std::string err;
};

// Reads a file through queue_read with its messages caught.
QueuePtr read_queue(const std::string& path, Messages* messages = nullptr)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    QueuePtr q(queue_read(path.c_str()));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // Messages are kept only when the caller passes a target; otherwise the captured text is
    // discarded.
    if (messages)
        *messages = {out, err};
    return q;
}

// Wraps key frames in a KeySequence block named "Grow". Every test sequence therefore has 40
// frames unless another frames line is passed in.
std::string keyseq_file(const std::string& keyframes, const char* frames = "Frames 40\n")
{
    return std::string("\nKeySequence \"Grow\" {\n") + frames + keyframes + "}\n";
}

// Builds one KeyFrame block with the given name and time, holding a copy of the small model.
std::string keyframe(const char* name, const char* time)
{
    return std::string("KeyFrame {\nName \"") + name + "\"\nTime " + time + "\n" + small_model() + "}\n";
}

// Runs the shared start-up before every test. `start_up` does its work only on its first call in
// the process.
class AnimationFile : public testing::Test {
protected:
    void SetUp() override { start_up(); }
};

} // namespace

// A file holding only a model reads as a queue with one unit and one entity, both named "Root".
// Its sequence has two keys, at times 0 and 1.
TEST_F(AnimationFile, BareModelIsOneUnitOneEntityTwoEqualKeys)
{
    const std::string path = write_file("bare.svr", std::string("Version 0.93\n\n") + small_model());
    QueuePtr q = read_queue(path);
    ASSERT_TRUE(q);
    ASSERT_EQ(SD_unitlist_count(q.get()), 1);
    SD_Unit* unit = SD_unitlist_at(q.get(), 0);
    ASSERT_EQ(SD_unit_entity_count(unit), 1);
    SD_Entity* entity = SD_unit_first_entity(unit);
    EXPECT_STREQ(entity->target, "Root");
    EXPECT_STREQ(unit->name, "Root");
    SD_KeySequence* seq = entity->seq;
    ASSERT_EQ(SD_keyseq_key_count(seq), 2);
    SD_Key* k0 = SD_keyseq_key_at(seq, 0);
    SD_Key* k1 = SD_keyseq_key_at(seq, 1);
    EXPECT_FLOAT_EQ(k0->time, 0.0f);
    EXPECT_FLOAT_EQ(k1->time, 1.0f);
    ASSERT_TRUE(k0->scene && k1->scene);
    // Each key owns its own scene, yet both scenes write the same text.
    EXPECT_NE(k0->scene, k1->scene);
    EXPECT_EQ(scene_text(k0->scene), scene_text(k1->scene));
    EXPECT_NE(SD_nodes_find(k0->scene->model, "B"), nullptr);
    // The queue takes the unit's frame count.
    EXPECT_EQ(q->frames.value, unit->frames.value);
}

TEST_F(AnimationFile, HandWrittenKeySequenceEntityUnitAndQueue)
{
    // The keys are written in the time order 0, 1, 0.5, which lets the check below show that
    // reading sorts them.
    const std::string keys = keyframe("First", "0") + keyframe("Last", "1") + keyframe("Middle", "0.5");
    const struct {
        const char* file;
        std::string text;
        int units;
        const char* unit_name;
        const char* target;
        int queue_frames;
    } cases[] = {
        {"seq.svr", "Version 0.93\n" + keyseq_file(keys), 1, "Root", "Root", 40},
        {"entity.svr", "Entity \"Ivy\" {" + keyseq_file(keys) + "}\n", 1, "Ivy", "Ivy", 40},
        {"unit.svr",
         "Unit \"Walk\" {\nFrames 60\nTime 0.25, 0.75\nAnimate_Camera TRUE\nActive FALSE\nDelay_Disappear\n"
         "Alpha_Quality 3\nEntity \"Root\" {" + keyseq_file(keys) + "}\n}\n",
         1, "Walk", "Root", 60},
        {"queue.svr",
         "Queue \"Show\" {\nFrames 120\nUnit \"A\" {\nEntity {" + keyseq_file(keys) + "}\n}\nUnit \"B\" {\n}\n}\n",
         2, "A", "Root", 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Messages m;
        QueuePtr q = read_queue(write_file(c.file, c.text), &m);
        ASSERT_TRUE(q) << m.out << m.err;
        EXPECT_EQ(SD_unitlist_count(q.get()), c.units);
        EXPECT_EQ(q->frames.value, c.queue_frames);
        SD_Unit* unit = SD_unitlist_at(q.get(), 0);
        EXPECT_STREQ(unit->name, c.unit_name);
        SD_Entity* entity = SD_unit_first_entity(unit);
        ASSERT_NE(entity, nullptr);
        EXPECT_STREQ(entity->target, c.target);
        SD_KeySequence* seq = entity->seq;
        EXPECT_STREQ(seq->name, "Grow");
        EXPECT_EQ(seq->frames.value, 40);
        ASSERT_EQ(SD_keyseq_key_count(seq), 3);
        // Keys come out in time order whatever the file's order.
        const char* names[] = {"First", "Middle", "Last"};
        const float times[] = {0.0f, 0.5f, 1.0f};
        for (int i = 0; i < 3; ++i) {
            SD_Key* key = SD_keyseq_key_at(seq, i);
            EXPECT_STREQ(key->name, names[i]);
            EXPECT_FLOAT_EQ(key->time, times[i]);
            ASSERT_NE(key->scene, nullptr);
            SD_Struct* b = SD_nodes_find(key->scene->model, "B");
            ASSERT_NE(b, nullptr);
            // Node B is hidden in every key because the small model gives it a Hide line.
            EXPECT_EQ(b->hide, 1);
        }
    }
    // The unit file is read again so its own fields can be checked. Time sets start and end,
    // Animate_Camera TRUE sets its flag, Active FALSE leaves its flag clear, Delay_Disappear sets
    // the fader's hold, and Alpha_Quality is stored as given.
    QueuePtr unit = read_queue(write_file("unit2.svr", cases[2].text));
    ASSERT_TRUE(unit);
    SD_Unit* u = SD_unitlist_at(unit.get(), 0);
    EXPECT_FLOAT_EQ(u->start, 0.25f);
    EXPECT_FLOAT_EQ(u->end, 0.75f);
    EXPECT_EQ(u->flags & (SD_UNIT_ANIMATE_CAMERA | SD_UNIT_ACTIVE), SD_UNIT_ANIMATE_CAMERA);
    EXPECT_EQ(u->fader->hold, 1);
    EXPECT_EQ(u->alpha_quality, 3);
}

TEST_F(AnimationFile, MalformedFilesFailWithTheLine)
{
    const std::string keys = keyframe("K", "0");
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"unit keywords out of order", "Unit \"U\" {\nTime 0, 1\nFrames 50\n}\n", "Line 3: missing '}' !!!"},
        {"keyframe without its brace",
         "KeySequence \"S\" {\nKeyFrame {\nTime 0\n" + std::string(small_model()) + "\n}\n",
         "missing '}' !!!"},
        {"keyframe without a model", "KeySequence \"S\" {\nKeyFrame {\nTime 0.5\n}\n}\n",
         "Line 2: KeyFrame without model !!!"},
        {"queue without brace", "Queue \"Q\"\nFrames 3\n", "Line 2: missing '{' : ->>"},
        {"sequence without brace", "KeySequence \"S\"\nFrames 3\n", "missing '{' : ->>"},
        {"entity without brace", "Entity \"E\"\n" + keyseq_file(keys), "Line 3: missing '{' !!!"},
        {"queue missing its end", "Queue \"Q\" {\nFrames 3\nBogus\n", "missing '}' !!!"},
        {"unknown top word", "Nonsense {\n}\n", "Line 1: unknown command:  Nonsense {"},
        {"unknown word in an entity", "Entity {\nBogus\n}\n", "Line 2: unknown command:  Bogus"},
        {"empty file", "", "empty file '"},
        {"blank lines only", "\n  \n\n", "empty file '"},
        {"nothing after the version", "Version 0.93\nBackground 0, 0, 0\n", "empty file '"},
        {"name too long", "Unit \"" + std::string(40, 'u') + "\" {\n}\n", "too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Messages m;
        QueuePtr q = read_queue(write_file("bad.svr", c.text), &m);
        EXPECT_FALSE(q);
        EXPECT_NE((m.out + m.err).find(c.message), std::string::npos) << m.out << m.err;
        // This is a prefix test on the expected message. Files that are empty, blank or hold only
        // settings after the version must be reported as empty, not as an unknown command.
        if (std::string(c.message).rfind("empty file", 0) == 0) {
            EXPECT_EQ(m.err.find("unknown command"), std::string::npos) << m.err;
        }
    }
    Messages m;
    // An unopenable path is reported with the path and the system's error text. A null path gives
    // a null queue.
    const std::string missing = sylvo_test::scratch_dir() + "/missing.svr";
    EXPECT_FALSE(read_queue(missing, &m));
    EXPECT_NE(m.err.find("can't open " + missing + ": No such file or directory !!!"), std::string::npos) << m.err;
    EXPECT_EQ(queue_read(nullptr), nullptr);
}

// The queue has 100 frames. "Half" spans 0.25 to 0.75 and gets 100 × 0.5 = 50 frames, ignoring its
// own Frames 10. "Empty" spans 0.5 to 0.5 and gets 0 frames.
TEST_F(AnimationFile, QueueFramesGiveEachUnitItsShare)
{
    const std::string keys = keyframe("A", "0") + keyframe("B", "1");
    const std::string text = "Queue \"Q\" {\nFrames 100\n"
                             "Unit \"Half\" {\nFrames 10\nTime 0.25, 0.75\nEntity {" + keyseq_file(keys) + "}\n}\n"
                             "Unit \"Empty\" {\nTime 0.5, 0.5\nEntity {" + keyseq_file(keys) + "}\n}\n}\n";
    QueuePtr q = read_queue(write_file("frames.svr", text));
    ASSERT_TRUE(q);
    SD_Unit* half = SD_unitlist_at(q.get(), 0);
    SD_Unit* empty = SD_unitlist_at(q.get(), 1);
    EXPECT_EQ(queue_unit_frames(q.get(), half), 50);
    EXPECT_EQ(queue_unit_frames(q.get(), empty), 0);
    testing::internal::CaptureStdout();
    // `queue_check_units` returns 1 and prepares each sequence with as many samples as its unit's
    // share of frames.
    EXPECT_EQ(queue_check_units(q.get()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(SD_unit_first_entity(half)->seq->prepared_samples, 50);
    EXPECT_EQ(SD_unit_first_entity(empty)->seq->prepared_samples, 0) << "an empty span prepares nothing";

    // Setting 40 queue frames recomputes each share: Half gets 40 × 0.5 = 20, its sequence's
    // frames follow, and Empty stays at 0.
    queue_set_frames(q.get(), 40);
    EXPECT_EQ(q->frames.value, 40);
    EXPECT_EQ(half->frames.value, 20);
    EXPECT_EQ(SD_unit_first_entity(half)->seq->frames.value, 20);
    EXPECT_EQ(empty->frames.value, 0);
}

TEST_F(AnimationFile, WrittenQueueReadsBackAndWritesTheSameText)
{
    const std::string keys = keyframe("First", "0") + keyframe("Mid", "0.4") + keyframe("Last", "1");
    const std::string text = "Version 0.93\n\nQueue \"Show\" {\nFrames 80\n"
                             "Unit \"A\" {\nFrames 30\nTime 0, 0.6\nAnimate_Camera TRUE\nActive TRUE\n"
                             "Delay_Disappear\nAlpha_Quality 2\nEntity \"Root\" {" + keyseq_file(keys) + "}\n"
                             "Entity \"Ivy\" {" + keyseq_file(keys) + "}\n}\n"
                             "Unit \"B\" {\nTime 0.6, 1\nActive FALSE\nEntity {" + keyseq_file(keys) + "}\n}\n}\n";
    // The first write may change the hand-written layout. Reading it back and writing again must
    // then give identical text.
    QueuePtr q = read_queue(write_file("show.svr", text));
    ASSERT_TRUE(q);
    const std::string first = sylvo_test::scratch_dir() + "/first.svr";
    const std::string second = sylvo_test::scratch_dir() + "/second.svr";
    ASSERT_EQ(queue_write(q.get(), first.c_str()), 1);
    QueuePtr again = read_queue(first);
    ASSERT_TRUE(again);
    ASSERT_EQ(queue_write(again.get(), second.c_str()), 1);
    const std::string written = read_file(first);
    EXPECT_TRUE(written == read_file(second)) << "the second write differs";
    // The layout of the blocks.
    for (const char* line : {"\nQueue  \"Show\" {\n\nFrames 80\n", "\nUnit  \"A\" {\n\nFrames 30\nTime   0, 0.6\n"
                             "Animate_Camera TRUE\nActive TRUE\nDelay_Disappear\nAlpha_Quality 2\n",
                             "\nEntity \"Ivy\" {\nKeySequence  \"Grow\" {\n\nFrames 40\nKeyFrame {\n"
                             "Name  \"First\"\nTime  0\n",
                             "KeyFrame {\nName  \"Mid\"\nTime  0.4\n", "Animate_Camera TRUE\nActive FALSE\n"}) {
        EXPECT_NE(written.find(line), std::string::npos) << line;
    }
    // The file ends with the queue's closing brace followed by three empty lines.
    EXPECT_EQ(written.compare(written.size() - 6, 6, "\n}\n\n\n\n"), 0);
    // A key without a name leaves its Name line out.
    SD_Key* key = SD_keyseq_key_at(SD_unit_first_entity(SD_unitlist_at(q.get(), 0))->seq, 1);
    key->name[0] = '\0';
    const std::string keyframe_text = sylvo_test::stream_text([&](FILE* f) { keyseq_write_keyframe(key, f); });
    EXPECT_EQ(keyframe_text.rfind("KeyFrame {\nTime  0.4\n\nModel {\n", 0), 0u);
    // Any "Name" left in the output must be the first one in the embedded model, node A's line, so
    // no Name line was written for the key itself.
    EXPECT_EQ(keyframe_text.find("Name"), keyframe_text.find("Name \"A\""));
}

TEST_F(AnimationFile, UnitAndSequenceFilesAndInsertion)
{
    const std::string keys = keyframe("A", "0") + keyframe("B", "1");
    const std::string unit_path = write_file("u.svr", "Unit \"U\" {\nFrames 12\nEntity {" + keyseq_file(keys) + "}\n}\n");
    testing::internal::CaptureStdout();
    // `unit_read_file` and `keyseq_read_file` read files holding just a unit or just a sequence.
    // Their printed output is dropped.
    SD_Unit* unit = unit_read_file(unit_path.c_str());
    SD_KeySequence* seq = keyseq_read_file(write_file("k.svr", keyseq_file(keys)).c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(unit->frames.value, 12);
    EXPECT_EQ(SD_keyseq_key_count(seq), 2);

    const std::string saved_unit = sylvo_test::scratch_dir() + "/saved_unit.svr";
    const std::string saved_seq = sylvo_test::scratch_dir() + "/saved_seq.svr";
    EXPECT_EQ(unit_save(unit, saved_unit.c_str()), 1);
    EXPECT_EQ(keyseq_save(seq, saved_seq.c_str()), 1);
    // A saved unit file starts with its Version line. A saved sequence reads back as a queue whose
    // frames come from the sequence (40).
    EXPECT_EQ(read_file(saved_unit).find("Version"), 0u);
    QueuePtr q = read_queue(saved_seq);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->frames.value, 40);

    // Merging a unit file's sequence into a sequence keeps its keys.
    testing::internal::CaptureStdout();
    // Inserting from a readable unit file returns 1 and from a missing file 0. After both calls
    // the sequence still has 2 keys.
    EXPECT_EQ(keyseq_insert_file(seq, unit_path.c_str()), 1);
    EXPECT_EQ(keyseq_insert_file(seq, (sylvo_test::scratch_dir() + "/none.svr").c_str()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(SD_keyseq_key_count(seq), 2);

    testing::internal::CaptureStderr();
    // Saving into a directory that does not exist returns 0 and reports the path and the system
    // error on stderr.
    EXPECT_EQ(unit_save(unit, "/nonexistent-dir/x.svr"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("can't open /nonexistent-dir/x.svr: No such file or directory !!!"), std::string::npos);
    SD_unit_free(unit);
    SD_keyseq_free(seq);
}

TEST_F(AnimationFile, EveryExampleReadsAsAnAnimationAndWritesBackAlike)
{
    const std::string dir = sylvo_test::source_path("examples");
    int seen = 0;
    // Every .svr file in the examples directory must read, write, read back and write again to the
    // same text.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".svr")
            continue;
        SCOPED_TRACE(e.path().string());
        ++seen;
        Messages m;
        QueuePtr q = read_queue(e.path().string(), &m);
        ASSERT_TRUE(q) << m.out << m.err;
        const std::string first = sylvo_test::scratch_dir() + "/example_first.svr";
        const std::string second = sylvo_test::scratch_dir() + "/example_second.svr";
        ASSERT_EQ(queue_write(q.get(), first.c_str()), 1);
        QueuePtr again = read_queue(first, &m);
        ASSERT_TRUE(again) << m.out << m.err;
        ASSERT_EQ(queue_write(again.get(), second.c_str()), 1);
        EXPECT_TRUE(read_file(first) == read_file(second)) << "the second write differs";
        // Both keys of a bare model hold the same model.
        if (!sylvo_test::is_animation_file(e.path().string())) {
            SD_KeySequence* seq = SD_unit_first_entity(SD_unitlist_at(again.get(), 0))->seq;
            EXPECT_EQ(scene_text(SD_keyseq_key_at(seq, 0)->scene), scene_text(SD_keyseq_key_at(seq, 1)->scene));
        }
    }
    // At least one example must have been checked, so an empty or misplaced directory cannot pass.
    EXPECT_GT(seen, 0);
}

TEST_F(AnimationFile, InstanceExampleHoldsTheEntityItsInstanceNames)
{
    const std::string path = sylvo_test::source_path("examples/instance.svr");
    ASSERT_TRUE(sylvo_test::is_animation_file(path));
    Messages m;
    QueuePtr q = read_queue(path, &m);
    ASSERT_TRUE(q) << m.out << m.err;
    ASSERT_EQ(SD_unitlist_count(q.get()), 1);
    SD_Unit* unit = SD_unitlist_at(q.get(), 0);
    ASSERT_EQ(SD_unit_entity_count(unit), 2);
    SD_Entity* bed = SD_unit_first_entity(unit);
    // The bed is the unit's first entity, and the flower is found by its name. The two must be
    // different entities.
    SD_Entity* flower = SD_unit_find_entity(unit, "flower");
    ASSERT_NE(flower, nullptr);
    ASSERT_NE(flower, bed);
    // Every key of the bed holds the Instance node of that name; every key of
    // the flower a Root with children for the Instance to build.
    for (SD_KeySequence* seq : {bed->seq, flower->seq}) {
        ASSERT_EQ(SD_keyseq_key_count(seq), 2);
        for (int i = 0; i < 2; ++i) {
            SD_Scene* scene = SD_keyseq_key_at(seq, i)->scene;
            ASSERT_NE(scene, nullptr);
            if (seq == bed->seq) {
                SD_Struct* instance = SD_scene_find_node(scene, "flower");
                ASSERT_NE(instance, nullptr);
                EXPECT_STREQ(instance->type_name, "Instance");
            } else {
                EXPECT_EQ(SD_node_child_count(SD_scene_find_node(scene, "Root")), 2);
            }
        }
    }
    // The two keys of the flower differ: the petals open.
    EXPECT_NE(scene_text(SD_keyseq_key_at(flower->seq, 0)->scene), scene_text(SD_keyseq_key_at(flower->seq, 1)->scene));
}
