// The example models as the program shows them: the graph of
// examples/simple.svr against a dump worked out by hand from the file, and
// every example rebuilt a hundred times in a row.
#include "generate_fixture.h"

#include "files/model_file.h"
#include "tests/support/paths.h"
#include "view/view_record.h"

#include <filesystem>
#include <sstream>

using namespace sylvo_test;

namespace {

// A model read from a file made current for one test; the fixture's own
// scene comes back afterwards.
class ExampleTest : public GenerateTest {
protected:
    SD_Scene* load(const std::string& relative)
    {
        file_scene = model_read_file(source_path(relative).c_str());
        if (file_scene)
            SD_set_scene(file_scene);
        return file_scene;
    }
    void TearDown() override
    {
        SD_set_scene(scene);
        frame();
        SD_scene_free(file_scene);
        GenerateTest::TearDown();
    }
    SD_Scene* file_scene = nullptr;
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
    for (const auto& e : std::filesystem::directory_iterator(source_path("examples")))
        if (e.path().extension() == ".svr")
            files.push_back("examples/" + e.path().filename().string());
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        SD_set_scene(scene);
        SD_scene_free(file_scene);
        ASSERT_NE(load(f), nullptr);
        frame();
        const std::string first = graph_dump_all();
        EXPECT_NE(first, "");
        for (int i = 0; i < 100; ++i)
            frame();
        EXPECT_EQ(graph_dump_all(), first);
    }
}
