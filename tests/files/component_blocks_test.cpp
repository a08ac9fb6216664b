// Component blocks: hand-written files read field by field, write-read
// round trips of every kind, the kinds' special rules and broken blocks.
#include "files/component_blocks.h"

#include "devices/node_records.h"
#include "model/camera_record.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/mesh_records.h"
#include "model/model_format.h"
#include "model/name_list.h"
#include "model/node.h"
#include "model/revo_record.h"
#include "model/script_compile.h"
#include "model/script_record.h"
#include "model/script_value.h"
#include "model/tree_record.h"
#include "model/value_records.h"
#include "runtime/formula.h"
#include "runtime/formula3d.h"
#include "runtime/point_list.h"
#include "runtime/text_reader.h"
#include "tests/files/model_fixture.h"
#include "tests/model/block_text.h"
#include "tests/support/paths.h"
#include "tests/support/stream_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The read version for one test, put back afterwards.
class VersionScope {
public:
    // Saves the global read version before overwriting it, so the destructor puts back whatever
    // was set before when the scope ends. That includes an ASSERT returning early from a test
    // body, since the member is destroyed on every exit.
    explicit VersionScope(int version) : saved_(model_read_version_number) { model_read_version_number = version; }
    ~VersionScope() { model_read_version_number = saved_; }

private:
    // The value of model_read_version_number at construction, written back by the destructor.
    int saved_;
};

// Every record read or made here is handed to own(), so each test frees it through SD_typerec_free
// whether it ends normally or by a failed ASSERT.
template <class T>
std::shared_ptr<T> own(T* r)
{
    // std::shared_ptr keeps a custom deleter even for a null pointer, so a failed read that
    // returned null still reaches SD_typerec_free when the last copy goes away.
    return std::shared_ptr<T>(r, [](T* p) { SD_typerec_free(p); });
}

// Both captured streams of one read; all() puts stdout before stderr, and the checks search it for
// a message without caring which stream carried it.
struct Captured {
    std::string out, err;
    std::string all() const { return out + err; }
};

// Runs read() over the tokenizer opened by open(), capturing both streams.
template <class Open, class Fn>
auto captured(Open open, Fn read, Captured* c)
{
    // The tokenizer must open (return 1) before capturing starts, so anything open() prints goes
    // to the console. EXPECT rather than ASSERT lets read() still run, and its failure then shows
    // up in the captured text.
    EXPECT_EQ(open(), 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Both captures are active only around read(), so c holds exactly what this one read printed.
    // Each call overwrites c->out and c->err, so a reused Captured keeps only the latest read.
    auto r = read();
    c->err = testing::internal::GetCapturedStderr();
    c->out = testing::internal::GetCapturedStdout();
    return r;
}

// A block read from a hand-written file under tests/files/golden/blocks.
template <class T>
std::shared_ptr<T> read_golden(const std::string& file, T* (*reader)(), Captured* c = nullptr)
{
    // Used when the caller passes no Captured, so the messages are still swallowed rather than
    // printed.
    Captured local;
    const std::string path = sylvo_test::source_path("tests/files/golden/blocks/" + file);
    // The reader is the block's own function, not the dispatch, so these reads check each reader
    // apart from model_read_component.
    auto r = own(captured([&] { return Text_open(path.c_str()); }, reader, c ? c : &local));
    // Closed after the read whatever it returned, so the next open starts from a fresh tokenizer.
    Text_close();
    return r;
}

// A block read from text through the dispatch.
void* read_text(const std::string& keyword, const std::string& text, Captured* c)
{
    // Two newlines are appended, so a block given without trailing blank lines reaches the reader
    // ending the way the written blocks do ("}\n\n" plus more).
    const std::string padded = text + "\n\n";
    // The keyword picks the reader inside model_read_component; the result is a raw record the
    // caller owns, or null when the block is broken or the keyword is not a component.
    void* r = captured([&] { return Text_string_open(padded.c_str()); },
                       [&] { return model_read_component(keyword.c_str()); }, c);
    // The string tokenizer is closed after every read, including a failed one, so cases run one
    // after another on a clean state.
    Text_string_close();
    return r;
}

// The cast is unchecked: T must be the record type the keyword reads into, e.g. SD_Camera for both
// "Camera" and "Kamera".
template <class T>
std::shared_ptr<T> read_text_as(const std::string& keyword, const std::string& text, Captured* c = nullptr)
{
    Captured local;
    // Null from a broken block stays null inside the shared_ptr, so callers ASSERT on it before
    // touching fields.
    return own(static_cast<T*>(read_text(keyword, text, c ? c : &local)));
}

template <class T>
std::string written(T* r, int (*writer)(T*, FILE*))
{
    // stream_text gathers what the writer puts on the FILE into a string; each writer is expected
    // to report success with 1.
    return sylvo_test::stream_text([&](FILE* f) { EXPECT_EQ(writer(r, f), 1); });
}

// Collects a name list in the order SD_namelist_first and SD_namelist_next give it.
std::vector<std::string> names_of(SD_NameList* list)
{
    std::vector<std::string> names;
    // The calls take no cursor, so the walk's position lives in the list itself; the loop ends
    // when next returns null.
    for (const char* n = SD_namelist_first(list); n; n = SD_namelist_next(list))
        names.emplace_back(n);
    return names;
}

void expect_point(const PointList* list, int i, float x, float y, float z)
{
    // An ASSERT in a void helper returns only from the helper, so a missing list or short list
    // skips this point's checks while the calling test runs on.
    ASSERT_NE(list, nullptr);
    // Guards the points[i] reads below against an index past the list's count.
    ASSERT_LT(i, list->count);
    EXPECT_FLOAT_EQ(list->points[i][0], x) << "point " << i;
    EXPECT_FLOAT_EQ(list->points[i][1], y) << "point " << i;
    EXPECT_FLOAT_EQ(list->points[i][2], z) << "point " << i;
}

// A Range holds a begin and end value and the bounds begin_min and end_max; the checks take them
// in that order, as the files write them.
void expect_range(const Range& r, float begin, float end, float min, float max)
{
    EXPECT_FLOAT_EQ(r.begin, begin);
    EXPECT_FLOAT_EQ(r.end, end);
    EXPECT_FLOAT_EQ(r.begin_min, min);
    EXPECT_FLOAT_EQ(r.end_max, max);
}

// An FValue is a value with its min and max; a block line such as "{ 12, 1, 500 }" fills the three
// in that order.
void expect_fvalue(const FValue& v, float value, float min, float max)
{
    EXPECT_FLOAT_EQ(v.value, value);
    EXPECT_FLOAT_EQ(v.min, min);
    EXPECT_FLOAT_EQ(v.max, max);
}

// Base fixture for the block tests; cases that need an older format nest their own VersionScope,
// which restores this one when it ends.
class ComponentBlocks : public testing::Test {
protected:
    // Every test here reads at MODEL_WRITE_VERSION, the version the writers produce, so round
    // trips compare like with like.
    VersionScope version_{MODEL_WRITE_VERSION};
};

// ---- hand-written files, one per block ------------------------------------

TEST_F(ComponentBlocks, HornFile)
{
    // The hand-written Horn file is read by the Horn reader alone; each field below is the value
    // the file sets, with bounds where the file gives them.
    auto r = read_golden("horn.txt", model_read_horn_block);
    ASSERT_NE(r, nullptr);
    expect_fvalue(r->segments[0], 12, 1, 500);
    EXPECT_EQ(r->top, 0);
    expect_range(r->scale[0], 0.5f, 2, 0, 5);
    expect_range(r->shape[0], 0.1f, 1.2f, -3, 3);
    expect_range(r->dense[0], 0.25f, 0.75f, -3, 3);
    // Dense is also the one that spline mode parks.
    expect_range(r->saved_dense[0], 0.25f, 0.75f, -3, 3);
    // The parked copy records its own byte offset inside SD_Horn, equal to offsetof of
    // saved_dense.
    EXPECT_EQ(r->saved_dense[0].offset, static_cast<int32_t>(offsetof(SD_Horn, saved_dense)));
    expect_range(r->steps[0], 1, 30, 1, 200);
    expect_range(r->flap[0], -1, 1, -7, 7);
    expect_range(r->screw[0], 0, 5, -50, 50);
    expect_range(r->rot[0].r[0], 0.1f, 0.2f, -1, 1);
    expect_range(r->rot[0].r[1], 0, -0.3f, -1, 1);
    expect_range(r->rot[0].r[2], 0.05f, 0, -1, 1);
    expect_range(r->tr[0].r[0], 0, 1, -20, 20);
    expect_range(r->tr[0].r[1], 2, 0, -20, 20);
    expect_range(r->tr[0].r[2], 0, 0.5f, -20, 20);
    EXPECT_EQ(names_of(r->ribs), (std::vector<std::string>{"Rib1", "Rib2"}));
    EXPECT_EQ(r->mode, SD_HORN_SMOOTH);
    EXPECT_FLOAT_EQ(r->knots.curve.value, 7.5f);
    ASSERT_EQ(r->knots.points->count, 4);
    expect_point(r->knots.points, 2, 0.5f, 1, 10);
    // The rest shape is a copy of its own.
    ASSERT_NE(r->knots.rest, r->knots.points);
    expect_point(r->knots.rest, 3, 1, 1, 20);
    // The knot count follows the four knots read, so it agrees with points->count.
    EXPECT_EQ(r->knot_count[0].value, 4);
    EXPECT_EQ(r->shape_knots.points->count, 3);
    expect_point(r->shape_knots.points, 1, 0.5f, 0, 0);
    expect_point(r->shape_knots.rest, 2, 0, 1, 0);
    EXPECT_EQ(r->shape_knot_count[0].value, 3);
    ASSERT_NE(r->height_field, nullptr);
    ASSERT_EQ(r->height_field->count, 1);
    // The height field is a set of point lists; the file gives one list, and its second point is
    // (1, 1, 0).
    expect_point(r->height_field->lists[0], 1, 1, 1, 0);
    EXPECT_EQ(r->apply_shape, 1);
    EXPECT_FLOAT_EQ(r->move_scale.value, 2.5f);
    expect_fvalue(r->length[0], 3, 0.001f, 20);
}

TEST_F(ComponentBlocks, HydraFile)
{
    auto r = read_golden("hydra.txt", model_read_hydra_block);
    ASSERT_NE(r, nullptr);
    expect_fvalue(r->number[0], 6, 1, 100);
    expect_range(r->scale[0], 0.5f, 1.5f, 0, 5);
    expect_range(r->fan[0], 0, 1.2f, -3, 3);
    ASSERT_NE(r->fan[0].formula, nullptr);
    // The formula keeps its source text along with the parsed form.
    EXPECT_STREQ(r->fan[0].formula->text, "x*2");
    expect_range(r->twist[0], 0.1f, 0.2f, -3, 3);
    expect_range(r->spin[0], 0.3f, 0.4f, -3, 3);
    expect_range(r->trans[0], 1, 2, -10, 10);
    expect_range(r->flap[0], -1, -2, -10, 10);
}

TEST_F(ComponentBlocks, WreathFile)
{
    auto r = read_golden("wreath.txt", model_read_wreath_block);
    ASSERT_NE(r, nullptr);
    expect_fvalue(r->number[0], 8, 1, 100);
    expect_fvalue(r->translation[0], 2.5f, 0, 10);
}

TEST_F(ComponentBlocks, MetaMeshFile)
{
    auto r = read_golden("metamesh.txt", model_read_metamesh_block);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->edge_radius[0].value, 0.75f);
    EXPECT_EQ(r->edge_points[0].value, 12);
    EXPECT_EQ(names_of(r->knots), (std::vector<std::string>{"Ball1", "Ball2", "Ball3"}));
    EXPECT_STREQ(r->edge, "Rim");
}

