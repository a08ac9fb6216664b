// The kind blocks of geometry, tracker, display and camera nodes, and the
// figure clock.
#include "installation/figure_internal.h"
#include "installation/figure_walk.h"
#include "report/report.h"

#include "runtime/clock.h"
#include "runtime/mesh_import.h"
#include "view/view_bridge.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Shared reader for the tracker matrices. The pointer to member picks the field, so each public
// getter below is one line. It returns null for a node without a tracker block.
float* tracker_matrix(FIG_Node* node, M4 FIG_TrackerBlock::*field)
{
    FIG_TrackerBlock* t = FIG_tracker_of(node);
    return t ? t->*field : nullptr;
}

// Copies the 16 floats of m into the chosen field. A null m, or a node without a tracker block,
// leaves everything as it was. The paired inverse is not recomputed here, so a caller setting
// placed sets placed_inverse too.
void tracker_matrix_set(FIG_Node* node, M4 FIG_TrackerBlock::*field, const float* m)
{
    FIG_TrackerBlock* t = FIG_tracker_of(node);
    if (t && m)
        M4_copy(t->*field, m);
}

// Calls fn with each node of the subtree that has a geometry block, together with that block, in
// the pre-order of FIG_walk. That walk uses no child cursor, so this may run inside a loop over
// some node's children.
template <typename Fn>
void each_geom(FIG_Node* root, Fn fn)
{
    FIG_walk(root, [&](FIG_Node* node) {
        if (FIG_GeomBlock* g = FIG_geom_of(node))
            fn(node, g);
    });
}

} // namespace

// ----------------------------------------------------------------- geometry

int FIG_geom_open(FIG_Node* node, const char* path)
{
    FIG_GeomBlock* g = FIG_geom_of(node);
    if (!g)
        return 0;
    // The old mesh goes before the new name is checked, so a failed open leaves the node with no
    // mesh at all, never the previous one.
    Import_destroy(g->mesh);
    g->mesh = nullptr;
    // A null path, or one that does not fit in FIG_FILE_SIZE bytes with its zero, is refused
    // whole, reported, and gives 0.
    if (!path || !FIG_name_copy(g->file, path, FIG_FILE_SIZE)) {
        Report_err("can't open file '%s'\n", path ? path : "(null)");
        return 0;
    }
    // Opens from the copied name, so the stored file name and the mesh come from the same string;
    // the result is 1 only when the import returned a mesh.
    g->mesh = Mesh_import_open(g->file);
    return g->mesh != nullptr;
}

// Gives an empty string for other kinds, so callers can print the result without a check.
const char* FIG_geom_file(const FIG_Node* node)
{
    const FIG_GeomBlock* g = FIG_geom_of(node);
    return g ? g->file : "";
}

// Only the name changes; a mesh loaded earlier stays, so file and mesh can disagree until
// FIG_geom_open is called.
int FIG_geom_file_set(FIG_Node* node, const char* path)
{
    FIG_GeomBlock* g = FIG_geom_of(node);
    return g && path && FIG_name_copy(g->file, path, FIG_FILE_SIZE);
}

ImportObject* FIG_geom_mesh(const FIG_Node* node)
{
    const FIG_GeomBlock* g = FIG_geom_of(node);
    return g ? g->mesh : nullptr;
}

void FIG_geom_mesh_unweld(FIG_Node* node, double factor)
{
    if (FIG_GeomBlock* g = FIG_geom_of(node))
        Import_mesh_unweld(g->mesh, factor);
}

void FIG_geom_mesh_translate(FIG_Node* node, double factor)
{
    if (FIG_GeomBlock* g = FIG_geom_of(node))
        Import_mesh_translate(g->mesh, factor);
}

// Stored in 16 bits, so values outside -32768..32767 do not read back as given.
void FIG_geom_value_set(FIG_Node* node, int value)
{
    if (FIG_GeomBlock* g = FIG_geom_of(node))
        g->value = static_cast<int16_t>(value);
}

int FIG_geom_value(const FIG_Node* node)
{
    const FIG_GeomBlock* g = FIG_geom_of(node);
    return g ? g->value : 0;
}

