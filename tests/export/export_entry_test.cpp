// The OBJ export entry point over a generated model: the camera comes and
// goes, the files open in an independent reader, write failures fail.
#include "export/export_entry.h"

#include "export/obj_writer.h"
#include "export/rib_export.h"
#include "tests/export/chunk_walk.h"
#include "tests/export/iff_walk.h"
#include "tests/export/obj_check.h"
#include "tests/export/rib_structure.h"
#include "tests/generate/generate_fixture.h"
#include "tests/support/assimp_info.h"
#include "tests/support/example_files.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/paths.h"
#include "tests/support/report_capture.h"
#include "geometry/tree_stats.h"
#include "geometry/tube_geometry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using export_test::slurp;


// Fixture over the generated-model base: each test calls build first, so every export entry below
// sees the same graph, already run through frame() and DrawTree.
class ExportEntry : public sylvo_test::GenerateTest {
protected:
    // Root -> Stem (a tube of 12 points) -> Tip (a tube), exported in the
    // group "plant" with the material "bark".
    void build()
    {
        SD_Struct* stem = add("Stem");
        SD_Struct* tip = add("Tip");
        // Children are linked by name only after both nodes exist, which makes the chain root,
        // Stem, Tip.
        SD_node_add_child(root, "Stem");
        SD_node_add_child(stem, "Tip");
        for (SD_Struct* n : {stem, tip}) {
            set_primitive(n, "Tube");
            // Set before SD_primitive_prepare_points so that the preparation sees the new value.
            n->primitive->points[0].value = 12;
            SD_primitive_prepare_points(n->primitive);
            // snprintf is bounded by the size of group_name, so a longer name would be cut short
            // rather than overrun the array.
            std::snprintf(n->group_name, sizeof n->group_name, "plant");
        }
        translate(tip, 0, 0, 1);
        frame();
        DrawTree(SD_global->start);
    }
};

TEST_F(ExportEntry, WritesTheBuiltGraphAndRemovesItsCamera)
{
    build();
    int triangles = 0;
    // The triangle count of the drawn tree is the figure that every exported file below is checked
    // against.
    TreeCountTriangles(SD_global->start, nullptr, &triangles);
    ASSERT_GT(triangles, 0);
    const std::string dir = sylvo_test::scratch_dir();
    const std::string obj = dir + "/plant.obj", mtl = dir + "/plant.mtl";
    // Two rounds: the second export runs after the first has finished, so it checks that a
    // repeated export still leaves the plug without children, and reopening with "w" truncates the
    // earlier output.
    for (int round = 0; round < 2; ++round) {
        FILE* fo = std::fopen(obj.c_str(), "w");
        FILE* fm = std::fopen(mtl.c_str(), "w");
        ASSERT_TRUE(fo && fm);
        // The MTL path is set before the export so the OBJ can name its material library; it is
        // reset to nullptr after the loop so that later tests do not inherit it.
        ExportOBJ_mtl_path_set(mtl.c_str());
        EXPECT_EQ(SD_export_obj(fo, fm, 100, 100), 1);
        // Checked after every call: whatever camera the export adds under SD_global->plug is gone
        // again once it returns.
        EXPECT_EQ(SD_global->plug->child_count, 0);
        std::fclose(fo);
        std::fclose(fm);
    }
    ExportOBJ_mtl_path_set(nullptr);
    // Only the second round's file is read, since each round overwrites the first.
    const export_test::ObjCounts ours = export_test::obj_counts(slurp(obj));
    EXPECT_EQ(ours.f, triangles);
    EXPECT_EQ(ours.bad_indices, 0);
    const sylvo_test::AssimpReport seen = sylvo_test::assimp_info(obj, {"-r"});
    ASSERT_TRUE(seen.ok) << seen.output;
    EXPECT_EQ(seen.faces, triangles);
    for (const std::string& m : ours.usemtl)
        EXPECT_NE(std::find(seen.materials.begin(), seen.materials.end(), m), seen.materials.end()) << m;
}

