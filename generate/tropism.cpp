/*
 * Bends Tree and Leaf segments and turns component objects toward the light and along gravity, in
 * one depth-first walk that changes only object matrices. tropism_pass takes the root's world
 * matrix and node and starts tropism_visit on each child. tropism_visit keeps a stack of frames,
 * each holding a world matrix, the nearest node and the World object in force; it pushes a frame
 * when an object is entered and pops it when the object is left. visit_one sends segments through
 * tree_segment_tropism or the leaf curves into tropism_bend_segment, and sends node objects with a
 * Photo value through photo_turn and tropism_aim. After each change it recomputes the world
 * matrix, so children build on the bent frame.
 */
#include "generate/tropism.h"

#include "generate/leaf.h"
#include "generate/range_function.h"
#include "generate/rebuild.h"
#include "generate/world_instance.h"
#include "model/leaf_records.h"
#include "model/node.h"
#include "model/tree_record.h"
#include "report/report.h"
#include "runtime/matrix.h"
#include "runtime/node_transform.h"
#include "runtime/scene_registry.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A quarter turn as the single-precision value the turns use.
constexpr float kHalfPi = 1.5707963705062866f;

// Within this file the reference is either null or an object that visit_one recorded because its
// flag word had SD_OBJ_WORLD.
const WorldObject* world_object(cro_object* reference)
{
    return reinterpret_cast<const WorldObject*>(reference);
}

// A field's vector at m's translation: x and y times the strength, z not.
void field_at(const WorldField* field, double strength, const float* m, float* out)
{
    // m[12..14] is the translation of the 4x4 frame, so the field is sampled at the object's world
    // position; with strength 2 and a field value of (1, 0, 3), out is (2, 0, 3).
    out[0] = static_cast<float>(world_field_value(field, 0, m[12], m[13], m[14]) * strength);
    out[1] = static_cast<float>(world_field_value(field, 1, m[12], m[13], m[14]) * strength);
    out[2] = static_cast<float>(world_field_value(field, 2, m[12], m[13], m[14]));
}

// Turns obj's z axis (frame m) onto direction d.
void aim_along(cro_object* obj, const float* m, const float* d)
{
    // The target is one step of d beyond the object's origin, so a zero d would aim at the origin
    // itself; both callers normalize d and return first when that fails.
    const float target[3] = {m[12] + d[0], m[13] + d[1], m[14] + d[2]};
    NodeAim(obj, m, target);
}

// The turn of a component object by its node's Photo value; w is the
// object's world matrix, made afresh.
void photo_turn(cro_object* obj, const SD_Struct* node, cro_object* reference, const float* parent, float* w)
{
    // The local matrix is cleared so the turn is worked out from the parent frame alone; the saved
    // matrix is combined back in at the end.
    M4 saved;
    std::memcpy(saved, obj->matrix, sizeof saved);
    MatrixIdentity(obj->matrix);
    // Without a World reference the field stays null, so tropism_aim uses the fallback direction
    // passed as its last argument.
    double strength = 1;
    const WorldField* field = nullptr;
    if (const WorldObject* world = reference ? world_object(reference) : nullptr) {
        strength = world->light_strength;
        field = &world->light;
    }
    const double amount = node->photo[0].value;
    const int mode = node->photo_mode;
    const float up[3] = {0, 0, 1};
    // photo_dir picks the axis that turns: 0 makes a quarter turn about world Y, aims, then undoes
    // it about local Y; 1 does the same about X and aims with axis 1; 2 aims directly in the
    // parent frame; 3 aims away from the origin.
    switch (node->photo_dir) {
    case 1:
        Report_out("photo_dir == 1\n");
        NodeRotateWorldX(obj, kHalfPi);
        // w is rebuilt after the rotation because tropism_aim reads the z axis and translation
        // from the frame it is given.
        M4_mult(w, parent, obj->matrix);
        tropism_aim(obj, w, field, strength, amount, mode, 1, up);
        NodeRotateX(obj, -kHalfPi);
        break;
    case 2:
        Report_out("photo_dir == 2\n");
        tropism_aim(obj, parent, field, strength, amount, mode, 0, up);
        break;
    case 0:
        Report_out("photo_dir == 0\n");
        M4_print(obj->matrix);
        NodeRotateWorldY(obj, kHalfPi);
        M4_print(obj->matrix);
        M4_print(parent);
        M4_mult(w, parent, obj->matrix);
        tropism_aim(obj, w, field, strength, amount, mode, 0, up);
        NodeRotateY(obj, -kHalfPi);
        M4_print(obj->matrix);
        break;
    case 3: {
        Report_out("photo_dir == 3\n");
        // Away from the origin.
        float away[3] = {parent[12], parent[13], parent[14]};
        // At the origin the direction cannot be normalized and becomes zero; with no light field
        // the blend then keeps only (1 - amount) of the current axis.
        if (!V3_normalize(away))
            away[0] = away[1] = away[2] = 0;
        tropism_aim(obj, parent, field, strength, amount, mode, 0, away);
        break;
    }
    default:
        break;
    }
    NodeMultMatrix(obj, saved);
    // The final w includes the turn, so children are placed in the turned frame.
    M4_mult(w, parent, obj->matrix);
}

