// The RIB client's options, error handlers and archive records, what it
// does with no context or a file it cannot write, and the golden file of
// the worked examples, the same under a decimal-comma locale.
#include "export/rib.h"
#include "tests/export/rib_check.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace export_test;

namespace {

// Adds nothing to RibFixture. Every test below runs between its SetUp and TearDown, and they share
// no other state.
class RibOptions : public RibFixture {};

// A file counts as binary only when it starts with exactly this prefix. The ASCII header continues
// "version 3.03" after a space (see the expected file in RibOptionTokens), so the prefix alone
// tells the two encodings apart.
bool is_binary(const std::string& file)
{
    const std::string start = "##RenderMan RIB-Structure 1.1\nversion\212";
    return file.compare(0, start.size(), start) == 0;
}

// The format name is matched exactly and case-sensitively: only "binary" selects binary, while
// "Binary", the empty string and "binary " with a trailing space all give ASCII. Each case
// rewrites the same path, so slurp reads only that iteration's file.
TEST_F(RibOptions, FormatChoosesTheEncodingOfLaterFiles)
{
    struct FormatCase {
        const char* format;
        bool binary;
    };
    const std::vector<FormatCase> cases = {
        {"binary", true}, {"Binary", false}, {"ascii", false}, {"", false}, {"binary ", false},
    };
    const std::string path = sylvo_test::scratch_dir() + "/f.rib";
    for (const FormatCase& k : cases) {
        rib_format(k.format);
        RiBegin(path.c_str());
        RiEnd();
        EXPECT_EQ(is_binary(slurp(path)), k.binary) << k.format;
    }
}

// A format or "rib" option given while a context is open changes neither the open file nor the
// next one. The first file stays ASCII and only records the two calls, the second is ASCII too,
// and precision keeps its value of 8.
TEST_F(RibOptions, RibOptionsInsideAContextAreWrittenAndChangeNothing)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::string first = dir + "/first.rib", second = dir + "/second.rib";
    RiBegin(first.c_str());
    rib_format("binary");
    RtInt precision = 3;
    RiOption("rib", "precision", &precision, RI_NULL);
    RiEnd();
    RiBegin(second.c_str());
    RiEnd();
    // One bare 'Option "rib"' line per call, rib_format's included; none of the tokens or values
    // are written.
    EXPECT_EQ(after_ascii_header(slurp(first)), "\nOption \"rib\"\nOption \"rib\"");
    EXPECT_FALSE(is_binary(slurp(second)));
    EXPECT_EQ(RibClientSettings().precision, 8);
}

