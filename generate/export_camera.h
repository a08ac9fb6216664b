#pragma once
// The exporter cameras: the camera a renderer-oriented writer puts into its
// file. Before a writer runs, an export entry point makes one camera object
// of the writer's class below the Plug object of the state record, filled
// from a Camera record; writers find it in the graph by its class path
// ("Base|AG|GFX|CM|Kamera|..."). Right after the writer, the Plug object's
// children are destroyed again, so a camera lives for one export only.
//
// Every exporter camera is a CM object (kind GFX | CM) whose camera block
// follows the CM part; the subclasses keep their image size and the view
// matrix after it.
#include "runtime/object.h"
#include "runtime/placement.h"

#include <cstdint>

struct SD_Camera;

// Flag bits of the camera block.
enum : uint16_t {
    KAMERA_EYE_WORLD = 0x01,    // the eye point is in world coordinates
    KAMERA_LOOK_AT = 0x02,      // view direction = look-at point - eye
    KAMERA_VIEW_WORLD = 0x04,   // the view vector is in world coordinates
    KAMERA_FOOT_WORLD = 0x08,   // the foot vector is in world coordinates
    KAMERA_DUMP = 0x10,         // every camera pass skips it
    KAMERA_POV_MATRIX = 0x20,   // the POV-Ray matrix camera
};

// The camera block; KameraInitFromAncestor copies it as a whole.
struct Kamera {
    float eye[3];
    float look_at[3];
    float view[3];
    float foot[3]; // from the head to the feet: up is its negation
    float focal;
    float shift_right;
    float shift_up;
    float aspect;
    uint16_t flags;
};

struct KameraObject {
    CMObject cm;
    Kamera kamera;
};

// What the entry points hand to a camera class; the class frees it.
struct SD_KameraParams {
    SD_Camera* camera; // may be null: the defaults stay
    int width;
    int height;
};

struct RayShadeKameraObject {
    KameraObject k;
    int32_t width;
    int32_t height;
    SD_KameraParams params;
};

struct PovRayKameraObject {
    KameraObject k;
    int32_t width;
    int32_t height;
    float matrix[16]; // the view's matrix
    SD_KameraParams params;
};

struct ShadeKameraObject {
    KameraObject k;
    SD_KameraParams params;
};

struct KORUKameraObject {
    KameraObject k;
    SD_Camera* camera;
};

Kamera* KameraGet(cro_object* camera); // NULL unless the class path has "Kamera"

// Setters take doubles, store floats and return the camera.
cro_object* KameraInit(cro_object* camera);
cro_object* KameraSetFlags(cro_object* camera, int bits);
cro_object* KameraClearFlags(cro_object* camera, int bits);
cro_object* KameraSetEyepoint(cro_object* camera, double x, double y, double z);
cro_object* KameraSetLookAt(cro_object* camera, double x, double y, double z);
cro_object* KameraSetViewVector(cro_object* camera, double x, double y, double z);
cro_object* KameraSetFootVector(cro_object* camera, double x, double y, double z);
cro_object* KameraSetFocalLength(cro_object* camera, double length);
cro_object* KameraSetShift(cro_object* camera, double right, double up);
cro_object* KameraSetAspect(cro_object* camera, double aspect);
cro_object* RSKameraSetImageSize(cro_object* camera, int width, int height);
cro_object* POVKameraSetImageSize(cro_object* camera, int width, int height);
// The camera block of the nearest ancestor whose class path has that
// component; the KameraInit defaults when there is none.
cro_object* KameraInitFromAncestor(cro_object* camera, const char* name);

// The four classes; the parameter block is an SD_KameraParams (the KORU
// camera reads only its record).
int RayShadeKamera(cro_object* obj, int value, cro_object* parent, void* param);
int PovRayKamera(cro_object* obj, int value, cro_object* parent, void* param);
int ShadeKamera(cro_object* obj, int value, cro_object* parent, void* param);
int KORUKamera(cro_object* obj, int value, cro_object* parent, void* param);
SD_KameraParams* SD_kamera_export_params_new(SD_Camera* camera, int width, int height);

// The bracket of every entry point with a camera: the Root camera record
// (view_root_params) into a new camera of class cls below the Plug object;
// NULL (and nothing made) without a start object. Then the Plug object's
// children destroyed.
cro_object* SD_export_camera_begin(cro_class_fn cls, int width, int height);
// The same over a given Camera record, which must outlive the camera (the
// KORU camera keeps pointing at it): free it after SD_export_camera_end.
cro_object* SD_export_camera_begin_with(cro_class_fn cls, SD_Camera* record, int width, int height);
void SD_export_camera_end();

// The entry points that export what the interactive view shows rather than
// the stored Root camera take their camera from a record made here: a new
// Camera record holding the view's eye frame (view_camera_fetch) and, as
// Zoom, the view's distance (view_distance); with root_zoom (the KORU
// camera) the Zoom of the Root camera record instead. Prints "can't create
// kamera !!!" and answers NULL when no record can be made. Free it with
// SD_camera_free.
SD_Camera* SD_export_view_camera_new(int root_zoom);

// One export with the view's camera: the record above, a camera of class cls
// made from it below the Plug object (none when cls is NULL), body run with
// the start object, then the camera and the record gone again. Answers 0
// without a start object or record (body not run), else what body answers.
// The root form does the same with the Root camera record (view_root_params).
typedef int (*SD_ExportBody)(cro_object* start, void* data);
int SD_export_view_camera_run(cro_class_fn cls, int width, int height, SD_ExportBody body, void* data);
int SD_export_root_camera_run(cro_class_fn cls, int width, int height, SD_ExportBody body, void* data);
template <typename F>
int SD_export_view_camera_run(cro_class_fn cls, int width, int height, F&& body)
{
    return SD_export_view_camera_run(
        cls, width, height, [](cro_object* start, void* data) { return (*static_cast<F*>(data))(start) ? 1 : 0; },
        &body);
}
template <typename F>
int SD_export_root_camera_run(cro_class_fn cls, int width, int height, F&& body)
{
    return SD_export_root_camera_run(
        cls, width, height, [](cro_object* start, void* data) { return (*static_cast<F*>(data))(start) ? 1 : 0; },
        &body);
}

// Builds the OBJ export's camera and destroys it again: 1, or 0 without a
// start object. The path is not opened. The _view form builds it from the
// view's camera.
int SD_export_build_only(const char* path, int width, int height);
int SD_export_build_only_view(const char* path, int width, int height);

// Where a camera looks, as the camera writers derive it from the block and
// the camera's world matrix: eye, unit view and foot directions (a vector
// shorter than 1e-7 stays as it is), up = -foot, and the look point at half
// the focal length along the view.
struct KameraFrame {
    float eye[3];
    float view[3];
    float foot[3];
    float up[3];
    float look[3];
};
void KameraDerive(cro_object* camera, KameraFrame* out);