// One object of the walk: its bend or turn, with w (its world matrix)
// brought up to date; *node and *reference become what its children see.
void visit_one(cro_object* obj, const float* parent, float* w, SD_Struct** node, cro_object** reference)
{
    M4_mult(w, parent, obj->matrix);
    const int marks = obj->user;
    // Segments marked SD_OBJ_BENT were already bent while they were built and are not bent again.
    if ((marks & SD_OBJ_TREE_SEGMENT) && !(marks & SD_OBJ_BENT)) {
        tree_segment_tropism(obj, *reference, *node, w);
        M4_mult(w, parent, obj->matrix);
    } else if ((marks & SD_OBJ_LEAF_SEGMENT) && !(marks & SD_OBJ_BENT)) {
        const LeafObject* leaf = reinterpret_cast<const LeafObject*>(obj);
        if (!leaf->leaf)
            return;
        // Leaf curve values are scaled by 5, while tree segments use their curves unscaled; a
        // curve value of 0.1 gives a photo amount of 0.5.
        const double photo = 5 * flat_curve_value(leaf->leaf->phototropism, leaf->position);
        const double gravi = 5 * flat_curve_value(leaf->leaf->gravitropism, leaf->position);
        if (photo != 0 || gravi != 0) {
            tropism_bend_segment(obj, *reference, photo, gravi, w);
            M4_mult(w, parent, obj->matrix);
        }
    } else if (marks & SD_OBJ_WORLD) {
        *reference = obj;
    } else if (SD_NodeObject* n = (obj->kind & CRO_KIND_CULL) ? SD_node_object(obj) : nullptr) {
        *node = n->node;
        // The node is handed down to the children even when it is null; the turn needs a nonzero
        // first Photo value.
        if (n->node && n->node->photo[0].value != 0)
            photo_turn(obj, n->node, *reference, parent, w);
    } else if (obj->kind & CRO_KIND_SCENE) {
        // Registered source or reference scene objects refresh their registration matrix here,
        // after any bends of their ancestors are already in w.
        if (reinterpret_cast<SceneObject*>(obj)->reg_flags & (REG_SOURCE | REG_REFERENCE))
            RegistrationUpdateMatrix(obj);
    }
}

} // namespace

void tropism_pass(cro_object* root, SD_Struct* node)
{
    if (!root)
        return;
    M4 w;
    // The root is neither bent nor turned; its world matrix only serves as the parent frame of its
    // children.
    NodeWorldMatrix(root, w);
    if (const SD_NodeObject* n = SD_node_object(root); n && n->node)
        node = n->node;
    for (int i = 0; i < root->child_count; ++i)
        if (cro_object* c = root->children[i].child)
            tropism_visit(c, node, nullptr, w);
}

