#pragma once
// The Camera component's record. Every model has a Camera node named
// "Root"; its record holds the stored view (position, view point, view and
// up vectors, zoom, clipping), the stereo and slice settings of the
// exporters, and the scene's lights. Family of model/type_record.h (prefix
// SD_camera_); every operation accepts null.
//
// The five vectors are plain defaults, not stamped with the record as their
// owner. Ratio, OccularDistance, EyePlane and PlaneOrigin are not animated.
#include "model/light.h"
#include "model/type_record.h"

#include <cstdint>

struct SD_Camera {
    char type_name[SD_TYPE_NAME_SIZE]; // "Camera"
    SD_FVec3 vector[2];                // no keyword; animated
    SD_FVec3 translation[2];
    SD_FVec3 view_point[2];
    SD_FVec3 view_vector[2];
    SD_FVec3 foot_vector[2];           // the up vector
    FValue zoom[2];
    FValue ratio[2];
    FValue shift_right[2];
    FValue shift_up[2];
    FValue near[2];
    FValue far[2];
    FValue slice_number[2];
    FValue slice_space[2];
    FValue slice_shift_x[2];
    FValue slice_shift_y[2];
    FValue slice_shift_z[2];
    Range slice_size[2];
    FValue occular_distance[2];
    FValue eye_plane[2];
    FValue plane_origin[2];
    int16_t view_kind;      // copied by take-over only
    int16_t brush_constant;
    SD_LightSet* lights;    // owned
};

int SD_camera_init(SD_Camera* r);
// Also makes the light set; null when it cannot.
SD_Camera* SD_camera_new();
int SD_camera_free(SD_Camera* r);
// Told about every record SD_camera_free is about to release, so that a
// folder above that keeps a pointer to one can forget it. Null: none.
typedef void (*SD_CameraFreeHook)(const SD_Camera* r);
void SD_camera_free_hook_set(SD_CameraFreeHook hook);
SD_Camera* SD_camera_copy(const SD_Camera* r);
int SD_camera_interpolate(SD_Camera* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_camera_set_sample(SD_Camera* r, int index);
int SD_camera_take_over(SD_Camera* source, void* const* targets, int count);
int SD_camera_clear(SD_Camera* r);

// Turns the stored camera upright: with V the view and U the foot vector,
// the view becomes (0, 0, 1), the foot vector (V x U) x V and the
// translation's x 0.
void SD_camera_realign(SD_Camera* r);
