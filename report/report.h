#pragma once
// The core's messages: every diagnostic line of the libraries leaves through
// here, so that a program can show them where its user looks.
//
// A message keeps the text and the stream it always had: Report_out for the
// lines the core prints on the standard output, Report_err for those on the
// standard error, each with its own "\n". The default sink writes them there
// unchanged. A program (or a test) installs a sink of its own, which may pass
// each message on to the default sink as well; the sink it replaced is given
// back by Report_sink_get so that it can be put back. One process-wide sink,
// used from the main thread.
#include <cstdarg>

enum ReportStream { REPORT_OUT = 1, REPORT_ERR = 2 };

typedef void (*ReportSink)(ReportStream stream, const char* text, void* user);

void Report_out(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report_err(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report_vprint(ReportStream stream, const char* format, va_list args);
// A finished text, never taken as a format.
void Report_text(ReportStream stream, const char* text);

// Installs sink (null: the default sink) with the pointer it is handed.
void Report_sink_set(ReportSink sink, void* user);
ReportSink Report_sink_get(void** user);
// Writes text to the standard output or error, as the core always did.
void Report_default_sink(ReportStream stream, const char* text, void* user);
