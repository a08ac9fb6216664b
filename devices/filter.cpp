/*
 * Keeps filter lists and turns a device's reading into a filter output. Lists are arrays grown by
 * two whose slots with Device 0 count as free; copies duplicate each filter's spline. Name
 * resolution ties each filter's device name and number together through the device table.
 * Evaluation picks a case by device number, with every change device taking case 18, and computes
 * a start value v and an end value w. It stores v in Prev_Output and shapes both values through
 * the filter's map. The file-wide energy level is reset to 100 by a push and drained by channel
 * 84, and a -1 reading passes through as -1.
 */
#include "devices/filter.h"

#include "devices/device.h"
#include "devices/mapping.h"
#include "runtime/curve_eval.h"
#include "runtime/formula.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// This level is shared by every filter. energy_step resets it to 100 on a push, and only selector
// 84 lowers it.
float energy = 100.0f;
const float two_pi = 6.2831855f;

void filter_init(SD_Filter* f)
{
    std::memset(f, 0, sizeof *f);
    // Device stays 0, so a reset filter counts as a free slot in its list.
    f->Scale_X = f->Scale_Y = f->Scale_Z = 1.0f;
}

float fmod1(float x)
{
    return static_cast<float>(SF_mod(x, 1.0));
}

// (x - phase, plus 1 when negative) modulo 1: the position of a cycle.
float cycle_position(float x, float phase)
{
    // For example, x 0.1 with phase 0.3 gives -0.2, which becomes 0.8.
    float v = x - phase;
    if (v < 0)
        v += 1.0f;
    return fmod1(v);
}

bool is_energy_channel(int selector)
{
    switch (selector) {
    case 52:
    case 53:
    case 54:
    case 55:
    case 84:
    case 86:
    case 88:
    case 95: return true;
    default: return false;
    }
}

float clamp01(float v)
{
    return v < 0 ? 0.0f : v > 1 ? 1.0f : v;
}

// The map curve on one value; k scales the value first where the map asks.
float map_shape(const SD_Filter* f, float value, float k)
{
    // Time and Counter already yield a cycle position, so only other devices are scaled by Period
    // times k; a Period of 0 leaves the value unscaled.
    const bool scaled = f->Device != SD_DEVICE_TIME && f->Device != SD_DEVICE_COUNTER && f->Period != 0;
    switch (f->Map) {
    case SD_MAP_SINE:
        if (scaled)
            value *= f->Period * k;
        // The sine is moved into 0..1: value 0.25 with phase 0 gives (sin(pi/2)+1)/2 = 1.
        return (std::sin(two_pi * (value + f->Phase)) + 1.0f) / 2.0f;
    case SD_MAP_COSINE:
        if (scaled)
            value *= f->Period * k;
        return (std::cos(two_pi * (value + f->Phase)) + 1.0f) / 2.0f;
    case SD_MAP_PULSE: {
        if (scaled)
            value = fmod1(value * f->Period * k);
        const float x = value + f->Phase;
        // The sum is not wrapped, so 0.3 with phase 0.25 gives 0.55 and thus 1, while a sum above
        // 1 gives 0.
        return x >= 0.5f && x <= 1.0f ? 1.0f : 0.0f;
    }
    case SD_MAP_SMOOTHSTEP:
        if (value < 0)
            return 0.0f;
        if (value >= 1)
            return 1.0f;
        // For example, 0.5 stays 0.5 and 0.25 becomes 0.0625*2.5 = 0.15625.
        return value * value * (3.0f - 2.0f * value);
    case SD_MAP_JAGGIE:
        if (f->Phase != 0)
            value = std::trunc(value * f->Phase) / f->Phase;
        return value;
    case SD_MAP_SPLINE:
        if (f->Spline)
            value = Points_curve_eval(f->Spline, value);
        return value;
    default: return value;
    }
}

// Energy channels and change devices: a value of the device above the gap
// pushes the output and restarts the countdown; below it the output drifts.
float energy_step(SD_Filter* f, const SD_Device* dev, float k, bool change)
{
    if (!dev)
        return -1.0f;
    const float reading = SD_device_value(dev);
    if (reading == -1.0f)
        return -1.0f;
    // Right after an output of -1, the reading counts as 0 for this step.
    const float u = f->Prev_Output == -1.0f ? 0.0f : reading;
    // A change device uses the size of its change since the device's previous value; an energy
    // channel uses the reading itself.
    const float d = change ? std::fabs(u - dev->previous) : u;
    float v;
    // For example, with a gap of 0.1, Period 0.5, k 1, d 0.4 and a previous output of 0.2, the
    // result is 0.2+0.5*0.4 = 0.4.
    if (d > f->Energy_Gap) {
        v = f->Prev_Output + k * f->Period * d;
        energy = 100.0f;
    } else if (change) {
        // Below the gap a change device drifts down by Phase, or by d once the energy is gone and
        // Phase is 0; an energy channel drifts up in the same way by Phase*u or by u.
        v = energy == 0 && f->Phase == 0 ? f->Prev_Output - d : f->Prev_Output - f->Phase;
    } else {
        v = energy == 0 && f->Phase == 0 ? f->Prev_Output + u : f->Prev_Output + f->Phase * u;
    }
    // The clamp keeps energy results in 0..1, so they are -1 only for a missing device or a -1
    // reading.
    return clamp01(v);
}

} // namespace

