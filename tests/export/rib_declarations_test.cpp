// Declarations and parameter lists of the RIB client: the declaration
// syntax, RiDeclare and its error, the standard map and its life across
// contexts, inline declarations, how many values each parameter writes and
// the ASCII spacing, the variadic limit; every file read back in both
// encodings.
#include "export/rib.h"
#include "tests/export/rib_check.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace export_test;

namespace {

// Adds nothing to RibFixture; every declaration test below runs with that fixture's setup and
// teardown.
class RibDeclarations : public RibFixture {};

// One declaration string and the parse it should give; storage, type and count are only compared
// for rows marked valid, so invalid rows carry zeros.
struct ParseCase {
    const char* text;
    bool valid;
    RtInt storage, type, count;
};

TEST_F(RibDeclarations, DeclarationSyntax)
{
    // Rows show the rules: a missing class means uniform and a missing bracket means count 1;
    // words after the type are ignored; tabs may sit inside the brackets but a blank may not;
    // trailing letters after the digits are dropped ("matrix[2x]" gives 2); zero, negative, empty
    // or non-numeric counts are rejected; type names are case-sensitive; a leading blank, a class
    // alone, an empty string and a null pointer all fail.
    const std::vector<ParseCase> cases = {
        {"uniform float[3]", true, RIB_UNIFORM, RIB_FLOAT, 3},
        {"float", true, RIB_UNIFORM, RIB_FLOAT, 1},
        {"varying float [3]", true, RIB_VARYING, RIB_FLOAT, 1}, // the blank ends the type
        {"vertex point", true, RIB_VERTEX, RIB_POINT, 1},
        {"facevarying normal[2]", true, RIB_FACEVARYING, RIB_NORMAL, 2},
        {"constant string", true, RIB_CONSTANT, RIB_STRING, 1},
        {"color", true, RIB_UNIFORM, RIB_COLOR, 1},
        {"varying   hpoint  extra words", true, RIB_VARYING, RIB_HPOINT, 1},
        {"integer[\t12\t]", true, RIB_UNIFORM, RIB_INTEGER, 12},
        {"integer[ 12 ]", false, 0, 0, 0}, // the blank ends the type part: "integer["
        {"matrix[2x]", true, RIB_UNIFORM, RIB_MATRIX, 2},
        {"float[0]", false, 0, 0, 0},
        {"float[-2]", false, 0, 0, 0},
        {"float[three]", false, 0, 0, 0},
        {"float[]", false, 0, 0, 0},
        {"real", false, 0, 0, 0},
        {"Float", false, 0, 0, 0},
        {" float", false, 0, 0, 0},
        {"uniform", false, 0, 0, 0},
        {"varying real", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {nullptr, false, 0, 0, 0},
    };
    // The fields are checked only when the parse and the row agree on success, so a wrongly
    // accepted invalid row fails once instead of also failing on zeros; a null text is printed as
    // "(null)" because streaming a null char pointer is not allowed.
    for (const ParseCase& k : cases) {
        RibDeclaration d;
        const int ok = RibDeclaration_parse(k.text, &d);
        EXPECT_EQ(ok != 0, k.valid) << (k.text ? k.text : "(null)");
        if (ok && k.valid) {
            EXPECT_EQ(d.storage, k.storage) << k.text;
            EXPECT_EQ(d.type, k.type) << k.text;
            EXPECT_EQ(d.count, k.count) << k.text;
        }
    }
    RibDeclaration d;
    // An overflowing count is clamped to the largest int rather than rejected.
    ASSERT_TRUE(RibDeclaration_parse("float[99999999999999]", &d)); // stops at the largest count
    EXPECT_EQ(d.count, 2147483647);
}

TEST_F(RibDeclarations, DeclareWritesTheRequestOrReportsAndWritesNothing)
{
    // The body is run to produce both the ASCII and the binary file of the pair, so every
    // expectation inside it is checked once per encoding.
    const RibPair pair = rib_both([](const char* path) {
        RiBegin(path);
        // A successful declaration returns the name it was given.
        EXPECT_STREQ(RiDeclare("knots", "uniform float[3]"), "knots");
        // Stderr is captured so that the whole error text of the five rejected declarations can be
        // compared at once.
        testing::internal::CaptureStderr();
        for (const char* bad : {"float[0]", "float[-2]", "float[abc]", "real", " float"})
            EXPECT_EQ(RiDeclare("bad", bad), nullptr) << bad;
        const std::string err = testing::internal::GetCapturedStderr();
        std::string expected;
        // Each rejection prints one identical line, code 47 at severity 2, and RiLastError keeps
        // that code afterwards.
        for (int i = 0; i < 5; ++i)
            expected += "RIB Error (code: 47, severity: 2): Declaration Error\n";
        EXPECT_EQ(err, expected);
        EXPECT_EQ(RiLastError, 47);
        // A rejected declaration leaves no entry under its name.
        EXPECT_EQ(RibDeclaration_find("bad"), nullptr);
        RiEnd();
    });
    // Only the accepted Declare reaches the file; the five rejected calls write nothing.
    EXPECT_EQ(after_ascii_header(pair.ascii), "\nDeclare \"knots\" \"uniform float[3]\"");
}

TEST_F(RibDeclarations, LaterDeclarationsWinUntilTheNextOutermostBegin)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::string outer = dir + "/outer.rib", inner = dir + "/inner.rib";
    RiBegin(outer.c_str());
    // Right after the outermost begin, the standard map already holds Cs as a varying color.
    const RibDeclaration* cs = RibDeclaration_find("Cs");
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->storage, RIB_VARYING);
    EXPECT_EQ(cs->type, RIB_COLOR);
    // A standard name can be redeclared, and a second declaration of the same name replaces the
    // first.
    RiDeclare("Cs", "uniform float");
    RiDeclare("mine", "float");
    RiDeclare("mine", "vertex color[2]");
    // The nested RiBegin makes a new context current, so the outer one is saved here and restored
    // before its RiEnd closes the outer file.
    RibContext* saved = RiGetContext();
    RiBegin(inner.c_str()); // nested: the map stays
    EXPECT_EQ(RibDeclaration_find("Cs")->type, RIB_FLOAT);
    EXPECT_EQ(RibDeclaration_find("mine")->type, RIB_COLOR);
    EXPECT_EQ(RibDeclaration_find("mine")->count, 2);
    RiEnd();
    RiContext(saved);
    RiEnd();
    // Ending the outermost context does not reset the map; the redeclared Cs is still a float.
    EXPECT_EQ(RibDeclaration_find("Cs")->type, RIB_FLOAT); // until the next outermost begin
    // A new outermost begin restores the standard Cs and drops every name declared in the earlier
    // context.
    RiBegin(outer.c_str());
    EXPECT_EQ(RibDeclaration_find("Cs")->type, RIB_COLOR);
    EXPECT_EQ(RibDeclaration_find("mine"), nullptr);
    RiEnd();
}

