/*
 * Keeps a single module-wide Display record holding the camera, the main and optional second
 * puppet, the selected node, a panel, a redraw flag and the scratch state of a pick. puppet_init
 * builds the camera with its navigate, pick, drag, query and reset callbacks, then the puppets and
 * panel, and connects; any failure and puppet_display_clear free everything and restore the
 * defaults. The camera callbacks move, pick or rotate the selected joint and set the redraw flag
 * that SD_puppet_frame_run consumes. Each frame polls the connection, writes channel values into
 * joints in the one-puppet setup, and updates matrices. SD_node_apply_device copies puppet device
 * matrices and vectors into model transforms for the device ids it claims.
 */
#include "installation/puppet_display.h"

#include "installation/figure_camera.h"
#include "installation/figure_node.h"
#include "installation/figure_walk.h"
#include "installation/installation_switches.h"
#include "installation/puppet.h"
#include "installation/puppet_channels.h"
#include "installation/puppet_device.h"
#include "installation/state_exchange.h"
#include "installation/subworld_hooks.h"

#include "devices/device.h"
#include "devices/filter.h"
#include "devices/unit_mutation.h"
#include "generate/state.h"
#include "model/compound_param.h"
#include "model/node.h"
#include "model/param.h"
#include "model/param_follow.h"
#include "report/report.h"
#include "runtime/matrix.h"
#include "view/view_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Display {
    FIG_Node* camera = nullptr;
    FIG_Node* puppet = nullptr;
    FIG_Node* second = nullptr;
    FIG_Node* selected = nullptr;
    FIG_Node* panel = nullptr;
    // Starts at 1; set by SD_puppet_redraw and cleared at the start of a full frame in
    // SD_puppet_frame_run.
    int redraw = 1;
    // The pick in progress.
    float target[2] = {0, 0};
    // Starts far above kPickReach, so any joint within reach beats it.
    double best = 1000.0;
    FIG_Node* found = nullptr;
};
// The only instance; puppet_display_clear reassigns it to these defaults.
Display g;

constexpr double kDegreesPerRadian = 57.29577791868204173;
// A joint must be within 0.3 of the target in projected units, and closer than the best so far by
// more than 0.001. For joints at 0.2 and then 0.1995, the first one visited is kept.
constexpr double kPickReach = 0.3;
constexpr double kPickMargin = 0.001;

bool one_puppet_setup()
{
    // True in puppet mode or with a nonzero name length; it decides whether a second puppet is
    // kept and whether channels drive the joints.
    return SD_option_puppet_mode() || SD_option_name_length() != 0;
}

bool is_joint(const FIG_Node* n)
{
    return n && FIG_node_type(n) == FIG_JOINT;
}

void node_free(FIG_Node*& n)
{
    if (n)
        FIG_node_delete(n);
    n = nullptr;
}

// Ids the puppet's matrix, rotation and position devices answer to.
bool matrix_id(int id)
{
    // As character codes ':'..'D' is 58..68, the Tsf device numbers, and 'k' and 'n' are 107 and
    // 110, the head cameras; 'E'..'L' is 69..76, 'w'..'z' is 119..122, and '`'..'g' is 96..103.
    return (id >= ':' && id <= 'D') || id == 'k' || id == 'n';
}
bool rotation_id(int id)
{
    return (id >= 'E' && id <= 'L') || (id >= 'w' && id <= 'z');
}
bool position_id(int id)
{
    return id >= '`' && id <= 'g';
}

} // namespace

// ------------------------------------------------------------------ life

FIG_Node* SD_puppet_camera_create(GLKamera* view)
{
    // Created once; later calls return the existing camera without applying the new view.
    if (g.camera)
        return g.camera;
    g.camera = FIG_camera_new();
    if (!g.camera)
        return nullptr;
    FIG_camera_set_view(g.camera, view);
    FIG_camera_set_navigate_cb(g.camera, SD_puppet_navigate);
    FIG_camera_set_pick_cb(g.camera, SD_puppet_pick);
    FIG_camera_set_drag_cb(g.camera, SD_puppet_drag);
    FIG_camera_set_query_cb(g.camera, SD_puppet_query);
    FIG_camera_set_redraw_cb(g.camera, SD_puppet_reset);
    return g.camera;
}

