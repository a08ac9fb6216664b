// The subworld hooks without a current subworld, and the tracker mapping
// onto the corners of a lattice.
#include "installation/subworld_hooks.h"

#include "devices/mutation.h"
#include "devices/node_records.h"
#include "model/deform_records.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "runtime/clock.h"
#include "runtime/point_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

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
        const float y = trackers[c.tracker][1] * 0.32894737f - 0.5f;
        for (int j : {0, n}) {
            const int index = c.i + j * side + c.k * side * side;
            written[index] = true;
            EXPECT_NEAR(lattice->points[index][0], c.x + 0.5f, 1e-6);
            EXPECT_NEAR(lattice->points[index][1], y + 0.5f + (j == n ? 1.0f : 0.0f), 1e-6);
            EXPECT_NEAR(lattice->points[index][2], c.z + 0.5f, 1e-6);
        }
    }
    for (int p = 0; p < lattice->count; ++p)
        if (!written[p]) {
            EXPECT_EQ(std::memcmp(lattice->points[p], original->points[p], sizeof(V3)), 0) << p;
        }
    Points_free(original);

    // Too few points for the grid, or no grid: nothing written.
    PointList* small = grid(1);
    EXPECT_EQ(SD_tracker_corners_to_lattice(small, 2, trackers), 0);
    EXPECT_EQ(SD_tracker_corners_to_lattice(nullptr, 2, trackers), 0);
    EXPECT_EQ(SD_tracker_corners_to_lattice(small, 0, trackers), 0);
    Points_free(small);
    Points_free(lattice);
}

} // namespace

namespace {

// The mutation passes step HyperPatch nodes through the installed hook;
// without a subworld the lattice stays as it was.
TEST(SubworldHooks, MutationPassLeavesTheLatticeWithoutASubworld)
{
    SD_node_records_install();
    SD_subworld_hooks_install();
    SD_StructTable* table = SD_nodes_new();
    SD_Struct* node = SD_node_create("HyperPatch", "P");
    ASSERT_NE(node, nullptr);
    SD_nodes_add(table, node);
    node->mutation->interval = 0;
    node->mutation->last_time = SD_clock_millis() - 10;
    PointList* lattice = static_cast<SD_HyperPatch*>(node->type_record)->lattice;
    ASSERT_NE(lattice, nullptr);
    PointList* before = Points_copy(lattice);
    EXPECT_EQ(SD_nodes_step_mutation(table), 1);
    ASSERT_EQ(lattice->count, before->count);
    for (int i = 0; i < lattice->count; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(lattice->points[i][c], before->points[i][c]);
    Points_free(before);
    SD_nodes_free(table);
    SD_mutation_tracker_hook_set(nullptr);
}

} // namespace
