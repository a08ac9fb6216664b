// Start-up and whole frames: the start object, when frames rebuild, the
// graph of small models against dumps worked out by hand, repeated rebuilds,
// the view settings and the slices of the Root camera.
#include "generate_fixture.h"

#include "runtime/tube.h"
#include "view/frame_redraw.h"
#include "geometry/tree_stats.h"
#include "view/view_record.h"

#include <cmath>

using namespace sylvo_test;

namespace {

// The identity matrix as graph_dump_into prints it: each entry after a space, then the newline
// that ends the row.
constexpr const char* kI = " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";

// One expected dump row, laid out as graph_dump_into writes it: two spaces per depth, the class
// path, v with the iteration value, f with the flag word in hex, and m with the matrix.
std::string row(int depth, const std::string& path, const char* value, const char* flags, const char* matrix = kI)
{
    return std::string(static_cast<size_t>(depth) * 2, ' ') + path + " v" + value + " f" + flags + " m" + matrix;
}

const std::string kRootObj = "Base|RootObj";
const std::string kCamera = "Base|AG|GFX|Cull|SD|SDKamera";
const std::string kKameraBase = "Base|KameraBase";
const std::string kSimple = "Base|AG|GFX|Cull|SD|Simple";

// The graph below RootBase.
std::string graph()
{
    // RootBase itself is left out, so rows start at depth 0 with its children.
    return children_dump(SD_global->rootBase);
}

} // namespace

using FrameTest = GenerateTest;

TEST_F(FrameTest, StartUpMakesStartWithPlugViewAndRootBase)
{
    cro_object* start = SD_global->start;
    ASSERT_NE(start, nullptr);
    EXPECT_STREQ(start->path, "Base|Start");
    // Plug, the view and RootBase come first, in that order, and each is the object that SD_global
    // points to.
    ASSERT_GE(start->child_count, 3);
    EXPECT_STREQ(start->children[0].child->path, "Base|Plug");
    EXPECT_STREQ(start->children[1].child->path, "Base|AG|GFX|CM|GLKamera|VisualKamera");
    EXPECT_STREQ(start->children[2].child->path, "Base|Root|RootBase");
    EXPECT_EQ(start->children[0].child, SD_global->plug);
    EXPECT_EQ(start->children[1].child, &SD_global->view->base);
    EXPECT_EQ(start->children[2].child, SD_global->rootBase);
    EXPECT_EQ(SD_global->registryRoot, start);
    // The start objects live for the run: a rebuild never frees them.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(start->children[i].child->flags & CRO_FLAG_KEEP) << i;
    EXPECT_TRUE(start->flags & CRO_FLAG_KEEP);
    EXPECT_EQ(SD_frame_timing, 1);
}

TEST_F(FrameTest, TwoFramesAfterOneChangeRebuildOnce)
{
    // One node below Root and a first frame give a graph that can be marked.
    add("A");
    SD_node_add_child(root, "A");
    frame();
    // A mark on the built graph survives every frame that does not rebuild.
    auto marked = [] {
        // 0x1000 in user is a bit the test sets itself; it survives only if the child is still the
        // same object.
        return SD_global->rootBase->child_count == 1 && (SD_global->rootBase->children[0].child->user & 0x1000);
    };
    SD_global->rootBase->children[0].child->user |= 0x1000;
    // SD_mark_changed makes the next frame rebuild, which replaces the marked child with a new,
    // unmarked one.
    SD_mark_changed();
    SD_frame_run();
    EXPECT_FALSE(marked()) << "the first frame rebuilds";
    // The frame resets both flags after rebuilding, so the next frame has nothing pending.
    EXPECT_EQ(SD_flag_rebuild, 0);
    EXPECT_EQ(SD_flag_redraw, 0);
    ASSERT_EQ(SD_global->rootBase->child_count, 1);
    SD_global->rootBase->children[0].child->user |= 0x1000;
    const std::string before = graph();
    // No change is marked, so this frame must neither rebuild nor alter the graph.
    SD_frame_run();
    EXPECT_TRUE(marked()) << "the second finds no flag set";
    EXPECT_EQ(graph(), before);
}

