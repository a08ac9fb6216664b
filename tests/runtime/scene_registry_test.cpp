/*
 * Checks the registration tracks and the scene registry. Tracks are found by the address of their
 * name, not its text. Each track is a growable array of records, and each record blends an input
 * matrix from a captured placement by an eased progress that RegistrationAdvance moves forward
 * step by step. Scene nodes become sources or references under a name; RegistrationMatrix then
 * stores either the blended placement or its inverse in the node's registration matrix, and
 * SceneRegister keeps named objects under a kept Register node on a root. The track table and the
 * registry root are global, so the Registry fixture clears both before and after each test.
 */
#include "runtime/scene_registry.h"

#include "runtime/matrix.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"
#include "tests/runtime/class_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <vector>

namespace {

using fixtures::add_child;
using fixtures::holder_class;
using fixtures::scene_class;

// Every test starts without track table and registry root.
class Registry : public testing::Test {
protected:
    // Tracks and the registry root outlive any single tree, so without this reset one test's
    // records would leak into the next.
    void SetUp() override
    {
        RegistrationFreeAll();
        RegistryRootSet(nullptr, nullptr);
    }
    void TearDown() override
    {
        RegistrationFreeAll();
        RegistryRootSet(nullptr, nullptr);
    }
};

using RegistryDeathTest = Registry;

// Shorthand for reaching a scene node's SceneObject data.
SceneObject* scene(cro_object* obj)
{
    return SceneGet(obj);
}

// A root that frees its long-lived Register node with it.
struct Root {
    // A holder object; SceneRegister may hang a kept Register node under it.
    cro_object* obj = cro_object_new(holder_class, 2, nullptr);
    ~Root()
    {
        // Clearing the keep flag on each child lets cro_destroy free the Register node along with
        // the root instead of leaving it alive.
        for (int i = 0; i < obj->child_count; ++i)
            if (cro_object* c = obj->children[i].child)
                c->flags &= static_cast<uint16_t>(~CRO_FLAG_KEEP);
        cro_destroy(obj);
    }
};

// A new record has easing 2, progress 0, a step of 0.01, unit scales and a zero matrix.
void expect_record_is_new(const RegRecord& r)
{
    EXPECT_EQ(r.easing, 2);
    EXPECT_EQ(r.progress, 0.0f);
    EXPECT_EQ(r.step, 0.01f);
    EXPECT_EQ(r.scales[0], 1.0f);
    EXPECT_EQ(r.scales[2], 1.0f);
    EXPECT_EQ(r.matrix[0], 0.0f);
}

// ------------------------------------------------------------ tracks

TEST_F(Registry, TrackRecordFiveOnAnEmptyTrack)
{
    static const char name[] = "tree";
    // A new track starts empty with room for ten records.
    RegTrack* t = RegistrationTrack(name);
    EXPECT_EQ(t->capacity, 10);
    EXPECT_EQ(t->count, 0);
    // Asking for index 5 on an empty track fills records 0 to 5, so both count and high become 6.
    RegRecord* r = RegTrackRecord(t, 5);
    EXPECT_EQ(r, &t->records[5]);
    EXPECT_EQ(t->count, 6);
    EXPECT_EQ(t->high, 6);
    for (int i = 0; i < 6; ++i)
        expect_record_is_new(t->records[i]);
    // Later records copy the one before them; the array grows to index + 11.
    t->records[5].progress = 0.5f;
    // Index 12 grows the array to 12 + 11 = 23. Records 6 to 12 each copy the one before them, so
    // the 0.5 set on record 5 reaches record 12.
    RegTrackRecord(t, 12);
    EXPECT_EQ(t->capacity, 23);
    EXPECT_EQ(t->records[12].progress, 0.5f);
    // A null track or a negative index gives null instead of a record.
    EXPECT_EQ(RegTrackRecord(nullptr, 0), nullptr);
    EXPECT_EQ(RegTrackRecord(t, -1), nullptr);
}

TEST_F(Registry, AdvanceTrimsFinishedRecordsAboveHigh)
{
    static const char name[] = "leaf";
    RegTrack* t = RegistrationTrack(name);
    // Records 0 to 4 exist. Records 2 to 4 are marked finished, and high is set to 3.
    RegTrackRecord(t, 4);
    t->high = 3;
    for (int i = 2; i < 5; ++i)
        t->records[i].progress = 1.0f;
    // With a null name every track advances: record 0 moves from 0 by its step to 0.01. Finished
    // records at or above high are trimmed from the end, so 3 and 4 go, 2 stays, and high drops to
    // 0.
    RegistrationAdvance(nullptr, nullptr, 0);
    EXPECT_EQ(t->count, 3); // record 2 stays below high
    EXPECT_EQ(t->high, 0);
    EXPECT_FLOAT_EQ(t->records[0].progress, 0.01f);
    EXPECT_EQ(t->records[2].progress, 1.0f);
    // By name: one record advances; 101 advances finish a blend, the next sets 1.
    RegRecord* r = RegistrationRecord(name, 0);
    r->progress = 0;
    // 101 steps is one more than 1 / 0.01, so the progress is at least 1 after the loop.
    for (int i = 0; i < 101; ++i)
        RegistrationAdvance(nullptr, name, 0);
    EXPECT_GE(r->progress, 1.0f);
    RegistrationAdvance(nullptr, name, 0);
    EXPECT_EQ(r->progress, 1.0f);
}

TEST_F(Registry, NothingHappensWithoutTable)
{
    cro_object* node = cro_object_new(scene_class, 2, nullptr);
    static const char name[] = "x";
    scene(node)->name = name;
    // Before any track exists, setting a start and advancing create no table and no track.
    RegistrationSetStart(node, 3);
    RegistrationAdvance(nullptr, nullptr, 0);
    EXPECT_EQ(RegistrationTable(), nullptr);
    EXPECT_EQ(RegistrationTrackFind(name), nullptr);
    // Once the table exists the start creates the node's track.
    static const char other[] = "y";
    // Creating any track creates the table; after that, SetStart finds or creates the track for
    // the node's name and stores the start on it.
    RegistrationTrack(other);
    RegistrationSetStart(node, 3);
    ASSERT_NE(RegistrationTrackFind(name), nullptr);
    EXPECT_EQ(RegistrationTrackFind(name)->start, 3);
    cro_destroy(node);
}

TEST_F(Registry, TableGrowsByTen)
{
    // The 25 array elements have distinct addresses, so they serve as 25 distinct names.
    static char names[25];
    for (char& c : names)
        RegistrationTrack(&c);
    // The table grows in steps of ten, 10 to 20 to 30, to hold 25 tracks.
    EXPECT_EQ(RegistrationTable()->count, 25);
    EXPECT_EQ(RegistrationTable()->capacity, 30);
    // Asking again for an existing name returns its track, kept at its insertion index of 7.
    EXPECT_EQ(RegistrationTrack(&names[7]), RegistrationTable()->tracks[7]);
}

TEST_F(Registry, EqualTextsAtDifferentAddressesAreDifferentNames)
{
    static const char first[] = "Stem";
    static const char second[] = "Stem";
    ASSERT_NE(static_cast<const void*>(first), static_cast<const void*>(second));
    // Two equal texts at different addresses give two separate tracks and two separate registry
    // entries.
    EXPECT_NE(RegistrationTrack(first), RegistrationTrack(second));
    Root root;
    cro_object* a = add_child(root.obj, holder_class);
    cro_object* b = add_child(root.obj, holder_class);
    EXPECT_EQ(SceneRegister(root.obj, first, a), 1);
    EXPECT_EQ(SceneRegister(root.obj, second, b), 1);
    EXPECT_EQ(RegistryFind(root.obj, first), a);
    EXPECT_EQ(RegistryFind(root.obj, second), b);
    // Registering the same name pointer again returns 0 and keeps the first object.
    EXPECT_EQ(SceneRegister(root.obj, first, b), 0); // the same pointer again
    EXPECT_EQ(RegistryFind(root.obj, first), a);
}

// ------------------------------------------------------------ blending

TEST_F(Registry, CosineEasing)
{
    struct Case {
        float progress;
        int easing;
        double u;
    };
    // Easing 2 follows (1 - cos(pi·p)) / 2. At p = 0.25 this is (1 - 0.7071) / 2 ≈ 0.1464, and at
    // p = 0.5 it is 0.5. Easing 0 is linear, so p = 0.25 gives 0.25.
    const Case cases[] = {{0.25f, 2, 0.1464}, {0.5f, 2, 0.5}, {0.25f, 0, 0.25}, {0.0f, 2, 0.0}};
    for (const Case& c : cases) {
        RegRecord r;
        RegTrack* t = RegistrationTrack(nullptr);
        // Each case blends a local copy of a fresh record, so the track's own record is never
        // changed.
        r = *RegTrackRecord(t, 0);
        r.progress = c.progress;
        r.easing = c.easing;
        float in[16], out[16];
        M4_copy(in, M4_identity);
        in[12] = 1; // translation blends from the record's 0 toward 1 by u
        RegistrationBlend(&r, out, in);
        EXPECT_NEAR(out[12], c.u, 1e-4) << c.progress << " " << c.easing;
        // The blend of an identity rotation with an identity rotation must leave the unit diagonal
        // at 1.
        EXPECT_NEAR(out[0], 1, 1e-6);
    }
}

// RegistrationBlend writes its blended angles back into last_angles, which lets the test read the
// angle it chose for the input.
TEST_F(Registry, BlendTakesTheNearerTurn)
{
    RegRecord r = *RegTrackRecord(RegistrationTrack(nullptr), 0);
    r.easing = 0;
    r.progress = 0.5f;
    // With both the captured angle and the last angle at 3.0, the input's -3.1 is nearer as -3.1 +
    // 2pi than as itself.
    r.angles[0] = 3.0f;
    r.last_angles[0] = 3.0f;
    float in[16], out[16];
    M4_rotation_x(in, -3.1); // decomposes to -3.1 about x
    float ax, ay, az;
    M4_decompose(in, &ax, &ay, &az);
    ASSERT_NEAR(ax, -3.1, 1e-5);
    RegistrationBlend(&r, out, in);
    // -3.1 is used as -3.1 + 2 pi = 3.1832, halfway from 3.0: 3.0916.
    EXPECT_NEAR(r.last_angles[0], 0.5 * 3.0 + 0.5 * (-3.1 + 6.2831855), 1e-5);
    EXPECT_NEAR(-3.1 + 6.2831855, 3.1832, 1e-4);
}

TEST_F(Registry, FinishedBlendHandsBackTheInputExactly)
{
    RegRecord r = *RegTrackRecord(RegistrationTrack(nullptr), 0);
    // At progress 1 the output must equal the input bit for bit, not merely to within rounding.
    r.progress = 1.0f;
    float in[16], out[16];
    M4_rotate_xyz_from(in, M4_identity, 0.3, -0.2, 1.1);
    in[13] = 7;
    RegistrationBlend(&r, out, in);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], in[i]);
    for (float& x : out)
        x = -9;
    // A null record writes nothing, which the -9 values left in out confirm.
    RegistrationBlend(nullptr, out, in);
    EXPECT_EQ(out[0], -9.0f);
}

