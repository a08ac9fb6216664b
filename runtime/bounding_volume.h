#pragma once
// Bounding volumes: a box, a cylinder (axis along its local z) or a sphere
// placed by a world matrix, with the extents and radii its contact tests
// need computed when its shape is set. collideVolumes tests two volumes:
// a bounding-sphere pre-test, then an exact test per pair of shapes and,
// on request, a unit contact normal for each volume.
//
// Shape pairs: sphere-sphere, box-sphere, cylinder-sphere and box-box are
// exact. A cylinder against a box is taken as its enclosing box. Two
// cylinders are apart when their axes or axis segments lie farther apart
// than the two radii summed; when the segments come that close but not
// between both caps, the caps and rims are checked by projecting both
// cylinders onto a few directions (both axes, their cross product, the gap
// between the nearest axis points and its parts across either axis): they
// are apart only when one of these shadows separates them, so overlapping
// cylinders always report a contact.
//
// Life: a volume belongs to its collision object (runtime/collision.h),
// which creates it at its first update and frees it with itself. The
// scratch and result fields are valid only during and right after the
// test that wrote them.
#include <cstdint>
#include <cstdio>

enum : int32_t {
    BV_NONE = 0,
    BV_BOX = 1,
    BV_CYLINDER = 2,
    BV_SPHERE = 3,
};

// Results of collideVolumes.
enum : int {
    BV_APART = 0,
    BV_CONTACT = 1,
    BV_NEAR = 2, // the bounding spheres overlap, the shapes do not
};

struct BoundingVolume {
    int32_t kind;
    uint8_t exact;   // 1: no bounding-sphere pre-test
    uint8_t contact; // 1: compute contact normals
    uint8_t result;
    uint8_t contact_feature; // rule of the contact: 1 box, 2 cylinder, 3 sphere or centre
    float normal[3];         // unit, world coordinates
    uint8_t normal_valid;
    float relative[16];      // this volume's matrix in the other's frame
    float world[16];
    float world_inverse[16];
    float other_axis[3];   // the other volume's z axis in this frame
    float other_centre[3]; // its centre in this frame
    uint8_t other_cached;
    uint8_t corners_cached;
    float other_axes[6][3]; // its x, y, z, -x, -y, -z axes in this frame
    float corners[8][3];    // its enclosing box's corners in this frame
    float axis[3];          // (0, 0, 1) once a shape is set
    float length_z;
    float half_z;
    float bound_radius;
    float bound_radius_sq;
    float length_z2;
    float half_z2;
    float radius_xy;
    float radius_xy_sq;
    float corner_sq;
    float extent[3];
    float half_extent[3];
    float min_corner[3];
};

// Kind 0 with the shape values of a 10 x 10 x 10 box; NULL when memory is short.
BoundingVolume* BoundingVolume_new();
void BoundingVolume_free(BoundingVolume* v);
void BoundingVolume_set_box(BoundingVolume* v, double x, double y, double z);
void BoundingVolume_set_cylinder(BoundingVolume* v, double height, double radius);
void BoundingVolume_set_sphere(BoundingVolume* v, double radius);
// world = m, world_inverse = its general inverse.
void BoundingVolume_set_matrix(BoundingVolume* v, const float* m);
void BoundingVolume_set_matrices(BoundingVolume* v, const float* world, const float* inverse);

// BV_CONTACT, BV_NEAR or BV_APART; a volume of kind other than 1..3 never
// collides.
int collideVolumes(BoundingVolume* a, BoundingVolume* b, int exact, int contact);

// "BOUNDING_BOX", "CYLINDER_SPHERE", ...; "INVALID" outside 0..12.
const char* BoundingVolume_kind_name(int index);

// The text form of a volume; 0 for a volume without shape.
int writeBoundingVolume(const BoundingVolume* v, FILE* stream);
int saveBoundingVolume(const BoundingVolume* v, const char* name);
