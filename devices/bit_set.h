#pragma once
// A node's switch set: on/off switches numbered from 1, kept in 16-bit
// words. A node without one shows every element. A set of n switches keeps
// 2 * ceil(n / 16) words (twice what the bits need); filling, inverting,
// clearing, copying and the model file cover every word. New sets are all on.
#include <cstdint>
#include <cstdio>

struct SD_BitSet {
    int32_t capacity;  // words allocated
    int32_t count;     // words in use, equal to capacity
    uint16_t* words;   // owned
    int32_t bits;      // n
};

// The most switches a set (and so a file's "Switch" count) may hold.
constexpr int32_t SD_BITSET_MAX_BITS = 1 << 20;

// Words of a set of n bits.
int32_t SD_bitset_words(int32_t n);
// Null for n outside 1..SD_BITSET_MAX_BITS or out of memory.
SD_BitSet* SD_bitset_new(int32_t n);
void SD_bitset_free(SD_BitSet* set);
SD_BitSet* SD_bitset_copy(const SD_BitSet* set);
// 1 for a null set or i outside 1..n.
int SD_bitset_test(const SD_BitSet* set, int32_t i);
int SD_bitset_set(SD_BitSet* set, int32_t i, int on);
int SD_bitset_fill(SD_BitSet* set);
int SD_bitset_invert(SD_BitSet* set);
int SD_bitset_clear(SD_BitSet* set);

// "Switch n {" then every word as "0x%x," then "}"; nothing for a null set.
int SD_bitset_write(const SD_BitSet* set, FILE* file, const char* keyword = "Switch");
// Reads what follows the "Switch" keyword: the count, "{", the words, "}".
// A count of 0 gives *out null (no set); a "{" ... "}" after it is taken
// when it is there. 0 after a "Line %d: " message for
// a count below 0 or above SD_BITSET_MAX_BITS, a missing brace or too few
// words.
int SD_bitset_read(SD_BitSet** out);
