/*
 * Fits the view camera to the scene bounds and keeps a name-keyed table of component node
 * positions. SD_camera_autofit first clears the table. It then walks the scene with
 * record_position as the callback and blends the camera offset and a remembered distance toward
 * the fitted target. Next it rewrites each recorded position either as normalised place values or
 * as projected screen and depth values, and finally pads the distance slots. All state lives in
 * the single file-scope Fit, so the SD_named_position functions see the latest fit, and
 * SD_camera_autofit_reset brings back its defaults.
 */
#include "generate/camera_autofit.h"

#include "generate/rebuild.h"
#include "generate/state.h"
#include "model/node.h"
#include "model/type_record.h"
#include "runtime/matrix.h"
#include "runtime/object.h"
#include "view/scene_fit.h"
#include "view/view_projection.h"
#include "view/view_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// The defaults of the link settings; project_positions reads them and the SD_autofit setters
// replace them.
struct LinkSettings {
    float near_distance = 1.15f;     // S1
    float min_distance = 10.0f;      // S2
    float max_distance = 20.0f;      // S3
    float distance_exponent = 1.0f;  // S4
};

// The table keeps entries in first-seen order and index maps a name to its slot. A
// previous_distance of 0 means there was no earlier fit, so the first distance is taken unblended.
struct Fit {
    std::vector<SD_NamedPosition> table;
    std::unordered_map<std::string, size_t> index;
    double previous_distance = 0.0;
    double fit_factor = 1.0;
    LinkSettings link;
};
Fit fit;

void table_clear()
{
    fit.table.clear();
    fit.index.clear();
    // Clearing keeps the capacity; 100 is only a starting reserve.
    if (fit.table.capacity() < 100)
        fit.table.reserve(100);
}

// Component nodes other than Horn and Leaf record where they stand.
void record_position(cro_object* obj, const float* frame, void*)
{
    const SD_NodeObject* o = SD_node_object(obj);
    const SD_Struct* node = o ? o->node : nullptr;
    if (!node || node->type_code == SD_TYPE_HORN || node->type_code == SD_TYPE_LEAF)
        return;
    // try_emplace gives the slot of a name already seen or appends a new zeroed entry, so a node
    // built twice lands in one entry with count 2.
    auto [at, added] = fit.index.try_emplace(node->name, fit.table.size());
    if (added) {
        SD_NamedPosition e {};
        e.name = node->name;
        fit.table.push_back(e);
    }
    SD_NamedPosition& e = fit.table[at->second];
    if (e.count >= 3)
        return; // a fourth copy of a node has no place
    // Elements 12 to 14 of the frame are taken as the node's place.
    V3_copy(e.positions[e.count++], frame + 12);
}

// [-1, 1] onto [0, 1], clamped.
float unit_of(double v)
{
    // For example, 0 gives 0.5, 0.5 gives 0.75, and -2 gives 0.
    return static_cast<float>(v < -1.0 ? 0.0 : v > 1.0 ? 1.0 : (v + 1.0) / 2.0);
}

// A length: 0 below 1, then linear up to 70, then 1.
float distance_of(double l)
{
    // For example, a length of 35.5 gives 34.5 / 69 = 0.5.
    return static_cast<float>(l < 1.0 ? 0.0 : l <= 70.0 ? (l - 1.0) / 69.0 : 1.0);
}

// A depth between 1 and S3 onto [0, 1].
double depth_of(double u, double s3)
{
    // s3 must exceed 1, since it divides by s3 - 1. For example, u 10.5 with s3 20 gives 9.5 / 19
    // = 0.5.
    return u < 1.0 ? 0.0 : u > s3 ? 1.0 : (u - 1.0) / (s3 - 1.0);
}

void normalise_positions()
{
    for (SD_NamedPosition& e : fit.table)
        for (int i = 0; i < e.count; ++i) {
            float* p = e.positions[i];
            // The length comes from the raw position, before scaling, and becomes the distance
            // value.
            const double l = V3_length(p);
            // Scaling by 0.2 maps 5 units to 1.
            double v[3] = {p[0] * 0.2, p[1] * 0.2, p[2] * 0.2};
            // Each axis, in the order x, z, y, whose value exceeds 1 divides the whole vector by
            // that size, keeping its direction. For example, a position of (10, 0, 0) scales to
            // (2, 0, 0) and then to (1, 0, 0).
            for (int axis : {0, 2, 1})
                if (std::fabs(v[axis]) > 1.0) {
                    const double s = std::fabs(v[axis]);
                    for (double& x : v)
                        x /= s;
                }
            // The y and z values trade places: slot 1 receives z and slot 2 receives y.
            p[0] = unit_of(v[0]);
            p[1] = unit_of(v[2]);
            p[2] = unit_of(v[1]);
            e.distances[i] = distance_of(l);
        }
}

