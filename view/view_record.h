#pragma once
// GLKamera: a view of the scene as a scene-graph object. Its record carries
// the camera (the object's own matrix is the view rotation, plus a camera
// and a pivot offset), the projection and its parameters, the display
// options, the mouse and key state, the hooks through which other modules
// take part in navigation and drawing, the link to its widget, a display
// preset and a ground grid.
//
// Life: a subclass's class function (class path "Base|AG|GFX|CM|GLKamera|...")
// runs KameraBaseInit, which fills every default and creates the preset and
// the grid; the subclass installs KameraDestroy as destroy callback, which
// frees them and the title copy with the record. Setters take a view that
// exists; a setter that requests a redraw sets VIEW_REDRAW_REQUESTED and
// never draws. Setters marked "and sub-views" also set every linked sub-view.
//
// Process-wide state of the view module: the current camera, the window
// view, the last initialised view, the mouse binding scheme, the key mode,
// the option word mirror and the no-widgets flag. ViewModuleReset puts them
// back to their start values; a destroyed view is forgotten by all three
// view pointers.
#include "runtime/object.h"

#include <cstdint>

struct GFX_ext;
struct CM_ext;
class QWidget;

// redraw_flags
enum : uint16_t {
    VIEW_REDRAW_REQUESTED = 0x1,
    VIEW_CHANGED = 0x2,
    VIEW_REDRAW_AFTER_UPDATE = 0x4,
    VIEW_TRANSPARENCY_CHANGED = 0x80,
    VIEW_REDRAW_FORCED = 0x400,
};

// display_flags: what the drawing shows.
enum : uint32_t {
    VIEW_SHOW_POINTS = 0x1,
    VIEW_SHOW_EDGES = 0x2,
    VIEW_SHOW_FACES = 0x4,
    VIEW_SHOW_NORMALS = 0x8,
    VIEW_SHOW_SKELETON = 0x10,
    VIEW_SHOW_PATHS = 0x20,
    VIEW_SHOW_FRAMES = 0x40,
    VIEW_MASK_MODE = 0x80,
    VIEW_SHADE_FLAT = 0x100,
    VIEW_SHADE_SMOOTH = 0x200,
    VIEW_SHOW_BALLS = 0x400,
    VIEW_SHOW_BALLS_SMALL = 0x800,
    VIEW_SHOW_ATTRACTORS = 0x1000,
    VIEW_SHOW_LIGHTS = 0x4000,
    VIEW_SHOW_TEXTURES = 0x200000,
    VIEW_CULLING = 0x400000,
    VIEW_TREE_PASS = 0x40000000,
    VIEW_CULL_EYE_FRUSTUM = 0x80000000,
    VIEW_DISPLAY_DEFAULT = 0x280204,
};

// buttons
enum : uint16_t { VIEW_BUTTON_LEFT = 1, VIEW_BUTTON_MIDDLE = 2, VIEW_BUTTON_RIGHT = 4 };

// axis_lock
enum : int32_t { VIEW_LOCK_X = 1, VIEW_LOCK_Y = 2, VIEW_LOCK_Z = 4 };

// option_bits
enum : int32_t { VIEW_OPTION_TURNTABLE = 0x400 };

// shift_key: held, then locked to the first direction of the drag.
enum : uint8_t { VIEW_SHIFT_HELD = 1, VIEW_SHIFT_LOCK_X = 2, VIEW_SHIFT_LOCK_Y = 4 };

// alt_bits
enum : uint8_t { VIEW_ALT_HELD = 1, VIEW_ALT_SECOND = 2, VIEW_ALT_PIVOT = 4 };

// Display preset. Scales are stored as reciprocals of the values given.
struct ViewPreset {
    char name[200];
    uint32_t background; // red bits 0-7, green 8-15, blue 16-23, alpha 24-31
    int32_t number;
    float scale[2];
    float offset[2];
    float scale2[2];
    float offset2[2];
};

// Ground grid. planes: 1 the plane of axes 1 and 2, 2 of axes 0 and 2,
// 4 of axes 0 and 1; other bits are kept by ViewSetGridPlanes.
struct ViewGrid {
    float size;
    float spacing;
    float origin[3];
    uint16_t planes;
};
constexpr uint16_t VIEW_GRID_PLANES = 0x7;

