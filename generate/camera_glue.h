#pragma once
// The Camera component and the glue between Camera records and the
// interactive view of the state record: applying a record to the view,
// storing the view into a record, the eye frame the exporter cameras take,
// the background colour, the view's manipulation hooks and a few
// forwarders. Every operation that touches the view does nothing while the
// state has no view (view_distance then answers 45, the shift getters 0).
//
// The applied camera record points into a key's scene. When that record is
// freed (a new or opened model, undo, re-interpolation) the glue forgets it
// (the record's free hook, SD_camera_free_hook_set), so view_root_params
// never hands out a freed record; it then answers the current Root camera.
#include "generate/rebuild.h"
#include "runtime/object.h"

struct SD_Camera;
struct SD_KeySequence;

// ------------------------------------------------------------- classes

// "Base|KameraBase": made by the Camera kind with {node, instance number,
// frame} (SD_BuildParams); adds the node's scene lights, then either a
// "Base|GLView|View" child (while the camera is being applied) or the
// node's children.
struct SD_KameraBaseObject {
    cro_object base;
    SD_Struct* node;
    int instance;
    int frame;
};
// "Base|GLView|View" (kind GLView): the Camera record's rotation, its
// Translation as camera offset and View_Point as pivot offset; the node's
// children are built below it.
struct SD_GLViewObject {
    cro_object base;
    float view_matrix[16];
    float camera_offset[3];
    float pivot_offset[3];
    SD_Struct* node;
    int instance;
    int frame;
};
int KameraBase(cro_object* obj, int value, cro_object* parent, void* param);
int GLViewView(cro_object* obj, int value, cro_object* parent, void* param);
// The Camera kind's generator block (an SD_BuildParams).
void* SD_kamera_params_new(SD_Struct* node, int value, int frame);
// Set by the plug-in update: KameraBase then applies the camera itself.
extern int SD_plugin_camera;

// ------------------------------------------------------------- records

// The camera's rotation: the turn onto View_Vector, then the roll about z
// that brings Foot_Vector up.
void camera_view_matrix(float* out, const SD_Camera* camera);
// Eye point, up and view direction of the record in world space.
void camera_eye_frame(float* eye, float* up, float* direction, const SD_Camera* camera);

// ------------------------------------------------------------- the view

void view_apply_camera_matrices(SD_Camera* camera);
void view_camera_apply(SD_Camera* camera);
void view_camera_fetch(SD_Camera* camera);
// The record last applied to the view, else the current Root camera.
SD_Camera* view_root_params();
void view_set_applied_camera(SD_Camera* camera);
void view_set_camera_sequence(SD_KeySequence* sequence);
SD_KeySequence* view_camera_sequence();
void camera_view_to_object(cro_object* obj);
double view_distance();
float view_frustum_shift_x();
float view_frustum_shift_y();
void view_size(int* width, int* height);
void view_reset();
void view_set_background(int r, int g, int b);
void view_set_background_alpha(int a);
void view_background(int* r, int* g, int* b);
void view_background_alpha(int* a);
void view_camera_changed_hook(SD_Camera* camera);
// Alt-drag of the view: moves a shown grid along the drag's dominant axis.
void view_manipulate_hook(float* matrix, int code);
void view_pivot_hook(float* out);
// Render-to-file bracket: keeps and restores the view's options.
void view_snapshot_begin(const char* name, int width, int height, int type, int param);
void view_snapshot_end();

// Forwarders.
void view_camera_realign(SD_Camera* camera);
void view_set_size(int width, int height);
void view_set_camera_align(int on); // option bit 0x400 and the camera-align flag
void view_set_title(const char* text);
