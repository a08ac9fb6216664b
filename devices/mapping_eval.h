#pragma once
// Mapping evaluation: devices driving parameters. Per node and frame two
// passes walk the node's mapping: the gathering pass copies source values
// (other parameters, the heap) into the filters and runs the heap devices;
// the application pass evaluates every filter and hands its result to the
// parameter's follower, or steps the follower when no filter set the value.
//
// Process-wide: the trigger set (filters with Trigger bits apply only while
// one of them is set) and its change flag; the Sound Info hook.
#include <cstdint>

struct SD_Struct;
struct SD_StructTable;
struct SD_Mapping;
struct SD_Filter;

// Filter destinations inside a parameter's follower state.
enum {
    SD_DEST_VALUE = 0,
    SD_DEST_GOAL = 1,
    SD_DEST_SPEED = 2,
    SD_DEST_RANDOM = 3,
    SD_DEST_ACCEL = 4,
    SD_DEST_BEGIN_VALUE = 5,
    SD_DEST_END_VALUE = 6,
    SD_DEST_BEGIN_GOAL = 7,
    SD_DEST_END_GOAL = 8,
    SD_DEST_HEAP = 9,
};

// Heap devices (filter Device numbers).
enum {
    SD_DEVICE_ADD_HEAP = 4,
    SD_DEVICE_SUB_HEAP = 5,
    SD_DEVICE_MULT_HEAP = 6,
    SD_DEVICE_DIV_HEAP = 7,
    SD_DEVICE_AVERAGE_HEAP = 8,
    SD_DEVICE_CLEAR_HEAP = 9,
    SD_DEVICE_HEAP_DUMP = 11,
    SD_DEVICE_SOUND_INFO = 12,
};

// Step of a parameter whose value no filter set: callback(parameter, user).
typedef void (*SD_ParamStepFn)(void* param, void* user);
// Source value of a parameter; for a range the end position is stored
// through end (null for the other kinds).
typedef float (*SD_ParamReadFn)(void* param, float* end, void* user);
// The Sound Info device: callback(shaped value, node, label, user).
typedef void (*SD_SoundInfoFn)(float value, SD_Struct* node, const char* label, void* user);

// Application pass over one list: range (mask 64), else float (32), else
// integer (16).
void SD_node_apply_filters(SD_Struct* node, SD_ParamStepFn step, int mask, void* user, int no_step);
// Gathering pass with key device key over one list: range (64), else float
// (32), else integer (16), else control points (1024). Source nodes are
// looked up in table.
void SD_node_eval_mappings(SD_Struct* node, SD_ParamReadFn read, int mask, int key, SD_StructTable* table,
                           void* user);
void SD_heap_accumulate(SD_Mapping* mapping, int code, float value);
void SD_filter_heap_op(SD_Mapping* mapping, SD_Filter* filter);
// Value and Prev_Output -1 on the energy-channel filters of the range,
// float and integer lists.
void SD_node_reset_filter_states(SD_Struct* node);

void SD_trigger_set(int32_t bits);
int32_t SD_trigger_bits();
int32_t SD_trigger_changed();
void SD_sound_info_set(SD_SoundInfoFn fn);
SD_SoundInfoFn SD_sound_info_get();
// The gathering pass with the Sound Info key over one list of a node (kind
// mask as above), every Sound Info filter handed to fn with user; the shared
// hook is put back afterwards, so readers of the values may nest.
void SD_node_sound_info_each(SD_Struct* node, int mask, SD_StructTable* table, SD_SoundInfoFn fn, void* user);
