// The RIB output context: header lines, the binary encoding of requests,
// numbers, strings, tokens and arrays byte by byte, the ASCII text of the
// same values, indentation and blocks, nesting, and every sequence read
// back by the independent decoder in both encodings.
#include "export/rib.h"
#include "tests/export/rib_check.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace export_test;

namespace {

// RibFixture resets the client before and after every test, so settings such as format, precision
// and indentstep do not leak between tests.
class RibContextTest : public RibFixture {};

// This builds raw bytes from int values. Values above 127, given here in octal, keep their bit
// pattern in the char.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

// One context over `path` in which `body` writes through the encoders.
void with_context(const char* path, const std::function<void(RibContext*)>& body)
{
    // The body works on the context that RiBegin has just made current, and RiEnd closes it, so
    // the file is complete once this returns.
    RiBegin(path);
    body(RiGetContext());
    RiEnd();
}

TEST_F(RibContextTest, HeaderLinesWithoutNewlineAtTheEnd)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::string outer = dir + "/outer.rib", inner = dir + "/inner.rib";
    RiBegin(outer.c_str());
    RibContext* c = RiGetContext();
    ASSERT_NE(c, nullptr);
    // An outermost context is not nested. A begin made while one is open makes the new context
    // nested, and its header line gains Entity.
    EXPECT_FALSE(c->nested);
    RiBegin(inner.c_str());
    EXPECT_TRUE(RiGetContext()->nested);
    // RiEnd returns 1 when it ended a context and 0 when there was none.
    EXPECT_EQ(RiEnd(), 1);
    EXPECT_EQ(RiGetContext(), nullptr); // the caller restores the outer one
    RiContext(c);
    EXPECT_EQ(RiEnd(), 1);
    EXPECT_EQ(slurp(outer), "##RenderMan RIB-Structure 1.1\nversion 3.03");
    EXPECT_EQ(slurp(inner), "##RenderMan RIB-Structure 1.1 Entity\nversion 3.03");

    rib_format("binary");
    RiBegin(outer.c_str());
    RiEnd();
    // In binary, the header's version is followed by four bytes in place of the text 3.03.
    EXPECT_EQ(slurp(outer), "##RenderMan RIB-Structure 1.1\nversion" + bytes({0212, 003, 007, 0256}));
    EXPECT_EQ(RiEnd(), 0); // nothing to end
}

TEST_F(RibContextTest, NestedContextKeepsDeclarationsAndHandleCounters)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::string outer = dir + "/outer.rib", inner = dir + "/inner.rib";
    RibClientHandles() = {5, 7}; // an outermost begin starts both at 0
    RiBegin(outer.c_str());
    EXPECT_EQ(RibClientHandles().light, 0);
    EXPECT_EQ(RibClientHandles().object, 0);
    // Counters and declarations set in the outer file carry into the inner begin: 2 and 1 stay,
    // whereas the outermost begin reset 5 and 7 to 0.
    RibClientHandles() = {2, 1};
    ASSERT_NE(RiDeclare("knots", "varying float[4]"), nullptr);
    RibContext* saved = RiGetContext();
    RiBegin(inner.c_str());
    EXPECT_EQ(RibClientHandles().light, 2);
    EXPECT_EQ(RibClientHandles().object, 1);
    const RibDeclaration* d = RibDeclaration_find("knots");
    ASSERT_NE(d, nullptr);
    // The declared type varying float[4] gives the declaration a count of 4.
    EXPECT_EQ(d->count, 4);
    // The inner file has its own request codes and string tokens.
    EXPECT_TRUE(RiGetContext()->request_codes.empty());
    RiEnd();
    RiContext(saved);
    RiEnd();
}

TEST_F(RibContextTest, BinaryRequestIsDefinedOnceAndInvokedByCode)
{
    const RibPair pair = rib_both([](const char* path) {
        with_context(path, [](RibContext* c) {
            c->writeRequest("WorldBegin");
            c->writeRequest("WorldBegin");
            c->writeRequest("Identity");
        });
    });
    // Only the first use of a request carries its name. The second WorldBegin repeats just the two
    // bytes after it, and Identity, the second request seen, gets the number 1 where WorldBegin
    // had 0.
    EXPECT_EQ(after_binary_header(pair.binary),
              "\n" + bytes({0314, 0, 0232}) + "WorldBegin" + bytes({0246, 0}) + "\n" + bytes({0246, 0}) + "\n" +
                  bytes({0314, 1, 0230}) + "Identity" + bytes({0246, 1}));
    EXPECT_EQ(after_ascii_header(pair.ascii), "\nWorldBegin\nWorldBegin\nIdentity");
}

