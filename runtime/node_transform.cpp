/*
 * Changes one object's 4x4 matrix in place through small helpers, or reads matrices along its
 * parent chain. The helpers scale a column or a row, shift the translation row, or mix two
 * columns. Every change ends in mark, which sets CRO_FLAG_MATRIX_SET, and NodeWorldMatrix skips
 * objects without that flag. Results are worked out in double and stored back as float.
 */
#include "runtime/node_transform.h"

#include "report/report.h"
#include "runtime/matrix3.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

inline void mark(cro_object* obj)
{
    obj->flags |= CRO_FLAG_MATRIX_SET;
}

inline float f(double v) { return static_cast<float>(v); }

// Multiplies one column (0..2) of all four rows.
void scale_column(cro_object* obj, int col, double s)
{
    // Column col is scaled in all four rows, translation row included, so the scale acts after
    // translation, as M.S does. With col 0 and s 2, a point that mapped to x 3 now maps to x 6.
    float* m = obj->matrix;
    for (int r = 0; r < 4; ++r)
        m[4 * r + col] = f(m[4 * r + col] * s);
    mark(obj);
}

// Multiplies elements 0..2 of one row (0..2).
void scale_row(cro_object* obj, int row, double s)
{
    // Only the row's three axis entries change, not the translation row. The object's own axis is
    // stretched before its rotation and translation, as S.M does.
    float* m = obj->matrix + 4 * row;
    for (int c = 0; c < 3; ++c)
        m[c] = f(m[c] * s);
    mark(obj);
}

void move_along_row(cro_object* obj, int row, double d)
{
    // Adds d times the axis row to the translation row (elements 12..14). This moves the object d
    // units along that local axis, in the parent's frame, and a scaled axis row scales the move
    // too.
    float* m = obj->matrix;
    for (int c = 0; c < 3; ++c)
        m[12 + c] = f(m[12 + c] + d * m[4 * row + c]);
    mark(obj);
}

void move_element(cro_object* obj, int index, double d)
{
    // Index 12, 13 or 14 is the x, y or z of the translation row, so the move is in the parent's
    // frame.
    obj->matrix[index] = f(obj->matrix[index] + d);
    mark(obj);
}

// M <- R.M for one axis.
void rotate_local(cro_object* obj, void (*build)(float*, double), double a)
{
    // A zero angle returns before R is built, so the object is neither changed nor marked.
    if (a == 0.0)
        return;
    M4 r;
    build(r, a);
    NodeMultMatrix(obj, r);
}

// M <- M.R for the axis whose other two columns are i and j: the two
// columns mix in place.
void rotate_world(cro_object* obj, int i, int j, double a)
{
    if (a == 0.0)
        return;
    // Each row's pair (mi, mj) is turned by a in the i-j plane. Both old values are read before
    // either is written, because the second formula needs the unchanged mi.
    const double c = std::cos(a), s = std::sin(a);
    float* m = obj->matrix;
    for (int r = 0; r < 4; ++r) {
        const double mi = m[4 * r + i], mj = m[4 * r + j];
        m[4 * r + i] = f(mi * c + mj * s);
        m[4 * r + j] = f(mj * c - mi * s);
    }
    mark(obj);
}

} // namespace

// ------------------------------------------------------------ whole matrices

void MatrixIdentity(float* m)
{
    std::memcpy(m, M4_identity, sizeof(M4));
}

void MatrixZero(float* m)
{
    std::memset(m, 0, sizeof(M4));
}

void MatrixPrint(const float* m)
{
    // Line k prints elements k, k+4, k+8 and k+12, so each printed line is one column of the
    // row-major matrix, with an extra blank line after the last.
    for (int k = 0; k < 4; ++k) {
        Report_out("%g ", m[k]);
        Report_out("%g ", m[k + 4]);
        Report_out("%g ", m[k + 8]);
        Report_out(k == 3 ? "%g\n\n" : "%g\n", m[k + 12]);
    }
}

void NodeMultMatrix(cro_object* obj, const float* b)
{
    M4 t;
    // The product goes into t and is then copied back, since obj->matrix is one of its inputs.
    M4_mult_affine(t, obj->matrix, b); // b applied first
    std::memcpy(obj->matrix, t, sizeof t);
    mark(obj);
}

