/*
 * Runs the application's global session: start-up, queue and model files, the current unit,
 * entity, sequence and key, camera and background settings, exports chosen by format code, and
 * frame and time preview. State is shared between SD_global, the SD_flag_ and SF_ globals, and
 * file-local statics for playback, the preview key and the shown frame. doWork evaluates the
 * current time through the whole queue or through the current sequence alone. While it does so it
 * swaps the state's scene, model and root, and restores them before drawing. An undo layer over
 * the key sequence's history tracks background-colour changes per step, matched by undo depth.
 */
#include "facade/sv_global.h"

#include "export/export_entry.h"
#include "export/export_file.h"
#include "export/export_run.h"
#include "export/obj_writer.h"
#include "export/pov_writer.h"
#include "export/rib_export.h"

#include "devices/node_records.h"
#include "files/animation_file.h"
#include "files/model_file.h"
#include "generate/camera_glue.h"
#include "generate/export_camera.h"
#include "generate/frame_steps.h"
#include "generate/state.h"
#include "image/texture_path.h"
#include "model/camera_record.h"
#include "model/key.h"
#include "model/node.h"
#include "model/scene_history.h"
#include "model/start_tables.h"
#include "model/type_record.h"
#include "model/unit.h"
#include "render/shade_convert.h"
#include "report/report.h"
#include "runtime/formula.h"
#include "runtime/primitive.h"
#include "runtime/texture_cache.h"
#include "view/sylv_window.h"
#include "view/view_bridge.h"
#include "view/view_record.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>


