// Node mappings: every kind's catalogue names, byte for byte and in order;
// each entry's address against the record field it names; blank-insensitive
// lookups; control-point addressing.
#include "devices/mapping.h"
#include "devices/param_catalogue.h"
#include "model/camera_record.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/primitive.h"
#include "model/script_record.h"
#include "model/tree_record.h"
#include "model/value_records.h"
#include "runtime/point_list.h"
#include "tests/devices/node_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using sylvo_test::NodeTest;

// Lets unique_ptr free nodes through SD_node_free, so each test's node is released even when an
// ASSERT leaves the test early.
struct NodeDeleter {
    void operator()(SD_Struct* n) const { SD_node_free(n); }
};
using NodePtr = std::unique_ptr<SD_Struct, NodeDeleter>;

// Names the record that holds a row's field: the node's transform, the primitive's transform, the
// primitive itself, or the kind's own type record. holder_of turns it into a base address and
// part_of into an index into a Dump.
enum Where { NODE_TR, PRIM_TR, PRIM, TYPE };
// Names which of the mapping's four access lists a row belongs to; the tests walk them in this
// order, and the last value doubles as the default in list_of.
enum List { IV, FV, RG, CP };

// One expected catalogue entry: the exact name with its blanks, its list, the record holding its
// field, and the field's byte offset from that record's start.
struct Row {
    const char* name;
    List list;
    Where where;
    size_t offset;
};

// Expands to nine FV rows for one SD_Transform, in the order rotate, translate, scale and x, y, z
// within each. The prefix is joined by literal concatenation, so "Transform:  " gives "Transform:
// RotX"; offsets count from the SD_Transform that holder_of returns.
#define TR(prefix, where)                                                                               \
    {prefix "RotX", FV, where, offsetof(SD_Transform, rotate.x)},                                       \
        {prefix "RotY", FV, where, offsetof(SD_Transform, rotate.y)},                                   \
        {prefix "RotZ", FV, where, offsetof(SD_Transform, rotate.z)},                                   \
        {prefix "TrX", FV, where, offsetof(SD_Transform, translate.x)},                                 \
        {prefix "TrY", FV, where, offsetof(SD_Transform, translate.y)},                                 \
        {prefix "TrZ", FV, where, offsetof(SD_Transform, translate.z)},                                 \
        {prefix "ScX", FV, where, offsetof(SD_Transform, scale.x)},                                     \
        {prefix "ScY", FV, where, offsetof(SD_Transform, scale.y)},                                     \
        {prefix "ScZ", FV, where, offsetof(SD_Transform, scale.z)}

// Rows every kind has, in order.
const std::vector<Row>& common_rows()
{
    // Built once and returned by reference, so rows_in can take its address. Counted by list: 9 +
    // 9 transform FVs and 9 primitive FVs make 27 FV, Points is the one IV and Displace the one
    // RG; the expected counts in KindsWithoutEntriesGetTransformsAndPrimitiveOnly come from this.
    static const std::vector<Row> rows = {
        TR("Transform:  ", NODE_TR),
        TR("PrimTrans:  ", PRIM_TR),
        {"Primitiv:   Points", IV, PRIM, offsetof(SD_Primitive, points[0])},
        {"Primitiv:   Tex Scale S", FV, PRIM, offsetof(SD_Primitive, texture_scale_s[0])},
        {"Primitiv:   Tex Scale T", FV, PRIM, offsetof(SD_Primitive, texture_scale_t[0])},
        {"Primitiv:   Tex Shift S", FV, PRIM, offsetof(SD_Primitive, texture_shift_s[0])},
        {"Primitiv:   Tex Shift T", FV, PRIM, offsetof(SD_Primitive, texture_shift_t[0])},
        {"Primitiv:   Tex Anim", FV, PRIM, offsetof(SD_Primitive, texture_speed[0])},
        {"Primitiv:   Alpha", FV, PRIM, offsetof(SD_Primitive, alpha[0])},
        {"Primitiv:   Color Select", FV, PRIM, offsetof(SD_Primitive, color_select[0])},
        {"Primitiv:   Attractor Strength", FV, PRIM, offsetof(SD_Primitive, attractor_strength[0])},
        {"Primitiv:   Radius/Morph", FV, PRIM, offsetof(SD_Primitive, torus_minor[0])},
        {"Primitiv:   Displace", RG, PRIM, offsetof(SD_Primitive, displace)},
    };
    return rows;
}
#undef TR