struct IntCase {
    RtInt value;
    std::string binary;
    const char* ascii;
};

TEST_F(RibContextTest, IntegersTakeTheSmallestWidth)
{
    // One signed byte holds -128 to 127, so 128 and -200 take two bytes (0x0080 and 0xff38) and
    // 32768 takes four (0x00008000). The lowest int is written as -2147483647 - 1 because the
    // literal 2147483648 is too large for int.
    const std::vector<IntCase> cases = {
        {127, bytes({0200, 0x7f}), " 127"},
        {128, bytes({0201, 0x00, 0x80}), " 128"},
        {32767, bytes({0201, 0x7f, 0xff}), " 32767"},
        {32768, bytes({0203, 0x00, 0x00, 0x80, 0x00}), " 32768"},
        {-1, bytes({0200, 0xff}), " -1"},
        {-128, bytes({0200, 0x80}), " -128"},
        {-200, bytes({0201, 0xff, 0x38}), " -200"},
        {-2147483647 - 1, bytes({0203, 0x80, 0, 0, 0}), " -2147483648"},
    };
    for (const IntCase& k : cases) {
        const RibPair pair = rib_both([&](const char* path) {
            with_context(path, [&](RibContext* c) {
                c->writeRequest("Sides");
                c->writeInt(k.value);
            });
        });
        // The request's first use is encoded as in the test above, before each integer's bytes.
        const std::string head = "\n" + bytes({0314, 0, 0225}) + "Sides" + bytes({0246, 0});
        EXPECT_EQ(after_binary_header(pair.binary), head + k.binary) << k.value;
        EXPECT_EQ(after_ascii_header(pair.ascii), std::string("\nSides") + k.ascii) << k.value;
    }
}

TEST_F(RibContextTest, StringLengthsAndTokens)
{
    const std::string s15(15, 'a'), s16(16, 'b'), s300(300, 'c');
    const RibPair pair = rib_both([&](const char* path) {
        with_context(path, [&](RibContext* c) {
            c->writeRequest("Surface");
            c->writeString(s15.c_str());
            c->writeString(s16.c_str());
            c->writeString(s300.c_str());
            c->writeString("");
            c->writeToken("P");
            c->writeToken("Cs");
            c->writeToken("P");
        });
    });
    // Strings of up to 15 characters carry their length in their first byte; a 16-character string
    // takes one length byte and a 300-character one takes two (300 = 0x012c); the empty string is
    // one byte. P becomes token 0 and Cs token 1, each defined with its name on first use, and the
    // repeated P is only its token's three bytes.
    const std::string expected = "\n" + bytes({0314, 0, 0227}) + "Surface" + bytes({0246, 0}) + bytes({0237}) +
                                 s15 + bytes({0240, 16}) + s16 + bytes({0241, 0x01, 0x2c}) + s300 + bytes({0220}) +
                                 bytes({0316, 0, 0, 0221}) + "P" + bytes({0320, 0, 0}) + bytes({0316, 0, 1, 0222}) +
                                 "Cs" + bytes({0320, 0, 1}) + bytes({0320, 0, 0});
    EXPECT_EQ(after_binary_header(pair.binary), expected);
    // In ASCII a token is written as a quoted string, just like a string.
    EXPECT_EQ(after_ascii_header(pair.ascii),
              "\nSurface \"" + s15 + "\" \"" + s16 + "\" \"" + s300 + "\" \"\" \"P\" \"Cs\" \"P\"");
}

