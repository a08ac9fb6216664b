// Script components: the objects a program builds in manual mode through
// the script functions and in automatic mode through its own segment and
// child functions, and what a runaway or broken program leaves behind.
#include "generate/embedded_age.h"
#include "generate/script_object.h"
#include "generate_fixture.h"
#include "distributor_support.h"
#include "model/script_compile.h"
#include "model/script_eval.h"
#include "model/script_record.h"
#include "runtime/tube.h"
#include "tests/support/stdout_capture.h"

#include <cmath>

using namespace sylvo_test;

namespace {

// Paths of the built objects: Auto ones come from the node's own segment and child functions,
// Manual ones from script calls; kBox is the Script's Box primitive and kSimple the Sphere of a
// child node.
constexpr const char* kAutoChild = "Base|AG|GFX|EMB|AutoScriptChild";
constexpr const char* kSegT = "Base|AG|GFX|CM|Points|Tube|AutoScriptSegT";
constexpr const char* kSegC = "Base|AG|GFX|AutoScriptSegC";
constexpr const char* kManualSegC = "Base|AG|GFX|ManualScriptSegC";
constexpr const char* kManualChild = "Base|AG|GFX|EMB|ManualScriptChild";
constexpr const char* kComponent = "Base|AG|GFX|EMB|ManualScriptComponent";
constexpr const char* kBox = "Base|SBox";
constexpr const char* kSimple = "Base|AG|GFX|Cull|SD|Simple";

// Fixture whose helpers compile a Script node, build it while capturing both output streams, and
// read the child paths and ages of built objects.
class ScriptTest : public GenerateTest {
protected:
    // A Script node with the primitive, Number and program; the compiler's
    // messages go to *messages when asked for, else must be none.
    SD_Struct* script(const char* name, const char* primitive, float number, const char* text,
                      std::string* messages = nullptr)
    {
        SD_Struct* n = add(name, "Script");
        set_primitive(n, primitive);
        // First point value 6, which the tube chain test sees as 6 points per full ring.
        n->primitive->points[0].value = 6;
        auto* r = static_cast<SD_Script*>(n->type_record);
        r->number[0].value = number;
        // Setting the source must report 1 before the program is compiled.
        EXPECT_EQ(SD_script_set_source(r, text), 1);
        testing::internal::CaptureStderr();
        // Compile messages go to stderr, captured here. When messages is given the error return is
        // ignored and the text handed back for the caller to check; otherwise any error or any
        // printed text fails the test.
        const char* error = SD_script_rebuild(r);
        const std::string said = testing::internal::GetCapturedStderr();
        if (messages)
            *messages = said;
        else
            EXPECT_TRUE(error == nullptr && said.empty()) << text << ": " << said;
        return n;
    }

    // Builds n below the test parent; what it printed on either stream.
    std::string build(SD_Struct* n)
    {
        // Each build first removes the previous build's objects, so paths found afterwards belong
        // to this build only.
        cro_children_destroy(parent);
        testing::internal::CaptureStderr();
        std::string said;
        {
            // Stdout is read while its capture is still open; the returned text is stdout first,
            // then stderr, as in the "7 \n8 \n" of the manual segment test.
            StdoutCapture out;
            EXPECT_NE(rebuild(n), 0);
            said = out.text();
        }
        return said + testing::internal::GetCapturedStderr();
    }

    std::vector<cro_object*> all(const char* path) { return objects_of(parent, path); }

    static std::vector<std::string> child_paths(cro_object* obj)
    {
        std::vector<std::string> out;
        // Empty child slots are skipped.
        for (int i = 0; i < obj->child_count; ++i)
            if (cro_object* c = obj->children[i].child)
                out.push_back(c->path);
        return out;
    }

    static int age(cro_object* obj)
    {
        const EMB_Age* a = emb_age_record(obj);
        // Objects without an age record give −1, which no expected age uses.
        return a ? a->number : -1;
    }
};

} // namespace