TEST_F(RibOptions, RibOptionTokens)
{
    RtString gzip = "gzip", zip = "zip";
    RtInt zero = 0, precision = -5, step = 2;
    testing::internal::CaptureStderr();
    // The "entity" token with no open context prints nothing, unlike the requests in
    // WithoutAContextNothingIsWrittenAndTheHandlerHears, which report code 23.
    RiOption("rib", "entity", &zero, "server", &zero, RI_NULL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // no context needed, nothing said
    // Entity tokens leave binary, precision and indent_step at the values a default RibSettings
    // holds.
    RiOption("rib", "entity", &zero, "host", &zero, "pipe", &zero, RI_NULL);
    const RibSettings defaults;
    EXPECT_EQ(RibClientSettings().binary, defaults.binary);
    EXPECT_EQ(RibClientSettings().precision, defaults.precision);
    EXPECT_EQ(RibClientSettings().indent_step, defaults.indent_step);
    RiOption("rib", "compression", &gzip, "balance", &zero, "precision", &precision, "indentstep", &step, RI_NULL);
    EXPECT_TRUE(RibClientSettings().compression);
    EXPECT_FALSE(RibClientSettings().balance);
    EXPECT_EQ(RibClientSettings().precision, -5); // stored as given
    EXPECT_EQ(RibClientSettings().indent_step, 2);
    // Only the string "gzip" turns compression on; any other name, "zip" here, turns it off again.
    RiOption("rib", "compression", &zip, RI_NULL);
    EXPECT_FALSE(RibClientSettings().compression);
    // A negative precision prints as printf's default; the file is never compressed.
    const std::string path = sylvo_test::scratch_dir() + "/p.rib";
    // Writing through the context directly gives the trace below: with precision -5, 1/3 prints as
    // 0.333333, six significant digits. Each request starts with its own newline, so the file has
    // no trailing newline.
    RiBegin(path.c_str());
    RiGetContext()->writeRequest("ShadingRate");
    RiGetContext()->writeFloat(1.0f / 3);
    RiEnd();
    EXPECT_EQ(slurp(path), "##RenderMan RIB-Structure 1.1\nversion 3.03\nShadingRate 0.333333");
}

TEST_F(RibOptions, PrecisionOfAsciiFloats)
{
    // A subnormal float too: at a precision beyond its digits it is
    // written in full, as printf writes it.
    char full[512];
    // The precision-200 expectation comes from snprintf with the same "%.200g", applied to the
    // values widened to double, so the long digit string never has to be typed out.
    std::snprintf(full, sizeof full, "\nShadingRate %.200g %.200g", static_cast<double>(1.0f / 3),
                  static_cast<double>(1e-40f));
    // Worked values: at 3 digits, 1/3 gives 0.333 and the subnormal gives 1e-40; at 8 digits the
    // float's stored values show, 0.33333334 and 9.9999461e-41; precision 0 acts like printf's
    // %.0g, giving one digit.
    const std::vector<std::pair<RtInt, std::string>> cases = {
        {3, "\nShadingRate 0.333 1e-40"},
        {8, "\nShadingRate 0.33333334 9.9999461e-41"},
        {0, "\nShadingRate 0.3 1e-40"},
        {200, full},
    };
    const std::string path = sylvo_test::scratch_dir() + "/p.rib";
    // The option is set before RiBegin, outside any context, so unlike
    // RibOptionsInsideAContextAreWrittenAndChangeNothing it does take effect for the file begun
    // next.
    for (const auto& [precision, expected] : cases) {
        RtInt p = precision;
        RiOption("rib", "precision", &p, RI_NULL);
        RiBegin(path.c_str());
        // One request followed by two writeFloat calls gives one line with the values separated by
        // spaces.
        RiGetContext()->writeRequest("ShadingRate");
        RiGetContext()->writeFloat(1.0f / 3);
        RiGetContext()->writeFloat(1e-40f);
        RiEnd();
        EXPECT_EQ(after_ascii_header(slurp(path)), expected) << precision;
    }
}

// The print handler writes one line to stderr in the format below and also stores the code in
// RiLastError.
TEST_F(RibOptions, PrintHandlerWritesOneLineAndKeepsTheCode)
{
    testing::internal::CaptureStderr();
    RiErrorPrint(47, 2, "Declaration Error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RIB Error (code: 47, severity: 2): Declaration Error\n");
    EXPECT_EQ(RiLastError, 47);
}

TEST_F(RibOptions, HandlersAreNamedInTheFileAndKeepTheLastError)
{
    const RibPair pair = rib_both([](const char* path) {
        RiBegin(path);
        // Choosing a handler inside a context writes an ErrorHandler line naming it.
        RiErrorHandler(RiErrorIgnore);
        testing::internal::CaptureStderr();
        // Declaring the type "real" raises error 47. The ignore handler prints nothing but still
        // sets RiLastError.
        RiDeclare("x", "real");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(RiLastError, 47);
        RiErrorHandler(RiErrorAbort);
        RiLastError = 0;
        // "remark" is no record type, so error 41 is raised. Like the bad types in
        // BadRecordTypeLeavesOnlyTheLineStart, it still leaves an empty line start in the file.
        RiArchiveRecord("remark", "x");
        EXPECT_EQ(RiLastError, 41); // and the program goes on
        // A handler of our own is none of the three: nothing changes.
        RiErrorHandler([](RtInt, RtInt, const char*) { std::abort(); });
        // The getter still returns the abort handler, and no ErrorHandler line is written for the
        // lambda.
        EXPECT_EQ(RibErrorHandler_get(), &RiErrorAbort);
        RiErrorHandler(RiErrorPrint);
        RiEnd();
    });
    // Three ErrorHandler lines, with the empty line left by the failed "remark" record between
    // "abort" and "print".
    EXPECT_EQ(after_ascii_header(pair.ascii),
              "\nErrorHandler \"ignore\"\nErrorHandler \"abort\"\n\nErrorHandler \"print\"");
}

// label names the case in failure messages; record runs inside an open context; ascii is the text
// expected after the header's newline.
struct RecordCase {
    const char* label;
    std::function<void()> record;
    const char* ascii; // the record's line, after its newline
};

// Records expand only a conversion letter that follows the percent sign directly or after flags
// (+, -, space, #). A width digit, a star, a precision or a length letter ends the expansion and
// keeps only the text before it. Comments get "#", structure records "##", verbatim ones no
// prefix. A trailing percent sign and newlines are dropped, so each record stays on one line.
TEST_F(RibOptions, ArchiveRecords)
{
    const std::string long_text(5000, 'w');
    const std::vector<RecordCase> cases = {
        {"integer conversion", [] { RiArchiveRecord(RI_COMMENT, "100%d done", 5); }, "#1005 done"},
        {"structure with a string",
         [] { RiArchiveRecord(RI_STRUCTURE, "Shaders %s", "matte plastic"); }, "##Shaders matte plastic"},
        {"verbatim", [] { RiArchiveRecord(RI_VERBATIM, "Sides 2"); }, "Sides 2"},
        {"a width digit ends the expansion", [] { RiArchiveRecord(RI_COMMENT, "%5d", 5); }, "#"},
        {"text before a width stays", [] { RiArchiveRecord(RI_COMMENT, "ab%5d cd", 5); }, "#ab"},
        {"a length letter ends it too", [] { RiArchiveRecord(RI_COMMENT, "n=%ld", 5L); }, "#n="},
        {"a star width ends it", [] { RiArchiveRecord(RI_COMMENT, "w%*d", 3, 5); }, "#w"},
        {"a percent at the end", [] { RiArchiveRecord(RI_COMMENT, "100%"); }, "#100"},
        {"newlines dropped", [] { RiArchiveRecord(RI_COMMENT, "one\ntwo\n"); }, "#onetwo"},
        {"two percent signs and d are one conversion", [] { RiArchiveRecord(RI_COMMENT, "%%d|%d", 1, 2); },
         "#%d|2"},
        {"flags before the letter", [] { RiArchiveRecord(RI_COMMENT, "%+d|%-s|% g|%#g", 5, "ab", 0.5, 1.0 / 3); },
         "#+5|ab| 0.5|0.333333"},
        {"a precision digit ends it", [] { RiArchiveRecord(RI_COMMENT, "%d|%.3g", 5, 1.0 / 3); }, "#5|"},
        {"general numbers", [] { RiArchiveRecord(RI_COMMENT, "%g %g", 1e-5, 2.5e7); }, "#1e-05 2.5e+07"},
    };
    const std::string path = sylvo_test::scratch_dir() + "/r.rib";
    // Every case begins the same path again, so each file holds one record.
    for (const RecordCase& k : cases) {
        RiBegin(path.c_str());
        k.record();
        RiEnd();
        EXPECT_EQ(after_ascii_header(slurp(path)), std::string("\n") + k.ascii) << k.label;
    }
    // A conversion's result has no length limit.
    RiBegin(path.c_str());
    // The same 5,000 characters go through a plain %s and a flagged %-s, so both conversion paths
    // are checked for truncation.
    RiArchiveRecord(RI_COMMENT, "[%s]", long_text.c_str());
    RiArchiveRecord(RI_COMMENT, "[%-s]", long_text.c_str());
    RiEnd();
    const bool intact = after_ascii_header(slurp(path)) == "\n#[" + long_text + "]\n#[" + long_text + "]";
    EXPECT_TRUE(intact); // (not printed: 10,000 characters)
}

// In ASCII, records inside the block get its indent, and the block's begin and end lines gain "#
// {" and "# }". The comment's own leading space gives "# part". The binary file holds the same
// record text at line starts, without indent.
TEST_F(RibOptions, ArchiveRecordsAreIndentedInAsciiAndSameTextInBinary)
{
    const RibPair pair = rib_both(
        [](const char* path) {
            RiBegin(path);
            RiArchiveRecord(RI_STRUCTURE, "Scene %s", "tree");
            RibContext* c = RiGetContext();
            c->writeRequest("AttributeBegin");
            c->openBlock(true);
            RiArchiveRecord(RI_COMMENT, " part %d of %d", 1, 2);
            RiArchiveRecord(RI_VERBATIM, "Sides 2");
            c->writeClosingRequest("AttributeEnd", true);
            RiEnd();
        },
        true);
    EXPECT_EQ(after_ascii_header(pair.ascii),
              "\n##Scene tree\nAttributeBegin # {\n    # part 1 of 2\n    Sides 2\nAttributeEnd # }");
    EXPECT_NE(pair.binary.find("\n##Scene tree\n"), std::string::npos);
    EXPECT_NE(pair.binary.find("\n# part 1 of 2\nSides 2\n"), std::string::npos);
}

// Both a wrong type name and a null type print error 41, severity 1, once each. Each still leaves
// its line start, a newline plus the block's indent, so the file ends in two empty indented lines.
TEST_F(RibOptions, BadRecordTypeLeavesOnlyTheLineStart)
{
    const std::string path = sylvo_test::scratch_dir() + "/bad.rib";
    RiBegin(path.c_str());
    RiGetContext()->writeRequest("AttributeBegin");
    RiGetContext()->openBlock(true);
    testing::internal::CaptureStderr();
    RiArchiveRecord("remark", "text %d", 1);
    RiArchiveRecord(nullptr, "text");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "RIB Error (code: 41, severity: 1): Bad Archive Record Type\n"
              "RIB Error (code: 41, severity: 1): Bad Archive Record Type\n");
    RiEnd();
    EXPECT_EQ(after_ascii_header(slurp(path)), "\nAttributeBegin # {\n    \n    ");
}