void NodePreMultMatrix(cro_object* obj, const float* b)
{
    M4 t;
    M4_mult_affine(t, b, obj->matrix); // b applied after
    std::memcpy(obj->matrix, t, sizeof t);
    mark(obj);
}

void NodeTranspose(cro_object* obj)
{
    M4_transpose(obj->matrix, obj->matrix);
    mark(obj);
}

// ------------------------------------------------------------------ scaling

void NodeScale(cro_object* obj, double sx, double sy, double sz)
{
    M4_scale(obj->matrix, obj->matrix, sx, sy, sz);
    mark(obj);
}

void NodeScaleX(cro_object* obj, double s) { scale_column(obj, 0, s); }
void NodeScaleY(cro_object* obj, double s) { scale_column(obj, 1, s); }
void NodeScaleZ(cro_object* obj, double s) { scale_column(obj, 2, s); }

void NodeScaleXYZ(cro_object* obj, double sx, double sy, double sz)
{
    M4_scale_from(obj->matrix, obj->matrix, sx, sy, sz);
    mark(obj);
}

void NodeScaleLocalX(cro_object* obj, double s) { scale_row(obj, 0, s); }
void NodeScaleLocalY(cro_object* obj, double s) { scale_row(obj, 1, s); }
void NodeScaleLocalZ(cro_object* obj, double s) { scale_row(obj, 2, s); }

// ------------------------------------------------------------------- moving

void NodeTranslate(cro_object* obj, double x, double y, double z)
{
    M4_translate_from(obj->matrix, obj->matrix, x, y, z);
    mark(obj);
}

void NodeMoveX(cro_object* obj, double d) { move_element(obj, 12, d); }
void NodeMoveY(cro_object* obj, double d) { move_element(obj, 13, d); }
void NodeMoveZ(cro_object* obj, double d) { move_element(obj, 14, d); }

void NodeMoveLocal(cro_object* obj, double x, double y, double z)
{
    M4_translate_local_affine(obj->matrix, obj->matrix, x, y, z);
    mark(obj);
}

void NodeMoveAlongX(cro_object* obj, double d) { move_along_row(obj, 0, d); }
void NodeMoveAlongY(cro_object* obj, double d) { move_along_row(obj, 1, d); }
void NodeMoveAlongZ(cro_object* obj, double d) { move_along_row(obj, 2, d); }

// ----------------------------------------------------------------- rotating

void NodeRotateX(cro_object* obj, double a) { rotate_local(obj, M4_rotation_x, a); }
void NodeRotateY(cro_object* obj, double a) { rotate_local(obj, M4_rotation_y, a); }
void NodeRotateZ(cro_object* obj, double a) { rotate_local(obj, M4_rotation_z, a); }

void NodeRotateXYZ(cro_object* obj, double ax, double ay, double az)
{
    rotate_local(obj, M4_rotation_x, ax);
    rotate_local(obj, M4_rotation_y, ay);
    rotate_local(obj, M4_rotation_z, az);
}

void NodeRotateXYZMarked(cro_object* obj, double ax, double ay, double az)
{
    if (ax == 0.0 && ay == 0.0 && az == 0.0)
        return;
    // All three angles go through one call here, unlike NodeRotateXYZ; the all-zero test skips
    // both the call and the mark.
    M4_rotate_xyz_from(obj->matrix, obj->matrix, ax, ay, az);
    mark(obj);
}

void NodeRotateWorldX(cro_object* obj, double a) { rotate_world(obj, 1, 2, a); }
void NodeRotateWorldY(cro_object* obj, double a) { rotate_world(obj, 0, 2, a); }
void NodeRotateWorldZ(cro_object* obj, double a) { rotate_world(obj, 0, 1, a); }

void NodeRotateByMatrix(cro_object* obj, const float* dir)
{
    M4 r;
    M4_from_direction(r, dir);
    NodeMultMatrix(obj, r);
}

// ------------------------------------------------------ reading the chain

