/*
 * Implements the RenderMan interface calls by writing each one as a RIB request into the current
 * context. Nearly every call follows one path: request() finds the current context and writes the
 * request name, the positional arguments go out through the context's typed writers, and then the
 * parameter list with its uniform, varying, vertex and facevarying counts. With no current context
 * a call writes nothing. Begin calls open a block on the context and End calls close it. Variadic
 * forms gather their pairs with RIB_PAIRS and forward to their V form.
 */
#include "export/rib_requests.h"

#include "export/rib_context.h"
#include "export/rib_declarations.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// The current context with the request begun in it, or null (reported).
RibContext* request(const char* name)
{
    // The name is written only when a context exists, so callers must check the result before
    // writing arguments.
    RibContext* c = RibCurrentContext(name);
    if (c)
        c->writeRequest(name);
    return c;
}

bool same(const char* a, const char* b)
{
    return a && std::strcmp(a, b) == 0;
}

// A null context from a failed request opens nothing. Every caller here uses the default; only
// RiObjectBegin opens with false, and it does so directly.
void open_block(RibContext* c, bool comment = true)
{
    if (c)
        c->openBlock(comment);
}

// The End name goes to writeClosingRequest instead of through request(), so the context itself
// writes the closing request.
void close_block(const char* name, bool comment = true)
{
    if (RibContext* c = RibCurrentContext(name))
        c->writeClosingRequest(name, comment);
}

// Each value is written as its own float argument, not as an array.
void floats(const char* name, std::initializer_list<RtFloat> values)
{
    if (RibContext* c = request(name))
        for (RtFloat v : values)
            c->writeFloat(v);
}

// The values are written as one array of n floats.
void float_array(const char* name, int64_t n, const RtFloat* values)
{
    if (RibContext* c = request(name))
        c->writeFloatArray(n, values);
}

void token(const char* name, RtToken value)
{
    if (RibContext* c = request(name))
        c->writeToken(value);
}

// A request whose only positional argument is a string name, with params (1, 1, 1, 1).
void named(const char* request_name, RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    if (RibContext* c = request(request_name)) {
        c->writeString(name);
        c->writeParameterList(n, tokens, values, 1, 1, 1, 1);
    }
}

// A quadric's floats, then its parameter list: uniform 1, varying 4 and
// the given vertex and facevarying count.
void quadric(const char* name, std::initializer_list<RtFloat> positional, RtInt n, const RtToken tokens[],
             const RtPointer values[], RtInt vertex = 0)
{
    // The positional floats go out one by one before the list. Only Cone passes a vertex count,
    // which is 4.
    if (RibContext* c = request(name)) {
        for (RtFloat v : positional)
            c->writeFloat(v);
        c->writeParameterList(n, tokens, values, 1, 4, vertex, vertex);
    }
}

// Summed in 64 bits so that many polygons of many corners cannot overflow during the sum;
// clamp_count narrows the result afterwards.
int64_t sum(int64_t n, const RtInt* v)
{
    int64_t s = 0;
    for (int64_t i = 0; i < n; ++i)
        s += v[i];
    return s;
}

// The largest index + 1 (1 for none: the largest starts at 0).
RtInt vertex_count(int64_t n, const RtInt* v)
{
    // Negative indices never raise the result. E.g. indices {0, 2, 3, 1} give 4.
    RtInt largest = 0;
    for (int64_t i = 0; i < n; ++i)
        largest = std::max(largest, v[i]);
    return largest + 1;
}

RtInt clamp_count(int64_t n)
{
    // Caps a 64-bit count at the largest 32-bit signed value before it is passed as an RtInt;
    // negative counts pass unchanged.
    return static_cast<RtInt>(std::min<int64_t>(n, 0x7fffffff));
}

RtLightHandle light(const char* name, RtToken shader, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    RibContext* c = RibCurrentContext(name);
    if (!c)
        return 0;
    // The handle is taken only once a context exists, so a failed call returns 0 without advancing
    // the client's light counter. LightSource and AreaLightSource share that counter.
    const RtLightHandle handle = ++RibClientHandles().light;
    c->writeRequest(name);
    c->writeString(shader);
    c->writeInt(handle);
    c->writeParameterList(n, tokens, values, 1, 1, 1, 1);
    return handle;
}

} // namespace

// The pairs of a variadic form, gathered after its last named argument.
#define RIB_PAIRS(last, limit)                                        \
    RtToken tokens[RIB_MAX_PARAMETERS];                               \
    RtPointer values[RIB_MAX_PARAMETERS];                             \
    va_list args;                                                     \
    va_start(args, last);                                             \
    const int n = RibParameters_gather(args, limit, tokens, values); \
    va_end(args)

// ------------------------------------------------------------ structure

void RiFrameBegin(RtInt frame)
{
    // The frame number follows the request and then the block opens; with no context both steps do
    // nothing.
    RibContext* c = request("FrameBegin");
    if (c)
        c->writeInt(frame);
    open_block(c);
}

void RiFrameEnd()
{
    close_block("FrameEnd");
}

void RiWorldBegin()
{
    open_block(request("WorldBegin"));
}