TEST_F(ExportEntry, WriteFailuresAreReported)
{
    build();
    const std::string ok_path = sylvo_test::scratch_dir() + "/ok.mtl";
    // Each case pairs an OBJ target with an MTL target; a null mtl means no material stream is
    // passed at all.
    const struct {
        const char* obj;
        const char* mtl;
    } cases[] = {
        {"/dev/full", nullptr}, // the disk is full
        {"/dev/full", ok_path.c_str()},
        {ok_path.c_str(), "/dev/full"},
    };
    // Every case must make SD_export_obj return 0 and still leave the plug with no children, so a
    // failed write cleans up its camera as well.
    for (const auto& c : cases) {
        FILE* fo = std::fopen(c.obj, "w");
        FILE* fm = c.mtl ? std::fopen(c.mtl, "w") : nullptr;
        ASSERT_NE(fo, nullptr);
        EXPECT_EQ(SD_export_obj(fo, fm, 100, 100), 0) << c.obj << " " << (c.mtl ? c.mtl : "-");
        EXPECT_EQ(SD_global->plug->child_count, 0);
        std::fclose(fo);
        if (fm)
            std::fclose(fm);
    }
    // Null streams fail with 0 instead of being written to.
    EXPECT_EQ(SD_export_obj(nullptr, nullptr, 100, 100), 0);
}

// Both RIB entry points write the same file (RIB carries no camera), with
// the triangles of the graph; a file that cannot be written fails both.
TEST_F(ExportEntry, RibInBothFamilies)
{
    build();
    int triangles = 0;
    TreeCountTriangles(SD_global->start, nullptr, &triangles);
    const std::string dir = sylvo_test::scratch_dir();
    // The export runs with dir as the current directory, so files it writes by relative name land
    // in the scratch directory.
    sylvo_test::CurrentDirectory here(dir);
    ExportRIB_name_set("plant");
    ASSERT_EQ(SD_export_rib((dir + "/root.rib").c_str(), 100, 100), 1);
    ASSERT_EQ(SD_export_rib_view((dir + "/view.rib").c_str(), 100, 100), 1);
    EXPECT_EQ(SD_global->plug->child_count, 0);
    // Byte-equal files show that the view-camera entry adds nothing of its own to RIB output.
    EXPECT_EQ(slurp(dir + "/root.rib"), slurp(dir + "/view.rib"));
    const export_test::RibReport seen = export_test::RibChecker(dir + "/root.rib").run();
    EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
    EXPECT_EQ(seen.triangles, triangles);
    // Captures error output from here on, so only the three failing calls below are heard.
    sylvo_test::ReportCapture report;
    EXPECT_EQ(SD_export_rib("/dev/full", 100, 100), 0);
    EXPECT_EQ(SD_export_rib_view("/dev/full", 100, 100), 0);
    EXPECT_EQ(SD_export_rib_view(nullptr, 100, 100), 0);
    // The device took nothing: a write, not an open, failed; the RIB
    // client's error handler tells it first.
    const std::string said = "RIB Error (code: 2, severity: 3): RiEnd(): Cannot Write '/dev/full': No space left on "
                             "device\ncan't write '/dev/full': No space left on device !!!\n";
    // Two copies of said, one for each /dev/full call; the nullptr call fails without adding any
    // text.
    EXPECT_EQ(report.err(), said + said);
    // Puts the RIB name back to "Tree" so later tests do not inherit "plant".
    ExportRIB_name_set("Tree");
}

