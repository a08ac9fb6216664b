#pragma once
// The installation's camera auto-fit: the view camera follows the visible
// scene, blended with its earlier place, and the positions of the component
// nodes are recorded by name as screen and depth values for the sound
// installation, which places each node's sound there.
//
// Named positions: one entry per component node name (Horn and Leaf nodes
// left out), up to three positions (a node built more than once), and a
// distance value per position. Every call empties the table and fills it
// again. Names are kept whole.
//
// Link settings (the sound installation's configuration sets them):
// "NEAR_DISTANCE" 1.15, "MIN_DISTANCE" 10, "MAX_DISTANCE" 20,
// "DISTANCE_EXPONENT" 1. The fit keeps its previous distance and a fit
// factor between calls; SD_camera_autofit_reset starts afresh.
#include <string>

struct GLKamera;

struct SD_NamedPosition {
    std::string name;
    float positions[3][3];
    float distances[3];
    int count; // positions stored, 1 .. 3
};

// Fits the camera with weight w in [0, 1] (0 keeps it, 1 jumps to the
// fitted place) and records the named positions. A zoom whose view angle
// has no tangent (0) leaves the camera and the table as they were.
void SD_camera_autofit(GLKamera* view, double w);

int SD_named_position_count();
const SD_NamedPosition* SD_named_position_at(int i);
// Copies the three positions of the entry of that name: 1, or 0 when there
// is none (out untouched). The second form also gives its distance values.
int SD_named_position_get(const char* name, float* positions9);
int SD_named_position_get_distances(const char* name, float* positions9, float* distances3);

// Link settings; a value that is not finite is refused (0), and so is a
// maximum distance of 1 or less (the depth divides by max - 1).
int SD_autofit_near_distance_set(float v);
int SD_autofit_min_distance_set(float v);
int SD_autofit_max_distance_set(float v);
int SD_autofit_distance_exponent_set(float v);
// The fit factor of the last fit: (1 - w) + w * the view's fit factor.
float SD_autofit_fit_factor();
// Table emptied, previous distance 0, fit factor 1, settings to their defaults.
void SD_camera_autofit_reset();
