#pragma once
// 3-vectors and 4x4 matrices over caller-owned float arrays.
//
// M4 is row-major (element r,c at 4r + c) and used with row vectors:
// p' = p.M, translation in elements 12, 13, 14, rows 0..2 the images of the
// axes. A.B applied to a row vector applies A first, then B. Angles are
// radians; computation is in double precision, results are stored as float.
#include <cstdio>

typedef float V3[3];
typedef float M4[16];

extern const M4 M4_identity;

// Vectors
void V3_copy(float* dst, const float* src);
void V3_add(float* dst, const float* a, const float* b);
void V3_sub(float* dst, const float* a, const float* b);
double V3_length(const float* v);
double V3_distance(const float* a, const float* b);
double V3_dot(const float* a, const float* b);
void V3_cross(float* dst, const float* a, const float* b); // dst must be neither a nor b
int V3_normalize(float* v); // 0 (v unchanged) when shorter than 1e-7
float* V3_scale(float* v, double sx, double sy, double sz);
float* V3_translate(float* v, double dx, double dy, double dz);
void V3_rotate_xyz(float* v, double ax, double ay, double az);
void V3_print(FILE* file, const float* v);
double V3_angle(const float* a, const float* b); // unsigned, in [0, pi]

// Rotation matrices Rx, Ry, Rz (p.Rx maps (x, y, z) to (x, y.c + z.s, z.c - y.s))
void M4_rotation_x(float* dst, double a);
void M4_rotation_y(float* dst, double a);
void M4_rotation_z(float* dst, double a);

// Matrices
void M4_copy(float* dst, const float* src);
void M4_add(float* dst, const float* a, const float* b);
void M4_sub(float* dst, const float* a, const float* b);
void M4_transpose(float* dst, const float* src); // dst may be src
void M4_mult(float* out, const float* a, const float* b);        // out = b.a (b first)
void M4_mult_affine(float* out, const float* a, const float* b); // the same, affine
void M4_mult_M3(float* out9, const float* m, const float* a9);   // a9.m3
void M3_mult_M4(float* out9, const float* a9, const float* m);   // m3.a9
float* M4_transform_point(float* dst, const float* m, const float* p);
float* M4_transform_point_to(float* dst, const float* m, const float* p);
float* M4_transform_point_project(float* dst, const float* m, const float* p);
float* M4_transform_vector(float* dst, const float* m, const float* v);
float* M4_transform_vector_to(float* dst, const float* m, const float* v);
float* M4_transform_normal(float* dst, const float* m, const float* n);
void M4_transform_vec4(float* dst, const float* m, const float* h);
void M4_invert(float* dst, const float* src);
void M4_invert_affine(float* dst, const float* src); // dst untouched when singular
void M4_invert_adjugate(float* dst, const float* src);
void M4_minor(float* out9, const float* src, int row, int col);
void M4_invert_affine_m3(float* dst, const float* src);
void M4_rotate_xyz(float* dst, const float* src, double ax, double ay, double az);      // Rz.Ry.Rx.src
void M4_rotate_xyz_affine(float* dst, const float* src, double ax, double ay, double az);
void M4_rotate_xyz_post(float* dst, const float* src, double ax, double ay, double az); // src.Rx.Ry.Rz
void M4_rotate_xyz_from(float* dst, const float* src, double ax, double ay, double az);
void M4_translate(float* dst, const float* src, double tx, double ty, double tz);       // src.T
void M4_translate_from(float* dst, const float* src, double tx, double ty, double tz);
void M4_translate_local(float* dst, const float* src, double tx, double ty, double tz); // T.src
void M4_translate_local_affine(float* dst, const float* src, double tx, double ty, double tz);
void M4_scale(float* dst, const float* src, double sx, double sy, double sz);      // src.S
void M4_scale_from(float* dst, const float* src, double sx, double sy, double sz); // S.src
void M4_from_direction(float* dst, const float* d);
void M4_rotate_z_to_direction(float* dst, const float* d2);
void M4_decompose(const float* m, float* ax, float* ay, float* az);
void M4_write(FILE* file, const float* m);
void M4_print(const float* m);
void M4_print_segment(int index, const float* m);