void tropism_visit(cro_object* obj, SD_Struct* node, cro_object* reference, const float* parent)
{
    // What each open object hands its children; kept on a stack of our own
    // so that long segment chains do not deepen the call stack.
    struct Frame {
        std::array<float, 16> w;
        SD_Struct* node;
        cro_object* reference;
    };
    std::vector<Frame> stack;
    cro_walk(
        obj,
        [&](cro_object* o) {
            Frame f;
            const float* above = parent;
            f.node = node;
            f.reference = reference;
            // Only the first object entered finds the stack empty. Every later one inherits from
            // the top frame, which is its parent, because each leave pops its own frame.
            if (!stack.empty()) {
                above = stack.back().w.data();
                f.node = stack.back().node;
                f.reference = stack.back().reference;
            }
            // visit_one may replace f.node and f.reference; since f is pushed afterwards, the
            // change reaches only this object's descendants and never its siblings.
            visit_one(o, above, f.w.data(), &f.node, &f.reference);
            stack.push_back(f);
            return true;
        },
        [&](cro_object*) { stack.pop_back(); });
}

void tropism_bend_segment(cro_object* obj, cro_object* reference, double photo, double gravi, const float* m)
{
    if (photo == 0 && gravi == 0)
        return;
    float c[3] = {m[8], m[9], m[10]};
    V3_normalize(c);
    // The step is the length of the local translation, so a longer segment bends further. With
    // photo 0.5, step 2, light (0, 0, 1) and c = (1, 0, 0), c becomes (1, 0, 1), about (0.707, 0,
    // 0.707) once normalized.
    const double step = V3_length(&obj->matrix[12]);
    const WorldObject* world = reference ? world_object(reference) : nullptr;
    float v[3];
    if (photo != 0) {
        if (world) {
            field_at(&world->light, world->light_strength, m, v);
        } else {
            v[0] = v[1] = 0;
            v[2] = 1;
        }
        for (int i = 0; i < 3; ++i)
            c[i] = static_cast<float>(c[i] + photo * step * v[i]);
    }
    if (gravi != 0) {
        if (world) {
            field_at(&world->gravitation, world->gravitation_strength, m, v);
        } else {
            v[0] = v[1] = 0;
            v[2] = -1;
        }
        for (int i = 0; i < 3; ++i)
            c[i] = static_cast<float>(c[i] + gravi * step * v[i]);
    }
    // The pulls can cancel the axis, for example c = (0, 0, -1) with photo times step equal to 1
    // toward +z; the segment is then left unturned.
    if (!V3_normalize(c))
        return;
    aim_along(obj, m, c);
}

void tropism_aim(cro_object* obj, const float* m, const WorldField* light, double strength, double amount,
                 int mode, int axis, const float* fallback)
{
    float v[3];
    if (light)
        field_at(light, strength, m, v);
    else
        std::memcpy(v, fallback, sizeof v);
    float c[3] = {m[8], m[9], m[10]};
    V3_normalize(c);
    // A negative amount flips the direction, so the object turns away from the light by the
    // positive amount.
    if (amount < 0) {
        v[0] = -v[0];
        v[1] = -v[1];
        v[2] = -v[2];
        amount = -amount;
    }
    if (mode == 1) {
        // axis 0 takes the frame's x axis and axis 1 its y axis.
        float a[3] = {m[4 * axis], m[4 * axis + 1], m[4 * axis + 2]};
        V3_normalize(a);
        const double length = V3_length(v);
        const double along = length > 0 ? V3_dot(a, v) / length : 0;
        for (int i = 0; i < 3; ++i)
            v[i] = static_cast<float>(v[i] - a[i] * along);
        // A light along the axis leaves nothing in the plane.
        if (!V3_normalize(v))
            v[0] = v[1] = v[2] = 0;
    }
    float n[3];
    for (int i = 0; i < 3; ++i)
        n[i] = static_cast<float>((1 - amount) * c[i] + amount * v[i]);
    if (!V3_normalize(n))
        return;
    aim_along(obj, m, n);
}

void tree_segment_tropism(cro_object* obj, cro_object* reference, SD_Struct* node, const float* m)
{
    // Only a node whose type_code is 9 and that carries a type record is read as an SD_Tree; any
    // other node leaves the segment as it is.
    if (!node || node->type_code != 9 || !node->type_record)
        return;
    const auto* tree = static_cast<const SD_Tree*>(node->type_record);
    const double t = reinterpret_cast<const TreeSegmentHead*>(obj)->position;
    const double photo = flat_curve_value(tree->phototropism, t);
    const double gravi = flat_curve_value(tree->gravitropism, t);
    if (photo != 0 || gravi != 0)
        tropism_bend_segment(obj, reference, photo, gravi, m);
}
