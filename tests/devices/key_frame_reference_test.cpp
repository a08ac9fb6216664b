// A single interpolated frame against a weighted Hermite curve written here:
// every float parameter that interpolation samples must show the curve's
// value at the requested time itself. A frame is a sample of an even grid of
// 51 to 500 samples over the keys' span, so t is met only as closely as such
// a grid allows: to 1e-4 of its distance from the first key, or, where no
// grid comes that close, as close as the nearest grid point of any of them.
#include "model/key.h"

#include "devices/mapping.h"
#include "model/value_records.h"
#include "tests/devices/key_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using sylvo_test::make_seq;
using sylvo_test::node_in;
using sylvo_test::NodeTest;
using Seq = std::unique_ptr<SD_KeySequence, sylvo_test::SeqDeleter>;
using Key = std::unique_ptr<SD_Key, sylvo_test::KeyDeleter>;

struct Knot {
    double t, v, w;
};

// The Hermite curve through the knots: at each end of a segment the tangent
// leans, by the key's weight w (g = (w + 2) / 2), from the neighbouring
// segment's slope toward this segment's own; the ends use their own
// segment. With clamp, a tangent is flat where the segment and the
// neighbour it leans on rise and fall in opposite directions. The result is
// held within [lo, hi].
double reference(const std::vector<Knot>& k, double t, double lo, double hi, bool clamp)
{
    size_t j = 0;
    while (j + 2 < k.size() && t >= k[j + 1].t)
        ++j;
    const double dt = k[j + 1].t - k[j].t;
    const double d = k[j + 1].v - k[j].v;
    const double own = d / dt;
    const double left = j > 0 ? (k[j].v - k[j - 1].v) / (k[j].t - k[j - 1].t) : own;
    const double right = j + 2 < k.size() ? (k[j + 2].v - k[j + 1].v) / (k[j + 2].t - k[j + 1].t) : own;
    const double g0 = (k[j].w + 2) / 2, g1 = (k[j + 1].w + 2) / 2;
    double m0 = 0.5 * ((2 - g0) * left + g0 * own) * dt;
    double m1 = 0.5 * ((2 - g1) * right + g1 * own) * dt;
    if (clamp && (left >= 0) != (d >= 0))
        m0 = 0;
    if (clamp && (right >= 0) != (d >= 0))
        m1 = 0;
    const double s = (t - k[j].t) / dt;
    const double h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
    const double h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
    const double v = h00 * k[j].v + h10 * m0 + h01 * k[j + 1].v + h11 * m1;
    return std::min(std::max(v, lo), hi);
}

// How far t may lie from the sample shown: the residual a grid may leave,
// or the nearest any grid of 51 to 500 samples comes when none is closer.
double time_slack(double d0, double span)
{
    double nearest = span;
    for (int m = 50; m < 500; ++m) {
        const double step = span / m;
        nearest = std::min(nearest, std::fabs(d0 - std::round(d0 / step) * step));
    }
    return std::max(1e-4 * d0, nearest) * 1.01 + 1e-7;
}

// PhiBall's Number and Influence are sampled with flat tangents at turns.
bool clamped(SD_Struct* node, const FValue* v)
{
    if (node->type_code != SD_TYPE_PHIBALL)
        return false;
    auto* r = static_cast<SD_PhiBall*>(node->type_record);
    return v == &r->number[0] || v == &r->influence[0];
}

// The mapped float parameters of a node: their access entries.
std::vector<SD_Access*> float_entries(SD_Struct* node)
{
    std::vector<SD_Access*> out;
    SD_AccessList* list = node->mapping ? node->mapping->fvalues : nullptr;
    for (int32_t i = 0; list && i < list->count; ++i)
        out.push_back(&list->entries[i]);
    return out;
}

using KeyFrameReferenceTest = NodeTest;

TEST_F(KeyFrameReferenceTest, EveryFloatFollowsTheWeightedHermiteCurveAtRandomTimes)
{
    std::mt19937 rng(121);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::vector<std::string> nodes = {"Simple:S", "Tree:T", "Revo:R", "PhiBall:P"};
    const std::vector<float> times = {0.0f, float(0.2 + 0.25 * unit(rng)), float(0.55 + 0.25 * unit(rng)), 1.0f};
    Seq seq(make_seq(times, nodes));
    const int n = int(times.size());

    // Random values and weights for every float of every key.
    for (const std::string& spec : nodes) {
        const std::string name = spec.substr(spec.find(':') + 1);
        for (int k = 0; k < n; ++k) {
            SD_Struct* node = node_in(seq.get(), k, name.c_str());
            for (SD_Access* e : float_entries(node)) {
                FValue* v = SD_access_fvalue_addr(node, e);
                ASSERT_NE(v, nullptr) << e->name;
                const double lo = std::max<double>(v->min, -3), hi = std::min<double>(v->max, 3);
                v->value = float(lo + (hi - lo) * unit(rng));
                v->weights[0] = float(unit(rng));
            }
        }
    }

    int compared = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const double t = unit(rng);
        Key frame(SD_keyseq_interpol_frame(seq.get(), float(t)));
        ASSERT_TRUE(frame) << t;
        const double slack = time_slack(double(float(t)) - times[0], double(times[n - 1]) - times[0]);
        for (const std::string& spec : nodes) {
            const std::string name = spec.substr(spec.find(':') + 1);
            SD_Struct* got = SD_scene_find_node(frame->scene, name.c_str());
            ASSERT_NE(got, nullptr);
            for (SD_Access* e : float_entries(got)) {
                const FValue* v = SD_access_fvalue_addr(got, e);
                std::vector<Knot> knots;
                for (int k = 0; k < n; ++k) {
                    const FValue* kv = SD_access_fvalue_addr(node_in(seq.get(), k, name.c_str()), e);
                    knots.push_back({times[k], kv->value, kv->weights[0]});
                }
                if (!v->samples && t < times[n - 1] - 0.0001) {
                    // Not animated: the first key's value stays.
                    EXPECT_EQ(v->value, knots[0].v) << name << "." << e->name;
                    continue;
                }
                const double tt = std::min<double>(std::max<double>(t, times[0]), times[n - 1]);
                const bool flat = clamped(got, v);
                const double want = reference(knots, tt, v->min, v->max, flat);
                const double h = 1e-6;
                const double slope = (reference(knots, std::min(tt + h, 1.0), v->min, v->max, flat) -
                                      reference(knots, std::max(tt - h, 0.0), v->min, v->max, flat)) / (2 * h);
                EXPECT_NEAR(v->value, want, 1e-5 + std::fabs(slope) * slack)
                    << name << "." << e->name << " at t " << t;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 0);
}

} // namespace
