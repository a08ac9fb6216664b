/*
 * Matches a figure's current posture, one frame at a time, against a recorded movement or against
 * the ring of its own recent postures. FIG_posture_close compares two postures joint by joint;
 * FIG_posture_search and FIG_posture_all_close walk a table of postures modulo its length, and
 * FIG_posture_step joins them into one candidate's advance. Both matchers run that step for every
 * slot of a FIG_MatchArrays, restarting the slot at the current ring position each frame, and the
 * controller functions feed them from a subworld.
 */
#include "installation/posture_match.h"

#include "installation/figure_key.h"
#include "installation/figure_walk.h"
#include "installation/file_write.h"
#include "installation/subworld.h"
#include "report/report.h"

#include "runtime/text_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const float* row(const float* postures, int i)
{
    return postures + static_cast<size_t>(i) * FIG_POSTURE;
}

int wrap(int i, int modulus)
{
    // Non-negative remainder even for negative i: wrap(-1, 5) is 4.
    return (i % modulus + modulus) % modulus;
}

// The first integer of a line as atoi reads it, held to the int range.
int32_t line_int(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    long long v = 0;
    // A line without digits leaves v at 0; a number beyond the long long range gives 0, and one
    // beyond the int range is clamped, so 3000000000 reads as INT32_MAX.
    const auto r = std::from_chars(p, end, v);
    if (r.ec == std::errc::result_out_of_range)
        return 0;
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

} // namespace

int FIG_posture_close(const float* a, const float* b, float tolerance, const int32_t* mask)
{
    if (!a || !b)
        return 0;
    // Element 0 is never compared. The negated <= test makes a NaN difference count as not close.
    for (int i = 1; i < FIG_POSTURE; ++i)
        if ((!mask || mask[i]) && !(std::fabs(a[i] - b[i]) <= tolerance))
            return 0;
    return 1;
}

FIG_SearchResult FIG_posture_search(int forward, int start, int end, int modulus, const float* postures,
                                    const float* posture, float tolerance, const int32_t* mask)
{
    if (postures && posture && modulus > 0) {
        // Stops when i reaches end, after one full round, or after the first index without
        // forward; when wrap(start) already equals end nothing is tried and the result is lost
        // with index 0.
        for (int i = wrap(start, modulus); i != end; i = wrap(i + 1, modulus)) {
            if (FIG_posture_close(row(postures, i), posture, tolerance, mask))
                return {i, FIG_MATCH_FOUND};
            if (!forward)
                break;
            if (wrap(i + 1, modulus) == wrap(start, modulus))
                break; // round once
        }
    }
    return {0, FIG_MATCH_LOST};
}

int FIG_posture_all_close(int start, int end, int modulus, const float* postures, const float* posture,
                          float tolerance, const int32_t* mask)
{
    if (!postures || !posture || modulus <= 0 || start < 0 || start >= modulus || end < 0 || end > modulus)
        return 0;
    // i never equals modulus, so a call with end == modulus checks one full round from start.
    for (int i = start; i != end; i = wrap(i + 1, modulus)) {
        if (!FIG_posture_close(row(postures, i), posture, tolerance, mask))
            return 0;
        if (wrap(i + 1, modulus) == start)
            break;
    }
    return 1;
}

int FIG_posture_step(int forward, int start, int end, int modulus, const float* postures, const float* posture,
                     float tolerance, const int32_t* mask, FIG_SearchResult* result)
{
    *result = FIG_posture_search(forward, start, end, modulus, postures, posture, tolerance, mask);
    // The completion test needs a start past index 0, so matching a movement's first posture alone
    // never completes it.
    if (!forward || start <= 0)
        return 0;
    const int completed = FIG_posture_all_close(result->index, end, modulus, postures, posture, tolerance, mask);
    if (completed)
        result->outcome = FIG_MATCH_DONE;
    return completed;
}

// ------------------------------------------------------------------ masks