TEST_F(ComponentBlocks, FFDFile)
{
    // The FFD field holds one formula per axis, a bezier flag, a second flag and a list of patch
    // points.
    auto r = read_golden("ffd.txt", model_read_ffd_block);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->field.func_x, nullptr);
    EXPECT_STREQ(r->field.func_x->text, "x*2");
    // With x = 1.5 the "x*2" formula gives 3.0, which shows the text was parsed and not only
    // stored.
    EXPECT_DOUBLE_EQ(SF3D_func_eval(1.5, 0, 0, r->field.func_x), 3.0);
    ASSERT_NE(r->field.func_y, nullptr);
    // func_y evaluated at y = 2, z = 3 gives 5.0.
    EXPECT_DOUBLE_EQ(SF3D_func_eval(0, 2, 3, r->field.func_y), 5.0);
    EXPECT_EQ(r->field.func_z, nullptr); // "NULL"
    EXPECT_EQ(r->deform_points, 1);
    EXPECT_EQ(r->field.bezier, 0);
    EXPECT_EQ(r->field.flag2, 1); // shown as an Attractor
    EXPECT_EQ(r->separator, 1);
    ASSERT_EQ(r->field.patch->count, 2);
    expect_point(r->field.patch, 1, 1, 2, 3);
}

TEST_F(ComponentBlocks, HyperPatchFile)
{
    auto r = read_golden("hyperpatch.txt", model_read_hpatch_block);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->basis[0].value, 1);
    EXPECT_EQ(r->deform_points, 1);
    EXPECT_EQ(r->separator, 0);
    // The file gives eight lattice points; the eighth is (1, 1, 1.5).
    ASSERT_EQ(r->lattice->count, 8);
    expect_point(r->lattice, 7, 1, 1, 1.5f);
    // One cleared offset per lattice point.
    ASSERT_EQ(r->offsets->count, 8);
    // Each offset is (0, 0, 0) whatever the lattice holds.
    for (int i = 0; i < 8; ++i)
        expect_point(r->offsets, i, 0, 0, 0);
}

TEST_F(ComponentBlocks, WorldFile)
{
    auto r = read_golden("world.txt", model_read_world_block);
    ASSERT_NE(r, nullptr);
    // Light names all three formulas; their texts are kept as written.
    EXPECT_STREQ(r->light.func_x->text, "x");
    EXPECT_STREQ(r->light.func_y->text, "0.5");
    EXPECT_STREQ(r->light.func_z->text, "1.0");
    EXPECT_EQ(r->light.bezier, 1);
    ASSERT_EQ(r->light.patch->count, 1);
    expect_point(r->light.patch, 0, 0, 0, 1);
    // Gravitation names only its z formula: x and y keep their defaults.
    EXPECT_STREQ(r->gravitation.func_x->text, "0.0");
    EXPECT_STREQ(r->gravitation.func_z->text, "-2.0");
    EXPECT_EQ(r->gravitation.bezier, 0);
    EXPECT_EQ(r->gravitation.patch->count, 0);
    // Light_Scale and Gravi_Scale are separate point lists, read with two and three points.
    ASSERT_EQ(r->light_scale.points->count, 2);
    expect_point(r->light_scale.points, 0, 0, 0.5f, 0);
    ASSERT_EQ(r->gravi_scale.points->count, 3);
    expect_point(r->gravi_scale.points, 1, 0.5f, 0.25f, 0);
}

