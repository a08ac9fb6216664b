#pragma once
// Process-wide state of the model file format shared by its readers and
// writers.

// Version this program writes: 0.93 (major * 100 + minor).
constexpr int MODEL_WRITE_VERSION = 93;
// Version of the file being read; every file reader resets it to 90 (a file
// without a "Version" line) before reading.
extern int model_read_version_number;
// 0: name lists (Children, Leafs, ...) are not written.
extern int model_namelists_enabled;
// 1: value lines carry the extended follower values. Off unless switched on.
extern int model_extended_mutation;
void model_set_extended_mutation(int on);
