// A material's alpha is its opacity in every format that carries one: an
// independent reader (assimp) finds a quarter-opaque glass and an opaque
// stone as written by the OBJ/MTL, 3DS and LightWave exports.
#include "export/lwo_export.h"
#include "export/obj_writer.h"
#include "export/threeds_export.h"
#include "tests/export/driver_fixture.h"
#include "tests/support/assimp_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

class MaterialOpacity : public export_test::DriverGraph {
protected:
    void SetUp() override
    {
        DriverGraph::SetUp();
        GFX_get(group("glass", 2))->material = &glass_;
        GFX_get(group("stone", 2, {0, 0, 3}))->material = &stone_;
    }
    MaterialEntry glass_ = export_test::material(0.5f, 0.75f, 1, 0.25f);
    MaterialEntry stone_ = export_test::material(0.5f, 0.5f, 0.5f, 1);
};

TEST_F(MaterialOpacity, AlphaReadsBackAsOpacity)
{
    const std::string obj = dir + "/scene.obj", mtl = dir + "/scene.mtl";
    FILE* fo = std::fopen(obj.c_str(), "w");
    FILE* fm = std::fopen(mtl.c_str(), "w");
    ASSERT_TRUE(fo && fm);
    ExportOBJ_mtl_path_set(mtl.c_str());
    ObjWriteFile(root, fo, fm);
    ExportOBJ_mtl_path_set(nullptr);
    ASSERT_EQ(std::fclose(fo), 0);
    ASSERT_EQ(std::fclose(fm), 0);
    const std::string tds = dir + "/scene.3ds", lwo = dir + "/scene.lwo";
    ASSERT_EQ(Export3DS_write(root, tds.c_str()), 1);
    ASSERT_EQ(ExportLWO_write(root, lwo.c_str()), 1);
    for (const std::string& file : {obj, tds, lwo}) {
        SCOPED_TRACE(file);
        std::map<std::string, double> seen = sylvo_test::assimp_opacities(file);
        ASSERT_TRUE(seen.count("glass") && seen.count("stone")) << seen.size();
        EXPECT_NEAR(seen["glass"], 0.25, 0.006); // 3DS keeps whole percents
        EXPECT_NEAR(seen["stone"], 1.0, 0.006);
    }
}

} // namespace
