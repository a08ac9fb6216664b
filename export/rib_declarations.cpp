/*
 * Keeps the process-wide map from parameter names to type, storage class and count, refilled with
 * the standard names at each outermost RiBegin and extended by RiDeclare. RibDeclaration_parse
 * turns declaration text such as "varying float[2]" into that record. writeParameterList resolves
 * each token from an inline declaration or the map, then sizes its values by storage class and
 * writes them with the context's array encoders. RibParameters_gather collects token and value
 * pairs from a null-ended argument list.
 */
#include "export/rib_declarations.h"

#include "export/rib_context.h"
#include "export/rib_errors.h"

#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace {

std::map<std::string, RibDeclaration>& declarations()
{
    // One map for the run, shared by nested contexts.
    static std::map<std::string, RibDeclaration> map;
    return map;
}

constexpr const char* kTypeWords[] = {"float",  "integer", "point",  "vector", "normal",
                                      "hpoint", "color",   "matrix", "string"};
constexpr const char* kStorageWords[] = {"constant", "uniform", "varying", "vertex", "facevarying"};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// The text before the first blank, and what follows it.
std::string_view first_word(std::string_view s, std::string_view* rest)
{
    // Only the space character splits words; a tab stays inside the word.
    const size_t blank = s.find(' ');
    if (rest)
        *rest = blank == std::string_view::npos ? std::string_view() : s.substr(blank + 1);
    return s.substr(0, blank);
}

template <size_t N>
int word_index(std::string_view word, const char* const (&words)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (word == words[i])
            return static_cast<int>(i);
    return -1;
}

// Leading decimal digits of "[count]"'s inside; none reads as 0. Large
// counts stop at INT_MAX rather than wrapping.
RtInt leading_count(std::string_view s)
{
    long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        // Saturates: "99999999999" gives INT_MAX; "12x" gives 12.
        n = n * 10 + (c - '0');
        if (n > INT_MAX)
            return INT_MAX;
    }
    return static_cast<RtInt>(n);
}

// Floats per value of each type (integers and strings count one).
int components(RtInt type)
{
    switch (type) {
    case RIB_POINT:
    case RIB_VECTOR:
    case RIB_NORMAL:
    case RIB_COLOR: return 3;
    case RIB_HPOINT: return 4;
    case RIB_MATRIX: return 16;
    default: return 1;
    }
}

void declare(RtInt storage, RtInt type, std::initializer_list<const char*> names, RtInt count = 1)
{
    for (const char* name : names)
        declarations()[name] = RibDeclaration{type, storage, count};
}

} // namespace

int RibDeclaration_parse(const char* text, RibDeclaration* out)
{
    if (!text)
        return 0;
    std::string_view rest;
    // Example "varying float[2]": "varying" is storage 2, the type part "float[2]" gives float
    // with count 2; without a storage word the first word is the type and storage keeps
    // RibDeclaration's default.
    const std::string_view first = first_word(text, &rest);
    rest = trim(rest);
    RibDeclaration d;
    std::string_view type_part = first;
    if (const int storage = word_index(first, kStorageWords); storage >= 0) {
        d.storage = storage;
        // Only the next word is read; anything after it is ignored.
        type_part = first_word(rest, nullptr);
    }
    const size_t bracket = type_part.find('[');
    // "float [2]" reads type float and keeps the default count, since the bracket falls outside
    // the type word.
    const int type = word_index(type_part.substr(0, bracket), kTypeWords);
    if (type < 0)
        return 0;
    d.type = type;
    if (bracket != std::string_view::npos) {
        std::string_view inside = trim(type_part.substr(bracket + 1));
        inside = inside.substr(0, inside.find(']'));
        d.count = leading_count(trim(inside));
        // "[0]", "[]" and "[x]" all read as 0 and are rejected.
        if (d.count < 1)
            return 0;
    }
    // out may be null, to check the syntax only.
    if (out)
        *out = d;
    return 1;
}

const RibDeclaration* RibDeclaration_find(const char* name)
{
    auto it = declarations().find(name);
    return it == declarations().end() ? nullptr : &it->second;
}

