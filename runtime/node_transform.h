#pragma once
// Placing scene-graph objects: each operation changes one object's matrix
// in place (and marks it with CRO_FLAG_MATRIX_SET) or reads the matrices
// along its parent chain. Matrices are M4 of runtime/matrix.h (row vectors,
// p' = p.M); angles are radians, and an angle of exactly 0 changes nothing.
#include "runtime/matrix.h"
#include "runtime/object.h"

#include <array>
#include <vector>

// Whole matrices
void MatrixIdentity(float* m);
void MatrixZero(float* m);
void MatrixPrint(const float* m); // four lines, one column each
void NodeMultMatrix(cro_object* obj, const float* b);    // M <- B.M (B in the object's own frame)
void NodePreMultMatrix(cro_object* obj, const float* b); // M <- M.B (B in the parent's frame)
void NodeTranspose(cro_object* obj);

// Scaling
void NodeScale(cro_object* obj, double sx, double sy, double sz); // M <- M.S
void NodeScaleX(cro_object* obj, double s);
void NodeScaleY(cro_object* obj, double s);
void NodeScaleZ(cro_object* obj, double s);
void NodeScaleXYZ(cro_object* obj, double sx, double sy, double sz); // M <- S.M
void NodeScaleLocalX(cro_object* obj, double s);
void NodeScaleLocalY(cro_object* obj, double s);
void NodeScaleLocalZ(cro_object* obj, double s);

// Moving
void NodeTranslate(cro_object* obj, double x, double y, double z); // in the parent's frame
void NodeMoveX(cro_object* obj, double d);
void NodeMoveY(cro_object* obj, double d);
void NodeMoveZ(cro_object* obj, double d);
void NodeMoveLocal(cro_object* obj, double x, double y, double z); // along the object's own axes
void NodeMoveAlongX(cro_object* obj, double d);
void NodeMoveAlongY(cro_object* obj, double d);
void NodeMoveAlongZ(cro_object* obj, double d);

// Rotating
void NodeRotateX(cro_object* obj, double a); // M <- Rx.M
void NodeRotateY(cro_object* obj, double a);
void NodeRotateZ(cro_object* obj, double a);
void NodeRotateXYZ(cro_object* obj, double ax, double ay, double az);       // M <- Rz.Ry.Rx.M
void NodeRotateXYZMarked(cro_object* obj, double ax, double ay, double az); // M <- M.Rx.Ry.Rz
void NodeRotateWorldX(cro_object* obj, double a); // M <- M.Rx
void NodeRotateWorldY(cro_object* obj, double a);
void NodeRotateWorldZ(cro_object* obj, double a);
void NodeRotateByMatrix(cro_object* obj, const float* dir); // turns the local z axis onto dir

// Reading the parent chain
void NodeWorldMatrix(const cro_object* obj, float* out);
void NodePointToWorld(const cro_object* obj, float* out, const float* in);
void NodeDirectionRootToObject(const cro_object* obj, float* out, const float* in);

// Aiming: turns obj's local +z axis toward target, a point in the frame of
// the matrix frame. A target at the frame's origin leaves obj unchanged.
void NodeAim(cro_object* obj, const float* frame, const float* target);
void NodeAimAt(cro_object* obj, const float* target);

// Depth-first walk of root's subtree (cro_walk) with each object's frame
// W = M.P, its own matrix M applied first, then the frame P above it
// (parent for root). visit(obj, P, W) may rewrite W, which the children
// then get as their P, and returns whether to visit the children.
template <typename Visit>
void NodeWalkFrames(cro_object* root, const float* parent, Visit&& visit)
{
    std::vector<std::array<float, 16>> frames;
    auto enter = [&](cro_object* obj) {
        const float* above = frames.empty() ? parent : frames.back().data();
        std::array<float, 16> w;
        M4_mult(w.data(), above, obj->matrix);
        const bool descend = visit(obj, above, w.data());
        frames.push_back(w);
        return descend;
    };
    cro_walk(root, enter, [&frames](cro_object*) { frames.pop_back(); });
}