void RiWorldEnd()
{
    close_block("WorldEnd");
}

void RiAttributeBegin()
{
    open_block(request("AttributeBegin"));
}

void RiAttributeEnd()
{
    close_block("AttributeEnd");
}

void RiTransformBegin()
{
    open_block(request("TransformBegin"));
}

void RiTransformEnd()
{
    close_block("TransformEnd");
}

void RiSolidBegin(RtToken operation)
{
    // The operation token follows the request before the block opens.
    RibContext* c = request("SolidBegin");
    if (c)
        c->writeToken(operation);
    open_block(c);
}

void RiSolidEnd()
{
    close_block("SolidEnd");
}

void RiMotionBegin(RtInt n, ...)
{
    // A negative count yields no times, but the count itself still goes to RiMotionBeginV
    // unchanged.
    std::vector<RtFloat> times(static_cast<size_t>(std::max(n, 0)));
    va_list args;
    va_start(args, n);
    for (RtFloat& t : times)
        t = static_cast<RtFloat>(va_arg(args, double));
    va_end(args);
    RiMotionBeginV(n, times.data());
}

void RiMotionBeginV(RtInt n, const RtFloat times[])
{
    RibContext* c = request("MotionBegin");
    if (c)
        c->writeFloatArray(n, times);
    open_block(c);
}

void RiMotionEnd()
{
    close_block("MotionEnd");
}

RtObjectHandle RiObjectBegin()
{
    RibContext* c = RibCurrentContext("ObjectBegin");
    if (!c)
        return 0;
    // Object handles come from their own client counter, advanced only when a context exists; 0
    // means no object was begun.
    const RtObjectHandle handle = ++RibClientHandles().object;
    c->writeRequest("ObjectBegin");
    c->writeInt(handle);
    // The block opens with false, matching the false that RiObjectEnd passes when closing it.
    c->openBlock(false);
    return handle;
}

void RiObjectEnd()
{
    close_block("ObjectEnd", false);
}

void RiObjectInstance(RtObjectHandle handle)
{
    if (RibContext* c = request("ObjectInstance"))
        c->writeInt(handle);
}

// ------------------------------------------------------------ options

void RiFormat(RtInt xresolution, RtInt yresolution, RtFloat pixelaspectratio)
{
    if (RibContext* c = request("Format")) {
        c->writeInt(xresolution);
        c->writeInt(yresolution);
        c->writeFloat(pixelaspectratio);
    }
}

void RiFrameAspectRatio(RtFloat aspect)
{
    floats("FrameAspectRatio", {aspect});
}

void RiScreenWindow(RtFloat left, RtFloat right, RtFloat bottom, RtFloat top)
{
    floats("ScreenWindow", {left, right, bottom, top});
}

void RiCropWindow(RtFloat xmin, RtFloat xmax, RtFloat ymin, RtFloat ymax)
{
    // Written as one array of four floats, unlike ScreenWindow's four separate floats.
    const RtFloat window[] = {xmin, xmax, ymin, ymax};
    float_array("CropWindow", 4, window);
}

void RiProjection(RtToken name, ...)
{
    // RIB_PAIRS declares tokens, values and n in this scope, so each variadic form uses it once,
    // just before forwarding the gathered pairs to its V form.
    RIB_PAIRS(name, RIB_MAX_PARAMETERS);
    RiProjectionV(name, n, tokens, values);
}

void RiProjectionV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    named("Projection", name, n, tokens, values);
}

void RiClipping(RtFloat hither, RtFloat yon)
{
    floats("Clipping", {hither, yon});
}

void RiClippingPlane(RtFloat x, RtFloat y, RtFloat z, RtFloat nx, RtFloat ny, RtFloat nz)
{
    floats("ClippingPlane", {x, y, z, nx, ny, nz});
}

void RiDepthOfField(RtFloat fstop, RtFloat focallength, RtFloat focaldistance)
{
    floats("DepthOfField", {fstop, focallength, focaldistance});
}

void RiShutter(RtFloat open, RtFloat close)
{
    floats("Shutter", {open, close});
}

void RiPixelVariance(RtFloat variance)
{
    floats("PixelVariance", {variance});
}

void RiPixelSamples(RtFloat xsamples, RtFloat ysamples)
{
    floats("PixelSamples", {xsamples, ysamples});
}

void RiPixelFilter(RtFilterFunc filter, RtFloat xwidth, RtFloat ywidth)
{
    if (RibContext* c = request("PixelFilter")) {
        // The filter is written by name; RiFilterName maps any unrecognised function to
        // "gaussian".
        c->writeString(RiFilterName(filter));
        c->writeFloat(xwidth);
        c->writeFloat(ywidth);
    }
}

void RiExposure(RtFloat gain, RtFloat gamma)
{
    floats("Exposure", {gain, gamma});
}

void RiImager(RtToken name, ...)
{
    RIB_PAIRS(name, RIB_MAX_PARAMETERS);
    RiImagerV(name, n, tokens, values);
}

void RiImagerV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    named("Imager", name, n, tokens, values);
}

