// The LWO and C4D exports over hand-built graphs: one layer or one per
// group, axes and corner order, per-corner seams, reservations that match
// what is sent, surfaces and their alpha, the "Default" surface of a group
// without material, and failures that fail.
#include "export/lwo_export.h"

#include "export/chunk_output.h"
#include "export/export_material.h"
#include "export/lwo_writer.h"
#include "image/image.h"
#include "runtime/memory.h"
#include "runtime/texture_cache.h"
#include "tests/export/driver_fixture.h"
#include "tests/export/export_graph.h"
#include "tests/export/iff_walk.h"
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

// Drives the LWO and C4D exports over DriverGraph's hand-built root and walks the written file.
class LwoExport : public DriverGraph {
protected:
    // The LWO options are global; TearDown puts all four back to their start values (1, 1, 1, 0,
    // as StartValuesAndSetters asserts) so one test's settings never reach the next.
    void TearDown() override
    {
        DriverGraph::TearDown();
        ExportLWO_y_up_set(1);
        ExportLWO_use_alpha_set(1);
        ExportLWO_apply_bump_map_set(1);
        ExportLWO_multi_layer_set(0);
    }
    // Writes root with the C4D or the LWO writer into the fixture's directory, expects a return of
    // 1, expects LC4D mode to be off again afterwards, and walks the file strictly, failing the
    // test on any walk error.
    iff_walk::File write(bool c4d = false, const char* name = "out.lwo")
    {
        const std::string path = dir + "/" + name;
        EXPECT_EQ(c4d ? C4dWriteFile(root, path.c_str()) : ExportLWO_write(root, path.c_str()), 1);
        EXPECT_FALSE(Lwo_lc4d_mode);
        iff_walk::File f = iff_walk::walk_lwo(slurp(path));
        EXPECT_TRUE(f.ok) << f.error;
        return f;
    }
    // The seam-aware stream of a flat or grouped run, as the recorder writes it.
    std::vector<std::string> stream_of(bool grouped)
    {
        // Cleared first, so the returned records are only this run's.
        stream().clear();
        ExportDesc* d = ExportDescNew();
        // Vertex and face records carry seam data; the group flag decides whether the run goes
        // group by group.
        ExportDescSetFlags(d, EXPORT_VERTEX, EXPORT_V_INDEX_SEAM);
        ExportDescSetFlags(d, EXPORT_FACE, EXPORT_F_SEAM);
        ExportDescSetFlags(d, EXPORT_GROUP, grouped ? uint32_t{EXPORT_G_GROUPED} : 0u);
        ExportDescSetCallback(d, EXPORT_VERTEX, ExportCallback(rec_vertex_index_seam));
        ExportDescSetCallback(d, EXPORT_FACE, ExportCallback(rec_face_seam));
        // The run has to succeed for the recorded stream to mean anything.
        EXPECT_EQ(ExportRun(d, root), 1);
        ExportDescFree(d);
        return stream();
    }
};

// The LWO and C4D option sets are separate; at start they differ only in multi_layer (LWO 0, C4D
// 1), and the test ends with every option back at that start value.
TEST(LwoExportOptions, StartValuesAndSetters)
{
    EXPECT_EQ(ExportLWO_y_up_get(), 1);
    EXPECT_EQ(ExportLWO_use_alpha_get(), 1);
    EXPECT_EQ(ExportLWO_apply_bump_map_get(), 1);
    EXPECT_EQ(ExportLWO_multi_layer_get(), 0);
    EXPECT_EQ(ExportC4D_y_up_get(), 1);
    EXPECT_EQ(ExportC4D_use_alpha_get(), 1);
    EXPECT_EQ(ExportC4D_apply_bump_map_get(), 1);
    EXPECT_EQ(ExportC4D_multi_layer_get(), 1);
    ExportLWO_y_up_set(0);
    ExportLWO_use_alpha_set(0);
    ExportLWO_apply_bump_map_set(0);
    ExportLWO_multi_layer_set(1);
    EXPECT_EQ(ExportLWO_y_up_get() + ExportLWO_use_alpha_get() + ExportLWO_apply_bump_map_get(), 0);
    EXPECT_EQ(ExportLWO_multi_layer_get(), 1);
    ExportC4D_y_up_set(0);
    ExportC4D_use_alpha_set(0);
    ExportC4D_apply_bump_map_set(0);
    ExportC4D_multi_layer_set(0);
    EXPECT_EQ(ExportC4D_y_up_get() + ExportC4D_use_alpha_get() + ExportC4D_apply_bump_map_get() +
                  ExportC4D_multi_layer_get(),
              0);
    // Every setter except LWO multi_layer goes back to 1; that one goes back to 0 on the next
    // line.
    for (auto set : {ExportLWO_y_up_set, ExportLWO_use_alpha_set, ExportLWO_apply_bump_map_set, ExportC4D_y_up_set,
                     ExportC4D_use_alpha_set, ExportC4D_apply_bump_map_set, ExportC4D_multi_layer_set})
        set(1);
    ExportLWO_multi_layer_set(0);
}