// Acts on each geometry of the subtree, unlike FIG_tree_set_geom_value, which stops at the first
// match.
void FIG_tree_mesh_translate(FIG_Node* node, double factor)
{
    each_geom(node, [&](FIG_Node*, FIG_GeomBlock* g) { Import_mesh_translate(g->mesh, factor); });
}

void FIG_tree_mesh_scale(FIG_Node* node, double factor)
{
    each_geom(node, [&](FIG_Node*, FIG_GeomBlock* g) { Import_positions_scale(g->mesh, factor); });
}

void FIG_tree_geom_value_set(FIG_Node* node, int value)
{
    each_geom(node, [&](FIG_Node*, FIG_GeomBlock* g) { g->value = static_cast<int16_t>(value); });
}

// Compares whole names and looks at GEOM nodes only. The first match in pre-order gets the value;
// later nodes of the same name keep theirs. A null name changes nothing.
void FIG_tree_set_geom_value(FIG_Node* node, int value, const char* name)
{
    if (!name)
        return;
    FIG_Node* found = FIG_walk_until(
        node, [&](FIG_Node* n) { return n->kind == FIG_GEOM && std::strcmp(n->name, name) == 0; });
    FIG_geom_value_set(found, value);
}

// ------------------------------------------------------------------ tracker

void FIG_tracker_id_set(FIG_Node* node, int id)
{
    if (FIG_TrackerBlock* t = FIG_tracker_of(node))
        t->tracker_id = id;
}

int FIG_tracker_id(const FIG_Node* node)
{
    const FIG_TrackerBlock* t = FIG_tracker_of(node);
    return t ? t->tracker_id : 0;
}

float* FIG_tracker_placed(FIG_Node* node) { return tracker_matrix(node, &FIG_TrackerBlock::placed); }
void FIG_tracker_placed_set(FIG_Node* node, const float* m) { tracker_matrix_set(node, &FIG_TrackerBlock::placed, m); }
float* FIG_tracker_placed_inverse(FIG_Node* node) { return tracker_matrix(node, &FIG_TrackerBlock::placed_inverse); }
void FIG_tracker_placed_inverse_set(FIG_Node* node, const float* m)
{
    tracker_matrix_set(node, &FIG_TrackerBlock::placed_inverse, m);
}
float* FIG_tracker_sensor(FIG_Node* node) { return tracker_matrix(node, &FIG_TrackerBlock::sensor); }
void FIG_tracker_sensor_set(FIG_Node* node, const float* m) { tracker_matrix_set(node, &FIG_TrackerBlock::sensor, m); }
float* FIG_tracker_spare_a(FIG_Node* node) { return tracker_matrix(node, &FIG_TrackerBlock::spare_a); }
void FIG_tracker_spare_a_set(FIG_Node* node, const float* m) { tracker_matrix_set(node, &FIG_TrackerBlock::spare_a, m); }
float* FIG_tracker_spare_b(FIG_Node* node) { return tracker_matrix(node, &FIG_TrackerBlock::spare_b); }
void FIG_tracker_spare_b_set(FIG_Node* node, const float* m) { tracker_matrix_set(node, &FIG_TrackerBlock::spare_b, m); }
float* FIG_tracker_spare_c(FIG_Node* node) { return tracker_matrix(node, &FIG_TrackerBlock::spare_c); }
void FIG_tracker_spare_c_set(FIG_Node* node, const float* m) { tracker_matrix_set(node, &FIG_TrackerBlock::spare_c, m); }

void FIG_tracker_hook(FIG_Node*, int, int)
{
}

// Finds the first node in pre-order whose tracker block carries that id. Nodes without a tracker
// block never match, whatever their other ids.
FIG_Node* FIG_tracker_find(FIG_Node* node, int tracker_id)
{
    return FIG_walk_until(node, [&](FIG_Node* n) {
        const FIG_TrackerBlock* t = FIG_tracker_of(n);
        return t && t->tracker_id == tracker_id;
    });
}