TEST_F(RibContextTest, QuotesBackslashesAndNewlinesAreEscapedInAsciiOnly)
{
    const char* name = "a \"quoted\" C:\\dir\nnext";
    const RibPair pair = rib_both([&](const char* path) {
        with_context(path, [&](RibContext* c) {
            c->writeRequest("Surface");
            c->writeString(name);
            c->writeToken(name);
            const RtString list[] = {name, "plain"};
            c->writeStringArray(2, list);
        });
    });
    const std::string escaped = "\"a \\\"quoted\\\" C:\\\\dir\\nnext\"";
    EXPECT_EQ(after_ascii_header(pair.ascii),
              "\nSurface " + escaped + " " + escaped + " [" + escaped + " \"plain\"]");
    // Binary strings carry their length: the text goes in unchanged.
    EXPECT_NE(pair.binary.find(bytes({0240, static_cast<int>(std::strlen(name))}) + name), std::string::npos);
    // "version", "3.03", "Surface", then the string as the decoder read it.
    ASSERT_EQ(pair.tokens.size(), 9u);
    EXPECT_EQ(pair.tokens[3], escaped);
}

TEST_F(RibContextTest, ArraysWithOneAndTwoByteCountsAndEmptyArrays)
{
    // The 300 values run 0, 0.5, …, 149.5, and their count needs two bytes.
    std::vector<RtFloat> many(300);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<RtFloat>(i) * 0.5f;
    const RtFloat three[] = {1, 0, 0};
    const RtInt ints[] = {3, -200, 70000};
    const RibPair pair = rib_both([&](const char* path) {
        with_context(path, [&](RibContext* c) {
            c->writeRequest("Color");
            c->writeFloatArray(3, three);
            c->writeFloatArray(static_cast<int64_t>(many.size()), many.data());
            c->writeFloatArray(0, nullptr);
            c->writeIntArray(3, ints);
            c->writeIntArray(0, nullptr);
            c->writeStringArray(0, nullptr);
        });
    });
    std::string three_bits, many_bits;
    // On a little-endian host, reversing each float's bytes gives the big-endian order that the
    // expected bytes assume.
    for (RtFloat f : three)
        for (int k = 3; k >= 0; --k)
            three_bits += static_cast<char>(reinterpret_cast<const unsigned char*>(&f)[k]);
    const std::string after = after_binary_header(pair.binary);
    const std::string head = "\n" + bytes({0314, 0, 0225}) + "Color" + bytes({0246, 0});
    // Layout: the head, two bytes for the array of three, its 12 bytes of floats, then three bytes
    // opening the array of 300.
    ASSERT_GT(after.size(), head.size() + 2 + 12 + 3);
    EXPECT_EQ(after.substr(0, head.size() + 2 + 12), head + bytes({0310, 3}) + three_bits);
    EXPECT_EQ(after.substr(head.size() + 14, 3), bytes({0311, 0x01, 0x2c}));
    // After the floats, the empty float array is only its two-byte header. The int arrays and the
    // empty string array appear as bracketed lists, with each int in its smallest width: 3 in one
    // byte, -200 in two and 70000 = 0x00011170 in four.
    const std::string tail = bytes({0310, 0}) + " [" + bytes({0200, 3, 0201, 0xff, 0x38, 0203, 0, 1, 0x11, 0x70}) +
                             "]" + " []" + " []";
    EXPECT_EQ(after.substr(after.size() - tail.size()), tail);
    // The 300 floats of four bytes each account for the 1200 bytes between the second array's
    // header and the tail.
    EXPECT_EQ(after.size(), head.size() + 14 + 3 + 1200 + tail.size());

    const std::string ascii = after_ascii_header(pair.ascii);
    EXPECT_EQ(ascii.substr(0, 16), "\nColor [1 0 0] [");
    EXPECT_NE(ascii.find(" [0 0.5 1 1.5 2 "), std::string::npos);
    EXPECT_NE(ascii.find(" 149 149.5] [] [3 -200 70000] [] []"), std::string::npos);
}

TEST_F(RibContextTest, LongAsciiArraysAreWrittenWhole)
{
    // Far beyond one line buffer: nothing may be cut.
    std::vector<RtFloat> values(20000);
    // The values 1/(i + 3) have many digits, so the ASCII text runs far past one line buffer.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 1.0f / static_cast<RtFloat>(i + 3);
    std::vector<RtInt> ints(20000);
    // The largest value, 19999 × 7919 = 158372081, still fits a 32-bit int.
    for (size_t i = 0; i < ints.size(); ++i)
        ints[i] = static_cast<RtInt>(i * 7919);
    const std::string long_string(5000, 'x');
    const RibPair pair = rib_both([&](const char* path) {
        with_context(path, [&](RibContext* c) {
            c->writeRequest("Points");
            c->writeFloatArray(static_cast<int64_t>(values.size()), values.data(), 3);
            c->writeIntArray(static_cast<int64_t>(ints.size()), ints.data());
            c->writeString(long_string.c_str());
        });
    });
    // The version, "Points", two brackets each, the values, the string.
    EXPECT_EQ(pair.tokens.size(), 2u + 1 + 20002 + 20002 + 1);
    EXPECT_EQ(pair.tokens.back(), "\"" + long_string + "\"");
}

