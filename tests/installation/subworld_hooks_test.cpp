// The subworld hooks without and with a current subworld, and the tracker
// mapping onto the corners of a lattice.
#include "installation/subworld_hooks.h"

#include "installation/controller_sets.h"
#include "installation/puppet.h"
#include "installation/subworld.h"
#include "tests/installation/figure_fixture.h"
#include "tests/support/report_capture.h"

#include "devices/device.h"
#include "devices/mutation.h"
#include "devices/node_records.h"
#include "model/deform_records.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "runtime/clock.h"
#include "runtime/point_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Builds the (n+1)^3 points of a unit-cube lattice with i fastest, then j, then k, so point (i, j,
// k) is at index i + j*(n+1) + k*(n+1)^2. For n = 3 there are 64 points, and (3, 0, 3) is at 3 +
// 48 = 51.
PointList* grid(int n)
{
    PointList* lattice = Points_new();
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const float p[3] = {float(i) / n, float(j) / n, float(k) / n};
                Points_append(lattice, p);
            }
    return lattice;
}

TEST(SubworldHooks, WithoutASubworldNothingHappens)
{
    EXPECT_EQ(SD_subworld_current(), nullptr);
    // The record is not touched: any bytes stand in for it.
    std::vector<unsigned char> record(256, 0xAB);
    const std::vector<unsigned char> before = record;
    SD_hpatch_apply_trackers(reinterpret_cast<SD_HyperPatch*>(record.data()));
    SD_hpatch_apply_trackers(nullptr);
    EXPECT_EQ(record, before);
    SD_subworld_lock();
    SD_subworld_unlock();
    SD_subworld_frame(nullptr);
    SD_subworld_controllers_step(nullptr);
    EXPECT_EQ(SD_subworld_puppet(), nullptr);
    SD_figure_clock_reset();
    EXPECT_EQ(SD_subworld_lock_flag(), 0);
    // No connection writes the puppet channels: each reads "no value".
    for (int channel : {-1, 0, 20, int(SD_PUPPET_CHANNELS) - 1, int(SD_PUPPET_CHANNELS)}) {
        EXPECT_EQ(SD_puppet_channel_raw(channel), -1.0f);
        EXPECT_EQ(SD_puppet_channel_scaled(channel), -1.0f);
    }
}

TEST(SubworldHooks, TrackersWriteTheEightCornersOfTheLattice)
{
    const int n = 3;
    const int side = n + 1;
    PointList* lattice = grid(n);
    PointList* original = Points_copy(lattice);
    V3 trackers[4];
    trackers[SD_TRACKER_A][0] = 1.0f, trackers[SD_TRACKER_A][1] = 2.0f, trackers[SD_TRACKER_A][2] = 0.5f;
    trackers[SD_TRACKER_B][0] = -1.0f, trackers[SD_TRACKER_B][1] = 0.0f, trackers[SD_TRACKER_B][2] = 1.0f;
    trackers[SD_TRACKER_C][0] = 0.2f, trackers[SD_TRACKER_C][1] = 1.0f, trackers[SD_TRACKER_C][2] = 2.0f;
    trackers[SD_TRACKER_D][0] = 0.47f, trackers[SD_TRACKER_D][1] = 3.0f, trackers[SD_TRACKER_D][2] = 0.664f;
    // Each tracker writes the two lattice points at j = 0 and j = n for its (i, k) corner: A at
    // (0, 0), B at (n, 0), C at (0, n) and D at (n, n). For B with n = 3 these are indices 3 and
    // 15.
    ASSERT_EQ(SD_tracker_corners_to_lattice(lattice, n, trackers), 1);

    struct Corner {
        int i, k, tracker;
        float x, z; // mapped, before the offset of 0.5
    } const corners[] = {
        {0, 0, SD_TRACKER_A, 1.0f * 0.29411763f, 0.5f * 0.3144654f + 0.25157234f},
        {n, 0, SD_TRACKER_B, -1.0f * 0.29411763f, 1.0f * 0.3144654f + 0.25157234f},
        {0, n, SD_TRACKER_C, 0.2f * 0.37593988f + 0.17669174f, (2.0f - 0.664f) * 0.40453073f},
        {n, n, SD_TRACKER_D, 0.0f, 0.0f},
    };
    std::vector<bool> written(lattice->count, false);
    for (const Corner& c : corners) {
        SCOPED_TRACE(c.tracker);
        // Each tracker gets one y, scaled and shifted the same way; the top point (j = n) lies 1.0
        // higher than the bottom one.
        const float y = trackers[c.tracker][1] * 0.32894737f - 0.5f;
        for (int j : {0, n}) {
            const int index = c.i + j * side + c.k * side * side;
            written[index] = true;
            EXPECT_NEAR(lattice->points[index][0], c.x + 0.5f, 1e-6);
            EXPECT_NEAR(lattice->points[index][1], y + 0.5f + (j == n ? 1.0f : 0.0f), 1e-6);
            EXPECT_NEAR(lattice->points[index][2], c.z + 0.5f, 1e-6);
        }
    }
    // Apart from the eight corner points, every point keeps its bytes exactly as they were.
    for (int p = 0; p < lattice->count; ++p)
        if (!written[p]) {
            EXPECT_EQ(std::memcmp(lattice->points[p], original->points[p], sizeof(V3)), 0) << p;
        }
    Points_free(original);

    // Too few points for the grid, or no grid: nothing written.
    PointList* small = grid(1);
    // grid(1) has 8 points, but n = 2 needs 27, so nothing is written. A null lattice or n = 0
    // also returns 0.
    EXPECT_EQ(SD_tracker_corners_to_lattice(small, 2, trackers), 0);
    EXPECT_EQ(SD_tracker_corners_to_lattice(nullptr, 2, trackers), 0);
    EXPECT_EQ(SD_tracker_corners_to_lattice(small, 0, trackers), 0);
    Points_free(small);
    Points_free(lattice);
}

} // namespace

