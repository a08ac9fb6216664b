/*
 * Holds the two installed printer hooks. Shade_error and Shade_message format their arguments into
 * one shared buffer and pass that text to the error or message hook, whose defaults forward it to
 * Report_text.
 */
#include "render/shade_report.h"

#include "report/report.h"

#include <cstdarg>
#include <cstdio>

namespace {

ShadePrinterFn g_error_printer = Shade_print_error_default;
ShadePrinterFn g_message_printer = Shade_print_message_default;
// A hook is handed this buffer itself, which the next Shade_error or Shade_message call
// overwrites, so a hook that keeps the text has to copy it.
char g_buffer[SHADE_MESSAGE_SIZE];

void hand_over(ShadePrinterFn printer, const char* format, va_list args)
{
    // vsnprintf writes at most 299 characters plus the terminator, so a longer message is cut
    // short.
    std::vsnprintf(g_buffer, sizeof g_buffer, format, args);
    printer(g_buffer);
}

} // namespace

void Shade_print_error_default(const char* text)
{
    Report_text(REPORT_ERR, text);
}

void Shade_print_message_default(const char* text)
{
    Report_text(REPORT_OUT, text);
}

void Shade_error_printer_set(ShadePrinterFn fn)
{
    if (fn)
        g_error_printer = fn;
}

void Shade_message_printer_set(ShadePrinterFn fn)
{
    if (fn)
        g_message_printer = fn;
}

void Shade_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    hand_over(g_error_printer, format, args);
    va_end(args);
}

void Shade_message(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    hand_over(g_message_printer, format, args);
    va_end(args);
}

void Shade_printers_reset()
{
    g_error_printer = Shade_print_error_default;
    g_message_printer = Shade_print_message_default;
}
