/*
 * The input drives a loop over an in-memory text, one line at a time. For each line, the first
 * word selects a reader, which fills a freshly initialised value; the result is written to
 * /dev/null and then freed. The globals model_read_version_number and model_extended_mutation are
 * set from the selector byte. Both return paths taken after they are set put them back: the
 * version to its saved value, the extended switch to 0. A cap of 2000 steps and a forced line skip
 * stop any input from looping forever.
 */
#pragma once
// Feeds text to the parameter value-line readers: the first byte picks the
// file version and the extended switch, every line's first word picks the
// reader (R range, F float, I integer, T triple, S saved triple, M Mutation,
// N name list, Q quoted text). What was read is written again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/model_format.h"
#include "model/value_line.h"
#include "model/name_list.h"
#include "runtime/text_reader.h"

// Builds the FValue that the F, T and S readers start from: maximum 1, function code 3, the
// default weights, and initialised from itself.
inline FValue value_line_fuzz_fvalue()
{
    FValue v{};
    v.max = 1;
    v.func_code = 3;
    std::memcpy(v.weights, SD_default_weights, sizeof v.weights);
    SD_fvalue_init(&v, &v, 0);
    return v;
}

inline int value_line_fuzz_one(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int selector = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text += "\n\n";
    const int saved_version = model_read_version_number;
    // Bit 0 picks version 93, otherwise bit 1 picks 91, otherwise 90. Bit 2 is the extended
    // switch. For example, selector 6 gives version 91 with the extended switch on.
    model_read_version_number = (selector & 1) ? 93 : (selector & 2) ? 91 : 90;
    model_extended_mutation = (selector >> 2) & 1;
    // Everything written goes to /dev/null; the fuzz checks only that reading and writing run.
    FILE* sink = std::fopen("/dev/null", "w");
    if (!sink || !Text_string_open(text.c_str())) {
        if (sink)
            std::fclose(sink);
        model_read_version_number = saved_version;
        model_extended_mutation = 0;
        return 0;
    }
    // The loop stops after 2000 lines, at the end of the text, or once the text reader reports a
    // failure.
    for (int steps = 0; steps < 2000 && !Text_eof() && !Text_failed(); steps++) {
        // Line and position are taken before the word so that the check after the readers can tell
        // whether anything was consumed.
        const int line = Text_line_number();
        const char* pos = Text_position();
        std::string word = Text_word_get();
        if (word == "R") {
            Range r{};
            // A Range needs its upper bounds and weights set before SD_range_init. It is written
            // back only when the read succeeds, and it is freed either way.
            r.begin_max = r.end_max = 1;
            std::memcpy(r.default_weights, SD_default_weights, sizeof r.default_weights);
            SD_range_init(&r, &r, 0);
            if (model_read_parameter(&r))
                model_write_parameter("R", &r, sink);
            SD_range_free(&r);
        } else if (word == "F") {
            FValue v = value_line_fuzz_fvalue();
            model_read_fvalue(&v);
            model_write_fvalue("F", &v, sink);
            SD_fvalue_free(&v);
        } else if (word == "I") {
            // IValue starts with maximum 10 and the default weights, then is read, written and
            // freed whatever the read gave.
            IValue v{};
            v.max = 10;
            std::memcpy(v.weights, SD_default_weights, sizeof v.weights);
            SD_ivalue_init(&v, &v, 0);
            model_read_ivalue(&v);
            model_write_ivalue("I", &v, sink);
            SD_ivalue_free(&v);
        } else if (word == "T" || word == "S") {
            SD_FVec3 t[2];
            for (SD_FVec3& x : t)
                x = {value_line_fuzz_fvalue(), value_line_fuzz_fvalue(), value_line_fuzz_fvalue()};
            // T uses the plain reader and S the saved form; both triples are written, so both
            // writers run on every such line.
            if (word == "T")
                model_read_fvec3(t);
            else
                model_read_fvec3_saved(t);
            model_write_fvec3("T", t, sink);
            model_write_fvec3("S", t + 1, sink);
            for (SD_FVec3& x : t)
                SD_fvec3_free(&x);
        } else if (word == "M") {
            SD_Follower fo{};
            // The mutation is written back only when the read succeeds.
            if (model_read_mutation(&fo))
                model_write_mutation(&fo, sink);
        } else if (word == "N") {
            // The list read is written under the name N and then freed.
            SD_NameList* list = model_read_namelist();
            model_write_namelist(list, "N", sink);
            SD_namelist_free(list);
        } else if (word == "Q") {
            // The quoted text is released with free once it has been unescaped and written.
            char* q = Text_quoted_get();
            if (q) {
                model_unescape(q);
                model_write_escaped(sink, q);
                std::free(q);
            }
        }
        // Whatever a reader left on the line is skipped.
        if (Text_line_number() == line && Text_position() == pos)
            Text_line_skip();
    }
    // The text is closed before the sink, and the globals are then restored as on the early
    // return.
    Text_string_close();
    std::fclose(sink);
    model_read_version_number = saved_version;
    model_extended_mutation = 0;
    return 0;
}
