// The puppet display's drawing: the puppets, the white panel and the
// shadow, as the view's overlay draws them.
#include "installation/puppet_display.h"

#include "installation/figure_camera.h"
#include "installation/figure_key.h"
#include "installation/figure_node.h"
#include "installation/puppet_device.h"
#include "installation/subworld_hooks.h"

#include "generate/state.h"
#include "runtime/gfx.h"
#include "runtime/texture_cache.h"
#include "view/view_record.h"

#include <GL/gl.h>

namespace {

// The texture file bound under the name "puppet": puppet_draw binds it only when the
// puppet-texture option is on, and puppet_draw_keyseq always binds it.
constexpr const char* kPuppetTexture = "puppet/texture.rgb";
constexpr int kTexturedDrawing = 0x200000;
constexpr float kShadowScale = 1.18f;

// Switches the texture mode to 0 before selecting, so the puppet texture is bound in that mode;
// puppet_draw calls Texture_rebind afterwards.
void puppet_texture()
{
    Texture_mode_set(0);
    Texture_select("puppet", kPuppetTexture);
}

// Face culling is switched on for this one draw only and off again afterwards, so the panel and
// anything drawn later are not culled. The drawing bit is ORed into the global flags and is not
// cleared here.
void culled_draw(FIG_Node* figure, int flags)
{
    glEnable(GL_CULL_FACE);
    GFX_flags_set(nullptr, GFX_flags_get() | kTexturedDrawing);
    Texture_mode_low_set(0);
    FIG_figure_draw(puppet_display_camera(), figure, flags);
    glDisable(GL_CULL_FACE);
}

} // namespace

FIG_Node* puppet_draw()
{
    FIG_Node* puppet = puppet_display_puppet();
    if (!puppet)
        return nullptr;
    if (SD_option_puppet_texture())
        puppet_texture();
    else
        Texture_select(nullptr, nullptr);
    Texture_rebind();
    int flags = FIG_DRAW_PLAIN;
    // With a selection, bit 0 of the view's display flags (set by SD_view_mark) chooses the marked
    // selection drawing. Without a global record or a view, the plain selection drawing is used.
    if (puppet_display_selected()) {
        const GLKamera* view = SD_global ? SD_global->view : nullptr;
        flags = view && (view->display_flags & 1u) ? FIG_DRAW_SELECTION_MARKED : FIG_DRAW_SELECTION;
    }
    culled_draw(puppet, flags);
    if (!SD_option_gesture_grid())
        return nullptr;
    SD_gestures_reset_active();
    return SD_subworld_puppet();
}

void puppet_draw_keyseq(FIG_Node* seq, float t)
{
    FIG_Node* figure = seq ? FIG_keyseq_figure(seq) : nullptr;
    if (!figure)
        return;
    // The frame index truncates: a sequence of 40 frames at t = 0.5 poses frame 20, and at t =
    // 0.99 it poses frame 39.
    FIG_keyseq_apply_frame(seq, static_cast<int>(static_cast<float>(FIG_keyseq_frames(seq)) * t), nullptr);
    // The matrices must follow the new joint values before the figure is drawn.
    FIG_tree_update_matrices(figure);
    puppet_texture();
    culled_draw(figure, FIG_DRAW_PLAIN);
}

void puppet_draw_panel()
{
    Texture_select(nullptr, nullptr);
    Texture_rebind();
    FIG_figure_draw(puppet_display_camera(), puppet_display_panel(), FIG_DRAW_PLAIN);
}

void puppet_draw_shadow()
{
    FIG_Node* figure = puppet_display_second_puppet() ? puppet_display_second_puppet() : puppet_display_puppet();
    if (!figure)
        return;
    // The scale multiplies the current GL matrix and is not undone here. A caller that draws
    // afterwards has to save and restore the matrix around this call.
    glScalef(kShadowScale, kShadowScale, kShadowScale);
    Texture_select(nullptr, nullptr);
    Texture_rebind();
    glEnable(GL_CULL_FACE);
    FIG_figure_draw(puppet_display_camera(), figure, FIG_DRAW_PLAIN);
    glDisable(GL_CULL_FACE);
}