float SD_filter_energy()
{
    return energy;
}

void SD_filter_energy_set(float value)
{
    energy = value;
}

// ---- lists --------------------------------------------------------------

void SD_filter_reset(SD_Filter* filter)
{
    if (filter)
        filter_init(filter);
}

SD_FilterList* SD_filterlist_new()
{
    return static_cast<SD_FilterList*>(Mem_calloc(1, sizeof(SD_FilterList)));
}

SD_Filter* SD_filterlist_add(SD_FilterList* list)
{
    if (!list)
        return nullptr;
    // A slot whose Device is 0 is reused before the array grows.
    for (int i = 0; i < list->count; ++i)
        if (list->filters[i].Device == 0)
            return &list->filters[i];
    if (list->count == list->capacity) {
        // The capacity is an int16_t, so growth by two stops short of INT16_MAX.
        if (list->capacity > INT16_MAX - 2)
            return nullptr;
        const int capacity = list->capacity + 2;
        void* grown = Mem_realloc(list->filters, sizeof(SD_Filter) * capacity);
        if (!grown)
            return nullptr;
        list->filters = static_cast<SD_Filter*>(grown);
        list->capacity = static_cast<int16_t>(capacity);
    }
    SD_Filter* f = &list->filters[list->count++];
    filter_init(f);
    return f;
}

SD_Filter* SD_filterlist_first(SD_FilterList* list)
{
    return SD_filterlist_find_device(list, -1);
}

SD_Filter* SD_filterlist_find_device(SD_FilterList* list, int number)
{
    if (!list)
        return nullptr;
    for (int i = 0; i < list->count; ++i) {
        const int device = list->filters[i].Device;
        // A number of -1 matches any used slot, which is how SD_filterlist_first finds the first
        // filter.
        if (device != 0 && (number == -1 || device == number))
            return &list->filters[i];
    }
    return nullptr;
}

SD_Filter* SD_filterlist_find_name(SD_FilterList* list, const char* name)
{
    if (!list || !name)
        return nullptr;
    for (int i = 0; i < list->count; ++i)
        if (list->filters[i].Device != 0 && std::strcmp(list->filters[i].DeviceName, name) == 0)
            return &list->filters[i];
    return nullptr;
}

void SD_filterlist_free(SD_FilterList* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        Points_free(list->filters[i].Spline);
    Mem_free(list->filters);
    Mem_free(list);
}

SD_FilterList* SD_filterlist_copy(const SD_FilterList* list)
{
    if (!list)
        return nullptr;
    SD_FilterList* copy = SD_filterlist_new();
    if (!copy)
        return nullptr;
    // A source with capacity 0 gives a copy with no array.
    if (list->capacity > 0) {
        copy->filters = static_cast<SD_Filter*>(Mem_calloc(list->capacity, sizeof(SD_Filter)));
        if (!copy->filters) {
            Mem_free(copy);
            return nullptr;
        }
        copy->capacity = list->capacity;
    }
    for (int i = 0; i < list->count; ++i) {
        copy->filters[i] = list->filters[i];
        // The spline is cleared before copying, and the count covers only the filters done so far,
        // so the free on failure releases only splines this copy owns.
        copy->filters[i].Spline = nullptr;
        copy->count = static_cast<int16_t>(i + 1);
        if (list->filters[i].Spline && !(copy->filters[i].Spline = Points_copy(list->filters[i].Spline))) {
            SD_filterlist_free(copy);
            return nullptr;
        }
    }
    return copy;
}

// ---- device names -------------------------------------------------------