void RiQuantize(RtToken type, RtInt one, RtInt min, RtInt max, RtFloat ampl)
{
    if (RibContext* c = request("Quantize")) {
        c->writeToken(type);
        c->writeInt(one);
        c->writeInt(min);
        c->writeInt(max);
        c->writeFloat(ampl);
    }
}

void RiDisplay(RtToken name, RtToken type, RtToken mode, ...)
{
    // The pairs begin after mode, the last named argument.
    RIB_PAIRS(mode, RIB_MAX_PARAMETERS);
    RiDisplayV(name, type, mode, n, tokens, values);
}

void RiDisplayV(RtToken name, RtToken type, RtToken mode, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    // The name is written as a string, type and mode as tokens, and then a list with a single
    // value per class.
    if (RibContext* c = request("Display")) {
        c->writeString(name);
        c->writeToken(type);
        c->writeToken(mode);
        c->writeParameterList(n, tokens, values, 1, 1, 1, 1);
    }
}

void RiHider(RtToken type, ...)
{
    RIB_PAIRS(type, RIB_MAX_PARAMETERS);
    RiHiderV(type, n, tokens, values);
}

void RiHiderV(RtToken type, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    named("Hider", type, n, tokens, values);
}

void RiRelativeDetail(RtFloat relativedetail)
{
    floats("RelativeDetail", {relativedetail});
}

// ------------------------------------------------------------ attributes and shaders

void RiAttribute(RtToken name, ...)
{
    RIB_PAIRS(name, RIB_MAX_PARAMETERS);
    RiAttributeV(name, n, tokens, values);
}

void RiAttributeV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    named("Attribute", name, n, tokens, values);
}

void RiColor(const RtFloat color[3])
{
    float_array("Color", 3, color);
}

void RiOpacity(const RtFloat color[3])
{
    float_array("Opacity", 3, color);
}

void RiTextureCoordinates(RtFloat s1, RtFloat t1, RtFloat s2, RtFloat t2, RtFloat s3, RtFloat t3, RtFloat s4,
                          RtFloat t4)
{
    floats("TextureCoordinates", {s1, t1, s2, t2, s3, t3, s4, t4});
}

RtLightHandle RiLightSource(RtToken name, ...)
{
    RIB_PAIRS(name, RIB_MAX_PARAMETERS);
    return RiLightSourceV(name, n, tokens, values);
}

RtLightHandle RiLightSourceV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    return light("LightSource", name, n, tokens, values);
}

RtLightHandle RiAreaLightSource(RtToken name, ...)
{
    RIB_PAIRS(name, RIB_MAX_PARAMETERS);
    return RiAreaLightSourceV(name, n, tokens, values);
}

RtLightHandle RiAreaLightSourceV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    return light("AreaLightSource", name, n, tokens, values);
}

void RiIlluminate(RtLightHandle light_handle, RtBoolean onoff)
{
    if (RibContext* c = request("Illuminate")) {
        c->writeInt(light_handle);
        // The boolean goes out as an integer.
        c->writeInt(onoff);
    }
}

void RiSurface(RtToken name, ...)
{
    RIB_PAIRS(name, RIB_MAX_PARAMETERS);
    RiSurfaceV(name, n, tokens, values);
}

void RiSurfaceV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    named("Surface", name, n, tokens, values);
}

void RiDisplacement(RtToken name, ...)
{
    RIB_PAIRS(name, RIB_MAX_PARAMETERS);
    RiDisplacementV(name, n, tokens, values);
}

void RiDisplacementV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    named("Displacement", name, n, tokens, values);
}

void RiAtmosphere(RtToken name, ...)
{
    RIB_PAIRS(name, RIB_MAX_PARAMETERS);
    RiAtmosphereV(name, n, tokens, values);
}

void RiAtmosphereV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    named("Atmosphere", name, n, tokens, values);
}

void RiInterior(RtToken name, ...)
{
    RIB_PAIRS(name, RIB_MAX_PARAMETERS);
    RiInteriorV(name, n, tokens, values);
}

void RiInteriorV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    named("Interior", name, n, tokens, values);
}

void RiExterior(RtToken name, ...)
{
    RIB_PAIRS(name, RIB_MAX_PARAMETERS);
    RiExteriorV(name, n, tokens, values);
}

void RiExteriorV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    named("Exterior", name, n, tokens, values);
}

void RiShadingRate(RtFloat size)
{
    floats("ShadingRate", {size});
}

void RiShadingInterpolation(RtToken type)
{
    token("ShadingInterpolation", type);
}

void RiMatte(RtBoolean onoff)
{
    if (RibContext* c = request("Matte"))
        c->writeInt(onoff);
}

void RiBound(const RtFloat bound[6])
{
    float_array("Bound", 6, bound);
}

void RiDetail(const RtFloat bound[6])
{
    float_array("Detail", 6, bound);
}

void RiDetailRange(RtFloat minvisible, RtFloat lowertransition, RtFloat uppertransition, RtFloat maxvisible)
{
    floats("DetailRange", {minvisible, lowertransition, uppertransition, maxvisible});
}

void RiGeometricApproximation(RtToken type, RtFloat value)
{
    if (RibContext* c = request("GeometricApproximation")) {
        c->writeToken(type);
        c->writeFloat(value);
    }
}

