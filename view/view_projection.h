#pragma once
// The matrices of a GLKamera view: the perspective projection with its
// off-axis shift, vertical mirror, tiles and stereo eyes, the view transform
// used for culling and the frustum side planes. Matrices are M4 of
// runtime/matrix.h (row vectors, p' = p.M, the layout OpenGL loads); view
// space has x to the right, z up, and the camera looks along +y.
// Only ViewLoadProjection touches OpenGL (it needs a current context).
#include "view/view_record.h"

// Single-precision constants of the view maths, used exactly.
constexpr double VIEW_HALF_PI = 1.5707963705062866;      // float pi / 2
constexpr double VIEW_DEGREE = 0.017453293005625408;     // float pi / 180
constexpr double VIEW_FOCAL_DEGREES = 0.05;               // degrees per focal unit

// tan of the half vertical field of view of a focal value.
double ViewFocalTan(double focal);

void ViewSetPerspective(GLKamera* view, int focal, double aspect, double near_clip, double far_clip);
void ViewProjectionUpdate(GLKamera* view);
void ViewLoadProjection(GLKamera* view);
void ViewSetFrustumShiftValues(GLKamera* view, double x, double y);
void ViewSetFrustumShift(GLKamera* view, double x, double y);
void ViewSetNearFar(GLKamera* view, double near_clip, double far_clip); // and sub-views
void ViewSetZoom(GLKamera* view, double zoom);
void ViewSetStereoParams(GLKamera* view, double a, double b, double c);

void ViewResetMatrices(GLKamera* view);
void ViewSetMatrices(GLKamera* view, const float* matrix, const float* camera_offset, const float* pivot_offset);
void ViewGetMatrices(const GLKamera* view, float* matrix, float* camera_offset, float* pivot_offset);

void ViewMatrix(const GLKamera* view, float* out);
void ViewModelviewMatrix(const GLKamera* view, float* out);
// Four plane normals (top, bottom, left, right; 12 floats); a view-space
// point lies outside a plane when its dot product with the normal is positive.
void ViewPerspective(const GLKamera* view, float* planes);
void ViewOffAxisProjection(const GLKamera* view, float* planes);
void ViewTileProjection(const GLKamera* view, float* out);
void ViewSetStereoEyeProjection(GLKamera* view, int right_eye);