namespace {

// Set once initialize succeeds; a failed start leaves it false, so the next call runs every step
// again.
bool g_initialised = false;
bool g_playing = false;
// Null means no preview, and SV_PREVIEW_INTERPOLATED means a preview at g_preview_time. Any other
// value is a key that clearPreviewKey frees.
SD_Key* g_preview = nullptr;
float g_preview_time = 0.0f;
// The shown frame index; startPlayback sets it to -1 so the first nextFrame shows frame 0.
int g_frame = 0;
float g_background[3] = {0, 0, 0};

svGlobalState* state() { return SD_global; }

// The animation's frame count; files may hold less than 2, which the frame
// and time conversions treat as 2.
int queue_frames()
{
    const svGlobalState* s = state();
    return s && s->queue ? s->queue->frames.value : 0;
}

int frames_at_least_two()
{
    // For example, a stored count of 0 or 1 reads as 2, so frame arithmetic never divides by zero.
    const int q = queue_frames();
    return q < 2 ? 2 : q;
}

// A file may make "Root" a node of another kind; the view then keeps its
// own camera.
SD_Camera* root_camera(SD_Struct* root)
{
    if (!root || root->type_code != SD_TYPE_CAMERA)
        return nullptr;
    return static_cast<SD_Camera*>(root->type_record);
}

bool first_entity_current()
{
    const svGlobalState* s = state();
    // True only when the state's entity is the first entity of its unit.
    return s && s->unit && s->entity && SD_unit_first_entity(s->unit) == s->entity;
}

SD_Key* current_or_first_key(SD_KeySequence* seq)
{
    // Null without a sequence; otherwise whatever key the sequence marks as current.
    return seq ? SD_keyseq_current_key(seq) : nullptr;
}

// Queue evaluation of doWork: every active unit that holds the time t adds
// its part of the scene graph.
void evaluate_queue()
{
    svGlobalState* s = state();
    // The camera flag and scene state are saved here and restored after the loop, which overwrites
    // them unit by unit.
    const int c0 = SD_flag_camera_apply;
    SD_Struct* root = s->root;
    SD_StructTable* model = s->model;
    SD_Scene* scene = s->scene;
    SD_KeySequence* seq = s->keySequence;
    SD_Unit* unit = s->unit;
    SD_Entity* entity = s->entity;
    const float g0 = static_cast<float>(SF_scene_time);

    if (SD_flag_material_pass)
        SD_flag_rebuild = 1;
    float g = g0;
    // A key preview evaluates at that key's time; the interpolated preview evaluates at
    // g_preview_time.
    if (g_preview)
        g = g_preview == SV_PREVIEW_INTERPOLATED ? g_preview_time : g_preview->time;
    SF_scene_time = g;
    s->queueMode = 1;
    if (SD_flag_reinterpolate)
        queue_reinterpolate();
    else
        queue_prepare_frames();

    const int q = queue_frames();
    view_set_camera_sequence(nullptr);
    SD_frame_update();
    // Maps the current unit's local time onto the queue: for example, a unit spanning 0.2..0.6 at
    // g 0.5 gives t 0.4.
    const float t = unit->start + (unit->end - unit->start) * g;
    SD_Struct* r0 = nullptr;
    for (int i = 0; i < s->queue->count; ++i) {
        SD_Unit* u = s->queue->units[i];
        int unset = -1;
        // Units that are inactive, do not hold t, or lack a work scene are skipped. Entering a
        // unit points the state at it.
        if (!svQueueUnitEnter(u, t, nullptr, &unset))
            continue;
        if (unset >= 0)
            Report_out("svGlobal::doWork(): error preparing frame %d\n", unset);
        SD_KeySequence* k = s->keySequence;
        s->useCamera = (u->flags & SD_UNIT_ANIMATE_CAMERA) != 0;
        // The root of the unit that shares the starting sequence is kept for the camera. Camera
        // applying is off for that unit and on for other camera-animating units whose root
        // differs.
        if (s->useCamera && k == seq) {
            r0 = s->root;
            view_set_camera_sequence(k);
        }
        SD_flag_camera_apply = s->useCamera && s->root != r0;
        SD_frame_apply();
    }
    s->root = root;
    s->model = model;
    s->scene = scene;
    s->keySequence = seq;
    s->unit = unit;
    s->entity = entity;
    SF_scene_time = g0;
    s->useCamera = (unit->flags & SD_UNIT_ANIMATE_CAMERA) != 0;
    // The kept root's camera is applied only when a recall was pending on entry and such a root
    // was found.
    if (s->useCamera && c0 && r0)
        view_camera_apply(root_camera(r0));
    // For example, 100 frames at t 0.5 give frame 49.5.
    SF_frame = (q - 1) * static_cast<double>(t);
    SF_time = t;
    SD_frame_draw();
}

void evaluate_single()
{
    svGlobalState* s = state();
    const int c0 = SD_flag_camera_apply;
    SD_KeySequence* seq = s->keySequence;
    // The camera follows the sequence only when it has a work scene. Applying is held off during
    // the frame and done at the end.
    view_set_camera_sequence(seq && seq->work && seq->work->scene ? seq : nullptr);
    SD_flag_camera_apply = 0;
    SD_frame_update();
    SD_Struct* r = nullptr;
    if (!g_preview) {
        SD_frame_apply();
        r = s->root;
        SF_time = SF_scene_time;
    } else {
        SD_Struct* root = s->root;
        SD_StructTable* model = s->model;
        SD_Scene* scene = s->scene;
        const float g0 = static_cast<float>(SF_scene_time);
        const float g = g_preview == SV_PREVIEW_INTERPOLATED ? g_preview_time : g_preview->time;
        SF_scene_time = g;
        if (SD_flag_reinterpolate)
            queue_reinterpolate();
        else
            queue_prepare_frames();
        const int n = seq ? seq->prepared_samples : 0;
        const int j = svPreviewSampleIndex(g, n);
        // An interpolated preview poses the work scene at sample j; a key preview shows that key's
        // own scene.
        if (g_preview == SV_PREVIEW_INTERPOLATED) {
            s->queueMode = 1;
            if (seq && seq->work && seq->work->scene) {
                s->scene = seq->work->scene;
                if (n > 0 && !SD_nodes_set_sample(s->scene->model, j))
                    Report_out("svGlobal::doWork(): error preparing frame %d\n", j);
            }
        } else if (g_preview->scene) {
            s->scene = g_preview->scene;
        }
        // Model and root follow whichever scene was chosen; the saved three come back after the
        // apply.
        s->model = s->scene ? s->scene->model : nullptr;
        s->root = s->model ? SD_nodes_find(s->model, "Root") : nullptr;
        r = s->root;
        SD_frame_apply();
        s->root = root;
        s->model = model;
        s->scene = scene;
        SF_frame = j;
        SF_time = g;
        SF_scene_time = g0;
    }
    if (c0 && r)
        view_camera_apply(root_camera(r));
    SD_frame_draw();
}

// Prepares one unit: all its sequences when forced, else what is missing.
bool prepare_unit(SD_UnitList* queue, SD_Unit* unit, bool all)
{
    // A unit with no frames needs nothing and counts as done.
    const int n = queue_unit_frames(queue, unit);
    if (n <= 0)
        return true;
    return all ? SD_unit_prepare_sequences(unit, n) : SD_unit_prepare_missing(unit, n);
}

} // namespace

