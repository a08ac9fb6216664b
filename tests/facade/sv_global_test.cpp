// The facade's start-up, loading and saving, undo and redo, frame and time
// conversions and the work step's sample choice.
#include "facade/sv_global.h"

#include "export/rib_export.h"
#include "generate/state.h"
#include "files/animation_file.h"
#include "runtime/formula.h"
#include "tests/export/chunk_walk.h"
#include "tests/export/iff_walk.h"
#include "tests/export/obj_check.h"
#include "tests/facade/facade_fixture.h"
#include "tests/files/animation_fixture.h"
#include "tests/support/paths.h"
#include "tests/support/qt_app.h"
#include "tests/support/report_capture.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace facade_test;

namespace {

// Adds nothing to FacadeTest, so each test here starts from the state that fixture's SetUp leaves.
class Global : public FacadeTest {};

// Every example model and the animation files written for these tests.
std::vector<std::string> animation_files()
{
    // Collects every .svr path in the two source folders. A folder that is missing is skipped
    // rather than failing. The order follows directory_iterator, which is unspecified, so tests
    // must not rely on it.
    std::vector<std::string> files;
    for (const char* dir : {"examples", "tests/facade/data"}) {
        const std::string path = sylvo_test::source_path(dir);
        if (!std::filesystem::is_directory(path))
            continue;
        for (const auto& e : std::filesystem::directory_iterator(path))
            if (e.path().extension() == ".svr")
                files.push_back(e.path().string());
    }
    return files;
}

// Wraps loadQueue in gtest's stdout and stderr capture so the loader's messages stay out of the
// test log. Both captures are always ended and their text discarded, and only loadQueue's result
// is returned.
bool load_quietly(const std::string& path)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok = svGlobal::loadQueue(path.c_str());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return ok;
}

} // namespace

// The fixture has already initialized the facade. A second call must still return true and keep
// the very same queue pointer.
TEST_F(Global, SecondInitializeCreatesNothing)
{
    SD_UnitList* queue = SD_global->queue;
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(svGlobal::initialize());
    EXPECT_EQ(SD_global->queue, queue);
}

// Round trip for every file: load it, save to first.svr, reload that, and save to second.svr. The
// two saved texts must then match apart from the queue's name.
TEST_F(Global, EveryAnimationLoadsSavesAndReloadsEqual)
{
    const std::vector<std::string> files = animation_files();
    ASSERT_FALSE(files.empty());
    const std::string dir = sylvo_test::scratch_dir();
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(load_quietly(file));
        const std::string first = dir + "/first.svr";
        const std::string second = dir + "/second.svr";
        ASSERT_TRUE(svGlobal::saveQueue(first.c_str()));
        // saveQueue records the path it wrote in the queue's info field.
        EXPECT_STREQ(SD_global->queue->info, first.c_str());
        ASSERT_TRUE(load_quietly(first));
        // Reloading names the queue after the file's stem, so the second save carries "first"
        // where the first save kept the original name.
        EXPECT_STREQ(SD_global->queue->name, "first");
        ASSERT_TRUE(svGlobal::saveQueue(second.c_str()));
        // Equal records write equal text; only the name line differs.
        std::string a = animation_test::read_file(first), b = animation_test::read_file(second);
        const std::string from = "Queue  \"first\"";
        ASSERT_NE(b.find(from), std::string::npos);
        // Cuts from a the text running from its `Queue  "` up to the character just before the
        // next '{' and puts it where b says `Queue  "first"`. For `Queue  "Tree" {` that cut is
        // `Queue  "Tree"`.
        b.replace(b.find(from), from.size(), a.substr(a.find("Queue  \""), a.find('{', a.find("Queue  \"")) - a.find("Queue  \"") - 1));
        // EXPECT_TRUE is used instead of EXPECT_EQ so a mismatch does not print both whole files.
        EXPECT_TRUE(a == b) << "the reloaded animation differs";
        EXPECT_NE(SD_global->unit, nullptr);
        EXPECT_NE(SD_global->scene, nullptr);
        EXPECT_NE(SD_global->root, nullptr);
    }
}