TEST_F(ComponentBlocks, InstanceFile)
{
    auto r = read_golden("instance.txt", model_read_instance_block);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->life[0].value, 0.75f);
    EXPECT_FLOAT_EQ(r->begin_rand_offset[0].value, 0.1f);
    EXPECT_FLOAT_EQ(r->end_rand_offset[0].value, 0.2f);
    EXPECT_FLOAT_EQ(r->barrier[0].value, 0.3f);
    EXPECT_EQ(r->loop, 1);
    EXPECT_EQ(r->repeat, 0);
    // Actual_Life is a plain integer here; InstanceOlderForms shows TRUE, FALSE and -1 as accepted
    // spellings.
    EXPECT_EQ(r->actual_life, 2);
    EXPECT_EQ(r->loop_func, 0); // LINEAR
    EXPECT_EQ(r->embed, 1);
}

TEST_F(ComponentBlocks, TreeFile)
{
    auto r = read_golden("tree.txt", model_read_tree_block);
    ASSERT_NE(r, nullptr);
    expect_fvalue(r->segments[0], 25, 1, 500);
    expect_fvalue(r->branch_num[0], 12, 1, 100);
    expect_fvalue(r->mult_branch_num[0], 2, 1, 10);
    expect_fvalue(r->fork_num[0], 3, 0, 50);
    expect_fvalue(r->len[0], 40, 0, 200);
    expect_fvalue(r->trans_z[0], -1, -10, 10);
    expect_fvalue(r->kruschtl_knots[0], 4, 0, 10);
    expect_fvalue(r->ini_scale[0], 0.5f, 0, 1);
    expect_fvalue(r->rand_scale[0], 0.1f, 0, 1);
    expect_fvalue(r->rand_mbranch[0], 0.2f, 0, 1);
    expect_fvalue(r->rand_fan[0], 0.3f, 0, 1);
    EXPECT_EQ(r->top, 0);
    EXPECT_EQ(r->pairs, 2);
    EXPECT_EQ(r->version, 3);
    ASSERT_EQ(r->branchiness.points->count, 2);
    expect_point(r->branchiness.points, 1, 1, 0.5f, 0);
    // Twelve flat curves, each given one point in the file whose y marks which curve it is, 0.1 up
    // to 1.3 with 1.0 left out.
    const std::pair<const SD_FlatCurve*, float> curves[] = {
        {&r->forkiness, 0.1f}, {&r->shape, 0.2f},        {&r->scale, 0.3f},        {&r->geom_scale, 0.4f},
        {&r->deviate, 0.5f},   {&r->screw, 0.6f},        {&r->angle, 0.7f},        {&r->fork_angle, 0.8f},
        {&r->phototropism, 0.9f}, {&r->gravitropism, 1.1f}, {&r->kruschtl, 1.2f}, {&r->dense, 1.3f},
    };
    for (const auto& [curve, y] : curves) {
        // The trace names the curve by its y, so a failure points at the entry it came from.
        SCOPED_TRACE(y);
        ASSERT_EQ(curve->points->count, 1);
        expect_point(curve->points, 0, 0, y, 0);
    }
    // Only the spline bit is checked; mode is a set of flags, and other bits may be set.
    EXPECT_TRUE(r->mode & SD_TREE_SPLINE);
    EXPECT_FLOAT_EQ(r->knots.curve.value, 3);
    ASSERT_EQ(r->knots.points->count, 5);
    expect_point(r->knots.points, 2, 0, 1, 10);
    expect_point(r->knots.rest, 4, 0, 0, 20);
    // Knot_Count follows the five knots read.
    EXPECT_EQ(r->knot_count[0].value, 5);
    EXPECT_EQ(names_of(r->branches), (std::vector<std::string>{"Twig"}));
}

TEST_F(ComponentBlocks, PhiBallFile)
{
    auto r = read_golden("phiball.txt", model_read_phiball_block);
    ASSERT_NE(r, nullptr);
    expect_fvalue(r->number[0], 120, 1, 500);
    expect_fvalue(r->radius[0], 2, 0, 10);
    expect_fvalue(r->influence[0], 0.5f, 0, 1);
    expect_range(r->fan[0], 0.5f, 2, 0, 3);
    expect_range(r->scale[0], 0.1f, 0.2f, -3, 3);
    expect_range(r->trans[0], -1, 1, -10, 10);
    expect_range(r->angle[0], 2, 3, -10, 10);
}

TEST_F(ComponentBlocks, LeafHeartFile)
{
    auto r = read_golden("leaf_heart.txt", model_read_leafheart_block);
    ASSERT_NE(r, nullptr);
    expect_range(r->shape_y[0], 0.2f, 0.4f, -1, 1);
    expect_range(r->shape_z[0], 0.6f, 0.8f, -1, 1);
    // Each element of the scale array is an SD_FVec3 of three FValues with their own bounds.
    for (const SD_FVec3& s : r->scale) { // the triple and its saved copy
        expect_fvalue(s.x, 1.5f, 0, 10);
        expect_fvalue(s.y, 2, 0, 10);
        expect_fvalue(s.z, 0.5f, 0, 10);
    }
}

TEST_F(ComponentBlocks, LeafFile)
{
    auto r = read_golden("leaf.txt", model_read_leaf_block);
    ASSERT_NE(r, nullptr);
    // Leaf Segments keeps a fraction (7.5); LeafSegmentsKeepTheirFraction covers the write of such
    // a value.
    expect_fvalue(r->segments[0], 7.5f, 1, 50);
    EXPECT_EQ(r->top, 1);
    expect_range(r->shape[0], 0.1f, 0.9f, -2, 2);
    expect_range(r->dense[0], 0.2f, 0.3f, -2, 2);
    expect_range(r->rot[0].r[0], 0.1f, 0, -1, 1);
    expect_range(r->rot[0].r[1], 0, 0.2f, -1, 1);
    expect_range(r->rot[0].r[2], 0.3f, 0.3f, -1, 1);
    for (const SD_FVec3& s : r->scale) { // the triple and its saved copy
        EXPECT_FLOAT_EQ(s.x.value, 1);
        EXPECT_FLOAT_EQ(s.y.value, 2);
        EXPECT_FLOAT_EQ(s.z.value, 3);
    }
    expect_fvalue(r->rad_deform[0], 0.25f, 0, 1);
    EXPECT_FLOAT_EQ(r->move_scale.value, 1.5f);
    expect_fvalue(r->length[0], 4, 0, 20);
    EXPECT_EQ(r->apply_shape, 1);
    ASSERT_EQ(r->shape_knots.points->count, 4);
    expect_point(r->shape_knots.points, 2, 1, 0.5f, 0);
    expect_point(r->shape_knots.rest, 3, 0, 1, 0);
    EXPECT_EQ(r->shape_knot_count[0].value, 4);
    ASSERT_EQ(r->phototropism.points->count, 2);
    expect_point(r->phototropism.points, 1, 1, 0.2f, 0);
    ASSERT_EQ(r->gravitropism.points->count, 1);
    expect_point(r->gravitropism.points, 0, 0.5f, 0.3f, 0);
}

TEST_F(ComponentBlocks, RevoFile)
{
    auto r = read_golden("revo.txt", model_read_revo_block);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->shape_knots.points->count, 3);
    expect_point(r->shape_knots.points, 1, 2, 0, 0);
    expect_point(r->shape_knots.rest, 2, 0, 0, 1);
    EXPECT_EQ(r->points[0].value, 3);
}

TEST_F(ComponentBlocks, ImportFile)
{
    auto r = read_golden("import.txt", model_read_import_block);
    ASSERT_NE(r, nullptr);
    // The file path is kept as text; the mesh pointer stays null after the read.
    EXPECT_STREQ(r->file, "meshes/rock.obj");
    EXPECT_EQ(r->mesh, nullptr); // fetched when the model is finished
    EXPECT_EQ(r->normalize, 1);
    EXPECT_EQ(r->deformable, 0);
    EXPECT_EQ(r->modulate_material, 1);
}

