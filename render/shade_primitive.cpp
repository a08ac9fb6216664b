/*
 * Turns one primitive command of the scene text into renderer triangles. The word picks a shape
 * entry, which gives the class and how many numbers follow. An optional surface name is read, the
 * numbers are parsed into the file-wide g_primitive, and an object of the shape's class is created
 * and placed from it; transform words then update its matrix. The object's expansion callback
 * builds its geometric child from g_primitive, so g_primitive must still hold this command's
 * values when the tree expands, and no other primitive may be read in between. Conversion appends
 * the tree's triangles, destroys the tree and restores the current surface and texture.
 */
#include "render/shade_primitive.h"

#include "render/shade_convert.h"
#include "render/shade_reader.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"
#include "render/shade_value.h"
#include "runtime/class_build.h"
#include "runtime/matrix.h"
#include "runtime/node_transform.h"
#include "runtime/primitive.h"
#include "runtime/text_reader.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

enum class Shape { Square, Circle, Box, Sphere, Torus, Cylinder, Cone };

// A shape's accepted words (null-terminated), its kind, its class function and how many numbers it
// reads.
struct ShapeInfo {
    const char* const* words;
    Shape shape;
    cro_class_fn class_fn;
    int numbers; // all required
};

const char* const kSquareWords[] = {"square", nullptr};
const char* const kCircleWords[] = {"circle", "disc", nullptr};
const char* const kBoxWords[] = {"box", nullptr};
const char* const kSphereWords[] = {"sphere", "sph", nullptr};
const char* const kTorusWords[] = {"torus", nullptr};
const char* const kCylinderWords[] = {"cylinder", "cyl", nullptr};
const char* const kConeWords[] = {"cone", nullptr};

const ShapeInfo kShapes[] = {
    {kSquareWords, Shape::Square, ShadeSquare, 8},       // width height, position, normal
    {kCircleWords, Shape::Circle, ShadeCircle, 7},       // radius, position, normal
    {kBoxWords, Shape::Box, ShadeBox, 6},                // two corners
    {kSphereWords, Shape::Sphere, ShadeSphere, 4},       // radius, centre
    {kTorusWords, Shape::Torus, ShadeTorus, 8},          // radii, position, normal
    {kCylinderWords, Shape::Cylinder, ShadeCylinder, 7}, // radius, two end points
    {kConeWords, Shape::Cone, ShadeCone, 7},
};

// Linear search over every shape's words; the first exact match wins, and any other word gives
// null.
const ShapeInfo* shape_of(std::string_view word)
{
    for (const ShapeInfo& s : kShapes)
        for (const char* const* w = s.words; *w; ++w)
            if (word == *w)
                return &s;
    return nullptr;
}

// The primitive being built: its sizes, resolution and placement, held
// from the reading until the child exists.
struct Primitive {
    Shape shape;
    float size[3];
    float resolution;
    float position[3];
    float axis[3]; // the direction the object's z axis is turned to; zero: none
};
// Shared by numbers_read, primitive_class and primitive_expand; it holds only the most recently
// read primitive.
Primitive g_primitive;

