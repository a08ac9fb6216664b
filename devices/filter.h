#pragma once
// Filters: which device drives one mappable parameter of a node and how.
// A filter turns its device's value into a value between 0 and 1 (and a
// second one for the end of a range), shaped by period, phase and a map
// curve; -1 means "no value".
//
// Filters live in the slot array of an SD_FilterList hanging from an access
// entry. A slot with Device 0 is free and is handed out again by
// SD_filterlist_add. Slot pointers move when the list grows. The list owns
// every slot's Spline.
#include <cstdint>

struct PointList;
struct SD_Mapping;

enum { SD_FILTER_NAME_SIZE = 50 };

// Map curves.
enum {
    SD_MAP_NONE = 0,
    SD_MAP_SINE = 1,
    SD_MAP_COSINE = 2,
    SD_MAP_PULSE = 3,
    SD_MAP_SMOOTHSTEP = 4,
    SD_MAP_JAGGIE = 5,
    SD_MAP_SPLINE = 6,
    SD_MAP_CONSTANT = 7,
};

struct SD_Filter {
    float Value;       // working value: copied source value or heap operand; -1 once consumed
    float End_Value;   // copied end of a range source
    float End_Output;  // second result of the last evaluation
    float Last_Output; // result of the previous application
    float Prev_Output; // previous result before shaping; -1: none
    int16_t Device;    // device number; 0 marks a free slot
    int16_t Dest;
    int16_t Operator;      // stored only
    int16_t HeapOperation; // 7 also scales the filter by the node's heap value
    int16_t Map;
    int16_t RangeMap; // 1: a range source gives its width, otherwise its midpoint
    int16_t Trigger;
    float Period;
    float Phase;
    float Energy_Gap;
    float Active;      // seconds the filter keeps applying after a change; <= 0: always
    float Active_Time; // seconds since the result last changed
    char DeviceName[SD_FILTER_NAME_SIZE]; // may end in a run of "*"
    char StructName[SD_FILTER_NAME_SIZE];
    char AccessName[SD_FILTER_NAME_SIZE];
    char SoundInfo[SD_FILTER_NAME_SIZE];
    int32_t Display; // stored only
    PointList* Spline; // curve of map 6
    float Offset_X, Offset_Y, Offset_Z;
    float Scale_X, Scale_Y, Scale_Z;
};

struct SD_FilterList {
    SD_Filter* filters;
    int16_t capacity; // grown by 2
    int16_t count;
};

// A filter as a new slot has it: scales 1, everything else 0. Its spline,
// if any, is not freed.
void SD_filter_reset(SD_Filter* filter);

SD_FilterList* SD_filterlist_new();
// The first free counted slot, unchanged; else a new slot appended (scales
// 1, the rest 0). Null when the list cannot grow; the list is then unchanged.
SD_Filter* SD_filterlist_add(SD_FilterList* list);
SD_Filter* SD_filterlist_first(SD_FilterList* list);
SD_FilterList* SD_filterlist_copy(const SD_FilterList* list);
void SD_filterlist_free(SD_FilterList* list);
// The first used filter on a device number, or on a device name.
SD_Filter* SD_filterlist_find_device(SD_FilterList* list, int number);
SD_Filter* SD_filterlist_find_name(SD_FilterList* list, const char* name);

// Device names of the used filters: resolve gives a named filter its
// device's number and a numbered filter without a name its device's name;
// refresh prefers the name and, when only the number is known, renames the
// filter after that device keeping the old name's "*" marks.
void SD_filterlist_resolve_devices(SD_FilterList* list);
void SD_filterlist_refresh_devices(SD_FilterList* list);

// Evaluates a filter against its device; mapping (may be null) gives the
// heap value. Returns the result or -1; stores End_Output and Prev_Output
// and may update Value and the energy countdown.
float SD_mapping_filter_eval(SD_Filter* filter, const SD_Mapping* mapping);
// The map curve alone on one value (scale 1, no map 7).
float SD_filter_map_shape(const SD_Filter* filter, float input);

// The energy countdown shared by the energy and change devices (100 at start).
float SD_filter_energy();
void SD_filter_energy_set(float value);
