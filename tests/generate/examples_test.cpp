// The example models as the program shows them: the graph of
// examples/simple.svr against a dump worked out by hand from the file, every
// example (models and animations) rebuilt a hundred times in a row, the
// imported mesh of import.svr and the Instances of instance.svr.
#include "distributor_support.h"
#include "generate_fixture.h"

#include "model/unit.h"
#include "runtime/mesh_import.h"
#include "tests/support/loaded_example.h"
#include "tests/support/paths.h"
#include "view/view_record.h"

#include <filesystem>
#include <memory>
#include <sstream>

using namespace sylvo_test;

namespace {

// A model or an animation read from a file made current for one test.
class ExampleTest : public GenerateTest {
protected:
    SD_Scene* load(const std::string& relative)
    {
        example.reset();
        example = std::make_unique<LoadedExample>(source_path(relative));
        return example->scene();
    }
    void TearDown() override
    {
        example.reset();
        GenerateTest::TearDown();
    }
    std::unique_ptr<LoadedExample> example;
};

// The dump lines of the node objects and the classes between them.
std::string node_lines(const std::string& dump)
{
    std::istringstream in(dump);
    std::string out, line;
    while (std::getline(in, line))
        if (line.find("|SD|") != std::string::npos || line.find("Base|RootObj") != std::string::npos ||
            line.find("Base|KameraBase") != std::string::npos)
            out += line + "\n";
    return out;
}

std::string node(const char* path, const char* matrix)
{
    return std::string("        Base|AG|GFX|Cull|SD|") + path + " v1 f8 m " + matrix + "\n";
}

constexpr const char* kI = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
// A quarter turn about x (the runtime's rows (1,0,0), (0,c,-s), (0,s,c)),
// then the translation.
std::string turned(const char* t)
{
    return std::string("1 0 0 0 0 0 -1 0 0 1 0 0 ") + t + " 1";
}
std::string moved(const char* t)
{
    return std::string("1 0 0 0 0 1 0 0 0 0 1 0 ") + t + " 1";
}

} // namespace

TEST_F(ExampleTest, SimpleGivesTheGraphWorkedOutFromTheFile)
{
    ASSERT_NE(load("examples/simple.svr"), nullptr);
    frame();
    const std::string expected =
        std::string("Base|RootObj v- f0 m ") + kI + "\n" + "  Base|AG|GFX|Cull|SD|SDKamera v1 f8 m " + kI + "\n" +
        "    Base|KameraBase v- f0 m " + kI + "\n" +
        // kinds: a turn of 0.1 about z.
        "      Base|AG|GFX|Cull|SD|Simple v1 f8 m 0.995 -0.09983 0 0 0.09983 0.995 0 0 0 0 1 0 0 0 0 1\n" +
        node("Simple", kI) + node("Simple", moved("3 0 0").c_str()) +
        node("Simple", "1.5 0 0 0 0 1 0 0 0 0 0.5 0 6 0 0 1") + node("Simple", moved("9 0 0").c_str()) +
        node("Simple", turned("12 0 0").c_str()) + node("Simple", moved("0 0 3").c_str()) +
        node("Simple", turned("3 0 3").c_str()) + node("SimpleT", turned("6 0 3").c_str()) +
        node("SimpleA", moved("9 0 3").c_str()) + node("Simple", moved("12 0 3").c_str()) +
        node("Simple", moved("0 0 6").c_str()) + node("Simple", moved("3 0 6").c_str()) +
        node("Simple", moved("6 0 6").c_str()) + node("Simple", moved("9 0 6").c_str()) +
        node("Simple", moved("12 0 6").c_str()) + node("Simple", moved("0 0 9").c_str()) +
        node("Simple", moved("3 0 9").c_str()) + node("Simple", moved("6 0 9").c_str()) +
        node("Simple", moved("9 0 9").c_str());
    const std::string first = graph_dump_all();
    EXPECT_EQ(node_lines(first), expected);

    // Below every node object its primitive: the node class of its kind, or
    // for Tube and Area the ring or line of the Simple kind.
    const char* primitives[] = {"Base|SSquare",
                                "Base|SCircle",
                                "Base|SBox",
                                "Base|SSphere",
                                "Base|STorus",
                                "Base|SCylinder",
                                "Base|SCone",
                                "Base|AG|GFX|CM|Points|Tube|SimpleT2",
                                "Base|AG|GFX|CM|Points|Area|SimpleA2",
                                "Base|AG|GFX|Attractor|SAttractor",
                                "Base|AG|GFX|MMBall|SMeshBall",
                                "Base|SBrush",
                                "Base|SMapSphere",
                                "Base|SSimpleBox",
                                "Base|SSimpleCircle",
                                "Base|SOpenBox",
                                "Base|SSquareDiscMorph",
                                "Base|STriangle1",
                                "Base|STriangle2"};
    cro_object* kinds = SD_global->rootBase->children[0].child->children[0].child->children[0].child->children[0].child;
    ASSERT_EQ(kinds->child_count, 19);
    for (int i = 0; i < 19; ++i) {
        cro_object* n = kinds->children[i].child;
        ASSERT_GE(n->child_count, 1) << i;
        EXPECT_STREQ(n->children[0].child->path, primitives[i]) << i;
    }
    // The file's background reaches the view.
    EXPECT_EQ(ViewGetBackgroundColor(SD_global->view), 20u | 30u << 8 | 40u << 16 | 255u << 24);

    frame();
    EXPECT_EQ(graph_dump_all(), first) << "two rebuilds dump alike";
}

TEST_F(ExampleTest, EveryExampleRebuildsAHundredTimes)
{
    std::vector<std::string> files;
    for (const std::string& path : example_files())
        files.push_back("examples/" + std::filesystem::path(path).filename().string());
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        ASSERT_NE(load(f), nullptr);
        frame();
        const std::string first = graph_dump_all();
        EXPECT_NE(first, "");
        for (int i = 0; i < 100; ++i)
            frame();
        EXPECT_EQ(graph_dump_all(), first);
    }
}

TEST_F(ExampleTest, ImportShowsThePotItNamesWithTheStemOnIt)
{
    ASSERT_NE(load("examples/import.svr"), nullptr);
    frame();
    auto imports = objects_of(rootBase(), "Base|AG|GFX|Import|ImportBase");
    ASSERT_EQ(imports.size(), 1u);
    // pot.obj beside the model: 8 side quads, 8 rim quads and two octagons.
    EXPECT_EQ(Import_face_count(reinterpret_cast<ImportObject*>(imports[0])), 16 * 2 + 2 * 6);
    // The stem grows below the import object.
    EXPECT_FALSE(objects_of(imports[0], "Base|AG|GFX|CM|Points|Tube|HornSegT").empty());
}

TEST_F(ExampleTest, InstancesBuildTheFlowerEntityOnEveryStem)
{
    ASSERT_NE(load("examples/instance.svr"), nullptr);
    ASSERT_NE(SD_unit_find_entity(SD_global->unit, "flower"), nullptr);
    frame();
    auto instances = objects_of(rootBase(), "Base|Entity|InstanceBase");
    ASSERT_EQ(instances.size(), 5u);
    for (cro_object* i : instances) {
        // The flower entity's Root children: the Hydra of petals and its heart.
        EXPECT_EQ(objects_of(i, "Base|AG|GFX|Cull|SD|Hydra").size(), 1u);
        EXPECT_EQ(objects_of(i, "Base|SSphere").size(), 7u);
    }
}
