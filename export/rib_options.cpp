/*
 * Handles RiOption for the RIB writer. A "rib" option given while no context is current updates
 * the client settings that later contexts start from; anything else becomes an Option request in
 * the current context. The variadic form gathers its token and value pairs and passes them on to
 * the array form.
 */
#include "export/rib_options.h"

#include "export/rib_context.h"
#include "export/rib_declarations.h"

#include <cstdarg>
#include <cstring>

namespace {

bool same(const char* a, const char* b)
{
    // A null a is never equal.
    return a && std::strcmp(a, b) == 0;
}

void configure(RtInt n, const RtToken tokens[], const RtPointer values[])
{
    RibSettings& s = RibClientSettings();
    for (RtInt i = 0; i < n; ++i) {
        const char* token = tokens[i];
        const void* value = values[i];
        // Pairs missing a token or value are skipped, and unknown tokens fall through every test
        // and are ignored.
        if (!token || !value)
            continue;
        // Each value points at its data, as in a RenderMan parameter list: a string value at an
        // RtString, an integer value at an RtInt.
        const auto text = [value] { return *static_cast<const RtString*>(value); };
        const auto integer = [value] { return *static_cast<const RtInt*>(value); };
        if (same(token, "format"))
            s.binary = same(text(), "binary");
        else if (same(token, "precision"))
            s.precision = integer();
        else if (same(token, "indentstep"))
            s.indent_step = integer();
        else if (same(token, "compression"))
            s.compression = same(text(), "gzip");
        else if (same(token, "balance"))
            s.balance = integer() != 0;
    }
}

} // namespace

void RiOptionV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    if (same(name, "rib") && !RiGetContext()) {
        configure(n, tokens, values);
        return;
    }
    RibContext* c = RibCurrentContext("Option");
    if (!c)
        return;
    c->writeRequest("Option");
    c->writeString(name);
    c->writeParameterList(n, tokens, values, 1, 1, 1, 1);
}

void RiOption(RtToken name, ...)
{
    RtToken tokens[RIB_MAX_PARAMETERS];
    RtPointer values[RIB_MAX_PARAMETERS];
    va_list args;
    va_start(args, name);
    const int n = RibParameters_gather(args, RIB_MAX_PARAMETERS, tokens, values);
    va_end(args);
    RiOptionV(name, n, tokens, values);
}