std::vector<int32_t> FIG_mask_read(const char* path)
{
    std::vector<int32_t> mask(FIG_POSTURE, 0);
    std::unique_ptr<char, decltype(&std::free)> text(path ? Text_file_slurp(path) : nullptr, std::free);
    if (!text) {
        Report_err("MASK %s NOT FOUND\n", path ? path : "(null)");
        return mask;
    }
    const char* p = text.get();
    for (int j = 1; j < FIG_POSTURE && *p; ++j) {
        const char* end = std::strchr(p, '\n');
        if (!end)
            end = p + std::strlen(p);
        mask[j] = line_int(p, end);
        p = *end ? end + 1 : end;
    }
    return mask;
}

int FIG_mask_write(const char* path, const int32_t* mask)
{
    if (!mask)
        return 0;
    return FIG_file_write(path, [&](FILE* f) {
        for (int j = 1; j < FIG_POSTURE; ++j)
            std::fprintf(f, "%d\n", mask[j]);
    });
}

// --------------------------------------------------------------- movements

bool FIG_movement_postures(FIG_Node* keyseq, const FIG_JointRanges* ranges, std::vector<float>* postures,
                           int* count)
{
    if (!SD_figure_joint_values(keyseq)) {
        Report_err("Error: interpolating KEYSEQ !!!\n");
        return false;
    }
    const int n = FIG_keyseq_frames(keyseq);
    *count = n > 0 ? n : 0;
    postures->assign(static_cast<size_t>(*count) * FIG_POSTURE, 0.0f);
    FIG_walk(FIG_keyseq_figure(keyseq), [&](FIG_Node* node) {
        const FIG_ValueTrack* track = FIG_joint_track(node);
        const int id = FIG_node_id(node);
        if (!track || track->count <= 0 || id < 1 || id >= FIG_JOINT_IDS)
            return;
        // Without ranges the span is 0 and every element is written as 0.
        const float lower = ranges ? ranges->lower[id] : 0.0f;
        const float span = ranges ? ranges->span[id] : 0.0f;
        for (int j = 0; j < *count; ++j) {
            // Frames past the end of a shorter track repeat its last value. Example: 0 radians on
            // a joint with lower -120 and span 240 gives (0 + 120) / 240 = 0.5.
            const int at = j < track->count ? j : track->count - 1;
            const float degrees = track->values[at] * 57.295776f;
            (*postures)[static_cast<size_t>(j) * FIG_POSTURE + id] = span != 0.0f ? (degrees - lower) / span : 0.0f;
        }
    });
    return true;
}

std::shared_ptr<FIG_MatchArrays> FIG_match_arrays_new(bool returns)
{
    auto arrays = std::make_shared<FIG_MatchArrays>();
    arrays->state.assign(FIG_RING, 2);
    arrays->position.assign(FIG_RING, 0);
    arrays->steps.assign(FIG_RING, 0);
    // Only the repetition matcher reads returns, and it refuses arrays whose returns is shorter
    // than FIG_RING.
    if (returns)
        arrays->returns.assign(FIG_RING, 0);
    return arrays;
}

// ---------------------------------------------------------------- matchers

int posture_sequence_match(FIG_MatchArrays* a, int p, const float* postures, int n, const float* c,
                           float tolerance, const int32_t* mask)
{
    if (!a || a->state.size() < FIG_RING || !postures || !c || n <= 0 || p < 0 || p >= FIG_RING)
        return 0;
    // Slot p is restarted every frame as a fresh candidate (state 0), which tries only the
    // movement's first posture; state 1 searches forward, states 2 (lost) and 3 (done) wait until
    // their slot is restarted, and steps counts the frames a candidate was found.
    a->steps[p] = 0;
    a->position[p] = 0;
    a->state[p] = 0;
    int result = 0;
    for (int k = 0; k < FIG_RING; ++k) {
        const int state = a->state[k];
        if (state == 2) {
            a->steps[k] = 0;
            continue;
        }
        if (state != 0 && state != 1)
            continue;
        FIG_SearchResult found;
        // end n with modulus n + 1 makes index n a stop the search meets before it could wrap to
        // the movement's start. Example with distinct postures A, B, C: a candidate found at 0
        // moves to 1 on a posture close to B, then on one close to C finds 2 from start 1, and
        // all_close(2, 3, 4) completes it.
        if (FIG_posture_step(state, a->position[k], n, n + 1, postures, c, tolerance, mask, &found)) {
            for (int i = 0; i < FIG_RING; ++i) {
                // A completion ends every candidate, so the slots after k in this pass are skipped
                // as done.
                a->state[i] = FIG_MATCH_DONE;
                a->position[i] = 0;
            }
            result = 1;
            continue;
        }
        a->state[k] = found.outcome;
        a->position[k] = found.outcome == FIG_MATCH_FOUND ? found.index : 0;
        if (found.outcome == FIG_MATCH_FOUND)
            ++a->steps[k];
    }
    return result;
}

