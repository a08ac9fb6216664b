/*
 * Routes every error to one installed handler and defines the three built-in handlers, each of
 * which stores the code in RiLastError; only RiErrorPrint also writes the message and flushes
 * stderr, printing a null message as empty.
 */
#include "export/rib_errors.h"

#include "export/rib_context.h"
#include "report/report.h"

#include <cstdio>

RtInt RiLastError = 0;

namespace {
RtErrorHandler g_handler = RiErrorPrint;
} // namespace

void RiErrorIgnore(RtInt code, RtInt, const char*)
{
    RiLastError = code;
}

void RiErrorAbort(RtInt code, RtInt, const char*)
{
    RiLastError = code;
}

void RiErrorPrint(RtInt code, RtInt severity, const char* message)
{
    RiLastError = code;
    Report_err("RIB Error (code: %d, severity: %d): %s\n", code, severity, message ? message : "");
    std::fflush(stderr);
}

void RiErrorHandler(RtErrorHandler handler)
{
    const char* name = handler == RiErrorAbort    ? "abort"
                       : handler == RiErrorIgnore ? "ignore"
                       : handler == RiErrorPrint  ? "print"
                                                  : nullptr;
    // Any other function returns here before anything is written, so the installed handler is
    // always one of the three.
    if (!name)
        return;
    if (RibContext* c = RiGetContext()) {
        c->writeRequest("ErrorHandler");
        c->writeString(name);
    }
    g_handler = handler;
}

RtErrorHandler RibErrorHandler_get()
{
    return g_handler;
}

void RibError(RtInt code, RtInt severity, const char* message)
{
    g_handler(code, severity, message);
}
