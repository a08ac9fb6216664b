// The state record: option getters before and after it exists, the seed
// offset, unit numbers, the frame meter, the change flags and the
// installation entry points.
#include "generate_fixture.h"

#include "generate/entry_stubs.h"
#include "runtime/clock.h"
#include "view/view_record.h"

#include <QImageReader>

#include <chrono>
#include <thread>

using namespace sylvo_test;

// These two look at what a process has before the state record is made and
// before any frame ran: the record lives until the process ends, so they
// need a process of their own (the "FreshProcess" suites get one per test).
TEST(StateOptionsFreshProcess, GettersBeforeTheRecordGiveTheStaticDefaults)
{
    // The record is made once and lives until the process ends, so once any earlier test has made
    // it, the static defaults can no longer be seen and the test skips.
    if (SD_global)
        GTEST_SKIP() << "needs a process in which the state record was not made yet";
    EXPECT_EQ(SD_option_autofit(), 0);
    EXPECT_EQ(SD_option_puppet_mode(), 0);
    EXPECT_EQ(SD_option_camera_range(), 0);
    EXPECT_EQ(SD_option_figure(), 0);
    EXPECT_EQ(SD_option_gesture_grid(), 0);
    EXPECT_EQ(SD_option_second_puppet(), 0);
    // Before the record exists, only the puppet texture and puppet options read 1; every other
    // getter checked here reads 0.
    EXPECT_EQ(SD_option_puppet_texture(), 1);
    EXPECT_EQ(SD_option_puppet(), 1);
    EXPECT_EQ(SD_option_puppet_resolution(), 0);
    EXPECT_EQ(SD_option_sound(), 0);
    EXPECT_EQ(SD_option_name_length(), 0);
    // A setter before the record reaches the record made later.
    SD_option_set_camera_range(7);
    EXPECT_EQ(SD_option_camera_range(), 7);
    // The camera range set before creation turns up in the new record's viewParam, so the option
    // store carries values set before the record exists into it.
    svGlobalState* s = SD_state_create();
    EXPECT_EQ(s->viewParam, 7);
    // A second create call returns the same pointer rather than a new record.
    EXPECT_EQ(SD_state_create(), s) << "made once";
    // Once the record exists, the setter writes straight into viewParam; setting 0 here also puts
    // the option back for the rest of the process.
    SD_option_set_camera_range(0);
    EXPECT_EQ(s->viewParam, 0);
    // The record's defaults.
    EXPECT_EQ(s->transparencyForced, 1);
    EXPECT_EQ(s->useModelQuality, 1);
    EXPECT_EQ(s->viewFlag22, 1);
    EXPECT_EQ(s->fitMode, -1);
    EXPECT_FLOAT_EQ(s->quality, 1.0f);
    EXPECT_EQ(s->unitStep, 0x2000);
    EXPECT_EQ(s->settingTrigger, 2);
    EXPECT_EQ(s->unitNumber, 1);
    EXPECT_EQ(s->frameIndex, 1);
}

TEST(StateOptionsFreshProcess, ChangeFlagsStartSetAndMarkingSetsThree)
{
    // Same guard as the test above: the change flags keep their start values only until a frame or
    // another test has touched them.
    if (SD_global)
        GTEST_SKIP() << "needs a process in which no frame ran yet";
    // In a fresh process, all seven change flags start at 1.
    for (int flag : {SD_flag_rebuild, SD_flag_redraw, SD_flag_material_pass, SD_flag_camera_apply,
                     SD_flag_frames_stale, SD_flag_reinterpolate, SD_flag_structure})
        EXPECT_EQ(flag, 1);
    // Four flags are cleared first so the test can see which of them SD_mark_changed sets:
    // rebuild, frames_stale and reinterpolate go back to 1, while redraw stays 0.
    SD_flag_rebuild = SD_flag_frames_stale = SD_flag_reinterpolate = SD_flag_redraw = 0;
    EXPECT_EQ(SD_mark_changed(), 1);
    EXPECT_EQ(SD_flag_rebuild, 1);
    EXPECT_EQ(SD_flag_frames_stale, 1);
    EXPECT_EQ(SD_flag_reinterpolate, 1);
    EXPECT_EQ(SD_flag_redraw, 0);
}

TEST(StateServices, SeedOffsetIsAddedToEverySeed)
{
    // With offset 3, seeding through SD_random_seed(5) gives the same first draw as seeding
    // SF_random_seed with 5 + 3 = 8 directly. The offset goes back to 0 afterwards so that later
    // tests get unshifted seeds.
    SD_set_seed_offset(3);
    SD_random_seed(5);
    const double a = SF_random();
    SF_random_seed(8);
    EXPECT_EQ(a, SF_random());
    SD_set_seed_offset(0);
}

