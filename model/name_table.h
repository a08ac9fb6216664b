#pragma once
// The built-in name tables made at start-up: name/value text tables (colour
// names, type names, primitive table) and the table of the 33 built-in
// parameter functions.
#include "model/param.h"

#include <cstdint>

struct NameIndex;

// Name/value text pairs. Both slot arrays follow the slot-table rules: they
// grow together by 4, emptied pairs stay as holes and count never shrinks.
// Lookups go through a hash index of the names (first match in slot order,
// as a scan), kept by the table's own functions: names are written only
// through them.
struct SD_NameTable {
    int32_t capacity;
    int32_t count;  // slots used so far, emptied ones included
    char** names;   // owned copies
    char** values;  // owned copies; a value may be absent
    NameIndex* index; // owned; made with the table, never copied
};

SD_NameTable* SD_nametable_new();
// Frees every name and value text; the table stays usable and empty.
void SD_nametable_clear(SD_NameTable* table);
// Frees the texts, the arrays and the table; null is ignored.
void SD_nametable_free(SD_NameTable* table);
int SD_nametable_add(SD_NameTable* table, const char* name, const char* value);
int SD_nametable_add_name(SD_NameTable* table, const char* name);
const char* SD_nametable_find(const SD_NameTable* table, const char* name);
int SD_nametable_contains(const SD_NameTable* table, const char* name);
int SD_nametable_remove(SD_NameTable* table, const char* name);
int SD_nametable_replace(SD_NameTable* table, const char* name, const char* newname, const char* newvalue);
int SD_nametable_rename(SD_NameTable* table, const char* name, const char* newname);
SD_NameTable* SD_nametable_copy(const SD_NameTable* table);
int SD_nametable_count(const SD_NameTable* table);
// Adds the word pairs (name, value) of the tokenizer's open input up to its
// end; a last name without a value gets the empty value. 1 at the end of the
// input; 0 when a pair cannot be added; -1 when the input stops early at
// something that is not a word, or was cut short.
int SD_nametable_read_pairs(SD_NameTable* table);

// Built-in functions have the form of a parameter's shaping function
// (SD_ShapeFn) and ignore its formula argument.

constexpr int SD_FUNC_NAME_SIZE = 32;

struct SD_FuncEntry {
    float value;  // default value of a parameter with this function
    float min;    // and the range that goes with it
    float max;
    SD_ShapeFn function;  // none for "id"
    char name[SD_FUNC_NAME_SIZE];
    int16_t code;  // copied into the parameter's function code
};

// A slot table of entries; the 33 built-in entries are static and referred
// to, entries made at run time are owned.
struct SD_FuncTable {
    int32_t capacity;
    int32_t count;
    SD_FuncEntry** items;
};

constexpr int SD_FUNC_BUILTIN_COUNT = 33;

SD_FuncTable* SD_functable_create();
// Frees the entries made at run time, the array and the table; null is ignored.
void SD_functable_free(SD_FuncTable* table);
// First entry of that name ("PHI" is looked up as "phi"), or null.
SD_FuncEntry* SD_functable_find(const SD_FuncTable* table, const char* name);
// Name of the first entry with that function; "undefined" when none.
const char* SD_functable_name(const SD_FuncTable* table, SD_ShapeFn function);
int SD_functable_to_fvalue(const SD_FuncEntry* entry, FValue* parameter);
int SD_functable_to_range(const SD_FuncEntry* entry, Range* parameter);
// Iteration with one cursor shared by every function table.
SD_FuncEntry* SD_functable_first(const SD_FuncTable* table);
SD_FuncEntry* SD_functable_next(const SD_FuncTable* table);

SD_FuncEntry* SD_funcentry_new(SD_ShapeFn function, const char* name);
int SD_functable_add_function(SD_FuncTable* table, SD_ShapeFn function, const char* name, float value,
                              float min, float max);
int SD_functable_remove(SD_FuncTable* table, SD_FuncEntry* entry);
int SD_functable_remove_named(SD_FuncTable* table, const char* name);
int SD_functable_contains(const SD_FuncTable* table, const char* name);
const char* SD_funcentry_name(const SD_FuncEntry* entry);
SD_ShapeFn SD_funcentry_function(const SD_FuncEntry* entry);
// The built-in entry at index (0 .. 32), or null.
const SD_FuncEntry* SD_funcentry_builtin(int index);

// The colour-name table: the pairs file of SYLVO_COLOR_DEF, then the
// single-word names of the rgb colour file as "X" + name; also loads the
// display material table's user colours from that rgb file. Null on failure.
SD_NameTable* SD_colortable_create();
// A table from the rgb colour file alone, printing each name added.
SD_NameTable* SD_colortable_read();
// Searches the ':'-separated directory list for "rgb.txt"; the first that
// opens for reading is copied to out (cut to out_size). 1 when found.
int SD_colorfile_search(const char* dirs, char* out, int out_size);

// The component type names that can be created, each its own value.
SD_NameTable* SD_typename_table_create();
