/*
 * Drives the text reader with a byte-coded program of getter calls over fuzzed text, trapping when
 * a returned word, string or point list breaks its size limit. text_reader_fuzz_one splits the
 * input, sets modes from the flag bits and reads the text from a scratch file or from memory. With
 * bit 3 set, the program first runs on an in-memory copy inside a TextReaderScope while the file
 * is open, and the file's line and position must come back unchanged. run stops at end of input,
 * after 100000 steps, or when a whole round leaves position and line where they were.
 */
#pragma once
// Fuzz body shared by the libFuzzer target and the corpus replay test.
// Input layout: byte 0 flags, byte 1 program length, then the program (one
// byte per getter or point-list reader call, cycled) and the text itself.
#include "runtime/point_list.h"
#include "runtime/text_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace text_reader_fuzz {

// Traps instead of returning, so the first broken rule stops the run on the input that broke it.
inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// A word must be non-null and shorter than TEXT_WORD_SIZE, leaving room for its terminator.
inline void check_word(const char* w)
{
    check(w != nullptr && std::strlen(w) < TEXT_WORD_SIZE);
}

// The getters whose result goes through here hand the caller a malloc'd string to free.
inline void take(char* owned)
{
    std::free(owned);
}

// Runs the program's getters until the input ends, or until a whole round
// of the program moves nothing (some getters consume nothing by design).
inline void run(const uint8_t* program, size_t length)
{
    float m[16];
    const char* round_pos = nullptr;
    int round_line = -1;
    // The step cap bounds a run even when every round moves the reader a little.
    for (size_t step = 0; step < 100000 && !Text_eof(); ++step) {
        // Checked once per round, every length steps; with length 3 at steps 0, 3, 6.
        if (step % length == 0) {
            if (Text_position() == round_pos && Text_line_number() == round_line)
                break;
            round_pos = Text_position();
            round_line = Text_line_number();
        }
        // Upper bits of op also steer cases 14 and 22: op 14 stops at ';' and op 41 (41 % 27 = 14,
        // 41 >> 5 = 1) at '}'; op 130 (130 % 27 = 22) turns hash comments on, op 22 off.
        uint8_t op = program[step % length];
        switch (op % 27) {
        case 0: Text_char_peek(); break;
        case 1: Text_char_get(); break;
        case 2: check_word(Text_word_peek()); break;
        case 3: check_word(Text_word_get()); break;
        case 4: check_word(Text_token_get()); break;
        case 5: Text_int_get(); break;
        case 6: Text_int_item_get(); break;
        case 7: Text_float_get(); break;
        case 8: Text_float_item_get(); break;
        // A bool reading must be at most 1.
        case 9: check(Text_bool_get() <= 1); break;
        case 10: check_word(Text_string_get()); break;
        case 11: check_word(Text_string_token_get()); break;
        case 12: {
            char* q = Text_quoted_get();
            // The quoted getter must never return null.
            check(q != nullptr);
            take(q);
            break;
        }
        case 13: check(std::strlen(Text_string_expand_get()) < TEXT_EXPANDED_SIZE); break;
        case 14: take(Text_until_get(static_cast<char>(op >> 5 ? '}' : ';'))); break;
        case 15: take(Text_until_text_get('}')); break;
        case 16: take(Text_block_text_get()); break;
        case 17: take(Text_block_get()); break;
        case 18: Text_matrix_get(m); break;
        case 19: Text_line_next(); break;
        case 20: Text_line_skip(); break;
        case 21: Text_token_seek(); break;
        case 22: Text_hash_comments_set(op >> 7); break;
        case 24: {
            PointList* list = Points_read();
            // A null list is allowed; a list's count must lie in 0..POINTS_READ_MAX.
            check(!list || (list->count >= 0 && list->count <= POINTS_READ_MAX));
            Points_free(list);
            break;
        }
        case 25: PointLists_free(PointLists_read()); break;
        case 26: {
            Curve3* curve = Curve3_new();
            // Reading curve points must report 1 whatever the text holds.
            check(Curve3_points_read(curve) == 1);
            Curve3_free(curve);
            break;
        }
        // Only remainder 23 lands here.
        default: check(std::strlen(Text_position()) < TEXT_LINE_SIZE && Text_line_number() >= 0); break;
        }
    }
}

inline const std::string& scratch_file()
{
    // Built once per process and tagged with its pid, so parallel fuzzing processes write separate
    // files; pid 4321 without TMPDIR gives /tmp/sylvo-text-fuzz-4321.txt.
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/sylvo-text-fuzz-" + std::to_string(getpid()) + ".txt";
    }();
    return path;
}

} // namespace text_reader_fuzz

inline int text_reader_fuzz_one(const uint8_t* data, size_t size)
{
    using namespace text_reader_fuzz;
    if (size < 2)
        return 0;
    const uint8_t flags = data[0];
    // Length 1..8, clipped to what follows the two header bytes: data[1] 13 gives 6, and with size
    // 5 only 3 remain, leaving an empty text.
    size_t length = data[1] % 8 + 1;
    if (length > size - 2)
        length = size - 2;
    if (length == 0)
        return 0;
    const uint8_t* program = data + 2;
    // The text may hold NULs; opening from c_str reads only up to the first.
    std::string text(reinterpret_cast<const char*>(data + 2 + length), size - 2 - length);

    // Bit 0 hash comments, bit 1 file instead of string, bit 2 continuation off, bit 3 inner read.
    Text_hash_comments_set(flags & 1);
    if (flags & 2) {
        FILE* f = std::fopen(scratch_file().c_str(), "wb");
        if (!f)
            return 0;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        if (Text_open(scratch_file().c_str())) {
            Text_continuation_set(flags & 4 ? 0 : 1);
            if (flags & 8) {
                // An inner read in the middle of the outer one.
                Text_word_get();
                int line = Text_line_number();
                const std::string rest = Text_position();
                {
                    TextReaderScope scope;
                    if (scope.ok() && Text_string_open(text.c_str())) {
                        run(program, length);
                        Text_string_close();
                    }
                }
                // The scope has ended here, so the outer line and the rest of the line, compared
                // by content, must be restored.
                check(Text_line_number() == line && rest == Text_position());
            }
            run(program, length);
        }
        Text_close();
        std::remove(scratch_file().c_str());
    } else {
        if (Text_string_open(text.c_str()))
            run(program, length);
        Text_string_close();
    }
    // Hash comments are switched off again so the mode does not outlast this input.
    Text_hash_comments_set(0);
    return 0;
}
