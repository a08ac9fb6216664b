/*
 * Builds and fills the exporter camera objects. The Kamera setters write fields of the camera
 * block that follows the CM part of each object, and KameraDerive turns that block and the
 * object's world matrix into an eye, view, foot, up and look frame. Each of the four class
 * functions answers a size when called without an object; with one, it takes its SD_KameraParams,
 * runs camera_setup and adds its own data. The begin and run entry points hang one camera below
 * SD_global->plug and run an export body on SD_global->start, and SD_export_camera_end must follow
 * to destroy the Plug object's children.
 */
#include "generate/export_camera.h"

#include "generate/camera_glue.h"
#include "generate/state.h"
#include "model/camera_record.h"
#include "model/node.h"
#include "report/report.h"
#include "runtime/class_build.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"

#include <cstring>

namespace {

// Reinterprets the object as a KameraObject, so it is only meaningful for objects laid out from
// that struct; KameraGet checks the class path first, while the setters below assume it.
Kamera* block(cro_object* camera)
{
    return &reinterpret_cast<KameraObject*>(camera)->kamera;
}

void set3(float* out, double x, double y, double z)
{
    out[0] = static_cast<float>(x);
    out[1] = static_cast<float>(y);
    out[2] = static_cast<float>(z);
}

// Eye at the origin, looking along +y, focal length 100, feet along -z, so KameraDerive yields up
// +z.
void defaults(cro_object* camera)
{
    KameraSetEyepoint(camera, 0, 0, 0);
    KameraSetViewVector(camera, 0, 1, 0);
    KameraSetFocalLength(camera, 100);
    KameraSetFootVector(camera, 0, 0, -1);
}

// Takes the parameter block (and frees it); a missing block gives none.
SD_KameraParams take_params(void* param)
{
    // The zero start is what the caller keeps when there is no block: a null record and a 0 by 0
    // image.
    SD_KameraParams p{nullptr, 0, 0};
    ClassParamTake(&p, param);
    return p;
}

// What every exporter camera class does with its record: header, the
// camera block from the Camera record's eye frame and zoom.
void camera_setup(cro_object* obj, int value, cro_object* parent, const char* path, cro_class_fn cls,
                  const SD_Camera* record)
{
    // The header and the CM hooks are set before KameraInit fills the block with defaults.
    ClassHeaderSet(obj, value, parent, path, cls, CRO_KIND_GFX | CRO_KIND_CM, nullptr);
    obj->destroy = CM_class_destroy;
    obj->size = CM_size;
    KameraInit(obj);
    // All three vectors are marked as world values, so KameraDerive copies them rather than
    // carrying them through the node's matrix.
    KameraSetFlags(obj, KAMERA_EYE_WORLD | KAMERA_VIEW_WORLD | KAMERA_FOOT_WORLD);
    // Without a record the camera keeps the defaults from KameraInit.
    if (!record)
        return;
    // The eye frame is the view's camera rotation undone on the GL axes
    // (ahead -z, up y); the view turns its scene a quarter about x before
    // that rotation, so it looks along the frame's y with the frame's z up:
    // the view vector is the frame's y, the foot vector (the way down) its
    // -z.
    float eye[3], y_axis[3], minus_z[3];
    camera_eye_frame(eye, y_axis, minus_z, record);
    KameraSetEyepoint(obj, eye[0], eye[1], eye[2]);
    KameraSetFootVector(obj, minus_z[0], minus_z[1], minus_z[2]);
    KameraSetViewVector(obj, y_axis[0], y_axis[1], y_axis[2]);
    // Only the first Zoom key's value becomes the focal length.
    KameraSetFocalLength(obj, record->zoom[0].value);
}

bool has_graph()
{
    // A camera can only be hung in the graph when the state, its start object and its Plug object
    // all exist.
    return SD_global && SD_global->start && SD_global->plug;
}

template <typename T>
int size_or_alloc(int value)
{
    // value 0 asks for the object size, e.g. sizeof(ShadeKameraObject); any other value answers
    // the arena marker.
    return value == 0 ? static_cast<int>(sizeof(T)) : CRO_ALLOC_ARENA;
}

} // namespace

Kamera* KameraGet(cro_object* camera)
{
    // A null object answers null instead of failing in cro_is_a.
    return camera && cro_is_a(camera, "Kamera") ? block(camera) : nullptr;
}

cro_object* KameraInit(cro_object* camera)
{
    CM_init(camera);
    defaults(camera);
    return camera;
}

cro_object* KameraSetFlags(cro_object* camera, int bits)
{
    // flags is 16 bits wide, so any bit above 0x8000 in bits is dropped by the cast.
    block(camera)->flags = static_cast<uint16_t>(block(camera)->flags | bits);
    return camera;
}

cro_object* KameraClearFlags(cro_object* camera, int bits)
{
    block(camera)->flags = static_cast<uint16_t>(block(camera)->flags & ~bits);
    return camera;
}

