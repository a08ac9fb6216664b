#pragma once
// The RenderMan Interface requests of our client: each writes one request
// into the current context (export/rib_context.h) - its name, its
// positional arguments in the interface's order and, where it has one, a
// parameter list sized by the request's four storage-class counts.
// Without a current context a request writes nothing and the error
// handler hears of it. Arguments are written as given, never checked;
// arrays must hold as many values as the counts imply.
//
// Every request with a parameter list has a variadic form (token and value
// pairs up to RI_NULL, at most 64; RiReadArchive 16) and a vector form
// named with a V. A variadic form whose last positional argument is a
// float takes it as a double: the pairs after it can only be found from a
// parameter that argument promotion leaves unchanged.
//
// Blocks (frame, world, attribute, transform, solid, motion) end their
// opening line with " # {" in ASCII and indent what follows; their end
// requests outdent and write " # }". Objects indent without comment.
// Lights and objects are numbered from 1 after each outermost RiBegin.
#include "export/rib_binding.h"

// Structure and blocks
void RiFrameBegin(RtInt frame);
void RiFrameEnd();
void RiWorldBegin();
void RiWorldEnd();
void RiAttributeBegin();
void RiAttributeEnd();
void RiTransformBegin();
void RiTransformEnd();
void RiSolidBegin(RtToken operation);
void RiSolidEnd();
// The variadic form takes n times as doubles.
void RiMotionBegin(RtInt n, ...);
void RiMotionBeginV(RtInt n, const RtFloat times[]);
void RiMotionEnd();
RtObjectHandle RiObjectBegin();
void RiObjectEnd();
void RiObjectInstance(RtObjectHandle handle);