TEST_F(FrameTest, SmallModelsGiveTheGraphsWorkedOutByHand)
{
    // Root -> A (moved by 1, 2, 3) -> B (scaled by 2); A -> C (turned a
    // quarter about z, moved 1 along y; two levels deep, then its leaf D).
    SD_Struct* a = add("A");
    SD_Struct* b = add("B");
    SD_Struct* c = add("C");
    add("D");
    SD_node_add_child(root, "A");
    SD_node_add_child(a, "B");
    SD_node_add_child(a, "C");
    // C added below itself makes it recursive, and its recursion of 2 gives the two C rows at
    // depths 4 and 5.
    SD_node_add_child(c, "C");
    SD_node_add_leaf(c, "D");
    c->recursion[0].value = 2;
    translate(a, 1, 2, 3);
    scale(b, 2, 2, 2);
    c->transform->rotate.z.value = static_cast<float>(M_PI / 2);
    translate(c, 0, 1, 0);

    frame();
    // The runtime's turn about z by a: rows (cos a, -sin a, 0), (sin a, cos a, 0).
    const char* quarter = " 0 -1 0 0 1 0 0 0 0 0 1 0 0 1 0 1\n";
    // Each row holds only its own node's local placement: A shows its move 1 2 3, and B shows its
    // scale of 2 without A's move. Node objects print v1 and f8, the other objects v- and f0.
    const std::string expected = row(0, kRootObj, "-", "0") + row(1, kCamera, "1", "8") +
                                 row(2, kKameraBase, "-", "0") +
                                 row(3, kSimple, "1", "8", " 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1\n") +
                                 row(4, kSimple, "1", "8", " 2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1\n") +
                                 row(4, kSimple, "1", "8", quarter) + row(5, kSimple, "1", "8", quarter) +
                                 row(6, kSimple, "1", "8") + row(7, kSimple, "1", "8");
    EXPECT_EQ(graph(), expected);
    // Two rebuilds of one model give one graph.
    frame();
    EXPECT_EQ(graph(), expected);
}

TEST_F(FrameTest, ReferencedNodesShowTheirRegisteredSubtree)
{
    SD_Struct* p = add("P");
    SD_Struct* x = add("X");
    add("Y");
    SD_node_add_child(root, "P");
    SD_node_add_child(p, "X");
    SD_node_add_child(p, "X");
    SD_node_add_child(x, "Y");
    // With reference set, P's two X children come out differently: the first as a Regist holding
    // X's subtree (X moved 1 along x, then Y), the second as a Ref with nothing below it in the
    // dump.
    x->reference = 2;
    translate(x, 1, 0, 0);
    frame();
    const char* moved = " 1 0 0 0 0 1 0 0 0 0 1 0 1 0 0 1\n";
    EXPECT_EQ(graph(), row(0, kRootObj, "-", "0") + row(1, kCamera, "1", "8") + row(2, kKameraBase, "-", "0") +
                           row(3, kSimple, "1", "8") + row(4, "Base|Scene|Regist", "-", "0") +
                           row(5, kSimple, "1", "8", moved) + row(6, kSimple, "1", "8") +
                           row(4, "Base|Scene|Ref", "-", "0"));
    EXPECT_EQ(SD_registration_active, 1) << "a DynRef registration animates";
}

TEST_F(FrameTest, HundredRebuildsInARowFreeEachGraph)
{
    SD_Struct* a = add("A");
    add("B");
    SD_node_add_child(root, "A");
    // A below itself with recursion 4 and a sphere gives a graph large enough that anything left
    // from an earlier build would change the dump.
    SD_node_add_child(a, "A");
    SD_node_add_child(a, "B");
    a->recursion[0].value = 4;
    set_primitive(a, "Sphere");
    frame();
    const std::string first = graph();
    for (int i = 0; i < 100; ++i)
        frame();
    // After a hundred more rebuilds the dump must still equal the first, so no rebuild adds to the
    // graph before it or keeps any part of it.
    EXPECT_EQ(graph(), first);
}

TEST_F(FrameTest, EmptyGraphLeavesTheFrameTotals)
{
    const SD_FrameStats before = SD_frame_stats;
    // With no nodes below Root the frame draws no triangles and adds nothing to the frame count or
    // to the build, draw and frame totals.
    frame();
    EXPECT_EQ(TreeTriangleCount(), 0);
    EXPECT_EQ(SD_frame_stats.frames, before.frames);
    EXPECT_EQ(SD_frame_stats.totalBuild, before.totalBuild);
    EXPECT_EQ(SD_frame_stats.totalDraw, before.totalDraw);
    EXPECT_EQ(SD_frame_stats.totalFrame, before.totalFrame);

    SD_Struct* a = add("A");
    SD_node_add_child(root, "A");
    set_primitive(a, "Box");
    // One Box gives triangles, and the frame is counted once.
    frame();
    EXPECT_GT(TreeTriangleCount(), 0);
    EXPECT_EQ(SD_frame_stats.frames, before.frames + 1);
}

