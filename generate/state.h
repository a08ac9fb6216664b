#pragma once
// The core's run state: one record (svGlobalState) reached through SD_global,
// which SD_state_create sets once and nothing frees. It holds the current
// selection (scene, model, Root node, queue, unit, entity, key sequence),
// the graph objects made once at start-up (start object, registry root,
// RootBase, Plug, the view object), the run options and the flags through
// which a rebuild tells the post-build pass and the view what the new graph
// contains. None of its pointers own what they point to.
//
// Beside the record stand the change flags: global words, each 0 or 1, all
// 1 when the program starts. The facade, the frame steps and the main
// window's timer tie themselves together through them.
//
// Options have a static default that SD_state_create copies into the
// record; a setter writes the static and, once the record exists, its field;
// a getter reads the field, or the static before the record exists.
#include <cstdint>
#include <cstdio>

struct cro_object;
struct GLKamera;
struct SD_Struct;
struct SD_StructTable;
struct SD_Scene;
struct SD_UnitList;
struct SD_Unit;
struct SD_Entity;
struct SD_KeySequence;
class QWidget;

struct svGlobalState {
    SD_Struct* root;        // the current scene's node "Root"
    SD_StructTable* model;  // the current scene's model
    SD_Scene* scene;        // the current scene (a key's snapshot)
    SD_UnitList* queue;     // the open animation
    SD_Unit* unit;
    SD_Entity* entity;
    SD_KeySequence* keySequence;
    SD_Unit* numberedUnit;  // chosen by SD_select_unit_number
    GLKamera* view;         // the interactive view object, once created
    cro_object* start;      // Base|Start, root of the whole graph
    cro_object* registryRoot;
    cro_object* rootBase;   // Base|Root|RootBase: the model's graph is built below it
    cro_object* plug;       // Base|Plug: the exporter cameras are built below it
    int directDraw;         // DrawTree instead of DrawTreeSorted; no command sets it
    int viewParam;          // handed to the view object at creation
    int collisionEvents;
    int collisionTest;      // no command sets it
    int puppetDraw;
    int puppetMode;
    int figureHooks;
    int behaviourMode;
    int autofitMode;
    int figure;
    int showTextures;
    int transparencyForced;
    int pruneFlag;
    int showCameraPath;
    int showCameraViews;
    int highlightSelection;
    int puppetVisible;
    int gestureGrid;
    int secondPuppet;
    int puppetTexture;
    int viewFlag29;         // mirrored into view display bit 0x20000000
    int viewFlag26;         // mirrored into view display bit 0x4000000
    int brushConstant;      // a Camera node asked for it; view bit 0x8000000
    int useModelQuality;
    int sceneLights;
    int viewMode2;
    int viewMode1;
    int transparencyAllowed;
    // Kind-present flags: set while building, cleared by SD_graph_begin.
    int metaMeshPresent;
    int ffdPresent;
    int deformPointsPresent;
    int worldPresent;
    int treePass;
    int instancePresent;
    int boundingVolumes;
    int behaviour;          // behaviour mode of the frame update; no command sets it
    int mutationDisplay;    // the Setting branch of the rebuild; no command sets it
    int lightsPresent;
    int transparencyPresent;
    int texturesPresent;    // view bit 0x200000
    int puppet;
    int triggerDisplay;
    int queueMode;
    int busy;
    int useCamera;
    int fitRequest;
    int fitMode;            // 0 centre, 1 centre with wrap, else fit all
    int viewFlag22;         // view bit 0x400000
    int modelMaterials;
    float quality;          // current quality factor
    int frameIndex;         // texture index of the Subworld mode (a power of two)
    int unitMethod;
    float unitFactor;
    int unitTrigger;
    int unitMethod2;
    float unitFactor2;
    int unitStep;
    int settingMethod;      // the current Setting object's mutation settings
    float settingFactor;
    int settingTrigger;
    int toggle;
    int unitCount;
    int unitNumber;
    int unitPosition;
    int unitBits;
    int unitSteps;
};

// The record, or null before SD_state_create.
extern svGlobalState* SD_global;

// Change flags.
extern int SD_flag_rebuild;       // rebuild the graph on the next frame
extern int SD_flag_redraw;        // the graph is new and must be drawn
extern int SD_flag_material_pass; // bind materials again without a rebuild
extern int SD_flag_camera_apply;  // apply the Root camera on the next work step
extern int SD_flag_frames_stale;  // the queue's frames must be prepared again
extern int SD_flag_reinterpolate; // the key sequences must be re-interpolated
extern int SD_flag_structure;     // the model's structure changed