TEST_F(ScriptTest, AutomaticWithoutSegmentFunctionBuildsOnlyTheChildren)
{
    add("Leaf");
    set_primitive(SD_scene_find_node(scene, "Leaf"), "Sphere");
    struct Case {
        const char* text;
        float number;
        int children;
    };
    // Without a segment function only children are built, one per whole unit of Number: 3 gives 3,
    // 2.7 gives 2 and 0.5 none.
    const Case cases[] = {
        {"(set a 1)", 3, 3},
        {"(defun child (translate 1 0 0))", 2.7f, 2},
        {"(set a 1)", 0.5f, 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SD_Struct* n = script(("S" + std::to_string(i++)).c_str(), "Box", c.number, c.text);
        SD_node_add_child(n, "Leaf");
        build(n);
        const auto children = all(kAutoChild);
        ASSERT_EQ(static_cast<int>(children.size()), c.children);
        for (int k = 0; k < c.children; ++k) {
            cro_object* child = children[static_cast<size_t>(k)];
            EXPECT_EQ(child->parent->path, std::string("Base|AG|GFX|ScriptBase"));
            // Children are numbered from 1 in build order.
            EXPECT_EQ(age(child), k + 1);
            // The node's primitive and its children at every child.
            EXPECT_EQ(child_paths(child), (std::vector<std::string>{kBox, kSimple}));
        }
        EXPECT_TRUE(all(kSegC).empty());
    }
    // The child function moves each child.
    SD_Struct* moved = SD_scene_find_node(scene, "S1");
    build(moved);
    for (cro_object* child : all(kAutoChild))
        EXPECT_FLOAT_EQ(child->matrix[12], 1);
}

TEST_F(ScriptTest, AutomaticTubeChainEndsInAFractionalTip)
{
    struct Case {
        float number;
        std::vector<int> rings;       // points per segment along the chain
        std::vector<int> child_ages;  // numbers of the children
    };
    // Number 3.5 gives three full rings of 6 points and a one-point tip, 3.0 two full rings and
    // the tip; the children's numbers start at 2, and there is one child fewer than there are
    // segments.
    const Case cases[] = {
        {3.5f, {6, 6, 6, 1}, {2, 3, 4}},
        {3.0f, {6, 6, 1}, {2, 3}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        SD_Struct* n = script(("T" + std::to_string(i++)).c_str(), "Tube", c.number,
                              "(defun segment (translate 0 0 1))");
        build(n);
        const auto segments = all(kSegT);
        ASSERT_EQ(segments.size(), c.rings.size());
        for (size_t k = 0; k < segments.size(); ++k) {
            EXPECT_EQ(PointsRing(segments[k])->count, c.rings[k]) << k;
            // Every segment is one step further along z.
            EXPECT_NEAR(world_of(segments[k]).z(), static_cast<double>(k + 1), 1e-5) << k;
            if (k > 0) {
                // Each segment hangs from the one before, a chain rather than siblings.
                EXPECT_EQ(segments[k]->parent, segments[k - 1]);
            }
        }
        std::vector<int> ages;
        for (cro_object* child : all(kAutoChild)) {
            ages.push_back(age(child));
            EXPECT_TRUE(child_paths(child).empty()) << "segment children carry no primitive";
        }
        EXPECT_EQ(ages, c.child_ages);
    }
}

TEST_F(ScriptTest, ManualSegmentBeyondNumberIsBuiltButRunsNothing)
{
    // Number 2 lets only the first two segment bodies run, so only 7 and 8 are printed, yet the
    // third segment object is still built and chained.
    SD_Struct* n = script("M", "Box", 2, "(segment (dump 7)) (segment (dump 8)) (segment (dump 9))");
    EXPECT_EQ(build(n), "7 \n8 \n");
    const auto segments = all(kManualSegC);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[1]->parent, segments[0]);
    EXPECT_EQ(segments[2]->parent, segments[1]);
    // Every segment, the one that ran nothing included, has a ManualCPrimitiv as first child.
    for (cro_object* s : segments)
        EXPECT_EQ(child_paths(s).front(), "Base|ManualCPrimitiv");
}

TEST_F(ScriptTest, PendingPrimitivTransformGoesToTheNextPrimitiveObject)
{
    struct Case {
        const char* what;
        const char* primitive;
        const char* text;
        const char* primitive_path; // where the scale shows
        float scale;
    };
    // A scale set by primitiv waits for the next primitive object: in manual mode the following
    // segment's, in automatic mode the primitive object of each segment or child, at the path
    // listed for each case.
    const Case cases[] = {
        {"manual compound", "Box", "(primitiv (scale 2 2 2)) (segment)", "Base|ManualCPrimitiv", 2},
        {"automatic segments", "Box", "(defun segment (primitiv (scale 3 3 3)))", "Base|AutoCPrimitiv", 3},
        {"automatic children", "Box", "(defun child (primitiv (scale 0.5 0.5 0.5)))", "Base|AutoCChildPrimitiv",
         0.5f},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SD_Struct* n = script(("P" + std::to_string(i++)).c_str(), c.primitive, 2, c.text);
        // build removes the previous case's objects, so the children checked after the loop are
        // those of the automatic children case.
        build(n);
        auto prims = all(c.primitive_path);
        ASSERT_FALSE(prims.empty());
        // The automatic base's first primitive comes before any segment ran.
        if (std::string(c.primitive_path) == "Base|AutoCPrimitiv") {
            EXPECT_FLOAT_EQ(prims.front()->matrix[0], 1);
            prims.erase(prims.begin());
        }
        for (cro_object* p : prims) {
            EXPECT_FLOAT_EQ(p->matrix[0], c.scale);
            // Each primitive object carries the Script's Box as its only child.
            EXPECT_EQ(child_paths(p), std::vector<std::string>{kBox});
        }
    }
    // Children that took a pending primitive build none themselves.
    for (cro_object* child : all(kAutoChild))
        EXPECT_EQ(child_paths(child), std::vector<std::string>{"Base|AutoCChildPrimitiv"});

    // A tube base has points: primitiv transforms them at once.
    SD_Struct* plain = script("Plain", "Tube", 2, "(segment)");
    SD_Struct* scaled = script("Scaled", "Tube", 2, "(primitiv (scale 2 2 2)) (segment)");
    // The plain tube is built first and its first ring point's x read before the next build
    // removes it.
    build(plain);
    const float x = PointsRing(all("Base|AG|GFX|CM|Points|Tube|ManualScriptBaseT")[0])->points[0].position[0];
    build(scaled);
    cro_object* base = all("Base|AG|GFX|CM|Points|Tube|ManualScriptBaseT")[0];
    // With a Tube primitive the scale goes into the base ring's points at once, doubling x, while
    // the segment's matrix keeps scale 1.
    EXPECT_FLOAT_EQ(PointsRing(base)->points[0].position[0], 2 * x);
    EXPECT_FLOAT_EQ(all("Base|AG|GFX|CM|Points|Tube|ManualScriptSegT")[0]->matrix[0], 1);
}

TEST_F(ScriptTest, ManualChildrenStartFromTheCallersContext)
{
    // The second child's body holds a segment call, which should put a segment below that child.
    SD_Struct* n = script("C", "Box", 3, "(child (translate 1 0 0)) (child (translate 2 0 0) (segment))");
    build(n);
    const auto children = all(kManualChild);
    ASSERT_EQ(children.size(), 2u);
    // Both children share one parent and sit at x 1 and 2, not 1 and 3, so the second starts from
    // the caller's context rather than from the first child's.
    EXPECT_EQ(children[0]->parent, children[1]->parent);
    EXPECT_FLOAT_EQ(children[0]->matrix[12], 1);
    EXPECT_FLOAT_EQ(children[1]->matrix[12], 2);
    EXPECT_EQ(age(children[0]), 1);
    EXPECT_EQ(age(children[1]), 2);
    // The segment called inside the second child hangs below it.
    const auto segments = all(kManualSegC);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0]->parent, children[1]);
}