bool svQueueUnitEnter(SD_Unit* u, float t, int* samples, int* unset)
{
    svGlobalState* s = SD_global;
    // The unit is refused, with the state untouched, when it is inactive, when t lies outside
    // start..end, or when its first entity's sequence has no work scene.
    if (!s || !u || !(u->flags & SD_UNIT_ACTIVE) || t < u->start || t > u->end)
        return false;
    SD_Entity* e = SD_unit_first_entity(u);
    SD_KeySequence* k = e ? e->seq : nullptr;
    if (!k || !k->work || !k->work->scene)
        return false;
    s->unit = u;
    s->entity = e;
    s->keySequence = k;
    const float span = u->end - u->start;
    // Unit-local time: for example, a unit spanning 0.2..0.6 at t 0.4 gives 0.5.
    SF_scene_time = span > 0.0f ? (t - u->start) / span : 0.0f;
    const int n = k->prepared_samples;
    const int j = svQueueSampleIndex(u->start, u->end, t, n);
    s->scene = k->work->scene;
    s->model = s->scene->model;
    // Without prepared samples there is nothing to set.
    *unset = n > 0 && !SD_nodes_set_sample(s->model, j) ? j : -1;
    s->root = SD_nodes_find(s->model, "Root");
    if (samples)
        *samples = n;
    return true;
}

int svQueueSampleIndex(float start, float end, float t, int n)
{
    const float span = end - start;
    // An empty span (files can hold one) shows the unit's first sample.
    const float g = span > 0.0f ? (t - start) / span : 0.0f;
    // For example, with start 0, end 1 and n 10, t 0.5 gives int(4.75) = 4 and t 1 gives int(9.5)
    // = 9. The check below keeps j under n.
    int j = static_cast<int>((static_cast<float>(n) - 0.5f) * g);
    if (j >= n)
        j = n - 1;
    return j;
}

int svPreviewSampleIndex(float g, int n)
{
    // For example, with 10 samples, g 0.5 gives 4 and g 1 gives 9; with no samples the result is
    // 0.
    return n > 0 ? static_cast<int>(static_cast<float>(n - 1) * g) : 0;
}

void queue_reinterpolate()
{
    svGlobalState* s = state();
    if (!s || !s->queue)
        return;
    SD_flag_reinterpolate = 0;
    queue_check_units(s->queue);
}

void queue_prepare_frames()
{
    svGlobalState* s = state();
    if (!s || !s->queue)
        return;
    SD_flag_reinterpolate = 0;
    for (int i = 0; i < s->queue->count; ++i) {
        SD_Unit* unit = s->queue->units[i];
        if (!unit)
            continue;
        bool ok;
        // Only the current unit is fully re-prepared when frames are stale, which clears the stale
        // flag; other units get only what they lack.
        if (unit == s->unit && SD_flag_frames_stale) {
            ok = prepare_unit(s->queue, unit, true);
            SD_flag_frames_stale = 0;
        } else {
            ok = prepare_unit(s->queue, unit, false);
        }
        // The first failure is reported, and the remaining units are left as they are.
        if (!ok) {
            Report_out("interpolating error\n");
            return;
        }
    }
}

// Start-up

