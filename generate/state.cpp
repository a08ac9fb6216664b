/*
 * Holds the single global state record and the flags that drive each frame, builds the record from
 * static option defaults, and rebuilds the start object graph before running a first frame.
 * SD_init creates the record if needed, replaces any earlier start tree, and only then runs
 * SD_frame_run. The selection setters form a chain from unit to entity to key sequence to scene,
 * each picking the selected or else the first item and passing it on. Options live in a static
 * struct and, for most of them, also in the record once it exists; their getters read the record
 * when there is one.
 */
#include "generate/state.h"

#include "devices/device.h"
#include "devices/node_records.h"
#include "devices/rules.h"
#include "generate/entry_stubs.h"
#include "generate/frame_steps.h"
#include "generate/rebuild.h"
#include "generate/script_object.h"
#include "model/key.h"
#include "model/node_table.h"
#include "model/unit.h"
#include "report/report.h"
#include "runtime/clock.h"
#include "runtime/formula.h"
#include "runtime/memory.h"
#include "runtime/mesh_import.h"
#include "runtime/object.h"
#include "runtime/primitive.h"
#include "runtime/scene_registry.h"
#include "runtime/texture_cache.h"
#include "view/sylv_window.h"
#include "geometry/tree_stats.h"
#include "view/view_record.h"

#include <QImageReader>
#include <QImageWriter>

#include <cstdlib>
#include <cstring>

// Null until SD_state_create runs; most functions below return early or do nothing while it is
// null.
svGlobalState* SD_global = nullptr;

// Each flag starts set, so the first frame treats everything as needing work; SD_init and
// SD_mark_changed set some of them again.
int SD_flag_rebuild = 1;
int SD_flag_redraw = 1;
int SD_flag_material_pass = 1;
int SD_flag_camera_apply = 1;
int SD_flag_frames_stale = 1;
int SD_flag_reinterpolate = 1;
int SD_flag_structure = 1;

int SD_registration_active = 0;
SD_FrameStats SD_frame_stats = {};
int SD_frame_start = 0;
int SD_frame_timing = 0;
double SD_fit_blend = 0.02;
int SD_draw_switch = 1;

namespace {

// Added to every seed in SD_random_seed: seed 3 with offset 5 seeds the formula generator with 8.
int g_seed_offset = 0;
int g_windows = 1;
int g_view_user_hook = 0;
// Called by SD_registration_hook_call, which checks it for null first.
void (*g_registration_hook)() = SD_registration_apply;

// Static option defaults; start-up copies them into the record.
struct Options {
    int figureHooks = 0;
    int autofitMode = 0;
    int puppetDraw = 0;
    int puppetMode = 0;
    int behaviourMode = 0;
    int cameraRange = 0;
    int figure = 0;
    int puppetVisible = 0;
    int gestureGrid = 0;
    int secondPuppet = 0;
    int puppetTexture = 1;
    int puppet = 1;
    int viewFlag29 = 0;
    // puppetResolution, sound, name and the preset fields have no counterpart in the record, so
    // their getters and setters use only this struct.
    int puppetResolution = 0;
    int sound = 0;
    char name[200] = "";
    int presetNumber = 0;
    char presetName[200] = "";
};
Options g_options;

// A getter: the record's field once it exists, else the static.
int option(int svGlobalState::*field, int fallback)
{
    return SD_global ? SD_global->*field : fallback;
}

// A setter: the static and, once it exists, the record's field.
void option_set(int svGlobalState::*field, int* fallback, int value)
{
    *fallback = value;
    if (SD_global)
        SD_global->*field = value;
}

void copy_text(char* dst, size_t size, const char* text)
{
    // snprintf always terminates and cuts text longer than size - 1; a null text stores an empty
    // string.
    std::snprintf(dst, size, "%s", text ? text : "");
}

} // namespace

// ------------------------------------------------------------------ start-up