TEST_F(ComponentBlocks, PruneFile)
{
    auto r = read_golden("prune.txt", model_read_prune_block);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->file, "volumes/box.obj");
    EXPECT_EQ(r->method, 2);
    EXPECT_EQ(r->operation, 1);
    EXPECT_EQ(r->outside, 2); // Ignore
    // The names are kept in file order.
    EXPECT_EQ(names_of(r->prunes), (std::vector<std::string>{"Branch", "Leaf"}));
}

TEST_F(ComponentBlocks, ScriptFile)
{
    auto r = read_golden("script.txt", model_read_script_block);
    ASSERT_NE(r, nullptr);
    expect_fvalue(r->number[0], 4, 1, 500);
    // Escapes undone; the stored source ends with an empty line.
    ASSERT_NE(r->text, nullptr);
    EXPECT_STREQ(r->text, "(defun init ()\n  (print \"hi\"))\n\n\n");
    ASSERT_NE(r->env, nullptr);
    // The script's parameters live in a value table on its environment; the file declares three of
    // them.
    SD_ValueTable* t = r->env->parameters;
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->count, 3);
    SD_Value* speed = SD_valuetable_find(t, "speed");
    ASSERT_NE(speed, nullptr);
    // An SD_Value carries a type tag and a union; speed is an FValue, count is read through the
    // integer member, span through the range member.
    EXPECT_EQ(speed->type, SD_VALUE_FVALUE);
    expect_fvalue(speed->param.f, 0.5f, 0, 2);
    SD_Value* count = SD_valuetable_find(t, "count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->param.i.value, 3);
    SD_Value* span = SD_valuetable_find(t, "span");
    ASSERT_NE(span, nullptr);
    expect_range(span->param.r, 0.25f, 0.75f, 0, 1);
}

TEST_F(ComponentBlocks, CameraFile)
{
    auto r = read_golden("camera.txt", model_read_camera_block);
    ASSERT_NE(r, nullptr);
    // Checks only the value of each axis of an SD_FVec3, leaving its bounds unchecked.
    auto vec = [](const SD_FVec3& v, float x, float y, float z) {
        EXPECT_FLOAT_EQ(v.x.value, x);
        EXPECT_FLOAT_EQ(v.y.value, y);
        EXPECT_FLOAT_EQ(v.z.value, z);
    };
    vec(r->translation[0], 1, 2, 3);
    vec(r->view_vector[0], 0, 1, 0);
    vec(r->foot_vector[0], 0, 0, 1);
    vec(r->view_point[0], 4, 5, 6);
    EXPECT_FLOAT_EQ(r->zoom[0].value, 45);
    expect_fvalue(r->shift_right[0], 0.25f, -1, 1);
    expect_fvalue(r->shift_up[0], -0.5f, -1, 1);
    // Near and Far are read over and not kept.
    EXPECT_FLOAT_EQ(r->near[0].value, -1);
    EXPECT_FLOAT_EQ(r->far[0].value, 5);
    EXPECT_FLOAT_EQ(r->occular_distance[0].value, 0.5f);
    EXPECT_FLOAT_EQ(r->eye_plane[0].value, 100);
    EXPECT_FLOAT_EQ(r->plane_origin[0].value, 25);
    EXPECT_EQ(r->brush_constant, 1);
    EXPECT_FLOAT_EQ(r->slice_number[0].value, 4);
    EXPECT_FLOAT_EQ(r->slice_shift_x[0].value, 1);
    EXPECT_FLOAT_EQ(r->slice_shift_y[0].value, 2);
    EXPECT_FLOAT_EQ(r->slice_shift_z[0].value, 3);
    EXPECT_FLOAT_EQ(r->slice_space[0].value, 5);
    expect_range(r->slice_size[0], -20, 20, -100, 100);
    EXPECT_FLOAT_EQ(r->ratio[0].value, 1.5f);
    // One light is read from the Lights block, named Key.
    ASSERT_EQ(SD_lightset_count(r->lights), 1);
    const SD_Light& key = r->lights->lights[0];
    EXPECT_STREQ(key.entry.name, "Key");
    // The light's values sit in one flat list; LIGHT_COLOR + 2 is the third entry from the
    // colour's index.
    EXPECT_FLOAT_EQ(key.entry.list[LIGHT_COLOR + 2], 0.8f);
}

// ---- round trips ------------------------------------------------------------

struct Kind {
    // The word that opens the block and that model_read_component dispatches on.
    const char* keyword;
    // File under tests/files/golden/blocks holding a hand-written block of this kind.
    const char* golden;
    // Makes a record of this kind with its defaults.
    void* (*make)();
    // Writes the record as a block; returns 1 on success.
    int (*write)(void* record, FILE* f);
};

// Adapts a typed writer to the void* slot in Kind, so one loop can run over every kind.
template <class T, int (*Write)(T*, FILE*)>
int write_any(void* r, FILE* f)
{
    return Write(static_cast<T*>(r), f);
}

// Adapts a typed constructor the same way, returning the new record as void*.
template <class T, T* (*New)()>
void* make_any()
{
    return New();
}

// Token pasting builds both function names: KIND("HyperPatch", "hyperpatch.txt", SD_HyperPatch,
// hpatch, hpatch) gives SD_hpatch_new and model_write_hpatch.
#define KIND(keyword, golden, T, made, kind) \
    {keyword, golden, make_any<T, SD_##made##_new>, write_any<T, model_write_##kind>}

// Seventeen kinds, one per component keyword; ScriptObject reads into SD_Script, and Kamera, the
// other spelling of Camera, is not listed.
const Kind kKinds[] = {
    KIND("Horn", "horn.txt", SD_Horn, horn, horn),
    KIND("Hydra", "hydra.txt", SD_Hydra, hydra, hydra),
    KIND("Wreath", "wreath.txt", SD_Wreath, wreath, wreath),
    KIND("MetaMesh", "metamesh.txt", SD_MetaMesh, metamesh, metamesh),
    KIND("FFD", "ffd.txt", SD_FFD, ffd, ffd),
    KIND("HyperPatch", "hyperpatch.txt", SD_HyperPatch, hpatch, hpatch),
    KIND("World", "world.txt", SD_World, world, world),
    KIND("Instance", "instance.txt", SD_Instance, instance, instance),
    KIND("Tree", "tree.txt", SD_Tree, tree, tree),
    KIND("PhiBall", "phiball.txt", SD_PhiBall, phiball, phiball),
    KIND("Leaf_Heart", "leaf_heart.txt", SD_Leaf_Heart, leafheart, leafheart),
    KIND("Leaf", "leaf.txt", SD_Leaf, leaf, leaf),
    KIND("Revo", "revo.txt", SD_Revo, revo, revo),
    KIND("Import", "import.txt", SD_Import, import, import),
    KIND("Prune", "prune.txt", SD_Prune, prune, prune),
    KIND("ScriptObject", "script.txt", SD_Script, script, script),
    KIND("Camera", "camera.txt", SD_Camera, camera, camera),
};

#undef KIND

// Same as written() but through the Kind's type-erased writer.
std::string write_any_record(const Kind& k, void* r)
{
    return sylvo_test::stream_text([&](FILE* f) { EXPECT_EQ(k.write(r, f), 1); });
}

// Written, read back and written again: the same text, for a record with
// the defaults and for one read from the hand-written file.
TEST_F(ComponentBlocks, EveryKindReadsBackWhatItWrote)
{
    // Each kind is read from its hand-written file by keyword, then round-tripped from two starts.
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.keyword);
        Captured c;
        const std::string path = sylvo_test::source_path(std::string("tests/files/golden/blocks/") + k.golden);
        // Read through the dispatch, unlike read_golden, so the keyword-to-reader mapping is part
        // of what is checked.
        auto from_file = own(captured([&] { return Text_open(path.c_str()); },
                                      [&] { return model_read_component(k.keyword); }, &c));
        Text_close();
        ASSERT_NE(from_file, nullptr) << c.all();
        auto fresh = own(k.make());
        // Two starts: a record with the defaults and the record read from the file; both must
        // round-trip.
        for (void* start : {fresh.get(), from_file.get()}) {
            const std::string first = write_any_record(k, start);
            // The block must open with its keyword and " {", e.g. "Horn {\n".
            EXPECT_EQ(first.rfind(std::string(k.keyword) + " {\n", 0), 0u) << first;
            // and end with "}" and one blank line.
            EXPECT_EQ(first.substr(first.size() - 3), "}\n\n");
            // c is reused, so after this call it holds only the messages of reading the written
            // text back.
            auto again = own(read_text(k.keyword, first, &c));
            ASSERT_NE(again, nullptr) << first << c.all();
            // Reading text the writer produced must print nothing at all.
            EXPECT_EQ(c.all(), "");
            // The second write must equal the first, so one write already reaches text that reads
            // back unchanged.
            EXPECT_EQ(write_any_record(k, again.get()), first);
        }
    }
}

