#pragma once
// A generated tree of tube chains for the geometry pass's tests and
// benchmark: chains side by side below one root, each segment a closed
// ring placed a step up its parent and turned a little, so that every
// join is a band of 2n triangles.
#include "runtime/matrix.h"
#include "tests/runtime/class_fixtures.h"

#include <cstring>

namespace ring_forest {

// chains x segments rings of n points: chains * (segments - 1) * 2n triangles.
inline cro_object* build(int chains, int segments, int n)
{
    cro_object* root = cro_object_new(fixtures::holder_class, 2, nullptr);
    for (int c = 0; c < chains; ++c) {
        cro_object* parent = root;
        for (int s = 0; s < segments; ++s) {
            cro_object* seg = fixtures::add_child(parent, fixtures::free_points_class);
            PointsInitRing(seg, n);
            M4_rotation_z(seg->matrix, 0.05 * (s + c));
            seg->matrix[12] = s == 0 ? static_cast<float>(c % 100) * 2.0f : 0.0f;
            seg->matrix[13] = s == 0 ? static_cast<float>(c / 100) * 2.0f : 0.0f;
            seg->matrix[14] = s == 0 ? 0.0f : 0.25f;
            seg->flags |= CRO_FLAG_MATRIX_SET;
            parent = seg;
        }
    }
    return root;
}

} // namespace ring_forest