void NodeWorldMatrix(const cro_object* obj, float* out)
{
    // Objects whose matrix was never set count as the identity.
    M4 acc, t;
    MatrixIdentity(acc);
    // Walks from obj up to the root and puts each flagged matrix after the product so far, so the
    // object's own matrix acts first and the root's last. For child C under parent P, acc ends as
    // C.P.
    for (const cro_object* o = obj; o; o = o->parent) {
        if (!(o->flags & CRO_FLAG_MATRIX_SET))
            continue;
        M4_mult_affine(t, o->matrix, acc); // acc first, then this object
        std::memcpy(acc, t, sizeof t);
    }
    std::memcpy(out, acc, sizeof acc);
}

void NodePointToWorld(const cro_object* obj, float* out, const float* in)
{
    V3 p = {in[0], in[1], in[2]};
    // Unlike NodeWorldMatrix, this applies every matrix on the chain, flagged or not, moving the
    // point outward one object at a time.
    for (const cro_object* o = obj; o; o = o->parent)
        M4_transform_point_project(p, o->matrix, p);
    V3_copy(out, p);
}

void NodeDirectionRootToObject(const cro_object* obj, float* out, const float* in)
{
    // A null in starts from the local z axis (0, 0, 1).
    V3 d = {0, 0, 1};
    if (in)
        V3_copy(d, in);
    std::vector<const cro_object*> chain;
    // The chain is collected upward, then replayed in reverse, so the root's matrix acts first and
    // obj's last: the opposite order to NodeWorldMatrix.
    for (const cro_object* o = obj; o; o = o->parent)
        chain.push_back(o);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        M4_transform_normal(d, (*it)->matrix, d);
    V3_copy(out, d);
}

// ------------------------------------------------------------------ aiming

void NodeAim(cro_object* obj, const float* frame, const float* target)
{
    M4 inv;
    // The inverse of frame brings target into the frame's own coordinates, so both turns below are
    // measured against the object's current axes.
    M4_invert(inv, frame);
    V3 v;
    M4_transform_point_project(v, inv, target);
    const double dist = V3_length(v);
    if (dist == 0.0)
        return; // no direction to turn to
    // r is the target's distance from the local x axis. A turn about x with cosine v.z/r and sine
    // v.y/r brings the target into the x-z plane. For v = (0, 3, 4): r is 5, c is 0.8 and s is
    // 0.6, and the 3x3 step gives (0, 0, 5).
    const double r = std::sqrt(static_cast<double>(v[1]) * v[1] + static_cast<double>(v[2]) * v[2]);

    M4 t;
    if (r != 0.0) {
        const double c = v[2] / r, s = v[1] / r;
        M4 a;
        MatrixIdentity(a);
        a[5] = f(c);
        a[6] = f(-s);
        a[9] = f(s);
        a[10] = f(c);
        M4_mult_affine(t, obj->matrix, a); // A.M
        float b[9];
        std::memcpy(b, M3_identity, sizeof b);
        b[4] = f(c);
        b[5] = f(s);
        b[7] = f(-s);
        b[8] = f(c);
        Vec3MulMatrix3(v, b, v); // now (v.x, 0, r)
    } else {
        // A target already on the local x axis (r 0) needs no x turn, so T is simply M.
        std::memcpy(t, obj->matrix, sizeof t);
    }

    // The second turn, about y, has cosine v.z/dist and sine v.x/dist and swings the target onto
    // +z. Continuing the example, v (0, 0, 5) with dist 5 gives cz 1 and sx 0, so C is the
    // identity.
    const double cz = v[2] / dist, sx = v[0] / dist;
    M4 c;
    MatrixIdentity(c);
    c[0] = f(cz);
    c[2] = f(-sx);
    c[8] = f(sx);
    c[10] = f(cz);
    M4_mult_affine(obj->matrix, t, c); // C.T
    mark(obj);
}

void NodeAimAt(cro_object* obj, const float* target)
{
    M4 frame, t;
    // Builds the object's full frame by placing each ancestor's matrix after its own, without the
    // flag test of NodeWorldMatrix. target is therefore a point in root coordinates.
    std::memcpy(frame, obj->matrix, sizeof frame);
    for (const cro_object* o = obj->parent; o; o = o->parent) {
        M4_mult_affine(t, o->matrix, frame);
        std::memcpy(frame, t, sizeof t);
    }
    NodeAim(obj, frame, target);
}