svGlobalState* SD_state_create()
{
    // A second call returns the existing record, so the option defaults are copied in only once.
    if (SD_global)
        return SD_global;
    // calloc zeroes every field not set below.
    auto* s = static_cast<svGlobalState*>(Mem_calloc(1, sizeof(svGlobalState)));
    if (!s)
        cro_alloc_failed(static_cast<long long>(sizeof(svGlobalState)));
    // The camera-range option is stored in viewParam, the same pair its getter and setter use.
    s->viewParam = g_options.cameraRange;
    s->collisionEvents = 1;
    s->puppetDraw = g_options.puppetDraw;
    s->puppetMode = g_options.puppetMode;
    s->figureHooks = g_options.figureHooks;
    s->behaviourMode = g_options.behaviourMode;
    s->autofitMode = g_options.autofitMode;
    s->figure = g_options.figure;
    s->showTextures = 1;
    s->puppetVisible = g_options.puppetVisible;
    s->gestureGrid = g_options.gestureGrid;
    s->secondPuppet = g_options.secondPuppet;
    s->puppetTexture = g_options.puppetTexture;
    s->sceneLights = 1;
    s->transparencyAllowed = 1;
    s->transparencyPresent = 1;
    s->puppet = g_options.puppet;
    s->useCamera = 1;
    s->fitMode = -1;
    s->quality = 1.0f;
    s->frameIndex = 1;
    s->unitFactor = 1.0f;
    s->unitTrigger = 2;
    s->unitFactor2 = 1.0f;
    s->unitStep = 0x2000;
    s->settingFactor = 1.0f;
    s->settingTrigger = 2;
    s->unitNumber = 1;
    s->transparencyForced = 1;
    s->viewFlag29 = 0;
    s->useModelQuality = 1;
    s->viewFlag22 = 1;
    SD_global = s;
    Draw_circle_table_init();
    return s;
}

void SD_init(int)
{
    if (!SD_global)
        SD_state_create();
    svGlobalState* s = SD_global;
    // Formula references and Script references resolve through the hooks
    // that the node records install.
    SD_node_records_install();
    SF_ref_resolver_set(SD_formula_var_value);
    // Script programs compiled from here on know the script functions.
    script_register_functions();
    // An installation that cannot start its sound outputs still shows its
    // model: the failure is told and the start goes on.
    if (SD_midi_out_enabled() && !SD_midi_out_init())
        Report_err("can't start the MIDI output !!!\n");
    if (SD_link_enabled() && !SD_link_init())
        Report_err("can't start the sound link !!!\n");
    // Start-up seeds with 0 plus the offset, so a seed offset set earlier changes the start-up
    // random sequence.
    SD_random_seed(0);
    // A start object made before (for an earlier main window) goes with its
    // whole graph: the new one replaces it, and nothing may point into the
    // old tree once it is gone.
    if (cro_object* old = s->start) {
        // The start objects and the registry node are long-lived, so the
        // destroy functions skip them unless told otherwise; shared objects
        // further down (primitive prototypes) stay.
        if (cro_object* registry = RegistryNode(old)) {
            RegistryClear(old);
            registry->flags &= static_cast<uint16_t>(~CRO_FLAG_KEEP);
        }
        for (cro_object* kept : {s->plug, s->rootBase, s->view ? &s->view->base : nullptr, old})
            if (kept)
                kept->flags &= static_cast<uint16_t>(~CRO_FLAG_KEEP);
        // The record's pointers and the registry root are cleared before the old tree is
        // destroyed.
        s->start = nullptr;
        s->registryRoot = nullptr;
        s->rootBase = nullptr;
        s->plug = nullptr;
        RegistryRootSet(nullptr, nullptr);
        cro_destroy(old);
    }
    // Without a start object nothing can be shown, so the process ends with exit code 1 after the
    // message.
    cro_object* start = cro_object_create(BaseStart);
    if (!start) {
        Report_out("no object produced !!!\n");
        std::exit(1);
    }
    s->start = start;
    PrimitiveClassesInit();
    Mem_heap_mode_set(1);
    if (g_view_user_hook && s->view)
        ViewSetUserHookA(s->view, g_view_user_hook);
    RegistryRootSet(start, start);
    s->registryRoot = start;
    if (!g_windows && s->view)
        ViewSetWindowsEnabled(s->view, 0);
    // The tree walk is skipped while figure hooks are on.
    if (!s->figureHooks)
        cro_visit_tree(start);
    SD_flag_rebuild = 1;
    SD_flag_redraw = 1;
    SD_flag_material_pass = 1;
    SD_frame_run();
    // Timing starts only after the first frame has run, so stats->start excludes it.
    SD_timing_start(&SD_frame_stats);
}

// Returns 1 only when JPEG can be both read and written; otherwise the failure is reported and 0
// returned, and start-up is not stopped.
int SD_init_jpeg_io()
{
    // Qt registers its image plugins itself: what is left is to make sure
    // the JPEG one is there for snapshots in both directions.
    const bool read = QImageReader::supportedImageFormats().contains("jpeg");
    const bool write = QImageWriter::supportedImageFormats().contains("jpeg");
    if (read && write)
        return 1;
    Report_err("can't find Qt's JPEG image plugin !!!\n");
    return 0;
}

void SD_noop() {}

// ----------------------------------------------------------- selection chain

void SD_set_scene(SD_Scene* scene)
{
    if (!SD_global)
        return;
    SD_global->scene = scene;
    SD_global->model = scene ? scene->model : nullptr;
    // Model and root always follow the scene: a null scene clears all three, and root is the
    // scene's node named "Root".
    SD_global->root = scene ? SD_scene_find_node(scene, "Root") : nullptr;
}

