// Precomputing an animation: 10,000 float parameters over 5 keys into 100
// samples each, the work done once per key-sequence change.
#include "model/key_sampling.h"
#include "model/param.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace {

// The values are filled at 5 key times, unevenly spaced over 0 to 1; each parameter is sampled 100
// times between them.
constexpr int kParams = 10000;
constexpr int kKeys = 5;
constexpr int kSamples = 100;

// One key's worth of values, 40,000 bytes. The records live in a heap vector rather than on the
// stack.
struct KeyRecord {
    float values[kParams];
};

void BM_SampleFloatParameters(benchmark::State& state)
{
    std::vector<KeyRecord> keys(kKeys);
    std::vector<void*> owners;
    const float times[kKeys] = {0, 0.2f, 0.45f, 0.8f, 1};
    for (int k = 0; k < kKeys; ++k) {
        for (int p = 0; p < kParams; ++p)
            keys[k].values[p] = static_cast<float>((p * 7 + k * 13) % 29);
        // The pointers stay valid because keys is never resized after this loop.
        owners.push_back(&keys[k]);
    }
    for (auto _ : state) {
        for (int p = 0; p < kParams; ++p) {
            // The third argument is the parameter's byte offset in each key record, so parameter 3
            // is at byte 12.
            SD_Samples* s = SD_keys_sample_float_weighted(owners.data(), times,
                                                          static_cast<int>(p * sizeof(float)), kKeys,
                                                          kSamples, nullptr, 0);
            // Reading the middle sample keeps the call from being optimised away.
            benchmark::DoNotOptimize(s->data[kSamples / 2]);
            // The samples are freed inside the timed loop, so allocation and release are counted
            // in the time.
            SD_samples_free(s);
        }
    }
    // One item is one parameter sampled, so each iteration adds 10,000.
    state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_SampleFloatParameters)->Unit(benchmark::kMillisecond);

void BM_SampleIntParameters(benchmark::State& state)
{
    struct IntRecord {
        int values[kParams];
    };
    std::vector<IntRecord> keys(kKeys);
    std::vector<void*> owners;
    const float times[kKeys] = {0, 0.2f, 0.45f, 0.8f, 1};
    for (int k = 0; k < kKeys; ++k) {
        for (int p = 0; p < kParams; ++p)
            keys[k].values[p] = (p * 7 + k * 13) % 29;
        owners.push_back(&keys[k]);
    }
    for (auto _ : state) {
        for (int p = 0; p < kParams; ++p) {
            // This is the same as the float case, but the byte offset uses sizeof(int).
            SD_Samples* s = SD_keys_sample_int(owners.data(), times, static_cast<int>(p * sizeof(int)),
                                               kKeys, kSamples, 0);
            benchmark::DoNotOptimize(s->data[kSamples / 2]);
            SD_samples_free(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_SampleIntParameters)->Unit(benchmark::kMillisecond);

// The same through the parameter kind: each key holds the owner record with
// its 10,000 values; every value replaces its samples.
void BM_InterpolateFValues(benchmark::State& state)
{
    struct Owner {
        FValue values[kParams];
    };
    std::vector<Owner> keys(kKeys);
    std::vector<void*> owners;
    const float times[kKeys] = {0, 0.2f, 0.45f, 0.8f, 1};
    for (int k = 0; k < kKeys; ++k) {
        for (int p = 0; p < kParams; ++p) {
            FValue& v = keys[k].values[p];
            // Zero the whole value first, so fields this loop does not set have known contents
            // before SD_fvalue_init.
            v = FValue{};
            v.value = static_cast<float>((p * 7 + k * 13) % 29);
            v.max = 30;
            v.weights[0] = 0.5f;
            SD_fvalue_init(&v, &keys[k], 2);
        }
        owners.push_back(&keys[k]);
    }
    // Only the first key's values are interpolated and hold the samples. The other keys only
    // supply their values through owners.
    Owner& work = keys[0];
    for (auto _ : state) {
        for (int p = 0; p < kParams; ++p) {
            FValue& v = work.values[p];
            // The offset passed is the one stored in the value itself, not one computed here.
            SD_fvalue_interpolate(&v, owners.data(), times, v.offset, kKeys, kSamples, 0);
            benchmark::DoNotOptimize(v.samples->data[kSamples / 2]);
        }
    }
    // Untimed, this releases what interpolation left in the work record's values.
    for (int p = 0; p < kParams; ++p)
        SD_fvalue_free(&work.values[p]);
    state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_InterpolateFValues)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