TEST_F(Registry, CaptureAndApplyRestartFromThePlacement)
{
    static const char name[] = "branch";
    RegRecord* r = RegistrationRecord(name, 0);
    float m[16];
    M4_rotate_xyz_from(m, M4_identity, 0.2, 0.1, -0.4);
    M4_scale(m, m, 2, 2, 2); // uniform: blends rebuild column scales from row lengths
    m[12] = 1;
    m[13] = 2;
    m[14] = 3;
    r->progress = 0.7f;
    // Capture splits m into translation, scales and angles, and resets the progress to 0.
    RegistrationCapture(r, m);
    EXPECT_EQ(r->progress, 0.0f);
    EXPECT_EQ(r->translation[2], 3.0f);
    EXPECT_NEAR(r->scales[1], 2, 1e-5);
    // A blend at progress 0 gives back the captured placement.
    float out[16];
    // Copying the captured angles into last_angles makes the angle choice in the blend start from
    // those same angles.
    r->last_angles[0] = r->angles[0];
    r->last_angles[1] = r->angles[1];
    r->last_angles[2] = r->angles[2];
    RegistrationBlend(r, out, M4_identity);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(out[i], m[i], 1e-5) << i;

    // Apply: restart from the records' own matrices, then capture animated nodes.
    M4_copy(r->matrix, M4_identity);
    r->progress = 0.4f;
    Root root;
    cro_object* src = add_child(root.obj, scene_class);
    scene(src)->name = name;
    scene(src)->reg_flags = REG_REFERENCE | REG_ANIMATED;
    scene(src)->index = 1;
    M4_copy(scene(src)->reg_matrix, m);
    // With a null name, Apply restarts every record from its own matrix: the identity gives
    // translation 0. It then captures the animated reference at index 1 into record 1, which it
    // creates, making the count 2.
    RegistrationApply(root.obj, nullptr);
    EXPECT_EQ(r->progress, 0.0f);
    EXPECT_EQ(r->translation[0], 0.0f);
    RegTrack* t = RegistrationTrackFind(name);
    ASSERT_EQ(t->count, 2);
    EXPECT_EQ(t->records[1].translation[1], 2.0f);
    // A source captures its placement, the inverse of its registration matrix.
    scene(src)->reg_flags = REG_SOURCE | REG_ANIMATED;
    // The registration matrix is set to the inverse of m, so a source's capture returns m's
    // translation of y = 2.
    M4_invert_affine(scene(src)->reg_matrix, m);
    t->records[1].translation[1] = 0;
    RegistrationApply(root.obj, name);
    EXPECT_NEAR(t->records[1].translation[1], 2, 1e-5);
}