void SD_set_unit(SD_Unit* unit)
{
    // A unit with neither a selected nor a first entity is not stored, and the selection stays as
    // it was.
    if (!SD_global || !unit)
        return;
    SD_Entity* entity = SD_unit_selected_entity(unit);
    if (!entity)
        entity = SD_unit_first_entity(unit);
    if (!entity)
        return;
    SD_global->unit = unit;
    SD_set_entity(entity);
}

// Returns SD_set_keyseq's result; the entity is stored even when that result is 0.
int SD_set_entity(SD_Entity* entity)
{
    if (!SD_global || !entity)
        return 0;
    SD_global->entity = entity;
    if (SD_Unit* unit = SD_global->unit) {
        // The unit's selection is reduced to exactly this entity.
        SD_unit_clear_selection(unit);
        SD_unit_select_entity(unit, entity);
    }
    return SD_set_keyseq(entity->seq);
}

int SD_set_keyseq(SD_KeySequence* sequence)
{
    if (!SD_global || !sequence)
        return 0;
    // A sequence without keys leaves keySequence and scene unchanged and returns 0.
    SD_Key* key = SD_keyseq_current_key(sequence);
    if (!key)
        key = SD_keyseq_first_key(sequence);
    if (!key)
        return 0;
    SD_global->keySequence = sequence;
    SD_set_scene(key->scene);
    return 1;
}

// ------------------------------------------------------------ small services

int SD_mark_changed()
{
    SD_flag_frames_stale = 1;
    SD_flag_rebuild = 1;
    SD_flag_reinterpolate = 1;
    // Always returns 1.
    return 1;
}

void SD_random_seed(int n)
{
    SF_random_seed(static_cast<unsigned>(n + g_seed_offset));
}

void SD_set_seed_offset(int n)
{
    g_seed_offset = n;
}

void SD_select_unit_number(int n)
{
    svGlobalState* s = SD_global;
    if (!s)
        return;
    // 0 toggles; 1 to 10 picks unit n - 1 from the queue (null without a queue) and stores n; 11
    // to 41 set frameIndex to the bit n - 11, so 13 gives 4, also stored in unitBits; other values
    // are ignored.
    if (n == 0) {
        s->toggle = !s->toggle;
    } else if (n >= 1 && n <= 10) {
        s->numberedUnit = s->queue ? SD_unitlist_at(s->queue, n - 1) : nullptr;
        s->unitNumber = n;
    } else if (n > 10 && n - 11 < 31) {
        s->frameIndex = 1 << (n - 11);
        s->unitBits = s->frameIndex;
    }
}

void SD_poly_counts(int* size, int* objects, int* triangles, int* drawn)
{
    // Without a start object the four outputs are left untouched.
    cro_object* start = SD_global ? SD_global->start : nullptr;
    if (!start)
        return;
    *size = cro_tree_size(start);
    *objects = cro_number(start, 1);
    *triangles = TreeTriangleCount();
    *drawn = TreeTriangleTotal(start);
}

double SD_distance_weight(double d)
{
    // Lowest, 0.45, at d = 10 and rising with the square of the distance from 10: d = 0 and d = 20
    // both give 0.45 + 3.5 = 3.95.
    return 0.45 + 0.035 * (10.0 - d) * (10.0 - d);
}

cro_object* SD_obj_set_flags(cro_object* obj, int bits)
{
    // ORs the bits into user and returns obj, so calls can be chained.
    obj->user |= bits;
    return obj;
}

void SD_write_mesh_slices(const char* path)
{
    if (SD_global && SD_global->start)
        Mesh_slices_write(SD_global->start, path);
}

void SD_registration_apply()
{
    // Does nothing unless registration is active and a start object exists.
    if (SD_registration_active && SD_global && SD_global->start)
        RegistrationApply(SD_global->start, nullptr);
}

void SD_registration_hook_call(int)
{
    if (g_registration_hook)
        g_registration_hook();
}

// -------------------------------------------------------------------- clocks

namespace {
// State of SD_frame_meter, kept between calls; SD_frame_meter_reset restores these defaults.
struct FrameMeter {
    bool started = false;
    int last[2] = {0, 0};
    double value = 1.0;
};
FrameMeter g_frame_meter;
} // namespace

void SD_frame_meter_reset()
{
    g_frame_meter = FrameMeter{};
}

