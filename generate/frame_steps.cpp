/*
 * Runs the modeller's per-frame work on SD_global: SD_frame_update, SD_frame_apply and
 * SD_frame_draw must run in that order, as SD_frame_run does. In behaviour mode update installs a
 * private copy of the scene and draw restores the saved selection, so each frame works between
 * steps 2 and 3 of SD_behaviour_scene. Draw also times the build and draw phases against
 * SD_frame_start, which SD_view_apply stamps, and passes the state's lighting, transparency, fit
 * and display settings to the GL view.
 */
#include "generate/frame_steps.h"

#include "devices/device_link.h"
#include "generate/camera_autofit.h"
#include "generate/entry_stubs.h"
#include "generate/quality.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "model/camera_record.h"
#include "model/key.h"
#include "report/report.h"
#include "model/node.h"
#include "model/node_table.h"
#include "runtime/clock.h"
#include "runtime/formula.h"
#include "runtime/scene_registry.h"
#include "view/frame_redraw.h"
#include "view/scene_fit.h"
#include "geometry/tree_stats.h"
#include "geometry/tube_geometry.h"
#include "view/view_record.h"

namespace {

// Behaviour mode's copy of the current scene and the selection it stands in for.
struct BehaviourCopy {
    SD_Scene* scene;
    SD_StructTable* model;
    SD_Struct* root;
    // The saved fields hold the state's own scene, model and root between steps 2 and 3.
    SD_Scene* saved_scene;
    SD_StructTable* saved_model;
    SD_Struct* saved_root;
};
BehaviourCopy g_behaviour = {};

// Whether the view takes settings and draws: an initialised GL context, or
// display bit 31 set.
bool view_ready(const GLKamera* view)
{
    // The view counts as ready when its GL context is up, or when bit 31 of its display flags is
    // set.
    return view && (view->gl_ready || (view->display_flags & 0x80000000u));
}

void set_display_bit(GLKamera* view, uint32_t bit, int on)
{
    if (on)
        view->display_flags |= bit;
    else
        view->display_flags &= ~bit;
}

double root_slice_number()
{
    const SD_Struct* root = SD_global->root;
    // Root's record is read as a Camera only when its kind code is 14; otherwise the slice number
    // counts as 0.
    const auto* camera = root && root->type_code == 14 ? static_cast<const SD_Camera*>(root->type_record) : nullptr;
    return camera ? camera->slice_number[0].value : 0.0;
}

// The view's frame hook: the modeller's view has none.
void view_frame_hook(GLKamera*) {}

} // namespace

void SD_behaviour_scene(int step)
{
    svGlobalState* s = SD_global;
    BehaviourCopy& b = g_behaviour;
    // Step 1 frees the old copy first; without a current scene all three copy fields become null.
    if (step == 1) {
        SD_scene_free(b.scene);
        b.scene = s->scene ? SD_scene_copy(s->scene) : nullptr;
        b.model = b.scene ? b.scene->model : nullptr;
        b.root = b.scene ? SD_scene_find_node(b.scene, "Root") : nullptr;
    } else if (step == 2) {
        // Before any step 1 the copy fields are still zero, so step 2 would install nulls.
        b.saved_scene = s->scene;
        b.saved_model = s->model;
        b.saved_root = s->root;
        s->scene = b.scene;
        s->model = b.model;
        s->root = b.root;
    } else if (step == 3) {
        // Step 3 restores what step 2 saved; any other step value does nothing.
        s->scene = b.saved_scene;
        s->model = b.saved_model;
        s->root = b.saved_root;
    }
}

void SD_anim_tick()
{
    svGlobalState* s = SD_global;
    if (!s || !s->start || !s->keySequence)
        return;
    SD_KeySequence* seq = s->keySequence;
    // The sequence is prepared with its own frame count.
    if (!SD_keyseq_prepare(seq, seq->frames.value))
        Report_out("interpolating error\n");
}

void SD_frame_update()
{
    svGlobalState* s = SD_global;
    if (!s)
        return;
    if (s->behaviour) {
        // The copy is renewed only when a rebuild is flagged, but the flag is set again at the end
        // of this block, so every later behaviour frame renews it.
        if (SD_flag_rebuild)
            SD_behaviour_scene(1);
        SD_behaviour_scene(2);
        SD_anim_tick();
        if (s->model)
            SD_devlinks_run(s->model, static_cast<float>(SF_frame));
        SD_flag_rebuild = 1;
    }
    if (s->rootBase)
        SD_graph_begin(s->rootBase);
}

