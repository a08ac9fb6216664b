/*
 * Parses the text after an OBJ or MTL keyword into a reusable ObjStatement. Obj_keyword_code maps
 * the first word to a code by a linear scan of kKeywords. Obj_statement_parse resets the record,
 * then hands the text to the number, face-corner or name parser that the code selects. Numbers and
 * corners are split into tokens at blanks and end at a '#'. The corner array lasts across calls,
 * grows through Mem_realloc and is released only by Obj_statement_free.
 */
#include "runtime/obj_statement.h"

#include "runtime/memory.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

struct KeywordName {
    const char* word;
    ObjKeyword code;
};

// Several words map to OBJ_SKIP, so they are recognised but parse nothing; matching is exact and
// case-sensitive, through strcmp.
const KeywordName kKeywords[] = {
    {"v", OBJ_V},           {"vn", OBJ_VN},         {"vt", OBJ_VT},       {"f", OBJ_F},
    {"usemtl", OBJ_USEMTL}, {"newmtl", OBJ_NEWMTL}, {"usemap", OBJ_USEMAP}, {"s", OBJ_SKIP},
    {"g", OBJ_SKIP},        {"o", OBJ_SKIP},        {"mtllib", OBJ_SKIP}, {"Ka", MTL_KA},
    {"Kd", MTL_KD},         {"Ks", MTL_KS},         {"Ns", MTL_NS},       {"Ni", MTL_NI},
    {"illum", MTL_ILLUM},
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Statement text ends at the line end or at a comment.
bool at_end(const char* p)
{
    return *p == '\0' || *p == '#';
}

const char* skip_blanks(const char* p)
{
    while (is_blank(*p))
        ++p;
    return p;
}

const char* token_end(const char* p)
{
    while (!at_end(p) && !is_blank(*p))
        ++p;
    return p;
}

// A finite number filling the whole token [p, end); false otherwise.
bool parse_float(const char* p, const char* end, float* out)
{
    // A leading '+' is stepped over because from_chars does not accept one; a lone "+" leaves an
    // empty token, which fails.
    if (p < end && *p == '+')
        ++p;
    if (p == end)
        return false;
    double value = 0.0;
    auto res = std::from_chars(p, end, value);
    // The whole token must be consumed, so "1.5x" fails instead of reading 1.5. Spelled-out
    // infinities and NaN are turned away by the isfinite test.
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(value))
        return false;
    // Values beyond float range become the largest finite float.
    if (value > 3.4e38)
        value = 3.4e38;
    else if (value < -3.4e38)
        value = -3.4e38;
    *out = static_cast<float>(value);
    return true;
}

// A decimal integer starting at p; advances p. False when there are no digits
// or the number does not fit.
bool parse_int(const char*& p, const char* end, int32_t* out)
{
    const char* s = p;
    if (s < end && *s == '+')
        ++s;
    if (s == end)
        return false;
    int32_t value = 0;
    auto res = std::from_chars(s, end, value);
    // Unlike parse_float, this stops where the digits stop and leaves p there, so parse_corner can
    // go on to a '/'. A value outside int32_t range makes from_chars fail.
    if (res.ec != std::errc())
        return false;
    *out = value;
    p = res.ptr;
    return true;
}

int parse_numbers(ObjStatement* st, const char* p)
{
    for (;;) {
        p = skip_blanks(p);
        if (at_end(p))
            return OBJ_PARSE_OK;
        const char* end = token_end(p);
        float value = 0.0f;
        if (!parse_float(p, end, &value))
            return OBJ_PARSE_BAD_NUMBER;
        // Every number is checked and counted, but only the first three are stored. A "v" line
        // with a colour gives value_count 6, with values holding x, y and z.
        if (st->value_count < 3)
            st->values[st->value_count] = value;
        ++st->value_count;
        p = end;
    }
}

// One corner token: v, v/vt, v//vn or v/vt/vn with non-zero numbers.
bool parse_corner(const char* p, const char* end, ObjCorner* c)
{
    *c = ObjCorner{0, 0, 0};
    // Tracing "5//2": vertex 5, then a '/', then a second '/' so texcoord stays 0, then normal 2
    // with p at end. "5/0" fails because index 0 is refused.
    if (!parse_int(p, end, &c->vertex) || c->vertex == 0)
        return false;
    if (p == end)
        return true;
    if (*p++ != '/')
        return false;
    if (p < end && *p != '/') {
        if (!parse_int(p, end, &c->texcoord) || c->texcoord == 0)
            return false;
    }
    if (p == end)
        return true;
    if (*p++ != '/')
        return false;
    if (p == end) // "v/vt/" and "v//" leave the normal out
        return true;
    if (!parse_int(p, end, &c->normal) || c->normal == 0)
        return false;
    return p == end;
}

