/*
 * Holds the runtime's material tables: named built-in materials built once on first use, user
 * colours read from a text file into an array sorted by name, the current selection, and a pool of
 * component materials. A name that begins with 'X' names a user colour by the rest of the name;
 * any other name names a built-in. Material_colors_read frees and rebuilds the user array, so any
 * user-entry pointer obtained before it is invalid afterwards; only the current material is moved
 * off it. Pool records survive Material_table_init, which refills them from slot 0.
 */
#include "runtime/display_material.h"

#include "runtime/gfx.h"
#include "runtime/memory.h"

#include "image/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct BuiltinSpec {
    const char* name;
    uint8_t rgba[4];
    float emission[3];
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float shininess;
};

constexpr BuiltinSpec kBuiltins[] = {
    {"Default", {200, 200, 200, 255}, {0, 0, 0}, {0.1f, 0.1f, 0.1f}, {0.7f, 0.7f, 0.7f}, {0, 0, 0}, 0},
    {"HighLight", {255, 0, 0, 255}, {0.5f, 0, 0}, {0.9f, 0, 0}, {0.9f, 0, 0}, {0, 0, 0}, 0},
    {"Red", {254, 0, 0, 255}, {0, 0, 0}, {0.1f, 0.02f, 0.02f}, {0.95f, 0.1f, 0.1f}, {0.3f, 0.2f, 0.2f}, 0},
    {"LightRed", {255, 0, 0, 255}, {0, 0, 0}, {0.3f, 0.1f, 0.1f}, {0.95f, 0.4f, 0.3f}, {0.35f, 0.2f, 0.2f}, 0},
    {"DarkRed", {254, 0, 0, 255}, {0, 0, 0}, {0, 0, 0}, {0.45f, 0.1f, 0.1f}, {0.15f, 0.08f, 0.08f}, 0},
    {"Green", {0, 254, 0, 255}, {0, 0, 0}, {0.02f, 0.2f, 0.02f}, {0.1f, 1, 0.1f}, {0.2f, 0.3f, 0.2f}, 0},
    {"LightGreen", {0, 254, 0, 255}, {0, 0, 0}, {0.1f, 0.3f, 0.1f}, {0.4f, 1, 0.4f}, {0.2f, 0.37f, 0.2f}, 0},
    {"DarkGreen", {0, 254, 0, 255}, {0, 0, 0}, {0, 0, 0}, {0.1f, 0.45f, 0.1f}, {0.08f, 0.15f, 0.08f}, 0},
    {"Blue", {0, 0, 254, 255}, {0, 0, 0}, {0.02f, 0.02f, 0.2f}, {0.1f, 0.1f, 1}, {0.2f, 0.2f, 0.3f}, 0},
    {"LightBlue", {0, 0, 254, 255}, {0, 0, 0}, {0.1f, 0.1f, 0.3f}, {0.4f, 0.4f, 1}, {0.2f, 0.2f, 0.37f}, 0},
    {"DarkBlue", {0, 0, 254, 255}, {0, 0, 0}, {0, 0, 0}, {0.1f, 0.1f, 0.45f}, {0.08f, 0.08f, 0.15f}, 0},
    {"Yellow", {255, 255, 0, 255}, {0, 0, 0}, {0.02f, 0.02f, 0.2f}, {1, 1, 0.2f}, {0.3f, 0.3f, 0.1f}, 0},
    {"LightYellow", {255, 255, 0, 255}, {0, 0, 0}, {0.1f, 0.1f, 0.3f}, {1, 1, 0.4f}, {0.37f, 0.37f, 0.2f}, 0},
    {"DarkYellow", {255, 255, 0, 255}, {0, 0, 0}, {0, 0, 0}, {0.45f, 0.45f, 0.1f}, {0.15f, 0.15f, 0.08f}, 0},
    {"Brown", {160, 96, 64, 255}, {0, 0, 0}, {0.2f, 0.2f, 0.1f}, {0.7f, 0.4f, 0.2f}, {0.9f, 0.2f, 0.2f}, 0.1f},
    {"LightBrown", {160, 96, 64, 255}, {0, 0, 0}, {0.2f, 0.2f, 0.1f}, {0.9f, 0.5f, 0.3f}, {0.9f, 0.2f, 0.2f}, 0.1f},
    {"DarkBrown", {160, 96, 64, 255}, {0, 0, 0}, {0.02f, 0.02f, 0.005f}, {0.4f, 0.2f, 0.1f}, {0.7f, 0.15f, 0}, 0.1f},
    {"Black", {160, 144, 96, 255}, {0.1f, 0.1f, 0.1f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0},
    {"White", {255, 255, 255, 255}, {0.1f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f}, {0.9f, 0.9f, 0.9f}, {0.2f, 0.2f, 0.2f}, 0},
    {"Puppet", {255, 255, 255, 255}, {0, 0, 0}, {0.2f, 0.2f, 0.2f}, {0.6f, 0.6f, 0.6f}, {0, 0, 0}, 0},
};
constexpr int kBuiltinCount = sizeof(kBuiltins) / sizeof(kBuiltins[0]);

void set3(float* dst, const float* src)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

// Expands each spec into a full entry: a tagged material list, alpha 1, and the name cut to fit
// the entry's field.
struct BuiltinTable {
    MaterialEntry entries[kBuiltinCount];
    BuiltinTable()
    {
        std::memset(entries, 0, sizeof(entries));
        for (int i = 0; i < kBuiltinCount; ++i) {
            const BuiltinSpec& s = kBuiltins[i];
            MaterialEntry& e = entries[i];
            std::snprintf(e.name, sizeof(e.name), "%s", s.name);
            std::memcpy(e.rgba, s.rgba, 4);
            Material_list_tags_set(e.list);
            set3(e.list + MAT_EMISSION, s.emission);
            set3(e.list + MAT_AMBIENT, s.ambient);
            set3(e.list + MAT_DIFFUSE, s.diffuse);
            set3(e.list + MAT_SPECULAR, s.specular);
            e.list[MAT_SHININESS] = s.shininess;
            e.list[MAT_ALPHA] = 1.0f;
        }
    }
};

BuiltinTable& builtins()
{
    static BuiltinTable table;
    return table;
}

// Matches exactly and case-sensitively; name must not be null, which the public callers check
// first.
MaterialEntry* builtin_find(const char* name)
{
    BuiltinTable& t = builtins();
    for (auto& e : t.entries)
        if (std::strcmp(e.name, name) == 0)
            return &e;
    return nullptr;
}

// User colours: sorted by name after loading.
MaterialEntry* g_user = nullptr;
int g_user_count = 0;
// Cursor of the one shared iteration over the user colours, which runs in name order.
int g_user_cursor = 0;

// Component-material pool: every slot up to the capacity owns a record that
// is reused on refill and never freed, so addresses handed out stay valid.
MaterialEntry** g_pool = nullptr;
int g_pool_capacity = 0;
int g_pool_count = 0;

MaterialEntry* g_current = nullptr;
// The pointer passed to Material_select is stored, not copied, so that string must outlive the
// selection.
const char* g_current_name = nullptr;

constexpr int kPoolGrowth = 30;
constexpr int kLineMax = 999;   // characters of a colour-file line that are read
constexpr int kUserNameMax = 99; // longest user-colour name that is kept

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

const char* skip_blanks(const char* p)
{
    while (is_blank(*p))
        ++p;
    return p;
}

// The decimal number at p (as the runtime library's integer conversion
// reads it, without overflow), then past its digits and the blanks behind.
const char* read_component(const char* p, int* out)
{
    p = skip_blanks(p);
    errno = 0;
    // strtol skips leading whitespace and gives 0 when no number is there, leaving p where it was.
    // On "  12 34 56 Name" the first call yields 12 and leaves p at "34 56 Name"; a long beyond
    // the int range is clamped.
    long v = std::strtol(p, nullptr, 10);
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    *out = static_cast<int>(v);
    while (*p >= '0' && *p <= '9')
        ++p;
    return skip_blanks(p);
}

void user_entry_fill(MaterialEntry* e, const char* name, int r, int g, int b)
{
    std::memset(e, 0, sizeof(*e));
    std::snprintf(e->name, sizeof(e->name), "%s", name);
    e->rgba[0] = static_cast<uint8_t>(r);
    e->rgba[1] = static_cast<uint8_t>(g);
    e->rgba[2] = static_cast<uint8_t>(b);
    e->rgba[3] = 255;
    Material_list_tags_set(e->list);
    // Derived from 0..255 components: ambient and specular are c / 1020 and diffuse is c / 382.5,
    // so 255 gives 0.25 and about 0.667.
    const double c[3] = {double(r), double(g), double(b)};
    for (int i = 0; i < 3; ++i) {
        e->list[MAT_EMISSION + i] = 0.0f;
        e->list[MAT_AMBIENT + i] = static_cast<float>(c[i] / 1020.0);
        e->list[MAT_SPECULAR + i] = static_cast<float>(c[i] / 1020.0);
        e->list[MAT_DIFFUSE + i] = static_cast<float>(c[i] / 382.5);
    }
    e->list[MAT_SHININESS] = 120.0f;
    e->list[MAT_ALPHA] = 1.0f;
}

// Reads one line of at most kLineMax characters into buf; the rest of a
// longer line is dropped so that every line is processed once. 0 at the end.
int read_line(FILE* f, char* buf)
{
    // buf needs room for kLineMax + 1 bytes. A last line with no line break still returns 1, and a
    // blank line returns 1 with an empty buf, so only the end of the file stops the caller; a '\r'
    // is kept.
    int n = 0;
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (n < kLineMax)
            buf[n++] = static_cast<char>(c);
    }
    buf[n] = '\0';
    return any ? 1 : 0;
}

} // namespace