// One node kind: the type name given to SD_node_create, the byte size of its type record for
// dumping (0 where the tests fall back to the name's length), and the rows only this kind has.
struct Kind {
    const char* type;
    size_t record_size;
    std::vector<Row> rows; // the kind's own rows, in order
};

// A TYPE row whose offset is measured from the start of the given record type.
#define T(rec, name, list, field) {name, list, TYPE, offsetof(rec, field)}
// Rebuilt on every call and returned by value. The CP rows of a kind all hold the offset of the
// field keeping the point list pointer; which point an entry reaches comes from the index in its
// name, as the addressing tests show.
std::vector<Kind> kinds()
{
    // The 25 HyperPatch rows come from a name table rather than literals; all of them address the
    // lattice field.
    std::vector<Row> hpatch;
    // Listed with the first index running fastest, CP(0,0) to CP(4,0) and then the next second
    // index; the catalogue must append them in this order.
    static const char* const hp_names[25] = {
        "HPatch:    CP(0,0)", "HPatch:    CP(1,0)", "HPatch:    CP(2,0)", "HPatch:    CP(3,0)", "HPatch:    CP(4,0)",
        "HPatch:    CP(0,1)", "HPatch:    CP(1,1)", "HPatch:    CP(2,1)", "HPatch:    CP(3,1)", "HPatch:    CP(4,1)",
        "HPatch:    CP(0,2)", "HPatch:    CP(1,2)", "HPatch:    CP(2,2)", "HPatch:    CP(3,2)", "HPatch:    CP(4,2)",
        "HPatch:    CP(0,3)", "HPatch:    CP(1,3)", "HPatch:    CP(2,3)", "HPatch:    CP(3,3)", "HPatch:    CP(4,3)",
        "HPatch:    CP(0,4)", "HPatch:    CP(1,4)", "HPatch:    CP(2,4)", "HPatch:    CP(3,4)", "HPatch:    CP(4,4)",
    };
    // Each name becomes a CP row on the lattice pointer.
    for (const char* n : hp_names)
        hpatch.push_back(T(SD_HyperPatch, n, CP, lattice));
    // Names are compared byte for byte, so blank counts matter: Horn's RotX has seven blanks after
    // the colon while its Spline_CP names have six. Horn works out to 2 own FVs and 10 own RGs,
    // that is 29 and 11 with the common rows.
    return {
        {"Simple", sizeof(SD_Simple), {}},
        {"Horn",
         sizeof(SD_Horn),
         {T(SD_Horn, "Horn:       RotX", RG, rot[0].r[0]), T(SD_Horn, "Horn:       RotY", RG, rot[0].r[1]),
          T(SD_Horn, "Horn:       RotZ", RG, rot[0].r[2]), T(SD_Horn, "Horn:       TrX", RG, tr[0].r[0]),
          T(SD_Horn, "Horn:       TrY", RG, tr[0].r[1]), T(SD_Horn, "Horn:       TrZ", RG, dense[0]),
          T(SD_Horn, "Horn:       Scale", RG, scale[0]), T(SD_Horn, "Horn:       Screw", RG, screw[0]),
          T(SD_Horn, "Horn:       Flap", RG, flap[0]), T(SD_Horn, "Horn:       Shape", RG, shape[0]),
          T(SD_Horn, "Horn:       Length", FV, length[0]), T(SD_Horn, "Horn:       Segments", FV, segments[0]),
          T(SD_Horn, "Horn:      Spline_CP0", CP, knots.points), T(SD_Horn, "Horn:      Spline_CP1", CP, knots.points),
          T(SD_Horn, "Horn:      Spline_CP2", CP, knots.points), T(SD_Horn, "Horn:      Spline_CP3", CP, knots.points),
          T(SD_Horn, "Horn:      Spline_CP4", CP, knots.points)}},
        {"Hydra",
         sizeof(SD_Hydra),
         {T(SD_Hydra, "Hydra:      Fan", RG, fan[0]), T(SD_Hydra, "Hydra:      Twist", RG, twist[0]),
          T(SD_Hydra, "Hydra:      Spin", RG, spin[0]), T(SD_Hydra, "Hydra:      Scale", RG, scale[0]),
          T(SD_Hydra, "Hydra:      Trans", RG, trans[0]), T(SD_Hydra, "Hydra:      Flap", RG, flap[0]),
          T(SD_Hydra, "Hydra:      Number", FV, number[0])}},
        {"Wreath",
         sizeof(SD_Wreath),
         {T(SD_Wreath, "Wreath:      Radius", FV, translation[0]), T(SD_Wreath, "Wreath:      Number", FV, number[0])}},
        {"MetaMesh", sizeof(SD_MetaMesh), {T(SD_MetaMesh, "MetaMesh:   EdgeRadius", FV, edge_radius[0])}},
        {"FFD", sizeof(SD_FFD), {}},
        {"HyperPatch", sizeof(SD_HyperPatch), hpatch},
        {"World", sizeof(SD_World), {}},
        {"Tree",
         sizeof(SD_Tree),
         {T(SD_Tree, "Tree:      Trunc Scale", FV, ini_scale[0]), T(SD_Tree, "Tree:      Length", FV, len[0]),
          T(SD_Tree, "Tree:      Branches", FV, branch_num[0]), T(SD_Tree, "Tree:      Spline_CP0", CP, knots.points),
          T(SD_Tree, "Tree:      Spline_CP1", CP, knots.points), T(SD_Tree, "Tree:      Spline_CP2", CP, knots.points),
          T(SD_Tree, "Tree:      Spline_CP3", CP, knots.points), T(SD_Tree, "Tree:      Spline_CP4", CP, knots.points)}},
        {"Instance", sizeof(SD_Instance), {}},
        {"PhiBall",
         sizeof(SD_PhiBall),
         {T(SD_PhiBall, "PhiBall:     Fan", RG, fan[0]), T(SD_PhiBall, "PhiBall:     Angle", RG, angle[0]),
          T(SD_PhiBall, "PhiBall:     Up", RG, trans[0]), T(SD_PhiBall, "PhiBall:     Scale", RG, scale[0]),
          T(SD_PhiBall, "PhiBall:     Radius", FV, radius[0]), T(SD_PhiBall, "PhiBall:     Number", FV, number[0])}},
        {"Leaf",
         sizeof(SD_Leaf),
         {T(SD_Leaf, "LeafNorm:     Length", FV, length[0]), T(SD_Leaf, "LeafNorm:     ScX", FV, scale[0].x),
          T(SD_Leaf, "LeafNorm:     ScY", FV, scale[0].y), T(SD_Leaf, "LeafNorm:     Segments", FV, segments[0]),
          T(SD_Leaf, "LeafNorm:     RadDeform", FV, rad_deform[0]), T(SD_Leaf, "LeafNorm:     RotX", RG, rot[0].r[0]),
          T(SD_Leaf, "LeafNorm:     RotY", RG, rot[0].r[1]), T(SD_Leaf, "LeafNorm:     RotZ", RG, rot[0].r[2]),
          T(SD_Leaf, "LeafNorm:     Shape", RG, shape[0]), T(SD_Leaf, "LeafNorm:     Dense", RG, dense[0])}},
        {"Leaf_Heart",
         sizeof(SD_Leaf_Heart),
         {T(SD_Leaf_Heart, "LeafHeart:     ScX", FV, scale[0].x), T(SD_Leaf_Heart, "LeafHeart:     ScY", FV, scale[0].y),
          T(SD_Leaf_Heart, "LeafHeart:     ScZ", FV, scale[0].z),
          T(SD_Leaf_Heart, "LeafHeart:     Outline", RG, shape_z[0]),
          T(SD_Leaf_Heart, "LeafHeart:     Fold", RG, shape_y[0])}},
        {"Camera",
         sizeof(SD_Camera),
         {T(SD_Camera, "Camera:     Near", FV, near[0]), T(SD_Camera, "Camera:     Far", FV, far[0]),
          T(SD_Camera, "Camera:     Slice Shift X", FV, slice_shift_x[0]),
          T(SD_Camera, "Camera:     Slice Shift Y", FV, slice_shift_y[0]),
          T(SD_Camera, "Camera:     Slice Shift Z", FV, slice_shift_z[0]),
          T(SD_Camera, "Camera:     Slice Space", FV, slice_space[0])}},
        {"Revo", 0, {}},
        {"Import", 0, {}},
        {"Script", sizeof(SD_Script), {T(SD_Script, "Script:     Number", FV, number[0])}},
        {"Prune", 0, {}},
    };
}
#undef T