// The numbers of a primitive into g_primitive; false when one is missing.
bool numbers_read(const ShapeInfo& info)
{
    // Eight slots are the most any shape reads.
    float v[8];
    for (int i = 0; i < info.numbers; ++i) {
        // On a missing number g_primitive keeps its previous contents.
        if (!Shade_value_next())
            return false;
        v[i] = Shade_value_read();
    }
    Primitive& p = g_primitive;
    // Reset first, so fields a shape does not set, such as the axis of a sphere or box, are zero
    // and cause no rotation.
    p = Primitive{};
    p.shape = info.shape;
    p.resolution = Shade_scene.screen.primitive_resolution;
    auto set3 = [](float* dst, const float* src) { std::memcpy(dst, src, 3 * sizeof(float)); };
    switch (info.shape) {
    case Shape::Square:
    case Shape::Torus:
        p.size[0] = v[0];
        p.size[1] = v[1];
        set3(p.position, v + 2);
        set3(p.axis, v + 5);
        break;
    case Shape::Circle:
        p.size[0] = v[0];
        set3(p.position, v + 1);
        set3(p.axis, v + 4);
        break;
    // Box: size is corner2 minus corner1 and position is their midpoint; corners (0,0,0) and
    // (2,4,6) give size (2,4,6) at (1,2,3).
    case Shape::Box:
        for (int i = 0; i < 3; ++i) {
            p.size[i] = v[3 + i] - v[i];
            p.position[i] = (v[i] + v[3 + i]) * 0.5f;
        }
        break;
    case Shape::Sphere:
        p.size[0] = v[0];
        set3(p.position, v + 1);
        break;
    case Shape::Cylinder:
    // Cylinder and cone: v[0] is the radius, then end points a and b. Position is the midpoint,
    // axis runs from it to b, and size[1] is the full length; a = (0,0,0) and b = (0,0,4) give
    // position (0,0,2), axis (0,0,2) and length 4.
    case Shape::Cone: {
        const float* a = v + 1;
        const float* b = v + 4;
        p.size[0] = v[0];
        for (int i = 0; i < 3; ++i) {
            p.position[i] = (a[i] + b[i]) * 0.5f;
            p.axis[i] = b[i] - p.position[i];
        }
        p.size[1] = V3_distance(a, b);
        break;
    }
    }
    return true;
}

// The geometric child of the object being built.
ClassChildSpec child_of(const Primitive& p)
{
    // Resolution goes to the curved shapes; square and box get a fixed 1 as their last parameter.
    const double res = p.resolution;
    switch (p.shape) {
    case Shape::Square:
        return {Square, 2, nullptr, NewParam3(p.size[0], p.size[1], 1)};
    case Shape::Circle:
        return {Circle, 2, nullptr, PrimCircleParam(p.size[0], res)};
    case Shape::Box:
        return {Box, 2, nullptr, PrimBoxParam(p.size[0], p.size[1], p.size[2], 1)};
    case Shape::Sphere:
        return {Sphere, 2, nullptr, PrimSphereParam(p.size[0], res)};
    case Shape::Torus:
        return {Torus, 2, nullptr, PrimTorusParam(p.size[0], p.size[1], res)};
    case Shape::Cylinder:
        // Cylinder and cone take the length before the radius.
        return {Cylinder, 2, nullptr, PrimCylinderParam(p.size[1], p.size[0], res)};
    case Shape::Cone:
        return {Cone, 2, nullptr, PrimConeParam(p.size[1], p.size[0], res)};
    }
    return {};
}

short primitive_expand(cro_object* obj)
{
    // The pending flag is cleared before any child is made; the return value is whatever pending
    // bit remains after creation.
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    // The child_count test keeps a repeated expansion from adding a second child.
    if (obj->value > 1 && obj->child_count == 0) {
        const ClassChildSpec spec = child_of(g_primitive);
        ClassChildrenCreate(obj, &spec, 1);
    }
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

// Every class: its header, then the placement of the primitive read.
int primitive_class(cro_object* obj, int value, cro_object* parent, const char* path, cro_class_fn cls)
{
    // Called without an object, it reports the allocation: sizeof(cro_object) for value 0,
    // CRO_ALLOC_ARENA otherwise.
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_ARENA;
    // primitive_expand is registered as the expander, and the pending flag marks the object for
    // it.
    ClassHeaderSet(obj, value, parent, path, cls, 0, primitive_expand);
    obj->flags |= CRO_FLAG_PENDING;
    const Primitive& p = g_primitive;
    NodeTranslate(obj, p.position[0], p.position[1], p.position[2]);
    // A zero axis (a sphere, a box, or a normal given as zero) means no turn.
    if (p.axis[0] != 0.0f || p.axis[1] != 0.0f || p.axis[2] != 0.0f)
        NodeRotateByMatrix(obj, p.axis);
    return 0;
}

void matrix_apply(cro_object* obj, const float* m)
{
    // The given matrix replaces the object's matrix whole, and the flag records that it was set.
    std::memcpy(obj->matrix, m, sizeof obj->matrix);
    obj->flags |= CRO_FLAG_MATRIX_SET;
}

} // namespace

int ShadeSquare(cro_object* obj, int value, cro_object* parent, void*)
{
    return primitive_class(obj, value, parent, "Base|ShadeSquare", ShadeSquare);
}

