/*
 * Lets a host drive the core through plain functions. SV_plugin_init sets the core up once,
 * guarded by g_ready, and makes an empty unit list the queue the core shows. A loaded queue lives
 * in a host-owned handle. An update applies the request's time to that queue, makes it the global
 * queue and runs the frame step, which enters each unit at t, applies it and draws. The parameter
 * setters walk from the handle through the first unit, its first entity and a key to a named node,
 * then write through the access entry's typed address. Freeing the shown queue first points the
 * global state back at the empty list.
 */
#include "installation/host_interface.h"

#include "devices/mapping.h"
#include "devices/node_records.h"
#include "export/export_run.h"
#include "facade/sv_global.h"
#include "files/animation_file.h"
#include "generate/camera_glue.h"
#include "generate/frame_steps.h"
#include "generate/quality.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "model/camera_record.h"
#include "model/key.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/start_tables.h"
#include "model/unit.h"
#include "report/report.h"
#include "runtime/formula.h"
#include "runtime/primitive.h"
#include "view/view_record.h"

#include <cmath>
#include <cstring>

namespace {

bool g_ready = false;
SD_UnitList* g_empty_queue = nullptr; // what the core shows when no host queue is current

// Gives null for a null handle, so callers can pass a handle on unchecked.
SD_UnitList* queue_of(const SV_PluginQueue* handle)
{
    return handle ? handle->queue : nullptr;
}

// Gives null unless the root's type code marks a camera; only then is its type record read as an
// SD_Camera.
SD_Camera* root_camera(SD_Struct* root)
{
    if (!root || root->type_code != SD_TYPE_CAMERA)
        return nullptr;
    return static_cast<SD_Camera*>(root->type_record);
}

// The parameter's node: the node of that name in key `key` of the first
// unit's first entity.
SD_Struct* key_node(SV_PluginQueue* handle, const char* node, int key)
{
    SD_Unit* unit = SD_unitlist_at(queue_of(handle), 0);
    SD_Entity* entity = unit ? SD_unit_first_entity(unit) : nullptr;
    // Each step runs only when the previous one gave something, so a missing unit, entity,
    // sequence, key or scene yields null.
    SD_Key* k = entity && entity->seq ? SD_keyseq_key_at(entity->seq, key) : nullptr;
    return k && k->scene && node ? SD_scene_find_node(k->scene, node) : nullptr;
}

// The access entry of that parameter when it is of the kind.
const SD_Access* access_of(SD_Struct* node, const char* param, int kind)
{
    if (!node || !param)
        return nullptr;
    const SD_Access* a = SD_mapping_find_access(node->mapping, param);
    // kind_mask is a bit mask: the entry passes when it shares any bit with kind.
    return a && (a->kind_mask & kind) ? a : nullptr;
}

// Writes a parameter of the key's node through the typed accessor of its
// kind: 1, or 0 when a step is missing or the entry is of another kind.
template <typename Value, typename Write>
int param_write(SV_PluginQueue* handle, const char* node, const char* param, int key, int kind,
                Value* (*address)(SD_Struct*, const SD_Access*), Write write)
{
    SD_Struct* n = key_node(handle, node, key);
    const SD_Access* a = access_of(n, param, kind);
    // The typed accessor may also give null, and then nothing is written.
    Value* v = a ? address(n, a) : nullptr;
    if (!v)
        return 0;
    write(*v);
    return 1;
}

// The core shows the empty queue again: nothing of a freed queue stays
// reachable from the state, the applied camera or the graph.
void show_empty_queue()
{
    svGlobalState* s = SD_global;
    SD_graph_clear_root();
    view_set_applied_camera(nullptr);
    view_set_camera_sequence(nullptr);
    s->queue = g_empty_queue;
    s->unit = nullptr;
    s->entity = nullptr;
    s->keySequence = nullptr;
    s->numberedUnit = nullptr;
    SD_set_scene(nullptr);
    // Ends with the empty list's first unit current, the same state SV_plugin_init leaves.
    SD_set_unit(SD_unitlist_at(g_empty_queue, 0));
}

} // namespace

