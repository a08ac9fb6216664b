/*
 * Builds the Camera record's defaults and slot layout once, on first use, and runs each SD_camera_
 * operation through the generic record functions with that layout. The light set, which no slot
 * describes, is handled beside the generic call in each operation. defaults() feeds both the
 * layout and finish_init, which copies the five vectors back from the defaults after a record is
 * set up. A free hook, once set, is called before every release.
 */
#include "model/camera_record.h"

#include "runtime/matrix.h"

#include <cstddef>
#include <cstring>

// Vectors and floats are animated pairs that take nothing on take-over; settings are plain pairs
// that are replaced on take-over.
#define CAMERA_VECTOR(member) SD_SLOT_FVEC3, offsetof(SD_Camera, member), SD_SLOT_PAIR_ANIMATED, SD_TAKE_NONE
#define CAMERA_FLOAT(member) SD_SLOT_FVALUE, offsetof(SD_Camera, member), SD_SLOT_PAIR_ANIMATED, SD_TAKE_NONE
#define CAMERA_SETTING(member) SD_SLOT_FVALUE, offsetof(SD_Camera, member), SD_SLOT_PAIR, SD_TAKE_REPLACE

namespace {

// Each component gets the same bounds, so translation starts at (0, 20, 0), with each axis between
// -1e10 and 1e10.
SD_FVec3 fvec3(float x, float y, float z, float min, float max)
{
    return {SD_fvalue_default(x, min, max), SD_fvalue_default(y, min, max), SD_fvalue_default(z, min, max)};
}

SD_Camera camera_defaults()
{
    SD_Camera r = SD_record_named<SD_Camera>("Camera");
    SD_pair_fill(r.vector, fvec3(0, 0, 0, -50, 50));
    SD_pair_fill(r.translation, fvec3(0, 20, 0, -1e10f, 1e10f));
    SD_pair_fill(r.view_point, fvec3(0, 0, 0, -10000, 10000));
    SD_pair_fill(r.view_vector, fvec3(0, 0, 1, -100, 100));
    SD_pair_fill(r.foot_vector, fvec3(0, 1, 0, -100, 100));
    SD_pair_fill(r.zoom, SD_fvalue_default(30, 0.1f, 1000));
    SD_pair_fill(r.ratio, SD_fvalue_default(1, 0.5f, 2));
    SD_pair_fill(r.shift_right, SD_fvalue_default(0, -1, 1));
    SD_pair_fill(r.shift_up, SD_fvalue_default(0, -1, 1));
    SD_pair_fill(r.near, SD_fvalue_default(-1, -6, 6));
    SD_pair_fill(r.far, SD_fvalue_default(5, -6, 6));
    SD_pair_fill(r.slice_number, SD_fvalue_default(1, 1, 50));
    SD_pair_fill(r.slice_space, SD_fvalue_default(0, -50, 50));
    SD_pair_fill(r.slice_shift_x, SD_fvalue_default(0, -50, 50));
    SD_pair_fill(r.slice_shift_y, SD_fvalue_default(0, -50, 50));
    SD_pair_fill(r.slice_shift_z, SD_fvalue_default(0, -50, 50));
    SD_pair_fill(r.slice_size, SD_range_default(-10, 10, -100, 100));
    SD_pair_fill(r.occular_distance, SD_fvalue_default(0.81f, -1, 1));
    SD_pair_fill(r.eye_plane, SD_fvalue_default(0, 0, 2000));
    SD_pair_fill(r.plane_origin, SD_fvalue_default(50, 0, 50));
    // Neither field has a slot, so SD_camera_take_over copies them by hand.
    r.view_kind = 2;
    r.brush_constant = 0;
    return r;
}

const SD_Camera& defaults()
{
    // Built on the first call and then shared by the layout and by finish_init for the rest of the
    // run.
    static const SD_Camera d = camera_defaults();
    return d;
}

const SD_RecordLayout* camera()
{
    static const SD_ParamSlot slots[] = {
        {CAMERA_VECTOR(vector)},
        {CAMERA_VECTOR(translation)},
        {CAMERA_VECTOR(view_point)},
        {CAMERA_VECTOR(view_vector)},
        {CAMERA_VECTOR(foot_vector)},
        {CAMERA_FLOAT(zoom)},
        {CAMERA_SETTING(ratio)},
        {CAMERA_FLOAT(shift_right)},
        {CAMERA_FLOAT(shift_up)},
        {CAMERA_FLOAT(near)},
        {CAMERA_FLOAT(far)},
        {CAMERA_FLOAT(slice_number)},
        {CAMERA_FLOAT(slice_space)},
        {CAMERA_FLOAT(slice_shift_x)},
        {CAMERA_FLOAT(slice_shift_y)},
        {CAMERA_FLOAT(slice_shift_z)},
        {SD_SLOT_RANGE, offsetof(SD_Camera, slice_size), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {CAMERA_SETTING(occular_distance)},
        {CAMERA_SETTING(eye_plane)},
        {CAMERA_SETTING(plane_origin)},
    };
    static const SD_RecordLayout layout = SD_record_layout("Camera", &defaults(), slots);
    return &layout;
}

// The vectors keep their defaults unstamped; the light set is made.
int finish_init(SD_Camera* r)
{
    // Copies every byte from vector up to zoom, which are the five SD_FVec3 pairs. This holds only
    // while they sit together in header order, so moving a field in SD_Camera changes what is
    // copied.
    const size_t from = offsetof(SD_Camera, vector);
    const size_t to = offsetof(SD_Camera, zoom);
    std::memcpy(reinterpret_cast<char*>(r) + from, reinterpret_cast<const char*>(&defaults()) + from, to - from);
    r->lights = SD_lightset_new();
    return r->lights ? 1 : 0;
}

void get(float* out, const SD_FVec3& v)
{
    out[0] = v.x.value;
    out[1] = v.y.value;
    out[2] = v.z.value;
}

void put(SD_FVec3& v, const float* in)
{
    v.x.value = in[0];
    v.y.value = in[1];
    v.z.value = in[2];
}

} // namespace

int SD_camera_init(SD_Camera* r)
{
    return SD_record_init(camera(), r) && finish_init(r) ? 1 : 0;
}

SD_Camera* SD_camera_new() { return SD_record_new_with<SD_Camera>(camera(), finish_init, SD_camera_free); }

namespace {
SD_CameraFreeHook g_free_hook = nullptr;
} // namespace

void SD_camera_free_hook_set(SD_CameraFreeHook hook)
{
    g_free_hook = hook;
}

int SD_camera_free(SD_Camera* r)
{
    if (!r)
        return 0;
    // The hook runs before the light set is freed, so it still sees the whole record.
    if (g_free_hook)
        g_free_hook(r);
    SD_lightset_free(r->lights);
    return SD_record_release(camera(), r);
}

SD_Camera* SD_camera_copy(const SD_Camera* r)
{
    // The first step clears the copy's lights pointer, and the second makes the copy's own light
    // set. A source without lights gives 1 and a copy without lights.
    return SD_record_copy_with(
        camera(), r, [](SD_Camera* copy) { copy->lights = nullptr; },
        [](SD_Camera* copy, const SD_Camera* src) {
            return !src->lights || (copy->lights = SD_lightset_copy(src->lights)) != nullptr;
        },
        SD_camera_free);
}

int SD_camera_interpolate(SD_Camera* r, void* const* keys, const float* times, int count, int n, int clamp)
{
    if (!r)
        return 0;
    // The bitwise & makes both calls run, so the lights are interpolated even when the record part
    // fails.
    return SD_record_interpolate(camera(), r, keys, times, count, n, clamp) &
           SD_lightset_interpolate(r->lights, keys, times, offsetof(SD_Camera, lights), count, n);
}

int SD_camera_set_sample(SD_Camera* r, int index)
{
    if (!r)
        return 0;
    return SD_record_set_sample(camera(), r, index) & SD_lightset_set_sample(r->lights, index);
}

int SD_camera_take_over(SD_Camera* source, void* const* targets, int count)
{
    // The new light set is copied before the target's old one is freed, so a failed copy leaves
    // the target's lights as they were.
    return SD_record_take_over_with(camera(), source, targets, count, [](SD_Camera* t, const SD_Camera* s) {
        t->view_kind = s->view_kind;
        t->brush_constant = s->brush_constant;
        if (!s->lights)
            return 1;
        SD_LightSet* lights = SD_lightset_copy(s->lights);
        if (!lights)
            return 0;
        SD_lightset_free(t->lights);
        t->lights = lights;
        return 1;
    });
}

int SD_camera_clear(SD_Camera* r)
{
    if (!r)
        return 0;
    // The pointer is dropped, not freed, before the slots are cleared.
    r->lights = nullptr;
    return SD_record_clear(camera(), r);
}

void SD_camera_realign(SD_Camera* r)
{
    if (!r)
        return;
    float v[3], u[3], c[3], foot[3];
    get(v, r->view_vector[0]);
    get(u, r->foot_vector[0]);
    // Only entry 0 of each pair changes. For example, with V = (0, 0, 1) and U = (0, 1, 0), c = V
    // x U = (-1, 0, 0), and foot = c x V = (0, 1, 0).
    V3_cross(c, v, u);
    V3_cross(foot, c, v);
    const float up[3] = {0, 0, 1};
    put(r->view_vector[0], up);
    put(r->foot_vector[0], foot);
    r->translation[0].x.value = 0;
}
