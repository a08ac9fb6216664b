/*
 * Finds an axis-aligned bounding box of the scene in the view's frame and moves the camera offset
 * towards a position that frames it. SceneBoundsFrom walks the object tree with a stack of
 * accumulated matrices, grows one process-wide box and resets degenerate axes. SceneBounds starts
 * that walk from the view's matrix moved by the pivot. Each fitting function reads the fresh box,
 * builds a target whose x and z centre the box and whose y is a distance, then blends the current
 * offset towards it.
 */
#include "view/scene_fit.h"

#include "runtime/matrix.h"
#include "runtime/object.h"
#include "view/view_projection.h"
#include "view/view_record.h"

#include <array>
#include <vector>

namespace {

// Process-wide and replaced by each bounds pass; before the first pass it is the unit cube about
// the origin.
SceneBox g_box = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}};

void widen(double x, double y, double z)
{
    const double v[3] = {x, y, z};
    // Each axis widens on its own, so after a reset a single point sets both min and max.
    for (int i = 0; i < 3; ++i) {
        if (v[i] < g_box.min[i])
            g_box.min[i] = static_cast<float>(v[i]);
        if (v[i] > g_box.max[i])
            g_box.max[i] = static_cast<float>(v[i]);
    }
}

// Widens the box by one object placed by m; true when its children count.
bool widen_by(const cro_object* obj, const float* m)
{
    const float* c = m + 12;
    if (obj->kind & CRO_KIND_PRIMITIVE) {
        double w[3];
        // The half-extent on each axis is the signed sum of that column over the three rows; an
        // identity placement spans the centre plus or minus 1 on every axis.
        for (int j = 0; j < 3; ++j)
            w[j] = static_cast<double>(m[j]) + m[4 + j] + m[8 + j];
        widen(c[0] - w[0], c[1] - w[1], c[2] - w[2]);
        widen(c[0] + w[0], c[1] + w[1], c[2] + w[2]);
        return false;
    }
    // Points objects add only their frame's origin; other kinds add nothing but still let their
    // children be visited.
    if (obj->kind & CRO_KIND_POINTS)
        widen(c[0], c[1], c[2]);
    return true;
}

// Blends the camera towards target by b.
void blend_camera(GLKamera* view, const double* target, double b)
{
    // b 1 jumps to the target, 0 keeps the camera where it is, and 0.25 moves a quarter of the
    // way.
    for (int i = 0; i < 3; ++i)
        view->camera_offset[i] = static_cast<float>(b * target[i] + (1.0 - b) * view->camera_offset[i]);
}

// x and z of the fitted camera: the middle of the box moved onto the axis.
void centre_target(double* target)
{
    // The midpoint is negated: an x range of 2..6 gives -4.
    target[0] = -(static_cast<double>(g_box.max[0]) + g_box.min[0]) / 2.0;
    target[2] = -(static_cast<double>(g_box.max[2]) + g_box.min[2]) / 2.0;
}

} // namespace

void SceneBoundsFrom(cro_object* root, const float* start, SceneVisit visit, void* user)
{
    for (int i = 0; i < 3; ++i) {
        // Inverted extremes let the first widen set both ends.
        g_box.min[i] = 1e10f;
        g_box.max[i] = -1e10f;
    }
    std::vector<std::array<float, 16>> frames;
    auto enter = [start, visit, user, &frames](cro_object* obj) {
        // The frame of the innermost entered object, else start, else the identity.
        const float* parent = frames.empty() ? (start ? start : M4_identity) : frames.back().data();
        std::array<float, 16> m;
        if (obj->flags & CRO_FLAG_MATRIX_SET)
            M4_mult_affine(m.data(), parent, obj->matrix); // the object's placement, then the parent's frame
        else
            M4_copy(m.data(), parent);
        frames.push_back(m);
        if (visit)
            visit(obj, m.data(), user);
        return widen_by(obj, m.data()); // a primitive's children are not visited
    };
    // The leave callback pops the frame that its enter pushed; a null root leaves the box in its
    // reset state.
    if (root)
        cro_walk(root, enter, [&frames](cro_object*) { frames.pop_back(); });
    for (int i = 0; i < 3; ++i) {
        g_box.size[i] = g_box.max[i] - g_box.min[i];
        // Empty or flat axes fall back to -0.5..0.5 with size 1; with no objects, the size is
        // -1e10 - 1e10 = -2e10, which is below the test.
        if (g_box.size[i] < 1e-8f) {
            g_box.size[i] = 1.0f;
            g_box.min[i] = -0.5f;
            g_box.max[i] = 0.5f;
        }
    }
}

