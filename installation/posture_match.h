#pragma once
// Masks, recorded movements and posture-sequence matching. A posture is 28
// floats, elements 1..27 the normalised values of joints 1..27; a mask is 28
// ints, element i not 0 selecting joint i. The movement matcher reports 1
// on the frame a figure has just performed a recorded movement, the
// repetition matcher when it has repeated a loop of its own recent
// movement; both keep their candidates in a controller's match arrays.
#include "installation/controller.h"

#include <cstdint>
#include <string>
#include <vector>

struct FIG_JointRanges;

// Search outcomes and candidate states.
enum {
    FIG_MATCH_FOUND = 1,
    FIG_MATCH_LOST = 2,
    FIG_MATCH_DONE = 3,
    FIG_MATCH_LEAVING = 4,
    FIG_MATCH_AWAY = 5,
};

// 1 when every selected joint (all without a mask) differs by at most the
// tolerance; 0 when a posture is missing.
int FIG_posture_close(const float* a, const float* b, float tolerance, const int32_t* mask);

struct FIG_SearchResult {
    int32_t index;
    int32_t outcome; // FIG_MATCH_FOUND or FIG_MATCH_LOST
};

// From start (mod modulus) while the index differs from end: the first close
// posture; without forward only the first index is tried.
FIG_SearchResult FIG_posture_search(int forward, int start, int end, int modulus, const float* postures,
                                    const float* posture, float tolerance, const int32_t* mask);
// 1 when every posture from start up to end (not included, mod modulus) is
// close; 0 for missing postures or start, end outside the range.
int FIG_posture_all_close(int start, int end, int modulus, const float* postures, const float* posture,
                          float tolerance, const int32_t* mask);
// Search; with forward and start > 0 completed when all from the found
// index to end are close (the outcome then FIG_MATCH_DONE).
int FIG_posture_step(int forward, int start, int end, int modulus, const float* postures, const float* posture,
                     float tolerance, const int32_t* mask, FIG_SearchResult* result);

// Mask files: lines 1..27 give elements 1..27. A file that does not open
// gives an all-zero mask after "MASK %s NOT FOUND".
std::vector<int32_t> FIG_mask_read(const char* path);
int FIG_mask_write(const char* path, const int32_t* mask);

// The postures of a movement, one a frame, on the given ranges; false after
// "Error: interpolating KEYSEQ !!!" when its tracks cannot be made.
bool FIG_movement_postures(FIG_Node* keyseq, const FIG_JointRanges* ranges, std::vector<float>* postures,
                           int* count);
// Match arrays: state 2 (idle) and zeros; with returns for the repetition.
std::shared_ptr<FIG_MatchArrays> FIG_match_arrays_new(bool returns);

// One frame of the movement matcher: 1 when a candidate completed.
int posture_sequence_match(FIG_MatchArrays* arrays, int position, const float* postures, int count,
                           const float* posture, float tolerance, const int32_t* mask);
// One frame of the repetition matcher over a ring of FIG_RING postures.
int posture_repetition_match(FIG_MatchArrays* arrays, int position, const float* ring, const float* posture,
                             float tolerance, const int32_t* mask);

// The compute functions: "---------------- MATCHED ------------------------ "
// and "-------- REPETITION --------" on the standard output, and 1, on a
// match; else 0.
float controller_gesture_match(FIG_Controller* c, FIG_SubWorld* subworld);
float controller_repetition(FIG_Controller* c, FIG_SubWorld* subworld);
