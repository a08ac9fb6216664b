/*
 * Describes, for a sound installation, the Sound Info filters on a node's mapped float and range
 * parameters: a label, the current value, a text on which devices drive the parameter, and the
 * range the parameter can reach. The two walk templates pair the values from one gathering pass
 * (SD_node_sound_info_each) with the Sound Info filters in list order. They build bounds as they
 * go: first the Sound Info curve over the follower's reach, then replaced or widened by each
 * driving filter met earlier in the list. The describe functions hand each result to a report
 * callback, and the sound-value functions hand normalised values to a value callback.
 * SD_mapping_sound_ranges gives only follower reaches, and the one piece of shared state is the
 * help server address used in HTML picture paths.
 */
#include "devices/mapping_describe.h"

#include "devices/filter.h"
#include "devices/mapping.h"
#include "devices/mapping_eval.h"
#include "model/node.h"
#include "model/param.h"
#include "runtime/curve_eval.h"
#include "runtime/formula.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Devices that drive a parameter the way a performer would see it: the two
// cycles, the heap and everything from 14 on.
constexpr int kDeviceCycle1 = 1;
constexpr int kDeviceCycle2 = 2;
constexpr int kDeviceHeap = 10;
constexpr int kDeviceConstant = 15;

// Empty until SD_help_server_set gives an address; while empty, report_text uses the bare picture
// name.
std::string g_help_server;

// A reach in 0..1 units; a default Bounds is the whole of 0..1.
struct Bounds {
    float lo = 0.0f;
    float hi = 1.0f;
};

bool drives(const SD_Filter* f)
{
    const int d = f->Device;
    return d == kDeviceCycle1 || d == kDeviceCycle2 || d == kDeviceHeap || d >= 14;
}

bool cyclic_list(const SD_FilterList* list)
{
    // True as soon as any filter of the list runs on a cycle device, so every description of that
    // list then reads "cycle", whatever its own map curve.
    for (int s = 0; s < list->count; ++s)
        if (list->filters[s].Device == kDeviceCycle1 || list->filters[s].Device == kDeviceCycle2)
            return true;
    return false;
}

void clamp_unit(Bounds* b)
{
    b->lo = std::max(b->lo, 0.0f);
    b->hi = std::min(b->hi, 1.0f);
}

// Step 3 of the range reasoning: a plain filter replaces what came before,
// a triggered one only widens it.
void widen(Bounds* b, const SD_Filter* f)
{
    float l, h;
    SD_filter_range(f, &l, &h, 0.0f, 1.0f);
    // Example: bounds 0.2..0.4 and a filter whose curve gives 0.3..0.9 over 0..1 become 0.2..0.9
    // when it is triggered, and 0.3..0.9 when Trigger is 0.
    if (f->Trigger == 0) {
        b->lo = l;
        b->hi = h;
    } else {
        b->lo = std::min(b->lo, l);
        b->hi = std::max(b->hi, h);
    }
}

// Where a follower may wander: its rest position plus or minus its random amplitude.
Bounds follower_reach(const SD_Follower& f)
{
    // Example: rest 0.9 and amplitude 0.3 give 0.6..1.0, with the upper end held at 1.
    return {std::max(f.ref_base - f.random, 0.0f), std::min(f.ref_base + f.random, 1.0f)};
}

// A range's sound bounds from its two ends: with RangeMap 1 the filter hears
// the width, so the bounds are the two differences of the ends' reaches;
// otherwise it hears the middle.
Bounds range_reach(const Range& g, const SD_Filter* f)
{
    const Bounds b = follower_reach(g.begin_follower);
    const Bounds e = follower_reach(g.end_follower);
    // Example: begin reach 0.2..0.6 and end reach 0.5..0.9 give |0.2-0.5| = 0.3 and |0.6-0.9| =
    // 0.3, so 0.3..0.3, in width mode; the middle mode gives 0.35..0.75.
    if (f->RangeMap == 1) {
        const float low = std::fabs(b.lo - e.lo);
        const float high = std::fabs(b.hi - e.hi);
        return {std::min(low, high), std::max(low, high)};
    }
    return {(b.lo + e.lo) / 2, (b.hi + e.hi) / 2};
}

// The values the Sound Info filter's own curve gives over the parameter's reach, cut to 0..1; each
// walk's bounds start from here.
Bounds sound_range(const SD_Filter* f, Bounds reach)
{
    Bounds out;
    SD_filter_range(f, &out.lo, &out.hi, reach.lo, reach.hi);
    clamp_unit(&out);
    return out;
}

