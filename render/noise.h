#pragma once
// Procedural noise for the renderer's textures, in three families:
//   1. hashed lattice noise: corners hashed through a 4096-entry permutation
//      into a table of CRC-derived numbers (Noise3 and its sums);
//   2. classic gradient noise in one, two and three dimensions (NoiseValue
//      and its turbulences and fractal sums);
//   3. lattice noises on a fixed 256-entry permutation (gradient, spline and
//      convolution value noise).
//
// Every table is process-wide, filled once from the formula language's
// random generator (runtime/formula.h) so that it is the same on every run.
// Noise_init builds them all and leaves the generator seeded with 1; the
// noise functions read the tables without checking, so Noise_init must have
// run first (only Noise_value_convolution calls it itself). Nothing frees
// the tables. Points are three floats; functions documented "in place"
// scale or move the caller's point.
//
// Lattice coordinates are set up in double precision (the point plus the
// offset that makes truncation round down), so a fraction keeps the
// resolution of its float input far from the origin.
#include <cstdint>
#include <cstddef>

// ---- family 1: hashed lattice noise and initialisation ----
void Noise_init();      // all tables, once; reseeds the generator with 1 every call
void NoiseInit();       // the 4096-entry permutation, once
void NoiseSeedReset();  // generator seed 1

// Scales the point by 0.12345 in place (single precision) and returns the
// CRC of its twelve bytes (little-endian IEEE singles).
unsigned Noise_hash_point(float* point);
// CRC-16/ARC (reflected polynomial 0xA001, initial 0, no final XOR).
unsigned Noise_crc16(const uint8_t* bytes, size_t length);

float Noise3(const float* point);
void Noise3_vector(const float* point, float* result);
float Noise_fbm(float* point, int octaves);   // point doubled per octave, in place
float Turbulence(float* point, int octaves);  // the same with |noise|
float Noise_fbm_gain(float* point, float gain, float lacunarity, int octaves);
void Noise_vector_fbm(float* point, float gain, float lacunarity, float octaves, float* result);
float Noise_marble(float* point);

// Integer hashes of a 32-bit value over the CRC table.
uint32_t Noise_hash_int1(uint32_t n);
uint32_t Noise_hash_int2(uint32_t n);
uint32_t Noise_hash_int3(uint32_t n);
uint32_t Noise_hash_int4(uint32_t n);
uint32_t Noise_hash_int5(uint32_t n);

// Read-only views of the family 1 tables (4096 and 267 entries).
const int16_t* Noise_permutation();
const float* Noise_hash_table();

// ---- family 2: classic gradient noise ----
void Noise_grad_init(); // once; seeds the generator with 2 itself
float Noise_grad1(float x);
float Noise_grad2(const float* point);
float NoiseValue(const float* point);
void Noise_normalize2(float* v); // a zero vector stays zero
void Noise_normalize3(float* v);
float Noise_turbulence1(float x, float frequency);
float Noise_turbulence2(const float* point, float frequency);
float Noise_turbulence3(const float* point, float frequency);
void Noise_turbulence2_vector(const float* point, float frequency, float* result);
void Noise_turbulence3_vector(const float* point, float frequency, float* result);
void Noise_grad2_vector(const float* point, float* result);
void Noise_grad3_vector(const float* point, float* result);
// weights holds at least the integer part of octaves entries (one more for
// a fractional count in Noise_multifractal).
float Noise_fbm_weighted(float* point, const float* weights, float lacunarity, float octaves);
float Noise_multifractal(float* point, const float* weights, float lacunarity, float octaves, float scale);
float Noise_distorted(float* point, float distortion);

// ---- family 3: lattice noises on the fixed permutation ----
void NoiseSeedValues(unsigned seed);    // rebuilds the value table
void NoiseSeedGradients(unsigned seed); // rebuilds the gradient table
float Noise_value_lattice(int i, int j, int k);
float Noise_gradient_lattice(int i, int j, int k, float fx, float fy, float fz);
float Noise_gradient(float x, float y, float z);
float Noise_value_spline(float x, float y, float z);
float Noise_value_convolution(float x, float y, float z);
float Noise_mixed(float x, float y, float z);
float Noise_catrom2(float squared_distance); // radial kernel; 0 from 4 on