TEST_F(RibDeclarations, StandardDeclarations)
{
    struct Standard {
        const char* name;
        RtInt storage, type, count;
    };
    // A sample of the standard map across all four classes and several types; only "st" has a
    // count above 1, and "Ps" is checked to be absent.
    const std::vector<Standard> table = {
        {"fov", RIB_UNIFORM, RIB_FLOAT, 1},        {"amplitude", RIB_UNIFORM, RIB_FLOAT, 1},
        {"lightcolor", RIB_UNIFORM, RIB_COLOR, 1}, {"background", RIB_UNIFORM, RIB_COLOR, 1},
        {"from", RIB_UNIFORM, RIB_POINT, 1},       {"depthfilter", RIB_UNIFORM, RIB_STRING, 1},
        {"shadinggroup", RIB_UNIFORM, RIB_STRING, 1}, {"jitter", RIB_UNIFORM, RIB_INTEGER, 1},
        {"Np", RIB_UNIFORM, RIB_NORMAL, 1},        {"P", RIB_VERTEX, RIB_POINT, 1},
        {"Pz", RIB_VERTEX, RIB_FLOAT, 1},          {"Pw", RIB_VERTEX, RIB_HPOINT, 1},
        {"N", RIB_VERTEX, RIB_NORMAL, 1},          {"Os", RIB_VARYING, RIB_COLOR, 1},
        {"width", RIB_VARYING, RIB_FLOAT, 1},      {"st", RIB_VARYING, RIB_FLOAT, 2},
        {"constantwidth", RIB_CONSTANT, RIB_FLOAT, 1},
    };
    const std::string dir = sylvo_test::scratch_dir();
    RiBegin((dir + "/s.rib").c_str());
    for (const Standard& k : table) {
        const RibDeclaration* d = RibDeclaration_find(k.name);
        ASSERT_NE(d, nullptr) << k.name;
        EXPECT_EQ(d->storage, k.storage) << k.name;
        EXPECT_EQ(d->type, k.type) << k.name;
        EXPECT_EQ(d->count, k.count) << k.name;
    }
    EXPECT_EQ(RibDeclaration_find("Ps"), nullptr);
    RiEnd();
}