typedef int (*ViewEnableHook)();
typedef void (*ViewQuitHook)();
typedef void (*ViewManipulateHook)(float* transform, int code); // transform: 4x4
typedef void (*ViewPivotHook)(float* out);                      // out: rotation centre
typedef void (*ViewOverlayHook)();
typedef void* (*ViewSceneHook)();
// The renderer camera's environment: step 0 names the scene text to read
// (null for none), step 1 reports the read and the render.
typedef const char* (*ViewEnvironmentHook)(int step);

struct GLKamera {
    cro_object base; // base.matrix is the view matrix: the view rotation
    GFX_ext* gfx;    // mixins of kind GFX and CM
    CM_ext* cm;

    void (*draw_callback)(cro_object*); // per-frame draw step
    float projection[16];
    float camera_offset[3]; // y is the viewing distance (the camera looks along +y)
    float pivot_offset[3];  // the point the view turns about
    uint32_t display_flags;
    int32_t mode_flags;
    int32_t show_axes;
    int32_t gl_ready;
    int32_t light_mask; // bit n-1 for light n
    float default_distance;
    int32_t mouse_mode; // last button event: 1 left, 2 middle, 3 right
    uint16_t redraw_flags;
    uint16_t buttons;
    uint16_t middle_down;
    uint16_t left_down;
    uint16_t scale_drag; // an Alt drag scales instead of moving
    int32_t mouse_x;
    int32_t mouse_dx;
    int32_t mouse_y; // counted from the bottom: height - y - 1
    int32_t mouse_dy;
    uint8_t control_key;
    uint8_t shift_key;
    uint8_t alt_bits;
    uint16_t width;
    uint16_t height;
    uint16_t lights_off;
    uint16_t keep_aspect;
    uint16_t short_param;
    int32_t option_bits;
    int32_t axis_lock;
    int32_t requested_width;
    int32_t requested_height;
    float viewport[4]; // fractions x0, y0, x1, y1 of the window
    float viewport_ratio;
    int32_t partial_viewport;
    uint16_t snapshot_format;
    uint16_t fixed_width;
    uint16_t fixed_height;
    uint16_t fixed_size_on;
    uint16_t aux_index;
    float focal; // half vertical field of view = focal * 0.05 degrees
    float aspect;
    float zoom;
    float near_clip;
    float far_clip;
    float shift_x;
    float shift_y;
    int32_t stored_word;
    uint16_t stored_half;
    float stereo[4]; // [1] eye separation; [1..3] enter the eye projection
    uint16_t stereo_mode;
    int32_t shade_params[4]; // render window of the renderer camera set-up
    float tile_x;
    float tile_y;
    int32_t tile_count;

    ViewEnableHook enable_hook;
    ViewQuitHook quit_hook;
    ViewManipulateHook manipulate_hook;
    ViewPivotHook pivot_hook;
    ViewOverlayHook overlay_hook;
    int32_t hook_value;
    int32_t hook_value_b;
    int32_t hook_value_d;
    int32_t idle_value;
    int32_t hook_value_a;
    void* component_hook;
    void* hook_pointer_c;
    ViewSceneHook scene_hook;
    ViewEnvironmentHook environment_hook;

    const char* caption; // not copied
    uint16_t transparency_mode; // 0, 1 blended, 32 and 64 depth-sorted
    QWidget* widget;
    QWidget* parent_widget;
    char* title; // owned copy
    int32_t aux_mode;
    float fit_factor;
    GLKamera* sub_views[4];
    GLKamera* preset_view;
    float screen_distance;
    float spare_matrix[16];
    float eye_positions[3][3];
    uint16_t eye_index; // 0 none, 1 left, 2 right
    uint8_t window_flags; // bit 1: no window border
    uint16_t flip_vertical;
    int32_t view_number; // 1, 2, 3 select side views
    uint16_t stored_halves[3];
    float min_distance;
    ViewPreset* preset; // owned
    ViewGrid* grid;     // owned
};

// Creation and destruction
void KameraBaseInit(GLKamera* view);
void ViewInitDefaults(GLKamera* view);
void KameraDestroy(cro_object* obj); // destroy callback of the subclasses

// Process-wide state
void ViewModuleReset();
GLKamera* ViewCurrentCamera();
void ViewSetCurrentCamera(GLKamera* view);
GLKamera* ViewWindowView();
void ViewSetWindowView(GLKamera* view);
GLKamera* ViewLastInitialised();
void ViewSetMouseScheme(GLKamera* view, int scheme);
int ViewGetMouseScheme();
void ViewSetKeyMode(GLKamera* view, int mode);
int ViewGetKeyMode();
void ViewSetOptionBits(GLKamera* view, int bits);
void ViewClearOptionBits(GLKamera* view, int bits);
int ViewGetOptionBits(); // the mirror
void ViewSetNoWidgets(int flag);
int ViewGetNoWidgets();