cro_object* KameraSetEyepoint(cro_object* camera, double x, double y, double z)
{
    set3(block(camera)->eye, x, y, z);
    return camera;
}

cro_object* KameraSetLookAt(cro_object* camera, double x, double y, double z)
{
    set3(block(camera)->look_at, x, y, z);
    // Setting a look-at point also sets KAMERA_LOOK_AT, after which KameraDerive takes the view as
    // look_at minus eye and ignores the view vector until KameraClearFlags removes the bit.
    return KameraSetFlags(camera, KAMERA_LOOK_AT);
}

cro_object* KameraSetViewVector(cro_object* camera, double x, double y, double z)
{
    set3(block(camera)->view, x, y, z);
    return camera;
}

cro_object* KameraSetFootVector(cro_object* camera, double x, double y, double z)
{
    set3(block(camera)->foot, x, y, z);
    return camera;
}

cro_object* KameraSetFocalLength(cro_object* camera, double length)
{
    block(camera)->focal = static_cast<float>(length);
    return camera;
}

cro_object* KameraSetShift(cro_object* camera, double right, double up)
{
    block(camera)->shift_right = static_cast<float>(right);
    block(camera)->shift_up = static_cast<float>(up);
    return camera;
}

cro_object* KameraSetAspect(cro_object* camera, double aspect)
{
    block(camera)->aspect = static_cast<float>(aspect);
    return camera;
}

cro_object* RSKameraSetImageSize(cro_object* camera, int width, int height)
{
    // Assumes obj was made by RayShadeKamera; POVKameraSetImageSize below does the same for
    // PovRayKamera objects.
    auto* k = reinterpret_cast<RayShadeKameraObject*>(camera);
    k->width = width;
    k->height = height;
    return camera;
}

cro_object* POVKameraSetImageSize(cro_object* camera, int width, int height)
{
    auto* k = reinterpret_cast<PovRayKameraObject*>(camera);
    k->width = width;
    k->height = height;
    return camera;
}

cro_object* KameraInitFromAncestor(cro_object* camera, const char* name)
{
    // Finding the camera itself counts as no ancestor, so it gets the defaults rather than copying
    // its own block.
    cro_object* ancestor = cro_ancestor_find(camera, name);
    if (!ancestor || ancestor == camera)
        defaults(camera);
    else
        std::memcpy(block(camera), block(ancestor), sizeof(Kamera));
    return camera;
}

SD_KameraParams* SD_kamera_export_params_new(SD_Camera* camera, int width, int height)
{
    auto* p = ClassParamNew<SD_KameraParams>();
    *p = {camera, width, height};
    return p;
}

int RayShadeKamera(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return size_or_alloc<RayShadeKameraObject>(value);
    auto* k = reinterpret_cast<RayShadeKameraObject*>(obj);
    // The params stay in the object, record pointer included.
    k->params = take_params(param);
    camera_setup(obj, value, parent, "Base|AG|GFX|CM|Kamera|RSKamera|RayShadeKamera", RayShadeKamera,
                 k->params.camera);
    RSKameraSetImageSize(obj, k->params.width, k->params.height);
    return 0;
}

int PovRayKamera(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return size_or_alloc<PovRayKameraObject>(value);
    auto* k = reinterpret_cast<PovRayKameraObject*>(obj);
    k->params = take_params(param);
    camera_setup(obj, value, parent, "Base|AG|GFX|CM|Kamera|POVKamera|PovRayKamera", PovRayKamera,
                 k->params.camera);
    // k->matrix is copied from obj->matrix only after camera_view_to_object has run, so it holds
    // what that call left there.
    camera_view_to_object(obj);
    std::memcpy(k->matrix, obj->matrix, sizeof k->matrix);
    POVKameraSetImageSize(obj, k->params.width, k->params.height);
    return 0;
}

int ShadeKamera(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return size_or_alloc<ShadeKameraObject>(value);
    auto* k = reinterpret_cast<ShadeKameraObject*>(obj);
    k->params = take_params(param);
    const SD_Camera* record = k->params.camera;
    camera_setup(obj, value, parent, "Base|AG|GFX|CM|Kamera|YShadeKamera|ShadeKamera", ShadeKamera, record);
    if (record) {
        // Shift and aspect come only from a record; without one they keep what KameraInit left.
        KameraSetShift(obj, record->shift_right[0].value, record->shift_up[0].value);
        KameraSetAspect(obj, record->ratio[0].value);
    }
    return 0;
}

int KORUKamera(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return size_or_alloc<KORUKameraObject>(value);
    auto* k = reinterpret_cast<KORUKameraObject*>(obj);
    // Only the record pointer is kept; the image size in the block is dropped.
    k->camera = take_params(param).camera;
    camera_setup(obj, value, parent, "Base|AG|GFX|CM|Kamera|KORUKamera", KORUKamera, k->camera);
    return 0;
}

