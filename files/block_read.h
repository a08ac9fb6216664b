#pragma once
// The block rule every model-file block reader shares, over a keyword
// handler of one record: "{", keywords until "}", "}". A handler returns 1
// when it read its keyword's line and 0 for a keyword it does not know or a
// line that failed; the block then fails with "Line %d: unknown command:  %s"
// naming the keyword (model/keyword_block.h gives the messages).
#include "model/keyword_block.h"
#include "runtime/name_index.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

template <class Record>
int model_read_block(Record* record, int (*handler)(Record*, const char*))
{
    struct Context {
        Record* record;
        int (*handler)(Record*, const char*);
    } context{record, handler};
    auto item = [](void* c, const char* keyword) -> int {
        auto* x = static_cast<Context*>(c);
        return x->handler(x->record, keyword) ? SD_ITEM_READ : SD_ITEM_UNKNOWN;
    };
    return SD_keyword_block_read(item, &context);
}

// The first entry of a reader's static keyword table that carries keyword,
// or null, through an index the caller keeps with the table:
//   static NameIndex index = model_keyword_index(entries);
// Every line of a block is looked up: the index spares comparing it with
// each keyword before its own.
template <class Entry, size_t N>
NameIndex model_keyword_index(const Entry (&entries)[N])
{
    return NameIndex_of_table(int32_t(N), [&entries](int32_t i) { return entries[i].keyword; });
}
template <class Entry, size_t N>
const Entry* model_keyword_entry(NameIndex* index, const Entry (&entries)[N], const char* keyword)
{
    const int32_t at = NameIndex_find(index, keyword, int32_t(N), [&entries](int32_t i) { return entries[i].keyword; });
    return at >= 0 ? &entries[at] : nullptr;
}

// Writer and reader helpers of the keyword lines.
inline const char* model_truth(int on) { return on ? "TRUE" : "FALSE"; }
// The string at the position (a word or a quoted text), kept past the next getter.
std::string model_read_string();
// Colour and texture names hold whatever was typed for them. Written
// quoted, a '"' and a backslash that would end the text or escape the next
// character go out with a backslash before them, and the reader takes those
// two escapes back. Every other backslash stays as typed ("C:\\tex\\a.ppm"
// keeps its text), and so does a name without those characters.
std::string model_read_name();
void model_write_name(FILE* f, const char* name);