TEST_F(Global, FailedLoadKeepsTheOldAnimation)
{
    const std::string good = animation_test::write_file("good.svr", "Model {\nStruct {\nName \"Kept\"\n}\n}\n");
    ASSERT_TRUE(load_quietly(good));
    SD_UnitList* queue = SD_global->queue;
    SD_Scene* scene = SD_global->scene;
    EXPECT_STREQ(queue->name, "good");
    ASSERT_NE(SD_nodes_find(SD_global->model, "Kept"), nullptr);
    // Lacks its closing braces. With the missing ".missing" file and a queue that holds no units,
    // it gives three inputs that must each fail to load.
    const std::string bad = animation_test::write_file("bad.svr", "Model {\nStruct {\nName \"Lost\"\n");
    const std::string empty = animation_test::write_file("empty.svr", "Queue \"Q\" {\n}\n");
    for (const std::string& path : {bad, good + ".missing", empty}) {
        EXPECT_FALSE(load_quietly(path)) << path;
        EXPECT_EQ(SD_global->queue, queue);
        EXPECT_EQ(SD_global->scene, scene);
    }
    // A null path fails as well.
    EXPECT_FALSE(svGlobal::loadQueue(nullptr));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(svGlobal::saveQueue("/nonexistent-dir/out.svr"));
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(queue->info, good.c_str());
}

TEST_F(Global, UndoAndRedoStepEveryKey)
{
    SD_KeySequence* seq = fresh_animation({0.5f});
    svKeySequence(seq).addStruct("Simple");
    svGlobal::clearUndo();
    EXPECT_EQ(svGlobal::undoCount(), 0);
    ASSERT_TRUE(svGlobal::remember());
    for (int k = 0; k < 3; ++k)
        node_in_key(seq, k, "Simple")->photo[0].value = 0.5f;
    EXPECT_EQ(svGlobal::undoCount(), 1);
    svGlobal::undo();
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(node_in_key(seq, k, "Simple")->photo[0].value, 0.0f) << k;
    EXPECT_EQ(svGlobal::redoCount(), 1);
    // After undo, the view shows the scene of the sequence's current key.
    EXPECT_EQ(SD_global->scene, SD_keyseq_current_key(seq)->scene) << "the current key's scene is shown";
    svGlobal::redo();
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(node_in_key(seq, k, "Simple")->photo[0].value, 0.5f) << k;

    // Undo right after clearing changes nothing but still reports structure.
    svGlobal::clearUndo();
    // The flag is cleared first so the check below proves undo sets it even when the history is
    // empty.
    SD_flag_structure = 0;
    svGlobal::undo();
    EXPECT_TRUE(SD_flag_structure);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(node_in_key(seq, k, "Simple")->photo[0].value, 0.5f) << k;
}

TEST_F(Global, SelectingAKeyShowsItsSceneAndFrame)
{
    SD_KeySequence* seq = fresh_animation({0.5f});
    seq->frames.value = 100;
    svKey middle = svKeySequence(seq).keyAt(1);
    svGlobal::selectKey(middle);
    EXPECT_EQ(svGlobal::key().pointer(), middle.pointer());
    EXPECT_EQ(SD_global->scene, middle.pointer()->scene);
    // The expected frame is trunc((100 - 0.55) × the key's time). For the middle key that gives
    // 99.45 × 0.5 = 49.725, so 49.
    EXPECT_EQ(svGlobal::frame(), static_cast<int>((100 - 0.55f) * 0.5f));
}

TEST_F(Global, FrameCountsAndTimes)
{
    fresh_animation();
    // One call sets the frame count on the queue, the key sequence and the unit alike.
    svGlobal::setFrameCount(100);
    EXPECT_EQ(SD_global->queue->frames.value, 100);
    EXPECT_EQ(SD_global->keySequence->frames.value, 100);
    EXPECT_EQ(SD_global->unit->frames.value, 100);

    const struct {
        int q;
        int frame;
        float time;
    } cases[] = {{100, 98, 98 / 98.55f}, {100, 99, 1.0f}, {100, 0, 0.0f}, {1, 5, 0.0f}, {0, 3, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.q);
        SD_global->queue->frames.value = c.q;
        // setFrame prints to stdout. The text is captured and dropped.
        testing::internal::CaptureStdout();
        svGlobal::setFrame(c.frame);
        testing::internal::GetCapturedStdout();
        EXPECT_NEAR(svGlobal::previewTime(), c.time, 1e-6);
        EXPECT_EQ(svGlobal::frame(), c.frame);
    }
    // The preview of the frames shows the same frames again.
    SD_global->queue->frames.value = 100;
    for (int frame : {98, 99, 50}) {
        testing::internal::CaptureStdout();
        svGlobal::setFrame(frame);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(SF_frame, frame);
    }
    svGlobal::stopPlayback();
    svGlobal::clearPreviewKey();

    // Frame counts below 2 from files count as 2.
    for (int q : {0, 1, -4}) {
        SD_global->queue->frames.value = q;
        testing::internal::CaptureStdout();
        svGlobal::setTime(0.7f);
        svGlobal::nextFrame();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(std::isfinite(svGlobal::time()));
        EXPECT_GE(svGlobal::frame(), 0);
        EXPECT_LT(svGlobal::frame(), 2);
    }
    svGlobal::clearPreviewKey();
}