cro_object* SD_export_camera_begin(cro_class_fn cls, int width, int height)
{
    return SD_export_camera_begin_with(cls, view_root_params(), width, height);
}

cro_object* SD_export_camera_begin_with(cro_class_fn cls, SD_Camera* record, int width, int height)
{
    if (!has_graph())
        return nullptr;
    // The graph check comes before the params block is allocated, so a missing graph allocates
    // nothing.
    return SD_child_add(SD_global->plug, cls, SD_kamera_export_params_new(record, width, height));
}

SD_Camera* SD_export_view_camera_new(int root_zoom)
{
    SD_Camera* record = SD_camera_new();
    if (!record) {
        Report_out("can't create kamera !!!\n");
        return nullptr;
    }
    view_camera_fetch(record);
    // With root_zoom 0 the Zoom is the view distance; with it set, Zoom is copied only when Root
    // is a camera node and otherwise stays what view_camera_fetch wrote.
    if (!root_zoom)
        record->zoom[0].value = static_cast<float>(view_distance());
    else if (const SD_Struct* root = SD_global ? SD_global->root : nullptr; root && root->type_code == SD_TYPE_CAMERA)
        record->zoom[0].value = static_cast<const SD_Camera*>(root->type_record)->zoom[0].value;
    return record;
}

namespace {

int camera_run(cro_class_fn cls, SD_Camera* record, int width, int height, SD_ExportBody body, void* data)
{
    int result = 0;
    // A null class skips the camera but still runs body; a camera that cannot be made skips body
    // and leaves the result 0.
    if (!cls || SD_export_camera_begin_with(cls, record, width, height))
        result = body(SD_global->start, data);
    else
        Report_out("can't create kamera !!!\n");
    // End runs on every path, so the Plug object is emptied even when no camera was made.
    SD_export_camera_end();
    return result;
}

} // namespace

int SD_export_view_camera_run(cro_class_fn cls, int width, int height, SD_ExportBody body, void* data)
{
    if (!has_graph())
        return 0;
    // Only KORUKamera asks for Root's Zoom instead of the view distance.
    SD_Camera* record = SD_export_view_camera_new(cls == KORUKamera);
    if (!record)
        return 0;
    const int result = camera_run(cls, record, width, height, body, data);
    // The record is freed only after camera_run has called SD_export_camera_end, because the
    // camera may still point at it.
    SD_camera_free(record);
    return result;
}

int SD_export_root_camera_run(cro_class_fn cls, int width, int height, SD_ExportBody body, void* data)
{
    return has_graph() ? camera_run(cls, view_root_params(), width, height, body, data) : 0;
}

void SD_export_camera_end()
{
    // Every child of the Plug object is destroyed, not only the camera made by begin.
    if (SD_global && SD_global->plug)
        cro_children_destroy(SD_global->plug);
}

int SD_export_build_only(const char* /*path*/, int width, int height)
{
    if (!SD_export_camera_begin(ShadeKamera, width, height))
        return 0;
    SD_export_camera_end();
    return 1;
}

int SD_export_build_only_view(const char* /*path*/, int width, int height)
{
    // The body always answers 1, so the result is 1 whenever the record was made and the camera
    // step ran.
    return SD_export_view_camera_run(ShadeKamera, width, height, [](cro_object*) { return 1; });
}

void KameraDerive(cro_object* camera, KameraFrame* out)
{
    const Kamera* k = block(camera);
    M4 world;
    NodeWorldMatrix(camera, world);
    const float zero[3] = {0, 0, 0};
    float origin[3], end[3];
    // The image of the local origin under the world matrix turns transformed local points into
    // directions below.
    M4_transform_point_project(origin, world, zero);
    if (k->flags & KAMERA_EYE_WORLD)
        V3_copy(out->eye, k->eye);
    else
        M4_transform_point_project(out->eye, world, k->eye);
    // Look-at wins over the view vector, which wins over the local one carried through the matrix.
    if (k->flags & KAMERA_LOOK_AT) {
        V3_sub(out->view, k->look_at, out->eye);
    } else if (k->flags & KAMERA_VIEW_WORLD) {
        V3_copy(out->view, k->view);
    } else {
        M4_transform_point_project(end, world, k->view);
        V3_sub(out->view, end, origin);
    }
    if (k->flags & KAMERA_FOOT_WORLD) {
        V3_copy(out->foot, k->foot);
    } else {
        M4_transform_point_project(end, world, k->foot);
        V3_sub(out->foot, end, origin);
    }
    // The two directions are made unit length before up and the look point are derived from them.
    V3_normalize(out->view);
    V3_normalize(out->foot);
    for (int i = 0; i < 3; ++i) {
        out->up[i] = 0.0f - out->foot[i]; // no -0 for a zero component
        // For example eye (0,0,0), view (0,1,0) and focal 100 give a look point of (0,50,0).
        out->look[i] = out->eye[i] + out->view[i] * (k->focal * 0.5f);
    }
}
