// The RenderMan Interface requests: each of them written into one golden
// ASCII file and, in binary, decoding to the same tokens; the counts that
// size parameter lists (polygons, patches, patch meshes, curves), light
// and object handles across nested contexts, procedurals, and the pixel
// filters' values.
#include "export/rib.h"
#include "tests/export/rib_check.h"
#include "tests/export/rib_structure.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace export_test;

namespace {

// Adds nothing to RibFixture.
class RibRequests : public RibFixture {};

// 16 points, the most any case below needs (a bicubic patch or the 4 x 4 patch mesh). kN holds 16
// normals and kCs 6 colours, enough for the largest colour count, 18 values.
const RtFloat kP[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0, 2, 1, 0, 0, 2, 0, 1, 2, 0,
                      2, 2, 0, 3, 0, 0, 3, 1, 0, 3, 2, 0, 0, 3, 0, 1, 3, 0, 2, 3, 0, 3, 3, 0};
const RtFloat kN[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1,
                      0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
const RtFloat kCs[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1};

// Returns a constant, and RiFilterName does not recognise it, so it is named "gaussian" in
// PixelFiltersAndTheirNames.
RtFloat own_filter(RtFloat, RtFloat, RtFloat, RtFloat)
{
    return 0.5f;
}

void own_procedural(RtPointer, RtFloat) {}

// label is written as a comment before the request, so the golden file shows which call produced
// which lines.
struct Call {
    const char* label;
    std::function<void()> write;
};

// Every request once, in the interface's order, with the Parts' cases.
std::vector<Call> all_requests()
{
    // The arrays are static so the capture-less lambdas can use them when they run later, after
    // this function has returned.
    static const RtInt one_triangle[] = {3}, corners[] = {0, 1, 2};
    static const RtFloat m16[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
    static const RtFloat bound[] = {-1, 1, -2, 2, -3, 3};
    static const RtString archive[] = {"treeArchive/leaf.rib"};
    static const RtString program[] = {"grow", "5 leaves"};
    static const RtFloat point1[] = {1, 0, 0}, point2[] = {1, 1, 1};
    static const RtFloat times[] = {0, 0.5f};
    static const RtInt loops[] = {4, 3};
    // Two polygons: the first with two loops, the second with one; the loops have 3, 3 and 4
    // vertices. The largest index, 9, makes 10 vertices, hence 30 P values. poly_verts also serves
    // as the two-integer bucketsize option.
    static const RtInt poly_loops[] = {2, 1}, poly_verts[] = {3, 3, 4}, poly_indices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The cubic case uses both curves, with 4 and 7 vertices; the linear periodic case uses only
    // the first, with 4.
    static const RtInt curve_counts[] = {4, 7};
    static const RtInt code[] = {1001, 0, 0};
    static const RtFloat blob[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const RtString blob_strings[] = {"field"};
    static const RtFloat white[] = {1, 1, 1};
    static const RtFloat width = 0.1f, intensity = 0.5f;
    static const RtString name = "tree";
    return {
        {"frame", [] { RiFrameBegin(3); }},
        {"world", [] { RiWorldBegin(); }},
        {"attribute", [] { RiAttributeBegin(); }},
        {"transform", [] { RiTransformBegin(); }},
        {"solid", [] { RiSolidBegin(RI_PRIMITIVE); }},
        {"motion variadic", [] { RiMotionBegin(2, 0.0, 0.5); }},
        {"motion end", [] { RiMotionEnd(); }},
        {"motion vector", [] { RiMotionBeginV(2, times); }},
        {"ends", [] {
             // Closes the six blocks opened above, in reverse order.
             RiMotionEnd();
             RiSolidEnd();
             RiTransformEnd();
             RiAttributeEnd();
             RiWorldEnd();
             RiFrameEnd();
         }},
        {"object", [] {
             // The first object begun in this context gets handle 1.
             EXPECT_EQ(RiObjectBegin(), 1);
             RiSides(2);
             RiObjectEnd();
             RiObjectInstance(1);
         }},
        {"format", [] { RiFormat(640, 480, 1); }},
        {"frame aspect", [] { RiFrameAspectRatio(1.5f); }},
        {"screen window", [] { RiScreenWindow(-1, 1, -0.75f, 0.75f); }},
        {"crop window", [] { RiCropWindow(0, 1, 0.25f, 0.5f); }},
        {"projection", [] { RiProjection(RI_PERSPECTIVE, RI_FOV, &intensity, RI_NULL); }},
        {"clipping", [] { RiClipping(0.1f, 1000); }},
        {"clipping plane", [] { RiClippingPlane(0, 0, 1, 0, 0, -1); }},
        {"depth of field", [] { RiDepthOfField(2.8f, 0.05f, 10); }},
        {"shutter", [] { RiShutter(0, 1); }},
        {"pixel variance", [] { RiPixelVariance(0.01f); }},
        {"pixel samples", [] { RiPixelSamples(4, 4); }},
        {"pixel filter of our own", [] { RiPixelFilter(own_filter, 2, 2); }},
        {"pixel filter box", [] { RiPixelFilter(RiBoxFilter, 1, 1); }},
        {"exposure", [] { RiExposure(1, 2.2f); }},
        {"imager", [] { RiImager("background", "background", white, RI_NULL); }},
        {"quantize", [] { RiQuantize(RI_RGBA, 255, 0, 255, 0.5f); }},
        {"display", [] { RiDisplay("tree.tif", RI_FILE, RI_RGBA, RI_NULL); }},
        {"hider", [] { RiHider(RI_HIDDEN, "uniform integer jitter", &code[1], RI_NULL); }},
        {"relative detail", [] { RiRelativeDetail(0.5f); }},
        {"option", [] { RiOption("limits", "uniform integer[2] bucketsize", poly_verts, RI_NULL); }},
        {"attribute request", [] { RiAttribute("identifier", "name", &name, RI_NULL); }},
        {"color", [] { RiColor(white); }},
        {"opacity", [] { RiOpacity(white); }},
        {"texture coordinates", [] { RiTextureCoordinates(0, 0, 1, 0, 0, 1, 1, 1); }},
        {"lights", [] {
             // Point, distant and area lights draw from one counter: 1, 2, 3.
             EXPECT_EQ(RiLightSource(RI_POINTLIGHT, RI_INTENSITY, &intensity, RI_NULL), 1);
             EXPECT_EQ(RiLightSource(RI_DISTANTLIGHT, RI_NULL), 2);
             EXPECT_EQ(RiAreaLightSource("arealight", RI_NULL), 3);
         }},
        {"illuminate", [] { RiIlluminate(2, 0); }},
        {"shaders", [] {
             RiSurface(RI_PLASTIC, RI_KD, &intensity, RI_NULL);
             RiDisplacement("bumpy", RI_NULL);
             RiAtmosphere(RI_FOG, RI_DISTANCE, &intensity, RI_NULL);
             RiInterior("water", RI_NULL);
             RiExterior("air", RI_NULL);
         }},
        {"shading", [] {
             RiShadingRate(0.5f);
             RiShadingInterpolation(RI_SMOOTH);
             RiMatte(1);
         }},
        {"bound and detail", [] {
             RiBound(bound);
             RiDetail(bound);
             RiDetailRange(0, 1, 10, 20);
         }},
        {"approximation", [] {
             RiGeometricApproximation(RI_FLATNESS, 0.5f);
             RiGeometricRepresentation("points");
             RiOrientation(RI_LH);
             RiReverseOrientation();
             RiSides(1);
         }},
        {"transformations", [] {
             RiIdentity();
             RiTransform(m16);
             RiConcatTransform(m16);
             RiPerspective(45);
             RiTranslate(1, 2, 3);
             RiRotate(90, 0, 0, 1);
             RiScale(2, 2, 2);
             RiSkew(45, 0, 1, 0, 1, 0, 0);
             RiCoordinateSystem("lamp");
             RiCoordSysTransform(RI_WORLD);
         }},
        {"polygon", [] { RiPolygon(3, RI_P, kP, RI_N, kN, "Cs", kCs, RI_NULL); }},
        {"general polygon", [] { RiGeneralPolygon(2, loops, RI_P, kP, RI_NULL); }},
        {"points polygons with one triangle",
         [] { RiPointsPolygons(1, one_triangle, corners, RI_P, kP, RI_N, kN, RI_NULL); }},
        {"points polygons without index", [] { RiPointsPolygons(0, nullptr, nullptr, RI_P, kP, RI_NULL); }},
        {"points general polygons",
         [] { RiPointsGeneralPolygons(2, poly_loops, poly_verts, poly_indices, RI_P, kP, RI_NULL); }},
        {"basis", [] { RiBasis(m16, 3, m16, 3); }},
        {"patch bilinear", [] { RiPatch(RI_BILINEAR, RI_P, kP, "Cs", kCs, RI_NULL); }},
        {"patch bicubic", [] { RiPatch(RI_BICUBIC, RI_P, kP, "Cs", kCs, RI_NULL); }},
        {"patch other", [] { RiPatch("trilinear", RI_P, kP, RI_NULL); }},
        {"patch mesh bicubic 4 x 4",
         [] { RiPatchMesh(RI_BICUBIC, 4, RI_NONPERIODIC, 4, RI_NONPERIODIC, RI_P, kP, "Cs", kCs, RI_NULL); }},
        {"patch mesh bilinear 3 x 2",
         [] { RiPatchMesh(RI_BILINEAR, 3, RI_NONPERIODIC, 2, RI_NONPERIODIC, RI_P, kP, "Cs", kCs, "uniform float u",
                          kCs, RI_NULL); }},
        {"patch mesh bicubic periodic 6 x 7",
         [] { RiPatchMesh(RI_BICUBIC, 6, RI_PERIODIC, 7, RI_NONPERIODIC, "uniform float u", kP, "varying float v",
                          kP, RI_NULL); }},
        {"quadrics", [] {
             RiSphere(1, -1, 1, 360, RI_NULL);
             RiCone(2, 1, 360, "Cs", kCs, RI_NULL);
             RiCylinder(1, 0, 2, 180, "Cs", kCs, RI_P, kP, RI_NULL);
             RiHyperboloid(point1, point2, 360, RI_NULL);
             RiParaboloid(1, 0, 2, 360, RI_NULL);
             RiDisk(0, 1, 360, RI_NULL);
             RiTorus(1, 0.25f, 0, 360, 360, RI_NULL);
         }},
        {"points", [] { RiPoints(2, RI_P, kP, "constantwidth", &width, RI_NULL); }},
        {"curves cubic", [] { RiCurves(RI_CUBIC, 2, curve_counts, RI_NONPERIODIC, "width", kP, RI_NULL); }},
        {"curves linear periodic", [] { RiCurves(RI_LINEAR, 1, curve_counts, RI_PERIODIC, "width", kP, RI_NULL); }},
        {"blobby", [] { RiBlobby(1, 3, code, 16, blob, 1, blob_strings, "Cs", kCs, RI_NULL); }},
        {"procedural delayed read", [] { RiProcedural(archive, bound, RiProcDelayedReadArchive, RiProcFree); }},
        {"procedural run program", [] { RiProcedural(program, bound, RiProcRunProgram, RiProcFree); }},
        {"procedural dynamic load", [] { RiProcedural(program, bound, RiProcDynamicLoad, nullptr); }},
        {"procedural of our own", [] { RiProcedural(program, bound, own_procedural, nullptr); }},
        {"geometry", [] { RiGeometry("teapot", RI_NULL); }},
        {"names only", [] {
             RiNuPatch(4, 4, m16, 0, 1, 4, 4, m16, 0, 1, RI_NULL);
             RiTrimCurve(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
             RiSubdivisionMesh("catmull-clark", 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, RI_NULL);
         }},
        {"textures", [] {
             RiMakeTexture("bark.tif", "bark.tex", RI_PERIODIC, RI_CLAMP, RiGaussianFilter, 2, 2, RI_NULL);
             RiMakeLatLongEnvironment("sky.tif", "sky.env", RiCatmullRomFilter, 1, 1, RI_NULL);
             RiMakeCubeFaceEnvironment("px", "nx", "py", "ny", "pz", "nz", "cube.env", 95, RiSincFilter, 1, 1,
                                       RI_NULL);
             RiMakeShadow("depth.z", "shadow.tex", RI_NULL);
         }},
        {"read archive", [] { RiReadArchive("leaf.rib", nullptr, RI_NULL); }},
    };
}

void write_all(const char* path)
{
    RiBegin(path);
    for (const Call& call : all_requests()) {
        // The leading space makes each label line read "# label".
        RiArchiveRecord(RI_COMMENT, " %s", call.label);
        call.write();
    }
    RiEnd();
}

TEST_F(RibRequests, EveryRequestMatchesTheGoldenFileInBothEncodings)
{
    const RibPair pair = rib_both(write_all);
    golden_match(pair.ascii, "rib_requests.rib");
}

// The value count of a parameter of the nth such request: 0 for a token
// written without values, -1 when the token is not there.
size_t values_of(const std::vector<RibRequest>& requests, const char* request, int nth, const char* token)
{
    // nth counts down only on matching names, so only the nth such request is searched. A token
    // followed by anything other than an array gives 0; a token missing from that request falls
    // through to -1.
    for (const RibRequest& r : requests)
        if (r.name == request && nth-- == 0)
            for (size_t i = 0; i < r.args.size(); ++i)
                if (r.args[i].is_string && r.args[i].text == token)
                    return i + 1 < r.args.size() && r.args[i + 1].is_array ? r.args[i + 1].items.size() : 0;
    // -1 as size_t, the largest value, so it can never equal a real count.
    return static_cast<size_t>(-1);
}

TEST_F(RibRequests, ParameterCountsOfTheGeometry)
{
    const RibPair pair = rib_both(write_all);
    // The request list is parsed from the tokens rib_both produced.
    const std::vector<RibRequest> r = rib_requests(pair.tokens);
    struct CountCase {
        const char* request;
        int nth;
        const char* token;
        size_t values;
    };
    // PatchMesh 0 is bicubic 4 x 4 nonperiodic: one patch, 16 vertices, so 48 P values, and 2 x 2
    // varying, so 12 Cs values. PatchMesh 1 is bilinear 3 x 2: two patches in u, one in v, and 3 x
    // 2 varying, so 18 Cs values. Cone's Cs has 4 varying colours, so 12 values.
    const std::vector<CountCase> cases = {
        {"Polygon", 0, "P", 9}, {"Polygon", 0, "Cs", 9},
        {"GeneralPolygon", 0, "P", 21},                         // 4 + 3 vertices
        {"PointsPolygons", 0, "P", 9}, {"PointsPolygons", 0, "N", 9},
        {"PointsPolygons", 1, "P", 3},                          // no index: one vertex
        {"PointsGeneralPolygons", 0, "P", 30},                  // largest index 9
        {"Patch", 0, "P", 12}, {"Patch", 0, "Cs", 12},          // bilinear: 4 vertices, 4 varying
        {"Patch", 1, "P", 48}, {"Patch", 1, "Cs", 12},          // bicubic: 16 vertices
        {"Patch", 2, "P", 12},                                  // any other type counts 4
        {"PatchMesh", 0, "P", 48}, {"PatchMesh", 0, "Cs", 12},  // one patch, 2 x 2 varying
        {"PatchMesh", 1, "P", 18}, {"PatchMesh", 1, "Cs", 18},  // two patches, 3 x 2 varying
        {"PatchMesh", 1, "uniform float u", 2},
        {"PatchMesh", 2, "uniform float u", 4},                 // 2 x 2 patches (6/3, (7-4)/3+1)
        {"PatchMesh", 2, "varying float v", 6},                 // 2 x 3 varying
        {"Cone", 0, "Cs", 12}, {"Cylinder", 0, "P", 0},         // a quadric's vertex count is 0
        {"Points", 0, "P", 6}, {"Points", 0, "constantwidth", 1},
        {"Curves", 0, "width", 3},                              // cubic: 1 + 2 segments
        {"Curves", 1, "width", 4},                              // linear: its vertices
        {"Blobby", 0, "Cs", 3},
    };
    for (const CountCase& k : cases)
        EXPECT_EQ(values_of(r, k.request, k.nth, k.token), k.values)
            << k.request << " " << k.nth << " " << k.token;
}

// A context begun while another is open continues its light and object numbering. The inner file's
// header gains "Entity" and its handles go on from 2. Once every context has ended, an outer begin
// counts from 1 again.
TEST_F(RibRequests, LightHandlesContinueInANestedContext)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::string outer = dir + "/outer.rib", inner = dir + "/inner.rib";
    RiBegin(outer.c_str());
    EXPECT_EQ(RiLightSource(RI_POINTLIGHT, RI_NULL), 1);
    EXPECT_EQ(RiObjectBegin(), 1);
    RiObjectEnd();
    RtContextHandle saved = RiGetContext();
    RiBegin(inner.c_str());
    EXPECT_EQ(RiLightSource(RI_SPOTLIGHT, RI_NULL), 2);
    EXPECT_EQ(RiAreaLightSource("area", RI_NULL), 3);
    EXPECT_EQ(RiObjectBegin(), 2);
    RiObjectEnd();
    RiEnd();
    RiContext(saved);
    RiEnd();
    // The inner file holds only its own requests; the outer file's light and object are not
    // repeated.
    EXPECT_EQ(slurp(inner), "##RenderMan RIB-Structure 1.1 Entity\nversion 3.03\nLightSource \"spotlight\" 2\n"
                            "AreaLightSource \"area\" 3\nObjectBegin 2\nObjectEnd");
    RiBegin(outer.c_str()); // an outermost begin counts from 1 again
    EXPECT_EQ(RiLightSource(RI_POINTLIGHT, RI_NULL), 1);
    RiEnd();
}

// Without a context each request prints code 23 under its own name. The handle-returning requests
// give 0, and the client's light counter stays at 0.
TEST_F(RibRequests, RequestsWithoutAContextWriteNothing)
{
    testing::internal::CaptureStderr();
    RiWorldBegin();
    RiAttributeEnd();
    RiSphere(1, -1, 1, 360, RI_NULL);
    EXPECT_EQ(RiLightSource(RI_POINTLIGHT, RI_NULL), 0);
    EXPECT_EQ(RiObjectBegin(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "RIB Error (code: 23, severity: 2): RiWorldBegin(): No Current Context\n"
              "RIB Error (code: 23, severity: 2): RiAttributeEnd(): No Current Context\n"
              "RIB Error (code: 23, severity: 2): RiSphere(): No Current Context\n"
              "RIB Error (code: 23, severity: 2): RiLightSource(): No Current Context\n"
              "RIB Error (code: 23, severity: 2): RiObjectBegin(): No Current Context\n");
    EXPECT_EQ(RibClientHandles().light, 0);
}

// filter is called with the offsets and widths, and its result is compared with value; name is
// what RiFilterName must return for it.
struct FilterCase {
    RtFilterFunc filter;
    const char* name;
    RtFloat xoff, yoff, xwidth, ywidth;
    RtFloat value;
};

// Worked values: a box is 1 everywhere. Catmull-Rom at (0.6, 0.8) lies at radius 1 and takes the
// outer piece, which is 0 there. The sinc at (1, 2) is the product sin(1)/1 · sin(2)/2. A tiny
// offset of 0.0005 still gives sinc 1.
TEST_F(RibRequests, PixelFiltersAndTheirNames)
{
    const std::vector<FilterCase> cases = {
        {RiBoxFilter, "box", 0.3f, -0.2f, 2, 2, 1},
        {RiTriangleFilter, "triangle", 0.5f, 0, 2, 2, 0.5f},
        {RiTriangleFilter, "triangle", -0.5f, 0.5f, 4, 2, 0.125f},
        {RiCatmullRomFilter, "catmull-rom", 0, 0, 4, 4, 2},
        {RiCatmullRomFilter, "catmull-rom", 0.6f, 0.8f, 4, 4, 0},   // r = 1: the outer piece
        {RiCatmullRomFilter, "catmull-rom", 1.5f, 0, 4, 4, -0.125f}, // -3.375 + 11.25 - 12 + 4
        {RiCatmullRomFilter, "catmull-rom", 2, 0, 4, 4, 0},
        {RiGaussianFilter, "gaussian", 0, 0, 2, 2, 1},
        {RiGaussianFilter, "gaussian", 0.5f, 0, 2, 2, std::exp(-0.5f)},
        {RiSincFilter, "sinc", 0.0005f, 0, 4, 4, 1},
        {RiSincFilter, "sinc", 1, 2, 4, 4, std::sin(1.0f) * std::sin(2.0f) / 2},
        {RiDiskFilter, "disk", 0, 0, 1, 1, 2},
        {RiBesselFilter, "bessel", 0, 0, 1, 1, 3},
        {own_filter, "gaussian", 0, 0, 1, 1, 0.5f},
    };
    for (const FilterCase& k : cases) {
        EXPECT_STREQ(RiFilterName(k.filter), k.name);
        // EXPECT_NEAR with a tolerance of 1e-6 allows for float rounding in values such as
        // exp(-0.5).
        EXPECT_NEAR(k.filter(k.xoff, k.yoff, k.xwidth, k.ywidth), k.value, 1e-6) << k.name << " " << k.xoff;
    }
}

} // namespace