// With no context, each call prints code 23 naming the request, with an "Ri" prefix added to the
// name RibCurrentContext receives, and sets RiLastError. Nothing is written, and RiDeclare returns
// null.
TEST_F(RibOptions, WithoutAContextNothingIsWrittenAndTheHandlerHears)
{
    struct NoContextCase {
        const char* request;
        std::function<void()> call;
    };
    const RtFloat ka = 1;
    const std::vector<NoContextCase> cases = {
        {"RiDeclare", [] { EXPECT_EQ(RiDeclare("x", "float"), nullptr); }},
        {"RiOption", [&] { RiOption("user", "Ka", &ka, RI_NULL); }},
        {"RiArchiveRecord", [] { RiArchiveRecord(RI_COMMENT, "x"); }},
        {"RiWorldBegin", [] { EXPECT_EQ(RibCurrentContext("WorldBegin"), nullptr); }},
    };
    for (const NoContextCase& k : cases) {
        // Cleared each time, so every case has to set 23 by itself.
        RiLastError = 0;
        testing::internal::CaptureStderr();
        k.call();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("RIB Error (code: 23, severity: 2): ") + k.request + "(): No Current Context\n");
        EXPECT_EQ(RiLastError, 23) << k.request;
    }
    // The failed RiDeclare left no declaration behind.
    EXPECT_EQ(RibDeclaration_find("x"), nullptr);
    // Choosing a handler and ending nothing need no context and say nothing.
    testing::internal::CaptureStderr();
    RiErrorHandler(RiErrorIgnore);
    // RiEnd with no context returns 0 and prints nothing; choosing a handler needs no context
    // either.
    EXPECT_EQ(RiEnd(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// begin_error is the start of the message RiBegin should print; it is null when RiBegin opens the
// file and the failure only shows on writing.
struct UnwritableCase {
    const char* label;
    std::string path;
    const char* begin_error; // the message's start, or null when RiBegin succeeds
};

// For each unwritable target, in both encodings, the failure is reported once: open failures at
// RiBegin, write failures at RiEnd with the system's error text. The context stays current in
// between so that later calls go on without further messages.
TEST_F(RibOptions, AFileThatCannotBeWrittenIsReported)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::vector<UnwritableCase> cases = {
        {"missing directory", dir + "/missing/x.rib", "RIB Error (code: 2, severity: 3): RiBegin(): Cannot Open '"},
        {"a directory", dir, "RIB Error (code: 2, severity: 3): RiBegin(): Cannot Open '"},
        {"no name", "", "RIB Error (code: 2, severity: 3): RiBegin(): Cannot Open ''"},
        {"a full device", "/dev/full", nullptr},
    };
    for (const UnwritableCase& k : cases) {
        for (const char* format : {"ascii", "binary"}) {
            rib_format(format);
            testing::internal::CaptureStderr();
            // The empty name is passed as a null pointer, and the message then shows ''.
            RiBegin(k.path.empty() ? nullptr : k.path.c_str());
            const std::string begin_err = testing::internal::GetCapturedStderr();
            RibContext* c = RiGetContext();
            ASSERT_NE(c, nullptr) << k.label; // still current: the caller's calls go on quietly
            testing::internal::CaptureStderr();
            RiDeclare("x", "float");
            RiOption("user", RI_NULL);
            // 100,000 floats written after a failure still print nothing, so the writes themselves
            // raise no error.
            std::vector<RtFloat> many(100000, 0.5f);
            c->writeRequest("Points");
            c->writeFloatArray(static_cast<int64_t>(many.size()), many.data());
            RiArchiveRecord(RI_COMMENT, "%s", "text");
            const std::string calls_err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(calls_err, "") << k.label;
            testing::internal::CaptureStderr();
            // RiEnd returns 0 after any failure; a whole file gives 1, as
            // AFailedNestedFileLeavesTheOuterOneWhole shows.
            EXPECT_EQ(RiEnd(), 0) << k.label;
            const std::string end_err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(RiGetContext(), nullptr);
            if (k.begin_error) {
                EXPECT_EQ(begin_err.rfind(k.begin_error, 0), 0u) << k.label << ": " << begin_err;
                EXPECT_EQ(end_err, "") << k.label; // reported once
            } else {
                EXPECT_EQ(begin_err, "") << k.label;
                EXPECT_EQ(end_err,
                          "RIB Error (code: 2, severity: 3): RiEnd(): Cannot Write '/dev/full': "
                          "No space left on device\n")
                    << k.label;
            }
            // Code 2 ends up in RiLastError whichever step reported it.
            EXPECT_EQ(RiLastError, 2);
        }
    }
    // The failed open created no file in the missing directory.
    EXPECT_FALSE(std::ifstream(dir + "/missing/x.rib").good());
}

// The inner RiBegin fails but becomes the current context, and its record is lost. RiContext must
// restore the outer one before writing on; the outer file then holds only its own record, and its
// RiEnd returns 1.
TEST_F(RibOptions, AFailedNestedFileLeavesTheOuterOneWhole)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::string outer = dir + "/outer.rib";
    // Chosen before any context is open, so no ErrorHandler line enters the outer file, and the
    // inner failure prints nothing.
    RiErrorHandler(RiErrorIgnore);
    RiBegin(outer.c_str());
    RibContext* saved = RiGetContext();
    RiBegin((dir + "/none/inner.rib").c_str());
    RiArchiveRecord(RI_COMMENT, "lost");
    EXPECT_EQ(RiEnd(), 0);
    RiContext(saved);
    RiArchiveRecord(RI_COMMENT, "kept");
    EXPECT_EQ(RiEnd(), 1);
    EXPECT_EQ(after_ascii_header(slurp(outer)), "\n#kept");
}