// Start-up. SD_state_create makes the record once (later calls keep it).
svGlobalState* SD_state_create();
// Start object, registry, first frame; the argument is not read.
void SD_init(int windows);
// Registers Qt's JPEG reader and writer: 1 when the plugin answers for both.
int SD_init_jpeg_io();
void SD_noop();

// Selection chain: each step makes its argument current and goes on down.
void SD_set_scene(SD_Scene* scene);
int SD_set_keyseq(SD_KeySequence* sequence);
int SD_set_entity(SD_Entity* entity);
void SD_set_unit(SD_Unit* unit);

int SD_mark_changed();
void SD_random_seed(int n); // n plus the seed offset
void SD_set_seed_offset(int n);
void SD_select_unit_number(int n);
void SD_poly_counts(int* size, int* objects, int* triangles, int* drawn);
double SD_distance_weight(double d);
cro_object* SD_obj_set_flags(cro_object* obj, int bits);
void SD_write_mesh_slices(const char* path);
void SD_registration_apply();
void SD_registration_hook_call(int n);
// The registration-active flag: a DynRef node was registered in this rebuild.
extern int SD_registration_active;

// Clocks. The process clock in hundredths is runtime/clock.h's
// SD_clock_centis; times of day there too (SD_daytime_diff, SD_centis_print).
// Hundredths of a second since the previous updating call (1.0 at the
// first); a gap above one second keeps the previous value.
double SD_frame_meter(int update);
void SD_frame_meter_reset(); // for tests: the next call starts the meter again

// Frame statistics: hundredths of a second.
struct SD_FrameStats {
    int start;
    int frame;
    int build;
    int draw;
    int totalFrame;
    int totalBuild;
    int totalDraw;
    int16_t frames;
};
extern SD_FrameStats SD_frame_stats;
extern int SD_frame_start;     // start of the frame being timed
extern int SD_frame_timing;    // frame timing on
void SD_timing_start(SD_FrameStats* stats);
extern double SD_fit_blend;    // 0.02; the facade's Fit uses 1.0 for one frame
extern int SD_draw_switch;     // 1

// Options.
int SD_option_autofit();
int SD_option_puppet_mode();
int SD_option_camera_range();
int SD_option_figure();
int SD_option_gesture_grid();
int SD_option_second_puppet();
int SD_option_puppet_texture();
int SD_option_puppet();
int SD_option_puppet_resolution();
int SD_option_sound();
int SD_option_name_length();
void SD_option_set_figure_hooks(int on);
void SD_option_set_autofit(int on);
void SD_option_set_puppet_draw(int on);
void SD_option_set_puppet_mode(int on);
void SD_option_set_behaviour(int on);
void SD_option_set_camera_range(int n);
void SD_option_set_figure(int on);
void SD_option_set_puppet_visible(int on);
void SD_option_set_gesture_grid(int on);
void SD_option_set_second_puppet(int on);
void SD_option_set_puppet_texture(int on);
void SD_option_set_puppet(int on);
void SD_option_set_view_flag29(int on);
void SD_option_set_puppet_resolution(int n);
void SD_option_set_sound(int on);
void SD_option_set_name(const char* name);
void SD_option_set_windows(int on);
void SD_option_set_draw(int on);
// The video preset: a number and a name that the view object applies.
void SD_set_view_preset(int number, const char* name);
const char* SD_view_preset_name();
void SD_set_view_user_hook(int hook);

// View forwarders: nothing without a view unless said.
QWidget* SD_view_widget();
void SD_view_set_widget(QWidget* widget); // the parent the view object takes
QWidget* SD_view_parent_widget();
void SD_view_open_window();
void SD_view_close_window();
int SD_view_window_open();
int SD_view_save_ppm(const char* path); // 0 without a view
int SD_view_save_pal(const char* path); // 0 without a view
int SD_view_mouse_mode();
void SD_view_enable_light3(int on);
void SD_view_request_update();
void SD_view_set_snapshot_format(int format);
int SD_view_snapshot_format(); // 2 without a view
void SD_view_set_grid_spacing(double spacing);
void SD_view_set_grid_size(double size);
void SD_view_set_grid_origin(const float* xyz);
// Mode 0, 1 or 2 selects bit 1, 2 or 4; any other mode is the mask itself.
void SD_view_set_light_bits(int mode, int on);
void SD_view_set_preset_number(int n);
void SD_view_set_video_preset(const char* name);
// 1: viewMode1 on, viewMode2 off; 2: the reverse; else both off.
void SD_set_view_mode(int mode);