struct FloatCase {
    RtFloat value;
    RtInt precision;
    const char* ascii;
};

TEST_F(RibContextTest, AsciiFloatsInGeneralNotation)
{
    // Precision counts significant digits, as in %g: 1/3 gives 0.33333334 at 8 and 0.333 at 3. The
    // float nearest 1e-5 lies just below it, so it prints as 9.9999997e-06. 12345678 fits in eight
    // digits and stays plain, while 123456789 needs an exponent, and -0 keeps its sign.
    const std::vector<FloatCase> cases = {
        {1.0f / 3, 8, " 0.33333334"}, {1.0f / 3, 3, " 0.333"}, {1, 8, " 1"},
        {0.5f, 8, " 0.5"},            {-2.25f, 8, " -2.25"},   {1e-5f, 8, " 9.9999997e-06"},
        {0.0001f, 8, " 9.9999997e-05"}, {123456789.0f, 8, " 1.2345679e+08"}, {1e8f, 8, " 1e+08"},
        {12345678.0f, 8, " 12345678"},   {0, 8, " 0"},            {-0.0f, 8, " -0"},
    };
    const std::string dir = sylvo_test::scratch_dir();
    const std::string path = dir + "/f.rib";
    for (const FloatCase& k : cases) {
        RtInt precision = k.precision;
        // The precision is set before each begin, because a later test shows that an already open
        // context keeps its own.
        RiOption("rib", "precision", &precision, RI_NULL);
        with_context(path.c_str(), [&](RibContext* c) {
            c->writeRequest("ShadingRate");
            c->writeFloat(k.value);
        });
        EXPECT_EQ(after_ascii_header(slurp(path)), std::string("\nShadingRate") + k.ascii) << k.ascii;
    }
}

TEST_F(RibContextTest, AFloatAtDefaultPrecisionDecodesAsTheBinaryOne)
{
    // These values sit at the edges of float text. 16777217 is 2^24 + 1, which a float cannot
    // hold, so it rounds to 16777216. At default precision the ASCII text must still decode to
    // what the binary file holds.
    const std::vector<RtFloat> values = {1.0f / 3, 3.14159265f, 1e-20f, 6.02e23f, -1e-5f, 0.1f, 16777217.0f};
    const RibPair pair = rib_both([&](const char* path) {
        with_context(path, [&](RibContext* c) {
            c->writeRequest("Exposure");
            for (RtFloat v : values)
                c->writeFloat(v);
            c->writeFloatArray(static_cast<int64_t>(values.size()), values.data());
        });
    });
    // Tokens: version and 3.03, Exposure, the seven floats, the seven array values and the two
    // brackets.
    EXPECT_EQ(pair.tokens.size(), 2 + 1 + 2 * values.size() + 2);
}

struct IndentCase {
    RtInt step;
    const char* ascii;
};

// The block of the worked example, and an end without its begin.
void block_calls(const char* path)
{
    // Two AttributeEnd closings follow one AttributeBegin, so the level must stop at zero.
    // openBlock(true) adds the # { comment and a matching # } on its closing request, while
    // ObjectBegin's block, opened with false, has neither.
    with_context(path, [](RibContext* c) {
        const RtFloat red[] = {1, 0, 0};
        c->writeRequest("AttributeBegin");
        c->openBlock(true);
        c->writeRequest("TransformBegin");
        c->openBlock(true);
        c->writeRequest("Color");
        c->writeFloatArray(3, red);
        c->writeClosingRequest("TransformEnd", true);
        c->writeRequest("ObjectBegin");
        c->writeInt(1);
        c->openBlock(false);
        c->writeRequest("Sides");
        c->writeInt(2);
        c->writeClosingRequest("ObjectEnd", false);
        c->writeClosingRequest("AttributeEnd", true);
        c->writeClosingRequest("AttributeEnd", true);
        c->writeRequest("Identity");
    });
}

