#pragma once
// The value types and token constants of our RenderMan Interface client:
// the C binding's names, so request code reads like the interface it
// writes. Tokens and strings are read-only texts; a parameter value is the
// address of as many values as its declaration and the request's counts
// imply. Light and object handles are the sequence numbers the client
// hands out (1, 2, 3 ... after each outermost RiBegin).
#include <cstdint>

typedef float RtFloat;
typedef int32_t RtInt;
typedef int32_t RtBoolean;
typedef const char* RtToken;
typedef const char* RtString;
typedef const void* RtPointer;
typedef RtInt RtLightHandle;
typedef RtInt RtObjectHandle;
typedef RtFloat RtBound[6];
typedef RtFloat RtMatrix[4][4];
typedef RtFloat RtColor[3];
typedef RtFloat RtPoint[3];

struct RibContext;
typedef RibContext* RtContextHandle;

// Receives every error the client raises: code, severity, message.
typedef void (*RtErrorHandler)(RtInt code, RtInt severity, const char* message);
// A pixel filter: offsets from the pixel centre, filter widths.
typedef RtFloat (*RtFilterFunc)(RtFloat xoff, RtFloat yoff, RtFloat xwidth, RtFloat ywidth);
// Procedural subroutines; only their identities reach the file.
typedef void (*RtProcSubdivFunc)(RtPointer data, RtFloat detail);
typedef void (*RtProcFreeFunc)(RtPointer data);
typedef void (*RtArchiveCallback)(RtToken type, const char* format, ...);

#define RI_NULL nullptr

// Error codes and severities of the interface that the client raises.
enum : RtInt {
    RIE_NOERROR = 0,
    RIE_NOMEM = 1,      // out of memory
    RIE_SYSTEM = 2,     // the file could not be opened or written
    RIE_NOTSTARTED = 23, // a request while no context is current
    RIE_BADTOKEN = 41,
    RIE_SYNTAX = 47,    // declaration syntax
};
enum : RtInt {
    RIE_INFO = 0,
    RIE_WARNING = 1,
    RIE_ERROR = 2,
    RIE_SEVERE = 3,
};

