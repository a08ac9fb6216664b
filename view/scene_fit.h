#pragma once
// Bounds of the scene as seen by a view, and the camera moves that fit the
// view to them. SceneBounds walks the view's whole tree from its root with
// the view matrix as the starting frame and keeps the result in one
// process-wide box until the next call; an empty or flat axis becomes the
// unit interval around 0. The fits move camera_offset by a blend factor
// b in [0, 1]: 0 keeps the camera, 1 jumps to the fitted place.
struct GLKamera;

struct SceneBox {
    float min[3];
    float max[3];
    float size[3];
};

void SceneBounds(GLKamera* view);
// The same walk over the tree of root with start as the frame above it
// (null: the identity); visit, when given, sees every object entered with
// its composed frame.
struct cro_object;
typedef void (*SceneVisit)(cro_object* obj, const float* frame, void* user);
void SceneBoundsFrom(cro_object* root, const float* start, SceneVisit visit, void* user);
const SceneBox* SceneBoundsLast();

void ViewFitAll(GLKamera* view, double blend);
void SceneCenterView(GLKamera* view, double blend);
void SceneCenterViewWrap(GLKamera* view, double blend);
void SceneFitIterative(GLKamera* view, double blend);
