#pragma once
// The two settings of the program that the controllers' compute functions
// read: the mode flag that selects their second set of constants, and the
// radii of the closed-eye ellipsoid around the face (set by the puppet's
// configuration). One set per program run.

void FIG_compute_mode_set(int flag);
int FIG_compute_mode();

// Radii x, y, z; 2.8, 2.8 and 2.1 until set.
void FIG_closed_eye_ellipsoid_set(float rx, float ry, float rz);
void FIG_closed_eye_ellipsoid(float out[3]);

// Back to the start values (tests, a new session).
void FIG_compute_settings_reset();
