#pragma once
// What the RenderMan Interface client knows about parameter tokens: a
// declaration (type, storage class, array count) per token name, so that a
// parameter list can tell how many values each token's value pointer
// addresses.
//
// The declaration map is process-wide: every outermost RiBegin empties it
// and enters the standard declarations; RiDeclare adds or replaces entries
// for the rest of that outermost context's life, nested contexts included.
// A token may also carry its own declaration in front of its name
// ("uniform color Cs2"); such an inline declaration serves that one
// parameter and never enters the map.
#include "export/rib_binding.h"

#include <cstdarg>

enum RibType : RtInt {
    RIB_FLOAT = 0,
    RIB_INTEGER = 1,
    RIB_POINT = 2,
    RIB_VECTOR = 3,
    RIB_NORMAL = 4,
    RIB_HPOINT = 5,
    RIB_COLOR = 6,
    RIB_MATRIX = 7,
    RIB_STRING = 8,
};

enum RibStorageClass : RtInt {
    RIB_CONSTANT = 0,
    RIB_UNIFORM = 1,
    RIB_VARYING = 2,
    RIB_VERTEX = 3,
    RIB_FACEVARYING = 4,
};

struct RibDeclaration {
    RtInt type = RIB_FLOAT;
    RtInt storage = RIB_UNIFORM;
    RtInt count = 1; // values per element, at least 1
};

// Reads a declaration: an optional storage class word, a type word and an
// optional "[count]" ("varying float[2]", "color"); the comparisons are
// exact. 0 when the text declares nothing valid.
int RibDeclaration_parse(const char* text, RibDeclaration* out);

// The map's entry for a token name, or null.
const RibDeclaration* RibDeclaration_find(const char* name);

// Empties the map and enters the standard declarations.
void RibDeclarations_reset();

// Declares a token in the map and writes the request "Declare" with the
// name and the declaration text. An invalid declaration is reported as
// "Declaration Error" (RIE_SYNTAX, RIE_ERROR) and changes nothing; no
// context current: reported, nothing changes. The name, or null.
RtToken RiDeclare(const char* name, const char* declaration);

// Pairs of the variadic form of a request: tokens and values up to a null
// token, at most `limit` pairs (the rest of the list is not read). The
// number of pairs read.
int RibParameters_gather(va_list args, int limit, RtToken tokens[], RtPointer values[]);

// The number of pairs the variadic forms gather (RiReadArchive: 16).
constexpr int RIB_MAX_PARAMETERS = 64;