// Options
void RiFormat(RtInt xresolution, RtInt yresolution, RtFloat pixelaspectratio);
void RiFrameAspectRatio(RtFloat aspect);
void RiScreenWindow(RtFloat left, RtFloat right, RtFloat bottom, RtFloat top);
void RiCropWindow(RtFloat xmin, RtFloat xmax, RtFloat ymin, RtFloat ymax);
void RiProjection(RtToken name, ...);
void RiProjectionV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiClipping(RtFloat hither, RtFloat yon);
void RiClippingPlane(RtFloat x, RtFloat y, RtFloat z, RtFloat nx, RtFloat ny, RtFloat nz);
void RiDepthOfField(RtFloat fstop, RtFloat focallength, RtFloat focaldistance);
void RiShutter(RtFloat open, RtFloat close);
void RiPixelVariance(RtFloat variance);
void RiPixelSamples(RtFloat xsamples, RtFloat ysamples);
void RiPixelFilter(RtFilterFunc filter, RtFloat xwidth, RtFloat ywidth);
void RiExposure(RtFloat gain, RtFloat gamma);
void RiImager(RtToken name, ...);
void RiImagerV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiQuantize(RtToken type, RtInt one, RtInt min, RtInt max, RtFloat ampl);
void RiDisplay(RtToken name, RtToken type, RtToken mode, ...);
void RiDisplayV(RtToken name, RtToken type, RtToken mode, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiHider(RtToken type, ...);
void RiHiderV(RtToken type, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiRelativeDetail(RtFloat relativedetail);

// Attributes and shaders
void RiAttribute(RtToken name, ...);
void RiAttributeV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiColor(const RtFloat color[3]);
void RiOpacity(const RtFloat color[3]);
void RiTextureCoordinates(RtFloat s1, RtFloat t1, RtFloat s2, RtFloat t2, RtFloat s3, RtFloat t3, RtFloat s4,
                          RtFloat t4);
RtLightHandle RiLightSource(RtToken name, ...);
RtLightHandle RiLightSourceV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[]);
RtLightHandle RiAreaLightSource(RtToken name, ...);
RtLightHandle RiAreaLightSourceV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiIlluminate(RtLightHandle light, RtBoolean onoff);
void RiSurface(RtToken name, ...);
void RiSurfaceV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiDisplacement(RtToken name, ...);
void RiDisplacementV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiAtmosphere(RtToken name, ...);
void RiAtmosphereV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiInterior(RtToken name, ...);
void RiInteriorV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiExterior(RtToken name, ...);
void RiExteriorV(RtToken name, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiShadingRate(RtFloat size);
void RiShadingInterpolation(RtToken type);
void RiMatte(RtBoolean onoff);
void RiBound(const RtFloat bound[6]);
void RiDetail(const RtFloat bound[6]);
void RiDetailRange(RtFloat minvisible, RtFloat lowertransition, RtFloat uppertransition, RtFloat maxvisible);
void RiGeometricApproximation(RtToken type, RtFloat value);
void RiGeometricRepresentation(RtToken type);
void RiOrientation(RtToken orientation);
void RiReverseOrientation();
void RiSides(RtInt sides);

// Transformations (matrices row by row, points as row vectors)
void RiIdentity();
void RiTransform(const RtFloat transform[16]);
void RiConcatTransform(const RtFloat transform[16]);
void RiPerspective(RtFloat fov);
void RiTranslate(RtFloat dx, RtFloat dy, RtFloat dz);
void RiRotate(RtFloat angle, RtFloat dx, RtFloat dy, RtFloat dz);
void RiScale(RtFloat sx, RtFloat sy, RtFloat sz);
void RiSkew(RtFloat angle, RtFloat dx1, RtFloat dy1, RtFloat dz1, RtFloat dx2, RtFloat dy2, RtFloat dz2);
void RiCoordinateSystem(RtToken space);
void RiCoordSysTransform(RtToken space);

// Geometry
void RiPolygon(RtInt nvertices, ...);
void RiPolygonV(RtInt nvertices, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiGeneralPolygon(RtInt nloops, const RtInt nverts[], ...);
void RiGeneralPolygonV(RtInt nloops, const RtInt nverts[], RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiPointsPolygons(RtInt npolys, const RtInt nverts[], const RtInt verts[], ...);
void RiPointsPolygonsV(RtInt npolys, const RtInt nverts[], const RtInt verts[], RtInt n, const RtToken tokens[],
                       const RtPointer values[]);
void RiPointsGeneralPolygons(RtInt npolys, const RtInt nloops[], const RtInt nverts[], const RtInt verts[], ...);
void RiPointsGeneralPolygonsV(RtInt npolys, const RtInt nloops[], const RtInt nverts[], const RtInt verts[], RtInt n,
                              const RtToken tokens[], const RtPointer values[]);
void RiBasis(const RtFloat ubasis[16], RtInt ustep, const RtFloat vbasis[16], RtInt vstep);
void RiPatch(RtToken type, ...);
void RiPatchV(RtToken type, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiPatchMesh(RtToken type, RtInt nu, RtToken uwrap, RtInt nv, RtToken vwrap, ...);
void RiPatchMeshV(RtToken type, RtInt nu, RtToken uwrap, RtInt nv, RtToken vwrap, RtInt n, const RtToken tokens[],
                  const RtPointer values[]);
void RiSphere(RtFloat radius, RtFloat zmin, RtFloat zmax, double thetamax, ...);
void RiSphereV(RtFloat radius, RtFloat zmin, RtFloat zmax, RtFloat thetamax, RtInt n, const RtToken tokens[],
               const RtPointer values[]);
void RiCone(RtFloat height, RtFloat radius, double thetamax, ...);
void RiConeV(RtFloat height, RtFloat radius, RtFloat thetamax, RtInt n, const RtToken tokens[],
             const RtPointer values[]);
void RiCylinder(RtFloat radius, RtFloat zmin, RtFloat zmax, double thetamax, ...);
void RiCylinderV(RtFloat radius, RtFloat zmin, RtFloat zmax, RtFloat thetamax, RtInt n, const RtToken tokens[],
                 const RtPointer values[]);
void RiHyperboloid(const RtFloat point1[3], const RtFloat point2[3], double thetamax, ...);
void RiHyperboloidV(const RtFloat point1[3], const RtFloat point2[3], RtFloat thetamax, RtInt n,
                    const RtToken tokens[], const RtPointer values[]);
void RiParaboloid(RtFloat rmax, RtFloat zmin, RtFloat zmax, double thetamax, ...);
void RiParaboloidV(RtFloat rmax, RtFloat zmin, RtFloat zmax, RtFloat thetamax, RtInt n, const RtToken tokens[],
                   const RtPointer values[]);
void RiDisk(RtFloat height, RtFloat radius, double thetamax, ...);
void RiDiskV(RtFloat height, RtFloat radius, RtFloat thetamax, RtInt n, const RtToken tokens[],
             const RtPointer values[]);
void RiTorus(RtFloat majorradius, RtFloat minorradius, RtFloat phimin, RtFloat phimax, double thetamax, ...);
void RiTorusV(RtFloat majorradius, RtFloat minorradius, RtFloat phimin, RtFloat phimax, RtFloat thetamax, RtInt n,
              const RtToken tokens[], const RtPointer values[]);
void RiPoints(RtInt npoints, ...);
void RiPointsV(RtInt npoints, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiCurves(RtToken type, RtInt ncurves, const RtInt nvertices[], RtToken wrap, ...);
void RiCurvesV(RtToken type, RtInt ncurves, const RtInt nvertices[], RtToken wrap, RtInt n, const RtToken tokens[],
               const RtPointer values[]);
void RiBlobby(RtInt nleaf, RtInt ncode, const RtInt code[], RtInt nflt, const RtFloat flt[], RtInt nstr,
              const RtString str[], ...);
void RiBlobbyV(RtInt nleaf, RtInt ncode, const RtInt code[], RtInt nflt, const RtFloat flt[], RtInt nstr,
               const RtString str[], RtInt n, const RtToken tokens[], const RtPointer values[]);
// data addresses the subroutine's strings (RtString[]): one for the
// delayed-read archive, two for the other two; any other subroutine writes
// nothing at all.
void RiProcedural(RtPointer data, const RtFloat bound[6], RtProcSubdivFunc subdivfunc, RtProcFreeFunc freefunc);
void RiGeometry(RtToken type, ...);
void RiGeometryV(RtToken type, RtInt n, const RtToken tokens[], const RtPointer values[]);
// Nothing in the system calls these three: they write their names only.
void RiNuPatch(RtInt nu, RtInt uorder, const RtFloat uknot[], RtFloat umin, RtFloat umax, RtInt nv, RtInt vorder,
               const RtFloat vknot[], RtFloat vmin, RtFloat vmax, ...);
void RiTrimCurve(RtInt nloops, const RtInt ncurves[], const RtInt order[], const RtFloat knot[], const RtFloat min[],
                 const RtFloat max[], const RtInt n[], const RtFloat u[], const RtFloat v[], const RtFloat w[]);
void RiSubdivisionMesh(RtToken scheme, RtInt nfaces, const RtInt nvertices[], const RtInt vertices[], RtInt ntags,
                       const RtToken tags[], const RtInt nargs[], const RtInt intargs[], const RtFloat floatargs[],
                       ...);

// Texture files and archives
void RiMakeTexture(RtString picturename, RtString texturename, RtToken swrap, RtToken twrap, RtFilterFunc filter,
                   RtFloat swidth, double twidth, ...);
void RiMakeTextureV(RtString picturename, RtString texturename, RtToken swrap, RtToken twrap, RtFilterFunc filter,
                    RtFloat swidth, RtFloat twidth, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiMakeLatLongEnvironment(RtString picturename, RtString texturename, RtFilterFunc filter, RtFloat swidth,
                              double twidth, ...);
void RiMakeLatLongEnvironmentV(RtString picturename, RtString texturename, RtFilterFunc filter, RtFloat swidth,
                               RtFloat twidth, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiMakeCubeFaceEnvironment(RtString px, RtString nx, RtString py, RtString ny, RtString pz, RtString nz,
                               RtString texturename, RtFloat fov, RtFilterFunc filter, RtFloat swidth,
                               double twidth, ...);
void RiMakeCubeFaceEnvironmentV(RtString px, RtString nx, RtString py, RtString ny, RtString pz, RtString nz,
                                RtString texturename, RtFloat fov, RtFilterFunc filter, RtFloat swidth,
                                RtFloat twidth, RtInt n, const RtToken tokens[], const RtPointer values[]);
void RiMakeShadow(RtString picturename, RtString texturename, ...);
void RiMakeShadowV(RtString picturename, RtString texturename, RtInt n, const RtToken tokens[],
                   const RtPointer values[]);
// The callback is not called.
void RiReadArchive(RtToken name, RtArchiveCallback callback, ...);
void RiReadArchiveV(RtToken name, RtArchiveCallback callback, RtInt n, const RtToken tokens[],
                    const RtPointer values[]);

// Pixel filters and their names ("gaussian" for any function of the
// caller's own).
RtFloat RiBoxFilter(RtFloat xoff, RtFloat yoff, RtFloat xwidth, RtFloat ywidth);
RtFloat RiTriangleFilter(RtFloat xoff, RtFloat yoff, RtFloat xwidth, RtFloat ywidth);
RtFloat RiCatmullRomFilter(RtFloat xoff, RtFloat yoff, RtFloat xwidth, RtFloat ywidth);
RtFloat RiGaussianFilter(RtFloat xoff, RtFloat yoff, RtFloat xwidth, RtFloat ywidth);
RtFloat RiSincFilter(RtFloat xoff, RtFloat yoff, RtFloat xwidth, RtFloat ywidth);
RtFloat RiDiskFilter(RtFloat xoff, RtFloat yoff, RtFloat xwidth, RtFloat ywidth);
RtFloat RiBesselFilter(RtFloat xoff, RtFloat yoff, RtFloat xwidth, RtFloat ywidth);
const char* RiFilterName(RtFilterFunc filter);

// Procedural subroutines: empty, told apart by RiProcedural.
void RiProcDelayedReadArchive(RtPointer data, RtFloat detail);
void RiProcRunProgram(RtPointer data, RtFloat detail);
void RiProcDynamicLoad(RtPointer data, RtFloat detail);
void RiProcFree(RtPointer data);
