/*
 * Keeps the compute mode flag and the closed-eye radii in one file-local struct. The reset assigns
 * a freshly built struct, so the mode goes back to 0 and the radii to 2.8, 2.8 and 2.1.
 */
#include "installation/compute_settings.h"

namespace {

struct ComputeSettings {
    int mode = 0;
    float eye[3] = {2.8f, 2.8f, 2.1f};
};

ComputeSettings settings;

} // namespace

void FIG_compute_mode_set(int flag)
{
    settings.mode = flag;
}

int FIG_compute_mode()
{
    return settings.mode;
}

void FIG_closed_eye_ellipsoid_set(float rx, float ry, float rz)
{
    settings.eye[0] = rx;
    settings.eye[1] = ry;
    settings.eye[2] = rz;
}

void FIG_closed_eye_ellipsoid(float out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = settings.eye[k];
}

void FIG_compute_settings_reset()
{
    settings = ComputeSettings();
}