TEST_F(FrameTest, RootCameraSlicesLeaveTheViewsRedrawToItsHook)
{
    auto* camera = static_cast<SD_Camera*>(root->type_record);
    GLKamera* view = SD_global->view;
    const uint32_t display = view->display_flags;
    view->display_flags |= 0x80000000u; // takes settings without a GL widget
    struct Case {
        float slices;
        bool redrawn;
    };
    // A single slice lets the frame clear both redraw bits; with 3 slices they stay set.
    const Case cases[] = {{1, true}, {3, false}};
    for (const Case& c : cases) {
        camera->slice_number[0].value = c.slices;
        frame();
        EXPECT_EQ((view->redraw_flags & (VIEW_REDRAW_REQUESTED | VIEW_CHANGED)) == 0, c.redrawn) << c.slices;
    }
    // The display word is restored so that later tests see the view as it was.
    view->display_flags = display;
}

TEST_F(FrameTest, ViewTakesTheStatesSettings)
{
    GLKamera* view = SD_global->view;
    const uint32_t display = view->display_flags;
    view->display_flags |= 0x80000000u;
    struct Case {
        int present, forced, allowed, mode1, mode2;
        uint16_t transparency;
    };
    // Read across the table: with transparency allowed, present or forced gives mode 1, viewMode1
    // gives 32 and viewMode2 gives 64; when it is not allowed the mode is 0 even if it is present
    // and forced.
    const Case cases[] = {
        {0, 0, 1, 0, 0, 0},  {1, 0, 1, 0, 0, 1},  {0, 1, 1, 0, 0, 1},   {1, 1, 0, 0, 0, 0},
        {1, 0, 1, 1, 0, 32}, {1, 0, 1, 0, 1, 64}, {0, 1, 1, 1, 0, 32},
    };
    svGlobalState* s = SD_global;
    for (const Case& c : cases) {
        s->transparencyPresent = c.present;
        s->transparencyForced = c.forced;
        s->transparencyAllowed = c.allowed;
        s->viewMode1 = c.mode1;
        s->viewMode2 = c.mode2;
        SD_view_apply();
        EXPECT_EQ(view->transparency_mode, c.transparency)
            << c.present << c.forced << c.allowed << c.mode1 << c.mode2;
    }
    // Transparency is left forced and allowed with no view mode, so the checks below concern only
    // the other settings.
    s->transparencyForced = 1;
    s->transparencyAllowed = 1;
    s->viewMode1 = s->viewMode2 = 0;

    s->texturesPresent = 1;
    s->viewFlag22 = 0;
    s->brushConstant = 1;
    s->lightsPresent = 1;
    // Textures present set 0x200000, viewFlag22 at 0 leaves 0x400000 clear, brushConstant at 1
    // sets 0x8000000, and lights present give lights_off 1; the second call flips every setting
    // and turns each bit the other way.
    SD_view_apply();
    EXPECT_TRUE(view->display_flags & 0x200000);
    EXPECT_FALSE(view->display_flags & 0x400000);
    EXPECT_TRUE(view->display_flags & 0x8000000);
    EXPECT_EQ(view->lights_off, 1);
    s->texturesPresent = 0;
    s->viewFlag22 = 1;
    s->brushConstant = 0;
    s->lightsPresent = 0;
    SD_view_apply();
    EXPECT_FALSE(view->display_flags & 0x200000);
    EXPECT_TRUE(view->display_flags & 0x400000);
    EXPECT_FALSE(view->display_flags & 0x8000000);
    view->display_flags = display;
}

TEST_F(FrameTest, ModelQualityReachesTheFrame)
{
    SD_Struct* a = add("A");
    SD_node_add_child(root, "A");
    set_primitive(a, "Tube");
    a->primitive->points[0].value = 12;
    // The Tube's points are prepared after the count changes and before a frame builds from them.
    SD_primitive_prepare_points(a->primitive);
    // The model's quality reaches SD_global during the frame and scales the ring's point count.
    scene->model->quality = 0.5f;
    frame();
    EXPECT_FLOAT_EQ(SD_global->quality, 0.5f);
    // RootObj, Root, its KameraBase, A, A's ring: 12 points at 0.5 give 7.
    cro_object* obj = SD_global->rootBase;
    for (int depth = 0; depth < 5; ++depth) {
        ASSERT_GE(obj->child_count, 1) << depth;
        obj = obj->children[obj->child_count - 1].child;
    }
    EXPECT_STREQ(obj->path, "Base|AG|GFX|CM|Points|Tube|SimpleT2");
    EXPECT_EQ(PointsRing(obj)->count, 7);
}