namespace {

// A new table holding a HyperPatch node, with the hooks installed first.
SD_StructTable* hyperpatch_table(SD_Struct** node)
{
    // The node records and hooks are installed before the node is made, so its mutation steps run
    // through the subworld hooks. If creation fails the table stays empty; callers check the node.
    SD_node_records_install();
    SD_subworld_hooks_install();
    SD_StructTable* table = SD_nodes_new();
    *node = SD_node_create("HyperPatch", "P");
    if (*node)
        SD_nodes_add(table, *node);
    return table;
}

// One mutation pass that steps the node.
void mutation_pass(SD_StructTable* table, SD_Struct* node)
{
    // An interval of 0 and a last time 10 ms in the past make the step due now, so exactly one
    // node is stepped.
    node->mutation->interval = 0;
    node->mutation->last_time = SD_clock_millis() - 10;
    EXPECT_EQ(SD_nodes_step_mutation(table), 1);
}

// The mutation passes step HyperPatch nodes through the installed hook;
// without a subworld the lattice stays as it was.
TEST(SubworldHooks, MutationPassLeavesTheLatticeWithoutASubworld)
{
    SD_Struct* node = nullptr;
    SD_StructTable* table = hyperpatch_table(&node);
    ASSERT_NE(node, nullptr);
    PointList* lattice = static_cast<SD_HyperPatch*>(node->type_record)->lattice;
    ASSERT_NE(lattice, nullptr);
    PointList* before = Points_copy(lattice);
    mutation_pass(table, node);
    ASSERT_EQ(lattice->count, before->count);
    for (int i = 0; i < lattice->count; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(lattice->points[i][c], before->points[i][c]);
    Points_free(before);
    SD_nodes_free(table);
    // Clears the global hooks so that later tests do not run with them.
    SD_mutation_tracker_hook_set(nullptr);
    SD_device_extensions_set(nullptr);
}

} // namespace

namespace {

// With a current subworld the hooks act on it.
class CurrentSubworld : public figure_test::InScratch {
protected:
    // Matrices are updated before subworld_create so the subworld starts from the posed figure.
    // TearDown clears the current subworld before freeing it.
    void SetUp() override
    {
        InScratch::SetUp();
        subworld_default_reset();
        {
            sylvo_test::ReportCapture quiet; // no geometry files here
            figure = puppet_create(1, 0);
        }
        FIG_tree_update_matrices(figure);
        subworld = subworld_create(figure);
        SD_subworld_current_set(subworld);
    }
    void TearDown() override
    {
        SD_subworld_current_set(nullptr);
        subworld_free(subworld);
        subworld_default_reset();
        FIG_node_delete(figure);
        InScratch::TearDown();
    }
    // Recomputes the matrices after each joint change so the next tracker-point pass sees the new
    // pose.
    void pose(const char* joint, double degrees)
    {
        FIG_joint_value_set(FIG_find_by_name(figure, joint), degrees);
        FIG_tree_update_matrices(figure);
    }
    FIG_Node* figure = nullptr;
    FIG_SubWorld* subworld = nullptr;
};

// The position of a node in the frame of "skel_root", worked out apart.
void in_root_frame(FIG_Node* figure, const char* name, float* out)
{
    // Takes the node's position from its world matrix starting at element 12 and carries it into
    // the frame of "skel_root" through the inverse of that node's world matrix.
    float inverse[16];
    M4_invert(inverse, FIG_node_world_matrix(FIG_find_by_name(figure, "skel_root")));
    M4_transform_point_to(out, inverse, FIG_node_world_matrix(FIG_find_by_name(figure, name)) + 12);
}

TEST_F(CurrentSubworld, AMutationPassMovesThePatchCornersOfTheMovedLimb)
{
    EXPECT_EQ(SD_subworld_puppet(), figure);
    SD_Struct* node = nullptr;
    SD_StructTable* table = hyperpatch_table(&node);
    ASSERT_NE(node, nullptr);
    auto* patch = static_cast<SD_HyperPatch*>(node->type_record);
    const int n = patch->basis[0].value;
    const int side = n + 1;
    // The corners of a tracker point: (i, j, k) for j at 0 and n.
    auto corners = [&](int point) {
        // A and C sit at i = 0 and B and D at i = n; A and B sit at k = 0 and C and D at k = n.
        // For n = 3, D gives indices 51 and 63.
        const int i = point == SD_TRACKER_A || point == SD_TRACKER_C ? 0 : n;
        const int k = point <= SD_TRACKER_B ? 0 : n;
        return std::vector<int> {i + k * side * side, i + n * side + k * side * side};
    };

    // The hands and feet as tracker points D, C, B, A.
    ASSERT_EQ(SD_subworld_tracker_points(subworld), 1);
    const struct {
        int point;
        const char* node;
    } points[] = {{SD_TRACKER_A, "r_foot_tip_tsf"}, {SD_TRACKER_B, "l_foot_tip_tsf"},
                  {SD_TRACKER_C, "r_hand_tsf"}, {SD_TRACKER_D, "l_hand_tsf"}};
    for (const auto& p : points) {
        float want[3];
        in_root_frame(figure, p.node, want);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(subworld->tracker_points[p.point][c], want[c], 1e-4) << p.node;
    }
    mutation_pass(table, node);
    PointList* mapped = Points_copy(patch->lattice);
    // Mapping a copy of the lattice again changes nothing, so the pass left the lattice as the
    // corner mapping of the subworld's tracker points.
    ASSERT_EQ(SD_tracker_corners_to_lattice(mapped, n, subworld->tracker_points), 1);
    for (int i = 0; i < mapped->count; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(patch->lattice->points[i][c], mapped->points[i][c]) << i;
    Points_free(mapped);

    // Moving one limb moves the two corners of its tracker point alone.
    const struct {
        const char* joint;
        double degrees;
        int point;
    } moves[] = {{"l_shoulder_abduct", 60, SD_TRACKER_D},
                 {"r_shoulder_abduct", 60, SD_TRACKER_C},
                 {"l_knee", 40, SD_TRACKER_B},
                 {"r_knee", 40, SD_TRACKER_A}};
    // Poses build up from move to move. Before each pass the tracker points are worked out again,
    // and only the two corners of the moved limb's point may change.
    for (const auto& m : moves) {
        SCOPED_TRACE(m.joint);
        PointList* before = Points_copy(patch->lattice);
        pose(m.joint, m.degrees);
        SD_subworld_tracker_points(subworld);
        mutation_pass(table, node);
        const std::vector<int> moved = corners(m.point);
        for (int i = 0; i < before->count; ++i) {
            const bool same = std::memcmp(before->points[i], patch->lattice->points[i], sizeof(V3)) == 0;
            EXPECT_EQ(same, std::find(moved.begin(), moved.end(), i) == moved.end()) << i;
        }
        Points_free(before);
    }
    SD_nodes_free(table);
    SD_mutation_tracker_hook_set(nullptr);
    SD_device_extensions_set(nullptr);
}

TEST_F(CurrentSubworld, FrameStepsRunTheControllers)
{
    // Each frame moves the ring position on by one, wrapping at the ring length.
    controllers_register_default(subworld);
    const int ring = subworld->ring_position;
    SD_subworld_frame(subworld);
    EXPECT_EQ(subworld->ring_position, (ring + 1) % subworld_ring_length());

    // The controller step takes the matrices from the joints first.
    const float wrist_before = FIG_node_world_matrix(FIG_find_by_name(figure, "l_wrist"))[14];
    FIG_joint_value_set(FIG_find_by_name(figure, "l_elbow"), 30);
    // No explicit matrix update is made: the step has to take the new elbow angle into the
    // matrices itself, so the wrist's translation element 14 moves.
    SD_subworld_controllers_step(subworld);
    EXPECT_NE(FIG_node_world_matrix(FIG_find_by_name(figure, "l_wrist"))[14], wrist_before);
    EXPECT_EQ(subworld->ring_position, (ring + 2) % subworld_ring_length());
    const FIG_JointRanges* r = subworld->ranges.get();
    // Controller 10 reads the joint value scaled into its range, (30 - lower) / span; with lower 0
    // and span 90 that would be about 0.333.
    EXPECT_NEAR(subworld_controller_value(subworld, 10), (30 - r->lower[10]) / r->span[10], 1e-5);

    // Without a current subworld nothing runs.
    SD_subworld_current_set(nullptr);
    SD_subworld_frame(subworld);
    SD_subworld_controllers_step(subworld);
    EXPECT_EQ(subworld->ring_position, (ring + 2) % subworld_ring_length());
    EXPECT_EQ(SD_subworld_puppet(), nullptr);
    std::vector<unsigned char> record(256, 0xAB);
    SD_hpatch_apply_trackers(reinterpret_cast<SD_HyperPatch*>(record.data()));
}

} // namespace
