#include "report/report.h"

#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Seen {
    std::string text;
    int calls = 0;
};

void remember(ReportStream stream, const char* text, void* user)
{
    auto* seen = static_cast<Seen*>(user);
    seen->text += (stream == REPORT_ERR ? "E:" : "O:") + std::string(text);
    ++seen->calls;
}

} // namespace

// Without a sink of the program's, messages reach the standard streams with
// their text unchanged.
TEST(Report, DefaultSinkWritesTheStreamsUnchanged)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Report_out("can't open %s !!!\n", "a.svr");
    Report_err("Line %d: missing '{' !!!\n", 7);
    Report_text(REPORT_OUT, "100% done\n"); // never a format
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't open a.svr !!!\n100% done\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Line 7: missing '{' !!!\n");
}

// An installed sink gets every message, whatever its length, in order;
// the capture puts back the sink it found.
TEST(Report, SinkTakesEveryMessageAndIsPutBack)
{
    Seen seen;
    Report_sink_set(remember, &seen);
    {
        sylvo_test::ReportCapture capture;
        Report_err("inner\n");
        EXPECT_EQ(capture.err(), "inner\n");
        EXPECT_EQ(capture.out(), "");
    }
    const std::string long_name(2000, 'x');
    Report_out("%s\n", long_name.c_str());
    Report_err("%d\n", 42);
    void* user = nullptr;
    EXPECT_EQ(Report_sink_get(&user), remember);
    EXPECT_EQ(user, &seen);
    Report_sink_set(nullptr, nullptr);
    EXPECT_EQ(Report_sink_get(&user), Report_default_sink);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.text, "O:" + long_name + "\nE:42\n");
}