void RiGeometricRepresentation(RtToken type)
{
    token("GeometricRepresentation", type);
}

void RiOrientation(RtToken orientation)
{
    token("Orientation", orientation);
}

void RiReverseOrientation()
{
    // No arguments: the request name alone is written.
    request("ReverseOrientation");
}

void RiSides(RtInt sides)
{
    if (RibContext* c = request("Sides"))
        c->writeInt(sides);
}

// ------------------------------------------------------------ transformations

void RiIdentity()
{
    request("Identity");
}

void RiTransform(const RtFloat transform[16])
{
    float_array("Transform", 16, transform);
}

void RiConcatTransform(const RtFloat transform[16])
{
    float_array("ConcatTransform", 16, transform);
}

void RiPerspective(RtFloat fov)
{
    floats("Perspective", {fov});
}

void RiTranslate(RtFloat dx, RtFloat dy, RtFloat dz)
{
    floats("Translate", {dx, dy, dz});
}

void RiRotate(RtFloat angle, RtFloat dx, RtFloat dy, RtFloat dz)
{
    floats("Rotate", {angle, dx, dy, dz});
}

void RiScale(RtFloat sx, RtFloat sy, RtFloat sz)
{
    floats("Scale", {sx, sy, sz});
}

void RiSkew(RtFloat angle, RtFloat dx1, RtFloat dy1, RtFloat dz1, RtFloat dx2, RtFloat dy2, RtFloat dz2)
{
    floats("Skew", {angle, dx1, dy1, dz1, dx2, dy2, dz2});
}

void RiCoordinateSystem(RtToken space)
{
    token("CoordinateSystem", space);
}

void RiCoordSysTransform(RtToken space)
{
    token("CoordSysTransform", space);
}

// ------------------------------------------------------------ geometry

void RiPolygon(RtInt nvertices, ...)
{
    RIB_PAIRS(nvertices, RIB_MAX_PARAMETERS);
    RiPolygonV(nvertices, n, tokens, values);
}

void RiPolygonV(RtInt nvertices, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    // A polygon has one uniform value; varying, vertex and facevarying all equal its vertex count.
    if (RibContext* c = request("Polygon"))
        c->writeParameterList(n, tokens, values, 1, nvertices, nvertices, nvertices);
}

void RiGeneralPolygon(RtInt nloops, const RtInt nverts[], ...)
{
    RIB_PAIRS(nverts, RIB_MAX_PARAMETERS);
    RiGeneralPolygonV(nloops, nverts, n, tokens, values);
}

void RiGeneralPolygonV(RtInt nloops, const RtInt nverts[], RtInt n, const RtToken tokens[], const RtPointer values[])
{
    if (RibContext* c = request("GeneralPolygon")) {
        // Loop sizes go out first, and the parameter counts are their total; e.g. an outline of 4
        // and a hole of 3 give 7.
        c->writeIntArray(nloops, nverts);
        const RtInt all = clamp_count(sum(nloops, nverts));
        c->writeParameterList(n, tokens, values, 1, all, all, all);
    }
}

void RiPointsPolygons(RtInt npolys, const RtInt nverts[], const RtInt verts[], ...)
{
    RIB_PAIRS(verts, RIB_MAX_PARAMETERS);
    RiPointsPolygonsV(npolys, nverts, verts, n, tokens, values);
}

void RiPointsPolygonsV(RtInt npolys, const RtInt nverts[], const RtInt verts[], RtInt n, const RtToken tokens[],
                       const RtPointer values[])
{
    RibContext* c = request("PointsPolygons");
    if (!c)
        return;
    // The length of verts is the sum of the polygon sizes.
    const int64_t corners = sum(npolys, nverts);
    c->writeIntArray(npolys, nverts);
    c->writeIntArray(corners, verts);
    // Varying and vertex counts come from the largest index, facevarying from the corners, uniform
    // from the polygons. E.g. triangles {0,1,2} and {2,1,3}: npolys 2, corners 6, points 4.
    const RtInt points = vertex_count(corners, verts);
    c->writeParameterList(n, tokens, values, npolys, points, points, clamp_count(corners));
}

void RiPointsGeneralPolygons(RtInt npolys, const RtInt nloops[], const RtInt nverts[], const RtInt verts[], ...)
{
    RIB_PAIRS(verts, RIB_MAX_PARAMETERS);
    RiPointsGeneralPolygonsV(npolys, nloops, nverts, verts, n, tokens, values);
}

void RiPointsGeneralPolygonsV(RtInt npolys, const RtInt nloops[], const RtInt nverts[], const RtInt verts[], RtInt n,
                              const RtToken tokens[], const RtPointer values[])
{
    RibContext* c = request("PointsGeneralPolygons");
    if (!c)
        return;
    // The sum of nloops is how many entries nverts has, and the sum of those entries is the corner
    // count.
    const int64_t loops = sum(npolys, nloops);
    const int64_t corners = sum(loops, nverts);
    c->writeIntArray(npolys, nloops);
    c->writeIntArray(loops, nverts);
    c->writeIntArray(corners, verts);
    const RtInt points = vertex_count(corners, verts);
    c->writeParameterList(n, tokens, values, npolys, points, points, clamp_count(corners));
}