TEST_F(ScriptTest, ComponentOfAMissingNodeBuildsOnlyTheScriptsPrimitive)
{
    add("Other");
    set_primitive(SD_scene_find_node(scene, "Other"), "Sphere");
    // nothere names no node in the scene; Other is the Sphere node added above.
    SD_Struct* n = script("K", "Box", 2, "(component nothere (translate 1 0 0)) (component Other)");
    // A component naming a missing node prints nothing.
    EXPECT_EQ(build(n), "");
    const auto components = all(kComponent);
    ASSERT_EQ(components.size(), 2u);
    // The missing node's component still gets the Script's Box and its translate; Other's gets the
    // Box followed by the Sphere as Simple.
    EXPECT_EQ(child_paths(components[0]), std::vector<std::string>{kBox});
    EXPECT_FLOAT_EQ(components[0]->matrix[12], 1);
    EXPECT_EQ(child_paths(components[1]), (std::vector<std::string>{kBox, kSimple}));
}

TEST_F(ScriptTest, RunawayAndBrokenProgramsEndTheirBuildWithAMessage)
{
    struct Case {
        const char* what;
        const char* text;
        const char* message;
        bool compiles;
        float number;
    };
    // The runaway cases must compile silently and are stopped during the build. The message is
    // searched in compile and build output together; the open form's is empty, which find always
    // locates, so that case checks only that one object is left.
    const Case cases[] = {
        {"endless loop", "(set a 0) (while 1 (set a (+ a 1)))", "Script stopped after", true, 3},
        {"endless loop in a function", "(defun segment (while 1 (set a 1)))", "Script stopped after", true, 3},
        {"endless children", "(while 1 (child))", "objects or", true, 3},
        {"endless nesting", "(defun grow (segment (grow))) (grow)", "levels, the rest not built !!!", true, 1000},
        {"unknown function", "(frobnicate 1)", "unknown command", false, 3},
        {"open form", "(segment (translate 0 0", "", false, 3},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string compiled;
        SD_Struct* n = script(("R" + std::to_string(i++)).c_str(), "Box", c.number, c.text, &compiled);
        if (c.compiles) {
            EXPECT_EQ(compiled, "");
        }
        const std::string said = build(n);
        EXPECT_NE((compiled + said).find(c.message), std::string::npos) << compiled << said;
        // Whatever stopped or broke the program, exactly one object is left under the parent.
        ASSERT_EQ(parent->child_count, 1);
    }
    // A run after a stopped one starts with a fresh count.
    SD_Struct* fine = script("Fine", "Box", 2, "(set a 0) (while (< a 10) (set a (+ a 1))) (dump a)");
    EXPECT_EQ(build(fine), "10 \n");
    EXPECT_EQ(SD_script_stopped(), 0);
}