TEST_F(Global, SampleIndexFollowsTheFormulasOverRandomSpans)
{
    // A fixed seed keeps the 20000 random cases the same on every run.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> frames(0, 300);
    for (int i = 0; i < 20000; ++i) {
        float start = unit(random), end = unit(random);
        if (start > end)
            std::swap(start, end);
        if (i % 50 == 0)
            end = start; // files can hold empty spans
        const float t = i % 7 == 0 ? end : start + (end - start) * unit(random);
        const int n = frames(random);
        // Worked out from the definitions, not from the code under test.
        const double g = end > start ? (double(t) - start) / (double(end) - start) : 0.0;
        long j = static_cast<long>(std::floor((n - 0.5) * g));
        if (j >= n)
            j = n - 1;
        const int got = svQueueSampleIndex(start, end, t, n);
        // A difference of one is allowed for float rounding between the float code and this double
        // reference.
        EXPECT_LE(std::abs(got - j), 1) << start << " " << end << " " << t << " " << n;
        if (n > 0) {
            EXPECT_GE(got, 0);
            EXPECT_LE(got, n - 1) << "never past the last sample";
        }
        const float pg = unit(random);
        // The preview index is floor((n - 1) × g). With no samples it is expected to be 0, and g =
        // 1 must never pass the last sample.
        const long pj = n > 0 ? static_cast<long>(std::floor((n - 1.0) * pg)) : 0;
        EXPECT_LE(std::abs(svPreviewSampleIndex(pg, n) - pj), 1);
        if (n > 0) {
            EXPECT_LE(svPreviewSampleIndex(1.0f, n), n - 1);
        }
    }
    // At the end of a unit the index stays on the last sample.
    EXPECT_EQ(svQueueSampleIndex(0.25f, 0.75f, 0.75f, 50), 49);
    EXPECT_EQ(svQueueSampleIndex(0.5f, 0.5f, 0.5f, 10), 0);
}

TEST_F(Global, PlaybackPreparesTheUnitAndStopShowsTheModelAgain)
{
    fresh_animation({0.5f});
    SD_global->queue->frames.value = 40;
    SD_flag_structure = 1;
    // Starting playback prepares one sample per frame (40 here) and clears the structure flag.
    // frame() reports -1 until a frame is set.
    svGlobal::startPlayback();
    EXPECT_TRUE(svGlobal::playing());
    EXPECT_EQ(svGlobal::frame(), -1);
    EXPECT_EQ(SD_global->keySequence->prepared_samples, 40);
    EXPECT_FALSE(SD_flag_structure);
    testing::internal::CaptureStdout();
    svGlobal::setFrame(10);
    testing::internal::GetCapturedStdout();
    svGlobal::stopPlayback();
    EXPECT_FALSE(svGlobal::playing());
    // Stopping sets the rebuild flag so the model is built and shown again.
    EXPECT_TRUE(SD_flag_rebuild);
}

TEST_F(Global, PreviewKeysAreOwnedCopies)
{
    SD_KeySequence* seq = fresh_animation();
    // The facade takes ownership of this copy. Switching to the interpolated preview frees it.
    svGlobal::previewKey(SD_key_copy(SD_keyseq_key_at(seq, 0)));
    testing::internal::CaptureStdout();
    svGlobal::doWork();
    testing::internal::GetCapturedStdout();
    svGlobal::previewKey(SV_PREVIEW_INTERPOLATED); // frees the copy
    svGlobal::clearPreviewKey();
    // With no preview key left to clear, a second clear must leave the rebuild flag at 0.
    SD_flag_rebuild = 0;
    svGlobal::clearPreviewKey();
    EXPECT_FALSE(SD_flag_rebuild) << "nothing to clear";
}

