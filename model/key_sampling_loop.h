#pragma once
// The sample loop shared by the scalar and the point-list samplers.
#include <cmath>

// Walks n sample times evenly spread over times[0] .. times[count - 1]
// (count >= 2, n >= 2). setup(j) is called for every segment j in order,
// also for those no sample falls into; emit(i, j, s) produces sample i at
// parameter s of segment j.
template <class Setup, class Emit>
void SD_key_sample_loop(const float* times, int count, int n, Setup setup, Emit emit)
{
    double T = times[0];
    double dT = (static_cast<double>(times[count - 1]) - times[0]) / (n - 1);
    int i = 0;
    double s = 1, e = 0;
    for (int j = 0; j < count - 1; ++j) {
        setup(j);
        double t0 = times[j], t1 = times[j + 1];
        if (T + 1e-8 >= t0 && T - 1e-8 < t1) {
            e = dT / (t1 - t0);
            s = (T - t0) / dT * e;
            // A segment of no duration (two keys at one time) has no inside.
            if (std::isfinite(s) && std::isfinite(e) && e > 0 && s < 1) {
                // The last sample is left to the tail below, so that it is
                // taken on the last segment even when later keys share the
                // time where it falls.
                while (i < n - 1) {
                    emit(i, j, s);
                    ++i;
                    s += e;
                    T += dT;
                    if (s >= 1)
                        break;
                }
            }
        } else if (T - 1e-8 < t1) {
            T += dT;
        }
    }
    // What is left (normally the last sample, on the last key) comes from the
    // last segment; one without duration gives its end value.
    int last = count - 2;
    if (!(static_cast<double>(times[count - 1]) - times[last] > 0) || !std::isfinite(s) ||
        !std::isfinite(e)) {
        s = 1;
        e = 0;
    }
    while (i < n) {
        emit(i, last, s);
        ++i;
        s += e;
    }
}