// Picks the mapping's list for a List value; CP and any other value give the control-point list.
SD_AccessList* list_of(SD_Mapping* m, List l)
{
    switch (l) {
    case IV: return m->ivalues;
    case FV: return m->fvalues;
    case RG: return m->ranges;
    default: return m->controlpoints;
    }
}

// Returns the holder's start as a byte pointer, so a row's offset can be added to get the field's
// address.
char* holder_of(SD_Struct* n, Where w)
{
    switch (w) {
    case NODE_TR: return reinterpret_cast<char*>(n->transform);
    case PRIM_TR: return reinterpret_cast<char*>(n->primitive->transform);
    case PRIM: return reinterpret_cast<char*>(n->primitive);
    default: return static_cast<char*>(n->type_record);
    }
}

// The rows of a kind split by list, in append order.
std::vector<Row> rows_in(const Kind& k, List l)
{
    // Common rows first, then the kind's own, each filtered by list and keeping order. For Horn's
    // FV list that puts the 27 common rows at 0..26 and Length and Segments at 27 and 28.
    std::vector<Row> out;
    for (const std::vector<Row>* part : {&common_rows(), &k.rows})
        for (const Row& r : *part)
            if (r.list == l)
                out.push_back(r);
    return out;
}

// Byte dumps of every record an entry may live in.
struct Dump {
    // Five byte copies in a fixed order: the node struct, its transform block, the primitive, the
    // primitive's transform block, and the type record.
    std::vector<std::vector<unsigned char>> parts;
};