int SV_plugin_init()
{
    // Load and update call this each time, so once set up it returns 1 at once without redoing
    // anything.
    if (g_ready)
        return 1;
    ViewSetNoWidgets(1);
    // The component records and the shape classes before the start tables,
    // which are made of them.
    SD_node_records_install();
    PrimitiveClassesInit();
    SD_tables_create();
    svGlobalState* s = SD_state_create();
    SD_draw_switch = 1;
    g_empty_queue = SD_unitlist_new();
    // On failure g_ready stays false, so the next call runs the whole set-up again, the installs
    // above included.
    if (!s || !g_empty_queue) {
        Report_out("can't create queue !!!\n");
        return 0;
    }
    s->queue = g_empty_queue;
    SD_set_unit(SD_unitlist_at(g_empty_queue, 0));
    SD_init(0);
    g_ready = true;
    return 1;
}

SV_PluginQueue* SV_plugin_load(const char* path)
{
    // Load sets the core up itself, so a host need not call init first.
    if (!SV_plugin_init() || !path)
        return nullptr;
    SD_UnitList* queue = queue_read(path);
    if (!queue)
        return nullptr;
    // The handle holds the queue, and SV_plugin_free releases both.
    return new SV_PluginQueue {queue};
}

void SV_plugin_free(SV_PluginQueue* handle)
{
    if (!handle)
        return;
    // The core is switched to the empty list only when it shows this very queue; any other current
    // queue is left alone.
    if (g_ready && handle->queue && SD_global && SD_global->queue == handle->queue)
        show_empty_queue();
    SD_unitlist_free(handle->queue);
    delete handle;
}

void SV_plugin_update(const SV_PluginFrame* request, SV_PluginQueue* handle)
{
    SD_UnitList* queue = queue_of(handle);
    if (!request || !queue || !SV_plugin_init())
        return;
    svGlobalState* s = SD_global;
    // The units receive units_time before the queue becomes current, while ftime goes on to the
    // frame step.
    SD_unitlist_apply(queue, request->units_time);
    const float ftime = request->ftime;
    s->queue = queue;
    SD_Unit* unit = SD_unitlist_at(queue, 0);
    // For an empty queue, time 0 still marks and runs a frame; any other time reports an error and
    // draws nothing.
    if (!unit) {
        if (ftime == 0.0f) { // an empty animation still shows a frame
            SD_mark_changed();
            SD_frame_run();
        } else {
            Report_err("error setting unit !!!\n");
        }
        return;
    }
    // The current unit is set and the queue reinterpolated before the frame step, which reads
    // s->queue as set above.
    SD_set_unit(unit);
    queue_reinterpolate();
    SV_plugin_frame_update(ftime);
}

void SV_plugin_frame_update(float t)
{
    svGlobalState* s = SD_global;
    // Works on whatever queue is global, so it can run alone after an update has set s->queue.
    if (!s || !s->queue)
        return;
    SD_plugin_camera = 1;
    s->queueMode = 1;
    s->busy = 0;
    view_set_camera_sequence(nullptr);
    SD_mark_changed();
    SD_frame_update();
    // samples gathers, from each unit entered, the count used below to turn t into a frame number.
    int samples = 0;
    for (int i = 0; i < s->queue->count; ++i) {
        SD_Unit* u = s->queue->units[i];
        int unset = -1;
        // Units that svQueueUnitEnter refuses are passed over; unset stays -1 unless a frame could
        // not be prepared, which is reported, but the unit is still applied.
        if (!svQueueUnitEnter(u, t, &samples, &unset))
            continue;
        if (unset >= 0)
            Report_out("SV_plugin_frame_update() error preparing frame %d\n", unset);
        // Before each unit is applied, the view receives the root's camera (null when the root is
        // no camera) and useCamera takes the unit's animate-camera flag.
        view_camera_changed_hook(root_camera(s->root));
        s->useCamera = (u->flags & SD_UNIT_ANIMATE_CAMERA) != 0;
        SD_frame_apply();
    }
    // The frame is t scaled over samples - 1 and floored: t = 0.5 with 11 samples gives frame 5;
    // with no samples it is 0.
    SF_frame = samples > 0 ? std::floor(static_cast<double>(t) * (samples - 1)) : 0.0;
    SF_time = t;
    SD_frame_draw();
}

