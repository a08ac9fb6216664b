#pragma once
// The date line the text exports write at their top (beside the creator
// notice of export/creator_notice.h), whose time comes from one
// process-wide clock that tests can fix.
#include <ctime>
#include <string>

// Where the date lines take their time from (NULL: the system clock).
typedef time_t (*ExportClockFn)();
void ExportOBJ_clock_set(ExportClockFn clock);
time_t Export_now();
// "%a, %d %b %Y %X" of the local time, with the "C" locale's names.
std::string Export_date_text(time_t now);
