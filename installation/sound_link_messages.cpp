// The link's messages and their field encodings. Every field is one byte
// within the configured ranges (integers and PIDs INT_RANGE, floats
// FLOAT_RANGE, both inside 0..253), so the start byte 254 and the no-value
// byte 255 only ever mean themselves.
#include "installation/sound_link.h"
#include "installation/sound_link_transport.h"

#include "runtime/formula.h"

#include <algorithm>
#include <cmath>

namespace {

// The kind byte, sent right after the message start.
enum { kInsert = 2, kDelete = 3, kDynamic = 4 };

// Example: an INSERT whose pid byte is 12 gives 2 << 8 | 12 = 524. It is set only while that
// message is sent, then cleared to 0.
int g_acknowledge = 0;

// What the installation would echo for an INSERT or DELETE: kind and PID byte.
void acknowledge_expect(int kind, const SD_LinkEntry* e)
{
    if (SD_link_settings()->handshake)
        g_acknowledge = kind << 8 | SD_link_encode_pid(e->pid);
}

void float_field(float v, const char* label)
{
    SD_link_send_byte(SD_link_encode_float(v), label);
}

// The share of the repeating ancestor's sound that this node carries: the
// smooth step of the mean of as many of its slots as the ancestor has.
// Without the table the share is full.
float multiplicator(const SD_LinkEntry* e, SD_LinkTable* table)
{
    double a = 10.0;
    if (table) {
        const SD_LinkEntry* ancestor = SD_link_find(table, e->ancestor_pid);
        // A missing ancestor gives k = 0 and so a mean of 0. k is capped at the entry's slot
        // array.
        const int k = ancestor ? std::min(ancestor->slot_count, static_cast<int>(SD_LINK_SLOTS)) : 0;
        double sum = 0.0;
        for (int i = 0; i < k; ++i)
            sum += e->slots[i].value;
        a = k > 0 ? sum / k : 0.0;
    }
    return static_cast<float>(SF_smooth(a));
}

} // namespace

int SD_link_encode_pid(int pid)
{
    const SD_LinkSettings& s = *SD_link_settings();
    // n is the number of bytes in INT_RANGE. With 10..20, n = 11: pid 25 gives 10 + 3 = 13, and
    // pid -1 gives 10 + 10 = 20.
    const int n = s.int_max - s.int_min + 1;
    return s.int_min + ((pid % n) + n) % n;
}

int SD_link_encode_int(int value)
{
    const SD_LinkSettings& s = *SD_link_settings();
    // With 10..20, value 4 gives 14; 15 and over give 20; negative values give 10.
    if (value > s.int_max - s.int_min)
        return s.int_max;
    return s.int_min + std::max(value, 0);
}

int SD_link_encode_small(int value)
{
    const SD_LinkSettings& s = *SD_link_settings();
    return std::clamp(s.int_min + value, s.int_min, s.int_max);
}

int SD_link_encode_float(float value)
{
    const SD_LinkSettings& s = *SD_link_settings();
    // NaN has no place in the range, so it is sent as its lowest byte.
    if (std::isnan(value))
        return s.float_min;
    // Example with FLOAT_RANGE 0..200: 0.5 gives 100, 1.2 gives 240 and is clamped to 200, and
    // -0.1 gives -20 and is clamped to 0.
    const double steps = std::trunc(static_cast<double>(value) * (s.float_max - s.float_min));
    return static_cast<int>(std::clamp(s.float_min + steps, static_cast<double>(s.float_min),
                                       static_cast<double>(s.float_max)));
}

int SD_link_acknowledge()
{
    return g_acknowledge;
}

void SD_link_msg_insert(const SD_LinkEntry* e)
{
    if (!e)
        return;
    acknowledge_expect(kInsert, e);
    SD_link_msg_start();
    SD_link_send_byte(kInsert, "INSERT");
    SD_link_send_byte(SD_link_encode_pid(e->pid), "pid");
    SD_link_send_byte(SD_link_encode_int(e->gene), "gene");
    SD_link_send_byte(SD_link_encode_small(e->multiplied), "multiplied");
    float_field(e->weight, "weight");
    SD_link_msg_end();
    g_acknowledge = 0;
}

void SD_link_msg_delete(const SD_LinkEntry* e)
{
    if (!e)
        return;
    acknowledge_expect(kDelete, e);
    SD_link_msg_start();
    SD_link_send_byte(kDelete, "DELETE");
    SD_link_send_byte(SD_link_encode_pid(e->pid), "pid");
    SD_link_msg_end();
    g_acknowledge = 0;
}

void SD_link_msg_dynamic_in(SD_LinkEntry* e, SD_LinkTable* table)
{
    if (!e)
        return;
    static const char* const kSlotLabels[4] = {"value 0", "value 1", "value 2", "value 3"};
    static const char* const kPositionLabels[3] = {"position 0", "position 1", "position 2"};
    static const char* const kReverbLabels[3] = {"reverb 0", "reverb 1", "reverb 2"};
    const SD_LinkSettings& s = *SD_link_settings();
    SD_link_message_begin(true);
    SD_link_send_byte(kDynamic, "DYNAMIC");
    SD_link_send_byte(SD_link_encode_pid(e->pid), "pid");
    SD_link_send_byte(SD_link_encode_int(e->mult_value), "mult value");
    float_field(e->gene_weight_copy * e->value, "fade");
    for (int k = 0; k < 4; ++k) {
        // Slots past slot_count still send one no-value byte, so every DYNAMIC message has 22
        // bytes after its start.
        if (k >= e->slot_count) {
            SD_link_send_byte(SD_LINK_NO_VALUE, kSlotLabels[k]);
            continue;
        }
        float_field(e->slots[k].value, kSlotLabels[k]);
        // Toggles the flag each time the slot's value is sent.
        e->slots[k].sent ^= 1;
    }
    if (e->multiplied)
        float_field(multiplicator(e, table), "multiplicator");
    else
        SD_link_send_byte(SD_LINK_NO_VALUE, "multiplicator");
    // State 1 sends the second positions instead.
    const float(*positions)[3] = e->state == 1 ? e->second_positions : e->positions;
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 3; ++c)
            float_field(positions[p][c], kPositionLabels[p]);
    for (int r = 0; r < 3; ++r)
        float_field(std::pow(e->reverb[r], s.reverb_exponent), kReverbLabels[r]);
    float_field(e->weight, "weight");
    SD_link_msg_end();
}

void SD_link_msg_dynamic(SD_LinkEntry* e)
{
    // Without a table the multiplicator is the full share.
    SD_link_msg_dynamic_in(e, nullptr);
}
