// Model files a user gets slightly wrong, converted as a user converts them
// (`sylvo -obj` without a display): the program ends with the exit code the
// file deserves, says what was wrong with the line or the node, exports the
// rest of the model, and the OBJ holds only finite numbers, which assimp
// reads back.
#include "fuzz/model_export_harness.h"
#include "tests/support/assimp_info.h"
#include "tests/support/paths.h"
#include "tests/support/program_run.h"

#include <QString>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A model of a Root camera over a box named "rest" and whatever the case
// adds: more children of Root and more Struct blocks.
std::string model_text(const std::string& children, const std::string& structs)
{
    return "Version 0.93\nModel {\nStruct {\nName \"Root\"\nChildren {\n  \"rest\"\n" + children +
           "}\nCamera {\n}\n}\nStruct {\nName \"rest\"\nPrimitive {\nType \"Box\"\n}\n}\n" + structs + "}\n";
}

std::string node(const std::string& name, const std::string& body)
{
    return "Struct {\nName \"" + name + "\"\n" + body + "}\n";
}

std::string child(const std::string& name)
{
    return "  \"" + name + "\"\n";
}

// A chain of n Square nodes, each the only child of the one before.
std::string chain(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        const std::string kids = i + 1 < n ? "Children {\n" + child("c" + std::to_string(i + 1)) + "}\n" : "";
        s += node("c" + std::to_string(i), kids + "Primitive {\nType \"Square\"\n}\n");
    }
    return s;
}

std::string revo(int knots)
{
    std::ostringstream points;
    for (int i = 0; i < knots; ++i)
        points << "1, 0, " << i * 0.001 << "\n";
    return node("vase", "Revo {\nShapeKnots {\nSize  " + std::to_string(knots) + "\n" + points.str() +
                            "}\n}\nPrimitive {\nType \"Tube\"\nPoints 3\n}\n");
}

std::string hydra(const std::string& number)
{
    return node("h", "Hydra {\nNumber { " + number + ", 1, 1e10 }\nScale 1, 1,\"id\", 0, 5\n}\nPrimitive {\nType "
                     "\"Box\"\n}\n");
}

struct Case {
    const char* name;
    std::string text;
    int exit_code;
    std::vector<std::string> said; // each somewhere in the program's output
    int faces_at_least;            // of the OBJ; -1: no OBJ is written
};

// Converts each case's file on its own and checks what the user sees.
void convert_cases(const std::vector<Case>& cases)
{
    namespace fs = std::filesystem;
    const std::string dir = sylvo_test::scratch_dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name + ".svr";
        std::ofstream(path) << c.text;
        const sylvo_test::ProgramRun r = sylvo_test::run_sylvo({"-obj", QString::fromStdString(path)}, false);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        for (const std::string& s : c.said)
            EXPECT_NE((r.out + r.err).find(s), std::string::npos) << s << "\n" << r.out << r.err;
        const std::string obj = path + ".obj";
        if (c.faces_at_least < 0) {
            EXPECT_FALSE(fs::exists(obj));
            continue;
        }
        ASSERT_TRUE(fs::exists(obj));
        std::ifstream in(obj);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(model_export_fuzz_finite(text)) << "a number out of range in the OBJ";
        const int faces = sylvo_test::face_lines(obj);
        EXPECT_GE(faces, c.faces_at_least);
        if (faces > 0) {
            const sylvo_test::AssimpReport seen = sylvo_test::assimp_info(obj, {"-r"});
            ASSERT_TRUE(seen.ok) << seen.output;
            EXPECT_EQ(seen.faces, faces);
        }
        fs::remove(obj);
    }
}

constexpr int kBox = 12; // the faces of "rest"

} // namespace