int posture_repetition_match(FIG_MatchArrays* a, int p, const float* ring, const float* c, float t,
                             const int32_t* mask)
{
    if (!a || a->returns.size() < FIG_RING || a->state.size() < FIG_RING || !ring || !c || p < 0 || p >= FIG_RING)
        return 0;
    a->steps[p] = 0;
    a->position[p] = 0;
    // A slot starts by leaving its own ring posture; the figure must go beyond 2 * t before a
    // return within t counts, so jitter near that posture is not taken as a loop.
    a->state[p] = FIG_MATCH_LEAVING;
    a->returns[p] = 0;
    for (int k = 0; k < FIG_RING; ++k) {
        switch (a->state[k]) {
        case FIG_MATCH_LEAVING:
            a->state[k] = FIG_posture_close(row(ring, k), c, 2 * t, mask) ? FIG_MATCH_LEAVING : FIG_MATCH_AWAY;
            a->position[k] = p;
            break;
        case FIG_MATCH_AWAY:
            if (FIG_posture_close(row(ring, k), c, t, mask)) {
                a->state[k] = FIG_MATCH_FOUND;
                // returns[k] records the ring position at which the figure came back near slot k's
                // posture.
                a->returns[k] = p;
            }
            a->position[k] = k;
            break;
        case FIG_MATCH_FOUND: {
            FIG_SearchResult found;
            // The candidate then follows the ring forward from its position up to the return slot;
            // completion needs the current posture close to every ring posture from the found
            // index through returns[k].
            if (FIG_posture_step(1, a->position[k], (a->returns[k] + 1) % FIG_RING, FIG_RING, ring, c, t, mask,
                                 &found)) {
                const int r = a->returns[k];
                for (int i = 0; i < FIG_RING; ++i)
                    a->state[i] = FIG_MATCH_DONE;
                // The return slot r carries on as a found candidate whose return is p, so the next
                // loop can be matched from there; the rest of this pass is not run.
                a->state[r] = FIG_MATCH_FOUND;
                a->position[r] = r;
                a->returns[r] = p;
                return 1;
            }
            a->state[k] = found.outcome;
            a->position[k] = found.index;
            break;
        }
        default:
            break;
        }
    }
    return 0;
}

float controller_gesture_match(FIG_Controller* c, FIG_SubWorld* subworld)
{
    if (!c || !c->movement || !c->match || !subworld)
        return 0.0f;
    const int matched = posture_sequence_match(c->match.get(), subworld->ring_position, c->movement->postures.data(),
                                               c->movement->count, subworld_posture(subworld), c->tolerance,
                                               controller_mask(c));
    if (!matched)
        return 0.0f;
    Report_out("---------------- MATCHED ------------------------ \n");
    return 1.0f;
}

float controller_repetition(FIG_Controller* c, FIG_SubWorld* subworld)
{
    if (!c || !c->match || !subworld || !subworld->ring)
        return 0.0f;
    // Only the first ring of the subworld is matched.
    const float* ring = (*subworld->ring)[0].data();
    if (!posture_repetition_match(c->match.get(), subworld->ring_position, ring, subworld_posture(subworld),
                                  c->tolerance, controller_mask(c)))
        return 0.0f;
    Report_out("-------- REPETITION --------\n");
    return 1.0f;
}