// Each transform pointer is dumped as two consecutive SD_Transforms; the type record length comes
// from the caller.
Dump dump(SD_Struct* n, size_t record_size)
{
    auto bytes = [](const void* p, size_t size) {
        const auto* b = static_cast<const unsigned char*>(p);
        return std::vector<unsigned char>(b, b + size);
    };
    return {{bytes(n, sizeof *n), bytes(n->transform, 2 * sizeof(SD_Transform)),
             bytes(n->primitive, sizeof(SD_Primitive)), bytes(n->primitive->transform, 2 * sizeof(SD_Transform)),
             bytes(n->type_record, record_size)}};
}

// Maps a Where onto Dump's order, which puts PRIM before PRIM_TR, unlike the enum. Part 0, the
// node struct itself, holds no row's field, so every byte of it must stay unchanged.
int part_of(Where w)
{
    switch (w) {
    case NODE_TR: return 1;
    case PRIM: return 2;
    case PRIM_TR: return 3;
    default: return 4;
    }
}

// For each kind and list: the count must equal the expected rows, each name must match exactly,
// the kind_mask must match its list, and a new node carries no filters.
TEST_F(NodeTest, EveryKindsCatalogueNamesInOrder)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.type);
        NodePtr n(SD_node_create(k.type, "n"));
        ASSERT_NE(n, nullptr);
        for (List l : {IV, FV, RG, CP}) {
            const std::vector<Row> want = rows_in(k, l);
            SD_AccessList* got = list_of(n->mapping, l);
            // Asserted so the loop below never reads past the list's entries.
            ASSERT_EQ(got->count, int(want.size())) << l;
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(std::string(got->entries[i].name), std::string(want[i].name)) << i;
                // Compares strlen + 1 bytes, so the terminating NUL must also sit where the
                // expected name ends.
                EXPECT_EQ(std::memcmp(got->entries[i].name, want[i].name, std::strlen(want[i].name) + 1), 0);
                // Each list has one kind_mask: 16 for IV, 32 for FV, 64 for RG and 1024 for CP.
                EXPECT_EQ(got->entries[i].kind_mask, (l == IV ? 16 : l == FV ? 32 : l == RG ? 64 : 1024));
                EXPECT_EQ(got->entries[i].filters, nullptr);
            }
        }
    }
}

TEST_F(NodeTest, CatalogueBlanksAreTheFileFormats)
{
    NodePtr horn(SD_node_create("Horn", "h"));
    // Index 1 because the common Displace range comes first.
    EXPECT_STREQ(horn->mapping->ranges->entries[1].name, "Horn:       RotX"); // seven blanks
    EXPECT_STREQ(horn->mapping->controlpoints->entries[0].name, "Horn:      Spline_CP0"); // six
}