// The worked examples of the client in one file.
void worked_examples(const char* path)
{
    RiBegin(path);
    // Ignoring errors keeps stderr quiet while the examples run. Re-selecting print at the end
    // writes that handler's line too.
    RiErrorHandler(RiErrorIgnore);
    RiDeclare("Cs2", "varying color");
    RiArchiveRecord(RI_STRUCTURE, "Shaders %s", "matte plastic");
    RiArchiveRecord(RI_COMMENT, "100%d done", 5);
    RibContext* c = RiGetContext();
    const RtFloat red[] = {1, 0, 0};
    c->writeRequest("AttributeBegin");
    c->openBlock(true);
    c->writeRequest("Color");
    c->writeFloatArray(3, red);
    c->writeClosingRequest("AttributeEnd", true);
    const RtInt counts[] = {3}, indices[] = {0, 1, 2};
    const RtFloat p[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const RtFloat cs2[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const RtFloat third = 1.0f / 3;
    // "Cs2" is declared above; "uniform float Kq" carries its type inline.
    const RtToken tokens[] = {RI_P, "Cs2", "uniform float Kq"};
    const RtPointer values[] = {p, cs2, &third};
    c->writeRequest("PointsPolygons");
    c->writeIntArray(1, counts);
    c->writeIntArray(3, indices);
    c->writeParameterList(3, tokens, values, 1, 3, 3, 3);
    const RtFloat ka = 0.25f;
    RiOption("user", "Ka", &ka, RI_NULL);
    RiErrorHandler(RiErrorPrint);
    RiEnd();
}

// The ASCII output must match the golden file, and also be byte-identical when written under a
// decimal-comma locale, archive-record %g conversions included.
TEST_F(RibOptions, WorkedExamplesMatchTheGoldenFileInAnyLocale)
{
    const RibPair pair = rib_both(worked_examples);
    golden_match(pair.ascii, "rib_worked_examples.rib");

    const std::string dir = sylvo_test::scratch_dir();
    // in_decimal_comma_locale returns false when no such locale can be set, and the test then
    // skips instead of failing.
    if (!sylvo_test::in_decimal_comma_locale([&] {
            worked_examples((dir + "/comma.rib").c_str());
            RiBegin((dir + "/numbers.rib").c_str());
            RiArchiveRecord(RI_COMMENT, "%g %+g %s", 0.5, 1.25, "x");
            RiEnd();
        }))
        GTEST_SKIP() << "no decimal-comma locale can be made here";
    EXPECT_EQ(slurp(dir + "/comma.rib"), pair.ascii);
    EXPECT_EQ(after_ascii_header(slurp(dir + "/numbers.rib")), "\n#0.5 +1.25 x");
}

} // namespace