TEST_F(LwoExport, TheDefaultIsOneLayerWithAxesExchangedAndCornersReversed)
{
    cro_object* g = group("g", 1, {0, 1, 2});
    seam_rings(g, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{10, 0, 1}, {11, 0, 1}, {12, 0, 1}});
    // The stream is recorded from the same root before the file is written, so the file can be
    // checked entry by entry against what the framework sent.
    const std::vector<std::string> sent = stream_of(false);
    const iff_walk::File f = write();
    ASSERT_EQ(f.layers.size(), 1u);
    const iff_walk::Layer& l = f.layers[0];
    EXPECT_EQ(l.number, 0);
    EXPECT_EQ(l.name, "");
    EXPECT_EQ(l.parent, -1);
    EXPECT_EQ(l.pols_chunks, 1);
    EXPECT_EQ(l.vmad_chunks, 1);
    EXPECT_EQ(l.ptag_chunks, 1);
    // The first point (0, 1, 2) is written as (0, 2, 1).
    ASSERT_GE(l.xyz.size(), 3u);
    // y and z trade places: the first point (0, 1, 2) is stored as (0, 2, 1).
    EXPECT_EQ((std::vector<float>{l.xyz[0], l.xyz[1], l.xyz[2]}), (std::vector<float>{0, 2, 1}));
    EXPECT_TRUE(l.has_bbox);
    EXPECT_EQ(l.bbox[4], 2.0f) << "the box is of the written points";
    // Every polygon is a framework face with its corners reversed, every seam
    // flag a recorded corner.
    std::vector<std::string> faces, polygons;
    size_t seams = 0, points = 0;
    for (const std::string& s : sent) {
        if (s[0] == 'v')
            ++points;
        if (s[0] != 'f')
            continue;
        int a, b, c, first, zero, last;
        // Each face record holds three corner indices and three one-digit seam flags; only the
        // first and last flags are counted, and their sum must equal the VMAD entries in the file.
        ASSERT_EQ(std::sscanf(s.c_str(), "f %d %d %d seam %1d%1d%1d", &a, &b, &c, &first, &zero, &last), 6);
        // The corners are compared reversed: framework face a b c must be written as polygon c b
        // a.
        faces.push_back(std::to_string(c) + " " + std::to_string(b) + " " + std::to_string(a));
        seams += static_cast<size_t>(first + last);
    }
    for (const auto& p : l.polygons) {
        ASSERT_EQ(p.size(), 3u);
        polygons.push_back(std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]));
    }
    EXPECT_EQ(polygons, faces);
    // Points in the layer equal the 'v' records sent, so nothing is padded onto the list.
    EXPECT_EQ(l.xyz.size() / 3, points) << "the list holds exactly what was sent";
    EXPECT_EQ(l.vmad.size(), seams);
    EXPECT_GT(seams, 0u);
    // One polygon tag for each face.
    EXPECT_EQ(l.ptag.size(), faces.size());
    EXPECT_EQ(f.tags, std::vector<std::string>{"g"});
    ASSERT_EQ(f.surfaces().size(), 1u);
}

TEST_F(LwoExport, MultiLayerGivesALayerPerGroup)
{
    // Each group becomes its own layer; layer i must hold i + 1 polygons and i + 3 points, and
    // every layer after the first has layer 0 as its parent.
    ExportLWO_multi_layer_set(1);
    group("stem", 1);
    group("leaf", 2);
    group("bud", 3);
    // The same checks for both writers; only the file type differs, LWO2 or LC4D.
    for (bool c4d : {false, true}) {
        const iff_walk::File f = write(c4d, c4d ? "out.c4d" : "out.lwo");
        EXPECT_EQ(f.type, c4d ? "LC4D" : "LWO2");
        ASSERT_EQ(f.layers.size(), 3u);
        const char* names[] = {"stem", "leaf", "bud"};
        for (size_t i = 0; i < 3; ++i) {
            const iff_walk::Layer& l = f.layers[i];
            EXPECT_EQ(l.number, static_cast<int>(i));
            EXPECT_EQ(l.name, names[i]);
            EXPECT_EQ(l.parent, i == 0 ? -1 : 0);
            EXPECT_EQ(l.polygons.size(), i + 1);
            EXPECT_EQ(l.xyz.size() / 3, i + 3);
            EXPECT_EQ(l.vmap.size(), i + 3);
            EXPECT_TRUE(l.has_bbox);
            EXPECT_EQ(l.pols_chunks, 1);
            EXPECT_EQ(l.ptag_chunks, 1);
            ASSERT_FALSE(l.ptag.empty());
            // The tag index of the layer's first polygon tag names that layer's group.
            EXPECT_EQ(f.tags.at(l.ptag[0].second), names[i]);
        }
    }
}