// Holder lookup against offsetof, and a write through each entry changes that
// field and no other byte of the node and its records.
TEST_F(NodeTest, EveryEntryAddressesTheFieldItNames)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.type);
        NodePtr n(SD_node_create(k.type, "n"));
        ASSERT_NE(n, nullptr);
        // Kinds listed with size 0 dump strlen(type) + 1 bytes of their type record instead. None
        // of them has TYPE rows, so those bytes are only checked for staying unchanged.
        const size_t record_size = k.record_size ? k.record_size : std::strlen(k.type) + 1;
        for (List l : {IV, FV, RG, CP}) {
            const std::vector<Row> want = rows_in(k, l);
            SD_AccessList* got = list_of(n->mapping, l);
            // Bounded by both counts so a count mismatch, already reported by the first test,
            // cannot index past the entries.
            for (size_t i = 0; i < want.size() && int(i) < got->count; ++i) {
                SCOPED_TRACE(want[i].name);
                SD_Access* e = &got->entries[i];
                // The address the entry must resolve to: holder start plus the row's offset.
                char* field = holder_of(n.get(), want[i].where) + want[i].offset;
                const Dump before = dump(n.get(), record_size);
                size_t changed_at = 0, changed_size = 0;
                // A CP field holds a PointList pointer. It is read through memcpy instead of
                // casting the byte address, and the returned float pointer must fall inside that
                // list's 3 * count floats.
                if (l == CP) {
                    PointList* set;
                    std::memcpy(&set, field, sizeof set);
                    float* p = SD_access_controlpoint_addr(n.get(), e);
                    ASSERT_NE(p, nullptr);
                    EXPECT_GE(p, &set->points[0][0]);
                    EXPECT_LT(p, &set->points[0][0] + 3 * set->count);
                    // No write is made here, so the byte comparison is skipped.
                    continue; // the points live outside the records
                }
                if (l == FV) {
                    FValue* v = SD_access_fvalue_addr(n.get(), e);
                    ASSERT_EQ(static_cast<void*>(v), static_cast<void*>(field));
                    // A distinctive value is written through the returned pointer. changed_at is
                    // relative to the holder's start, which is also the start of its Dump part, so
                    // it can index that part directly.
                    v->value = 12345.5f;
                    changed_at = want[i].offset + offsetof(FValue, value);
                    changed_size = sizeof(float);
                } else if (l == IV) {
                    IValue* v = SD_access_ivalue_addr(n.get(), e);
                    ASSERT_EQ(static_cast<void*>(v), static_cast<void*>(field));
                    v->value = 0x5a5a5a5a;
                    changed_at = want[i].offset + offsetof(IValue, value);
                    changed_size = sizeof(int32_t);
                } else {
                    Range* v = SD_access_range_addr(n.get(), e);
                    ASSERT_EQ(static_cast<void*>(v), static_cast<void*>(field));
                    v->begin = 12345.5f;
                    changed_at = want[i].offset + offsetof(Range, begin);
                    changed_size = sizeof(float);
                }
                const Dump after = dump(n.get(), record_size);
                const int part = part_of(want[i].where);
                // Every byte of all five parts outside the written window must be unchanged; the
                // first difference stops the test and names its part and byte.
                for (size_t p = 0; p < before.parts.size(); ++p)
                    for (size_t b = 0; b < before.parts[p].size(); ++b) {
                        const bool inside = int(p) == part && b >= changed_at && b < changed_at + changed_size;
                        if (!inside) {
                            ASSERT_EQ(before.parts[p][b], after.parts[p][b]) << "part " << p << " byte " << b;
                        }
                    }
                // At least one byte inside the window must differ, so a write that resolved to
                // some other place cannot pass. This relies on the written value differing from
                // what a new node holds there.
                bool any = false;
                for (size_t b = changed_at; b < changed_at + changed_size; ++b)
                    any |= before.parts[part][b] != after.parts[part][b];
                EXPECT_TRUE(any);
            }
        }
    }
}