TEST(StateServices, UnitNumbersSelectToggleOrFrameIndex)
{
    // generate_start makes the state record, so SD_global is valid for the calls below.
    generate_start();
    svGlobalState* s = SD_global;
    // Number 12 gives frame index 2 and unit bits 2, and number 11 gives frame index 1. Number 0
    // flips the toggle, so two calls in a row leave it as found.
    SD_select_unit_number(12);
    EXPECT_EQ(s->frameIndex, 2);
    EXPECT_EQ(s->unitBits, 2);
    SD_select_unit_number(11);
    EXPECT_EQ(s->frameIndex, 1);
    const int toggle = s->toggle;
    SD_select_unit_number(0);
    EXPECT_NE(s->toggle, toggle);
    SD_select_unit_number(0);
    EXPECT_EQ(s->toggle, toggle);
    // Without a queue no unit is chosen, but the number is kept.
    SD_select_unit_number(3);
    EXPECT_EQ(s->numberedUnit, nullptr);
    EXPECT_EQ(s->unitNumber, 3);
    SD_select_unit_number(1);
}

TEST(StateServices, SmallFormulas)
{
    // Both ends of the weight formula are pinned: distance 10 gives 0.45, and distance 0 adds 3.5
    // to that.
    EXPECT_DOUBLE_EQ(SD_distance_weight(10), 0.45);
    EXPECT_DOUBLE_EQ(SD_distance_weight(0), 0.45 + 3.5);
    cro_object obj{};
    obj.user = 2;
    // The flags are ORed into user (2 | 8 = 10), and the call returns the same object.
    EXPECT_EQ(SD_obj_set_flags(&obj, 8), &obj);
    EXPECT_EQ(obj.user, 10);
}

TEST(StateServices, ClockPrintAndDayDifference)
{
    char* text = nullptr;
    size_t size = 0;
    // open_memstream collects the printed text in a growing buffer that is complete after fclose
    // and must be freed by the caller.
    FILE* f = open_memstream(&text, &size);
    // 366101 centiseconds is 360000 (one hour) + 6000 (one minute) + 100 (one second) + 1, so
    // every field prints as 1.
    SD_centis_print(f, 366101);
    std::fclose(f);
    EXPECT_STREQ(text, " 1: 1: 1: 1");
    std::free(text);
    // The difference wraps around the 86400-second day: from 86390 to 10 is 86400 − 86390 + 10 =
    // 20.
    EXPECT_EQ(SD_daytime_diff(10, 86390), 20u);
}

TEST(StateServices, FrameMeterKeepsItsValueOverLongGaps)
{
    // The reset makes the next call the first one, which starts the meter and returns 1.0.
    SD_frame_meter_reset();
    EXPECT_EQ(SD_frame_meter(1), 1.0) << "the first call starts it";
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // A gap of about 30 ms must read between 2 and 100; the bounds are loose because sleep_for can
    // overrun.
    const double short_gap = SD_frame_meter(1);
    EXPECT_GE(short_gap, 2.0);
    EXPECT_LE(short_gap, 100.0);
    // An argument of 0 only reads the current value and leaves it unchanged.
    EXPECT_EQ(SD_frame_meter(0), short_gap) << "a reading does not update";
    // A sleep of 1.1 s is longer than the one-second cutoff, so the next update keeps the earlier
    // value.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(SD_frame_meter(1), short_gap) << "a gap above a second is ignored";
}

TEST(StateServices, InstallationEntryPointsAreInert)
{
    // With no installation entries, both init calls return 0, both gates read 0, and the puppet
    // frame call returns without effect.
    EXPECT_EQ(SD_midi_out_init(), 0);
    EXPECT_EQ(SD_link_init(), 0);
    EXPECT_EQ(SD_midi_out_enabled(), 0);
    EXPECT_EQ(SD_link_enabled(), 0);
    SD_puppet_frame();
    // The gates are the switches' start flags.
    SD_midi_out_enabled_set(1);
    SD_link_enabled_set(1);
    EXPECT_EQ(SD_midi_out_enabled(), 1);
    EXPECT_EQ(SD_link_enabled(), 1);
    SD_midi_out_enabled_set(0);
    SD_link_enabled_set(0);
}

// What the installation's entries were asked, as bits, and the model a frame got.
int g_entries_asked = 0;
// Kept at namespace scope because the entry lambdas capture nothing, which lets them convert to
// plain function pointers that can still reach these values.
SD_StructTable* g_entries_model = nullptr;