TEST_F(LwoExport, ManyLayersAllReserveTheirOwnPoints)
{
    ExportLWO_multi_layer_set(1);
    // 300 groups cycle their sizes by i % 3, so layer 4 must hold 4 points and 2 polygons; the
    // strict walk fails if any index reaches past its own layer.
    for (int i = 0; i < 300; ++i)
        group("g" + std::to_string(i), 1 + i % 3, {0, 0, 0}, "m");
    const iff_walk::File f = write(); // the strict walk holds every index to its layer
    ASSERT_EQ(f.layers.size(), 300u);
    for (size_t i = 0; i < 300; ++i) {
        EXPECT_EQ(f.layers[i].xyz.size() / 3, 3 + i % 3) << i;
        EXPECT_EQ(f.layers[i].polygons.size(), 1 + i % 3) << i;
    }
}

TEST_F(LwoExport, APruneImportsHiddenPointsAreNotReserved)
{
    group("kept", 1);
    // A Prune child with a ring of three points and one triangle, all hidden from the export.
    cro_object* prune = fixtures::add_child(root, prune_class);
    cro_object* hidden = ring(prune, {{9, 0, 0}, {9, 1, 0}, {9, 0, 1}});
    tri(pt(hidden, 0), pt(hidden, 1), pt(hidden, 2));
    const iff_walk::File f = write();
    ASSERT_EQ(f.layers.size(), 1u);
    // Only the kept group's points are reserved; the hidden ring must not leave unused points in
    // the list.
    EXPECT_EQ(f.layers[0].xyz.size() / 3, 3u) << "no zero points for the hidden ring";
    EXPECT_EQ(f.layers[0].polygons.size(), 1u);
}

TEST_F(LwoExport, AGroupWithoutMaterialTakesTheDefaultSurface)
{
    cro_object* r = ring(root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}); // the default group, no material
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    // With one layer and with a layer per group, the result is the same: a single layer whose
    // polygon carries tag 0, "Default", and one surface of that name.
    for (int multi : {0, 1}) {
        ExportLWO_multi_layer_set(multi);
        const iff_walk::File f = write();
        EXPECT_EQ(f.tags, std::vector<std::string>{"Default"});
        ASSERT_EQ(f.layers.size(), 1u);
        ASSERT_EQ(f.layers[0].ptag.size(), 1u) << "the polygon is tagged";
        EXPECT_EQ(f.layers[0].ptag[0].second, 0);
        ASSERT_EQ(f.surfaces().size(), 1u);
        EXPECT_STREQ(f.surfaces()[0]->data.c_str(), "Default");
    }
}

TEST_F(LwoExport, AlphaTexturesGiveAlphaBlocksOnlyWhenWanted)
{
    // Four groups, t1 to t4, with textures of one to four channels.
    for (int channels = 1; channels <= 4; ++channels) {
        const std::string name = "t" + std::to_string(channels);
        GFX_get(group(name, 1))->texture = texture(name + ".png", channels);
    }
    for (int use_alpha : {1, 0}) {
        ExportLWO_use_alpha_set(use_alpha);
        const iff_walk::File f = write();
        ASSERT_EQ(f.surfaces().size(), 4u);
        // One colour clip per texture, plus an alpha clip for the 2- and 4-channel textures when
        // use_alpha is on: 4 + 2 = 6.
        EXPECT_EQ(f.clips().size(), use_alpha ? 6u : 4u);
        for (size_t i = 0; i < 4; ++i) {
            int blocks = 0;
            for (const auto& s : f.surfaces()[i]->subs)
                blocks += s.id == "BLOK" ? 1 : 0;
            // i counts from 0, so i % 2 == 1 picks the surfaces with 2 and 4 channels.
            const bool alpha = use_alpha && i % 2 == 1; // 2 and 4 channels
            EXPECT_EQ(blocks, alpha ? 4 : 2) << i << " colour, alpha, transparency, bump";
        }
    }
    // The LWO options now turn bump off; the C4D write below still gives the 2-channel surface a
    // CALP and the 1-channel one none.
    ExportLWO_apply_bump_map_set(0);
    ExportLWO_use_alpha_set(1);
    const iff_walk::File c4d = write(true, "out.c4d");
    ASSERT_EQ(c4d.surfaces().size(), 4u);
    EXPECT_NE(iff_walk::sub(*c4d.surfaces()[1], "CALP"), nullptr) << "C4D keeps its own options";
    EXPECT_EQ(iff_walk::sub(*c4d.surfaces()[0], "CALP"), nullptr);
}

