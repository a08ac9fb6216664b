/*
 * Builds static tables of named parameter rows and appends them to a mapping's four access lists.
 * Each row carries a name, a target list, holder flags and a byte offset inside its holder record.
 * SD_catalogue_fill gets the node's type code and collects four groups through
 * SD_catalogue_groups: node transform, primitive transform, primitive, then the kind's rows. It
 * counts the rows bound for each list, reserves that room once per list, then appends every row in
 * group order. The first reserve or append that fails ends the fill with 0, and rows appended
 * before it stay in place. A group is only a pointer and count into a file-scope array, so callers
 * must neither free nor outlive-copy it.
 */
#include "devices/param_catalogue.h"

#include "devices/mapping.h"
#include "model/camera_record.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/node.h"
#include "model/primitive.h"
#include "model/script_record.h"
#include "model/tree_record.h"
#include "model/value_records.h"

#include <cstddef>

namespace {

// These short aliases keep each row on one line. Their values are the list indexes 0 to 3 that
// SD_catalogue_fill counts in more[].
constexpr int16_t I = SD_LIST_IVALUE, F = SD_LIST_FVALUE, R = SD_LIST_RANGE, C = SD_LIST_CONTROLPOINT;
// Kind rows name their holder with this one flag, while the transform and primitive rows carry
// their own access flags.
constexpr uint16_t TYPE = SD_ACCESS_TYPE_RECORD;

// Expands to nine rows: rotation, translation and scale, each x, y, z, at offsets inside
// SD_Transform. The prefix is joined by the preprocessor, so it must be a string literal, and its
// blanks become part of every stored name.
#define TRANSFORM_ROWS(prefix, flags)                                                  \
    {prefix "RotX", F, flags, int32_t(offsetof(SD_Transform, rotate.x))},              \
        {prefix "RotY", F, flags, int32_t(offsetof(SD_Transform, rotate.y))},          \
        {prefix "RotZ", F, flags, int32_t(offsetof(SD_Transform, rotate.z))},          \
        {prefix "TrX", F, flags, int32_t(offsetof(SD_Transform, translate.x))},        \
        {prefix "TrY", F, flags, int32_t(offsetof(SD_Transform, translate.y))},        \
        {prefix "TrZ", F, flags, int32_t(offsetof(SD_Transform, translate.z))},        \
        {prefix "ScX", F, flags, int32_t(offsetof(SD_Transform, scale.x))},            \
        {prefix "ScY", F, flags, int32_t(offsetof(SD_Transform, scale.y))},            \
        {prefix "ScZ", F, flags, int32_t(offsetof(SD_Transform, scale.z))}

// The node and primitive transform groups share the same offsets and differ only in prefix and
// holder flags, so the same field positions are read from different holders.
const SD_CatalogueRow kNodeTransform[] = {TRANSFORM_ROWS("Transform:  ", SD_ACCESS_TRANSFORM)};
const SD_CatalogueRow kPrimTransform[] = {TRANSFORM_ROWS("PrimTrans:  ", SD_ACCESS_PRIMITIVE_TRANSFORM)};
#undef TRANSFORM_ROWS

// Most primitive rows point at element [0] of their field; Displace points at the whole range
// field.
#define P(name, list, field) {"Primitiv:   " name, list, SD_ACCESS_PRIMITIVE, int32_t(offsetof(SD_Primitive, field))}
const SD_CatalogueRow kPrimitive[] = {
    P("Points", I, points[0]),
    P("Tex Scale S", F, texture_scale_s[0]),
    P("Tex Scale T", F, texture_scale_t[0]),
    P("Tex Shift S", F, texture_shift_s[0]),
    P("Tex Shift T", F, texture_shift_t[0]),
    P("Tex Anim", F, texture_speed[0]),
    P("Alpha", F, alpha[0]),
    P("Color Select", F, color_select[0]),
    P("Attractor Strength", F, attractor_strength[0]),
    P("Radius/Morph", F, torus_minor[0]),
    P("Displace", R, displace),
};
#undef P

// Unlike P, K takes the full row name, blanks included, so each row's spacing is written out by
// hand.
#define K(rec, name, list, field) {name, list, TYPE, int32_t(offsetof(rec, field))}
const SD_CatalogueRow kHorn[] = {
    K(SD_Horn, "Horn:       RotX", R, rot[0].r[0]),
    K(SD_Horn, "Horn:       RotY", R, rot[0].r[1]),
    K(SD_Horn, "Horn:       RotZ", R, rot[0].r[2]),
    K(SD_Horn, "Horn:       TrX", R, tr[0].r[0]),
    K(SD_Horn, "Horn:       TrY", R, tr[0].r[1]),
    // The third translation slot drives the density; Horn's own TrZ has no entry.
    K(SD_Horn, "Horn:       TrZ", R, dense[0]),
    K(SD_Horn, "Horn:       Scale", R, scale[0]),
    K(SD_Horn, "Horn:       Screw", R, screw[0]),
    K(SD_Horn, "Horn:       Flap", R, flap[0]),
    K(SD_Horn, "Horn:       Shape", R, shape[0]),
    K(SD_Horn, "Horn:       Length", F, length[0]),
    K(SD_Horn, "Horn:       Segments", F, segments[0]),
    K(SD_Horn, "Horn:      Spline_CP0", C, knots.points),
    K(SD_Horn, "Horn:      Spline_CP1", C, knots.points),
    K(SD_Horn, "Horn:      Spline_CP2", C, knots.points),
    K(SD_Horn, "Horn:      Spline_CP3", C, knots.points),
    K(SD_Horn, "Horn:      Spline_CP4", C, knots.points),
};

// A Wreath exposes only two plain values, both in the float list.
const SD_CatalogueRow kWreath[] = {
    K(SD_Wreath, "Wreath:      Radius", F, translation[0]),
    K(SD_Wreath, "Wreath:      Number", F, number[0]),
};

const SD_CatalogueRow kHydra[] = {
    K(SD_Hydra, "Hydra:      Fan", R, fan[0]),     K(SD_Hydra, "Hydra:      Twist", R, twist[0]),
    K(SD_Hydra, "Hydra:      Spin", R, spin[0]),   K(SD_Hydra, "Hydra:      Scale", R, scale[0]),
    K(SD_Hydra, "Hydra:      Trans", R, trans[0]), K(SD_Hydra, "Hydra:      Flap", R, flap[0]),
    K(SD_Hydra, "Hydra:      Number", F, number[0]),
};

const SD_CatalogueRow kMetaMesh[] = {
    K(SD_MetaMesh, "MetaMesh:   EdgeRadius", F, edge_radius[0]),
};

// The preprocessor stringizes i and j into the name, so HP(2, 3) is named "HPatch:    CP(2,3)".
// Every such row has the offset of lattice; only the name and its position in the list tell them
// apart.
#define HP(i, j) K(SD_HyperPatch, "HPatch:    CP(" #i "," #j ")", C, lattice)
#define HP_ROW(j) HP(0, j), HP(1, j), HP(2, j), HP(3, j), HP(4, j)
// The rows are ordered j-major: CP(0,0) to CP(4,0), then CP(0,1), and so on, 25 rows in all.
const SD_CatalogueRow kHyperPatch[] = {HP_ROW(0), HP_ROW(1), HP_ROW(2), HP_ROW(3), HP_ROW(4)};
#undef HP_ROW
#undef HP

const SD_CatalogueRow kTree[] = {
    K(SD_Tree, "Tree:      Trunc Scale", F, ini_scale[0]),
    K(SD_Tree, "Tree:      Length", F, len[0]),
    K(SD_Tree, "Tree:      Branches", F, branch_num[0]),
    K(SD_Tree, "Tree:      Spline_CP0", C, knots.points),
    K(SD_Tree, "Tree:      Spline_CP1", C, knots.points),
    K(SD_Tree, "Tree:      Spline_CP2", C, knots.points),
    K(SD_Tree, "Tree:      Spline_CP3", C, knots.points),
    K(SD_Tree, "Tree:      Spline_CP4", C, knots.points),
};

const SD_CatalogueRow kPhiBall[] = {
    K(SD_PhiBall, "PhiBall:     Fan", R, fan[0]),
    K(SD_PhiBall, "PhiBall:     Angle", R, angle[0]),
    K(SD_PhiBall, "PhiBall:     Up", R, trans[0]),
    K(SD_PhiBall, "PhiBall:     Scale", R, scale[0]),
    K(SD_PhiBall, "PhiBall:     Radius", F, radius[0]),
    K(SD_PhiBall, "PhiBall:     Number", F, number[0]),
};

const SD_CatalogueRow kLeafHeart[] = {
    K(SD_Leaf_Heart, "LeafHeart:     ScX", F, scale[0].x),
    K(SD_Leaf_Heart, "LeafHeart:     ScY", F, scale[0].y),
    K(SD_Leaf_Heart, "LeafHeart:     ScZ", F, scale[0].z),
    K(SD_Leaf_Heart, "LeafHeart:     Outline", R, shape_z[0]),
    K(SD_Leaf_Heart, "LeafHeart:     Fold", R, shape_y[0]),
};

const SD_CatalogueRow kLeaf[] = {
    K(SD_Leaf, "LeafNorm:     Length", F, length[0]),
    K(SD_Leaf, "LeafNorm:     ScX", F, scale[0].x),
    K(SD_Leaf, "LeafNorm:     ScY", F, scale[0].y),
    K(SD_Leaf, "LeafNorm:     Segments", F, segments[0]),
    K(SD_Leaf, "LeafNorm:     RadDeform", F, rad_deform[0]),
    K(SD_Leaf, "LeafNorm:     RotX", R, rot[0].r[0]),
    K(SD_Leaf, "LeafNorm:     RotY", R, rot[0].r[1]),
    K(SD_Leaf, "LeafNorm:     RotZ", R, rot[0].r[2]),
    K(SD_Leaf, "LeafNorm:     Shape", R, shape[0]),
    K(SD_Leaf, "LeafNorm:     Dense", R, dense[0]),
};

const SD_CatalogueRow kCamera[] = {
    K(SD_Camera, "Camera:     Near", F, near[0]),
    K(SD_Camera, "Camera:     Far", F, far[0]),
    K(SD_Camera, "Camera:     Slice Shift X", F, slice_shift_x[0]),
    K(SD_Camera, "Camera:     Slice Shift Y", F, slice_shift_y[0]),
    K(SD_Camera, "Camera:     Slice Shift Z", F, slice_shift_z[0]),
    K(SD_Camera, "Camera:     Slice Space", F, slice_space[0]),
};

const SD_CatalogueRow kScript[] = {
    K(SD_Script, "Script:     Number", F, number[0]),
};
#undef K

// The array is taken by reference so that N is its element count. For example, kWreath gives a
// count of 2.
template <size_t N>
constexpr SD_CatalogueGroup group_of(const SD_CatalogueRow (&rows)[N])
{
    return {rows, int(N)};
}

// Each row goes to the list its own list field selects, in table order. At the first failed add it
// returns 0, and the rows before it remain appended.
int append_group(SD_Mapping* m, SD_CatalogueGroup g)
{
    for (int k = 0; k < g.count; ++k) {
        const SD_CatalogueRow& row = g.rows[k];
        if (!SD_access_add(SD_mapping_list(m, row.list), row.name, row.place, row.holder_flags))
            return 0;
    }
    return 1;
}

} // namespace