// The writers put lines exactly as the format has them.
TEST_F(ComponentBlocks, WrittenLines)
{
    // A default Hydra: Number written as an FValue in braces, then six ranges, each with its "id"
    // formula between the values and the bounds.
    auto hydra = own(SD_hydra_new());
    EXPECT_EQ(written(hydra.get(), model_write_hydra),
              "Hydra {\n"
              "Number { 10, 1, 100 }\n"
              "Scale      0, 0,\"id\", -3.14159, 3.14159\n"
              "Fan        -3.14159, 3.14159,\"id\", -3.14159, 3.14159\n"
              "Twist      0, 0,\"id\", -3.14159, 3.14159\n"
              "Spin       0, 0,\"id\", -3.14159, 3.14159\n"
              "Trans      0, 0,\"id\", -10, 10\n"
              "Flap       0, 0,\"id\", -10, 10\n"
              "}\n\n");
    // Changed from the defaults: Life 0.5, Actual_Life 1 and Loop_Func 1, which is written as
    // SINUS; the other lines show the defaults.
    auto inst = own(SD_instance_new());
    inst->life[0].value = 0.5f;
    inst->actual_life = 1;
    inst->loop_func = 1;
    EXPECT_EQ(written(inst.get(), model_write_instance),
              "Instance {\nLife 0.5\nBegin_Rand_Offset 0\nEnd_Rand_Offset 0\nBarrier 1"
              "\nLoop FALSE\nRepeat FALSE\nActual_Life 1\nLoop_Func SINUS\nEmbed TRUE\n}\n\n");
    auto hp = own(SD_hpatch_new());
    const std::string h = written(hp.get(), model_write_hpatch);
    // Only the opening is compared, since the patch point lines follow.
    EXPECT_EQ(h.rfind("HyperPatch {\nBasis         3\nDeform_Points FALSE\nSeparator     FALSE\nPatch_Points {\n", 0), 0u) << h;
    auto cam = own(SD_camera_new());
    const std::string c = written(cam.get(), model_write_camera);
    // The default Camera writes no Shift, Slice or Ratio lines; compare SlicesWrittenOnlyAboveOne
    // and the Near and Far case below.
    EXPECT_EQ(c,
              "Camera {\nTranslation 0, 20, 0\nView_Vector 0, 0, 1\nFoot_Vector 0, 1, 0\nView_Point  0, 0, 0\n"
              "Zoom  30\nNear -1\nFar  5\nOccularDistance 0.81\nEyePlane        0\nPlaneOrigin     50\n"
              "BrushConstant FALSE\n}\n\n");
}

// ---- the kinds' own rules -------------------------------------------------

TEST_F(ComponentBlocks, KameraReadsAsCamera)
{
    // The same body read under both keywords must give the same record.
    const std::string body = " {\nTranslation 1, 2, 3\nZoom 12\n}\n";
    auto camera = read_text_as<SD_Camera>("Camera", "Camera" + body);
    auto kamera = read_text_as<SD_Camera>("Kamera", "Kamera" + body);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(kamera, nullptr);
    // A Kamera block is stored with the type name Camera.
    EXPECT_STREQ(kamera->type_name, "Camera");
    EXPECT_EQ(written(camera.get(), model_write_camera), written(kamera.get(), model_write_camera));
    EXPECT_FLOAT_EQ(kamera->zoom[0].value, 12);
    // "Brennweite" is the zoom too.
    auto b = read_text_as<SD_Camera>("Camera", "Camera {\nBrennweite 70\n}\n");
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->zoom[0].value, 70);
}

TEST_F(ComponentBlocks, CameraNearFarWrittenNotKeptRatioReadNotWritten)
{
    // Near, Far and Ratio are set away from their defaults before writing.
    auto cam = own(SD_camera_new());
    cam->near[0].value = -3;
    cam->far[0].value = 2;
    cam->ratio[0].value = 1.25f;
    const std::string text = written(cam.get(), model_write_camera);
    // Near and Far are written with the set values.
    EXPECT_NE(text.find("Near -3\n"), std::string::npos);
    EXPECT_NE(text.find("Far  2\n"), std::string::npos);
    // Ratio is not written at all, though the reader accepts it.
    EXPECT_EQ(text.find("Ratio"), std::string::npos);
    auto back = read_text_as<SD_Camera>("Camera", text);
    ASSERT_NE(back, nullptr);
    // Near and Far come back as -1 and 5 although the text says -3 and 2, and Ratio, absent from
    // the text, comes back as 1.
    EXPECT_FLOAT_EQ(back->near[0].value, -1); // the defaults stay
    EXPECT_FLOAT_EQ(back->far[0].value, 5);
    EXPECT_FLOAT_EQ(back->ratio[0].value, 1);
}

TEST_F(ComponentBlocks, CameraRealignedWhenTheSwitchIsOn)
{
    const std::string text = "Camera {\nTranslation 5, 6, 7\nView_Vector 0, 1, 0\nFoot_Vector 0, 0, 1\n}\n";
    // The same text is read with the align switch off and then on.
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        // The switch is global; it is cleared again right after the read, before the ASSERT, so a
        // failure cannot leave it on for later tests.
        SD_set_camera_align_flag(static_cast<int16_t>(flag));
        auto cam = read_text_as<SD_Camera>("Camera", text);
        SD_set_camera_align_flag(0);
        ASSERT_NE(cam, nullptr);
        // The block gives translation (5, 6, 7) and view vector (0, 1, 0); with the switch on, the
        // read gives a view z of 1 and a translation x of 0, and with it off the values stay as
        // written.
        EXPECT_FLOAT_EQ(cam->view_vector[0].z.value, flag ? 1 : 0);
        EXPECT_FLOAT_EQ(cam->translation[0].x.value, flag ? 0 : 5);
    }
}

TEST_F(ComponentBlocks, SlicesWrittenOnlyAboveOne)
{
    auto cam = own(SD_camera_new());
    cam->shift_up[0].value = 0.5f;
    // With slice_number at its default, no Slice line is written, and the default Shift_Right is
    // left out too, while the changed Shift_Up is written.
    std::string text = written(cam.get(), model_write_camera);
    EXPECT_EQ(text.find("Slice"), std::string::npos);
    EXPECT_EQ(text.find("Shift_Right"), std::string::npos);
    EXPECT_NE(text.find("Shift_Up { 0.5, -1, 1 }\n"), std::string::npos);
    // Two slices is enough: the slice number, its shifts and the slice size are all written.
    cam->slice_number[0].value = 2;
    text = written(cam.get(), model_write_camera);
    EXPECT_NE(text.find("Slice_Number  { 2, 1, 50 }\nSlice_ShiftX  {"), std::string::npos);
    EXPECT_NE(text.find("Slice_Size   -10, 10,\"id\", -100, 100\n"), std::string::npos);
}