void SceneBounds(GLKamera* view)
{
    // The frame above the root: the view's turn about its pivot, as drawing
    // has it, so that the box centres the model wherever the pivot lies.
    float start[16];
    const float* p = view->pivot_offset;
    M4_translate_local(start, view->base.matrix, p[0], p[1], p[2]);
    SceneBoundsFrom(cro_root_get(&view->base), start, nullptr, nullptr);
}

// A pointer to the shared box, which the next bounds pass rewrites.
const SceneBox* SceneBoundsLast() { return &g_box; }

void ViewFitAll(GLKamera* view, double blend)
{
    SceneBounds(view);
    double target[3];
    centre_target(target);
    // Half the z extent over the focal tangent, minus min y: z from -1 to 1, tan 0.5 and min y -1
    // give 1 / 0.5 + 1 = 3.
    double y = ((static_cast<double>(g_box.max[2]) - g_box.min[2]) / 2.0) / ViewFocalTan(view->focal) - g_box.min[1];
    y *= view->fit_factor;
    // The floor is applied after fit_factor, so min_distance is a hard lower bound.
    if (y < view->min_distance)
        y = view->min_distance;
    target[1] = y;
    blend_camera(view, target, blend);
}

void SceneCenterView(GLKamera* view, double blend)
{
    SceneBounds(view);
    double target[3];
    centre_target(target);
    const double half = (static_cast<double>(g_box.max[2]) - g_box.min[2]) / 2.0;
    // Unlike ViewFitAll, the tangent is multiplied by aspect, fit_factor scales the whole
    // distance, and there is no min_distance floor.
    target[1] = (half / (ViewFocalTan(view->focal) * view->aspect) - g_box.min[1]) * view->fit_factor;
    blend_camera(view, target, blend);
}

void SceneCenterViewWrap(GLKamera* view, double blend)
{
    // Delegates to ViewFitAll, including its min_distance floor.
    ViewFitAll(view, blend);
}

void SceneFitIterative(GLKamera* view, double blend)
{
    SceneBounds(view);
    double centre[3];
    for (int i = 0; i < 3; ++i)
        centre[i] = (static_cast<double>(g_box.min[i]) + g_box.max[i]) / 2.0;
    float old[3];
    // The trial offset is built in camera_offset and restored before blending, so only the blend
    // moves the camera.
    V3_copy(old, view->camera_offset);
    view->camera_offset[0] = static_cast<float>(-centre[0]);
    view->camera_offset[1] = view->default_distance;
    view->camera_offset[2] = static_cast<float>(-centre[2]);
    // p and q are the bottom and top of the box in z, relative to its centre, at the trial
    // distance.
    float p[3] = {0.0f, view->camera_offset[1], static_cast<float>(g_box.min[2] - centre[2])};
    float q[3] = {0.0f, view->camera_offset[1], static_cast<float>(g_box.max[2] - centre[2])};
    for (int i = 0; i < 15; ++i) {
        float pp[3], qp[3];
        M4_transform_point_project(pp, view->projection, p);
        M4_transform_point_project(qp, view->projection, q);
        const double height = static_cast<double>(qp[1]) - pp[1];
        if (height > 1e-8) {
            // Each pass rescales the distance by the projected height: distance 10, min y -1 and
            // height 0.4 give 11 * 0.4 * 0.5 = 2.2. A pass with a height of 1e-8 or less leaves
            // the distance unchanged.
            view->camera_offset[1] = static_cast<float>((view->camera_offset[1] - g_box.min[1]) * height * 0.5);
            p[1] = q[1] = view->camera_offset[1];
        }
    }
    double target[3];
    for (int i = 0; i < 3; ++i)
        target[i] = view->camera_offset[i];
    V3_copy(view->camera_offset, old);
    blend_camera(view, target, blend);
    // fit_factor scales y after the blend, whereas ViewFitAll scales the target before it.
    view->camera_offset[1] *= view->fit_factor;
}