void RiBasis(const RtFloat ubasis[16], RtInt ustep, const RtFloat vbasis[16], RtInt vstep)
{
    if (RibContext* c = request("Basis")) {
        c->writeFloatArray(16, ubasis);
        c->writeInt(ustep);
        c->writeFloatArray(16, vbasis);
        c->writeInt(vstep);
    }
}

void RiPatch(RtToken type, ...)
{
    RIB_PAIRS(type, RIB_MAX_PARAMETERS);
    RiPatchV(type, n, tokens, values);
}

void RiPatchV(RtToken type, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    if (RibContext* c = request("Patch")) {
        c->writeToken(type);
        // A bicubic patch has 16 control points and any other type has 4; varying is always 4, one
        // per parametric corner.
        const RtInt corners = same(type, "bicubic") ? 16 : 4;
        c->writeParameterList(n, tokens, values, 1, 4, corners, corners);
    }
}

void RiPatchMesh(RtToken type, RtInt nu, RtToken uwrap, RtInt nv, RtToken vwrap, ...)
{
    RIB_PAIRS(vwrap, RIB_MAX_PARAMETERS);
    RiPatchMeshV(type, nu, uwrap, nv, vwrap, n, tokens, values);
}

namespace {
// Patches along one direction of a patch mesh, and their varying values.
void patch_mesh_counts(bool bicubic, bool periodic, RtInt n, RtInt step, RtInt* patches, RtInt* varying)
{
    if (step == 0)
        step = 1; // steps are 3 and never change; guard the division all the same
    // Bicubic: non-periodic n points give (n - 4) / step + 1 patches, periodic n / step; bilinear
    // gives n - 1 or n. Varying values sit at patch boundaries, one more than the patches unless
    // periodic. E.g. bicubic non-periodic n = 7, step 3: 2 patches, 3 varying.
    if (bicubic)
        *patches = periodic ? n / step : (n - 4) / step + 1;
    else
        *patches = periodic ? n : n - 1;
    *varying = periodic ? *patches : *patches + 1;
}
} // namespace

void RiPatchMeshV(RtToken type, RtInt nu, RtToken uwrap, RtInt nv, RtToken vwrap, RtInt n, const RtToken tokens[],
                  const RtPointer values[])
{
    RibContext* c = request("PatchMesh");
    if (!c)
        return;
    c->writeToken(type);
    c->writeInt(nu);
    c->writeToken(uwrap);
    c->writeInt(nv);
    c->writeToken(vwrap);
    const bool bicubic = same(type, "bicubic");
    RtInt pu, pv, vu, vv;
    // u uses the context's u step and v its v step. Uniform counts patches in both directions,
    // varying counts their boundaries, and vertex counts all nu * nv points.
    patch_mesh_counts(bicubic, same(uwrap, "periodic"), nu, c->u_step, &pu, &vu);
    patch_mesh_counts(bicubic, same(vwrap, "periodic"), nv, c->v_step, &pv, &vv);
    c->writeParameterList(n, tokens, values, pu * pv, vu * vv, nu * nv, nu * nv);
}

// thetamax is double, not RtFloat, because va_start's last named parameter must not be a type
// changed by default promotion, as float would be; it is narrowed before forwarding.
void RiSphere(RtFloat radius, RtFloat zmin, RtFloat zmax, double thetamax, ...)
{
    RIB_PAIRS(thetamax, RIB_MAX_PARAMETERS);
    RiSphereV(radius, zmin, zmax, static_cast<RtFloat>(thetamax), n, tokens, values);
}

void RiSphereV(RtFloat radius, RtFloat zmin, RtFloat zmax, RtFloat thetamax, RtInt n, const RtToken tokens[],
               const RtPointer values[])
{
    quadric("Sphere", {radius, zmin, zmax, thetamax}, n, tokens, values);
}

void RiCone(RtFloat height, RtFloat radius, double thetamax, ...)
{
    RIB_PAIRS(thetamax, RIB_MAX_PARAMETERS);
    RiConeV(height, radius, static_cast<RtFloat>(thetamax), n, tokens, values);
}

void RiConeV(RtFloat height, RtFloat radius, RtFloat thetamax, RtInt n, const RtToken tokens[],
             const RtPointer values[])
{
    quadric("Cone", {height, radius, thetamax}, n, tokens, values, 4);
}

void RiCylinder(RtFloat radius, RtFloat zmin, RtFloat zmax, double thetamax, ...)
{
    RIB_PAIRS(thetamax, RIB_MAX_PARAMETERS);
    RiCylinderV(radius, zmin, zmax, static_cast<RtFloat>(thetamax), n, tokens, values);
}

void RiCylinderV(RtFloat radius, RtFloat zmin, RtFloat zmax, RtFloat thetamax, RtInt n, const RtToken tokens[],
                 const RtPointer values[])
{
    quadric("Cylinder", {radius, zmin, zmax, thetamax}, n, tokens, values);
}