// Removing or inserting blanks anywhere in a name finds the same entry.
TEST_F(NodeTest, RandomBlanksFindTheSameEntry)
{
    // A fixed seed, so a failing variant recurs on every run.
    std::mt19937 rng(19);
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.type);
        NodePtr n(SD_node_create(k.type, "n"));
        ASSERT_NE(n, nullptr);
        SD_Mapping* m = n->mapping;
        for (SD_AccessList* l : {m->ivalues, m->fvalues, m->ranges, m->controlpoints})
            for (int i = 0; i < l->count; ++i) {
                const std::string name = l->entries[i].name;
                // The exact stored name must find an entry of that name before any variants are
                // tried.
                SD_Access* expected = SD_mapping_find_access(m, name.c_str());
                ASSERT_NE(expected, nullptr);
                EXPECT_STREQ(expected->name, name.c_str());
                // Eight variants per name. Before each character, with chance 1/3, 0 to 2 blanks
                // are inserted; each blank of the name survives with chance 1/2; every other
                // character is kept; then, with chance 1/2, 0 to 3 trailing blanks are added. The
                // non-blank characters therefore stay the same and in order, for example "Horn: Ro
                // tX  ".
                for (int trial = 0; trial < 8; ++trial) {
                    std::string v;
                    for (char c : name) {
                        if (rng() % 3 == 0)
                            v.append(rng() % 3, ' ');
                        if (c != ' ' || rng() % 2)
                            v += c;
                    }
                    if (rng() % 2)
                        v.append(rng() % 4, ' ');
                    // The same entry pointer is required, not just an equal name.
                    EXPECT_EQ(SD_mapping_find_access(m, v.c_str()), expected) << '"' << v << '"';
                }
            }
    }
}

TEST_F(NodeTest, AccessNameLookups)
{
    NodePtr horn(SD_node_create("Horn", "h"));
    SD_Mapping* m = horn->mapping;
    SD_Access* rot = SD_mapping_find_access(m, "Horn:       RotX");
    ASSERT_NE(rot, nullptr);
    // Blanks removed, inserted between letters or padded at both ends all match. A different
    // letter, a missing or extra letter, or a lower-case first letter do not, so only blanks are
    // ignored and case counts.
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"Horn:RotX", true},          {"H o r n :  R o t X", true}, {"  Horn:       RotX  ", true},
        {"Horn:       RotY", false},  {"Horn:       Rot", false},  {"Horn:       RotXX", false},
        {"horn:       RotX", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SD_mapping_find_access(m, c.name) == rot, c.found) << c.name;
    // A null mapping finds nothing.
    EXPECT_EQ(SD_mapping_find_access(nullptr, "Horn:RotX"), nullptr);

    // A name in both the fvalue and the range list is found in the fvalue list.
    ASSERT_EQ(SD_access_add(m->ranges, "Both", 0, SD_ACCESS_TYPE_RECORD), 1);
    // The range entry is added first; the lookup below must still prefer the fvalue entry.
    ASSERT_EQ(SD_access_add(m->fvalues, "Both", 0, SD_ACCESS_TYPE_RECORD), 1);
    // SD_access_add returns 1 and appends, so the new fvalue entry sits at count - 1.
    EXPECT_EQ(SD_mapping_find_access(m, "Both"), &m->fvalues->entries[m->fvalues->count - 1]);
    // Adding to a null list returns 0.
    EXPECT_EQ(SD_access_add(nullptr, "x", 0, 1), 0);
}

TEST_F(NodeTest, KindsWithoutEntriesGetTransformsAndPrimitiveOnly)
{
    for (const char* type : {"Prune", "Revo", "Import", "Simple", "Instance", "FFD", "World"}) {
        SCOPED_TRACE(type);
        NodePtr n(SD_node_create(type, "n"));
        ASSERT_NE(n, nullptr);
        // 27 FV = 18 transform floats + 9 primitive floats; the one RG is Displace and the one IV
        // is Points.
        EXPECT_EQ(n->mapping->fvalues->count, 27);
        EXPECT_EQ(n->mapping->ranges->count, 1);
        EXPECT_EQ(n->mapping->ivalues->count, 1);
        EXPECT_EQ(n->mapping->controlpoints->count, 0);
    }
    NodePtr horn(SD_node_create("Horn", "h"));
    // Horn adds Length and Segments (27 + 2), ten ranges (1 + 10), and its five spline points.
    EXPECT_EQ(horn->mapping->fvalues->count, 29);
    EXPECT_EQ(horn->mapping->ranges->count, 11);
    EXPECT_EQ(horn->mapping->ivalues->count, 1);
    EXPECT_EQ(horn->mapping->controlpoints->count, 5);

    NodePtr heart(SD_node_create("Leaf_Heart", "lh"));
    // A single blank still matches. A Leaf_Heart node has no LeafNorm entry, so one leaf kind's
    // rows are not added to the other.
    EXPECT_NE(SD_mapping_find_access(heart->mapping, "LeafHeart: Outline"), nullptr);
    EXPECT_EQ(SD_mapping_find_access(heart->mapping, "LeafNorm: Length"), nullptr);
}