bool svGlobal::initialize()
{
    if (g_initialised)
        return true;
    // The state must exist before the queue is stored in SD_global below.
    SD_node_records_install();
    PrimitiveClassesInit();
    SD_tables_create();
    SD_state_create();
    SD_UnitList* queue = SD_unitlist_new();
    if (!queue) {
        Report_out("can't create queue !!!\n");
        return false;
    }
    g_initialised = true;
    SD_global->queue = queue;
    SD_set_unit(SD_unitlist_current(queue));
    SD_mark_changed();
    SD_flag_structure = 1;
    return true;
}

bool svGlobal::attachView(bool flag, QWidget* parent)
{
    SD_view_set_widget(parent);
    SD_init(flag ? 1 : 0);
    return true;
}

// qobject_cast gives null when the widget is not a sylvWindow.
svView svGlobal::viewWidget() { return svView(qobject_cast<sylvWindow*>(SD_view_widget())); }

void svGlobal::modelChanged() { SD_mark_changed(); }

bool svGlobal::needsUpdate() { return SD_flag_rebuild != 0; }

void svGlobal::updateView() { SD_view_request_update(); }

void svGlobal::structureChanged()
{
    SD_flag_structure = 1;
    SD_mark_changed();
}

// Files

bool svGlobal::loadQueue(const char* path)
{
    // The reading takes the file's background colour: a failed one leaves
    // the colour of the model that stays.
    const SD_Background before = *model_background();
    svQueue read = svQueue::readFile(path);
    if (!read) {
        *model_background() = before;
        return false;
    }
    // A file without a unit is freed and refused, like a failed read.
    SD_Unit* first = read.unitAt(0).pointer();
    if (!first) {
        SD_unitlist_free(read.pointer());
        *model_background() = before;
        return false;
    }
    // The preview is dropped before the old queue is freed and the new one takes its place.
    clearPreviewKey();
    SD_unitlist_free(state()->queue);
    state()->queue = read.pointer();
    SD_set_unit(first);
    structureChanged();
    return true;
}

bool svGlobal::saveQueue(const char* path) { return queue().writeFile(path); }

bool svGlobal::saveModel(const char* path)
{
    return state() && state()->scene && model_save(state()->scene, path);
}

bool svGlobal::saveModelPart(const char* node, const char* path)
{
    return state() && state()->scene && model_save_part(state()->scene, node, path);
}

void svGlobal::newScene()
{
    SD_UnitList* queue = SD_unitlist_new();
    if (!queue)
        return;
    // Undo is cleared while the old sequence is still current, so it is the old history that goes.
    clearUndo();
    clearPreviewKey();
    svGlobalState* s = state();
    SD_unitlist_free(s->queue);
    s->queue = queue;
    s->unit = SD_unitlist_current(queue);
    // Each link follows from the one before and is null when that one is.
    s->entity = s->unit ? SD_unit_selected_entity(s->unit) : nullptr;
    s->keySequence = s->entity ? s->entity->seq : nullptr;
    SD_Key* key = current_or_first_key(s->keySequence);
    s->scene = key ? key->scene : nullptr;
    s->model = s->scene ? s->scene->model : nullptr;
    s->root = s->model ? SD_nodes_find(s->model, "Root") : nullptr;
    SD_mark_changed();
}

// Selection

svQueue svGlobal::queue() { return svQueue(state() ? state()->queue : nullptr); }
svUnit svGlobal::unit() { return svUnit(state() ? state()->unit : nullptr); }
svEntity svGlobal::entity() { return svEntity(state() ? state()->entity : nullptr); }
svKeySequence svGlobal::keySequence() { return svKeySequence(state() ? state()->keySequence : nullptr); }
svKey svGlobal::key() { return svKey(current_or_first_key(state() ? state()->keySequence : nullptr)); }

void svGlobal::selectUnit(svUnit unit)
{
    SD_flag_structure = 1;
    SD_set_unit(unit.pointer());
}

void svGlobal::selectEntity(svEntity entity)
{
    SD_flag_structure = 1;
    SD_set_entity(entity.pointer());
}

void svGlobal::selectKeySequence(svKeySequence seq)
{
    SD_flag_structure = 1;
    SD_set_keyseq(seq.pointer());
}