TEST_F(LwoExport, FailuresFailLeaveNoFileAndEndLC4DMode)
{
    group("g", 1);
    const std::string missing = "/nonexistent-dir/x.lwo";
    for (bool c4d : {false, true}) {
        sylvo_test::ReportCapture report;
        EXPECT_EQ(c4d ? C4dWriteFile(root, missing.c_str()) : ExportLWO_write(root, missing.c_str()), 0);
        // The same message must reach both stderr and the view's status text.
        const std::string said = "can't open '" + missing + "': No such file or directory !!!\n";
        EXPECT_EQ(report.err(), said);
        ASSERT_NE(ViewGetStatusText(), nullptr);
        EXPECT_EQ(std::string(ViewGetStatusText()), said);
        EXPECT_FALSE(Lwo_lc4d_mode);
    }
    // Only where the device exists; each writer must report the failed write once, and /dev/full
    // must still exist after the failed output.
    if (std::filesystem::exists("/dev/full")) {
        sylvo_test::ReportCapture report;
        EXPECT_EQ(C4dWriteFile(root, "/dev/full"), 0);
        EXPECT_EQ(ExportLWO_write(root, "/dev/full"), 0);
        const std::string said = "can't write '/dev/full': No space left on device !!!\n";
        EXPECT_EQ(report.err(), said + said);
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
        EXPECT_FALSE(Lwo_lc4d_mode);
    }
    // Out of memory anywhere in either run: a failure, no file kept.
    const std::string path = dir + "/oom.c4d";
    int failures = 0;
    // Fails the n-th allocation for n = 1, 2, … until a run gets through; every failing run must
    // return 0, keep no file and leave LC4D mode off, and Mem_fail_next(0) is reset right after
    // each write.
    for (int n = 1;; ++n) {
        Mem_fail_next(n);
        const int written = C4dWriteFile(root, path.c_str());
        Mem_fail_next(0);
        EXPECT_FALSE(Lwo_lc4d_mode) << n;
        if (written)
            break;
        ++failures;
        EXPECT_FALSE(std::filesystem::exists(path)) << n;
    }
    EXPECT_GT(failures, 0);
    // The first run that succeeds must leave a file that walks whole.
    EXPECT_TRUE(iff_walk::walk_lwo(slurp(path)).ok);
}

// What the hooked export's texture function saw, and its answers.
std::vector<std::string>& hook_calls()
{
    // A function-local static shared by the hook and the test; the test clears it before each
    // hooked run.
    static std::vector<std::string> calls;
    return calls;
}

// Records "name [texture]" for each call, writes an empty preset bounded by EXPORT_TEXTURE_SIZE,
// and returns 1.
int hook(ExportMaterial* m, const char* texture, char* preset)
{
    hook_calls().push_back(std::string(m->name) + " [" + texture + "]");
    std::snprintf(preset, EXPORT_TEXTURE_SIZE, "%s", "");
    return 1;
}

TEST_F(LwoExport, TheHookedExportAndTheMaterialEnumeration)
{
    const std::string bark = texture("bark.png", 3);
    GFX_get(group("bark", 1))->texture = bark.c_str();
    group("leaf", 1);
    ExportLWO_multi_layer_set(1);
    // Static, so the captureless lambda passed as a plain function can still reach it.
    static std::vector<std::string> seen;
    seen.clear();
    ExportLWO_materials_enumerate(root, [](ExportMaterial* m) { seen.push_back(m->name); });
    EXPECT_EQ(seen, (std::vector<std::string>{"bark", "leaf"}));
    // The enumeration leaves multi_layer at 0 even though it was set to 1 just before.
    EXPECT_EQ(ExportLWO_multi_layer_get(), 0);

    ExportLWO_multi_layer_set(1);
    hook_calls().clear();
    // Seeded with "old" so the check below shows that the call overwrites the warnings buffer.
    char warnings[64] = "old";
    const std::string path = dir + "/hooked.lwo";
    EXPECT_EQ(ExportLWO_write_hooked(root, path.c_str(), hook, 1, 0, warnings, sizeof warnings), 1);
    // The hook is called once per material, in enumeration order, with the material's texture path
    // or an empty string.
    EXPECT_EQ(hook_calls(), (std::vector<std::string>{"bark [" + bark + "]", "leaf []"}));
    EXPECT_STREQ(warnings, "");
    // After the hooked export, multi_layer and apply_bump_map both read 0.
    EXPECT_EQ(ExportLWO_multi_layer_get(), 0);
    EXPECT_EQ(ExportLWO_apply_bump_map_get(), 0);
    const iff_walk::File f = iff_walk::walk_lwo(slurp(path));
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.layers.size(), 1u) << "single layer";
    EXPECT_EQ(f.clips().size(), 2u) << "the hook asked for alpha";
}

} // namespace