// Any index outside 0 to 2 yields an empty group, which appends nothing.
SD_CatalogueGroup SD_catalogue_group(int group)
{
    switch (group) {
    case 0: return group_of(kNodeTransform);
    case 1: return group_of(kPrimTransform);
    case 2: return group_of(kPrimitive);
    default: return {nullptr, 0};
    }
}

// An unknown type code gives an empty group, so nodes of any kind still receive the three common
// groups.
SD_CatalogueGroup SD_catalogue_kind(int type_code)
{
    switch (type_code) {
    case SD_TYPE_HORN: return group_of(kHorn);
    case SD_TYPE_WREATH: return group_of(kWreath);
    case SD_TYPE_HYDRA: return group_of(kHydra);
    case SD_TYPE_METAMESH: return group_of(kMetaMesh);
    case SD_TYPE_HYPERPATCH: return group_of(kHyperPatch);
    case SD_TYPE_TREE: return group_of(kTree);
    case SD_TYPE_PHIBALL: return group_of(kPhiBall);
    case SD_TYPE_LEAF_HEART: return group_of(kLeafHeart);
    case SD_TYPE_LEAF: return group_of(kLeaf);
    case SD_TYPE_CAMERA: return group_of(kCamera);
    case SD_TYPE_SCRIPT: return group_of(kScript);
    default: return {nullptr, 0};
    }
}