int ShadeCircle(cro_object* obj, int value, cro_object* parent, void*)
{
    return primitive_class(obj, value, parent, "Base|ShadeCircle", ShadeCircle);
}

int ShadeBox(cro_object* obj, int value, cro_object* parent, void*)
{
    return primitive_class(obj, value, parent, "Base|ShadeBox", ShadeBox);
}

int ShadeSphere(cro_object* obj, int value, cro_object* parent, void*)
{
    return primitive_class(obj, value, parent, "Base|ShadeSphere", ShadeSphere);
}

int ShadeTorus(cro_object* obj, int value, cro_object* parent, void*)
{
    return primitive_class(obj, value, parent, "Base|ShadeTorus", ShadeTorus);
}

int ShadeCylinder(cro_object* obj, int value, cro_object* parent, void*)
{
    return primitive_class(obj, value, parent, "Base|ShadeCylinder", ShadeCylinder);
}

int ShadeCone(cro_object* obj, int value, cro_object* parent, void*)
{
    return primitive_class(obj, value, parent, "Base|ShadeCone", ShadeCone);
}

int Shade_primitive_command(const char* word)
{
    // Only tests the word; nothing is consumed from the text.
    return word && shape_of(word) ? 1 : 0;
}

cro_object* Shade_primitive_read()
{
    // The shape word is consumed before the check, so an unknown word is gone from the text when
    // null is returned.
    const ShapeInfo* info = shape_of(Text_word_get());
    if (!info)
        return nullptr;
    const char c = Text_char_peek();
    // A letter or underscore right after the word starts a surface name. That surface becomes
    // current before the numbers are read, so it stays current even when reading then fails.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
        const std::string name = Text_word_get();
        Shade_scene.current_surface = Shade_surface_lookup_default(name.c_str(), Shade_scene.pass);
    }
    if (!numbers_read(*info))
        return nullptr;
    // Creation can still fail after a successful read; transforms are read only for a created
    // object.
    cro_object* obj = cro_object_create(info->class_fn);
    if (obj)
        Shade_primitive_transforms_read(obj);
    return obj;
}

void Shade_primitive_transforms_read(cro_object* object)
{
    // Each call consumes one transform; the loop ends at the first word that is not one.
    while (Shade_primitive_transform_read(object, Text_word_peek())) {
    }
}

int Shade_primitive_transform_read(cro_object* object, const char* word)
{
    // A null word counts as empty, so it is not a transform.
    const std::string_view w = word ? word : "";
    if (w != "scale" && w != "rotate" && w != "translate" && w != "transform")
        return 0;
    // The word is consumed only once it is known to be a transform.
    Text_word_get();
    float m[16];
    if (w == "transform") {
        float given[16];
        Text_matrix_get(given);
        // The new matrix is M4_mult of the given matrix (first) and the object's matrix (second).
        M4_mult(m, given, object->matrix);
        matrix_apply(object, m);
        return 1;
    }
    float v[3];
    Shade_text_read_vec3(v);
    if (w == "scale") {
        M4_scale(m, object->matrix, v[0], v[1], v[2]);
    } else if (w == "rotate") {
        // Angles are written in degrees; 90 becomes π/2.
        const double to_radians = M_PI / 180.0;
        M4_rotate_xyz_post(m, object->matrix, v[0] * to_radians, v[1] * to_radians, v[2] * to_radians);
    } else {
        M4_translate_from(m, object->matrix, v[0], v[1], v[2]);
    }
    matrix_apply(object, m);
    return 1;
}

int Shade_primitives_convert(ShadeTriangleList* triangles, ShadeVertexList* vertices)
{
    // Surface and texture are saved because reading can change the current surface; restoring them
    // afterwards keeps that change to this primitive.
    ShadeSurface* surface = Shade_scene.current_surface;
    ShadeTexture* texture = Shade_scene.current_texture;
    cro_object* tree = Shade_primitive_read();
    int ok = 0;
    if (tree) {
        ok = Shade_tree_lists_append(tree, triangles, vertices);
        // The tree is destroyed once its triangles are appended, whether or not appending
        // succeeded.
        cro_destroy(tree);
    }
    Shade_scene.current_surface = surface;
    Shade_scene.current_texture = texture;
    return ok;
}