void svGlobal::selectKey(svKey key)
{
    SD_flag_structure = 1;
    svKeySequence seq = keySequence();
    seq.selectKey(key);
    if (key)
        SD_set_scene(key.pointer()->scene);
    // For example, 10 frames and a key at time 1 give int(9.45) = 9.
    g_frame = static_cast<int>((seq.frames() - 0.55f) * key.time());
}

// Settings

void svGlobal::setFrameCount(int n)
{
    svGlobalState* s = state();
    if (!s || !s->queue)
        return;
    s->queue->frames.value = n;
    // With a single unit, the sequence gets the count too, and so does the unit when its first
    // entity uses that sequence.
    if (SD_unitlist_count(s->queue) == 1 && s->keySequence) {
        s->keySequence->frames.value = n;
        SD_Entity* first = s->unit ? SD_unit_first_entity(s->unit) : nullptr;
        if (first && first->seq == s->keySequence)
            s->unit->frames.value = n;
    }
    structureChanged();
}

void svGlobal::setGlobalResolution(float factor) { queue().setResolution(factor); }

float svGlobal::globalResolution() { return queue().resolution(); }

const float* svGlobal::background()
{
    int rgb[3] = {0, 0, 0};
    // The view holds 0..255 per channel; scaling by 1/255 maps 255 to 1.0. The returned buffer is
    // shared and rewritten on each call.
    view_background(&rgb[0], &rgb[1], &rgb[2]);
    for (int i = 0; i < 3; ++i)
        g_background[i] = static_cast<float>(rgb[i] * 0.00392156862745098);
    return g_background;
}

void svGlobal::setBackground(const float* rgb)
{
    if (!rgb)
        return;
    // For example, 0.5 gives 127; the mask below keeps each channel to its low 8 bits.
    const int r = static_cast<int>(rgb[0] * 255);
    const int g = static_cast<int>(rgb[1] * 255);
    const int b = static_cast<int>(rgb[2] * 255);
    // The colour belongs to the model: every rebuild shows the model's
    // colour and a save writes it, so it goes there as well as to the view.
    SD_Background* model = model_background();
    model->red = static_cast<int16_t>(r & 0xff);
    model->green = static_cast<int16_t>(g & 0xff);
    model->blue = static_cast<int16_t>(b & 0xff);
    view_set_background(r, g, b);
}

// Camera

void svGlobal::cameraRecall()
{
    SD_flag_camera_apply = 1;
    SD_mark_changed();
}

void svGlobal::cameraStore()
{
    if (state())
        view_camera_fetch(root_camera(state()->root));
}

void svGlobal::cameraReset()
{
    view_reset();
    SD_view_request_update();
    SD_frame_run();
}

void svGlobal::cameraFit()
{
    svGlobalState* s = state();
    if (!s)
        return;
    // The blend is forced to 1 and the fit request raised for one frame run, then both are put
    // back.
    const double blend = SD_fit_blend;
    SD_fit_blend = 1.0;
    s->fitRequest = 1;
    if (s->view)
        ViewSetFitFactor(s->view, 1.2);
    SD_view_request_update();
    SD_frame_run();
    s->fitRequest = 0;
    SD_fit_blend = blend;
}

void svGlobal::recallCameraIfAnimated()
{
    if (state() && state()->useCamera && first_entity_current())
        SD_flag_camera_apply = 1;
}

void svGlobal::setAnimating(bool on)
{
    if (state())
        state()->useCamera = on ? 1 : 0;
}

bool svGlobal::animateCamera() { return state() && state()->useCamera; }

void svGlobal::polygonCounts(int* displayed, int* generated)
{
    int size = 0;
    int objects = 0;
    int triangles = 0;
    int drawn = 0;
    SD_poly_counts(&size, &objects, &triangles, &drawn);
    // Displayed: what the last geometry pass made; generated: the whole
    // tree's total, references expanded.
    if (displayed)
        *displayed = triangles;
    if (generated)
        *generated = drawn;
}

// Exports

namespace {

// The RIB export's output name: the file name without its directory and,
// when longer than the extension, without ".rib".
std::string rib_base_name(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    std::string base = slash ? slash + 1 : path;
    // For example, /a/b/scene.rib gives scene, while a bare .rib stays .rib.
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".rib") == 0)
        base.resize(base.size() - 4);
    return base;
}

} // namespace