void RiHyperboloid(const RtFloat point1[3], const RtFloat point2[3], double thetamax, ...)
{
    RIB_PAIRS(thetamax, RIB_MAX_PARAMETERS);
    RiHyperboloidV(point1, point2, static_cast<RtFloat>(thetamax), n, tokens, values);
}

void RiHyperboloidV(const RtFloat point1[3], const RtFloat point2[3], RtFloat thetamax, RtInt n,
                    const RtToken tokens[], const RtPointer values[])
{
    if (RibContext* c = request("Hyperboloid")) {
        // The two points and thetamax go out as one array of seven floats, with no vertex or
        // facevarying count, unlike Cone.
        const RtFloat all[] = {point1[0], point1[1], point1[2], point2[0], point2[1], point2[2], thetamax};
        c->writeFloatArray(7, all);
        c->writeParameterList(n, tokens, values, 1, 4, 0, 0);
    }
}

void RiParaboloid(RtFloat rmax, RtFloat zmin, RtFloat zmax, double thetamax, ...)
{
    RIB_PAIRS(thetamax, RIB_MAX_PARAMETERS);
    RiParaboloidV(rmax, zmin, zmax, static_cast<RtFloat>(thetamax), n, tokens, values);
}

void RiParaboloidV(RtFloat rmax, RtFloat zmin, RtFloat zmax, RtFloat thetamax, RtInt n, const RtToken tokens[],
                   const RtPointer values[])
{
    quadric("Paraboloid", {rmax, zmin, zmax, thetamax}, n, tokens, values);
}

void RiDisk(RtFloat height, RtFloat radius, double thetamax, ...)
{
    RIB_PAIRS(thetamax, RIB_MAX_PARAMETERS);
    RiDiskV(height, radius, static_cast<RtFloat>(thetamax), n, tokens, values);
}

void RiDiskV(RtFloat height, RtFloat radius, RtFloat thetamax, RtInt n, const RtToken tokens[],
             const RtPointer values[])
{
    quadric("Disk", {height, radius, thetamax}, n, tokens, values);
}

void RiTorus(RtFloat majorradius, RtFloat minorradius, RtFloat phimin, RtFloat phimax, double thetamax, ...)
{
    RIB_PAIRS(thetamax, RIB_MAX_PARAMETERS);
    RiTorusV(majorradius, minorradius, phimin, phimax, static_cast<RtFloat>(thetamax), n, tokens, values);
}

void RiTorusV(RtFloat majorradius, RtFloat minorradius, RtFloat phimin, RtFloat phimax, RtFloat thetamax, RtInt n,
              const RtToken tokens[], const RtPointer values[])
{
    quadric("Torus", {majorradius, minorradius, phimin, phimax, thetamax}, n, tokens, values);
}

void RiPoints(RtInt npoints, ...)
{
    RIB_PAIRS(npoints, RIB_MAX_PARAMETERS);
    RiPointsV(npoints, n, tokens, values);
}

void RiPointsV(RtInt npoints, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    // Every count but uniform equals the point count.
    if (RibContext* c = request("Points"))
        c->writeParameterList(n, tokens, values, 1, npoints, npoints, npoints);
}

void RiCurves(RtToken type, RtInt ncurves, const RtInt nvertices[], RtToken wrap, ...)
{
    RIB_PAIRS(wrap, RIB_MAX_PARAMETERS);
    RiCurvesV(type, ncurves, nvertices, wrap, n, tokens, values);
}

void RiCurvesV(RtToken type, RtInt ncurves, const RtInt nvertices[], RtToken wrap, RtInt n, const RtToken tokens[],
               const RtPointer values[])
{
    RibContext* c = request("Curves");
    if (!c)
        return;
    c->writeToken(type);
    c->writeIntArray(ncurves, nvertices);
    c->writeToken(wrap);
    const bool cubic = same(type, "cubic"), periodic = same(wrap, "periodic");
    // Curves step along v only, and a zero step is taken as 1.
    const RtInt step = c->v_step ? c->v_step : 1;
    int64_t varying = 0;
    for (RtInt i = 0; i < ncurves; ++i) {
        const RtInt k = nvertices[i];
        // Per curve: a linear curve varies at every vertex, a periodic cubic at k / step points,
        // and a non-periodic cubic at (k - 4) / step + 1. E.g. two non-periodic cubics of 7
        // vertices with step 3 give 2 + 2 = 4.
        varying += !cubic ? k : periodic ? k / step : (k - 4) / step + 1;
    }
    // Vertex and facevarying both count all control points of all curves.
    const RtInt vertices = clamp_count(sum(ncurves, nvertices));
    c->writeParameterList(n, tokens, values, ncurves, clamp_count(varying), vertices, vertices);
}

void RiBlobby(RtInt nleaf, RtInt ncode, const RtInt code[], RtInt nflt, const RtFloat flt[], RtInt nstr,
              const RtString str[], ...)
{
    RIB_PAIRS(str, RIB_MAX_PARAMETERS);
    RiBlobbyV(nleaf, ncode, code, nflt, flt, nstr, str, n, tokens, values);
}