// Sets a Horn or Tree's Knots to count points (x = index).
void set_knots(SD_Struct* n, int count)
{
    // Any node that is not SD_TYPE_HORN is treated as a Tree, so only Horn or Tree nodes may be
    // passed.
    SD_ControlPoints* k = n->type_code == SD_TYPE_HORN ? &static_cast<SD_Horn*>(n->type_record)->knots
                                                       : &static_cast<SD_Tree*>(n->type_record)->knots;
    PointList* l = Points_new();
    for (int i = 0; i < count; ++i) {
        const float p[3] = {float(i), 0, 0};
        Points_append(l, p);
    }
    // The old list is freed before the new one takes its place, so the record keeps only the new
    // list.
    Points_free(k->points);
    k->points = l;
}

TEST_F(NodeTest, SplineControlPointAddressing)
{
    for (const char* type : {"Horn", "Tree"}) {
        SCOPED_TRACE(type);
        NodePtr n(SD_node_create(type, "n"));
        SD_AccessList* cps = n->mapping->controlpoints;
        // The new entry copies entry 0's place, so it addresses the same Knots field; only the
        // index in its name, 7, differs.
        const int32_t place = cps->entries[0].place;
        ASSERT_EQ(SD_access_add(cps, "Horn:      Spline_CP7", place, SD_ACCESS_TYPE_RECORD), 1);
        SD_Access* seven = &cps->entries[cps->count - 1];
        set_knots(n.get(), 5);
        // Index 7 past five knots still resolves, to the last point.
        float* p = SD_access_controlpoint_addr(n.get(), seven);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], 4.0f); // the fifth point
        // Spline_CP2 reaches point 2, whose x is 2.
        EXPECT_EQ(SD_access_controlpoint_addr(n.get(), &cps->entries[2])[0], 2.0f);
        // An empty Knots set has no point to address.
        set_knots(n.get(), 0);
        // With no knots, neither an out-of-range index nor index 0 has a point.
        EXPECT_EQ(SD_access_controlpoint_addr(n.get(), seven), nullptr);
        EXPECT_EQ(SD_access_controlpoint_addr(n.get(), &cps->entries[0]), nullptr);
    }
    // Kinds without control points address none.
    NodePtr leaf(SD_node_create("Leaf", "l"));
    // A hand-built entry, zero-initialised, pointing at place 0 of the type record; a Leaf has no
    // control points, so the lookup returns null.
    SD_Access stray{};
    std::strcpy(stray.name, "x0");
    stray.place = 0;
    stray.holder_flags = SD_ACCESS_TYPE_RECORD;
    EXPECT_EQ(SD_access_controlpoint_addr(leaf.get(), &stray), nullptr);
}

// A lattice of count points with x = index.
void set_lattice(SD_HyperPatch* hp, int basis, int count)
{
    // Only basis[0] is set; the point list is replaced the same way as in set_knots.
    hp->basis[0].value = basis;
    PointList* l = Points_new();
    for (int i = 0; i < count; ++i) {
        const float p[3] = {float(i), 0, 0};
        Points_append(l, p);
    }
    Points_free(hp->lattice);
    hp->lattice = l;
}