// Standard tokens. Requests compare arguments with them by text.
inline constexpr RtToken RI_FRAMEBUFFER = "framebuffer";
inline constexpr RtToken RI_FILE = "file";
inline constexpr RtToken RI_RGB = "rgb";
inline constexpr RtToken RI_RGBA = "rgba";
inline constexpr RtToken RI_RGBZ = "rgbz";
inline constexpr RtToken RI_RGBAZ = "rgbaz";
inline constexpr RtToken RI_A = "a";
inline constexpr RtToken RI_Z = "z";
inline constexpr RtToken RI_AZ = "az";
inline constexpr RtToken RI_PERSPECTIVE = "perspective";
inline constexpr RtToken RI_ORTHOGRAPHIC = "orthographic";
inline constexpr RtToken RI_HIDDEN = "hidden";
inline constexpr RtToken RI_PAINT = "paint";
inline constexpr RtToken RI_CONSTANT = "constant";
inline constexpr RtToken RI_SMOOTH = "smooth";
inline constexpr RtToken RI_FLATNESS = "flatness";
inline constexpr RtToken RI_FOV = "fov";
inline constexpr RtToken RI_AMBIENTLIGHT = "ambientlight";
inline constexpr RtToken RI_POINTLIGHT = "pointlight";
inline constexpr RtToken RI_DISTANTLIGHT = "distantlight";
inline constexpr RtToken RI_SPOTLIGHT = "spotlight";
inline constexpr RtToken RI_INTENSITY = "intensity";
inline constexpr RtToken RI_LIGHTCOLOR = "lightcolor";
inline constexpr RtToken RI_FROM = "from";
inline constexpr RtToken RI_TO = "to";
inline constexpr RtToken RI_CONEANGLE = "coneangle";
inline constexpr RtToken RI_CONEDELTAANGLE = "conedeltaangle";
inline constexpr RtToken RI_BEAMDISTRIBUTION = "beamdistribution";
inline constexpr RtToken RI_MATTE = "matte";
inline constexpr RtToken RI_METAL = "metal";
inline constexpr RtToken RI_SHINYMETAL = "shinymetal";
inline constexpr RtToken RI_PLASTIC = "plastic";
inline constexpr RtToken RI_PAINTEDPLASTIC = "paintedplastic";
inline constexpr RtToken RI_KA = "Ka";
inline constexpr RtToken RI_KD = "Kd";
inline constexpr RtToken RI_KS = "Ks";
inline constexpr RtToken RI_ROUGHNESS = "roughness";
inline constexpr RtToken RI_KR = "Kr";
inline constexpr RtToken RI_TEXTURENAME = "texturename";
inline constexpr RtToken RI_SPECULARCOLOR = "specularcolor";
inline constexpr RtToken RI_DEPTHCUE = "depthcue";
inline constexpr RtToken RI_FOG = "fog";
inline constexpr RtToken RI_BUMPY = "bumpy";
inline constexpr RtToken RI_MINDISTANCE = "mindistance";
inline constexpr RtToken RI_MAXDISTANCE = "maxdistance";
inline constexpr RtToken RI_BACKGROUND = "background";
inline constexpr RtToken RI_DISTANCE = "distance";
inline constexpr RtToken RI_AMPLITUDE = "amplitude";
inline constexpr RtToken RI_RASTER = "raster";
inline constexpr RtToken RI_SCREEN = "screen";
inline constexpr RtToken RI_CAMERA = "camera";
inline constexpr RtToken RI_WORLD = "world";
inline constexpr RtToken RI_OBJECT = "object";
inline constexpr RtToken RI_INSIDE = "inside";
inline constexpr RtToken RI_OUTSIDE = "outside";
inline constexpr RtToken RI_LH = "lh";
inline constexpr RtToken RI_RH = "rh";
inline constexpr RtToken RI_P = "P";
inline constexpr RtToken RI_PZ = "Pz";
inline constexpr RtToken RI_PW = "Pw";
inline constexpr RtToken RI_N = "N";
inline constexpr RtToken RI_NP = "Np";
inline constexpr RtToken RI_CS = "Cs";
inline constexpr RtToken RI_OS = "Os";
inline constexpr RtToken RI_S = "s";
inline constexpr RtToken RI_T = "t";
inline constexpr RtToken RI_ST = "st";
inline constexpr RtToken RI_BILINEAR = "bilinear";
inline constexpr RtToken RI_BICUBIC = "bicubic";
inline constexpr RtToken RI_LINEAR = "linear";
inline constexpr RtToken RI_CUBIC = "cubic";
inline constexpr RtToken RI_PRIMITIVE = "primitive";
inline constexpr RtToken RI_INTERSECTION = "intersection";
inline constexpr RtToken RI_UNION = "union";
inline constexpr RtToken RI_DIFFERENCE = "difference";
inline constexpr RtToken RI_PERIODIC = "periodic";
inline constexpr RtToken RI_NONPERIODIC = "nonperiodic";
inline constexpr RtToken RI_CLAMP = "clamp";
inline constexpr RtToken RI_BLACK = "black";
inline constexpr RtToken RI_IGNORE = "ignore";
inline constexpr RtToken RI_PRINT = "print";
inline constexpr RtToken RI_ABORT = "abort";
inline constexpr RtToken RI_HANDLER = "handler";
inline constexpr RtToken RI_COMMENT = "comment";
inline constexpr RtToken RI_STRUCTURE = "structure";
inline constexpr RtToken RI_VERBATIM = "verbatim";
inline constexpr RtToken RI_IDENTIFIER = "identifier";
inline constexpr RtToken RI_NAME = "name";
inline constexpr RtToken RI_SHADINGGROUP = "shadinggroup";
inline constexpr RtToken RI_WIDTH = "width";
inline constexpr RtToken RI_CONSTANTWIDTH = "constantwidth";
inline constexpr RtToken RI_JITTER = "jitter";
inline constexpr RtToken RI_SHADER = "shader";
inline constexpr RtToken RI_TEXTURE = "texture";
inline constexpr RtToken RI_ARCHIVE = "archive";
inline constexpr RtToken RI_PROCEDURAL = "procedural";
inline constexpr RtToken RI_DISPLAY = "display";
inline constexpr RtToken RI_DEPTHFILTER = "depthfilter";