// Size, window and modes
void ViewSetSize(GLKamera* view, int w, int h);
void ViewGetSize(const GLKamera* view, int* w, int* h);
void ViewSetPosition(GLKamera* view, int x, int y);
void ViewResizeWidget(GLKamera* view, int w, int h); // nothing without a widget or with no-widgets set
void ViewSetViewportFractions(GLKamera* view, double x0, double x1, double y0, double y1);
void ViewSetBorder(GLKamera* view, int on);
void ViewSetParentWidget(GLKamera* view, QWidget* parent);
void ViewSetModeFlags(GLKamera* view, int bits);
void ViewClearModeFlags(GLKamera* view, int bits);
void ViewSetModeBit(GLKamera* view, int on);
int ViewSetTransparencyFlag(GLKamera* view);
void ViewSetCaption(GLKamera* view, const char* text);
void ViewSetTitle(GLKamera* view, const char* text);
void ViewSetAuxMode(GLKamera* view, int n);
void ViewSetAuxIndex(GLKamera* view, int n);
void ViewSetTileCount(GLKamera* view, int n);
void ViewSetFixedSizePAL(GLKamera* view);
void ViewSetFixedSize(GLKamera* view, int w, int h);
void ViewSetSnapshotFormat(GLKamera* view, int format);
int ViewGetSnapshotFormat(const GLKamera* view);
void ViewSetLightsOff(GLKamera* view, int n); // and sub-views
void ViewSetFitFactor(GLKamera* view, double factor);
void ViewSetMinDistance(GLKamera* view, double d);
void ViewSetAspectLock(GLKamera* view, int on);
int ViewGetMouseMode(const GLKamera* view);
void ViewEnableLight(GLKamera* view, int n);
void ViewDisableLight(GLKamera* view, int n);
void ViewSetInt372(GLKamera* view, int n);
void ViewSetTransparencyMode(GLKamera* view, int flags); // and sub-views
void ViewSetWindowFlag(GLKamera* view, int on);
void ViewToggleLockAxis(GLKamera* view, int axis);
int ViewGetLockAxis(const GLKamera* view);
void ViewSetDistance(GLKamera* view, double d);
double ViewGetDistance(const GLKamera* view);
double ViewGetFieldOfView(const GLKamera* view); // degrees

// Preset
void ViewSetVideoPreset(GLKamera* view, const char* name);
void ViewSetPresetNumber(GLKamera* view, int n);
void ViewSetPresetScale(GLKamera* view, double a, double b);
void ViewSetPresetScale2(GLKamera* view, double a, double b);
void ViewSetPresetOffset(GLKamera* view, double a, double b);
void ViewSetPresetOffset2(GLKamera* view, double a, double b);
void ViewSetBackgroundColor(GLKamera* view, uint32_t rgba); // and sub-views
uint32_t ViewGetBackgroundColor(const GLKamera* view);

// Grid
void ViewSetGridSize(GLKamera* view, double size);
void ViewSetGridSpacing(GLKamera* view, double spacing);
void ViewSetGridOrigin(GLKamera* view, const float* xyz);
void ViewSetGridPlanes(GLKamera* view, int bits);

// Hooks
void ViewSetOverlayHook(GLKamera* view, ViewOverlayHook hook);       // and sub-views
void ViewSetManipulateHook(GLKamera* view, ViewManipulateHook hook); // and sub-views
void ViewSetPivotHook(GLKamera* view, ViewPivotHook hook);           // and sub-views
void ViewSetComponentHook(GLKamera* view, void* hook);               // and sub-views
void ViewSetHookValue(GLKamera* view, int v);                        // and sub-views
void ViewSetUserHookA(GLKamera* view, int v);                        // and sub-views
void ViewSetUserHookB(GLKamera* view, int v);                        // and sub-views
void ViewSetIdleHook(GLKamera* view, int v);                         // and sub-views
void ViewSetUserHookC(GLKamera* view, void* p);
void ViewSetUserHookD(GLKamera* view, int v);
void ViewSetEnableHook(GLKamera* view, ViewEnableHook hook);
void ViewSetSceneHook(GLKamera* view, ViewSceneHook hook);
void ViewSetQuitHook(GLKamera* view, ViewQuitHook hook);
void ViewSetEnvironmentHook(GLKamera* view, ViewEnvironmentHook hook);