TEST_F(Global, RibExportNamesItsArchivesAfterTheFileName)
{
    fresh_animation();
    const std::string dir = sylvo_test::scratch_dir();
    struct NameCase {
        std::string path;
        const char* base;
    };
    // Only a trailing lowercase ".rib" after a non-empty name is stripped. "tree.svr.rib" keeps
    // ".svr", a bare ".rib" stays as it is, "t.RIB" keeps its case, and "plant" has no extension
    // to strip.
    const std::vector<NameCase> cases = {
        {dir + "/tree.rib", "tree"}, {dir + "/tree.svr.rib", "tree.svr"}, {dir + "/.rib", ".rib"},
        {dir + "/plant", "plant"},   {dir + "/t.RIB", "t.RIB"},
    };
    testing::internal::CaptureStderr();
    for (const NameCase& k : cases) {
        svGlobal::exportFrame(4, k.path.c_str());
        EXPECT_STREQ(ExportRIB_base_name_get(), k.base) << k.path;
    }
    EXPECT_FALSE(svGlobal::exportFrame(4, "/nonexistent-dir/x.rib"));
    const std::string err = testing::internal::GetCapturedStderr();
    // The open error is only required when a start object exists. Without a built graph the export
    // can fail before it tries to open the file.
    if (SD_global && SD_global->start) {
        EXPECT_NE(err.find("can't open '/nonexistent-dir/x.rib'"), std::string::npos) << err;
    }
    // Leaves the exporter's shared name set to "Tree" for the tests that run after this one.
    ExportRIB_name_set("Tree");
}

TEST_F(Global, TheChunkFileExportsWriteTheFrameAndFailWhereTheyCannotWrite)
{
    // The graph needs the view (the start object is made with it).
    ASSERT_NE(sylvo_test::qt_app(), nullptr);
    // Made once per process and never deleted. Every run of this test attaches the same widget.
    static QWidget* front = new QWidget;
    svGlobal::attachView(true, front);
    fresh_animation();
    // The work step builds the graph, which gives the start object the exports need.
    svGlobal::doWork();
    ASSERT_NE(SD_global->start, nullptr);
    const std::string dir = sylvo_test::scratch_dir();
    const struct {
        int code;
        const char* name;
        // LWO and C4D are checked with the IFF walker against their form type. A null form selects
        // the 3DS chunk walker instead.
        const char* form; // NULL: 3DS
    } cases[] = {{9, "frame.lwo", "LWO2"}, {10, "frame.3ds", nullptr}, {11, "frame.c4d", "LC4D"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string path = dir + "/" + c.name;
        EXPECT_TRUE(svGlobal::exportFrame(c.code, path.c_str()));
        const std::string bytes = export_test::slurp(path);
        if (c.form) {
            const iff_walk::File f = iff_walk::walk_lwo(bytes);
            EXPECT_TRUE(f.ok) << f.error;
            EXPECT_EQ(f.type, c.form);
        } else {
            EXPECT_TRUE(chunk_walk::walk_3ds(bytes).ok);
        }
        // A successful export leaves no export message.
        EXPECT_EQ(svGlobal::exportMessage(), nullptr) << "no warning, no status text";

        const std::string missing = std::string("/nonexistent-dir/") + c.name;
        {
            sylvo_test::ReportCapture report;
            EXPECT_FALSE(svGlobal::exportFrame(c.code, missing.c_str()));
            EXPECT_EQ(report.err(), "can't open '" + missing + "': No such file or directory !!!\n");
        }
        ASSERT_NE(svGlobal::exportMessage(), nullptr);
        EXPECT_EQ(std::string(svGlobal::exportMessage()), "can't open '" + missing + "': No such file or directory !!!\n");
        EXPECT_FALSE(std::filesystem::exists(missing));
        // /dev/full is only tried where it exists. Writing to it must fail, and the device must
        // still be there afterwards.
        if (std::filesystem::exists("/dev/full")) {
            sylvo_test::ReportCapture report;
            EXPECT_FALSE(svGlobal::exportFrame(c.code, "/dev/full"));
            EXPECT_TRUE(std::filesystem::exists("/dev/full"));
        }
    }
}

TEST_F(Global, ExportsOfUnknownCodesAndUnopenableFilesFailAndLeaveNoFile)
{
    fresh_animation();
    const std::string dir = sylvo_test::scratch_dir();
    testing::internal::CaptureStderr();
    // Code 12 names no format, so it fails. Null paths and an unopenable file also fail, for both
    // exportFrame and exportModel.
    EXPECT_FALSE(svGlobal::exportFrame(12, (dir + "/x").c_str()));
    EXPECT_FALSE(svGlobal::exportFrame(0, nullptr));
    EXPECT_FALSE(svGlobal::exportFrame(0, "/nonexistent-dir/x.ray"));
    EXPECT_FALSE(svGlobal::exportModel(0, nullptr, nullptr));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("can't open '/nonexistent-dir/x.ray'"), std::string::npos);

    // OBJ is connected; without a built graph it fails and leaves neither
    // the model nor the material file.
    if (!SD_global->start) {
        EXPECT_FALSE(svGlobal::exportFrame(3, (dir + "/out3.obj").c_str()));
        EXPECT_FALSE(std::filesystem::exists(dir + "/out3.obj"));
        EXPECT_FALSE(std::filesystem::exists(dir + "/out3.mtl"));
    }
}

