// The 3DS export over hand-built graphs: one object per used group in
// group order, positions scaled on request, materials and their textures,
// the warnings left as the status text, and failures that fail.
#include "export/threeds_export.h"

#include "export/chunk_output.h"
#include "export/export_material.h"
#include "image/image.h"
#include "runtime/memory.h"
#include "runtime/texture_cache.h"
#include "tests/export/chunk_walk.h"
#include "tests/export/driver_fixture.h"
#include "tests/export/export_graph.h"
#include "tests/export/obj_check.h"
#include "tests/support/paths.h"
#include "tests/support/report_capture.h"
#include "view/view_bridge.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace export_test;

namespace {

// Adds to DriverGraph a write helper that exports root and parses the result with a strict 3DS
// chunk walk.
class ThreeDSExport : public DriverGraph {
protected:
    // The scale options are process-wide, so they are set back to 0 and 10 before the next test.
    void TearDown() override
    {
        DriverGraph::TearDown();
        Export3DS_use_scale_set(0);
        Export3DS_scale_set(10);
    }
    chunk_walk::File write(const char* name = "out.3ds")
    {
        const std::string path = dir + "/" + name;
        // Export3DS_write returns 1 on success; the file is then read whole and walked.
        EXPECT_EQ(Export3DS_write(root, path.c_str()), 1);
        chunk_walk::File f = chunk_walk::read_3ds(slurp(path));
        EXPECT_TRUE(f.walk.ok) << f.walk.error;
        return f;
    }
};

// Not a fixture, so it restores the start values itself at the end.
TEST(ThreeDSExportOptions, StartValuesAndSetters)
{
    EXPECT_EQ(Export3DS_scale_get(), 10);
    EXPECT_EQ(Export3DS_use_scale_get(), 0);
    Export3DS_scale_set(4);
    Export3DS_use_scale_set(1);
    EXPECT_EQ(Export3DS_scale_get(), 4);
    EXPECT_EQ(Export3DS_use_scale_get(), 1);
    Export3DS_scale_set(10);
    Export3DS_use_scale_set(0);
}

TEST_F(ThreeDSExport, PositionsAreScaledOnlyOnRequest)
{
    group("g", 1, {0.1f, 0.2f, 0.3f});
    const struct {
        int use;
        float x, y, z;
    } cases[] = {{0, 0.1f, 0.2f, 0.3f}, {1, 1, 2, 3}};
    for (const auto& c : cases) {
        Export3DS_use_scale_set(c.use);
        const chunk_walk::File f = write();
        ASSERT_EQ(f.objects.size(), 1u);
        ASSERT_GE(f.objects[0].xyz.size(), 3u);
        EXPECT_FLOAT_EQ(f.objects[0].xyz[0], c.x);
        EXPECT_FLOAT_EQ(f.objects[0].xyz[1], c.y) << "no axis exchange";
        EXPECT_FLOAT_EQ(f.objects[0].xyz[2], c.z);
    }
}

TEST_F(ThreeDSExport, EveryUsedGroupIsAnObjectInGroupOrder)
{
    group("stem", 1);
    // A group with no faces writes no object, so four groups give three objects.
    group("empty", 0);
    group("leaf", 3);
    group("bud", 2, {0, 0, 0}, "stem"); // shares the stem's material
    const chunk_walk::File f = write();
    ASSERT_EQ(f.objects.size(), 3u);
    const struct {
        const char* name;
        size_t faces;
        const char* material;
    } expected[] = {{"stem", 1, "stem"}, {"leaf", 3, "leaf"}, {"bud", 2, "stem"}};
    for (size_t i = 0; i < 3; ++i) {
        const chunk_walk::Object& o = f.objects[i];
        EXPECT_EQ(o.name, expected[i].name);
        EXPECT_EQ(o.faces.size() / 3, expected[i].faces);
        // Each group of n faces brings n + 2 positions, as the fixture builds them.
        EXPECT_EQ(o.xyz.size() / 3, expected[i].faces + 2);
        EXPECT_EQ(o.faces[0], 0) << "indices count from 0 in every object";
        EXPECT_EQ(o.material, expected[i].material);
        EXPECT_EQ(o.material_faces.size(), expected[i].faces);
    }
    std::vector<std::string> materials;
    for (const auto& m : f.materials)
        materials.push_back(m.name);
    // Each material appears once, in first-use order; bud reuses stem's.
    EXPECT_EQ(materials, (std::vector<std::string>{"stem", "leaf"}));
}

TEST_F(ThreeDSExport, TexturesOfAnyChannelCountAreWrittenAndTheWarningsBecomeTheStatusText)
{
    for (int channels = 1; channels <= 4; ++channels) {
        const std::string name = "t" + std::to_string(channels);
        // Only the 4-channel name is longer than the kept length, making it the only warning.
        const char* path = texture(name + (channels == 4 ? "_with_a_long_name.png" : ".png"), channels);
        GFX_get(group(name, 1))->texture = path;
        // Only 2 and 4 channels carry alpha (3DS does not write the flag).
        EXPECT_EQ(ExportTextureHasAlpha(path), channels % 2 == 0 ? 1 : 0) << channels;
    }
    const chunk_walk::File f = write();
    ASSERT_EQ(f.materials.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.materials[static_cast<size_t>(i)].texture, "t" + std::to_string(i + 1) + ".png");
    // The last 12 characters are kept: "t4_with_a_long_name.png" becomes "ong_name.png".
    const std::string long_name = "t4_with_a_long_name.png", kept = long_name.substr(long_name.size() - 12);
    EXPECT_EQ(f.materials[3].texture, kept);
    ASSERT_NE(ViewGetStatusText(), nullptr);
    EXPECT_EQ(std::string(ViewGetStatusText()),
              "WARNING: Texture File Name too long (" + long_name + ") - truncated to " + kept + "\n");

    // An export without a warning leaves no status text.
    release(root);
    // A fresh root holding only a plain group, whose export must clear the earlier warning from
    // the status text.
    root = cro_object_new(fixtures::holder_class, 2, nullptr);
    group("plain", 1);
    write("again.3ds");
    EXPECT_EQ(ViewGetStatusText(), nullptr);
}

TEST(ExportTexture, AlphaComesFromTheImagesChannels)
{
    // Null, empty and unreadable paths all give no alpha. The unreadable one prints messages,
    // which are captured and dropped here.
    EXPECT_EQ(ExportTextureHasAlpha(nullptr), 0);
    EXPECT_EQ(ExportTextureHasAlpha(""), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExportTextureHasAlpha("/nonexistent-dir/t.png"), 0);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Leaves an empty cache and no status text for the tests after this one.
    Texture_cache_reset();
    ViewClearStatusText();
    ExportMaterial m;
    MaterialInitDefault(&m);
    // A default material and one whose texture is "None" both give no texture name.
    EXPECT_EQ(ExportMaterialTexture(&m), nullptr);
    std::snprintf(m.texture, sizeof m.texture, "None");
    EXPECT_EQ(ExportMaterialTexture(&m), nullptr);
    std::snprintf(m.texture, sizeof m.texture, "bark.rgb");
    EXPECT_STREQ(ExportMaterialTexture(&m), "bark.rgb");
}

TEST_F(ThreeDSExport, ManyGroupsAllCarryTheirOwnCounts)
{
    // 600 groups cycle through 1, 2 and 3 faces, all sharing material "m".
    for (int i = 0; i < 600; ++i)
        group("g" + std::to_string(i), 1 + i % 3, {0, 0, 0}, "m");
    const chunk_walk::File f = write(); // the strict walk holds every list to its count
    ASSERT_EQ(f.objects.size(), 600u);
    for (size_t i = 0; i < 600; ++i) {
        EXPECT_EQ(f.objects[i].faces.size() / 3, 1 + i % 3) << i;
        EXPECT_EQ(f.objects[i].xyz.size() / 3, 3 + i % 3) << i;
    }
    // Names cut to 10 characters stay apart: g100..g599 all fit.
    EXPECT_EQ(f.objects[599].name, "g599");
}

TEST_F(ThreeDSExport, FailuresFailAndLeaveNoFileBehind)
{
    group("g", 1);
    // A path that cannot be opened: the message, no file.
    const std::string missing = "/nonexistent-dir/x.3ds";
    {
        sylvo_test::ReportCapture report;
        EXPECT_EQ(Export3DS_write(root, missing.c_str()), 0);
        // The open failure goes to the report stream, and the same text becomes the status text.
        EXPECT_EQ(report.err(), "can't open '" + missing + "': No such file or directory !!!\n");
    }
    ASSERT_NE(ViewGetStatusText(), nullptr);
    EXPECT_EQ(std::string(ViewGetStatusText()), "can't open '" + missing + "': No such file or directory !!!\n");

    // A full device fails and stays.
    if (std::filesystem::exists("/dev/full")) {
        sylvo_test::ReportCapture report;
        // /dev/full opens but writing fails with no space, so this reaches the write path, and the
        // device itself must stay.
        EXPECT_EQ(Export3DS_write(root, "/dev/full"), 0);
        EXPECT_EQ(report.err(), "can't write '/dev/full': No space left on device !!!\n") << "it opens; writing fails";
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }

    // Out of memory anywhere in either export run: a failure, and the file
    // is not kept; enough memory: the file.
    const std::string path = dir + "/oom.3ds";
    int failures = 0, n = 1;
    for (;; ++n) {
        // Makes the n-th allocation fail. n rises until the export needs fewer allocations than
        // that and succeeds, so the failure moves through the run's allocations one by one.
        Mem_fail_next(n);
        const int written = Export3DS_write(root, path.c_str());
        // Cleared at once so the checks below allocate normally.
        Mem_fail_next(0);
        if (written)
            break;
        ++failures;
        // A failed run must remove its partial file.
        EXPECT_FALSE(std::filesystem::exists(path)) << n;
    }
    EXPECT_GT(failures, 0);
    // The file from the successful run passes the strict walk.
    EXPECT_TRUE(chunk_walk::walk_3ds(slurp(path)).ok);
}

} // namespace
