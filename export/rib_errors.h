#pragma once
// Errors of the RenderMan Interface client. The client reports only here:
// every error goes to the one installed handler (RiErrorPrint until
// RiErrorHandler installs another), and every handler keeps the code in
// RiLastError. Handler and last error live for the whole run.
#include "export/rib_binding.h"

// The code of the last error any handler received; 0 at start.
extern RtInt RiLastError;

// The three handlers. Ignore and abort only keep the code (abort does not
// end the program: an export must be able to clean up); print also writes
// "RIB Error (code: C, severity: S): MESSAGE" to the error stream.
void RiErrorIgnore(RtInt code, RtInt severity, const char* message);
void RiErrorPrint(RtInt code, RtInt severity, const char* message);
void RiErrorAbort(RtInt code, RtInt severity, const char* message);

// Installs one of the three handlers and, in the current context, writes
// the request "ErrorHandler" with its name. Any other function changes
// nothing. Installing needs no context: a caller may choose its handler
// before RiBegin.
void RiErrorHandler(RtErrorHandler handler);

// The installed handler.
RtErrorHandler RibErrorHandler_get();

// Hands an error to the installed handler.
void RibError(RtInt code, RtInt severity, const char* message);