TEST_F(Global, Switches)
{
    svGlobal::setAnimating(true);
    EXPECT_TRUE(svGlobal::animateCamera());
    svGlobal::setAnimating(false);
    svGlobal::setShowTextures(true);
    EXPECT_EQ(SD_global->showTextures, 1);
    svGlobal::flushTextures();
    // The flag is cleared first so needsUpdate has to come from modelChanged.
    SD_flag_rebuild = 0;
    svGlobal::modelChanged();
    EXPECT_TRUE(svGlobal::needsUpdate());
}

namespace {

// Builds a unit's text with two keys for a node "Leaf": photo value 0 at time 0 and value 1 at
// time 1. Any sample in between therefore reads as its own fraction of the way from the first key
// to the last.
std::string photo_unit(const char* name, const char* span, bool active)
{
    auto key = [](const char* time, const char* photo) {
        return std::string("KeyFrame {\nTime ") + time + "\nModel {\nStruct {\nName \"Leaf\"\nPhoto  { " + photo +
               ", -1, 1 }\n}\n}\n}\n";
    };
    return std::string("Unit \"") + name + "\" {\nTime " + span + "\nActive " + (active ? "TRUE" : "FALSE") +
           "\nEntity {\nKeySequence \"S\" {\n" + key("0", "0") + key("1", "1") + "}\n}\n}\n";
}

float working_photo(int unit)
{
    SD_Unit* u = SD_unitlist_at(SD_global->queue, unit);
    SD_KeySequence* seq = SD_unit_first_entity(u)->seq;
    // Returns -1 when the unit's sequence has no working scene yet. Otherwise it reads the Leaf's
    // first photo value from that scene.
    if (!seq->work || !seq->work->scene)
        return -1.0f;
    return SD_nodes_find(seq->work->scene->model, "Leaf")->photo[0].value;
}

} // namespace

TEST_F(Global, QueueEvaluationSkipsInactiveAndOutOfSpanUnits)
{
    // The units span Now [0, 0.5], Later [0.5, 1], Off [0.4, 0.6] (inactive) and Early [0, 0.3],
    // all inside one queue of 100 frames.
    const std::string path = animation_test::write_file(
        "units.svr", "Queue \"Q\" {\nFrames 100\n" + photo_unit("Now", "0, 0.5", true) +
                         photo_unit("Later", "0.5, 1", true) + photo_unit("Off", "0.4, 0.6", false) +
                         photo_unit("Early", "0, 0.3", true) + "}\n");
    ASSERT_TRUE(load_quietly(path));
    ASSERT_EQ(SD_global->unit, SD_unitlist_at(SD_global->queue, 0));
    svGlobal::setAnimating(true);
    testing::internal::CaptureStdout();
    // Time 0.9 inside the current unit, which spans 0 to 0.5, maps to 0.5 × 0.9 = 0.45 over the
    // whole animation.
    svGlobal::setTime(0.9f); // t = 0.45 in the animation
    testing::internal::GetCapturedStdout();
    // Only the current unit holds t and is active: its sample J = trunc(49.5 x 0.9).
    EXPECT_NEAR(working_photo(0), 44.0f / 49.0f, 1e-4);
    EXPECT_NEAR(working_photo(1), 0.0f, 1e-6);
    EXPECT_NEAR(working_photo(2), 0.0f, 1e-6) << "inactive, though t lies in its span";
    EXPECT_NEAR(working_photo(3), 0.0f, 1e-6);
    EXPECT_EQ(SD_global->unit, SD_unitlist_at(SD_global->queue, 0)) << "the selection is restored";
    EXPECT_EQ(SD_global->queueMode, 0);
    EXPECT_NEAR(SF_time, 0.45, 1e-6);

    // With the camera switch off the single path runs: only the current sequence.
    svGlobal::setAnimating(false);
    testing::internal::CaptureStdout();
    svGlobal::setTime(0.2f);
    testing::internal::GetCapturedStdout();
    // Here the preview index is used: floor((50 - 1) × 0.2) = floor(9.8) = 9.
    EXPECT_NEAR(SF_frame, static_cast<int>(49 * 0.2f), 1e-6);
    EXPECT_NEAR(working_photo(2), 0.0f, 1e-6);
    svGlobal::clearPreviewKey();
}
