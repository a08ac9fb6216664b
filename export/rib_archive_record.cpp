#include "export/rib_archive_record.h"

#include "export/rib_context.h"
#include "export/rib_errors.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>

namespace {

bool letter_or_digit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// snprintf in the "C" locale for this thread, measured first so that no
// result is cut.
template <typename T>
void append_formatted(std::string& out, const std::string& conversion, T value)
{
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = c_locale ? uselocale(c_locale) : static_cast<locale_t>(nullptr);
    const int n = std::snprintf(nullptr, 0, conversion.c_str(), value);
    if (n > 0) {
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) + 1);
        std::snprintf(&out[at], static_cast<size_t>(n) + 1, conversion.c_str(), value);
        out.resize(at + static_cast<size_t>(n));
    }
    if (previous)
        uselocale(previous);
}

// The expanded format; stops where a conversion ends in a letter or digit
// other than d, g and s. A "*" would make printf read an argument we never
// passed, so it ends the record as a width does.
std::string expand(const char* format, va_list args)
{
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (*p == '\n')
            continue;
        if (*p != '%') {
            out += *p;
            continue;
        }
        std::string conversion(1, '%');
        for (++p; *p && !letter_or_digit(*p) && *p != '*'; ++p)
            conversion += *p;
        if (*p != 'd' && *p != 'g' && *p != 's')
            return out;
        conversion += *p;
        if (*p == 'd') {
            append_formatted(out, conversion, va_arg(args, RtInt));
        } else if (*p == 'g') {
            append_formatted(out, conversion, va_arg(args, double));
        } else {
            const char* s = va_arg(args, const char*);
            append_formatted(out, conversion, s ? s : "");
        }
    }
    return out;
}

} // namespace

void RiArchiveRecord(RtToken type, const char* format, ...)
{
    RibContext* c = RibCurrentContext("ArchiveRecord");
    if (!c)
        return;
    c->put("\n", 1);
    c->flush();
    c->writeIndent();
    const char* prefix = nullptr;
    if (type && std::strcmp(type, "comment") == 0)
        prefix = "#";
    else if (type && std::strcmp(type, "structure") == 0)
        prefix = "##";
    else if (type && std::strcmp(type, "verbatim") == 0)
        prefix = "";
    if (!prefix) {
        RibError(RIE_BADTOKEN, RIE_WARNING, "Bad Archive Record Type");
        return;
    }
    c->put(prefix);
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    const std::string text = expand(format, args);
    va_end(args);
    c->put(text.data(), text.size());
}