int corner_append(ObjStatement* st, const ObjCorner& c)
{
    if (st->corner_count == st->corner_capacity) {
        // Capacity starts at 16 and doubles. The record's pointer and capacity change only once
        // the grow has succeeded.
        int32_t cap = st->corner_capacity ? st->corner_capacity * 2 : 16;
        void* grown = Mem_realloc(st->corners, static_cast<size_t>(cap) * sizeof(ObjCorner));
        if (!grown)
            return 0;
        st->corners = static_cast<ObjCorner*>(grown);
        st->corner_capacity = cap;
    }
    st->corners[st->corner_count++] = c;
    return 1;
}

int parse_corners(ObjStatement* st, const char* p)
{
    for (;;) {
        p = skip_blanks(p);
        if (at_end(p))
            break;
        const char* end = token_end(p);
        ObjCorner c;
        if (!parse_corner(p, end, &c))
            return OBJ_PARSE_BAD_CORNER;
        if (!corner_append(st, c))
            return OBJ_PARSE_NO_MEMORY;
        p = end;
    }
    // The count is checked after the loop, so a two-corner face returns FEW_CORNERS while its
    // parsed corners stay in the record.
    return st->corner_count < 3 ? OBJ_PARSE_FEW_CORNERS : OBJ_PARSE_OK;
}

// A quoted string on the line (escapes kept as written), or else a token.
void parse_name(ObjStatement* st, const char* p)
{
    p = skip_blanks(p);
    const char* begin = p;
    const char* end;
    // A quoted name runs to the closing quote or the end of the text. A backslash steps over the
    // next character, so an escaped quote does not close the name, and the backslash stays in the
    // copy. An unquoted name runs to the first blank and does not stop at '#'.
    if (*p == '"') {
        begin = ++p;
        while (*p && *p != '"') {
            if (*p == '\\' && p[1])
                ++p;
            ++p;
        }
        end = p;
    } else {
        end = begin;
        while (*end && !is_blank(*end))
            ++end;
    }
    size_t n = static_cast<size_t>(end - begin);
    // A name longer than 199 bytes is cut so that the terminator still fits in the 200-byte
    // buffer.
    if (n >= sizeof st->name)
        n = sizeof st->name - 1;
    std::memcpy(st->name, begin, n);
    st->name[n] = '\0';
}

} // namespace

int Obj_keyword_code(const char* word)
{
    if (!word)
        return OBJ_UNKNOWN;
    for (const auto& k : kKeywords)
        if (std::strcmp(word, k.word) == 0)
            return k.code;
    return OBJ_UNKNOWN;
}

int Obj_statement_parse(ObjStatement* st, int keyword, const char* text, int line)
{
    // Every field a parser might leave alone is reset first, so an unused keyword reads as OK with
    // no values, name or corners left from the previous line. Corner storage is kept; only its
    // count is zeroed.
    st->keyword = keyword;
    st->line = line;
    st->value_count = 0;
    st->values[0] = st->values[1] = st->values[2] = 0.0f;
    st->name[0] = '\0';
    st->corner_count = 0;
    st->result = OBJ_PARSE_OK;
    // A null text parses as an empty line: numbers give value_count 0, and a face gives
    // FEW_CORNERS.
    if (!text)
        text = "";
    switch (keyword) {
    case OBJ_V:
    case OBJ_VN:
    case OBJ_VT:
    case MTL_KA:
    case MTL_KD:
    case MTL_KS:
    case MTL_NS:
    case MTL_NI:
    case MTL_ILLUM:
        st->result = parse_numbers(st, text);
        break;
    case OBJ_F:
        st->result = parse_corners(st, text);
        break;
    case OBJ_USEMTL:
    case OBJ_NEWMTL:
    case OBJ_USEMAP:
        parse_name(st, text);
        break;
    // OBJ_SKIP, OBJ_UNKNOWN and any other code parse nothing and keep the OK result.
    default:
        break;
    }
    return st->result;
}

void Obj_statement_free(ObjStatement* st)
{
    if (!st)
        return;
    // The counts return to zero along with the pointer, so the record can be reused and grow again
    // from nothing.
    Mem_free(st->corners);
    st->corners = nullptr;
    st->corner_count = st->corner_capacity = 0;
}