TEST(StateServices, InstallationEntriesForwardWhileInstalled)
{
    // Each of the seven entries sets its own bit, so the final value of 1 + 2 + … + 64 = 127 shows
    // that every entry was reached at least once.
    static const SD_InstallationEntries entries = {
        [] { return g_entries_asked |= 1, 1; },
        [] { g_entries_asked |= 2; },
        [](SD_StructTable* m) { g_entries_asked |= 4, g_entries_model = m; },
        [] { return g_entries_asked |= 8, 1; },
        [] { g_entries_asked |= 16; },
        [](SD_StructTable* m) { g_entries_asked |= 32, g_entries_model = m; },
        [] { g_entries_asked |= 64; },
    };
    // A fresh model table is handed to both frame calls to check that the same pointer is
    // forwarded to the entries.
    SD_StructTable* model = SD_nodes_new();
    SD_installation_entries_set(&entries);
    EXPECT_EQ(SD_midi_out_init(), 1);
    EXPECT_EQ(SD_link_init(), 1);
    SD_midi_out_frame(model);
    EXPECT_EQ(g_entries_model, model);
    // Cleared between the two frame calls so that the link frame's assignment is checked on its
    // own.
    g_entries_model = nullptr;
    SD_link_frame(model);
    EXPECT_EQ(g_entries_model, model);
    SD_midi_out_stop();
    SD_link_stop();
    SD_puppet_frame();
    EXPECT_EQ(g_entries_asked, 127);
    // A table that leaves entries out, and none at all, answer as without the installation.
    static const SD_InstallationEntries partial = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // On each pass, the bits are reset after the table is installed; any entry that still ran
    // would leave a non-zero value.
    for (const SD_InstallationEntries* e : {&partial, static_cast<const SD_InstallationEntries*>(nullptr)}) {
        SD_installation_entries_set(e);
        g_entries_asked = 0;
        EXPECT_EQ(SD_midi_out_init(), 0);
        EXPECT_EQ(SD_link_init(), 0);
        SD_midi_out_frame(model);
        SD_link_frame(model);
        SD_midi_out_stop();
        SD_link_stop();
        SD_puppet_frame();
        EXPECT_EQ(g_entries_asked, 0);
    }
    // The model was made only for forwarding, so it is freed here after both passes.
    SD_nodes_free(model);
}

TEST(StateServices, JpegImagesAreRegistered)
{
    generate_start(); // the Qt application
    // Registration returns 1, after which Qt's image reader lists "jpeg" among the formats it can
    // read.
    EXPECT_EQ(SD_init_jpeg_io(), 1);
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("jpeg"));
}

TEST(StateServices, ViewForwardersNeedAView)
{
    generate_start();
    // The start graph leaves a view in the record, and every forwarder below writes to it.
    GLKamera* view = SD_global->view;
    ASSERT_NE(view, nullptr);
    SD_view_set_snapshot_format(1);
    EXPECT_EQ(SD_view_snapshot_format(), 1);
    // Clearing the flags first means the requested bit can only come from the update call.
    view->redraw_flags = 0;
    SD_view_request_update();
    EXPECT_EQ(view->redraw_flags & VIEW_REDRAW_REQUESTED, VIEW_REDRAW_REQUESTED);
    // The light mask is saved and restored below so that later tests see it as found. After the
    // first call, bit 2 must be set; after the second, bits 2 and 4 must be clear.
    const int mask = view->light_mask;
    SD_view_set_light_bits(1, 1);
    EXPECT_EQ(view->light_mask & 2, 2);
    SD_view_set_light_bits(6, 0);
    EXPECT_EQ(view->light_mask & 6, 0);
    view->light_mask = mask;
    // Mode 2 sets viewMode2 and clears viewMode1; mode 0 clears viewMode2 again.
    SD_set_view_mode(2);
    EXPECT_EQ(SD_global->viewMode2, 1);
    EXPECT_EQ(SD_global->viewMode1, 0);
    SD_set_view_mode(0);
    EXPECT_EQ(SD_global->viewMode2, 0);

    // With no view, the snapshot format reads 2, saving a PPM returns 0 and an update request does
    // nothing. The view and the format 2 are then put back.
    SD_global->view = nullptr;
    EXPECT_EQ(SD_view_snapshot_format(), 2);
    EXPECT_EQ(SD_view_save_ppm("/nonexistent/x.ppm"), 0);
    SD_view_request_update(); // nothing to do
    SD_global->view = view;
    SD_view_set_snapshot_format(2);
}
