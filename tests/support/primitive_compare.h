#pragma once
// Tells whether two new primitives hold the same record: every byte of the
// record and of its transform pair, the point buffers, the profile and the
// material, with only the addresses of the owned parts left out (new
// primitives own no samples or formulas). EveryHelpTopic gives every help
// path a topic of its own while it lives, so that a topic missed on one side
// shows. Header only: the test programs that use it link the model and the
// device records through their own folder's library.
#include "devices/help_paths.h"
#include "model/material.h"
#include "model/primitive.h"
#include "runtime/point_list.h"
#include "tests/support/stream_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace sylvo_test {

// The record's bytes with its owned parts forgotten (the primitive's own clear).
inline SD_Primitive primitive_without_parts(const SD_Primitive* p)
{
    SD_Primitive c;
    std::memcpy(static_cast<void*>(&c), p, sizeof c);
    SD_primitive_clear(&c);
    return c;
}

inline bool same_bytes(const void* a, const void* b, size_t size)
{
    return (!a && !b) || (a && b && std::memcmp(a, b, size) == 0);
}

inline bool same_points(const PointList* a, const PointList* b)
{
    if (!a || !b)
        return !a && !b;
    return a->count == b->count && same_bytes(a->points, b->points, sizeof(V3) * size_t(a->count));
}

inline testing::AssertionResult same_primitive(const SD_Primitive* a, const SD_Primitive* b)
{
    if (!a || !b)
        return a == b ? testing::AssertionSuccess() : testing::AssertionFailure() << "one primitive is missing";
    const SD_Primitive ra = primitive_without_parts(a), rb = primitive_without_parts(b);
    if (std::memcmp(static_cast<const void*>(&ra), static_cast<const void*>(&rb), sizeof ra) != 0)
        return testing::AssertionFailure() << "the records differ";
    if (!same_bytes(a->transform, b->transform, 2 * sizeof(SD_Transform)))
        return testing::AssertionFailure() << "the transform pairs differ";
    if (a->point_buffer_count != b->point_buffer_count || a->profile_sample_count != b->profile_sample_count)
        return testing::AssertionFailure() << "the buffer or sample counts differ";
    const size_t buffer = sizeof(float) * size_t(a->point_buffer_count);
    if (!same_bytes(a->point_sizes, b->point_sizes, buffer) || !same_bytes(a->point_second, b->point_second, buffer))
        return testing::AssertionFailure() << "the point buffers differ";
    if (!same_points(a->profile, b->profile) || !same_points(a->profile_rest, b->profile_rest))
        return testing::AssertionFailure() << "the profiles differ";
    if (a->profile_samples || b->profile_samples || a->color_spline || b->color_spline)
        return testing::AssertionFailure() << "samples or a colour spline where none was expected";
    const std::string ma = stream_text([&](FILE* f) { SD_material_write(a->material, f, "GFXColor"); });
    const std::string mb = stream_text([&](FILE* f) { SD_material_write(b->material, f, "GFXColor"); });
    if (ma != mb)
        return testing::AssertionFailure() << "the materials differ:\n" << ma << "\n" << mb;
    return testing::AssertionSuccess();
}

struct EveryHelpTopic {
    EveryHelpTopic()
    {
        SD_help_lookup_set([](const char* path) { return reinterpret_cast<const SD_HelpTopic*>(&topics()[path]); });
    }
    ~EveryHelpTopic() { SD_help_lookup_set(nullptr); }
    EveryHelpTopic(const EveryHelpTopic&) = delete;
    EveryHelpTopic& operator=(const EveryHelpTopic&) = delete;
    static std::map<std::string, int>& topics()
    {
        static std::map<std::string, int> all;
        return all;
    }
};

} // namespace sylvo_test
