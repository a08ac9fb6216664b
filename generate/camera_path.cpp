// The camera path of a key sequence, drawn into the current GL context.
#include "generate/camera_glue.h"
#include "generate/state.h"
#include "generate/view_object.h"
#include "model/camera_record.h"
#include "model/key.h"
#include "model/key_sampling.h"
#include "model/node.h"
#include "runtime/matrix.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

// Half the edge of the wire cube drawn at each key's eye, so each cube edge is 0.4 world units.
constexpr float kCubeHalf = 0.2f;

// Null for a null scene, a missing "Root" node or a Root that is not a camera; callers then draw
// nothing for that scene.
SD_Camera* root_camera(SD_Scene* scene)
{
    SD_Struct* root = scene ? SD_scene_find_node(scene, "Root") : nullptr;
    if (!root || root->type_code != SD_TYPE_CAMERA)
        return nullptr;
    return static_cast<SD_Camera*>(root->type_record);
}

// The four vectors of a camera whose samples are read.
struct SampledCamera {
    const SD_FVec3* vectors[4]; // translation, view point, view vector, foot vector

    // The smallest sample count over all twelve components, since eye(k) reads index k from each.
    // A component without samples counts 0, e.g. counts of 10 with one of 7 give 7. The start
    // value -1 means no count yet.
    int count() const
    {
        int n = -1;
        for (const SD_FVec3* v : vectors)
            for (const FValue* f : {&v->x, &v->y, &v->z})
                n = n < 0 ? (f->samples ? f->samples->count : 0)
                          : std::min(n, f->samples ? f->samples->count : 0);
        return std::max(n, 0);
    }
    // Requires k below count(); the up vector is computed but not used.
    void eye(int k, float* eye, float* direction) const
    {
        float v[4][3], up[3];
        for (int i = 0; i < 4; ++i) {
            v[i][0] = vectors[i]->x.samples->data[k];
            v[i][1] = vectors[i]->y.samples->data[k];
            v[i][2] = vectors[i]->z.samples->data[k];
        }
        camera_eye_frame_of(eye, up, direction, v[0], v[1], v[2], v[3]);
    }
};

void vertex(const float* p)
{
    glVertex3f(p[0], p[1], p[2]);
}

// The view line of one sample: two thirds of the gap to the next eye.
void view_line(const float* eye, const float* direction, double length)
{
    float end[3];
    for (int i = 0; i < 3; ++i)
        end[i] = static_cast<float>(eye[i] + direction[i] * length);
    // Called between draw_path's glBegin and glEnd, so it only emits a white line's two vertices.
    glColor3ub(255, 255, 255);
    vertex(eye);
    vertex(end);
}

// Twelve edges: for each axis, four edges run along it at the ±h combinations on the other two
// axes, picked by bits 1 and 2 of corner. It opens its own glBegin, so it is called only after
// draw_path's glEnd.
void wire_cube(const float* c, double h)
{
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis) {
        const int a = (axis + 1) % 3, b = (axis + 2) % 3;
        for (int corner = 0; corner < 4; ++corner) {
            float p[3], q[3];
            p[a] = q[a] = static_cast<float>(c[a] + ((corner & 1) ? h : -h));
            p[b] = q[b] = static_cast<float>(c[b] + ((corner & 2) ? h : -h));
            p[axis] = static_cast<float>(c[axis] - h);
            q[axis] = static_cast<float>(c[axis] + h);
            vertex(p);
            vertex(q);
        }
    }
    glEnd();
}

// With n of 0 or 1 the loop draws nothing. With views on, each sample's line is drawn once: sample
// 0 at k == 0 and every later one as eye1.
void draw_path(const SD_Camera* camera)
{
    const SampledCamera sampled = {
        {&camera->translation[0], &camera->view_point[0], &camera->view_vector[0], &camera->foot_vector[0]}};
    const int n = sampled.count();
    const bool views = SD_global && SD_global->showCameraViews;
    const bool path = SD_global && SD_global->showCameraPath;
    glBegin(GL_LINES);
    for (int k = 0; k + 1 < n; ++k) {
        float eye0[3], dir0[3], eye1[3], dir1[3];
        sampled.eye(k, eye0, dir0);
        sampled.eye(k + 1, eye1, dir1);
        // Example: eyes 3 apart give view lines of length 2.
        const double length = V3_distance(eye0, eye1) * 2.0 / 3.0;
        if (views) {
            if (k == 0)
                view_line(eye0, dir0, length);
            view_line(eye1, dir1, length);
        }
        if (path) {
            // The colour is set anew for each segment because view_line leaves white as the
            // current colour.
            glColor3ub(255, 255, 35);
            vertex(eye0);
            vertex(eye1);
        }
    }
    glEnd();
}

} // namespace

// Draws the first key's sampled camera path, then a cube at each key's camera eye: green for the
// key whose scene's model is the current model, red otherwise. The attribute push and pop restore
// lighting, texturing, line width and colour. A null or empty sequence leaves GL untouched.
void SD_camera_path_draw(SD_KeySequence* sequence)
{
    SD_Key* first = sequence ? SD_keyseq_key_at(sequence, 0) : nullptr;
    if (!first)
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(2.0f);
    if (const SD_Camera* camera = root_camera(first->scene))
        draw_path(camera);
    const int keys = SD_keyseq_key_count(sequence);
    for (int i = 0; i < keys; ++i) {
        SD_Key* key = SD_keyseq_key_at(sequence, i);
        const SD_Camera* camera = key ? root_camera(key->scene) : nullptr;
        if (!camera)
            continue;
        float eye[3], up[3], direction[3];
        camera_eye_frame(eye, up, direction, camera);
        // key is non-null here, since a camera was found through it.
        const bool current = SD_global && key->scene->model == SD_global->model;
        if (current)
            glColor3f(0.1f, 1.0f, 0.1f);
        else
            glColor3f(1.0f, 0.1f, 0.1f);
        wire_cube(eye, kCubeHalf);
    }
    glPopAttrib();
}