// ------------------------------------------------------------ scene nodes

TEST_F(Registry, SceneLockTwice)
{
    cro_object* node = cro_object_new(scene_class, 2, nullptr);
    // A lock succeeds once, fails while held and succeeds again after unlocking.
    EXPECT_EQ(SceneLock(node), 1);
    EXPECT_EQ(SceneLock(node), 0);
    SceneUnlock(node);
    EXPECT_EQ(SceneLock(node), 1);
    cro_destroy(node);
}

TEST_F(Registry, AttachUpdateAndMatrix)
{
    static const char name[] = "crown";
    Root root;
    RegistryRootSet(nullptr, root.obj);
    cro_object* holder = add_child(root.obj, holder_class);
    NodeTranslate(holder, 0, 5, 0);
    cro_object* src = add_child(holder, scene_class);
    NodeTranslate(src, 1, 0, 0);
    // A null name is refused. A named attach makes the node a source, findable by name under its
    // parent.
    EXPECT_EQ(RegistrationAttach(src, nullptr), 0);
    EXPECT_EQ(RegistrationAttach(src, name), 1);
    EXPECT_EQ(scene(src)->reg_flags, REG_SOURCE);
    EXPECT_EQ(SceneFindByName(holder, name), src);
    cro_object* other = add_child(holder, scene_class);
    // A second node cannot take the same name while the first holds it under this registry root,
    // and its name stays null.
    EXPECT_EQ(RegistrationAttach(other, name), 0); // taken
    EXPECT_EQ(scene(other)->name, nullptr);
    // The registration matrix is the inverse of the world placement: holder at y 5 and source at x
    // 1 give a translation of (-1, -5).
    RegistrationUpdateMatrix(src);
    EXPECT_FLOAT_EQ(scene(src)->reg_matrix[12], -1);
    EXPECT_FLOAT_EQ(scene(src)->reg_matrix[13], -5);
    EXPECT_TRUE(scene(src)->reg_flags & REG_MATRIX);

    cro_object* ref = add_child(root.obj, scene_class);
    RegistrationSetReference(ref, name);
    EXPECT_EQ(scene(ref)->reg_flags, REG_REFERENCE);
    float m[16];
    M4_translate(m, M4_identity, 3, 0, 0);
    // A reference stores the matrix as given, while a source stores its inverse, so translation x
    // 3 becomes -3.
    RegistrationMatrix(ref, m);
    EXPECT_EQ(scene(ref)->reg_matrix[12], 3.0f);
    RegistrationMatrix(src, m);
    EXPECT_FLOAT_EQ(scene(src)->reg_matrix[12], -3);
}