const char* label_of(const SD_Filter* f, const SD_Access* entry)
{
    return f->SoundInfo[0] ? f->SoundInfo : entry->name;
}

void collect_value(float value, SD_Struct*, const char*, void* user)
{
    static_cast<std::vector<float>*>(user)->push_back(value);
}

// The Sound Info values of one list as the gathering pass gives them, one a
// filter in list order; the walks below pair them with the filters in the
// same order, passing over the same entries (those whose parameter is not
// there).
std::vector<float> sound_values(SD_Struct* node, SD_StructTable* model, int kind)
{
    std::vector<float> values;
    // The gathering pass runs with a collecting callback in place of the installation's, so
    // describing sends nothing out.
    SD_node_sound_info_each(node, kind, model, collect_value, &values);
    return values;
}

// One Sound Info filter as a walk hands it over.
struct Heard {
    const SD_Access* entry;
    const SD_Filter* filter;
    float value;
    Bounds bounds;           // float: the reach; range: the means (m, t)
    const std::string* text; // the description so far
};

template <typename Fn>
void walk_floats(SD_Struct* node, SD_StructTable* model, Fn&& fn)
{
    if (!node || !node->mapping || !node->mapping->fvalues)
        return;
    const std::vector<float> values = sound_values(node, model, SD_ACCESS_KIND_FVALUE);
    size_t next = 0;
    const SD_AccessList* list = node->mapping->fvalues;
    for (int32_t i = 0; i < list->count; ++i) {
        const SD_Access* entry = &list->entries[i];
        const SD_FilterList* filters = entry->filters;
        // Entries without filters, or whose parameter is not on the node, are skipped just as the
        // gathering pass skips them, which keeps values and filters in step.
        const FValue* v = filters ? SD_access_fvalue_addr(node, entry) : nullptr;
        if (!v)
            continue;
        Bounds b;
        // When a list holds several Sound Info filters, the last one sets the starting bounds for
        // all of them.
        for (int s = 0; s < filters->count; ++s)
            if (filters->filters[s].Device == SD_DEVICE_SOUND_INFO)
                b = sound_range(&filters->filters[s], follower_reach(v->follower));
        const bool cyclic = cyclic_list(filters);
        std::string text = "Map (Free)";
        // A driver affects only the Sound Info filters after it in the list: each report carries
        // the bounds and text as they stand at its own position.
        for (int s = 0; s < filters->count; ++s) {
            const SD_Filter* f = &filters->filters[s];
            if (drives(f) && (f->Dest == SD_DEST_VALUE || f->Dest == SD_DEST_GOAL)) {
                widen(&b, f);
                text = SD_filter_description(f, cyclic);
            }
            // next stops at the number of gathered values, so a shorter gathering never reads past
            // the vector.
            if (f->Device == SD_DEVICE_SOUND_INFO && next < values.size())
                fn(Heard {entry, f, values[next++], b, &text});
        }
    }
}

template <typename Fn>
void walk_ranges(SD_Struct* node, SD_StructTable* model, Fn&& fn)
{
    if (!node || !node->mapping || !node->mapping->ranges)
        return;
    const std::vector<float> values = sound_values(node, model, SD_ACCESS_KIND_RANGE);
    size_t next = 0;
    const SD_AccessList* list = node->mapping->ranges;
    for (int32_t i = 0; i < list->count; ++i) {
        const SD_Access* entry = &list->entries[i];
        const SD_FilterList* filters = entry->filters;
        const Range* g = filters ? SD_access_range_addr(node, entry) : nullptr;
        if (!g)
            continue;
        Bounds begin, end;
        for (int s = 0; s < filters->count; ++s)
            if (filters->filters[s].Device == SD_DEVICE_SOUND_INFO)
                begin = end = sound_range(&filters->filters[s], range_reach(*g, &filters->filters[s]));
        const bool cyclic = cyclic_list(filters);
        std::string text = "Map (Free)";
        for (int s = 0; s < filters->count; ++s) {
            const SD_Filter* f = &filters->filters[s];
            const int d = f->Dest;
            if (drives(f)) {
                const bool both = d == SD_DEST_VALUE || d == SD_DEST_GOAL;
                if (both || d == SD_DEST_BEGIN_VALUE || d == SD_DEST_BEGIN_GOAL)
                    widen(&begin, f);
                if (both || d == SD_DEST_END_VALUE || d == SD_DEST_END_GOAL)
                    widen(&end, f);
                // The second test takes every destination numbered from BEGIN_VALUE to END_GOAL,
                // so the text follows a driver of either end.
                if (both || (d >= SD_DEST_BEGIN_VALUE && d <= SD_DEST_END_GOAL))
                    text = SD_filter_description(f, cyclic);
            }
            if (f->Device == SD_DEVICE_SOUND_INFO && next < values.size()) {
                // A range is reported against the mean of its two ends' bounds; for example, begin
                // 0.0..0.4 and end 0.6..1.0 give 0.3..0.7.
                const Bounds mean {(begin.lo + end.lo) / 2, (begin.hi + end.hi) / 2};
                fn(Heard {entry, f, values[next++], mean, &text});
            }
        }
    }
}

