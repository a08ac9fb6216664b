#pragma once
// RiOption: with the name "rib" while no context is current it sets the
// client's own settings (export/rib_context.h) for the contexts begun
// afterwards; any other name, or "rib" inside a context, is written as an
// ordinary Option request and changes nothing.
//
// The "rib" tokens: "format" (an RtString: exactly "binary" selects the
// binary encoding, any other text ASCII), "precision" (an RtInt:
// significant digits of ASCII floats), "indentstep" (an RtInt), and the
// kept-but-unused "compression" (exactly "gzip") and "balance" (an RtInt);
// "server", "host", "pipe" and any other token are accepted and do nothing.
// Values are stored as given.
#include "export/rib_binding.h"

// The variadic form: token and value pairs up to RI_NULL (at most 64).
void RiOption(RtToken name, ...);
void RiOptionV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[]);