TEST_F(ComponentBlocks, HornSplineAloneSetsSmoothAndSpline)
{
    // A lone Spline line sets both the smooth and the spline flag.
    auto horn = read_text_as<SD_Horn>("Horn", "Horn {\nSpline\n}\n");
    ASSERT_NE(horn, nullptr);
    EXPECT_EQ(horn->mode, SD_HORN_SMOOTH | SD_HORN_SPLINE);
    const std::string text = written(horn.get(), model_write_horn);
    // and the writer then puts out both lines, Smooth before Spline.
    EXPECT_NE(text.find("\nSmooth\nSpline\n"), std::string::npos);
    // Without either line the Horn is plain and writes neither.
    auto plain = read_text_as<SD_Horn>("Horn", "Horn {\n}\n");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->mode, SD_HORN_PLAIN);
    const std::string p = written(plain.get(), model_write_horn);
    EXPECT_EQ(p.find("Smooth"), std::string::npos);
    EXPECT_EQ(p.find("Spline"), std::string::npos);
    // The plain record carries MoveScale unscaled by Segments.
    EXPECT_FLOAT_EQ(plain->move_scale.value, 1);
}

TEST_F(ComponentBlocks, TreeDefaultsLeftUnwritten)
{
    // These two are at their defaults before writing, so the check that they are left unwritten
    // means something.
    auto tree = own(SD_tree_new());
    ASSERT_EQ(tree->mult_branch_num[0].value, 1);
    ASSERT_EQ(tree->rand_scale[0].value, 0);
    const std::string text = written(tree.get(), model_write_tree);
    // Lines for values at their defaults are left out; a reader filling in the same defaults makes
    // this lossless.
    for (const char* k : {"Mult_Branch_Num", "RandScale", "RandMBranch", "RandFan", "Pairs", "Spline"})
        EXPECT_EQ(text.find(k), std::string::npos) << k;
    // The Tree writes its own version line, Version 6.
    EXPECT_NE(text.find("Version 6\n"), std::string::npos);
    auto back = read_text_as<SD_Tree>("Tree", text);
    ASSERT_NE(back, nullptr);
    // Values left unwritten come back with the defaults, bounds included.
    expect_fvalue(back->mult_branch_num[0], 1, 1, 10);
    expect_fvalue(back->rand_scale[0], 0, 0, 1);
    // "Length" names Len.
    auto len = read_text_as<SD_Tree>("Tree", "Tree {\nLength { 33, 0, 200 }\n}\n");
    ASSERT_NE(len, nullptr);
    EXPECT_FLOAT_EQ(len->len[0].value, 33);
}

TEST_F(ComponentBlocks, PhiBallWithoutVersionStartsWithoutInfluence)
{
    struct Case {
        int version;
        const char* body;
        float influence;
    };
    // Read at version 90 with no Influence line, the influence is 0. An Influence line sets it as
    // given, and from 91 on the missing line leaves 1.
    const Case cases[] = {
        {90, "", 0},
        {90, "Influence { 0.25, 0, 1 }\n", 0.25f},
        {91, "", 1},
        {93, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.body);
        // Nested inside the fixture's scope and undone first at the end of each case.
        VersionScope v(c.version);
        auto ball = read_text_as<SD_PhiBall>("PhiBall", std::string("PhiBall {\n") + c.body + "}\n");
        ASSERT_NE(ball, nullptr);
        EXPECT_FLOAT_EQ(ball->influence[0].value, c.influence);
    }
}

TEST_F(ComponentBlocks, ScriptSourceKeepsAtMostThreeTrailingBreaks)
{
    struct Case {
        const char* source;
        const char* stored; // after writing
    };
    // Trailing newlines after writing: six or five become three, four stay four, two stay two.
    const Case cases[] = {
        {"(a)\n\n\n\n\n\n", "(a)\n\n\n"},
        {"(a)\n\n\n\n\n", "(a)\n\n\n"},
        {"(a)\n\n\n\n", "(a)\n\n\n\n"},
        {"(a)\n\n", "(a)\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto s = own(SD_script_new());
        // The source is set on a new record; the call must report 1.
        ASSERT_EQ(SD_script_set_source(s.get(), c.source), 1);
        const std::string text = written(s.get(), model_write_script);
        // Checked after writing, so the stored text is what the writer leaves on the record.
        EXPECT_STREQ(s->text, c.stored);
        std::string escaped;
        // Each newline is written as a backslash, n, a backslash and a real line break; "(a)\n"
        // becomes "(a)\n\" followed by a new line.
        for (const char* p = c.stored; *p; ++p)
            escaped += *p == '\n' ? "\\n\\\n" : std::string(1, *p);
        EXPECT_NE(text.find("Text \"" + escaped + "\"\n"), std::string::npos) << text;
        // Read back through the dispatch under the ScriptObject keyword.
        auto back = read_text_as<SD_Script>("ScriptObject", text);
        ASSERT_NE(back, nullptr);
        // What was saved comes back unchanged.
        EXPECT_STREQ(back->text, c.stored);
        EXPECT_EQ(written(back.get(), model_write_script), text);
    }
}

TEST_F(ComponentBlocks, PruneRegionModes)
{
    struct Case {
        uint8_t mode;
        const char* line;
        uint8_t read;
    };
    // Mode 0 writes neither line, 2 writes Ignore, and 1, 3 and 200 all write Outside and read
    // back as 1.
    const Case cases[] = {{0, nullptr, 0}, {1, "Outside", 1}, {2, "Ignore", 2}, {3, "Outside", 1}, {200, "Outside", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto p = own(SD_prune_new());
        p->outside = c.mode;
        // outside is a uint8_t, so 200 is stored as is.
        const std::string text = written(p.get(), model_write_prune);
        if (c.line)
            EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos) << text;
        else
            EXPECT_TRUE(text.find("Outside") == std::string::npos && text.find("Ignore") == std::string::npos);
        auto back = read_text_as<SD_Prune>("Prune", text);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->outside, c.read);
    }
}

TEST_F(ComponentBlocks, LeafSegmentsKeepTheirFraction)
{
    auto leaf = own(SD_leaf_new());
    leaf->segments[0].value = 7.75f;
    const std::string text = written(leaf.get(), model_write_leaf);
    // The fraction is written inside the braces, "{ 7.75, " followed by the bounds.
    EXPECT_NE(text.find("Segments  { 7.75, "), std::string::npos) << text;
    auto back = read_text_as<SD_Leaf>("Leaf", text);
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->segments[0].value, 7.75f);
    // A plain number, as older files have it, still reads.
    auto old = read_text_as<SD_Leaf>("Leaf", "Leaf {\nSegments  9\n}\n");
    ASSERT_NE(old, nullptr);
    EXPECT_FLOAT_EQ(old->segments[0].value, 9);
}