// The value within its reach when that is a proper part of 0..1.
float normalised(float v, Bounds b)
{
    const float width = b.hi - b.lo;
    // Example: 0.5 within 0.25..0.75 gives (0.5-0.25)/0.5 = 0.5. A zero or reversed width, or one
    // above 1, returns the value unchanged.
    return width > 0.0f && width <= 1.0f ? (v - b.lo) / width : v;
}

std::string report_text(const std::string& description, int html)
{
    char buffer[200];
    if (!html) {
        // Plain text is left-aligned and padded to 26 characters so the listing's columns line up;
        // the buffer cuts it at 199 characters.
        std::snprintf(buffer, sizeof buffer, "%-26s", description.c_str());
        return buffer;
    }
    // The picture address goes through SD_html_escape; the description is appended as it is.
    const std::string picture = g_help_server.empty() ? "vline.gif" : g_help_server + "/vline.gif";
    return "<img src=\"" + SD_html_escape(picture.c_str()) +
           "\" align=\"bottom\" border=\"0\" hspace=\"0\" vspace=\"0\" width=\"50\" height=\"1\">" + description;
}

void report_one(const Heard& h, SD_Struct* node, const char* type, float value, FILE* file, int html,
                SD_MappingReportFn report, void* user)
{
    const std::string text = report_text(*h.text, html);
    report(value, node, label_of(h.filter, h.entry), type, text.c_str(), h.bounds.lo, h.bounds.hi, file, html, user);
    if (html && file)
        std::fputs("<br><br>", file);
}

} // namespace

void SD_mapping_describe(SD_StructTable* model, SD_Struct* node, FILE* file, int html, SD_MappingReportFn report,
                         void* user)
{
    SD_mapping_describe_fvalues(node, model, file, html, report, user);
    SD_mapping_describe_ranges(node, model, file, html, report, user);
}

void SD_mapping_describe_fvalues(SD_Struct* node, SD_StructTable* model, FILE* file, int html,
                                 SD_MappingReportFn report, void* user)
{
    if (!report)
        return;
    // Float values are reported as the gathering pass gave them, whereas range values are
    // normalised against their bounds.
    walk_floats(node, model,
                [&](const Heard& h) { report_one(h, node, "FValue", h.value, file, html, report, user); });
}

void SD_mapping_describe_ranges(SD_Struct* node, SD_StructTable* model, FILE* file, int html,
                                SD_MappingReportFn report, void* user)
{
    if (!report)
        return;
    walk_ranges(node, model, [&](const Heard& h) {
        report_one(h, node, "Range", normalised(h.value, h.bounds), file, html, report, user);
    });
}

const char* SD_filter_description(const SD_Filter* f, int cyclic)
{
    static char text[64];
    if (!f) {
        text[0] = '\0';
        return text;
    }
    const char* curve = "Map (none";
    // A cyclic list overrides the filter's own curve; otherwise a heap device with no listed curve
    // reads "heap".
    if (cyclic)
        curve = "Map (cycle";
    else
        switch (f->Map) {
        case SD_MAP_SINE:
        case SD_MAP_COSINE: curve = "Map (cycle"; break;
        case SD_MAP_PULSE: curve = "Map (pulse"; break;
        case SD_MAP_SMOOTHSTEP: curve = "Map (smoothstep"; break;
        case SD_MAP_JAGGIE: curve = "Map (jaggie"; break;
        case SD_MAP_SPLINE: curve = "Map (spline"; break;
        default: curve = f->Device == kDeviceHeap ? "Map (heap" : "Map (none"; break;
        }
    const int d = f->Dest;
    // Any goal destination, whether for the whole range or for either end, reads "goal"; every
    // other destination reads "value".
    const bool goal = d == SD_DEST_GOAL || d == SD_DEST_BEGIN_GOAL || d == SD_DEST_END_GOAL;
    // Example: a pulse filter with Dest VALUE and Trigger 0 gives "Map (pulse,value,always),".
    std::snprintf(text, sizeof text, "%s,%s,%s),", curve, goal ? "goal" : "value", f->Trigger == 0 ? "always" : "active");
    return text;
}

