/*
 * Sends every message through one process-wide sink and its user pointer, and by default writes to
 * stdout or stderr. Report_out and Report_err format through Report_vprint, which tries a 512-byte
 * buffer first and, for longer text, formats again into a string of the exact size.
 */
#include "report/report.h"

#include <cstdio>
#include <string>

namespace {

ReportSink g_sink = Report_default_sink;
void* g_user = nullptr;

} // namespace

void Report_default_sink(ReportStream stream, const char* text, void*)
{
    std::fputs(text, stream == REPORT_ERR ? stderr : stdout);
}

void Report_sink_set(ReportSink sink, void* user)
{
    // A null sink puts the default back and also clears the user pointer.
    g_sink = sink ? sink : Report_default_sink;
    g_user = sink ? user : nullptr;
}

ReportSink Report_sink_get(void** user)
{
    if (user)
        *user = g_user;
    return g_sink;
}

void Report_text(ReportStream stream, const char* text)
{
    if (text)
        g_sink(stream, text, g_user);
}

void Report_vprint(ReportStream stream, const char* format, va_list args)
{
    char small[512];
    va_list again;
    // The first vsnprintf uses up args, so the second pass needs this copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    // A formatting error drops the message.
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(again);
        Report_text(stream, small);
        return;
    }
    // The size is n, and the extra byte lets vsnprintf write its terminator into the string's own
    // final null.
    std::string text(static_cast<size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    Report_text(stream, text.c_str());
}

void Report_out(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report_vprint(REPORT_OUT, format, args);
    va_end(args);
}

void Report_err(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report_vprint(REPORT_ERR, format, args);
    va_end(args);
}