void SD_frame_apply()
{
    svGlobalState* s = SD_global;
    if (!s)
        return;
    // Seeding with 0 before each build gives every rebuild the same random sequence.
    SD_random_seed(0);
    // Without useModelQuality or a model, quality is 1 and the units' quality is left unchanged.
    s->quality = s->useModelQuality && s->model ? s->model->quality : 1.0f;
    if (s->quality < 1.0f)
        SD_units_set_quality(s->model);
    if (s->rootBase)
        SD_graph_build(s->rootBase);
}

void SD_frame_draw()
{
    svGlobalState* s = SD_global;
    if (!s)
        return;
    if (s->puppetDraw && s->puppet)
        SD_puppet_frame();
    if (s->start) {
        if (s->rootBase)
            SD_graph_finish(s->rootBase);
        if (SD_flag_redraw) {
            int t0 = 0;
            // timed records whether there were triangles before drawing, so the draw is timed when
            // either the old or the new count is above 0.
            const bool timed = SD_frame_timing && TreeTriangleCount() > 0;
            if (SD_frame_timing) {
                t0 = static_cast<int>(SD_clock_centis());
                // Build time runs from the stamp of SD_view_apply to now: a start of 1000 and t0
                // of 1040 give 40.
                SD_frame_stats.build = t0 - SD_frame_start;
                if (TreeTriangleCount() > 0)
                    SD_frame_stats.totalBuild += SD_frame_stats.build;
            }
            if (SD_draw_switch) {
                if (s->directDraw)
                    DrawTree(s->start);
                else
                    DrawTreeSorted(s->start);
            }
            if (SD_registration_active)
                RegistrationAdvance(s->start, nullptr, 0);
            if (SD_frame_timing && (timed || TreeTriangleCount() > 0)) {
                const int t1 = static_cast<int>(SD_clock_centis());
                SD_frame_stats.draw = t1 - t0;
                SD_frame_stats.frame = t1 - SD_frame_start;
                SD_frame_stats.totalDraw += SD_frame_stats.draw;
                SD_frame_stats.totalFrame += SD_frame_stats.frame;
                ++SD_frame_stats.frames;
            }
        }
        SD_view_apply();
        // The redraw flag is cleared whether or not it was set.
        SD_flag_redraw = 0;
        if (view_ready(s->view)) {
            view_frame_hook(s->view);
            // A Root without a camera record reads 0 here, so redraw requests are handled.
            if (root_slice_number() < 2.0) {
                ViewRedrawIfRequested(s->view);
                ViewClearChangedFlags(s->view);
            }
        }
    }
    // Runs even without a start object, so step 3 always follows the step 2 of update.
    if (s->behaviour)
        SD_behaviour_scene(3);
}

void SD_frame_run()
{
    SD_frame_update();
    SD_frame_apply();
    SD_frame_draw();
}

void SD_view_apply()
{
    svGlobalState* s = SD_global;
    GLKamera* view = s ? s->view : nullptr;
    if (!view_ready(view))
        return;
    ViewSetLightsOff(view, s->lightsPresent);
    int mode = 0;
    // viewMode1 takes precedence: viewMode1 false and viewMode2 true give 0x40000; neither gives
    // 1.
    if ((s->transparencyPresent || s->transparencyForced) && s->transparencyAllowed)
        mode = s->viewMode1 ? 0x20000 : s->viewMode2 ? 0x40000 : 1;
    ViewSetTransparencyMode(view, mode);
    // Fitting happens only on request and only when autofit mode is off.
    if (s->fitRequest && !s->autofitMode) {
        if (SD_link_enabled())
            SD_camera_autofit(view, SD_fit_blend);
        else if (s->fitMode == 0)
            SceneCenterView(view, SD_fit_blend);
        else if (s->fitMode == 1)
            SceneCenterViewWrap(view, SD_fit_blend);
        else
            ViewFitAll(view, SD_fit_blend);
    }
    // The stamp taken here is the start that the next frame's build time is measured from.
    if (SD_frame_timing)
        SD_frame_start = static_cast<int>(SD_clock_centis());
    set_display_bit(view, 0x200000, s->texturesPresent);
    set_display_bit(view, 0x400000, s->viewFlag22);
    set_display_bit(view, 0x20000000, s->viewFlag29);
    set_display_bit(view, 0x4000000, s->viewFlag26);
    set_display_bit(view, 0x8000000, s->brushConstant);
}
