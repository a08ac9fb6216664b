/*
 * Checks the OBJ and MTL statement reader one call at a time: Obj_keyword_code maps a line's
 * leading word to a statement code, and Obj_statement_parse reads the rest of the line for that
 * code into an ObjStatement, filling numbers, face corners or a name and recording the line
 * number. Each test reuses one statement for all its cases, so later cases also show that a parse
 * clears what the earlier one left behind.
 */
#include "runtime/obj_statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {


// Owns one statement for a whole test; every case parses into the same storage, and the destructor
// hands it to Obj_statement_free once, after all cases.
struct StatementGuard {
    ObjStatement st{};
    ~StatementGuard() { Obj_statement_free(&st); }
};

// Matching is exact and case-sensitive: "KD" and "V" are unknown though "Kd" and "v" are known. g,
// o, s and mtllib are recognised only to be skipped, while l, d, map_Kd, vp, the empty word and a
// null pointer all give OBJ_UNKNOWN.
TEST(ObjStatement, KeywordsAreCaseSensitiveAndUnknownWordsAreUnknown)
{
    const struct {
        const char* word;
        int code;
    } cases[] = {
        {"v", OBJ_V},        {"vn", OBJ_VN},         {"vt", OBJ_VT},       {"f", OBJ_F},
        {"usemtl", OBJ_USEMTL}, {"newmtl", OBJ_NEWMTL}, {"usemap", OBJ_USEMAP}, {"g", OBJ_SKIP},
        {"o", OBJ_SKIP},     {"s", OBJ_SKIP},        {"mtllib", OBJ_SKIP}, {"Ka", MTL_KA},
        {"Kd", MTL_KD},      {"Ks", MTL_KS},         {"Ns", MTL_NS},       {"Ni", MTL_NI},
        {"illum", MTL_ILLUM}, {"l", OBJ_UNKNOWN},    {"d", OBJ_UNKNOWN},   {"map_Kd", OBJ_UNKNOWN},
        {"KD", OBJ_UNKNOWN}, {"V", OBJ_UNKNOWN},     {"", OBJ_UNKNOWN},    {"vp", OBJ_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Obj_keyword_code(c.word), c.code) << c.word;
    EXPECT_EQ(Obj_keyword_code(nullptr), OBJ_UNKNOWN);
}

// value_count counts every number read, so a w or a vertex colour gives 4 or 6 while only the
// first three values are checked. On a bad token the count stops at the numbers before it, e.g. "
// 1 x 3" gives 1. nan, inf and 1e999 are rejected, whereas 1e39, beyond float range, is accepted
// and stored near the float maximum 3.4e38.
TEST(ObjStatement, NumbersMissingValuesAreZeroAndExtrasIgnored)
{
    const struct {
        const char* text;
        int result;
        int count;
        float x, y, z;
    } cases[] = {
        {" 1 2 3", OBJ_PARSE_OK, 3, 1, 2, 3},
        {"\t-1.5\t+2e1  .25  ", OBJ_PARSE_OK, 3, -1.5f, 20, 0.25f},
        {" 0.5 0.25", OBJ_PARSE_OK, 2, 0.5f, 0.25f, 0},
        {" 7", OBJ_PARSE_OK, 1, 7, 0, 0},
        {"", OBJ_PARSE_OK, 0, 0, 0, 0},
        {" 1 2 3 1.0", OBJ_PARSE_OK, 4, 1, 2, 3},        // w
        {" 1 2 3 0.1 0.2 0.3", OBJ_PARSE_OK, 6, 1, 2, 3}, // vertex colour
        {" 1 2 # 3", OBJ_PARSE_OK, 2, 1, 2, 0},           // comment ends the line
        {" 1 2 3\r", OBJ_PARSE_OK, 3, 1, 2, 3},
        {" 1 x 3", OBJ_PARSE_BAD_NUMBER, 1, 1, 0, 0},
        {" 1 nan 3", OBJ_PARSE_BAD_NUMBER, 1, 1, 0, 0},
        {" inf", OBJ_PARSE_BAD_NUMBER, 0, 0, 0, 0},
        {" 1e999", OBJ_PARSE_BAD_NUMBER, 0, 0, 0, 0},
        {" 1.5.5", OBJ_PARSE_BAD_NUMBER, 0, 0, 0, 0},
        {" +", OBJ_PARSE_BAD_NUMBER, 0, 0, 0, 0},
        {" 1e39", OBJ_PARSE_OK, 1, 3.4e38f, 0, 0},
    };
    // One guard serves every case, so " 7" parsed right after " 0.5 0.25" proves the parser zeroes
    // y and z instead of keeping the old 0.25.
    StatementGuard g;
    for (const auto& c : cases) {
        EXPECT_EQ(Obj_statement_parse(&g.st, OBJ_V, c.text, 4), c.result) << c.text;
        EXPECT_EQ(g.st.value_count, c.count) << c.text;
        EXPECT_FLOAT_EQ(g.st.values[0], c.x) << c.text;
        EXPECT_FLOAT_EQ(g.st.values[1], c.y) << c.text;
        EXPECT_FLOAT_EQ(g.st.values[2], c.z) << c.text;
        // The line number is the one passed in, 4, and is recorded for failing parses too.
        EXPECT_EQ(g.st.line, 4);
    }
}

// Corners keep indices as written, negative relative ones included, and use 0 for a missing
// texcoord or normal, so "1//" and "1/2/" are accepted. Fewer than three corners give FEW_CORNERS;
// a 0 index, a fourth part, a decimal, a value beyond int range or a leading slash gives
// BAD_CORNER.
TEST(ObjStatement, FaceCornersInAllFourForms)
{
    const struct {
        const char* text;
        int result;
        std::vector<ObjCorner> corners;
    } cases[] = {
        {" 1 2 3", OBJ_PARSE_OK, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
        {" 1/4 2/5 3/6", OBJ_PARSE_OK, {{1, 4, 0}, {2, 5, 0}, {3, 6, 0}}},
        {" 1//3 2//4 3//5", OBJ_PARSE_OK, {{1, 0, 3}, {2, 0, 4}, {3, 0, 5}}},
        {" 1/2/3 4/5/6 7/8/9 10/11/12",
         OBJ_PARSE_OK,
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}},
        {" -3/-3/-1 -2/-2/-1 -1/-1/-1", OBJ_PARSE_OK, {{-3, -3, -1}, {-2, -2, -1}, {-1, -1, -1}}},
        {"\t1\t2\t3\t# tri", OBJ_PARSE_OK, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
        {" 1// 2// 3//", OBJ_PARSE_OK, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}}, // the slice writer's form
        {" 1/2/ 2/3/ 3/4/", OBJ_PARSE_OK, {{1, 2, 0}, {2, 3, 0}, {3, 4, 0}}},
        {" 1 2", OBJ_PARSE_FEW_CORNERS, {}},
        {"", OBJ_PARSE_FEW_CORNERS, {}},
        {" 1 2 x", OBJ_PARSE_BAD_CORNER, {}},
        {" 1 0 3", OBJ_PARSE_BAD_CORNER, {}},
        {" 1/0/1 2 3", OBJ_PARSE_BAD_CORNER, {}},
        {" 1/2/3/4 2 3", OBJ_PARSE_BAD_CORNER, {}},
        {" 1.5 2 3", OBJ_PARSE_BAD_CORNER, {}},
        {" 1 2 99999999999", OBJ_PARSE_BAD_CORNER, {}},
        {" 1 2 /3", OBJ_PARSE_BAD_CORNER, {}},
    };
    StatementGuard g;
    for (const auto& c : cases) {
        // ASSERT stops the test on a wrong result before any corner is indexed; failing cases
        // check no corners.
        ASSERT_EQ(Obj_statement_parse(&g.st, OBJ_F, c.text, 1), c.result) << c.text;
        if (c.result != OBJ_PARSE_OK)
            continue;
        ASSERT_EQ(g.st.corner_count, static_cast<int>(c.corners.size())) << c.text;
        for (size_t i = 0; i < c.corners.size(); ++i) {
            EXPECT_EQ(g.st.corners[i].vertex, c.corners[i].vertex) << c.text << " corner " << i;
            EXPECT_EQ(g.st.corners[i].texcoord, c.corners[i].texcoord) << c.text << " corner " << i;
            EXPECT_EQ(g.st.corners[i].normal, c.corners[i].normal) << c.text << " corner " << i;
        }
    }
}

TEST(ObjStatement, LongFacesGrowTheCornerArray)
{
    std::string text;
    for (int i = 1; i <= 1000; ++i)
        text += " " + std::to_string(i);
    StatementGuard g;
    // A thousand corners push the corner array well past a small starting size; corner 999 must
    // hold vertex 1000.
    ASSERT_EQ(Obj_statement_parse(&g.st, OBJ_F, text.c_str(), 1), OBJ_PARSE_OK);
    ASSERT_EQ(g.st.corner_count, 1000);
    EXPECT_EQ(g.st.corners[999].vertex, 1000);
}

// An unquoted name runs to whitespace, so '#' inside it (mat#1) is kept while '#' after a space
// starts a comment; a quoted name may hold spaces, and an unterminated quote takes the rest of the
// line.
TEST(ObjStatement, NamesAreATokenOrAQuotedString)
{
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {" Material.001", "Material.001"},
        {"  bark\t# comment", "bark"},
        {" \"leaf green\" rest", "leaf green"},
        {" \"unterminated", "unterminated"},
        {" mat#1", "mat#1"},
        {"", ""},
    };
    StatementGuard g;
    for (const auto& c : cases) {
        EXPECT_EQ(Obj_statement_parse(&g.st, OBJ_USEMTL, c.text, 1), OBJ_PARSE_OK);
        EXPECT_STREQ(g.st.name, c.name);
    }
    std::string longname = " " + std::string(500, 'n');
    Obj_statement_parse(&g.st, OBJ_NEWMTL, longname.c_str(), 1);
    // A 500-character name is cut to its first 199 characters; only the stored name is checked
    // here, not the return value.
    EXPECT_EQ(std::string(g.st.name), std::string(199, 'n'));
}

} // namespace
