/*
 * Applies the model's quality factor to the profiles of primitives. SD_units_set_quality passes
 * each node's primitive to reduce_primitive. That function resamples the profile to the count from
 * SD_quality_resolution, keeps the result in profile_rest, and with ApplyProfil writes size
 * samples into point_second ending with kEndOfSamples. SD_unitlist_apply writes one factor into
 * the model of every key and working key of every entity in a unit list.
 */
#include "generate/quality.h"

#include "model/node.h"
#include "model/key.h"
#include "model/node_table.h"
#include "model/unit.h"
#include "model/primitive.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"

#include <algorithm>
#include <cmath>

namespace {

// Marks the end of the size samples in point_second.
constexpr float kEndOfSamples = 1e10f;

// Only primitives that apply a profile (flat or 3D) are reduced. If the copy or the resample
// fails, the previous profile_rest is kept.
void reduce_primitive(SD_Primitive* p, double q)
{
    if (!p || !p->profile || !(p->profile_flags & (SD_PROFILE_APPLY | SD_PROFILE_APPLY_3D)))
        return;
    const int n = SD_quality_resolution(p, q);
    PointList* reduced = Points_copy(p->profile);
    if (!reduced || !Points_resample(reduced, n, 0)) {
        Points_free(reduced);
        return;
    }
    Points_free(p->profile_rest);
    p->profile_rest = reduced;
    // Size samples are written only for the flat ApplyProfil case and only into an existing buffer
    // with room for the end marker.
    if (!(p->profile_flags & SD_PROFILE_APPLY) || !p->point_second || p->point_buffer_count < 1)
        return;
    // One slot is kept for the marker. For example, a buffer of 5 and 8 reduced points gives 4
    // samples, with the marker at index 4.
    const int count = std::min(reduced->count, p->point_buffer_count - 1);
    int i = 0;
    for (; i < count; ++i) {
        const double x = reduced->points[i][0], y = reduced->points[i][1];
        // An Area takes the profile's y. Every other kind takes twice the point's distance from
        // the origin.
        p->point_second[i] = p->kind_index == SD_PRIMITIVE_AREA ? static_cast<float>(y)
                                                                : static_cast<float>(2 * std::sqrt(x * x + y * y));
    }
    p->point_second[i] = kEndOfSamples;
}

} // namespace

// At q = 1 this gives back the point count, since the 0.4 is truncated away; at q = 0 it keeps 2
// points, or 3 for a tube. For example, 10 points at q = 0.5 gives trunc(0.5*8 + 2.4) = 6 for most
// kinds and trunc(0.5*7 + 3.4) = 6 for a tube.
int SD_quality_resolution(const SD_Primitive* primitive, double q)
{
    const int r = primitive->points[0].value;
    if (primitive->kind_index == SD_PRIMITIVE_TUBE)
        return r > 3 ? static_cast<int>(q * (r - 3) + 3.4) : r;
    return r > 2 ? static_cast<int>(q * (r - 2) + 2.4) : r;
}

void SD_units_set_quality(SD_StructTable* model)
{
    if (!model)
        return;
    for (int32_t i = 0; i < model->count; ++i)
        if (SD_Struct* node = model->nodes[i])
            reduce_primitive(node->primitive, model->quality);
}

namespace {

void key_quality(SD_Key* key, double factor)
{
    // Keys without a scene or model are skipped; the factor is stored as a float.
    if (key && key->scene && key->scene->model)
        key->scene->model->quality = static_cast<float>(factor);
}

} // namespace

void SD_unitlist_apply(SD_UnitList* queue, double factor)
{
    if (!queue)
        return;
    // Index walks: the lists' own cursors may be in use by the caller.
    for (int u = 0; u < queue->count; ++u) {
        SD_Unit* unit = queue->units[u];
        for (int e = 0; unit && e < unit->count; ++e) {
            SD_Entity* entity = unit->entities[e];
            SD_KeySequence* seq = entity ? entity->seq : nullptr;
            if (!seq)
                continue;
            for (int k = 0; k < seq->count; ++k)
                key_quality(seq->keys[k], factor);
            // The sequence's working key gets the factor as well.
            key_quality(seq->work, factor);
        }
    }
}