TEST_F(ExportEntry, TheChunkFileEntriesOfBothCameraFamiliesWriteTheBuiltGraph)
{
    build();
    int triangles = 0;
    TreeCountTriangles(SD_global->start, nullptr, &triangles);
    const std::string dir = sylvo_test::scratch_dir();
    // Both camera families share this signature: file name, then two ints passed as 100 and 100
    // throughout.
    typedef int (*Entry)(const char*, int, int);
    const struct {
        const char* name;
        Entry root_camera, view_camera;
    } cases[] = {
        {"a.3ds", SD_export_3ds, SD_export_3ds_view},
        {"a.lwo", SD_export_lwo, SD_export_lwo_view},
        {"a.c4d", SD_export_lwo2, SD_export_lwo2_view},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root_path = dir + "/root-" + c.name, view_path = dir + "/view-" + c.name;
        EXPECT_EQ(c.root_camera(root_path.c_str(), 100, 100), 1);
        EXPECT_EQ(c.view_camera(view_path.c_str(), 100, 100), 1);
        EXPECT_EQ(SD_global->plug->child_count, 0);
        const std::string bytes = slurp(root_path);
        size_t faces = 0;
        // 3DS objects store faces as index triples, hence the division by 3; LightWave layers
        // count polygons directly.
        if (c.root_camera == SD_export_3ds) {
            const chunk_walk::File f = chunk_walk::read_3ds(bytes);
            ASSERT_TRUE(f.walk.ok) << f.walk.error;
            for (const auto& o : f.objects)
                faces += o.faces.size() / 3;
        } else {
            const iff_walk::File f = iff_walk::walk_lwo(bytes);
            ASSERT_TRUE(f.ok) << f.error;
            // The form type tells the two LightWave entries apart: SD_export_lwo writes LWO2 and
            // SD_export_lwo2 writes LC4D.
            EXPECT_EQ(f.type, c.root_camera == SD_export_lwo ? "LWO2" : "LC4D");
            for (const auto& l : f.layers)
                faces += l.polygons.size();
        }
        EXPECT_EQ(faces, static_cast<size_t>(triangles));
        EXPECT_EQ(slurp(view_path), bytes) << "these files hold no camera";

        // A missing directory makes the open itself fail, so the message says "can't open" rather
        // than "can't write".
        const std::string missing = std::string("/nonexistent-dir/") + c.name;
        sylvo_test::ReportCapture report;
        EXPECT_EQ(c.root_camera(missing.c_str(), 100, 100), 0);
        EXPECT_EQ(c.view_camera(missing.c_str(), 100, 100), 0);
        const std::string said = "can't open '" + missing + "': No such file or directory !!!\n";
        // One message for each of the two entries.
        EXPECT_EQ(report.err(), said + said);
        EXPECT_EQ(SD_global->plug->child_count, 0);
    }
}

// A write that fails midway (a file size limit) keeps the earlier export
// of every format that names its own file byte for byte, leaves no
// temporary file, and says which file failed and why.
TEST_F(ExportEntry, AFailedWriteKeepsTheEarlierFile)
{
    build();
    const std::string dir = sylvo_test::scratch_dir();
    sylvo_test::CurrentDirectory here(dir);
    ExportRIB_name_set("plant");
    typedef int (*Entry)(const char*, int, int);
    const struct {
        const char* name;
        Entry entry;
    } cases[] = {
        {"plant.rib", SD_export_rib},
        {"plant.3ds", SD_export_3ds},
        {"plant.lwo", SD_export_lwo},
        {"plant.c4d", SD_export_lwo2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        ASSERT_EQ(c.entry(path.c_str(), 100, 100), 1);
        const std::string earlier = slurp(path);
        // Over 400 bytes, so the 200-byte limit below is sure to cut the second write partway
        // through.
        ASSERT_GT(earlier.size(), 400u);
        // Directory names before the failing export; if they still match afterwards, no temporary
        // file was left behind.
        std::set<std::string> before;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            before.insert(e.path().filename().string());
        sylvo_test::ReportCapture report;
        {
            // The limit lasts only for this block, so the reads and the directory listing below
            // are not held to it.
            sylvo_test::FileSizeLimit limit(200);
            ASSERT_TRUE(limit.ok());
            EXPECT_EQ(c.entry(path.c_str(), 100, 100), 0);
        }
        EXPECT_EQ(slurp(path), earlier);
        std::set<std::string> after;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            after.insert(e.path().filename().string());
        EXPECT_EQ(after, before) << "no temporary file is left";
        std::string said = "can't write '" + path + "': File too large !!!\n";
        if (c.entry == SD_export_rib) // its client's error handler names the same file
            said = "RIB Error (code: 2, severity: 3): RiEnd(): Cannot Write '" + path + "': File too large\n" + said;
        EXPECT_EQ(report.err(), said);
    }
    // Restores "Tree" as the RIB name, as RibInBothFamilies also does at its end.
    ExportRIB_name_set("Tree");
}

} // namespace