// A text longer than its field leaves the field as it was; the rest of the
// block reads on.
TEST_F(ComponentBlocks, OverlongTextsKeepTheOldValue)
{
    // SD_FILE_NAME_SIZE characters leave no room for the terminator, while one fewer fits exactly.
    const std::string long_file(SD_FILE_NAME_SIZE, 'f');
    const std::string fits(SD_FILE_NAME_SIZE - 1, 'g');
    // The overlong File comes second, so the first value has to survive it, and the Normalize line
    // after it must still be read.
    auto imp = read_text_as<SD_Import>("Import", "Import {\nFile \"a.obj\"\nFile \"" + long_file + "\"\nNormalize 1\n}\n");
    ASSERT_NE(imp, nullptr);
    EXPECT_STREQ(imp->file, "a.obj");
    EXPECT_EQ(imp->normalize, 1);
    auto imp2 = read_text_as<SD_Import>("Import", "Import {\nFile \"" + fits + "\"\n}\n");
    ASSERT_NE(imp2, nullptr);
    EXPECT_EQ(std::string(imp2->file), fits);
    // Here the overlong text is the only File line, so the field keeps the value it had when the
    // record was made, "", while Method after it still reads.
    auto pr = read_text_as<SD_Prune>("Prune", "Prune {\nFile \"" + long_file + "\"\nMethod 3\n}\n");
    ASSERT_NE(pr, nullptr);
    EXPECT_STREQ(pr->file, "");
    EXPECT_EQ(pr->method, 3);
    // The same rule for a name field sized by SD_TYPE_NAME_SIZE.
    auto mm = read_text_as<SD_MetaMesh>("MetaMesh",
                                        "MetaMesh {\nEdge \"Rim\"\nEdge \"" + std::string(SD_TYPE_NAME_SIZE, 'e') + "\"\n}\n");
    ASSERT_NE(mm, nullptr);
    EXPECT_STREQ(mm->edge, "Rim");
}

TEST_F(ComponentBlocks, InstanceOlderForms)
{
    struct Case {
        const char* body;
        int actual_life;
        float end_offset;
        int loop_func;
    };
    // Actual_Life accepts TRUE, FALSE or a number; Rand_Offset sets the end offset; Loop_Func
    // takes SINUS or Wavy for 1 and LINEAR for 0.
    const Case cases[] = {
        {"Actual_Life TRUE\n", 1, 0, 0},
        {"Actual_Life FALSE\n", 0, 0, 0},
        {"Actual_Life -1\n", -1, 0, 0},
        {"Rand_Offset 0.4\n", 0, 0.4f, 0},
        {"Loop_Func SINUS\n", 0, 0, 1},
        {"Loop_Func Wavy\n", 0, 0, 1},
        {"Loop_Func LINEAR\n", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto r = read_text_as<SD_Instance>("Instance", std::string("Instance {\n") + c.body + "}\n");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->actual_life, c.actual_life);
        EXPECT_FLOAT_EQ(r->end_rand_offset[0].value, c.end_offset);
        EXPECT_EQ(r->loop_func, c.loop_func);
    }
}

TEST_F(ComponentBlocks, FormulaThatDoesNotParseLeavesNone)
{
    Captured c;
    // The second Func_X does not parse: the field ends up with no formula rather than keeping
    // "x*2", and Separator after it still reads.
    auto ffd = read_text_as<SD_FFD>("FFD", "FFD {\nFunc_X \"x*2\"\nFunc_X \"(x\"\nSeparator TRUE\n}\n", &c);
    ASSERT_NE(ffd, nullptr);
    EXPECT_EQ(ffd->field.func_x, nullptr);
    EXPECT_EQ(ffd->separator, 1);
    // The parse failure is reported on stderr, though the block as a whole still reads.
    EXPECT_NE(c.err.find("Parsing Function ERROR: ->"), std::string::npos) << c.err;
}

TEST_F(ComponentBlocks, ReadFormula3d)
{
    struct Case {
        const char* text;
        bool made;
        double at_123; // value at (1, 2, 3)
    };
    // "NULL" gives no formula and "x+" fails to parse; "x+y*z" at (1, 2, 3) is 1 + 2 * 3 = 7.
    const Case cases[] = {{"\"NULL\"", false, 0}, {"\"x+y*z\"", true, 7}, {"\"x+\"", false, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Captured c;
        const std::string text = std::string(k.text) + "\n\n";
        // The formula is read from a text holding only the quoted string and blank lines.
        SF3D_func* f = captured([&] { return Text_string_open(text.c_str()); }, model_read_formula3d, &c);
        Text_string_close();
        EXPECT_EQ(f != nullptr, k.made);
        if (f) {
            EXPECT_DOUBLE_EQ(SF3D_func_eval(1, 2, 3, f), k.at_123);
        }
        // Called for every case, including those where no formula was made and f is null.
        SF3D_func_free(f);
    }
}

TEST_F(ComponentBlocks, ScriptChildrenAreDropped)
{
    // A Children list inside a ScriptObject is read over; the Number after it still reads.
    auto s = read_text_as<SD_Script>("ScriptObject", "ScriptObject {\nChildren {\n  \"A\"\n}\nNumber { 3, 1, 500 }\n}\n");
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->number[0].value, 3);
    // The children are not kept, so the writer puts out no Children block.
    EXPECT_EQ(written(s.get(), model_write_script).find("Children"), std::string::npos);
}

// ---- broken blocks --------------------------------------------------------

