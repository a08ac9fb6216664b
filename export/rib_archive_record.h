#pragma once
// RiArchiveRecord: a line of the RIB file that is no request. The type
// "comment" writes "#" and the text, "structure" "##" and the text,
// "verbatim" the text alone; any other type is reported as "Bad Archive
// Record Type" (RIE_BADTOKEN, RIE_WARNING) after the line was begun.
//
// The text is the format expanded left to right: a newline is dropped (a
// record is one line); "%" starts a conversion that takes every following
// character up to the first letter or digit: "d" formats the next argument
// as an RtInt, "g" as a double, "s" as a string, with the whole
// conversion's flags (so "%%d" is one conversion, printing "%d"); any other
// letter or digit - a field width, a length modifier - ends the record
// there, with what was gathered so far written. Numbers take the full stop
// as decimal point whatever the locale, and a conversion's text has no
// length limit.
#include "export/rib_binding.h"

void RiArchiveRecord(RtToken type, const char* format, ...);
