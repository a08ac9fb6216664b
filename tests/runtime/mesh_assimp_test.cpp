// OBJ files in the styles other programs write load with the vertex and
// triangle counts that assimp reports for them.
#include "runtime/mesh.h"

#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <string>

namespace {

struct Counts {
    int vertices = 0;
    int triangles = 0;
    bool ok = false;
};

// Sums the triangle meshes of `assimp info` (run with an argument vector,
// never through a shell); line and point meshes are left out, as our meshes
// hold triangles only.
Counts assimp_counts(const std::string& path)
{
    Counts c;
    QProcess p;
    p.start("assimp", QStringList{"info", QString::fromStdString(path)});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return c;
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    static const QRegularExpression mesh_line(R"(^\s+\d+ \(.*\): \[(\d+) / \d+ / (\d+) \| ([a-z ]+)\]$)",
                                              QRegularExpression::MultilineOption);
    auto it = mesh_line.globalMatch(out);
    int meshes = 0;
    while (it.hasNext()) {
        auto m = it.next();
        ++meshes;
        const QString type = m.captured(3).trimmed();
        if (type == "triangle") {
            c.vertices += m.captured(1).toInt();
            c.triangles += m.captured(2).toInt();
        } else if (type.contains("triangle")) {
            return c; // a mesh mixing kinds cannot be compared
        }
    }
    c.ok = meshes > 0;
    return c;
}

TEST(MeshAssimp, FixturesLoadWithTheCountsAssimpReports)
{
    const struct {
        const char* file;
        int materials;
    } fixtures[] = {
        {"blender_cube.obj", 1},     // quads, v/vt/vn, usemtl with map_Kd in the MTL
        {"smooth_vn.obj", 0},        // v//vn corners
        {"negative_groups.obj", 0},  // relative indices, groups
        {"lines_and_faces.obj", 0},  // "l" lines beside faces
        {"two_materials.obj", 2},    // groups, smoothing, two materials with texture maps
        {"polygons.obj", 0},         // n-gons of bare vertex numbers
    };
    for (const auto& f : fixtures) {
        std::string path = sylvo_test::source_path(std::string("tests/runtime/mesh_fixtures/") + f.file);
        Counts expected = assimp_counts(path);
        ASSERT_TRUE(expected.ok) << "assimp info " << path;
        Mesh* m = Mesh_new();
        ASSERT_EQ(Mesh_read(m, path.c_str(), 1, 0), 1) << f.file;
        EXPECT_EQ(m->faces->count, expected.triangles) << f.file;
        EXPECT_EQ(Mesh_vertex_count(m), expected.vertices) << f.file;
        EXPECT_EQ(m->materials ? m->materials->count : 0, f.materials) << f.file;
        Mesh_free(m);
    }
}

} // namespace