void RibDeclarations_reset()
{
    // Cleared first, so names RiDeclare added in an earlier outermost context are dropped.
    declarations().clear();
    declare(RIB_UNIFORM, RIB_FLOAT,
            {"fov", "intensity", "coneangle", "conedeltaangle", "beamdistribution", "Ka", "Kd", "Ks", "roughness",
             "Kr", "mindistance", "maxdistance", "distance", "amplitude"});
    declare(RIB_UNIFORM, RIB_COLOR, {"lightcolor", "specularcolor", "background"});
    declare(RIB_UNIFORM, RIB_POINT, {"from", "to"});
    declare(RIB_UNIFORM, RIB_STRING,
            {"texturename", "name", "shadinggroup", "shader", "texture", "archive", "procedural", "display",
             "depthfilter"});
    declare(RIB_UNIFORM, RIB_INTEGER, {"jitter"});
    declare(RIB_UNIFORM, RIB_NORMAL, {"Np"});
    declare(RIB_VERTEX, RIB_POINT, {"P"});
    declare(RIB_VERTEX, RIB_FLOAT, {"Pz"});
    declare(RIB_VERTEX, RIB_HPOINT, {"Pw"});
    declare(RIB_VERTEX, RIB_NORMAL, {"N"});
    declare(RIB_VARYING, RIB_COLOR, {"Cs", "Os"});
    declare(RIB_VARYING, RIB_FLOAT, {"s", "t", "width"});
    declare(RIB_VARYING, RIB_FLOAT, {"st"}, 2);
    declare(RIB_CONSTANT, RIB_FLOAT, {"constantwidth"});
}

RtToken RiDeclare(const char* name, const char* declaration)
{
    RibContext* c = RibCurrentContext("Declare");
    if (!c)
        return nullptr;
    RibDeclaration d;
    // A bad declaration is reported, the map is left unchanged and nothing is written.
    if (!name || !RibDeclaration_parse(declaration, &d)) {
        RibError(RIE_SYNTAX, RIE_ERROR, "Declaration Error");
        return nullptr;
    }
    // Stored even when the context has failed, so later parameter lists in the run still resolve
    // the name.
    declarations()[name] = d;
    c->writeRequest("Declare");
    c->writeString(name);
    c->writeString(declaration);
    // The caller's pointer is returned, not a copy.
    return name;
}

void RibContext::writeParameterList(RtInt n, const RtToken tokens[], const RtPointer values[], RtInt uniform,
                                    RtInt varying, RtInt vertex, RtInt facevarying)
{
    for (RtInt i = 0; i < n; ++i) {
        const char* token = tokens[i];
        if (!token)
            continue;
        RibDeclaration d;
        bool declared = false;
        // An inline declaration is the text before the last blank: "uniform color Cs" parses
        // "uniform color" and writes the whole token; if that text does not parse, the whole token
        // is looked up in the map.
        if (const char* blank = std::strrchr(token, ' '))
            declared = RibDeclaration_parse(std::string(token, blank).c_str(), &d);
        if (!declared) {
            const RibDeclaration* found = RibDeclaration_find(token);
            if (!found)
                continue; // unknown tokens are left out without a word
            d = *found;
        }
        // Indexed by the storage word's position in kStorageWords; constant always has one
        // element.
        const RtInt by_class[] = {1, uniform, varying, vertex, facevarying};
        const int64_t elements = by_class[d.storage];
        writeToken(token);
        // A class count below 1 writes the token with no values.
        if (elements < 1)
            continue;
        const int per_value = components(d.type);
        // Example: P (vertex point) with vertex 4 gives 4 entries, 12 floats grouped by 3; st
        // (varying float, count 2) with varying 4 gives 8 floats.
        const int64_t entries = int64_t{d.count} * elements;
        switch (d.type) {
        // Integers and strings use group 1, so in ASCII every value is parted by two blanks.
        case RIB_INTEGER: writeIntArray(entries, static_cast<const RtInt*>(values[i]), 1); break;
        case RIB_STRING: writeStringArray(entries, static_cast<const RtString*>(values[i]), 1); break;
        default:
            writeFloatArray(entries * per_value, static_cast<const RtFloat*>(values[i]), per_value);
            break;
        }
    }
}

int RibParameters_gather(va_list args, int limit, RtToken tokens[], RtPointer values[])
{
    int n = 0;
    // Stops at a null token or at limit; a value is read only after a non-null token, so the list
    // ends with one null.
    while (n < limit) {
        RtToken token = va_arg(args, RtToken);
        if (!token)
            break;
        tokens[n] = token;
        values[n] = va_arg(args, RtPointer);
        ++n;
    }
    return n;
}