TEST_F(RibContextTest, BlocksIndentAsciiLinesByTheStep)
{
    const std::vector<IndentCase> cases = {
        {4, "\nAttributeBegin # {\n    TransformBegin # {\n        Color [1 0 0]\n    TransformEnd # }\n"
            "    ObjectBegin 1\n        Sides 2\n    ObjectEnd\nAttributeEnd # }\nAttributeEnd # }\nIdentity"},
        {0, "\nAttributeBegin # {\nTransformBegin # {\nColor [1 0 0]\nTransformEnd # }\n"
            "ObjectBegin 1\nSides 2\nObjectEnd\nAttributeEnd # }\nAttributeEnd # }\nIdentity"},
        {1, "\nAttributeBegin # {\n TransformBegin # {\n  Color [1 0 0]\n TransformEnd # }\n"
            " ObjectBegin 1\n  Sides 2\n ObjectEnd\nAttributeEnd # }\nAttributeEnd # }\nIdentity"},
        // A negative step indents nothing instead of wrapping the level.
        {-4, "\nAttributeBegin # {\nTransformBegin # {\nColor [1 0 0]\nTransformEnd # }\n"
             "ObjectBegin 1\nSides 2\nObjectEnd\nAttributeEnd # }\nAttributeEnd # }\nIdentity"},
    };
    for (const IndentCase& k : cases) {
        RtInt step = k.step;
        // The step is set before each pair of files, so both encodings are written under the same
        // step.
        RiOption("rib", "indentstep", &step, RI_NULL);
        const RibPair pair = rib_both(block_calls);
        EXPECT_EQ(after_ascii_header(pair.ascii), k.ascii) << "step " << k.step;
        // Binary: no indentation and no block comments.
        EXPECT_EQ(pair.binary.find(" # "), std::string::npos);
        EXPECT_EQ(pair.binary.find("  "), std::string::npos);
    }
}

TEST_F(RibContextTest, AnOpenContextKeepsItsSettings)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::string path = dir + "/kept.rib";
    RiBegin(path.c_str());
    RtInt precision = 3, step = 0;
    // Inside an open context, RiOption is written to the file as an Option request. The context
    // keeps precision 8 and an indent of 4, and the client's precision setting stays 8.
    RiOption("rib", "precision", &precision, "indentstep", &step, RI_NULL); // written, not applied
    RibContext* c = RiGetContext();
    c->writeRequest("AttributeBegin");
    c->openBlock(true);
    c->writeRequest("ShadingRate");
    c->writeFloat(1.0f / 3);
    RiEnd();
    EXPECT_EQ(after_ascii_header(slurp(path)),
              "\nOption \"rib\"\nAttributeBegin # {\n    ShadingRate 0.33333334");
    EXPECT_EQ(RibClientSettings().precision, 8);
}

TEST_F(RibContextTest, AFileOverLongStringTokensSpellsStringsOut)
{
    // After 65536 token definitions in one file a new string is written
    // out; those already defined keep their token.
    const std::string dir = sylvo_test::scratch_dir();
    const std::string path = dir + "/tokens.rib";
    rib_format("binary");
    RiBegin(path.c_str());
    RibContext* c = RiGetContext();
    c->writeRequest("Attribute");
    // Tokens 0 to 65535 are all taken by the strings "0" to "65535".
    for (int i = 0; i < 65536; ++i)
        c->writeToken(std::to_string(i).c_str());
    EXPECT_EQ(c->string_tokens.size(), 65536u);
    c->writeRequest("Attribute");
    c->writeToken("new");
    c->writeToken("65535");
    RiEnd();
    const std::string file = slurp(path);
    // The last nine bytes are the second Attribute's invocation, "new" spelled out with its
    // length, and the three bytes naming token 0xffff = 65535, the token the string "65535" got as
    // the last definition.
    EXPECT_EQ(file.substr(file.size() - 9), bytes({0246, 0, 0223}) + "new" + bytes({0320, 0xff, 0xff}));
    const RibTokens t = rib_decode(path);
    ASSERT_TRUE(t.ok) << t.error;
    ASSERT_GE(t.tokens.size(), 3u);
    // The decoder reads both back as quoted strings, whether they were spelled out or written as a
    // token.
    EXPECT_EQ(t.tokens[t.tokens.size() - 2], "\"new\"");
    EXPECT_EQ(t.tokens.back(), "\"65535\"");
}

} // namespace
