#pragma once
// One statement of a Wavefront OBJ or MTL file, parsed from the text of its
// line after the keyword. Parsing knows nothing of meshes: the mesh reader
// (runtime/mesh.cpp) turns statements into vertices, faces and materials.
#include <cstdint>

enum ObjKeyword {
    OBJ_UNKNOWN = 0, // any statement the reader does not use ("l", "p", "d", "map_Kd", ...)
    OBJ_V,
    OBJ_VN,
    OBJ_VT,
    OBJ_F,
    OBJ_USEMTL,
    OBJ_NEWMTL,
    OBJ_USEMAP,
    OBJ_SKIP, // "s", "g", "o", "mtllib": known, nothing stored
    MTL_KA,
    MTL_KD,
    MTL_KS,
    MTL_NS,
    MTL_NI,
    MTL_ILLUM,
};

// One face corner as written: vertex, texture-coordinate and normal numbers;
// 0 where the corner leaves one out. Negative numbers count from the end.
struct ObjCorner {
    int32_t vertex;
    int32_t texcoord;
    int32_t normal;
};

enum ObjParseResult {
    OBJ_PARSE_OK = 0,
    OBJ_PARSE_BAD_NUMBER, // a value that is not a finite number
    OBJ_PARSE_BAD_CORNER, // a face corner that is none of v, v/vt, v//vn, v/vt/vn (or index 0)
    OBJ_PARSE_FEW_CORNERS, // a face of fewer than three corners
    OBJ_PARSE_NO_MEMORY,
};

// Plain parse record, reused from statement to statement; zero-fill it before
// the first use and release it with Obj_statement_free.
struct ObjStatement {
    int32_t keyword; // ObjKeyword
    int32_t line;
    int32_t result; // ObjParseResult
    int32_t value_count; // numbers given (at most 3 kept)
    float values[3]; // missing values are 0
    char name[200]; // usemtl, newmtl, usemap: a quoted string or a blank-delimited token
    int32_t corner_count;
    int32_t corner_capacity;
    ObjCorner* corners;
};

// The keyword code of a statement's first word (case-sensitive).
int Obj_keyword_code(const char* word);

// Parses text (the rest of the line after the keyword, up to its end or a '#'
// comment) as a statement of the given keyword; returns st->result. Extra
// values (a "v" line's w or colour) are ignored.
int Obj_statement_parse(ObjStatement* st, int keyword, const char* text, int line);

void Obj_statement_free(ObjStatement* st);