void RiBlobbyV(RtInt nleaf, RtInt ncode, const RtInt code[], RtInt nflt, const RtFloat flt[], RtInt nstr,
               const RtString str[], RtInt n, const RtToken tokens[], const RtPointer values[])
{
    if (RibContext* c = request("Blobby")) {
        c->writeInt(nleaf);
        c->writeIntArray(ncode, code);
        c->writeFloatArray(nflt, flt);
        c->writeStringArray(nstr, str);
        // Varying, vertex and facevarying counts all come from nleaf.
        c->writeParameterList(n, tokens, values, 1, nleaf, nleaf, nleaf);
    }
}

void RiProcedural(RtPointer data, const RtFloat bound[6], RtProcSubdivFunc subdivfunc, RtProcFreeFunc)
{
    // The built-in procedurals are told apart by function address. Any other function writes
    // nothing at all, not even the request.
    const char* name = subdivfunc == RiProcDelayedReadArchive ? "DelayedReadArchive"
                       : subdivfunc == RiProcRunProgram      ? "RunProgram"
                       : subdivfunc == RiProcDynamicLoad     ? "DynamicLoad"
                                                             : nullptr;
    if (!name)
        return;
    if (RibContext* c = request("Procedural")) {
        c->writeToken(name);
        // data is read as an array of strings: one for DelayedReadArchive, two for the others. The
        // free-function argument is unused.
        c->writeStringArray(subdivfunc == RiProcDelayedReadArchive ? 1 : 2, static_cast<const RtString*>(data));
        c->writeFloatArray(6, bound);
    }
}

void RiGeometry(RtToken type, ...)
{
    RIB_PAIRS(type, RIB_MAX_PARAMETERS);
    RiGeometryV(type, n, tokens, values);
}

void RiGeometryV(RtToken type, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    if (RibContext* c = request("Geometry")) {
        c->writeToken(type);
        // Only a uniform count; the other classes are 0.
        c->writeParameterList(n, tokens, values, 1, 0, 0, 0);
    }
}

void RiNuPatch(RtInt, RtInt, const RtFloat[], RtFloat, RtFloat, RtInt, RtInt, const RtFloat[], RtFloat, RtFloat, ...)
{
    request("NuPatch");
}

void RiTrimCurve(RtInt, const RtInt[], const RtInt[], const RtFloat[], const RtFloat[], const RtFloat[], const RtInt[],
                 const RtFloat[], const RtFloat[], const RtFloat[])
{
    request("TrimCurve");
}

void RiSubdivisionMesh(RtToken, RtInt, const RtInt[], const RtInt[], RtInt, const RtToken[], const RtInt[],
                       const RtInt[], const RtFloat[], ...)
{
    request("SubdivisionMesh");
}

// ------------------------------------------------------------ texture files and archives

void RiMakeTexture(RtString picturename, RtString texturename, RtToken swrap, RtToken twrap, RtFilterFunc filter,
                   RtFloat swidth, double twidth, ...)
{
    // twidth is double for the same promotion reason as thetamax in RiSphere.
    RIB_PAIRS(twidth, RIB_MAX_PARAMETERS);
    RiMakeTextureV(picturename, texturename, swrap, twrap, filter, swidth, static_cast<RtFloat>(twidth), n, tokens, values);
}

void RiMakeTextureV(RtString picturename, RtString texturename, RtToken swrap, RtToken twrap, RtFilterFunc filter,
                    RtFloat swidth, RtFloat twidth, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    if (RibContext* c = request("MakeTexture")) {
        c->writeString(picturename);
        c->writeString(texturename);
        c->writeToken(swrap);
        c->writeToken(twrap);
        // The filter is written by name, as in PixelFilter.
        c->writeString(RiFilterName(filter));
        c->writeFloat(swidth);
        c->writeFloat(twidth);
        c->writeParameterList(n, tokens, values, 1, 0, 0, 0);
    }
}

void RiMakeLatLongEnvironment(RtString picturename, RtString texturename, RtFilterFunc filter, RtFloat swidth,
                              double twidth, ...)
{
    RIB_PAIRS(twidth, RIB_MAX_PARAMETERS);
    RiMakeLatLongEnvironmentV(picturename, texturename, filter, swidth, static_cast<RtFloat>(twidth), n, tokens, values);
}

void RiMakeLatLongEnvironmentV(RtString picturename, RtString texturename, RtFilterFunc filter, RtFloat swidth,
                               RtFloat twidth, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    if (RibContext* c = request("MakeLatLongEnvironment")) {
        c->writeString(picturename);
        c->writeString(texturename);
        c->writeString(RiFilterName(filter));
        c->writeFloat(swidth);
        c->writeFloat(twidth);
        c->writeParameterList(n, tokens, values, 1, 0, 0, 0);
    }
}

void RiMakeCubeFaceEnvironment(RtString px, RtString nx, RtString py, RtString ny, RtString pz, RtString nz,
                               RtString texturename, RtFloat fov, RtFilterFunc filter, RtFloat swidth,
                               double twidth, ...)
{
    RIB_PAIRS(twidth, RIB_MAX_PARAMETERS);
    RiMakeCubeFaceEnvironmentV(px, nx, py, ny, pz, nz, texturename, fov, filter, swidth, static_cast<RtFloat>(twidth), n, tokens, values);
}