TEST(ModelInput, ReadingFaultsAreToldWithTheirLine)
{
    const std::string root_hydra = "Version 0.93\nModel {\nStruct {\nName \"Root\"\nChildren {\n  \"rest\"\n}\n"
                                   "Hydra {\nScale 1, 1,\"id\", 0, 5\n}\n}\nStruct {\nName \"rest\"\nPrimitive {\nType \"Box\"\n}\n}\n}\n";
    const std::string root_simple = "Version 0.93\nModel {\nStruct {\nName \"Root\"\nChildren {\n  \"rest\"\n}\n"
                                    "}\nStruct {\nName \"rest\"\nPrimitive {\nType \"Box\"\n}\n}\n}\n";
    const std::vector<Case> cases = {
        {"root_hydra", root_hydra, 0, {"Line 3: Root is a Hydra, not a Camera"}, kBox},
        // A Simple "Root" is dropped by the reading rules: a camera takes
        // its place and nothing hangs below it.
        {"root_simple", root_simple, 0, {"no face written to "}, 0},
        {"missing_child", model_text(child("ghost"), ""), 0, {"Line 7: no node named ghost"}, kBox},
        {"duplicate", model_text("", node("rest", "Primitive {\nType \"Sphere\"\n}\n")), 0,
         {"Line 17: a node named rest comes earlier, this one is left out"}, kBox},
        {"no_name", model_text("", "Struct {\nPrimitive {\nType \"Sphere\"\n}\n}\n"), 0,
         {"Line 17: Struct without Name, read as Default"}, kBox},
        {"text_after", model_text("", "") + "}\nStruct {\n", 0, {"Line 18: text after the end ignored: }"}, kBox},
        {"size_unfilled", model_text("", node("vase", "Revo {\nShapeKnots {\nSize 1000000\n1, 0, 0\n2, 0, 1\n}\n}\n")),
         1, {"Line 21: Size 1000000, but 2 points !!!", "can't load "}, -1},
        {"huge_translation",
         model_text(child("far"), node("far", "Transform {\nTranslation 1e308, 0, 0\n}\nPrimitive {\nType \"Box\"\n}\n")),
         0, {"Line 21: number out of range, ignored !!!"}, 2 * kBox},
        {"long_scale",
         model_text(child("wide"), node("wide", "Transform {\nScale " + std::string(400, '9') +
                                                    ", 1, 1\n}\nPrimitive {\nType \"Box\"\n}\n")),
         0, {"Line 21: number out of range, ignored !!!"}, 2 * kBox},
    };
    convert_cases(cases);
}

TEST(ModelInput, CountsPastALimitAreRefusedForTheirNode)
{
    const std::string ring = "Primitive {\nType \"Tube\"\nPoints 1000000\n}\n";
    const std::vector<Case> cases = {
        {"hydra_million", model_text(child("h"), hydra("1000000")), 0,
         {"Hydra 'h': 1e+06 copies, more than 65535, not built !!!"}, kBox},
        {"hydra_2g", model_text(child("h"), hydra("2147483648")), 0,
         {"Hydra 'h': 2.14748e+09 copies, more than 65535, not built !!!"}, kBox},
        {"revo_100k", model_text(child("vase"), revo(100000)), 0, {}, kBox + 2 * 3 * 99999},
        // The second ring above the first: faces between rings in one place
        // would have no normal and be left out.
        {"ring_million",
         model_text(child("ring"), node("ring", "Children {\n" + child("ring2") + "}\n" + ring) +
                                       node("ring2", "Transform {\nTranslation 0, 0, 1\n}\n" + ring)),
         0, {"Line 25: Points 1e+06 is more than 32767, built with 32767 !!!"}, kBox + 2 * 32767},
        {"resolution_million",
         model_text(child("disc"), node("disc", "Primitive {\nType \"SimpleCircle\"\nResolution 1000000\n}\n")), 0,
         {"Line 22: Resolution 1e+06 is more than 994, built with 994 !!!"}, kBox + 994},
    };
    convert_cases(cases);
}

TEST(ModelInput, DeepHierarchiesBuildWhileTheStackLastsAndCyclesEnd)
{
    const std::vector<Case> cases = {
        {"chain_2000", model_text(child("c0"), chain(2000)), 0, {}, kBox + 2 * 2000},
        // One node nested 100,000 deep through its own Children: far more
        // than a stack holds, so the build stops with a message.
        {"nested_100000",
         model_text(child("self"), node("self", "Children {\n" + child("self") +
                                                    "}\nRecursion { 100000, 0, 200000 }\nPrimitive {\nType "
                                                    "\"Square\"\n}\n")),
         0, {"deep fill the stack, 'self' and its subtree not built !!!"}, kBox + 2},
        {"leafs_cycle",
         model_text(child("loop"), node("loop", "Children {\n" + child("loop") + "}\nLeafs {\n" + child("loop") +
                                                    "}\nPrimitive {\nType \"Square\"\n}\n")),
         0, {"SD::Rebuild(): nodes nested deeper than 400, 'loop' not built !!!"}, kBox + 2},
        {"overflow_in_generation",
         model_text(child("big"), node("big", "Children {\n" + child("bigger") +
                                                  "}\nTransform {\nScale 1e30, 1e30, 1e30\n}\n") +
                                      node("bigger", "Transform {\nScale 1e30, 1e30, 1e30\n}\nPrimitive {\nType "
                                                     "\"Box\"\n}\n")),
         0, {"12 triangles with a number out of range left out of the export !!!"}, kBox},
    };
    convert_cases(cases);
}
