/*
 * Connects the model's camera records to the view held in SD_global. Two class functions build a
 * camera's base and view objects. Helpers turn a camera's view and foot vectors into a rotation
 * and an eye frame. The view_ functions push camera settings into the view, read them back, and
 * relay background, size, title and snapshot requests. The file keeps the last applied camera,
 * which a free hook clears when its record is freed. It also keeps a camera key sequence, a
 * background colour cached one byte per channel, and the view state held between
 * view_snapshot_begin and view_snapshot_end. Most view functions do nothing when there is no view.
 */
#include "generate/camera_glue.h"

#include "generate/state.h"
#include "generate/view_object.h"
#include "model/camera_record.h"
#include "model/node.h"
#include "report/report.h"
#include "runtime/class_build.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"
#include "view/sylv_window.h"
#include "view/view_bridge.h"
#include "view/view_projection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// When nonzero, and the camera apply flag is set, KameraBase applies its camera to the view.
int SD_plugin_camera = 0;

namespace {

constexpr double kDegrees = 57.29577791868204;    // per radian
constexpr double kRadians = 0.017453293005625408; // per degree (float pi / 180)

// Not owned here: forget_freed clears it when the record it points to is freed.
SD_Camera* g_applied = nullptr;
SD_KeySequence* g_camera_sequence = nullptr;
// The channels are red, green, blue and alpha, packed into the view colour as r | g << 8 | b << 16
// | a << 24.
uint16_t g_background[4] = {0, 0, 0, 0};

// Holds what view_snapshot_begin changed, so that view_snapshot_end can put it back.
struct SnapshotState {
    int type;
    char name[300];
    int options;
    int alpha;
    int mode;
} g_snapshot = {};

GLKamera* view()
{
    return SD_global ? SD_global->view : nullptr;
}

// A freed record is no longer the applied one.
void forget_freed(const SD_Camera* record)
{
    if (record == g_applied)
        g_applied = nullptr;
}

void remember(SD_Camera* camera)
{
    // The static local registers the free hook only once, on the first call, before any camera is
    // remembered.
    static const bool hooked = [] {
        SD_camera_free_hook_set(forget_freed);
        return true;
    }();
    (void)hooked;
    g_applied = camera;
}

SD_Camera* camera_of(const SD_Struct* node)
{
    if (!node || node->type_code != SD_TYPE_CAMERA)
        return nullptr;
    return static_cast<SD_Camera*>(node->type_record);
}

template <typename T>
T* record_of(cro_object* obj)
{
    // The object's storage is read as the record whose size the class function reported when
    // called without an object.
    return reinterpret_cast<T*>(obj);
}

void take_build_params(void* param, SD_Struct** node, int* instance, int* frame)
{
    // The parameters are consumed: node, value and frame are copied out and the block is freed
    // with Mem_free. A null block leaves the outputs untouched.
    auto* p = static_cast<SD_BuildParams*>(param);
    if (!p)
        return;
    *node = p->node;
    *instance = p->value;
    *frame = p->frame;
    Mem_free(p);
}

void background_to_view()
{
    if (GLKamera* v = view())
        ViewSetBackgroundColor(v, static_cast<uint32_t>(g_background[0]) | (g_background[1] << 8) |
                                      (g_background[2] << 16) | (static_cast<uint32_t>(g_background[3]) << 24));
}

void background_from_view()
{
    if (GLKamera* v = view()) {
        // Unpacks the view colour byte by byte, channel i from bits 8i upward.
        const uint32_t c = ViewGetBackgroundColor(v);
        for (int i = 0; i < 4; ++i)
            g_background[i] = static_cast<uint16_t>((c >> (8 * i)) & 0xff);
    }
}

void view_alpha_set(GLKamera* v, int a)
{
    const uint32_t c = ViewGetBackgroundColor(v);
    // Keeps red, green and blue and replaces only the top byte with the alpha value.
    ViewSetBackgroundColor(v, (c & 0xffffffu) | (static_cast<uint32_t>(a & 0xff) << 24));
}

} // namespace

// ---------------------------------------------------------------- classes

void* SD_kamera_params_new(SD_Struct* node, int value, int frame)
{
    return SD_build_params_new(node, value, frame);
}

int KameraBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    // Called without an object, the class function reports its record size for value 0 and the
    // arena allocation flag otherwise.
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(SD_KameraBaseObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|KameraBase", KameraBase, 0, nullptr);
    auto* k = record_of<SD_KameraBaseObject>(obj);
    take_build_params(param, &k->node, &k->instance, &k->frame);
    SD_Camera* camera = camera_of(k->node);
    // The camera is applied to the view only when both the apply flag and SD_plugin_camera are
    // set.
    if (SD_flag_camera_apply && SD_plugin_camera && camera)
        view_camera_apply(camera);
    if (camera)
        SD_scene_lights(obj, camera->lights);
    // With the apply flag, a GLViewView child is added with new parameters, which that child
    // consumes. Without it, the node's children are rebuilt directly under this object.
    if (SD_flag_camera_apply)
        SD_child_add(obj, GLViewView, SD_build_params_new(k->node, k->instance, k->frame), 2);
    else if (k->node)
        SD_rebuild_children(obj, k->node, k->instance, k->frame);
    return 0;
}

int GLViewView(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(SD_GLViewObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|GLView|View", GLViewView, CRO_KIND_GLVIEW, nullptr);
    auto* v = record_of<SD_GLViewObject>(obj);
    take_build_params(param, &v->node, &v->instance, &v->frame);
    // The identity matrix and unset offsets stay in place when the node is not a camera.
    MatrixIdentity(v->view_matrix);
    if (const SD_Camera* camera = camera_of(v->node)) {
        camera_view_matrix(v->view_matrix, camera);
        SD_fvec3_get(v->camera_offset, camera->translation[0]);
        SD_fvec3_get(v->pivot_offset, camera->view_point[0]);
    }
    if (v->node)
        SD_rebuild_children(obj, v->node, v->instance, v->frame);
    return 0;
}

// ---------------------------------------------------------------- records

void camera_rotation(float* out, const float* view_vector, const float* foot_vector)
{
    // The placement operations of an object carry out the turns.
    cro_object turn{};
    // An object starting from the identity is turned toward the view vector. The foot vector is
    // then expressed in that turned frame, flattened to z 0, and the frame is rolled about z by
    // the angle from +y to it. For example, u (1, 0, 0) gives acos(0), a roll of +pi/2.
    MatrixIdentity(turn.matrix);
    float u[3];
    NodeRotateByMatrix(&turn, view_vector);
    M4 inverse;
    M4_copy(inverse, M4_identity);
    M4_invert_affine(inverse, turn.matrix);
    M4_transform_vector(u, inverse, foot_vector);
    u[2] = 0.0f;
    V3_normalize(u);
    // The clamp keeps rounding just past 1 or -1 from making acos fail.
    const double a = std::acos(std::clamp(static_cast<double>(u[1]), -1.0, 1.0));
    NodeRotateZ(&turn, u[0] < 0 ? -a : a);
    M4_copy(out, turn.matrix);
}

void camera_view_matrix(float* out, const SD_Camera* camera)
{
    float dir[3], foot[3];
    SD_fvec3_get(dir, camera->view_vector[0]);
    SD_fvec3_get(foot, camera->foot_vector[0]);
    camera_rotation(out, dir, foot);
}

void camera_eye_frame_of(float* eye, float* up, float* direction, const float* translation,
                         const float* view_point, const float* view_vector, const float* foot_vector)
{
    M4 r, inverse;
    // The eye is the inverse rotation applied to the negated translation, minus the pivot.
    // Direction and up are the inverse images of -z and +y, normalised.
    camera_rotation(r, view_vector, foot_vector);
    M4_copy(inverse, M4_identity);
    M4_invert_affine(inverse, r);
    const float back[3] = {-translation[0], -translation[1], -translation[2]};
    M4_transform_point(eye, inverse, back);
    V3_sub(eye, eye, view_point);
    const float ahead[3] = {0.0f, 0.0f, -1.0f};
    const float upward[3] = {0.0f, 1.0f, 0.0f};
    M4_transform_vector(direction, inverse, ahead);
    V3_normalize(direction);
    M4_transform_vector(up, inverse, upward);
    V3_normalize(up);
}

void camera_eye_frame(float* eye, float* up, float* direction, const SD_Camera* camera)
{
    float t[3], pivot[3], dir[3], foot[3];
    SD_fvec3_get(t, camera->translation[0]);
    SD_fvec3_get(pivot, camera->view_point[0]);
    SD_fvec3_get(dir, camera->view_vector[0]);
    SD_fvec3_get(foot, camera->foot_vector[0]);
    camera_eye_frame_of(eye, up, direction, t, pivot, dir, foot);
}

// ---------------------------------------------------------------- the view

void view_apply_camera_matrices(SD_Camera* camera)
{
    // The camera is remembered before the view check, so it counts as applied even when no view
    // exists.
    remember(camera);
    GLKamera* v = view();
    if (!v || !camera)
        return;
    M4 m;
    float t[3], pivot[3];
    camera_view_matrix(m, camera);
    SD_fvec3_get(t, camera->translation[0]);
    SD_fvec3_get(pivot, camera->view_point[0]);
    ViewSetMatrices(v, m, t, pivot);
}

void view_camera_apply(SD_Camera* camera)
{
    if (!camera)
        return;
    remember(camera);
    const double zoom = camera->zoom[0].value;
    // For example, a zoom of 20 gives atan(1), that is 45 degrees, and a zoom of 0 gives 90.
    const double fov = zoom != 0.0 ? std::atan(20.0 / zoom) * kDegrees : 90.0;
    if (GLKamera* v = view()) {
        // Stereo parameters are passed only when the camera range option is on.
        if (SD_option_camera_range())
            ViewSetStereoParams(v, camera->occular_distance[0].value, camera->eye_plane[0].value,
                                camera->plane_origin[0].value);
        ViewSetFrustumShiftValues(v, camera->shift_right[0].value, camera->shift_up[0].value);
        // Near and far are stored as powers of ten: a near of 0 gives 1 and a far of 3 gives 1000.
        ViewSetNearFar(v, std::pow(10.0, camera->near[0].value), std::pow(10.0, camera->far[0].value));
        // The view's zoom receives the camera's ratio, while its zoom value becomes the field of
        // view above.
        ViewSetZoom(v, camera->ratio[0].value);
        ViewSetFieldOfView(v, fov);
    }
    // The matrices come last, after the projection settings.
    view_apply_camera_matrices(camera);
}

void view_camera_fetch(SD_Camera* camera)
{
    GLKamera* v = view();
    if (!v || !camera)
        return;
    M4 m;
    float t[3], pivot[3], dir[3], up[3];
    ViewGetMatrices(v, m, t, pivot);
    SD_fvec3_put(camera->translation[0], t);
    SD_fvec3_put(camera->view_point[0], pivot);
    const float z[3] = {0.0f, 0.0f, 1.0f};
    const float y[3] = {0.0f, 1.0f, 0.0f};
    // The view and foot vectors are read back as the view matrix's images of +z and +y,
    // normalised.
    M4_transform_vector(dir, m, z);
    V3_normalize(dir);
    M4_transform_vector(up, m, y);
    V3_normalize(up);
    SD_fvec3_put(camera->view_vector[0], dir);
    SD_fvec3_put(camera->foot_vector[0], up);
}

SD_Camera* view_root_params()
{
    // The last applied camera takes precedence over the root node's camera.
    if (g_applied)
        return g_applied;
    return SD_global ? camera_of(SD_global->root) : nullptr;
}

void view_set_applied_camera(SD_Camera* camera)
{
    remember(camera);
}

void view_set_camera_sequence(SD_KeySequence* sequence)
{
    g_camera_sequence = sequence;
}

SD_KeySequence* view_camera_sequence()
{
    return g_camera_sequence;
}

int view_camera_path()
{
    if (!g_camera_sequence)
        return 0;
    SD_camera_path_draw(g_camera_sequence);
    return 1;
}

void camera_view_to_object(cro_object* obj)
{
    GLKamera* v = view();
    if (!v || !obj)
        return;
    float t[3], pivot[3];
    // The matrix is filled from the view, its translation is replaced by t, and the flag marks it
    // as set.
    ViewGetMatrices(v, obj->matrix, t, pivot);
    V3_copy(obj->matrix + 12, t);
    obj->flags |= CRO_FLAG_MATRIX_SET;
}

double view_distance()
{
    GLKamera* v = view();
    if (!v)
        return 45.0;
    // This is the inverse of the field of view formula: 45 degrees gives 20 / tan 45 = 20, and
    // with no view the default is 45.
    return 20.0 / std::tan(ViewGetFieldOfView(v) * kRadians);
}

float view_frustum_shift_x()
{
    GLKamera* v = view();
    return v ? v->shift_x : 0.0f;
}

float view_frustum_shift_y()
{
    GLKamera* v = view();
    return v ? v->shift_y : 0.0f;
}

void view_size(int* width, int* height)
{
    if (GLKamera* v = view())
        ViewGetSize(v, width, height);
}

void view_reset()
{
    if (GLKamera* v = view())
        ViewResetMatrices(v);
}

void view_set_background(int r, int g, int b)
{
    if (!view())
        return;
    // Each channel is cut to its low byte, so 300 becomes 44.
    g_background[0] = static_cast<uint16_t>(r & 0xff);
    g_background[1] = static_cast<uint16_t>(g & 0xff);
    g_background[2] = static_cast<uint16_t>(b & 0xff);
    background_to_view();
}

void view_set_background_alpha(int a)
{
    if (!view())
        return;
    g_background[3] = static_cast<uint16_t>(a & 0xff);
    background_to_view();
}

void view_background(int* r, int* g, int* b)
{
    if (!view())
        return;
    // The cache is refreshed from the view before it is read, so changes made elsewhere show.
    background_from_view();
    *r = g_background[0];
    *g = g_background[1];
    *b = g_background[2];
}

void view_background_alpha(int* a)
{
    if (!view())
        return;
    background_from_view();
    *a = g_background[3];
}

void view_camera_changed_hook(SD_Camera*) {}

void view_manipulate_hook(float* matrix, int)
{
    GLKamera* v = view();
    // Dragging moves the grid only when the view shows grid planes.
    if (!v || !(v->grid->planes & VIEW_GRID_PLANES))
        return;
    // The drag moves the grid along its dominant axis only.
    float d[3] = {matrix[12], 0.0f, 0.0f};
    int axis = 0;
    // For example, a translation of (0.5, -2, 1) keeps only -2 on y.
    if (std::fabs(matrix[13]) > std::fabs(d[axis])) {
        d[axis] = 0.0f;
        axis = 1;
        d[axis] = matrix[13];
    }
    if (std::fabs(matrix[14]) > std::fabs(d[axis])) {
        d[axis] = 0.0f;
        axis = 2;
        d[axis] = matrix[14];
    }
    float origin[3];
    V3_add(origin, v->grid->origin, d);
    ViewSetGridOrigin(v, origin);
    SD_view_request_update();
}

void view_pivot_hook(float* out)
{
    // The pivot is always reported as the origin.
    out[0] = out[1] = out[2] = 0.0f;
}

void view_snapshot_begin(const char* name, int width, int height, int type, int param)
{
    // Type and name are kept even without a view, so view_snapshot_end can still write the file
    // for types 3 and 4.
    g_snapshot.type = type;
    // Names longer than 299 characters are cut short.
    std::snprintf(g_snapshot.name, sizeof g_snapshot.name, "%s", name ? name : "");
    GLKamera* v = view();
    if (!v)
        return;
    g_snapshot.options = v->option_bits;
    g_snapshot.alpha = static_cast<int>(ViewGetBackgroundColor(v) >> 24);
    g_snapshot.mode = v->mode_flags;
    // Type 0 clears the background alpha and turns face culling on. Type 1 adds option bit
    // 0x800000. Type 2 clears all option bits and sets only 0x80. Any other type returns here with
    // the view unchanged.
    switch (type) {
    case 0:
        view_alpha_set(v, 0);
        ViewSetCullFace(v, 1);
        break;
    case 1:
        ViewSetOptionBits(v, 0x800000);
        break;
    case 2:
        ViewClearOptionBits(v, ~0);
        ViewSetOptionBits(v, 0x80);
        break;
    default:
        return;
    }
    ViewSetSnapshotFormat(v, -1);
    ViewSetFixedSize(v, width, height);
    ViewSetTitle(v, g_snapshot.name);
    // Only type 1 passes param, as the auxiliary mode; the others draw in a single tile.
    if (type == 1)
        ViewSetAuxMode(v, param);
    else
        ViewSetTileCount(v, 1);
}

void view_snapshot_end()
{
    // Type 3 only creates the named file, and type 4 writes mesh slices under that name.
    if (g_snapshot.type == 3) {
        FILE* file = std::fopen(g_snapshot.name, "w");
        if (!file)
            Report_err("can't open file '%s' !!!\n", g_snapshot.name);
        else
            std::fclose(file); // the writer of that format writes nothing
    } else if (g_snapshot.type == 4) {
        SD_write_mesh_slices(g_snapshot.name);
    }
    if (GLKamera* v = view()) {
        // Options are restored by clearing every bit and then setting the saved ones, followed by
        // the saved alpha and mode.
        ViewClearOptionBits(v, ~0);
        ViewSetOptionBits(v, g_snapshot.options);
        view_alpha_set(v, g_snapshot.alpha);
        v->mode_flags = g_snapshot.mode;
    }
}

// ---------------------------------------------------------------- forwarders

void view_camera_realign(SD_Camera* camera)
{
    SD_camera_realign(camera);
}

void view_set_size(int width, int height)
{
    if (GLKamera* v = view())
        ViewSetSize(v, width, height);
}

void view_set_camera_align(int on)
{
    // The turntable option follows on, and the align flag is recorded even when there is no view.
    if (GLKamera* v = view()) {
        if (on)
            ViewSetOptionBits(v, VIEW_OPTION_TURNTABLE);
        else
            ViewClearOptionBits(v, VIEW_OPTION_TURNTABLE);
    }
    SD_set_camera_align_flag(static_cast<int16_t>(on ? 1 : 0));
}

void view_set_title(const char* text)
{
    if (GLKamera* v = view())
        ViewSetTitle(v, text);
}
