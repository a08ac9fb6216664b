// The Import and Prune records: their file names and the cached mesh.
#include "model/mesh_records.h"

#include "runtime/mesh.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ImportPtr = std::unique_ptr<SD_Import, int (*)(SD_Import*)>;
using PrunePtr = std::unique_ptr<SD_Prune, int (*)(SD_Prune*)>;

// Builds the fixture's path once in a function-local static, so every test and case table compares
// against the same text and its c_str() pointer stays valid for the whole run.
const std::string& triangle()
{
    static const std::string path = sylvo_test::source_path("tests/model/data/triangle.obj");
    return path;
}

TEST(ImportRecord, SetFileFetchesTheCachedMesh)
{
    ImportPtr r(SD_import_new(), SD_import_free);
    const std::string long_name(200, 'a');
    ASSERT_EQ(SD_import_set_file(r.get(), triangle().c_str()), 1);
    ASSERT_NE(r->mesh, nullptr);
    EXPECT_STREQ(r->file, triangle().c_str());
    // Kept so later loads of the same path can be checked to return this cached pointer rather
    // than a new mesh.
    Mesh* mesh = r->mesh;
    struct Case {
        const char* name;
        int result;
        const char* file;
        bool mesh;
    };
    // Rows run in order, each starting from the state the previous row left. The 200-character
    // name returns 0 and leaves file and mesh alone. A missing file returns 0 but is still stored
    // in file, with no mesh. The triangle again brings back the cached mesh. An empty name and
    // null both return 1, set file to "" and drop the mesh.
    const Case cases[] = {
        {long_name.c_str(), 0, triangle().c_str(), true}, // refused, unchanged
        {"/nonexistent/shape.obj", 0, "/nonexistent/shape.obj", false},
        {triangle().c_str(), 1, triangle().c_str(), true},
        {"", 1, "", false},
        {nullptr, 1, "", false},
    };
    // The failing rows may print load messages; capturing both streams keeps them out of the test
    // log, and the captured text is thrown away after the loop.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(SD_import_set_file(r.get(), c.name), c.result);
        EXPECT_STREQ(r->file, c.file);
        EXPECT_EQ(r->mesh != nullptr, c.mesh);
        if (c.mesh) {
            EXPECT_EQ(r->mesh, mesh);
        }
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Reload reads the name held in file, so writing the path straight into the field and
    // reloading must yield the same cached mesh.
    std::strcpy(r->file, triangle().c_str());
    ASSERT_EQ(SD_import_reload(r.get()), 1);
    EXPECT_EQ(r->mesh, mesh);
}

TEST(ImportRecord, CopiesShareTheMesh)
{
    ImportPtr a(SD_import_new(), SD_import_free);
    ASSERT_EQ(SD_import_set_file(a.get(), triangle().c_str()), 1);
    SD_Import* b = SD_import_copy(a.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->mesh, a->mesh);
    EXPECT_STREQ(b->file, a->file);
    SD_import_free(b);
    // The mesh belongs to the cache: the first record's mesh is intact.
    ASSERT_NE(a->mesh, nullptr);
    // Loading the same path gets the cached mesh back, so freeing the copy b left the shared mesh
    // alive; the triangle has one face.
    EXPECT_EQ(Mesh_load(triangle().c_str(), 1, 1), a->mesh);
    EXPECT_EQ(a->mesh->faces->count, 1);
}

TEST(ImportRecord, TakeOverSetsTheSourcesFile)
{
    ImportPtr s(SD_import_new(), SD_import_free), t(SD_import_new(), SD_import_free);
    s->normalize = 0;
    ASSERT_EQ(SD_import_set_file(s.get(), triangle().c_str()), 1);
    void* targets[2] = {t.get(), s.get()};
    // The target list also holds the source itself; the call still returns 1, and t receives s's
    // normalize value, file name and mesh.
    ASSERT_EQ(SD_import_take_over(s.get(), targets, 2), 1);
    EXPECT_EQ(t->normalize, 0);
    EXPECT_STREQ(t->file, triangle().c_str());
    EXPECT_EQ(t->mesh, s->mesh);
}

TEST(PruneRecord, FileListAndTakeOver)
{
    PrunePtr s(SD_prune_new(), SD_prune_free), t(SD_prune_new(), SD_prune_free);
    ASSERT_EQ(SD_prune_set_file(s.get(), triangle().c_str()), 1);
    ASSERT_NE(s->mesh, nullptr);
    ASSERT_EQ(SD_namelist_add(s->prunes, "Stem"), 1);
    s->method = 2;
    s->operation = 0;
    s->outside = 2;
    SD_Prune* c = SD_prune_copy(s.get());
    ASSERT_NE(c, nullptr);
    // The copy gets its own name list with the same entries, but shares the mesh pointer.
    EXPECT_NE(c->prunes, s->prunes);
    EXPECT_TRUE(SD_namelist_contains(c->prunes, "Stem"));
    EXPECT_EQ(c->mesh, s->mesh);
    SD_prune_free(c);
    void* targets[1] = {t.get()};
    ASSERT_EQ(SD_prune_take_over(s.get(), targets, 1), 1);
    EXPECT_EQ(t->method, 2);
    EXPECT_EQ(t->operation, 0);
    EXPECT_EQ(t->outside, 2);
    EXPECT_EQ(t->mesh, s->mesh);
    // The list of pruned nodes is the target's own.
    EXPECT_FALSE(SD_namelist_contains(t->prunes, "Stem"));
    // t has the file name from take_over, so reload succeeds; the 250-character name is then
    // refused and the file stays.
    ASSERT_EQ(SD_prune_reload(t.get()), 1);
    const std::string long_name(250, 'p');
    EXPECT_EQ(SD_prune_set_file(t.get(), long_name.c_str()), 0);
    EXPECT_STREQ(t->file, triangle().c_str());
}

} // namespace