int puppet_init(GLKamera* view, int a, int b)
{
    SD_puppet_camera_create(view);
    if (one_puppet_setup()) {
        if (!g.second)
            g.second = puppet_create(1, 0);
    } else {
        FIG_Node* meshes = puppet_create(1, 0); // readies the type-1 meshes
        if (meshes)
            FIG_node_delete(meshes);
    }
    if (!g.puppet)
        g.puppet = puppet_create(SD_option_puppet_resolution() ? 2 : 1, 0);
    g.selected = nullptr;
    if (!g.panel) {
        g.panel = FIG_geom_new();
        if (g.panel)
            FIG_geom_open(g.panel, "puppet/white_panel.obj");
    }
    // A failed connection or sound start frees everything made so far, the camera included.
    if (!g.puppet || !SD_puppet_connect(g.puppet, a, b)) {
        Report_err("Can't connect to puppet !!!\n");
        puppet_display_clear();
        return 0;
    }
    if (SD_option_sound() && !SD_exchange_start()) {
        Report_err("Can't initialize sound !!!\n");
        puppet_display_clear();
        return 0;
    }
    g.redraw = 1;
    return 1;
}

void puppet_display_clear()
{
    // Disconnects before deleting the puppet nodes, then the reassignment restores redraw to 1 and
    // the pick state.
    SD_puppet_disconnect();
    node_free(g.puppet);
    node_free(g.second);
    node_free(g.panel);
    node_free(g.camera);
    g = Display {};
}

FIG_Node* puppet_display_puppet()
{
    return g.puppet;
}
FIG_Node* puppet_display_second_puppet()
{
    return g.second;
}
FIG_Node* puppet_display_camera()
{
    return g.camera;
}
FIG_Node* puppet_display_panel()
{
    return g.panel;
}
FIG_Node* puppet_display_selected()
{
    return g.selected;
}
int puppet_display_redraw_pending()
{
    return g.redraw;
}

void SD_puppet_redraw()
{
    g.redraw = 1;
    SD_view_request_update();
}

void SD_puppet_select(FIG_Node* node)
{
    g.selected = node;
    if (g.camera)
        FIG_camera_set_selected(g.camera, node);
    SD_puppet_redraw();
}

void puppet_open_view(int on)
{
    if (on) {
        SD_puppet_select(g.puppet);
        FIG_camera_apply_hooks(g.camera);
    } else {
        g.selected = nullptr;
    }
    SD_puppet_redraw();
}

// ------------------------------------------------------------------ editing

void SD_puppet_navigate(int direction)
{
    if (!g.selected)
        return;
    FIG_Node* to = nullptr;
    // Directions 0 to 3 go to the parent, previous sibling, first child and next sibling; any
    // other value, or a missing neighbour, leaves the selection unchanged.
    switch (direction) {
    case 0: to = FIG_node_parent(g.selected); break;
    case 1: to = FIG_node_prev_sibling(g.selected); break;
    case 2: to = FIG_node_first_child(g.selected); break;
    case 3: to = FIG_node_next_sibling(g.selected); break;
    default: break;
    }
    if (to)
        SD_puppet_select(to);
}

void SD_puppet_pick(float x, float y, const float* matrix)
{
    if (!matrix)
        return;
    // The target and best distance live in g because the lambda captures only the matrix.
    g.target[0] = x;
    g.target[1] = y;
    g.best = 1000.0;
    g.found = nullptr;
    FIG_walk(g.puppet, [matrix](FIG_Node* n) {
        if (!is_joint(n))
            return;
        const float* w = FIG_node_world_matrix(n);
        float p[3];
        // The joint's world translation (elements 12 to 14) is projected by the given matrix; only
        // the x and y results are compared.
        M4_transform_point_project(p, matrix, w + 12);
        const double d = std::hypot(static_cast<double>(p[0]) - g.target[0], static_cast<double>(p[1]) - g.target[1]);
        if (d < kPickReach && d < g.best - kPickMargin) {
            g.best = d;
            g.found = n;
        }
    });
    if (g.found)
        SD_puppet_select(g.found);
}