void SD_filter_range(const SD_Filter* f, float* lo, float* hi, float a, float b)
{
    if (!f || !lo || !hi)
        return;
    *lo = *hi = f->Period;
    // Period stands only for the constant device; the map switch below can still override either
    // start.
    if (f->Device != kDeviceConstant) {
        *lo = a;
        *hi = b;
    }
    switch (f->Map) {
    case SD_MAP_CONSTANT: *lo = *hi = f->Period; break;
    case SD_MAP_NONE:
        *lo = a;
        *hi = b;
        break;
    case SD_MAP_SMOOTHSTEP:
        *lo = static_cast<float>(SF_smooth(a));
        *hi = static_cast<float>(SF_smooth(b));
        break;
    case SD_MAP_SPLINE:
        // Without a spline, the range set before the switch stays. With one, 21 evenly spaced
        // inputs from a to b are sampled; starting from 1 and 0 keeps lo at most 1 and hi at least
        // 0.
        if (f->Spline) {
            *lo = 1.0f;
            *hi = 0.0f;
            for (int k = 0; k <= 20; ++k) {
                const float y = Points_curve_eval(f->Spline, a + (b - a) * static_cast<float>(k) / 20.0f);
                *lo = std::min(*lo, y);
                *hi = std::max(*hi, y);
            }
        }
        break;
    case SD_MAP_SINE:
    case SD_MAP_COSINE:
    case SD_MAP_PULSE:
    case SD_MAP_JAGGIE:
        *lo = 0.0f;
        *hi = 1.0f;
        break;
    // Other map curves keep the range chosen by device above.
    default: break;
    }
}

void SD_mapping_sound_values_f(SD_Struct* node, SD_StructTable* model, SD_SoundValueFn fn, void* user)
{
    if (!fn)
        return;
    // Unlike the report, values here are normalised and clamped; for example, 0.9 within 0.2..0.6
    // gives 1.75, which becomes 1.
    walk_floats(node, model, [&](const Heard& h) { fn(std::clamp(normalised(h.value, h.bounds), 0.0f, 1.0f), user); });
}

void SD_mapping_sound_values_r(SD_Struct* node, SD_StructTable* model, SD_SoundValueFn fn, void* user)
{
    if (!fn)
        return;
    walk_ranges(node, model, [&](const Heard& h) { fn(std::clamp(normalised(h.value, h.bounds), 0.0f, 1.0f), user); });
}

void SD_mapping_sound_ranges(SD_Struct* node, SD_SoundRangeFn fn, void* user)
{
    if (!fn || !node || !node->mapping)
        return;
    for (const SD_AccessList* list : {node->mapping->fvalues, node->mapping->ranges}) {
        // The two lists are told apart by pointer, so each entry is read as the kind of its list.
        const bool ranges = list == node->mapping->ranges;
        for (int32_t i = 0; list && i < list->count; ++i) {
            const SD_Access* entry = &list->entries[i];
            const SD_FilterList* filters = entry->filters;
            if (!filters)
                continue;
            const FValue* v = ranges ? nullptr : SD_access_fvalue_addr(node, entry);
            const Range* g = ranges ? SD_access_range_addr(node, entry) : nullptr;
            if (!v && !g)
                continue;
            for (int s = 0; s < filters->count; ++s) {
                const SD_Filter* f = &filters->filters[s];
                if (f->Device != SD_DEVICE_SOUND_INFO)
                    continue;
                // Only the follower reach is given here, not the curve range that the describe
                // walks use.
                const Bounds b = g ? range_reach(*g, f) : follower_reach(v->follower);
                fn(label_of(f, entry), b.lo, b.hi, user);
            }
        }
    }
}

void SD_help_server_set(const char* address)
{
    // A null address clears the setting.
    g_help_server = address ? address : "";
}

const char* SD_help_server()
{
    return g_help_server.c_str();
}

std::string SD_html_escape(const char* text)
{
    std::string out;
    // A null text gives an empty string.
    for (const char* p = text ? text : ""; *p; ++p)
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += *p; break;
        }
    return out;
}