void RiMakeCubeFaceEnvironmentV(RtString px, RtString nx, RtString py, RtString ny, RtString pz, RtString nz,
                                RtString texturename, RtFloat fov, RtFilterFunc filter, RtFloat swidth,
                                RtFloat twidth, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    if (RibContext* c = request("MakeCubeFaceEnvironment")) {
        // The six face images, then the output name, in argument order.
        for (RtString face : {px, nx, py, ny, pz, nz, texturename})
            c->writeString(face);
        c->writeFloat(fov);
        c->writeString(RiFilterName(filter));
        c->writeFloat(swidth);
        c->writeFloat(twidth);
        c->writeParameterList(n, tokens, values, 1, 0, 0, 0);
    }
}

void RiMakeShadow(RtString picturename, RtString texturename, ...)
{
    RIB_PAIRS(texturename, RIB_MAX_PARAMETERS);
    RiMakeShadowV(picturename, texturename, n, tokens, values);
}

void RiMakeShadowV(RtString picturename, RtString texturename, RtInt n, const RtToken tokens[],
                   const RtPointer values[])
{
    if (RibContext* c = request("MakeShadow")) {
        c->writeString(picturename);
        c->writeString(texturename);
        c->writeParameterList(n, tokens, values, 1, 0, 0, 0);
    }
}

void RiReadArchive(RtToken name, RtArchiveCallback callback, ...)
{
    // Gathers at most 16 pairs, not RIB_MAX_PARAMETERS. The callback is passed along, but the V
    // form ignores it.
    RIB_PAIRS(callback, 16);
    RiReadArchiveV(name, callback, n, tokens, values);
}

void RiReadArchiveV(RtToken name, RtArchiveCallback, RtInt n, const RtToken tokens[], const RtPointer values[])
{
    if (RibContext* c = request("ReadArchive")) {
        c->writeString(name);
        c->writeParameterList(n, tokens, values, 1, 0, 0, 0);
    }
}

// ------------------------------------------------------------ filters and procedurals

RtFloat RiBoxFilter(RtFloat, RtFloat, RtFloat, RtFloat)
{
    // A constant weight whatever the offset.
    return 1;
}

RtFloat RiTriangleFilter(RtFloat xoff, RtFloat yoff, RtFloat xwidth, RtFloat ywidth)
{
    return ((1 - std::fabs(xoff)) / (xwidth / 2)) * ((1 - std::fabs(yoff)) / (ywidth / 2));
}

RtFloat RiCatmullRomFilter(RtFloat xoff, RtFloat yoff, RtFloat, RtFloat)
{
    // The weight depends only on the distance r from the centre, and the widths are ignored. At r
    // = 0 it is 2, both pieces give 0 at r = 1, and it is 0 from r = 2 outward.
    const RtFloat r2 = xoff * xoff + yoff * yoff;
    const RtFloat r = std::sqrt(r2);
    if (r >= 2)
        return 0;
    if (r < 1)
        return 3 * r * r2 - 5 * r2 + 2;
    return -r * r2 + 5 * r2 - 8 * r + 4;
}

RtFloat RiGaussianFilter(RtFloat xoff, RtFloat yoff, RtFloat xwidth, RtFloat ywidth)
{
    // Offsets are scaled by the half-widths, so the filter's edge is at x = 1, where the weight is
    // exp(-2).
    const RtFloat x = 2 * xoff / xwidth, y = 2 * yoff / ywidth;
    return std::exp(-2 * (x * x + y * y));
}

namespace {
RtFloat sinc(RtFloat v)
{
    // Near zero, sin(v)/v is replaced by its limit 1, which avoids 0/0 at v = 0.
    return v > -0.001f && v < 0.001f ? 1 : std::sin(v) / v;
}
} // namespace

RtFloat RiSincFilter(RtFloat xoff, RtFloat yoff, RtFloat, RtFloat)
{
    // Separable: the x and y sincs are multiplied, and the widths are ignored.
    return sinc(xoff) * sinc(yoff);
}

RtFloat RiDiskFilter(RtFloat, RtFloat, RtFloat, RtFloat)
{
    return 2;
}

RtFloat RiBesselFilter(RtFloat, RtFloat, RtFloat, RtFloat)
{
    return 3;
}

const char* RiFilterName(RtFilterFunc filter)
{
    // Matched by address; any other function, the Gaussian filter included, yields "gaussian".
    if (filter == RiBoxFilter)
        return "box";
    if (filter == RiTriangleFilter)
        return "triangle";
    if (filter == RiCatmullRomFilter)
        return "catmull-rom";
    if (filter == RiSincFilter)
        return "sinc";
    if (filter == RiDiskFilter)
        return "disk";
    if (filter == RiBesselFilter)
        return "bessel";
    return "gaussian";
}

// These bodies are empty; RiProcedural only compares its argument against their addresses.
void RiProcDelayedReadArchive(RtPointer, RtFloat) {}
void RiProcRunProgram(RtPointer, RtFloat) {}
void RiProcDynamicLoad(RtPointer, RtFloat) {}
void RiProcFree(RtPointer) {}
