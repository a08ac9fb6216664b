/*
 * Keeps one process-wide clock for the export date lines, replaceable through ExportOBJ_clock_set,
 * and formats a time as local date text with C-locale names, empty when that locale cannot be
 * made.
 */
#include "export/export_header.h"

#include <clocale>
#include <locale.h>

namespace {

ExportClockFn g_clock = nullptr;

} // namespace

void ExportOBJ_clock_set(ExportClockFn clock)
{
    g_clock = clock;
}

time_t Export_now()
{
    return g_clock ? g_clock() : std::time(nullptr);
}

std::string Export_date_text(time_t now)
{
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    struct tm local {};
    localtime_r(&now, &local);
    char text[300] = "";
    if (c_locale)
        strftime_l(text, sizeof text, "%a, %d %b %Y %X", &local, c_locale);
    return text;
}