void FIG_joint_drag_rotate(FIG_Node* joint, float* rotation, const float* view)
{
    if (!is_joint(joint) || !rotation || !view)
        return;
    // The translations of both the drag and the parent are dropped, so only orientations enter the
    // product.
    rotation[12] = rotation[13] = rotation[14] = 0.0f;
    M4 parent;
    const FIG_Node* ancestor = FIG_node_tsf_ancestor(joint);
    std::memcpy(parent, ancestor ? FIG_node_world_matrix(const_cast<FIG_Node*>(ancestor)) : M4_identity, sizeof parent);
    parent[12] = parent[13] = parent[14] = 0.0f;
    // The drag seen in the parent's frame: P, then the view, the rotation,
    // the view's transpose and P's transpose.
    M4 view_t, parent_t, d, t;
    M4_transpose(view_t, view);
    M4_transpose(parent_t, parent);
    M4_mult(d, parent, view);
    M4_mult(t, d, rotation);
    M4_mult(d, t, view_t);
    M4_mult(t, d, parent_t);
    // The joint axis picks the matrix row r, the component i that is zeroed and the component j
    // whose sine gives the angle. Axis 0 gives r=1, i=0, j=2; axis 1 gives r=0, i=1, j=2; axis 2
    // gives r=1, i=2, j=0.
    const int axis = FIG_joint_axis(joint);
    int r = 1, i = 0, j = 2;
    if (axis == 1) {
        r = 0;
        i = 1;
    } else if (axis == 2) {
        i = 2;
        j = 0;
    }
    double v[3] = {t[r * 4 + 0], t[r * 4 + 1], t[r * 4 + 2]};
    v[i] = 0.0;
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero-length (or NaN) vector leaves the joint unchanged.
    if (!(length > 0.0))
        return;
    const double vr = v[r] / length;
    // Rounding can carry the normalised value a hair past 1.
    double angle = std::asin(std::clamp(-v[j] / length, -1.0, 1.0)) * kDegreesPerRadian;
    // The sign follows the row's own component, and axis 2 flips it once more.
    if (vr < 0.0)
        angle = -angle;
    if (axis == 2)
        angle = -angle;
    // The angle in degrees is added to the joint's current value, and its matrix is rebuilt.
    FIG_joint_value_set(joint, FIG_joint_value(joint) + angle);
    FIG_node_update_matrix(joint);
}

void SD_puppet_drag(float* rotation, int)
{
    if (!is_joint(g.selected) || !rotation)
        return;
    M4 view;
    // The rotation is copied fresh for each joint, because FIG_joint_drag_rotate clears the
    // translation of the array it gets.
    FIG_camera_view_matrix(g.camera, view);
    M4 r;
    std::memcpy(r, rotation, sizeof r);
    FIG_joint_drag_rotate(g.selected, r, view);
    // A chain of joints at one place (roll, abduct, flexion) shares a drag.
    for (FIG_Node* n = FIG_node_first_child(g.selected); is_joint(n) && FIG_tsf_length(n) == 0.0f;
         n = FIG_node_first_child(n)) {
        // Each child's matrix is refreshed before its own drag, and the walk stops at the first
        // child that is not a zero-length joint.
        FIG_node_update_matrix(n);
        std::memcpy(r, rotation, sizeof r);
        FIG_joint_drag_rotate(n, r, view);
    }
    // The whole subtree under the selection is recomputed once all the drags are applied.
    FIG_tree_update_matrices(g.selected);
    SD_puppet_redraw();
}

void SD_puppet_query(float* out3)
{
    if (!out3)
        return;
    if (!g.selected) {
        // With no selection the query answers the origin.
        out3[0] = out3[1] = out3[2] = 0.0f;
        return;
    }
    const float* w = FIG_node_world_matrix(g.selected);
    out3[0] = w[12];
    out3[1] = w[13];
    out3[2] = w[14];
}

void* SD_puppet_reset()
{
    if (g.puppet)
        FIG_tree_reset_joints(g.puppet);
    SD_puppet_redraw();
    // Always null; the redraw callback's return value carries nothing.
    return nullptr;
}

// ------------------------------------------------------------------ frames