double SD_frame_meter(int update)
{
    bool& started = g_frame_meter.started;
    int* last = g_frame_meter.last;
    double& value = g_frame_meter.value;
    // The first call only records the clock and returns 1.0, whatever update is.
    if (!started) {
        SD_clock(last);
        started = true;
        return 1.0;
    }
    // With update 0 the last accepted value is returned and the clock is not read.
    if (!update)
        return value;
    int now[2];
    SD_clock(now);
    // The first clock word weighs 100 and the second 0.0001: a step of 1 in now[0] with no change
    // in now[1] gives 100.
    const double v = (now[1] - last[1]) * 0.0001 + (now[0] - last[0]) * 100.0;
    last[0] = now[0];
    last[1] = now[1];
    // A value above 100 is dropped and the previous one kept, but last has already moved on, so
    // the next call measures from now.
    if (v <= 100.0)
        value = v;
    return value;
}

void SD_timing_start(SD_FrameStats* stats)
{
    SD_frame_timing = 1;
    // The centisecond clock is truncated to int.
    stats->start = static_cast<int>(SD_clock_centis());
}

// ------------------------------------------------------------------- options

int SD_option_autofit() { return option(&svGlobalState::autofitMode, g_options.autofitMode); }
int SD_option_puppet_mode() { return option(&svGlobalState::puppetMode, g_options.puppetMode); }
int SD_option_camera_range() { return option(&svGlobalState::viewParam, g_options.cameraRange); }
int SD_option_figure() { return option(&svGlobalState::figure, g_options.figure); }
int SD_option_gesture_grid() { return option(&svGlobalState::gestureGrid, g_options.gestureGrid); }
int SD_option_second_puppet() { return option(&svGlobalState::secondPuppet, g_options.secondPuppet); }
int SD_option_puppet_texture() { return option(&svGlobalState::puppetTexture, g_options.puppetTexture); }
int SD_option_puppet() { return option(&svGlobalState::puppet, g_options.puppet); }
// Both read the static only, as they have no record field.
int SD_option_puppet_resolution() { return g_options.puppetResolution; }
int SD_option_sound() { return g_options.sound; }
int SD_option_name_length() { return static_cast<int>(std::strlen(g_options.name)); }

void SD_option_set_figure_hooks(int on) { option_set(&svGlobalState::figureHooks, &g_options.figureHooks, on); }
void SD_option_set_autofit(int on) { option_set(&svGlobalState::autofitMode, &g_options.autofitMode, on); }
// Turning puppet drawing on or off also sets puppet visibility and calls SD_puppet_mode_set with
// the same value.
void SD_option_set_puppet_draw(int on)
{
    option_set(&svGlobalState::puppetDraw, &g_options.puppetDraw, on);
    SD_option_set_puppet_visible(on);
    SD_puppet_mode_set(on);
}
void SD_option_set_puppet_mode(int on) { option_set(&svGlobalState::puppetMode, &g_options.puppetMode, on); }
void SD_option_set_behaviour(int on)
{
    // Also passed on to SD_behaviour_mode_set.
    option_set(&svGlobalState::behaviourMode, &g_options.behaviourMode, on);
    SD_behaviour_mode_set(on);
}
void SD_option_set_camera_range(int n) { option_set(&svGlobalState::viewParam, &g_options.cameraRange, n); }
void SD_option_set_figure(int on) { option_set(&svGlobalState::figure, &g_options.figure, on); }
void SD_option_set_puppet_visible(int on)
{
    option_set(&svGlobalState::puppetVisible, &g_options.puppetVisible, on);
}
void SD_option_set_gesture_grid(int on) { option_set(&svGlobalState::gestureGrid, &g_options.gestureGrid, on); }
void SD_option_set_second_puppet(int on)
{
    option_set(&svGlobalState::secondPuppet, &g_options.secondPuppet, on);
}
void SD_option_set_puppet_texture(int on)
{
    option_set(&svGlobalState::puppetTexture, &g_options.puppetTexture, on);
}
void SD_option_set_puppet(int on) { option_set(&svGlobalState::puppet, &g_options.puppet, on); }
void SD_option_set_view_flag29(int on) { option_set(&svGlobalState::viewFlag29, &g_options.viewFlag29, on); }
void SD_option_set_puppet_resolution(int n) { g_options.puppetResolution = n; }
void SD_option_set_sound(int on) { g_options.sound = on; }
void SD_option_set_name(const char* name) { copy_text(g_options.name, sizeof(g_options.name), name); }
// Read only by SD_init: with 0 there the view's windows are disabled, so a change takes effect at
// the next SD_init.
void SD_option_set_windows(int on) { g_windows = on; }
void SD_option_set_draw(int on) { SD_draw_switch = on; }

void SD_set_view_preset(int number, const char* name)
{
    g_options.presetNumber = number;
    // A name of 200 characters or more is cut to 199.
    copy_text(g_options.presetName, sizeof(g_options.presetName), name);
}

const char* SD_view_preset_name()
{
    return g_options.presetName;
}

void SD_set_view_user_hook(int hook)
{
    // SD_init installs a nonzero hook on the view when there is one.
    g_view_user_hook = hook;
}
