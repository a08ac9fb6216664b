#include "generate/section_shaping.h"

#include "generate/quality.h"
#include "generate/state.h"
#include "model/name_table.h"
#include "model/node.h"
#include "model/primitive.h"
#include "runtime/point_list.h"
#include "runtime/tube.h"

#include <cstring>
#include <vector>

namespace {

constexpr float kEnd = 1e10f;

double quality()
{
    return SD_global ? SD_global->quality : 1.0;
}

// The built-in "rnd": a zero Displace range with it displaces nothing.
SD_ShapeFn builtin_rnd()
{
    static SD_ShapeFn rnd = [] {
        for (int i = 0; i < SD_FUNC_BUILTIN_COUNT; ++i) {
            const SD_FuncEntry* e = SD_funcentry_builtin(i);
            if (e && std::strcmp(e->name, "rnd") == 0)
                return e->function;
        }
        return static_cast<SD_ShapeFn>(nullptr);
    }();
    return rnd;
}

// A copy of a sample buffer that surely ends: the buffer's own end value,
// or its last entry, whichever comes first.
std::vector<float> samples_of(const float* values, int count)
{
    std::vector<float> out;
    for (int i = 0; values && i < count && values[i] != kEnd; ++i)
        out.push_back(values[i]);
    out.push_back(kEnd);
    return out;
}

// A profile list as the point arrays of the runtime take it: ended by x = 1e10.
std::vector<float> positions_of(const PointList* list)
{
    std::vector<float> out;
    for (int i = 0; list && i < list->count; ++i)
        out.insert(out.end(), list->points[i], list->points[i] + 3);
    out.insert(out.end(), {kEnd, 0.0f, 0.0f});
    return out;
}

// The reduced buffers are made by the quality pass; one that was never
// filled (no end value) stands for nothing, and the full one is used.
const float* reduced_or_full(const SD_Primitive* p)
{
    for (int i = 0; p->point_second && i < p->point_buffer_count; ++i)
        if (p->point_second[i] == kEnd)
            return p->point_second;
    return p->point_sizes;
}

void apply_options(cro_object* obj, SD_Struct* node, bool ring)
{
    const SD_Primitive* p = node ? node->primitive : nullptr;
    if (!p)
        return;
    if (p->profile_flags & SD_PROFILE_FLAT)
        PointsOrFlags(obj, TUBE_POINT_FLAT);
    if (p->simple_triangulation)
        PointsSetFlagB(obj);
    const bool reduced = quality() < 1.0;
    if (p->profile_flags & SD_PROFILE_APPLY) {
        const std::vector<float> samples =
            samples_of(reduced ? reduced_or_full(p) : p->point_sizes, p->point_buffer_count);
        if (ring)
            PointsSetValues(obj, samples.data());
        else
            PointsSetRingValues(obj, samples.data());
    } else if (p->profile_flags & SD_PROFILE_APPLY_3D) {
        const PointList* profile = reduced && p->profile_rest ? p->profile_rest : p->profile;
        const std::vector<float> positions = positions_of(profile);
        PointsSetPositions(obj, reinterpret_cast<const V3*>(positions.data()));
    }
    if (p->transform && p->transform->not_identity)
        PointsTransform(obj, p->transform->matrix);
}

} // namespace

int primitive_resolution(const SD_Primitive* primitive)
{
    const double q = quality();
    if (q == 1.0)
        return primitive->points[0].value;
    return SD_quality_resolution(primitive, q);
}

void primitive_apply_ring_options(cro_object* obj, SD_Struct* node)
{
    apply_options(obj, node, true);
}

void primitive_apply_line_options(cro_object* obj, SD_Struct* node)
{
    apply_options(obj, node, false);
}

void primitive_apply_displace(cro_object* obj, SD_Struct* node)
{
    const SD_Primitive* p = node ? node->primitive : nullptr;
    TubeRing* ring = PointsRing(obj);
    const int n = ring->count;
    if (!p || n <= 0)
        return;
    const Range& r = p->displace;
    const double start = r.begin;
    const double step = (static_cast<double>(r.end) - r.begin) / n;
    if (start == 0.0 && step == 0.0 && (!r.func || r.func == builtin_rnd()))
        return;
    const bool tube = (obj->kind & CRO_KIND_TUBE) != 0;
    for (int i = 0; i < n; ++i) {
        const double t = start + i * step;
        const double d = r.func ? r.func(t, r.formula) : t;
        float* pos = ring->points[i].position;
        if (tube)
            V3_scale(pos, 1 + d, 1 + d, 1 + d);
        else
            pos[1] = static_cast<float>(pos[1] + d);
    }
}
