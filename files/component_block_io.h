#pragma once
// Steps the component block readers and writers share (files/component_blocks*.cpp):
// tables of value lines, point lists, texts into fixed fields and the block
// reading frame. Readers run on the open tokenizer; a keyword handler takes
// its keyword itself.
#include "files/block_read.h"
#include "model/compound_param.h"
#include "runtime/text_reader.h"

#include <cstddef>
#include <cstdio>

struct PointList;
struct SD_NameList;

namespace component_io {

enum LineKind {
    LINE_FVALUE,      // float value line
    LINE_RANGE,       // range line
    LINE_FVEC3,       // triple line
    LINE_FVEC3_SAVED, // triple line, also copied into the saved triple after it
    LINE_IVALUE,      // integer value line
};

// One value line of a block: its written keyword (trailing blanks included),
// its syntax and where its parameter lies in the record.
struct ValueLine {
    const char* written;
    LineKind kind;
    size_t offset;
};

// The float value of a line.
const FValue* fvalue_of(const void* record, const ValueLine& line);

// 1 when keyword is the written form without its trailing blanks.
bool names(const char* keyword, const char* written);

int write_value_line(const void* record, const ValueLine& line, FILE* f);
// Every line of the table in order; 1.
int write_value_lines(const void* record, const ValueLine* lines, int count, FILE* f);
template <int N>
int write_value_lines(const void* record, const ValueLine (&lines)[N], FILE* f)
{
    return write_value_lines(record, lines, N, f);
}

// Reads the line of the table that keyword names (keyword taken): -1 when no
// line has it, else 1, or 0 for a range line that failed. Float, integer and
// triple lines never fail: the block reads on where they stopped.
int read_value_line(void* record, const ValueLine* lines, int count, const char* keyword);
template <int N>
int read_value_line(void* record, const ValueLine (&lines)[N], const char* keyword)
{
    return read_value_line(record, lines, N, keyword);
}

// "<keyword> {" and the closing "}" with an empty line after it.
void write_block_open(const char* keyword, FILE* f);
void write_block_close(FILE* f);

// Takes the keyword that a handler matched.
void take_keyword();
// Takes the keyword when it is name; true then.
bool take(const char* keyword, const char* name);
// The list read becomes the set's points, a copy its rest shape and its
// count the count's value. 0 (set unchanged) when no list is read.
int read_control_points(SD_ControlPoints* set, IValue* count);
// The list read replaces the list at *slot; 0 (unchanged) when none is read.
int read_point_list(PointList** slot);
// A name list replaces the one at *slot; 0 (unchanged) when none is read.
int read_name_list(SD_NameList** slot);
// A string copied into a field of size bytes when it fits; a longer one
// leaves the field as it was. The string is taken either way.
void read_text_field(char* field, size_t size);
// Writes "<written>%g" with the value.
void write_number(const char* written, float value, FILE* f);
// The same for the value of every float line of a table.
void write_numbers(const void* record, const ValueLine* lines, int count, FILE* f);
template <int N>
void write_numbers(const void* record, const ValueLine (&lines)[N], FILE* f)
{
    write_numbers(record, lines, N, f);
}

// A block of value lines alone: "<keyword> {", the lines, "}"; 1.
template <int N>
int write_table_block(const char* keyword, const void* record, const ValueLine (&lines)[N], FILE* f)
{
    write_block_open(keyword, f);
    write_value_lines(record, lines, f);
    write_block_close(f);
    return 1;
}

// A named field of a record, for the keywords that read one plain value.
template <class F>
struct Field {
    const char* name;
    F* at;
};

// Reads the value of whichever field keyword names with get: 1, or 0 when
// it names none (nothing taken).
template <class F, size_t N>
int read_field(const char* keyword, const Field<F> (&fields)[N], int (*get)())
{
    for (const Field<F>& field : fields) {
        if (take(keyword, field.name)) {
            *field.at = static_cast<F>(get());
            return 1;
        }
    }
    return 0;
}

// A truth value or an integer into a field.
template <class F, size_t N>
int read_truth(const char* keyword, const Field<F> (&fields)[N])
{
    return read_field(keyword, fields, Text_bool_get);
}

template <class F, size_t N>
int read_integer(const char* keyword, const Field<F> (&fields)[N])
{
    return read_field(keyword, fields, Text_int_get);
}

// The point list of whichever curve keyword names: -1 when it names none,
// else the read_point_list result.
template <size_t N>
int read_curve(const char* keyword, const Field<SD_FlatCurve> (&curves)[N])
{
    for (const Field<SD_FlatCurve>& curve : curves)
        if (take(keyword, curve.name))
            return read_point_list(&curve.at->points);
    return -1;
}

// A spline's "Characteristic" number and its "Knots": written together;
// read_spline answers -1 for other keywords.
int write_spline(const SD_ControlPoints* knots, FILE* f);
int read_spline(const char* keyword, SD_ControlPoints* knots, IValue* count);

// The block frame: takes the block's word (or its alias) when it is next,
// makes the record, reads "{", its keywords through Keyword and "}", and on
// failure frees the record and returns null.
bool take_block_word(const char* word, const char* alias);

template <class T, int (*Keyword)(T*, const char*)>
T* read_block(const char* word, const char* alias, T* (*make)(), int (*release)(T*),
              void (*prepare)(T*) = nullptr)
{
    take_block_word(word, alias);
    T* r = make();
    if (!r)
        return nullptr;
    if (prepare)
        prepare(r);
    if (!model_read_block(r, Keyword)) {
        release(r);
        return nullptr;
    }
    return r;
}

} // namespace component_io