void puppet_apply_channels(FIG_Node* node)
{
    FIG_walk(node, [](FIG_Node* n) {
        // A channel that has sent nothing yet gives no value: its joint keeps its pose.
        if (is_joint(n) && SD_puppet_channel_raw(FIG_node_id(n)) != -1.0f)
            FIG_joint_value_set(n, SD_puppet_channel_scaled(FIG_node_id(n)));
    });
}

void SD_puppet_frame_run()
{
    if (!g.puppet)
        return;
    SD_puppet_connection_poll();
    const bool one = one_puppet_setup();
    // With nothing to redraw and outside the one-puppet setup, a frame only steps the current
    // subworld's controllers and publishes sound, with no matrix update.
    if (!g.redraw && !one) {
        SD_subworld_controllers_step(SD_subworld_current());
        if (SD_option_sound())
            SD_exchange_publish();
        return;
    }
    // Cleared before the work, so a redraw requested during this frame triggers the next one.
    g.redraw = 0;
    if (one) {
        puppet_apply_channels(g.puppet);
        if (SD_option_second_puppet() && g.second)
            puppet_apply_channels(g.second);
    }
    if (SD_option_sound())
        SD_exchange_publish();
    FIG_tree_update_matrices(g.puppet);
    if (SD_option_second_puppet() && g.second)
        FIG_tree_update_matrices(g.second);
    // The subworld frame runs only outside the one-puppet setup.
    if (!one)
        SD_subworld_frame(SD_subworld_current());
    SD_view_request_update();
}

void puppet_scene_switch()
{
    if (!g.puppet)
        return;
    const float raw = SD_puppet_channel_raw(SD_PUPPET_UNIT_CHANNEL);
    // The range check keeps the float-to-int conversion defined; the -1 of a silent channel is
    // rejected.
    if (raw >= 0.0f && raw < 1e6f)
        SD_switch_select_unit(static_cast<int>(raw));
    svGlobalState* s = SD_global;
    // A pending numbered unit is applied once, cleared, and faded in over 1.0.
    if (s && s->numberedUnit) {
        SD_set_unit(s->numberedUnit);
        s->numberedUnit = nullptr;
        SD_units_fade_time(s->queue, 1.0f);
    }
}

void puppet_set_geom_value(int value, const char* name)
{
    if (g.puppet)
        FIG_tree_set_geom_value(g.puppet, value, name);
}

void puppet_sound_stop()
{
    if (SD_option_sound())
        SD_exchange_stop();
}

void SD_view_mark(SD_Struct*)
{
    if (SD_global && SD_global->view)
        SD_global->view->display_flags |= 1u;
}

// ------------------------------------------------------------------ devices

int puppet_device_id_claimed(const SD_Filter* entry)
{
    // Only the filter's Device field decides the claim.
    if (!entry)
        return 0;
    const int id = entry->Device;
    return matrix_id(id) || rotation_id(id) || position_id(id);
}

int SD_node_apply_device(SD_Struct* node, const SD_Filter* entry)
{
    if (!node || !entry || !puppet_device_id_claimed(entry))
        return 0;
    const int id = entry->Device;
    const SD_Device* device = g.puppet ? SD_device_get(id) : nullptr;
    SD_Transform* t = node->transform;
    // A claimed id returns 1 even when nothing is applied (no puppet, device or transform), so the
    // caller treats it as handled.
    if (!device || !t)
        return 1;
    if (matrix_id(id)) {
        const float* m = SD_puppet_channel_matrix_data(device);
        if (!m)
            m = device->type == 1 || device->type == 16 ? device->type_data : nullptr;
        if (m) {
            std::memcpy(t->matrix, m, sizeof t->matrix);
            // Marks the transform as not the identity.
            t->not_identity = 1;
        }
    } else if (rotation_id(id)) {
        const float* v = SD_puppet_channel_vector_data(device);
        if (!v)
            v = device->type_data;
        if (v) {
            SD_fvalue_set(&t->rotate.x, v[0]);
            SD_fvalue_set(&t->rotate.y, v[1]);
            SD_transform_refresh(t);
        }
    } else {
        // The remaining claimed ids (the position range) drive only rotate.z, from the device
        // value normalised.
        SD_fvalue_set_normalised(&t->rotate.z, device->value);
        SD_transform_refresh(t);
    }
    return 1;
}