// With M4_mult(out, B, A) meaning A then B, placed is the sensor pose carried by matrix. Its
// inverse is rebuilt at once so the pair stays matched. A null matrix changes nothing.
void FIG_tree_update_trackers(FIG_Node* node, const float* matrix)
{
    if (!matrix)
        return;
    FIG_walk(node, [&](FIG_Node* n) {
        if (FIG_TrackerBlock* t = FIG_tracker_of(n)) {
            M4_mult(t->placed, matrix, t->sensor);
            M4_invert(t->placed_inverse, t->placed);
        }
    });
}

// --------------------------------------------------------- display, camera

void FIG_display_code_set(FIG_Node* node, int code)
{
    if (FIG_Display* d = FIG_record_of<FIG_Display, FIG_DISPLAY>(node))
        d->code = code;
}

int FIG_display_code(const FIG_Node* node)
{
    const FIG_Display* d = FIG_record_of<FIG_Display, FIG_DISPLAY>(node);
    return d ? d->code : 0;
}

void FIG_camera_set_selected(FIG_Node* node, FIG_Node* selected)
{
    if (FIG_CameraBlock* c = FIG_camera_of(node))
        c->selected = selected;
}

FIG_Node* FIG_camera_selected(const FIG_Node* node)
{
    const FIG_CameraBlock* c = FIG_camera_of(node);
    return c ? c->selected : nullptr;
}

void FIG_camera_set_navigate_cb(FIG_Node* node, FIG_NavigateFn fn)
{
    if (FIG_CameraBlock* c = FIG_camera_of(node))
        c->navigate = fn;
}

void FIG_camera_set_pick_cb(FIG_Node* node, FIG_PickFn fn)
{
    if (FIG_CameraBlock* c = FIG_camera_of(node))
        c->pick = fn;
}

void FIG_camera_set_drag_cb(FIG_Node* node, FIG_DragFn fn)
{
    if (FIG_CameraBlock* c = FIG_camera_of(node))
        c->drag = fn;
}

void FIG_camera_set_query_cb(FIG_Node* node, FIG_QueryFn fn)
{
    if (FIG_CameraBlock* c = FIG_camera_of(node))
        c->query = fn;
}

void FIG_camera_set_redraw_cb(FIG_Node* node, FIG_ResetFn fn)
{
    if (FIG_CameraBlock* c = FIG_camera_of(node))
        c->reset = fn;
}

void FIG_camera_set_quit_cb(FIG_Node* node, FIG_QuitFn fn)
{
    if (FIG_CameraBlock* c = FIG_camera_of(node))
        c->quit = fn;
}

void FIG_camera_set_hook_b(FIG_Node* node, int value)
{
    if (FIG_CameraBlock* c = FIG_camera_of(node))
        c->hook_b = value;
}

void FIG_camera_set_hook_d(FIG_Node* node, int value)
{
    if (FIG_CameraBlock* c = FIG_camera_of(node))
        c->hook_d = value;
}

// out must hold 16 floats. It is filled in both branches, so callers need not clear it first.
void FIG_camera_view_matrix(const FIG_Node* node, float* out)
{
    const FIG_CameraBlock* c = FIG_camera_of(node);
    if (c && c->view)
        GLView_matrix_get(c->view, out);
    else
        M4_copy(out, M4_identity);
}

// Only raises redraw_all; no drawing happens in this call.
void FIG_camera_request_redraw(FIG_Node* node)
{
    if (FIG_CameraBlock* c = FIG_camera_of(node))
        c->redraw_all = 1;
}

// -------------------------------------------------------------------- time

int32_t FIG_time_diff_ms(int s1, int us1, int s2, int us2)
{
    // Microseconds are divided first, truncating toward zero, and the sum is done in 64 bits so no
    // step overflows. Example: (5 s, 200000 us) minus (3 s, 900000 us) gives -700 + 2000 = 1300
    // ms.
    const long long ms = (static_cast<long long>(us1) - us2) / 1000 + (static_cast<long long>(s1) - s2) * 1000;
    // Spans beyond the int32 range of milliseconds, about 24.8 days, are held at the limits
    // instead of wrapping.
    if (ms > INT32_MAX)
        return INT32_MAX;
    if (ms < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(ms);
}

// Pairs with FIG_time_diff_ms: pass the later reading as (s1, us1) and the earlier as (s2, us2)
// for a positive span.
void FIG_clock_now(int out[2])
{
    SD_clock(out);
}