// Only the tag slots are written; the values between them are left untouched.
void Material_list_tags_set(float* list)
{
    list[MAT_EMISSION_TAG] = 1.0f;
    list[MAT_AMBIENT_TAG] = 2.0f;
    list[MAT_DIFFUSE_TAG] = 3.0f;
    list[MAT_SPECULAR_TAG] = 4.0f;
    list[MAT_SHININESS_TAG] = 5.0f;
    list[MAT_ALPHA_TAG] = 7.0f;
    list[MAT_END_TAG] = 0.0f;
}

int Material_builtin_count()
{
    return kBuiltinCount;
}

MaterialEntry* Material_builtin(int index)
{
    if (index < 0 || index >= kBuiltinCount)
        return nullptr;
    return &builtins().entries[index];
}

MaterialEntry* Material_current()
{
    return g_current;
}

const char* Material_current_name()
{
    return g_current_name;
}

void Material_select_user(const char* name)
{
    // A null or empty name keeps the current selection, an unknown one selects "Default", and the
    // current name is left alone.
    if (!name || !*name)
        return;
    MaterialEntry* e = Material_user_find(name);
    g_current = e ? e : builtin_find("Default");
}

void Material_select(const char* name)
{
    if (!name || !*name)
        return;
    // "XSky" selects the user colour "Sky" but records "XSky" as the current name.
    if (name[0] == 'X') {
        Material_select_user(name + 1);
        g_current_name = name;
        return;
    }
    MaterialEntry* e = builtin_find(name);
    g_current = e ? e : builtin_find("Default");
    g_current_name = name;
}

