// The larger component-type records as the record tests see them: Horn,
// Tree, Leaf, Leaf_Heart, Camera, FFD, HyperPatch and World, their
// parameters written out from the record descriptions.
#include "tests/model/record_kinds.h"

#include "model/camera_record.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/tree_record.h"

namespace record_kinds {

namespace {

// Builds the test descriptions (each a Kind) of eight larger record types so the shared record
// tests can drive them. Each description comes from family<T>, which receives a type name, a table
// of Field entries and the record's new, copy, free, interpolate, set_sample and take_over
// functions. Some kinds then add more: offsets of pointer members and counts outside the field
// table, a dump_more that turns that extra data into text, and a switch_on that puts a record into
// a state where more of its fields apply. Each FIELD entry gives the member's name, its parameter
// kind, its byte offset, a member count and whether it animates.
#define FIELD(T, member, kind, members, animated) Field{#member, kind, offsetof(T, member), members, animated}
// A vector filled from its defaults without the record as its owner.
#define LOOSE_VECTOR(T, member) Field{#member, P::V3, offsetof(T, member), 2, true, false}

// Turns a light set into one comparable string. Each slot gives "name/number/" and then on, in_use
// and local as three digits, then its property list and a ";". The model values follow, each as
// "value[min,max]". For example, a slot named Light1 with number 0 that is on, in use and not
// local starts with "Light1/0/110/".
std::string dump_lights(const SD_LightSet* set)
{
    // A record without a light set dumps as "-" rather than failing, so two such records still
    // compare equal.
    if (!set)
        return "-";
    std::ostringstream o;
    for (const SD_Light& l : set->lights) {
        o << l.entry.name << "/" << l.entry.number << "/" << int(l.on) << int(l.in_use) << int(l.local) << "/"
          << dump_list(&l.props) << ";";
    }
    // The model values come after all slots, so a change to either part changes the string.
    for (const FValue& v : set->model)
        o << v.value << "[" << v.min << "," << v.max << "]";
    return o.str();
}

// The Horn table holds the rotations, reals, counts and knot lists. The height-field lists are
// outside it and are reached only through the pointer offset and dump_more below.
Kind horn_kind()
{
    using T = SD_Horn;
    Kind k = family<T>("Horn",
                       {FIELD(T, rot, P::R3, 2, true), FIELD(T, tr, P::R3, 2, true), FIELD(T, shape, P::R, 2, true),
                        FIELD(T, dense, P::R, 2, true), FIELD(T, scale, P::R, 2, true), FIELD(T, flap, P::R, 2, true),
                        FIELD(T, screw, P::R, 2, true), FIELD(T, steps, P::R, 2, true),
                        FIELD(T, saved_dense, P::R, 2, false),
                        // The counts and sets animate only when switched on.
                        FIELD(T, knot_count, P::I, 2, false), FIELD(T, shape_knot_count, P::I, 2, false),
                        FIELD(T, segments, P::F, 2, true), FIELD(T, unnamed, P::F, 2, true),
                        FIELD(T, length, P::F, 2, true), FIELD(T, move_scale, P::F, 1, true),
                        FIELD(T, ribs, P::NL, 1, false), FIELD(T, knots, P::CP, 1, false),
                        FIELD(T, shape_knots, P::CP, 1, false)},
                       SD_horn_new, SD_horn_copy, SD_horn_free, SD_horn_interpolate, SD_horn_set_sample,
                       SD_horn_take_over);
    // height_field is a pointer member that is not in the field table. Its offset is listed here
    // so the tests know about it.
    k.pointers = {offsetof(T, height_field)};
    k.dump_more = [](const void* r) {
        const PointLists* h = static_cast<const T*>(r)->height_field;
        // A present height field starts with its list count, for example "2:" followed by two
        // dumped lists. A null one gives just "-".
        std::string s = h ? std::to_string(h->count) + ":" : "-";
        // The loop tests h again, so a null height field adds nothing after the "-".
        for (int i = 0; h && i < h->count; ++i)
            s += dump_list(h->lists[i]);
        return s;
    };
    // This puts the horn in mode 2 and turns on apply_shape, which is the state the comment on the
    // knot counts above refers to.
    k.switch_on = [](void* r) {
        SD_horn_set_mode(static_cast<T*>(r), 2);
        static_cast<T*>(r)->apply_shape = 1;
    };
    return k;
}

// In the Tree table, most shape parameters are FC entries with a count of 1. The knot count and
// the scalar settings are two-member entries.
Kind tree_kind()
{
    using T = SD_Tree;
    Kind k = family<T>(
        "Tree",
        {FIELD(T, branches, P::NL, 1, false), FIELD(T, branchiness, P::FC, 1, true),
         FIELD(T, forkiness, P::FC, 1, true), FIELD(T, fork_angle, P::FC, 1, true), FIELD(T, shape, P::FC, 1, true),
         FIELD(T, scale, P::FC, 1, true), FIELD(T, geom_scale, P::FC, 1, true), FIELD(T, angle, P::FC, 1, true),
         FIELD(T, screw, P::FC, 1, true), FIELD(T, deviate, P::FC, 1, true), FIELD(T, phototropism, P::FC, 1, true),
         FIELD(T, gravitropism, P::FC, 1, true), FIELD(T, kruschtl, P::FC, 1, true), FIELD(T, dense, P::FC, 1, true),
         FIELD(T, knots, P::CP, 1, false), FIELD(T, knot_count, P::I, 2, false), FIELD(T, trans_z, P::F, 2, true),
         FIELD(T, kruschtl_knots, P::F, 2, true), FIELD(T, len, P::F, 2, true), FIELD(T, ini_scale, P::F, 2, true),
         FIELD(T, rand_scale, P::F, 2, true), FIELD(T, rand_mbranch, P::F, 2, true),
         FIELD(T, rand_fan, P::F, 2, true), FIELD(T, segments, P::F, 2, true), FIELD(T, branch_num, P::F, 2, true),
         FIELD(T, mult_branch_num, P::F, 2, true), FIELD(T, fork_num, P::F, 2, true)},
        SD_tree_new, SD_tree_copy, SD_tree_free, SD_tree_interpolate, SD_tree_set_sample, SD_tree_take_over);
    // The OR keeps any mode bits already set and only adds SD_TREE_SPLINE.
    k.switch_on = [](void* r) { static_cast<T*>(r)->mode |= SD_TREE_SPLINE; };
    return k;
}

// The Leaf table mixes animated reals and vectors with the shape knot count and knot list, which
// do not animate.
Kind leaf_kind()
{
    using T = SD_Leaf;
    Kind k = family<T>("Leaf",
                       {FIELD(T, move_scale, P::F, 1, true), FIELD(T, length, P::F, 2, true),
                        FIELD(T, rot, P::R3, 2, true), FIELD(T, scale, P::V3, 2, true), FIELD(T, shape, P::R, 2, true),
                        FIELD(T, dense, P::R, 2, true), FIELD(T, shape_knot_count, P::I, 2, false),
                        FIELD(T, segments, P::F, 2, true), FIELD(T, rad_deform, P::F, 2, true),
                        FIELD(T, phototropism, P::FC, 1, true), FIELD(T, gravitropism, P::FC, 1, true),
                        FIELD(T, shape_knots, P::CP, 1, false)},
                       SD_leaf_new, SD_leaf_copy, SD_leaf_free, SD_leaf_interpolate, SD_leaf_set_sample,
                       SD_leaf_take_over);
    // The leaf has no mode to set, so turning on apply_shape is its whole switch_on.
    k.switch_on = [](void* r) { static_cast<T*>(r)->apply_shape = 1; };
    return k;
}

// The Camera's five direction and position vectors use LOOSE_VECTOR, so they are filled from
// defaults without the record as owner. The scalars are two-member F entries; ratio and the three
// stereo values do not animate.
Kind camera_kind()
{
    using T = SD_Camera;
    Kind k = family<T>(
        "Camera",
        {LOOSE_VECTOR(T, vector), LOOSE_VECTOR(T, translation), LOOSE_VECTOR(T, view_point),
         LOOSE_VECTOR(T, view_vector), LOOSE_VECTOR(T, foot_vector), FIELD(T, zoom, P::F, 2, true),
         FIELD(T, ratio, P::F, 2, false), FIELD(T, shift_right, P::F, 2, true), FIELD(T, shift_up, P::F, 2, true),
         FIELD(T, near, P::F, 2, true), FIELD(T, far, P::F, 2, true), FIELD(T, slice_number, P::F, 2, true),
         FIELD(T, slice_space, P::F, 2, true), FIELD(T, slice_shift_x, P::F, 2, true),
         FIELD(T, slice_shift_y, P::F, 2, true), FIELD(T, slice_shift_z, P::F, 2, true),
         FIELD(T, slice_size, P::R, 2, true), FIELD(T, occular_distance, P::F, 2, false),
         FIELD(T, eye_plane, P::F, 2, false), FIELD(T, plane_origin, P::F, 2, false)},
        SD_camera_new, SD_camera_copy, SD_camera_free, SD_camera_interpolate, SD_camera_set_sample,
        SD_camera_take_over);
    // The camera's light set sits behind this pointer, outside the field table.
    k.pointers = {offsetof(T, lights)};
    // dump_lights covers a null set, so a camera without lights still dumps.
    k.dump_more = [](const void* r) { return dump_lights(static_cast<const T*>(r)->lights); };
    // Switching on adds one light, which takes the first free slot of the camera's set. After that
    // the dumped set shows a light in use.
    k.switch_on = [](void* r) { SD_lightset_add(static_cast<T*>(r)->lights); };
    return k;
}

// The HyperPatch table has only field and basis. The lattice, the sample lists and the offsets are
// declared through pointers and counts instead.
Kind hpatch_kind()
{
    using T = SD_HyperPatch;
    Kind k = family<T>("HyperPatch", {FIELD(T, field, P::V3, 2, false), FIELD(T, basis, P::I, 2, false)},
                       SD_hpatch_new, SD_hpatch_copy, SD_hpatch_free, SD_hpatch_interpolate, SD_hpatch_set_sample,
                       SD_hpatch_take_over);
    k.pointers = {offsetof(T, lattice), offsetof(T, samples), offsetof(T, offsets)};
    // sample_count gives how many lists samples holds. dump_more uses it to walk them.
    k.counts = {offsetof(T, sample_count)};
    k.dump_more = [](const void* r) {
        const T* h = static_cast<const T*>(r);
        // The order is lattice, then offsets, then the sample_count sample lists. This fixes the
        // layout of the dumped string.
        return dump_list(h->lattice) + dump_list(h->offsets) + dump_lists(h->samples, h->sample_count);
    };
    return k;
}

} // namespace

// Returns the eight kinds in a fixed order: Horn, Tree, Leaf, Leaf_Heart, Camera, FFD, HyperPatch,
// World. The three smallest are built inline, each in its own block so it can have its own alias
// T.
std::vector<Kind> larger_kinds()
{
    std::vector<Kind> all = {horn_kind(), tree_kind(), leaf_kind()};
    {
        using T = SD_Leaf_Heart;
        all.push_back(family<T>("Leaf_Heart",
                                {FIELD(T, shape_y, P::R, 2, true), FIELD(T, shape_z, P::R, 2, true),
                                 FIELD(T, scale, P::V3, 2, true)},
                                SD_leafheart_new, SD_leafheart_copy, SD_leafheart_free, SD_leafheart_interpolate,
                                SD_leafheart_set_sample, SD_leafheart_take_over));
    }
    all.push_back(camera_kind());
    {
        using T = SD_FFD;
        // The FFD has a single FF field with a count of 1, and it animates.
        all.push_back(family<T>("FFD", {FIELD(T, field, P::FF, 1, true)}, SD_ffd_new, SD_ffd_copy, SD_ffd_free,
                                SD_ffd_interpolate, SD_ffd_set_sample, SD_ffd_take_over));
    }
    all.push_back(hpatch_kind());
    {
        using T = SD_World;
        // In World, the two FF fields animate and their two FC scales do not.
        all.push_back(family<T>("World",
                                {FIELD(T, light, P::FF, 1, true), FIELD(T, gravitation, P::FF, 1, true),
                                 FIELD(T, light_scale, P::FC, 1, false), FIELD(T, gravi_scale, P::FC, 1, false)},
                                SD_world_new, SD_world_copy, SD_world_free, SD_world_interpolate,
                                SD_world_set_sample, SD_world_take_over));
    }
    return all;
}

} // namespace record_kinds
