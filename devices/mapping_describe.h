#pragma once
// What a node's mapping tells a sound installation: for every filter on the
// Sound Info device of a mapped float or range parameter, a label (the
// filter's SoundInfo, else the parameter's access name), the value the
// filter gives now, a short text saying how other devices drive the
// parameter ("Map (pulse,value,always),") and the range of values the
// parameter can reach, worked out from its follower (rest position and
// random amplitude) and the map curves of its filters.
//
// Nothing here is stored: every call walks the node's mapping afresh. The
// Sound Info values come from the gathering pass of the mapping evaluation,
// so they are the values the installation's outputs receive.
#include <cstdio>
#include <string>

struct SD_Filter;
struct SD_Struct;
struct SD_StructTable;

// A report on one Sound Info filter: its value, the node, the label, the
// parameter kind ("FValue" or "Range"), the description text (padded to 26
// characters, or after an image tag in HTML mode), the range and the file
// of the listing. html says which mode the text is in; a report that writes
// the label into an HTML listing escapes it.
typedef void (*SD_MappingReportFn)(float value, SD_Struct* node, const char* label, const char* type,
                                   const char* text, float lo, float hi, FILE* file, int html, void* user);

// The float parameters' reports, then the range parameters'. In HTML mode
// "<br><br>" follows every report in the file (when there is one).
void SD_mapping_describe(SD_StructTable* model, SD_Struct* node, FILE* file, int html, SD_MappingReportFn report,
                         void* user);
void SD_mapping_describe_fvalues(SD_Struct* node, SD_StructTable* model, FILE* file, int html,
                                 SD_MappingReportFn report, void* user);
void SD_mapping_describe_ranges(SD_Struct* node, SD_StructTable* model, FILE* file, int html,
                                SD_MappingReportFn report, void* user);

// "Map (<curve>,<value|goal>,<always|active>)," of a filter; cyclic when a
// filter of its list runs on device 1 or 2. The text lives in a buffer that
// the next call overwrites.
const char* SD_filter_description(const SD_Filter* filter, int cyclic);
// The values the filter's map curve gives for inputs from a to b.
void SD_filter_range(const SD_Filter* filter, float* lo, float* hi, float a, float b);

// Every Sound Info value of the node's float (range) parameters in list
// order, normalised against the parameter's reachable range and kept within
// 0..1.
typedef void (*SD_SoundValueFn)(float value, void* user);
void SD_mapping_sound_values_f(SD_Struct* node, SD_StructTable* model, SD_SoundValueFn fn, void* user);
void SD_mapping_sound_values_r(SD_Struct* node, SD_StructTable* model, SD_SoundValueFn fn, void* user);

// Label and follower range of every Sound Info filter, float parameters
// first, then ranges.
typedef void (*SD_SoundRangeFn)(const char* label, float lo, float hi, void* user);
void SD_mapping_sound_ranges(SD_Struct* node, SD_SoundRangeFn fn, void* user);

// The help web server whose "vline.gif" the HTML listings show (a setting;
// empty at start: the picture is looked up beside the listing).
void SD_help_server_set(const char* address);
const char* SD_help_server();
// The text with &, <, >, " and ' written as HTML entities, for listings.
std::string SD_html_escape(const char* text);