void Material_set(MaterialEntry* m)
{
    if (!m || m == g_current)
        return;
    g_current = m;
    // The name comes from GFX_default_material_get, not from m.
    g_current_name = GFX_default_material_get();
}

MaterialEntry* Material_find(const char* name)
{
    if (!name || !*name)
        return nullptr;
    if (name[0] == 'X')
        return Material_user_find(name + 1);
    // Unlike the selectors, an unknown name gives null here, with no fallback.
    return builtin_find(name);
}

MaterialEntry* Material_user_find(const char* name)
{
    if (!name || !g_user)
        return nullptr;
    // Needs the strcmp order that Material_colors_read sorts by; among duplicate names, any one of
    // them may be found.
    int lo = 0;
    int hi = g_user_count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = std::strcmp(name, g_user[mid].name);
        if (c == 0)
            return &g_user[mid];
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

int Material_user_count()
{
    return g_user_count;
}

MaterialEntry* Material_iter_first()
{
    // The cursor is global, so two iterations cannot interleave.
    g_user_cursor = 0;
    return Material_iter_next();
}

MaterialEntry* Material_iter_next()
{
    if (!g_user || g_user_cursor >= g_user_count)
        return nullptr;
    return &g_user[g_user_cursor++];
}

void Material_colors_read(const char* path)
{
    if (!path)
        return;
    FILE* f = File_fopen_regular(path, "r");
    // If the file cannot be opened, the previous colours stay.
    if (!f)
        return;

    // The current material may point into the array about to be replaced.
    if (g_current && g_user && g_current >= g_user && g_current < g_user + g_user_count)
        g_current = builtin_find("Default");
    Mem_free(g_user);
    g_user_count = 0;
    g_user_cursor = 0;
    // A one-entry block keeps g_user non-null even when no line is accepted; with a count of 0 the
    // searches still find nothing.
    g_user = static_cast<MaterialEntry*>(Mem_calloc(1, sizeof(MaterialEntry)));
    if (!g_user)
        cro_fatal(2);

    char line[kLineMax + 1];
    while (read_line(f, line)) {
        if (line[0] == '!')
            continue;
        int r, g, b;
        const char* p = read_component(line, &r);
        p = read_component(p, &g);
        p = read_component(p, &b);
        // The name is whatever follows the three numbers, with trailing blanks and line-break
        // characters removed: "255 128 0 Orange\r" gives 255, 128, 0 and "Orange".
        size_t len = std::strlen(p);
        while (len > 0 && (is_blank(p[len - 1]) || p[len - 1] == '\n' || p[len - 1] == '\r'))
            --len;
        // Empty names, names over 99 characters and names with an inner blank are dropped, so "10
        // 20 30 Dark Orange" is skipped.
        if (len == 0 || len > static_cast<size_t>(kUserNameMax))
            continue;
        if (std::find_if(p, p + len, is_blank) != p + len)
            continue;
        char name[kUserNameMax + 1];
        std::memcpy(name, p, len);
        name[len] = '\0';

        // The array grows by one entry for each accepted line.
        auto* grown = static_cast<MaterialEntry*>(
            Mem_realloc(g_user, sizeof(MaterialEntry) * static_cast<size_t>(g_user_count + 1)));
        if (!grown)
            cro_fatal(2);
        g_user = grown;
        user_entry_fill(&g_user[g_user_count], name, r, g, b);
        ++g_user_count;
    }
    // Sorting here is what makes the binary search in Material_user_find work.
    std::sort(g_user, g_user + g_user_count, [](const MaterialEntry& a, const MaterialEntry& b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    std::fclose(f);
}

void Material_table_init()
{
    // The first call makes a pool of one record; every call sets the count to 0, so later adds
    // overwrite the kept records starting from slot 0.
    if (!g_pool) {
        g_pool = static_cast<MaterialEntry**>(Mem_calloc(1, sizeof(MaterialEntry*)));
        if (!g_pool)
            return;
        g_pool[0] = static_cast<MaterialEntry*>(Mem_calloc(1, sizeof(MaterialEntry)));
        if (!g_pool[0]) {
            Mem_free(g_pool);
            g_pool = nullptr;
            return;
        }
        g_pool_capacity = 1;
    }
    g_pool_count = 0;
}

MaterialEntry* Material_add(const MaterialEntry* m)
{
    if (!m)
        return nullptr;
    if (!g_pool) {
        Material_table_init();
        if (!g_pool)
            return nullptr;
    }
    // A full pool grows its pointer array by kPoolGrowth, with a record of its own for each new
    // slot, so capacity 1 becomes 31; the records themselves never move.
    if (g_pool_count == g_pool_capacity) {
        int cap = g_pool_capacity + kPoolGrowth;
        auto* grown = static_cast<MaterialEntry**>(Mem_realloc(g_pool, sizeof(MaterialEntry*) * static_cast<size_t>(cap)));
        if (!grown)
            return nullptr;
        g_pool = grown;
        for (int i = g_pool_capacity; i < cap; ++i) {
            g_pool[i] = static_cast<MaterialEntry*>(Mem_calloc(1, sizeof(MaterialEntry)));
            if (!g_pool[i]) {
                // Keep what was made: the capacity covers only slots with records.
                g_pool_capacity = i;
                return nullptr;
            }
        }
        g_pool_capacity = cap;
    }
    MaterialEntry* slot = g_pool[g_pool_count++];
    // The whole entry is copied, name and rgba included.
    std::memcpy(slot, m, sizeof(*slot));
    return slot;
}

int Material_pool_count()
{
    return g_pool_count;
}

int Material_pool_capacity()
{
    return g_pool_capacity;
}

// Takes the component-wise product of the four colours, shininess and alpha; out's name and rgba
// stay as they were. out may be a or b, since each slot is read before it is written.
void Material_multiply(MaterialEntry* out, const MaterialEntry* a, const MaterialEntry* b)
{
    if (!out || !a || !b)
        return;
    static const int kColours[] = {MAT_EMISSION, MAT_AMBIENT, MAT_DIFFUSE, MAT_SPECULAR};
    for (int base : kColours)
        for (int i = 0; i < 3; ++i)
            out->list[base + i] = a->list[base + i] * b->list[base + i];
    out->list[MAT_SHININESS] = a->list[MAT_SHININESS] * b->list[MAT_SHININESS];
    out->list[MAT_ALPHA] = a->list[MAT_ALPHA] * b->list[MAT_ALPHA];
    // Rewriting the tags leaves out with a complete tagged list even if it started zeroed.
    Material_list_tags_set(out->list);
}