// The four class counts are passed as the uniform, varying, vertex and facevarying element counts
// of writeParameterList, and the label alone chooses the value array.
struct ListCase {
    const char* label;
    RtToken token;
    RtInt uniform, varying, vertex, facevarying;
    const char* ascii; // what the pair writes after the request name
};

// Thirty-two floats cover the largest case, a matrix of sixteen; the first nine form three
// distinct points, and 0.5 and 0.25 show that the matrix values are written unrounded.
const RtFloat kFloats[32] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5f, 0.25f, 2, 3,  4,  5,  6,
                             7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
const RtInt kInts[] = {1, -2, 300};
// The strings hold a blank and double quotes so that the ASCII quoting and backslash escaping are
// exercised.
const RtString kStrings[] = {"a", "b c", "\"q\""};

// Chooses the value array by label: a label containing "integer" gets kInts, one containing
// "string" gets kStrings, and any other label gets kFloats.
RtPointer values_for(const char* label)
{
    const std::string l = label;
    if (l.find("integer") != std::string::npos)
        return kInts;
    if (l.find("string") != std::string::npos)
        return kStrings;
    return kFloats;
}

TEST_F(RibDeclarations, ParameterValuesAreSizedByClassTypeAndCount)
{
    // Worked sizes: P is a vertex point, so vertex 3 writes 3 × 3 = 9 floats; st is a varying
    // float[2], so varying 4 writes 4 × 2 = 8; Pw at vertex 2 writes two hpoints of four. A double
    // blank separates elements and a single blank separates the parts of one point or color.
    // Constant always writes one element; an inline declaration overrides the standard P and
    // writes one float; an unknown word or an undeclared name drops the whole pair; a zero or
    // negative count writes the token alone.
    const std::vector<ListCase> cases = {
        {"P of three vertices", RI_P, 1, 3, 3, 3, " \"P\" [0 0 0  1 0 0  0 1 0]"},
        {"vertex count 0 writes the token only", RI_P, 1, 4, 0, 0, " \"P\""},
        {"st with four varying", RI_ST, 1, 4, 9, 9, " \"st\" [0  0  0  1  0  0  0  1]"},
        {"Pw of two vertices", RI_PW, 1, 9, 2, 9, " \"Pw\" [0 0 0 1  0 0 0 1]"},
        {"constant writes one element", "constantwidth", 0, 0, 0, 0, " \"constantwidth\" [0]"},
        {"inline uniform color", "color ambientcolor", 1, 5, 5, 5, " \"color ambientcolor\" [0 0 0]"},
        {"inline varying color", "varying color Cs2", 1, 2, 5, 5, " \"varying color Cs2\" [0 0 0  1 0 0]"},
        {"inline facevarying", "facevarying float f", 1, 1, 1, 3, " \"facevarying float f\" [0  0  0]"},
        {"inline float array", "uniform float[2] pair", 2, 1, 1, 1, " \"uniform float[2] pair\" [0  0  0  1]"},
        {"inline matrix", "matrix m", 1, 1, 1, 1, " \"matrix m\" [0 0 0 1 0 0 0 1 0 0.5 0.25 2 3 4 5 6]"},
        {"integer jitter", "jitter", 1, 1, 1, 1, " \"jitter\" [1]"},
        {"inline integer array", "uniform integer[3] ids", 1, 1, 1, 1, " \"uniform integer[3] ids\" [1  -2  300]"},
        {"string name", "name", 1, 1, 1, 1, " \"name\" [\"a\"]"},
        {"inline string array", "string[3] names", 1, 1, 1, 1,
         " \"string[3] names\" [\"a\"  \"b c\"  \"\\\"q\\\"\"]"},
        {"inline declaration of a standard name", "uniform float P", 1, 3, 3, 3, " \"uniform float P\" [0]"},
        {"unknown word before a name", "bogus Cs", 1, 1, 1, 1, ""},
        {"undeclared name", "whatever", 1, 1, 1, 1, ""},
        {"class count below 0", "Cs", 1, -3, 1, 1, " \"Cs\""},
    };
    for (const ListCase& k : cases) {
        testing::internal::CaptureStderr();
        const RibPair pair = rib_both([&](const char* path) {
            RiBegin(path);
            RibContext* c = RiGetContext();
            c->writeRequest("Polygon");
            const RtToken tokens[] = {k.token};
            const RtPointer values[] = {values_for(k.label)};
            c->writeParameterList(1, tokens, values, k.uniform, k.varying, k.vertex, k.facevarying);
            RiEnd();
        });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << k.label; // skipping is silent
        EXPECT_EQ(after_ascii_header(pair.ascii), std::string("\nPolygon") + k.ascii) << k.label;
    }
}

