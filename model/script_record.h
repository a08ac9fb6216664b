#pragma once
// The Script component's record: its Number parameter, its program text,
// the compiled environment (value tables and functions) and the parameter
// values kept across a recompilation. Family of model/type_record.h; the
// environment and the kept values are owned and copied with the record.
#include "model/type_record.h"

struct SD_ScriptEnv;
struct SD_ValueTable;

struct SD_Script {
    char type_name[SD_TYPE_NAME_SIZE]; // "Script", written as "ScriptObject"
    FValue number[2];                  // interpolated with clamp flag 1
    char* text;                        // owned source, or null
    SD_ScriptEnv* env;                 // owned compiled program, made at init
    SD_ValueTable* saved;              // owned parameter values kept aside, or null
};

int SD_script_init(SD_Script* r);
SD_Script* SD_script_new();
int SD_script_free(SD_Script* r);
SD_Script* SD_script_copy(const SD_Script* r);
int SD_script_interpolate(SD_Script* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_script_set_sample(SD_Script* r, int index);
int SD_script_take_over(SD_Script* source, void* const* targets, int count);
int SD_script_clear(SD_Script* r);

// Stores a copy of text that ends with an empty line ("\n\n" appended unless
// it ends with two newlines); null stores none. 0 only when the copy cannot
// be made (the old text is then kept).
int SD_script_set_source(SD_Script* r, const char* text);
// Copies other's source when the two differ.
int SD_script_take_source(SD_Script* r, const SD_Script* other);
// Compiles the source into a new environment, keeping the parameter values
// of the old one, and runs "init": null, or the compiler's error position
// in the source.
const char* SD_script_rebuild(SD_Script* r);
// The global values "Number" (the record's), "piter", "ftime" (the scene
// time) and "time" (the time source's) that a run of the program reads.
void SD_script_set_globals(const SD_Script* r, float piter);
// Evaluates the statements of the compiled function "init", if any.
int SD_script_run_init(SD_Script* r);

// Where the global value "time" comes from: the device layer installs the
// Time device's reader; without one "time" is 0.
typedef float (*SD_ScriptTimeFn)();
void SD_script_time_source_set(SD_ScriptTimeFn fn);