void SV_plugin_clear()
{
    SD_graph_clear_root();
}

SV_PluginExport* SV_plugin_export_new()
{
    ExportDesc* desc = ExportDescNew();
    if (!desc)
        return nullptr;
    // Factor 1 and value 0 are defaults that SV_plugin_export_set can replace.
    return new SV_PluginExport {desc, 1.0f, 0};
}

void SV_plugin_export_free(SV_PluginExport* handle)
{
    if (!handle)
        return;
    ExportDescFree(handle->desc);
    delete handle;
}

void SV_plugin_export_flags(SV_PluginExport* handle, int kind, int value)
{
    if (handle)
        ExportDescSetFlags(handle->desc, kind, static_cast<uint32_t>(value));
}

int SV_plugin_export_set(SV_PluginExport* handle, int option, int32_t value)
{
    if (!handle)
        return 0;
    float bits = 0.0f;
    // The int32's bits are copied into a float, so the FLOAT and REAL options take a float's bit
    // pattern in value, while INT takes value as the integer itself.
    std::memcpy(&bits, &value, sizeof bits);
    switch (option) {
    case SV_EXPORT_OPTION_INT: handle->value = value; return 1;
    case SV_EXPORT_OPTION_FLOAT: handle->factor = bits; return 1;
    // REAL goes straight to the descriptor under its own option code; INT and FLOAT only change
    // the handle's fields.
    case SV_EXPORT_OPTION_REAL: ExportDescSetReal(handle->desc, SV_EXPORT_OPTION_REAL, bits); return 1;
    default: return 0;
    }
}

void SV_plugin_export_callback(SV_PluginExport* handle, int kind, void (*fn)())
{
    if (handle)
        ExportDescSetCallback(handle->desc, kind, fn);
}

int SV_plugin_export_run(SV_PluginExport* handle)
{
    // Needs rootBase, the graph an earlier update built; without it 0 is returned and the
    // descriptor is left alone.
    if (!handle || !SD_global || !SD_global->rootBase)
        return 0;
    return ExportRun(handle->desc, SD_global->rootBase);
}

int SV_plugin_set_float(SV_PluginQueue* handle, const char* node, const char* param, int key, float value)
{
    // For example, set_float(h, "n", "p", 2, 0.5) writes 0.5 into parameter p of node n in key 2,
    // but only if p's access kind includes FVALUE.
    return param_write(handle, node, param, key, SD_ACCESS_KIND_FVALUE, SD_access_fvalue_addr,
                       [value](FValue& v) { v.value = value; });
}

int SV_plugin_set_int(SV_PluginQueue* handle, const char* node, const char* param, int key, int value)
{
    return param_write(handle, node, param, key, SD_ACCESS_KIND_IVALUE, SD_access_ivalue_addr,
                       [value](IValue& v) { v.value = value; });
}

int SV_plugin_set_range(SV_PluginQueue* handle, const char* node, const char* param, int key, float begin,
                        float end)
{
    // Both ends are written in one step, and only when the entry is of the range kind.
    return param_write(handle, node, param, key, SD_ACCESS_KIND_RANGE, SD_access_range_addr, [begin, end](Range& r) {
        r.begin = begin;
        r.end = end;
    });
}

void SV_plugin_set_frames(SV_PluginQueue* handle, int frames)
{
    SD_UnitList* queue = queue_of(handle);
    if (!queue)
        return;
    // Frames is set on the queue and on the key sequence of each unit's first entity; units
    // without an entity or sequence keep their own count.
    queue->frames.value = frames;
    for (int i = 0; i < queue->count; ++i) {
        SD_Unit* u = queue->units[i];
        SD_Entity* e = u ? SD_unit_first_entity(u) : nullptr;
        if (e && e->seq)
            e->seq->frames.value = frames;
    }
}

int SV_plugin_frames(const SV_PluginQueue* handle)
{
    const SD_UnitList* queue = queue_of(handle);
    return queue ? queue->frames.value : 1;
}
