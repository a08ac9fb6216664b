// The DXF writer: the empty file, faces with their fourth corner and their
// layer, a failed vertex reservation, and ezdxf and assimp reading what we
// write.
#include "export/dxf_writer.h"

#include "geometry/tree_stats.h"
#include "runtime/memory.h"
#include "tests/export/export_graph.h"
#include "tests/export/obj_check.h"
#include "tests/export/python_readers.h"
#include "tests/support/assimp_info.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/paths.h"
#include "tests/support/report_capture.h"
#include "tests/support/stream_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace export_test;

namespace {

class DxfWriter : public testing::Test {
protected:
    void TearDown() override { release(root); }
    // Runs ExportDXF_write on root into a stream, returns everything it wrote, and checks its
    // result against expect: 1 by default, 0 where the write must fail.
    std::string text(int expect = 1)
    {
        return sylvo_test::stream_text([&](FILE* f) { EXPECT_EQ(ExportDXF_write(root, f), expect); });
    }
    // A file of the text, for the readers.
    std::string file(const std::string& t)
    {
        // Every call writes the same scene.dxf, replacing the last one; binary mode keeps the
        // newlines exactly as the writer produced them.
        const std::string path = sylvo_test::scratch_dir() + "/scene.dxf";
        std::ofstream(path, std::ios::binary) << t;
        return path;
    }
    // Each test gets its own root, released in TearDown with everything added under it.
    cro_object* root = cro_object_new(fixtures::holder_class, 2, nullptr);
};

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(DxfWriter, EmptyTreeIsTheHeaderAndAnEmptyEntitiesSection)
{
    EXPECT_EQ(text(), "999\nDXF created from sylvo\n0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1006\n9\n$INSBASE\n"
                      "10\n0\n20\n0\n30\n0\n9\n$EXTMIN\n10\n-0.5\n20\n-0.5\n30\n-0.5\n"
                      "9\n$EXTMAX\n10\n0.5\n20\n0.5\n30\n0.5\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n0\nENDSEC\n"
                      "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n\n");
}

// The 13/23/33 corner repeats 12/22/32, here (0,1,0). The surface without an export_material lands
// on layer Default, while the one under the holder named Red lands on layer Red.
TEST_F(DxfWriter, FacesRepeatTheirThirdCornerOnTheLayerOfTheirSurface)
{
    cro_object* plain = ring(root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(plain, 0), pt(plain, 1), pt(plain, 2));
    cro_object* red = gfx_holder(root);
    GFX_get(red)->export_material = "Red";
    cro_object* r = ring(red, {{0, 0, 2}, {1.5f, 0, 2}, {0, 1, 2}});
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    const std::string t = text();
    EXPECT_TRUE(has(t, "0\n3DFACE\n8\nDefault\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n"
                       "13\n0\n23\n1\n33\n0\n"))
        << t;
    EXPECT_TRUE(has(t, "0\n3DFACE\n8\nRed\n10\n0\n20\n0\n30\n2\n11\n1.5\n")) << t;
    // ezdxf must find one face on each of the two layers, and extents equal to TreeBounds of the
    // same tree on all three axes.
    const DxfSeen seen = ezdxf_read(file(t));
    ASSERT_TRUE(seen.run.ok) << seen.run.out << seen.run.err;
    EXPECT_EQ(seen.layers, (std::map<std::string, int>{{"Default", 1}, {"Red", 1}}));
    float min[3], max[3];
    TreeBounds(root, min, max);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(seen.min[k], min[k]) << k;
        EXPECT_FLOAT_EQ(seen.max[k], max[k]) << k;
    }
    const sylvo_test::AssimpReport assimp = sylvo_test::assimp_info(file(t));
    EXPECT_TRUE(assimp.ok) << assimp.output;
    EXPECT_EQ(assimp.faces, 2) << assimp.output;
}

// The text written under the usual locale must match the text written under a decimal comma byte
// for byte. The test skips when no such locale can be set up.
TEST_F(DxfWriter, TheSameBytesUnderADecimalComma)
{
    cro_object* r = ring(root, {{0.5f, 0.25f, 0}, {1.5f, 0, 0}, {0, 1.25f, 0}});
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    const std::string point = text();
    std::string comma;
    if (!sylvo_test::in_decimal_comma_locale([&] { comma = text(); }))
        GTEST_SKIP() << "no decimal-comma locale can be made here";
    EXPECT_EQ(comma, point);
}

TEST_F(DxfWriter, AFailedReservationWritesNoFaceAndFails)
{
    cro_object* r = ring(root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    sylvo_test::ReportCapture report;
    // Mem_fail_next(1) before the write and Mem_fail_next(0) after it bracket the write, so that
    // later allocations are not affected. The expected message shows the vertex-list allocation
    // for the triangle's 3 vertices is the one refused.
    Mem_fail_next(1);
    const std::string t = text(0);
    Mem_fail_next(0);
    EXPECT_EQ(report.err(), "can't alloc vertex-list for 3 vertices !!!\n");
    EXPECT_FALSE(has(t, "3DFACE"));
    // Even with the face dropped, the file still ends with its EOF record.
    EXPECT_TRUE(has(t, "0\nEOF\n\n")) << "the file stays whole";
}

} // namespace