namespace {

void name_from_device(SD_Filter* f, const SD_Device* dev, int stars)
{
    // The marks are cut where the field ends.
    std::snprintf(f->DeviceName, sizeof f->DeviceName, "%s%s", dev->name, std::string(stars, '*').c_str());
}

int star_count(const char* name)
{
    int n = 0;
    // This counts every '*' in the name, not only a trailing run.
    for (; *name; ++name)
        n += *name == '*';
    return n;
}

// A filter's name gives its number; without a name (or, refreshing, with an
// unknown one) its number gives the name, keeping the old name's marks.
void filters_name_devices(SD_FilterList* list, bool refresh)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i) {
        SD_Filter* f = &list->filters[i];
        if (f->Device == 0)
            continue;
        // A name the table knows overrides the number, so "Time**" takes the Time device's number.
        if (const SD_Device* named = f->DeviceName[0] ? SD_device_find(f->DeviceName) : nullptr)
            f->Device = named->number;
        else if ((refresh || !f->DeviceName[0]) && f->Device > 0)
            if (const SD_Device* numbered = SD_device_get(f->Device))
                name_from_device(f, numbered, star_count(f->DeviceName));
    }
}

} // namespace

void SD_filterlist_resolve_devices(SD_FilterList* list)
{
    filters_name_devices(list, false);
}

void SD_filterlist_refresh_devices(SD_FilterList* list)
{
    filters_name_devices(list, true);
}

// ---- evaluation ---------------------------------------------------------

float SD_mapping_filter_eval(SD_Filter* f, const SD_Mapping* mapping)
{
    if (!f)
        return -1.0f;
    const SD_Device* dev = SD_device_get(f->Device);
    // With heap operation 7 and a mapping, the mapping's heap value scales the period; in every
    // other case k is 1.
    const float k = f->HeapOperation == 7 && mapping ? mapping->heap_value : 1.0f;
    int selector = f->Device;
    // Every change device goes through case 18, whatever its number.
    if (dev && (dev->type & SD_DEVICE_TYPE_CHANGE))
        selector = 18;
    // A Period of 0 or below counts as 1 for the Time, Counter and copy cases.
    const float p = f->Period > 0 ? f->Period : 1.0f;

    float v;
    float w;
    switch (selector) {
    case SD_DEVICE_TIME: {
        const float period = p * k;
        if (!dev || period == 0) { // a zero heap scale leaves no cycle to take
            v = w = -1.0f;
            break;
        }
        // For example, value 2.5 with period 2 gives 0.5/2 = 0.25. Above 1-0.04/period (0.98 for
        // period 2), the position snaps to 0.
        float e = static_cast<float>(SF_mod(dev->value, period)) / period;
        if (e > 1.0f - 0.04f / period) {
            e = 0.0f;
            f->Value = 0.0f;
        }
        v = w = cycle_position(e, f->Phase);
        break;
    }
    case SD_DEVICE_COUNTER: {
        if (p * k == 0) {
            v = w = -1.0f;
            break;
        }
        // With p 2 and k 1 the step is 0.02, so a cycle takes 50 evaluations; the value wraps to 0
        // before it reaches 1.
        const float step = 0.04f / (p * k);
        f->Value += step;
        float t = f->Value;
        if (t > 1.0f - step) {
            t = 0.0f;
            f->Value = 0.0f;
        }
        v = w = cycle_position(t, f->Phase);
        break;
    }
    case SD_DEVICE_COPY_PARAM:
        // Only this case gives different start and end values, taken from Value and End_Value.
        v = p * k * f->Value + f->Phase;
        w = p * k * f->End_Value + f->Phase;
        break;
    case SD_DEVICE_HEAP_VALUE: v = w = f->Value; break;
    // This uses the raw Period, not p, so a Period of 0 or below passes through.
    case SD_DEVICE_CONSTANT: v = w = k * f->Period; break;
    case 18: v = w = energy_step(f, dev, k, true); break;
    default:
        if (is_energy_channel(selector)) {
            // Each evaluation of selector 84 drains 0.04 down to a floor of 0, so a full level
            // lasts 2500 evaluations.
            if (selector == 84)
                energy = energy > 0.04f ? energy - 0.04f : 0.0f;
            v = w = energy_step(f, dev, k, false);
        } else {
            v = w = dev ? SD_device_value(dev) : -1.0f;
        }
        break;
    }

    // A constant map replaces any non-negative value with k times Period.
    if (v >= 0 && f->Map == SD_MAP_CONSTANT)
        v = w = k * f->Period;
    // The unshaped value is stored here; energy_step builds on it at the next evaluation.
    f->Prev_Output = v;
    // Any value of -1 or below means no value: the end output becomes -1 too and no shaping is
    // done.
    if (v <= -1.0f) {
        f->End_Output = -1.0f;
        return -1.0f;
    }
    // Both values go through the same map; the end value is kept in the filter and the start value
    // is returned.
    f->End_Output = map_shape(f, w, k);
    return map_shape(f, v, k);
}

float SD_filter_map_shape(const SD_Filter* f, float input)
{
    // A null filter returns the input unchanged; shaping here uses k 1.
    return f ? map_shape(f, input, 1.0f) : input;
}