TEST_F(Registry, AnimatedNodesBlendThroughTheirTrack)
{
    static const char name[] = "flower";
    cro_object* node = cro_object_new(scene_class, 2, nullptr);
    RegistrationSetReference(node, name);
    scene(node)->reg_flags |= REG_ANIMATED;
    scene(node)->index = 0;
    RegRecord* r = RegistrationRecord(name, 0);
    r->easing = 0;
    r->progress = 0.5f; // from translation 0 toward the input's
    float m[16];
    M4_translate(m, M4_identity, 4, 0, 0);
    // At progress 0.5 with linear easing, the translation goes halfway from 0 to 4, giving 2.
    RegistrationMatrix(node, m);
    EXPECT_FLOAT_EQ(scene(node)->reg_matrix[12], 2);
    EXPECT_EQ(m[12], 4.0f); // a reference leaves the drawing placement alone

    // A source blends the placement itself and keeps its inverse.
    scene(node)->reg_flags = REG_SOURCE | REG_ANIMATED;
    RegistrationMatrix(node, m);
    EXPECT_FLOAT_EQ(m[12], 2);
    EXPECT_FLOAT_EQ(scene(node)->reg_matrix[12], -2);

    // The records after index get blended too when index is start - 1.
    RegTrack* t = RegistrationTrack(name);
    RegTrackRecord(t, 2);
    t->records[1].easing = t->records[2].easing = 0;
    t->records[1].progress = t->records[2].progress = 1;
    t->start = 1;
    scene(node)->reg_flags = REG_ANIMATED;
    M4_translate(m, M4_identity, 4, 0, 0);
    RegistrationMatrix(node, m);
    EXPECT_EQ(t->records[2].matrix[12], 4.0f);
    std::vector<float> seen;
    // ForEach calls the callback with the node, a matrix whose translation is 4 and the eight
    // integers passed through unchanged.
    RegistrationForEach(
        node, [](cro_object*, float* matrix, int a1, int, int, int, int, int, int, int a8) {
            EXPECT_EQ(a1, 1);
            EXPECT_EQ(a8, 8);
            EXPECT_EQ(matrix[12], 4.0f);
        },
        1, 2, 3, 4, 5, 6, 7, 8);
    cro_destroy(node);

    // A NULL name blends through the NULL name's track like any other.
    cro_object* unnamed = cro_object_new(scene_class, 2, nullptr);
    scene(unnamed)->reg_flags = REG_ANIMATED;
    RegistrationMatrix(unnamed, m);
    EXPECT_NE(RegistrationTrackFind(nullptr), nullptr);
    EXPECT_TRUE(scene(unnamed)->reg_flags & REG_MATRIX);
    cro_destroy(unnamed);
}

