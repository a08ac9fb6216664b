#pragma once
// Plain functions through which a host application drives the core without
// the modeller's windows: initialise once, load an animation file into a
// handle, update the scene for a time, set parameter values of a key by
// node and parameter name, and run an export through an export descriptor
// whose callbacks the host gives.
//
// Handles belong to the host, which frees them with the free functions; a
// null or empty handle is refused (nothing happens, or 0). The core is set
// up on first use and never torn down. Freeing the queue the core is
// showing leaves it showing an empty scene.
#include <cstdint>

struct ExportDesc;
struct SD_UnitList;

struct SV_PluginQueue {
    SD_UnitList* queue;
};

// What an update asks for: the time handed to the units (units_time) and
// the animation time 0..1 (ftime).
struct SV_PluginFrame {
    float reserved[2];
    float units_time;
    float ftime;
};

struct SV_PluginExport {
    ExportDesc* desc;
    float factor; // 1.0 at creation
    int value;    // 0 at creation
};

// Options of SV_plugin_export_set.
enum {
    SV_EXPORT_OPTION_INT = 1,
    SV_EXPORT_OPTION_FLOAT = 2, // the value's bits are the float
    SV_EXPORT_OPTION_REAL = 0x200000,
};

// 1, or 0 after "can't create queue !!!"; later calls return 1 at once.
int SV_plugin_init();
// The animation file in a new handle; null for a null path or a file that
// cannot be read.
SV_PluginQueue* SV_plugin_load(const char* path);
void SV_plugin_free(SV_PluginQueue* handle);
// Builds the scene of the handle's queue at the request's time.
void SV_plugin_update(const SV_PluginFrame* request, SV_PluginQueue* handle);
// The frame step of an update: every Active unit whose span holds t is
// built into the graph, then the frame is drawn.
void SV_plugin_frame_update(float t);
// Destroys the graph below the model's root.
void SV_plugin_clear();

SV_PluginExport* SV_plugin_export_new();
void SV_plugin_export_free(SV_PluginExport* handle);
void SV_plugin_export_flags(SV_PluginExport* handle, int kind, int value);
// 1 for a known option, else 0 (also for a null handle).
int SV_plugin_export_set(SV_PluginExport* handle, int option, int32_t value);
void SV_plugin_export_callback(SV_PluginExport* handle, int kind, void (*fn)());
// Runs the export over the whole graph: 1, or 0 without a graph or descriptor.
int SV_plugin_export_run(SV_PluginExport* handle);

// Writes a parameter of the node of that name in key `key` of the first
// unit's first entity: 1, or 0 when a step is missing or the parameter is
// of another kind.
int SV_plugin_set_float(SV_PluginQueue* handle, const char* node, const char* param, int key, float value);
int SV_plugin_set_int(SV_PluginQueue* handle, const char* node, const char* param, int key, int value);
int SV_plugin_set_range(SV_PluginQueue* handle, const char* node, const char* param, int key, float begin,
                        float end);
void SV_plugin_set_frames(SV_PluginQueue* handle, int frames);
// The queue's Frames; 1 for an empty handle.
int SV_plugin_frames(const SV_PluginQueue* handle);