TEST_F(RibDeclarations, PairsFollowEachOtherInOrder)
{
    // One undeclared token between known ones is dropped, while the repeated P is written both
    // times.
    const RtFloat p[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const RtFloat cs[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const RibPair pair = rib_both([&](const char* path) {
        RiBegin(path);
        RibContext* c = RiGetContext();
        c->writeRequest("Polygon");
        const RtToken tokens[] = {RI_P, "unknown", RI_CS, RI_P};
        const RtPointer values[] = {p, p, cs, p};
        c->writeParameterList(4, tokens, values, 1, 3, 3, 3);
        RiEnd();
    });
    EXPECT_EQ(after_ascii_header(pair.ascii),
              "\nPolygon \"P\" [0 0 0  1 0 0  0 1 0] \"Cs\" [1 0 0  0 1 0  0 0 1] \"P\" [0 0 0  1 0 0  0 1 0]");
    // Binary: each token text is defined once and then referred to.
    const std::string p_definition("\316\0\0\221P", 5);
    // Asserted first so that the next comparison cannot pass on two missing finds; equal first and
    // last positions mean the definition bytes occur exactly once even though P is written twice.
    ASSERT_NE(pair.binary.find(p_definition), std::string::npos);
    EXPECT_EQ(pair.binary.find(p_definition), pair.binary.rfind(p_definition));
}

// The sixty-fifth pair of a variadic form is not read.
TEST_F(RibDeclarations, VariadicFormsReadAtMostSixtyFourPairs)
{
    // The macros expand to 4 × 16 = 64 Ka pairs, so the Kd pair passed after them is the
    // sixty-fifth and is not written.
    const RtFloat a = 1, b = 2;
#define PAIR "Ka", &a
#define PAIRS4 PAIR, PAIR, PAIR, PAIR
#define PAIRS16 PAIRS4, PAIRS4, PAIRS4, PAIRS4
    const RibPair pair = rib_both([&](const char* path) {
        RiBegin(path);
        RiOption("user", PAIRS16, PAIRS16, PAIRS16, PAIRS16, "Kd", &b, RI_NULL);
        // Reading stops at the first null token, so the Ka pair passed after it never reaches the
        // file.
        RiOption("user", "Kd", &b, RI_NULL, "Ka", &a, RI_NULL); // stops at the first null token
        RiEnd();
    });
#undef PAIRS16
#undef PAIRS4
#undef PAIR
    // The expected text is sixty-four Ka pairs and no Kd on the first Option, then a second Option
    // carrying only Kd.
    std::string expected = "\nOption \"user\"";
    for (int i = 0; i < 64; ++i)
        expected += " \"Ka\" [1]";
    expected += "\nOption \"user\" \"Kd\" [2]";
    EXPECT_EQ(after_ascii_header(pair.ascii), expected);
}

} // namespace