TEST_F(NodeTest, PatchControlPointAddressing)
{
    NodePtr n(SD_node_create("HyperPatch", "p"));
    auto* hp = static_cast<SD_HyperPatch*>(n->type_record);
    SD_AccessList* cps = n->mapping->controlpoints;
    // Uses entry 0's place, the lattice field, with a first index of 9, past the 5 x 5 catalogue
    // names.
    ASSERT_EQ(SD_access_add(cps, "HPatch:    CP(9,1)", cps->entries[0].place, SD_ACCESS_TYPE_RECORD), 1);
    // With basis 3 and 64 points, the lattice reads as 4 x 4 per layer and 4 layers.
    SD_Access* far = &cps->entries[cps->count - 1];
    set_lattice(hp, 3, 64);
    ASSERT_NE(SD_access_controlpoint_addr(n.get(), far), nullptr);
    // The first index 9 becomes 3, the last of a side of 4. The point is then y * 4 + x = 1 * 4 +
    // 3 = 7, and each point's x equals its index.
    EXPECT_EQ(SD_access_controlpoint_addr(n.get(), far)[0], float(1 * 4 + 3));
    // Entry 6 is CP(1,1): 1 * 4 + 1 = 5.
    EXPECT_EQ(SD_access_controlpoint_addr(n.get(), &cps->entries[6])[0], float(1 * 4 + 1)); // CP(1,1)
    // Layer 2 starts at 2 * 16 = 32, so the point is 32 + 7 = 39.
    EXPECT_EQ(SD_access_lattice_point(n.get(), far, 2)[0], float(2 * 16 + 7));
    // Layer 4 would start at 64, past the 64 points.
    EXPECT_EQ(SD_access_lattice_point(n.get(), far, 4), nullptr);
    // A file replaced the lattice with fewer points than the Basis asks for.
    set_lattice(hp, 3, 5);
    // Index 7 is past five points; the index is not lowered to fit the list, so nothing is
    // addressed.
    EXPECT_EQ(SD_access_controlpoint_addr(n.get(), far), nullptr);
    EXPECT_NE(SD_access_controlpoint_addr(n.get(), &cps->entries[4]), nullptr); // CP(4,0) -> 3
    // Layer 1 starts at point 16, past five points.
    EXPECT_EQ(SD_access_lattice_point(n.get(), &cps->entries[0], 1), nullptr);
    // Negative indexes address nothing.
    ASSERT_EQ(SD_access_add(cps, "HPatch:    CP(-1,0)", cps->entries[0].place, SD_ACCESS_TYPE_RECORD), 1);
    // Checks the entry just added, CP(-1,0).
    EXPECT_EQ(SD_access_controlpoint_addr(n.get(), &cps->entries[cps->count - 1]), nullptr);
}

// A new node's mapping is copied from its kind's prepared entries: it must be
// the mapping the catalogue fill builds entry by entry, bytes, counts and
// spare entries alike, for every kind and for a name of no kind.
TEST_F(NodeTest, NewMappingsEqualTheCatalogueFilledOnes)
{
    auto expect_filled = [](SD_Struct* n) {
        // Builds a mapping by hand: filled from the catalogue for this node, then kind masks set.
        // The node's own mapping must equal it.
        std::unique_ptr<SD_Mapping, void (*)(SD_Mapping*)> filled(SD_mapping_new(), SD_mapping_free);
        ASSERT_EQ(SD_catalogue_fill(filled.get(), n), 1);
        SD_mapping_set_kind_masks(filled.get());
        // The four lists are reached by index 0..3 through SD_mapping_list.
        for (int l = 0; l < 4; ++l) {
            const SD_AccessList* a = SD_mapping_list(n->mapping, l);
            const SD_AccessList* b = SD_mapping_list(filled.get(), l);
            ASSERT_EQ(a->count, b->count) << l;
            EXPECT_EQ(a->capacity, b->capacity) << l;
            EXPECT_STREQ(a->name, b->name);
            // Compares count + 1 entries, so the first spare slot past the last entry must match
            // too.
            EXPECT_EQ(std::memcmp(a->entries, b->entries, sizeof(SD_Access) * size_t(a->count + 1)), 0) << l;
        }
        // The whole label array is compared, including bytes past its terminator.
        EXPECT_EQ(std::memcmp(n->mapping->label, filled->label, sizeof filled->label), 0);
    };
    for (const std::string& kind : sylvo_test::kind_names()) {
        SCOPED_TRACE(kind);
        NodePtr n(SD_node_create(kind.c_str(), "n"));
        ASSERT_NE(n, nullptr);
        expect_filled(n.get());
    }
    // A type name of no kind gets the transforms and the primitive only.
    NodePtr n(SD_node_create("Simple", "n"));
    // After renaming, the old mapping is detached so that SD_node_mapping_create builds a new one
    // for "Unknown". The old one is freed separately, since the node no longer points to it.
    ASSERT_EQ(SD_node_set_type_name(n.get(), "Unknown"), 1);
    SD_Mapping* before = n->mapping;
    n->mapping = nullptr;
    ASSERT_EQ(SD_node_mapping_create(n.get()), 1);
    SD_mapping_free(before);
    expect_filled(n.get());
}

} // namespace
