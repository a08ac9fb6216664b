/*
 * Stores a node's switches as bits in 16-bit words, switch i in bit (i - 1) % 16 of word (i - 1) /
 * 16. Sets are made all on, are read and changed one switch at a time by test and set, and are
 * changed whole by fill, invert and clear through one word-by-word helper. Write and read carry a
 * set through the model file, with read taking its tokens from the shared text reader after the
 * caller has taken the keyword.
 */
#include "devices/bit_set.h"

#include "report/report.h"
#include "runtime/memory.h"
#include "runtime/text_reader.h"

#include <cstring>

// (n - 1) >> 4 is ceil(n / 16) - 1, so n = 16 gives 2 words and n = 17 gives 4; callers must pass
// n of at least 1, which SD_bitset_new checks first.
int32_t SD_bitset_words(int32_t n) { return static_cast<int32_t>((static_cast<uint32_t>(n - 1) >> 4) * 2 + 2); }

SD_BitSet* SD_bitset_new(int32_t n)
{
    if (n < 1 || n > SD_BITSET_MAX_BITS)
        return nullptr;
    auto* set = static_cast<SD_BitSet*>(Mem_calloc(1, sizeof(SD_BitSet)));
    if (!set)
        return nullptr;
    const int32_t words = SD_bitset_words(n);
    set->words = static_cast<uint16_t*>(Mem_malloc(sizeof(uint16_t) * size_t(words)));
    if (!set->words) {
        Mem_free(set);
        return nullptr;
    }
    set->capacity = set->count = words;
    set->bits = n;
    // Filling sets the spare words and high bits as well, so a new set tests on everywhere.
    SD_bitset_fill(set);
    return set;
}

void SD_bitset_free(SD_BitSet* set)
{
    if (!set)
        return;
    Mem_free(set->words);
    Mem_free(set);
}

SD_BitSet* SD_bitset_copy(const SD_BitSet* set)
{
    if (!set)
        return nullptr;
    SD_BitSet* c = SD_bitset_new(set->bits);
    if (c)
        std::memcpy(c->words, set->words, sizeof(uint16_t) * size_t(c->count));
    return c;
}

int SD_bitset_test(const SD_BitSet* set, int32_t i)
{
    // An out-of-range switch or a missing set reads as on, agreeing with a node without a set
    // showing everything.
    if (!set || i < 1 || i > set->bits)
        return 1;
    // For i = 17 this reads word 1, bit 0.
    return (set->words[(i - 1) / 16] >> ((i - 1) % 16)) & 1;
}

int SD_bitset_set(SD_BitSet* set, int32_t i, int on)
{
    if (!set || i < 1 || i > set->bits)
        return 0;
    const uint16_t bit = static_cast<uint16_t>(1u << ((i - 1) % 16));
    uint16_t& w = set->words[(i - 1) / 16];
    w = on ? static_cast<uint16_t>(w | bit) : static_cast<uint16_t>(w & ~bit);
    return 1;
}

namespace {
template <class Fn>
int each_word(SD_BitSet* set, Fn fn)
{
    if (!set)
        return 0;
    // Walks all count words, the spare ones included.
    for (int32_t i = 0; i < set->count; ++i)
        set->words[i] = fn(set->words[i]);
    return 1;
}
} // namespace

int SD_bitset_fill(SD_BitSet* set)
{
    return each_word(set, [](uint16_t) { return uint16_t(0xFFFF); });
}

int SD_bitset_invert(SD_BitSet* set)
{
    return each_word(set, [](uint16_t w) { return static_cast<uint16_t>(~w); });
}

int SD_bitset_clear(SD_BitSet* set)
{
    return each_word(set, [](uint16_t) { return uint16_t(0); });
}

int SD_bitset_write(const SD_BitSet* set, FILE* file, const char* keyword)
{
    if (!set || !file)
        return 1;
    std::fprintf(file, "%s %d {\n", keyword, set->bits);
    for (int32_t i = 0; i < set->count; ++i)
        std::fprintf(file, "0x%x,", set->words[i]);
    std::fprintf(file, "}\n");
    return 1;
}

int SD_bitset_read(SD_BitSet** out)
{
    if (!out)
        return 0;
    *out = nullptr;
    // The keyword is already taken; from here every failure returns with *out still null.
    const int n = Text_int_get();
    if (n < 0 || n > SD_BITSET_MAX_BITS) {
        Report_out("Line %d: Switch count %d out of range 0..%d !!!\n", Text_line_number(), n,
                    SD_BITSET_MAX_BITS);
        return 0;
    }
    // "Switch 0" may stand alone: the next line is not the set's.
    if (n == 0 && Text_char_peek() != '{')
        return 1;
    if (Text_char_peek() != '{') {
        Report_out("Line %d: missing '{' !!!\n", Text_line_number());
        return 0;
    }
    Text_char_get();
    // For a count of 0 with braces, no set is made and no words are read, so only the closing
    // brace follows.
    SD_BitSet* set = n ? SD_bitset_new(n) : nullptr;
    if (n && !set)
        return 0;
    const int32_t words = n ? set->count : 0;
    for (int32_t i = 0; i < words; ++i) {
        if (Text_eof() || Text_char_peek() == '}') {
            Report_out("Line %d: Switch needs %d words !!!\n", Text_line_number(), words);
            SD_bitset_free(set);
            return 0;
        }
        set->words[i] = static_cast<uint16_t>(Text_int_get());
        if (Text_char_peek() == ',')
            Text_char_get();
    }
    // A word beyond the count is left unread and makes this brace check fail.
    if (Text_char_get() != '}') {
        Report_out("Line %d: missing '}' !!!\n", Text_line_number());
        SD_bitset_free(set);
        return 0;
    }
    *out = set;
    return 1;
}