TEST_F(Registry, ClearKeepsTheRegistryNode)
{
    static const char a_name[] = "a";
    static const char b_name[] = "b";
    Root root;
    cro_object* a = add_child(root.obj, holder_class);
    EXPECT_EQ(RegistryNode(a), nullptr);
    EXPECT_EQ(SceneRegister(root.obj, a_name, a), 1);
    // The first registration makes a kept Register node holding one Registration child for the
    // object.
    cro_object* reg = RegistryNode(a);
    ASSERT_NE(reg, nullptr);
    EXPECT_STREQ(reg->path, "Base|Scene|Register");
    EXPECT_TRUE(reg->flags & CRO_FLAG_KEEP);
    ASSERT_EQ(reg->child_count, 1);
    EXPECT_STREQ(reg->children[0].child->path, "Base|Scene|Registration");
    // An update of the registry node does not register the object again.
    cro_update(reg);
    EXPECT_EQ(reg->child_count, 1);
    // Clearing removes the Registration children but keeps the Register node itself, so a later
    // registration reuses the same node.
    RegistryClear(a);
    EXPECT_EQ(RegistryNode(a), reg);
    EXPECT_EQ(reg->child_count, 0);
    EXPECT_EQ(RegistryFind(root.obj, a_name), nullptr);
    EXPECT_EQ(SceneRegister(root.obj, b_name, a), 1);
    EXPECT_EQ(reg->child_count, 1);
    EXPECT_EQ(RegistryFind(root.obj, b_name), a);
    // A null root finds nothing.
    EXPECT_EQ(RegistryFind(nullptr, b_name), nullptr);
}

// Mem_fail_next(1) makes the next allocation fail, which must end the process with code 2 and
// print the matching message. dup2 sends stdout into stderr, where EXPECT_EXIT applies its
// pattern. Index 40 is beyond the initial capacity of ten, so it forces the track to grow.
TEST_F(RegistryDeathTest, AllocationFailuresEndTheProgram)
{
    static const char name[] = "n";
    EXPECT_EXIT(
        {
            dup2(2, 1);
            Mem_fail_next(1);
            RegistrationTrack(name);
        },
        testing::ExitedWithCode(2), "cro:try to alloc [0-9]+ bytes.*RUNTIMEERROR: unsufficient free memory !!!");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            RegTrack* t = RegistrationTrack(name);
            Mem_fail_next(1);
            RegTrackRecord(t, 40);
        },
        testing::ExitedWithCode(2), "cro:try to alloc [0-9]+ bytes.*RUNTIMEERROR: unsufficient free memory !!!");
    EXPECT_EXIT(
        {
            Mem_fail_next(1);
            RegistrationParam(name, nullptr);
        },
        testing::ExitedWithCode(2), "can't allocate [0-9]+ bytes for parameter\n.*RUNTIMEERROR: unsufficient free memory !!!");
}

} // namespace