bool svGlobal::exportFrame(int code, const char* path, const char*)
{
    if (!path)
        return false;
    ViewClearStatusText();
    ExportFaceCountReset();
    // Codes 0-2 and 5-7 stream through exportModel, and 3 writes OBJ with a material file. Codes 4
    // and 8-11 write by path, and any other code fails.
    switch (code) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 6:
    case 7: {
        // Written beside the target, which a failure leaves as it was.
        ExportFile out;
        if (!out.open(path, true))
            return false;
        const bool ok = out.finish(exportModel(code, out.stream(), nullptr));
        return ok && out.replace();
    }
    case 3: {
        ExportFile model;
        ExportFile material;
        if (!model.open(path, true))
            return false;
        // Always a different name: the replace appends ".mtl".
        std::string mtl(path);
        // Five extra bytes give the replace room inside the buffer; the second resize trims the
        // string to what was written.
        mtl.resize(mtl.size() + 5);
        File_extension_replace(mtl.data(), ".obj", ".mtl");
        mtl.resize(std::strlen(mtl.c_str()));
        if (!material.open(mtl.c_str(), true))
            return false;
        ExportOBJ_mtl_path_set(mtl.c_str());
        const bool wrote = exportModel(3, model.stream(), material.stream());
        // Both files whole before either takes its place.
        const bool model_ok = model.finish(wrote);
        const bool ok = material.finish(model_ok) && model_ok;
        return ok && model.replace() && material.replace();
    }
    case 9:
        return SD_export_lwo(path, 100, 100) != 0;
    case 10:
        return SD_export_3ds(path, 100, 100) != 0;
    case 11:
        return SD_export_lwo2(path, 100, 100) != 0;
    case 4:
        ExportRIB_name_set(rib_base_name(path).c_str());
        return SD_export_rib(path, 100, 100) != 0;
    case 8:
        return SD_export_build_only(path, 100, 100) != 0;
    default:
        return false;
    }
}

bool svGlobal::exportModel(int code, FILE* file, FILE* second)
{
    if (!file)
        return false;
    ViewClearStatusText();
    ExportFaceCountReset();
    switch (code) {
    // The exporters take the image size 100 by 100.
    case 0:
        return SD_export_rayshade(file, 100, 100) != 0;
    case 1:
    case 2:
        PovSetMatrixStyle(code == 1 ? 2 : 3);
        return SD_export_pov(file, 100, 100) != 0;
    case 3:
        return SD_export_obj(file, second, 100, 100) != 0;
    case 5:
        return SD_export_dxf(file, 100, 100) != 0;
    case 6:
        return SD_export_vrml(file, 100, 100) != 0;
    case 7:
        return SD_export_shade(file, 100, 100) != 0;
    default:
        return false;
    }
}

const char* svGlobal::exportMessage() { return ViewGetStatusText(); }

long long svGlobal::exportFaceCount() { return ExportFaceCount(); }

void svGlobal::flushTextures() { Texture_flush(); }

void svGlobal::setShowTextures(bool on)
{
    if (state())
        state()->showTextures = on ? 1 : 0;
}

void svGlobal::setViewMode(int mode) { SD_set_view_mode(mode); }

// Undo

