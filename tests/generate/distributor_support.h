#pragma once
// Queries over built graphs for the generator tests: objects by class path
// in creation order, and positions and angles from world matrices.
#include "runtime/node_transform.h"
#include "runtime/object.h"

#include <cmath>
#include <string>
#include <vector>

namespace sylvo_test {

inline std::vector<cro_object*> objects_of(cro_object* root, const std::string& path)
{
    std::vector<cro_object*> out;
    cro_walk(
        root,
        [&](cro_object* o) {
            if (o->path && path == o->path)
                out.push_back(o);
            return true;
        },
        [](cro_object*) {});
    return out;
}

struct WorldFrame {
    float m[16];
    double x() const { return m[12]; }
    double y() const { return m[13]; }
    double z() const { return m[14]; }
    // Turn about z in the runtime's sense (M4_rotation_z: a positive angle
    // takes the x axis towards -y).
    double angle_z() const { return std::atan2(-m[1], m[0]); }
    double radius_xy() const { return std::hypot(m[12], m[13]); }
};

inline WorldFrame world_of(const cro_object* obj)
{
    WorldFrame w{};
    NodeWorldMatrix(obj, w.m);
    return w;
}

} // namespace sylvo_test
