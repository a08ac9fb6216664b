#pragma once
// The renderer's two message hooks. Every diagnostic is formatted into one
// shared buffer of 300 characters (a longer text is cut to fit) and handed
// as one text to a hook: errors to the error printer, reports (timing,
// buffer loading) to the message printer. The text handed over is never
// used as a format again. The hooks live for the whole run; Shade_init
// does not reset them.

// One finished text.
typedef void (*ShadePrinterFn)(const char* text);

enum { SHADE_MESSAGE_SIZE = 300 };

// Hand the text unchanged to the core's message sink (report/report.h) for
// the standard error and output streams.
void Shade_print_error_default(const char* text);
void Shade_print_message_default(const char* text);

// Install a hook; null keeps the current one.
void Shade_error_printer_set(ShadePrinterFn fn);
void Shade_message_printer_set(ShadePrinterFn fn);

// Format into the shared buffer and hand it to the hook.
void Shade_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Shade_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Both hooks back to the default printers (a fresh process's state).
void Shade_printers_reset();