namespace {

// What an undo step holds beside the keys' scenes: the background colour,
// which is the animation's and no key's, before and after a step that
// changed it (Insert takes the inserted file's). `depth` is the undo count
// with the step on top; the ring of the keys' histories drops its oldest
// step when full, and the list follows.
struct StepExtras {
    int depth = 0;
    bool background_changed = false;
    SD_Background before = {};
    SD_Background after = {};
};

struct HistoryExtras {
    const SD_KeySequence* seq = nullptr;
    std::vector<StepExtras> undo; // oldest first
    std::vector<StepExtras> redo; // the next redo last
};

HistoryExtras g_extras;

// The extras of the current sequence (those of another are dropped).
HistoryExtras& extras_of(const SD_KeySequence* seq)
{
    // Another sequence's extras are dropped, so only one sequence's steps are tracked at a time.
    if (g_extras.seq != seq)
        g_extras = HistoryExtras{seq, {}, {}};
    return g_extras;
}

bool same_background(const SD_Background& a, const SD_Background& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// The step on top changed the background from `before` to the colour now.
void remember_background_change(const SD_Background& before)
{
    SD_KeySequence* seq = svGlobal::keySequence().pointer();
    HistoryExtras& extras = extras_of(seq);
    const int depth = svGlobal::undoCount();
    // Only the step tracked at the current depth takes the change; otherwise nothing is recorded.
    if (!seq || extras.undo.empty() || extras.undo.back().depth != depth)
        return;
    StepExtras& step = extras.undo.back();
    // The first change of a step keeps the colour the step began with.
    if (!step.background_changed)
        step.before = before;
    step.background_changed = true;
    step.after = *model_background();
}

// A step was pushed onto the history that held `before` steps.
void note_new_step(SD_KeySequence* seq, int before)
{
    HistoryExtras& extras = extras_of(seq);
    const int depth = svGlobal::undoCount();
    // A full ring dropped its oldest step: every step moved down one.
    if (depth == before)
        for (StepExtras& e : extras.undo)
            --e.depth;
    std::erase_if(extras.undo, [](const StepExtras& e) { return e.depth <= 0; });
    extras.undo.push_back(StepExtras{depth, false, {}, {}});
    // A new step discards the redo extras.
    extras.redo.clear();
}

} // namespace

int svGlobal::undoCount() { return SD_keyseq_undo_count(keySequence().pointer()); }

int svGlobal::redoCount() { return SD_keyseq_redo_count(keySequence().pointer()); }

void svGlobal::clearUndo()
{
    if (SD_KeySequence* seq = keySequence().pointer()) {
        SD_keyseq_clear_history(seq);
        // Extras are reset along with the history, so old depths cannot match new steps.
        extras_of(seq) = HistoryExtras{seq, {}, {}};
    }
}

bool svGlobal::remember()
{
    SD_KeySequence* seq = keySequence().pointer();
    const int before = undoCount();
    // The count is taken before the push so note_new_step can tell a full ring from a growing one.
    if (!seq || !SD_keyseq_push_history(seq))
        return false;
    note_new_step(seq, before);
    return true;
}

namespace {

void step_history(int (*step)(SD_KeySequence*))
{
    SD_KeySequence* seq = svGlobal::keySequence().pointer();
    // A sequence with no current key is not stepped.
    if (!current_or_first_key(seq))
        return;
    step(seq);
    SD_flag_structure = 1;
    // The step gives the keys new scenes: show the current key's.
    SD_set_scene(current_or_first_key(seq)->scene);
}

} // namespace

void svGlobal::undo()
{
    const int depth = svGlobal::undoCount();
    step_history(SD_keyseq_undo);
    HistoryExtras& extras = extras_of(keySequence().pointer());
    // Extras apply only when the undo really lowered the count and the top extras belong to the
    // undone depth. For example, a step at depth 3 that changed the colour restores its before
    // colour at count 2.
    if (undoCount() >= depth || extras.undo.empty() || extras.undo.back().depth != depth)
        return;
    const StepExtras step = extras.undo.back();
    extras.undo.pop_back();
    if (step.background_changed)
        *model_background() = step.before;
    extras.redo.push_back(step);
}

void svGlobal::redo()
{
    const int depth = svGlobal::undoCount();
    step_history(SD_keyseq_redo);
    HistoryExtras& extras = extras_of(keySequence().pointer());
    // The redo must raise the count, and the top redo extras must belong to the new depth. For
    // example, going from 2 to 3 applies the after colour of the step at 3.
    if (undoCount() <= depth || extras.redo.empty() || extras.redo.back().depth != undoCount())
        return;
    const StepExtras step = extras.redo.back();
    extras.redo.pop_back();
    if (step.background_changed)
        *model_background() = step.after;
    extras.undo.push_back(step);
}

bool svGlobal::insertFile(const char* path, bool step)
{
    // The reading takes the file's background colour; a failed one leaves
    // the colour the model had.
    const SD_Background before = *model_background();
    SD_KeySequence* seq = keySequence().pointer();
    // The step opens before reading, so the insertion lands in one undo step; a failed read frees
    // it.
    SD_PendingStep* pending = step ? SD_keyseq_begin_step(seq) : nullptr;
    if (!keySequence().insertFile(path)) {
        SD_pendingstep_free(pending);
        *model_background() = before;
        return false;
    }
    // The depth is taken before the step closes, so note_new_step sees whether the ring was full.
    const int depth = svGlobal::undoCount();
    if (pending && SD_keyseq_end_step(seq, pending))
        note_new_step(seq, depth);
    // This runs after note_new_step so the colour lands on the new step. Without a new step, it
    // joins the tracked top step, if there is one.
    if (!same_background(before, *model_background()))
        remember_background_change(before);
    return true;
}

// Frame and time

bool svGlobal::doWork()
{
    svGlobalState* s = state();
    if (!s)
        return false;
    s->busy = 1;
    // first_entity_current and the queue test check every pointer that evaluate_queue reads
    // without checks.
    const bool queue_path = s->useCamera && first_entity_current() && s->queue &&
                            SD_unitlist_count(s->queue) > 1;
    if (queue_path)
        evaluate_queue();
    else
        evaluate_single();
    s->queueMode = 0;
    SD_flag_structure = 0;
    // Always false, whatever the evaluation did.
    return false;
}

void svGlobal::startPlayback()
{
    if (g_playing)
        return;
    g_playing = true;
    svGlobalState* s = state();
    if ((SD_flag_frames_stale || SD_flag_structure) && s && s->unit) {
        // For example, a unit spanning 0.5 of a 100-frame queue prepares 50 frames.
        const int n = static_cast<int>((s->unit->end - s->unit->start) * queue_frames());
        SD_unit_prepare_sequences(s->unit, n);
        SD_flag_frames_stale = 0;
        SD_flag_structure = 0;
        SD_flag_reinterpolate = 0;
    }
    g_frame = -1;
}

void svGlobal::stopPlayback()
{
    if (!g_playing)
        return;
    g_playing = false;
    clearPreviewKey();
    SD_mark_changed();
}

bool svGlobal::playing() { return g_playing; }

float svGlobal::previewTime() { return g_preview_time; }

void svGlobal::setFrame(int n)
{
    // 1.45 rather than 1 keeps the last frames apart after truncation.
    float t = static_cast<float>(n / (queue_frames() - 1.45));
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    g_preview_time = t;
    previewKey(SV_PREVIEW_INTERPOLATED);
    doWork();
    g_frame = n;
}

void svGlobal::setTime(float t)
{
    g_preview_time = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    previewKey(SV_PREVIEW_INTERPOLATED);
    doWork();
    // For example, 10 frames at 0.5 give frame int(4.5) = 4.
    g_frame = static_cast<int>((queue_frames() - 1) * g_preview_time);
}

void svGlobal::nextFrame()
{
    // Wraps around: with 10 frames, 9 is followed by 0.
    g_frame = (g_frame + 1) % frames_at_least_two();
    setFrame(g_frame);
}

int svGlobal::frame() { return g_frame; }

// For example, frame 4 of 10 gives 4/9.
float svGlobal::time() { return static_cast<float>(g_frame) / static_cast<float>(frames_at_least_two() - 1); }

void svGlobal::previewKey(SD_Key* key)
{
    // A previous key is freed first; a null key only clears the preview.
    clearPreviewKey();
    if (!key)
        return;
    SD_flag_rebuild = 1;
    recallCameraIfAnimated();
    // A key stored here is freed by clearPreviewKey unless it is the interpolated marker.
    g_preview = key;
}

void svGlobal::clearPreviewKey()
{
    if (!g_preview)
        return;
    // The interpolated marker is not a key of its own and is not freed.
    if (g_preview != SV_PREVIEW_INTERPOLATED)
        SD_key_free(g_preview);
    g_preview = nullptr;
    SD_flag_rebuild = 1;
    recallCameraIfAnimated();
}