TEST_F(ComponentBlocks, BrokenBlocksFailWithTheLine)
{
    struct Case {
        const char* keyword;
        std::string text;
        std::string message;
    };
    // Forty characters, used as a name too long for a name list, so the list's keyword is reported
    // as unknown.
    const std::string long_name(40, 'n');
    // Each broken text must fail with this message and name a line; the Fan and ShapeY cases show
    // that a formula which fails to parse fails the whole line, reported as an unknown command.
    const Case cases[] = {
        {"Horn", "Horn\nSegments 3\n", "Line 2: missing '{' !!!"},
        {"Hydra", "Hydra {\nBogus 1\n}\n", "Line 2: unknown command:  Bogus"},
        {"Wreath", "Wreath {\nNumber 3\n", "missing '}' !!!"},
        {"Instance", "Instance {\n\"quoted\"\n}\n", "Line 2: unknown command:  \"quoted\""},
        {"Horn", "Horn {\nKnots {\nSize 2\n0, 0, 0\n", "missing '}' !!!"},
        {"Horn", "Horn {\nRibs {\n  \"A\"\nRibs\n}\n", "missing '}' !!!"},
        {"Horn", "Horn {\nHeightField {\nList {\n}\n}\n}\n", "missing Size"},
        {"Hydra", "Hydra {\nFan       0, 1, \"x**\", 0, 1\n}\n", "Line 2: unknown command:  Fan"},
        {"Leaf_Heart", "Leaf_Heart {\nShapeY 0, 1, \"sin(\", 0, 1\n}\n", "unknown command:  ShapeY"},
        {"Tree", "Tree {\nBranchiness 3\n}\n", "Line 2: missing '{' !!!"},
        {"Tree", "Tree {\nBranches {\n  \"" + long_name + "\"\n}\n}\n", "unknown command:  Branches"},
        {"HyperPatch", "HyperPatch {\nPatch_Points\n}\n", "missing '{' !!!"},
        {"FFD", "FFD {\nPatch_Points {\nSize 1\n", "missing '}' !!!"},
        {"World", "World {\nLight {\nBogus\n}\n}\n", "Line 3: unknown command:  Bogus"},
        {"World", "World {\nGravi_Scale {\n}\n}\n", "missing Size"},
        {"MetaMesh", "MetaMesh {\nKnots \"A\"\n}\n", "Line 2: missing '{' !!!"},
        {"Leaf", "Leaf {\nPhototropism {\nSize -1\n}\n}\n", "bad Size -1"},
        {"Leaf", "Leaf {\nShapeKnots {\nSize 2000000\n}\n}\n", "bad Size 2000000"},
        {"Revo", "Revo {\nShapeKnots {\n}\n}\n", "missing Size"},
        {"Prune", "Prune {\nPrunes {\n  \"" + long_name + "\"\n}\n}\n", "unknown command:  Prunes"},
        {"Import", "Import {\nFile \"a\"\n", "missing '}' !!!"},
        {"ScriptObject", "ScriptObject {\nParameter {\nFValue 0 \"x\" 1\n}\n}\n", "unknown command:  FValue"},
        {"ScriptObject", "ScriptObject {\nText \"(a)\"\nOops\n}\n", "Line 3: unknown command:  Oops"},
        {"Camera", "Camera {\nLights {\nLight {\nBad 1\n}\n}\n}\n", "Line 4: unknown command:  Bad"},
        {"Kamera", "Kamera {\nCulling On\n}\n", "Line 2: unknown command:  Culling"},
        {"Camera", "Camera {\nZoom 3\n", "missing '}' !!!"},
        {"PhiBall", "PhiBall\n", "missing '{' !!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Captured out;
        // Read through the dispatch, as a model file would.
        void* r = read_text(c.keyword, c.text, &out);
        EXPECT_EQ(r, nullptr);
        // Frees the result whatever it was, so a reader that wrongly returns a record does not
        // leak as well as fail.
        SD_typerec_free(r);
        EXPECT_NE(out.all().find(c.message), std::string::npos) << out.all();
        // Every failure names a line, even where the message checked above does not include it.
        EXPECT_NE(out.all().find("Line "), std::string::npos);
    }
}

// ---- dispatch ---------------------------------------------------------------

TEST_F(ComponentBlocks, KeywordsOfTheBlocks)
{
    // Every keyword in kKinds is accepted, along with both spellings of the camera.
    for (const Kind& k : kKinds)
        EXPECT_EQ(model_is_component_keyword(k.keyword), 1) << k.keyword;
    for (const char* w : {"Kamera", "Camera"})
        EXPECT_EQ(model_is_component_keyword(w), 1) << w;
    // Not components: "Script" is a type name, not the block keyword; "horn" shows the match
    // depends on case; the empty string, and null below, give 0 too.
    for (const char* w : {"Simple", "Script", "Struct", "Primitive", "", "horn"})
        EXPECT_EQ(model_is_component_keyword(w), 0) << w;
    EXPECT_EQ(model_is_component_keyword(nullptr), 0);
    // A keyword that is not a component reads nothing and returns null.
    EXPECT_EQ(model_read_component("Simple"), nullptr);
}

// The node tests first install the node records, so that SD_node_create can make nodes of these
// types.
class ComponentNodes : public ComponentBlocks {
protected:
    // Run before each test body, after the base fixture has set the version.
    void SetUp() override { SD_node_records_install(); }
};

TEST_F(ComponentNodes, WrittenByTypeName)
{
    struct Case {
        const char* type;
        const char* opening; // null: nothing written
    };
    // Node types against the block each writes: Simple writes nothing yet still returns 1, and the
    // Script type writes a ScriptObject block.
    const Case cases[] = {
        {"Simple", nullptr},     {"Horn", "Horn {\n"},     {"Script", "ScriptObject {\n"},
        {"Camera", "Camera {\n"}, {"Leaf_Heart", "Leaf_Heart {\n"}, {"FFD", "FFD {\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Each case makes, writes and frees its own node named N.
        SD_Struct* node = SD_node_create(c.type, "N");
        ASSERT_NE(node, nullptr);
        const std::string text = sylvo_test::stream_text([&](FILE* f) { EXPECT_EQ(model_write_component(node, f), 1); });
        if (c.opening)
            EXPECT_EQ(text.rfind(c.opening, 0), 0u) << text;
        else
            EXPECT_EQ(text, "");
        SD_node_free(node);
    }
}

TEST_F(ComponentNodes, ReadBlockBecomesTheNodesKind)
{
    SD_Struct* node = SD_node_create("Simple", "N");
    ASSERT_NE(node, nullptr);
    const std::string text = "Hydra {\nNumber { 4, 1, 100 }\n}\n\n\n";
    ASSERT_EQ(Text_string_open(text.c_str()), 1);
    // Reading a Hydra block into a Simple node turns the node into a Hydra; the type name, type
    // code and record change together.
    EXPECT_EQ(model_read_node_component(node, "Hydra"), 1);
    Text_string_close();
    EXPECT_STREQ(node->type_name, "Hydra");
    EXPECT_EQ(node->type_code, SD_TYPE_HYDRA);
    EXPECT_FLOAT_EQ(static_cast<SD_Hydra*>(node->type_record)->number[0].value, 4);
    // A broken block leaves the node as it was.
    Captured c;
    const std::string bad = "Horn {\nNope\n}\n\n\n";
    // The same node, now a Hydra, gets a broken Horn block.
    int ok = captured([&] { return Text_string_open(bad.c_str()); },
                      [&] { return model_read_node_component(node, "Horn"); }, &c);
    Text_string_close();
    // The read returns 0, and the node's type stays Hydra.
    EXPECT_EQ(ok, 0);
    EXPECT_STREQ(node->type_name, "Hydra");
    // The Kamera block makes a Camera node.
    const std::string kamera = "Kamera {\nZoom 20\n}\n\n\n";
    ASSERT_EQ(Text_string_open(kamera.c_str()), 1);
    // The Kamera keyword gives a Camera node, both name and code.
    EXPECT_EQ(model_read_node_component(node, "Kamera"), 1);
    Text_string_close();
    EXPECT_STREQ(node->type_name, "Camera");
    EXPECT_EQ(node->type_code, SD_TYPE_CAMERA);
    SD_node_free(node);
}

} // namespace

// ---- whole models -----------------------------------------------------------

namespace {

// Whole-model tests use the model file fixture, not ComponentBlocks, so no VersionScope from here
// is in force.
class ComponentModels : public model_test::ModelFileTest {};

// A model with one node of every kind, its blocks taken from the
// hand-written files: each node gets its kind, and the model written, read
// and written again gives the same text.
TEST_F(ComponentModels, EveryKindInOneModel)
{
    // One Struct per kind, named N_ followed by the keyword, with the hand-written block pasted in
    // as its body.
    std::string body;
    for (const Kind& k : kKinds) {
        const std::string block =
            block_text::slurp(sylvo_test::source_path(std::string("tests/files/golden/blocks/") + k.golden));
        body += std::string("Struct {\nName \"N_") + k.keyword + "\"\n" + block + "}\n\n";
    }
    // model_of wraps the Struct text into a whole model before it is read.
    auto first = model_test::read_text(model_test::model_of(body));
    ASSERT_NE(first.scene, nullptr) << first.out << first.err;
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.keyword);
        SD_Struct* node = SD_scene_find_node(first.scene.get(), (std::string("N_") + k.keyword).c_str());
        ASSERT_NE(node, nullptr);
        // The ScriptObject block gives a node of type Script; every other block's type is its
        // keyword.
        const char* type = std::strcmp(k.keyword, "ScriptObject") == 0 ? "Script" : k.keyword;
        EXPECT_STREQ(node->type_name, type);
        // The node's type code agrees with its type name.
        EXPECT_EQ(node->type_code, SD_type_code(type));
        ASSERT_NE(node->type_record, nullptr);
    }
    const std::string written_once = model_test::write_text(first.scene.get());
    // Blank lines are added after the written text before it is read again.
    auto second = model_test::read_text(written_once + "\n\n");
    ASSERT_NE(second.scene, nullptr) << second.out << second.err;
    // The model written a second time is the same text as the first, so every kind survives a
    // whole-model round trip.
    EXPECT_EQ(model_test::write_text(second.scene.get()), written_once);
}

// A broken component block fails the whole model with its line.
TEST_F(ComponentModels, BrokenBlockFailsTheModel)
{
    // The unknown Wings command is on the fifth line of this Struct text.
    auto r = model_test::read_text(model_test::model_of("Struct {\nName \"h\"\nHorn {\nSegments 3\nWings 2\n}\n}\n"));
    EXPECT_EQ(r.scene, nullptr);
    EXPECT_NE(r.err.find("Line 8: unknown command:  Wings"), std::string::npos) << r.err;
}

} // namespace