// The caller must provide room for four groups. Slot 3 holds the kind group and may be empty.
void SD_catalogue_groups(int type_code, SD_CatalogueGroup groups[4])
{
    for (int g = 0; g < 3; ++g)
        groups[g] = SD_catalogue_group(g);
    groups[3] = SD_catalogue_kind(type_code);
}

int SD_catalogue_fill(SD_Mapping* mapping, const SD_Struct* node)
{
    // A null mapping or a null node appends nothing and returns 0.
    if (!mapping || !node)
        return 0;
    // The kind is the one the type name gives, compared whole: "Leaf_Heart"
    // is not taken for "Leaf".
    SD_CatalogueGroup groups[4];
    SD_catalogue_groups(SD_type_code(node->type_name), groups);
    // Each list grows once for all its entries.
    int32_t more[4] = {0, 0, 0, 0};
    // Worked example for a Wreath node. The two transform groups add 18 float rows. The primitive
    // group adds 1 int, 9 floats and 1 range. Wreath adds 2 floats. That gives more = {1, 29, 1,
    // 0}.
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < groups[g].count; ++k)
            if (groups[g].rows[k].list >= 0 && groups[g].rows[k].list < 4)
                ++more[groups[g].rows[k].list];
    // A list with no rows is not reserved; in the Wreath example, the control-point list is left
    // alone.
    for (int l = 0; l < 4; ++l)
        if (more[l] && !SD_access_reserve(SD_mapping_list(mapping, l), more[l]))
            return 0;
    // Appends begin only after every reserve has succeeded, so no list grows more than once.
    for (int g = 0; g < 4; ++g)
        if (!append_group(mapping, groups[g]))
            return 0;
    return 1;
}