void project_positions(const GLKamera* view, double smoothed)
{
    const LinkSettings& k = fit.link;
    const double y = view->camera_offset[1];
    double d = y;
    // Below MIN_DISTANCE the camera height is raised to it; from there up it is at least
    // NEAR_DISTANCE times the smoothed distance. For example, y 15, near 1.15 and smoothed 20 give
    // 23.
    if (y >= k.min_distance)
        d = std::max(y, static_cast<double>(k.near_distance) * smoothed);
    else
        d = k.min_distance;
    float m[16];
    M4_translate(m, view->base.matrix, view->camera_offset[0], d, view->camera_offset[2]);
    const bool camera_range = SD_option_camera_range() != 0;
    // A fit factor of 1 gives about 0.196; at or below 0.9886 the result is 0, and from about
    // 1.047 up it is 1.
    const double fit_part = std::clamp((fit.fit_factor - 0.9886) * 17.199862, 0.0, 1.0);
    for (SD_NamedPosition& e : fit.table)
        for (int i = 0; i < e.count; ++i) {
            float* p = e.positions[i];
            // The original height is kept because the projection overwrites p.
            const double b = p[1];
            float s[3];
            M4_transform_point_project(s, m, p);
            double depth;
            if (camera_range) {
                // For example, y 10.5, MAX_DISTANCE 20, exponent 1 and b 0 give t 0.5, u 10, and
                // depth 9 / 19.
                const double t = depth_of(y, k.max_distance);
                const double u = std::pow(t, static_cast<double>(k.distance_exponent)) * k.max_distance + b;
                depth = depth_of(u, k.max_distance);
            } else {
                // A zero smoothed distance takes the middle value, 0.5, instead of dividing.
                const double near = smoothed != 0.0 ? unit_of(2.0 * b / smoothed) : unit_of(0.0);
                depth = 0.4 * near + 0.6 * fit_part;
            }
            p[0] = unit_of(s[0]);
            p[1] = unit_of(s[1]);
            p[2] = static_cast<float>(depth);
            e.distances[i] = distance_of(b + y);
        }
}

// An entry of fewer positions repeats its last distance for the others.
void fill_distances()
{
    // Starting at 1 or higher means slot 0 is never copied; one position fills slots 1 and 2 from
    // slot 0.
    for (SD_NamedPosition& e : fit.table)
        for (int i = std::max(e.count, 1); i < 3; ++i)
            e.distances[i] = e.distances[i - 1];
}

// A link setting takes only a finite value it can be used with.
int link_set(float LinkSettings::*field, float v, bool usable = true)
{
    // A refused value leaves the setting as it was.
    if (!std::isfinite(v) || !usable)
        return 0;
    fit.link.*field = v;
    return 1;
}

} // namespace

void SD_camera_autofit(GLKamera* view, double w)
{
    if (!view)
        return;
    const double tangent = ViewFocalTan(view->zoom);
    if (!std::isfinite(tangent) || tangent == 0.0)
        return; // no view angle, no distance
    // The table is cleared only after the tangent check, so a refused zoom keeps the previous
    // table.
    table_clear();
    SceneBoundsFrom(cro_root_get(&view->base), nullptr, record_position, nullptr);
    const SceneBox* box = SceneBoundsLast();
    double target[3];
    // The x and z targets are the negated centres of the scene box.
    target[0] = -(static_cast<double>(box->min[0]) + box->max[0]) / 2.0;
    target[2] = -(static_cast<double>(box->min[2]) + box->max[2]) / 2.0;
    // For example, a z extent from -10 to 10, tangent 0.5 and minimum y -5 give 10 / 0.5 + 5 = 25.
    double d = ((static_cast<double>(box->max[2]) - box->min[2]) / 2.0) / tangent - box->min[1];
    // For example, w 0.25, previous 20 and new 24 give 21.
    if (fit.previous_distance != 0.0)
        d = fit.previous_distance * (1.0 - w) + w * d;
    fit.previous_distance = d;
    const double smoothed = d;
    // The height target is scaled by the view's fit factor and never falls below the view's
    // minimum distance.
    target[1] = std::max(d * view->fit_factor, static_cast<double>(view->min_distance));
    for (int i = 0; i < 3; ++i)
        view->camera_offset[i] = static_cast<float>((1.0 - w) * view->camera_offset[i] + w * target[i]);
    fit.fit_factor = (1.0 - w) + w * view->fit_factor;
    // The recorded positions are rewritten by exactly one of the two paths, chosen by the autofit
    // option.
    if (SD_option_autofit())
        normalise_positions();
    else
        project_positions(view, smoothed);
    fill_distances();
}

int SD_named_position_count()
{
    return static_cast<int>(fit.table.size());
}

const SD_NamedPosition* SD_named_position_at(int i)
{
    // An index out of range gives null instead of touching the table.
    return i >= 0 && i < SD_named_position_count() ? &fit.table[static_cast<size_t>(i)] : nullptr;
}

int SD_named_position_get(const char* name, float* positions9)
{
    return SD_named_position_get_distances(name, positions9, nullptr);
}

int SD_named_position_get_distances(const char* name, float* positions9, float* distances3)
{
    // A null name counts as not found.
    const auto at = name ? fit.index.find(name) : fit.index.end();
    if (at == fit.index.end())
        return 0;
    const SD_NamedPosition& e = fit.table[at->second];
    if (positions9)
        std::memcpy(positions9, e.positions, sizeof e.positions);
    if (distances3)
        std::memcpy(distances3, e.distances, sizeof e.distances);
    return 1;
}

int SD_autofit_near_distance_set(float v)
{
    return link_set(&LinkSettings::near_distance, v);
}

int SD_autofit_min_distance_set(float v)
{
    return link_set(&LinkSettings::min_distance, v);
}

int SD_autofit_max_distance_set(float v)
{
    // A maximum of 1 or less is refused because depth_of divides by max - 1.
    return link_set(&LinkSettings::max_distance, v, v > 1.0f);
}

int SD_autofit_distance_exponent_set(float v)
{
    return link_set(&LinkSettings::distance_exponent, v);
}

float SD_autofit_fit_factor()
{
    return static_cast<float>(fit.fit_factor);
}

void SD_camera_autofit_reset()
{
    // Reset restores the table, the previous distance, the fit factor and the link settings all at
    // once.
    fit = Fit {};
}
