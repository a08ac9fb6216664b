#include "render/shade_reader.h"

#include "image/texture_path.h"
#include "render/shade_blocks.h"
#include "render/shade_primitive.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"
#include "render/shade_texture_read.h"
#include "render/shade_value.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

struct Lists {
    ShadeTriangleList* triangles;
    ShadeVertexList* vertices;
};

bool is_one_of(std::string_view word, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (word == w)
            return true;
    return false;
}

// ---- environments ----

bool environment_selected(const std::string& name)
{
    const char* selected = Shade_scene.options.environment;
    if (!selected || !*selected)
        return name == "default";
    return name == selected;
}

// ---- geometry ----

int vertices_reserve(const Lists& l)
{
    const int n = Text_int_get();
    // n + 1 must itself be a count.
    if (n > 0 && (!l.vertices || n == INT_MAX || !Shade_vertexlist_reserve(l.vertices, n + 1))) {
        Shade_error("can't alloc vertex-list !!!\n");
        return 0;
    }
    return 1;
}

int triangles_reserve(const Lists& l)
{
    const int n = Text_int_get();
    return n <= 0 || (l.triangles && n < INT_MAX && Shade_trianglelist_reserve(l.triangles, n + 1));
}

int vertex_read(const Lists& l)
{
    float values[12];
    for (int i = 0; i < 6; ++i)
        values[i] = Shade_value_read();
    // Texture coordinates, then the second set only after them; each
    // defaults to the position.
    bool given = true;
    for (int group = 6; group < 12; group += 3) {
        given = given && Shade_value_next();
        for (int i = 0; i < 3; ++i)
            values[group + i] = given ? Shade_value_read() : values[i];
    }
    // A number out of range leaves no vertex behind (it said so itself).
    if (Text_refused())
        return 0;
    ShadeVertex* v = l.vertices ? Shade_vertexlist_grow(l.vertices, 1) : nullptr;
    if (!v) {
        Shade_error("can't alloc vertex !!!\n");
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        v->position[i] = values[i];
        v->normal[i] = values[3 + i];
        v->uvw[i] = values[6 + i];
        v->second[i] = values[9 + i];
    }
    return 1;
}

// The edge marks after a triangle, in any order, each once.
uint16_t edge_marks_read()
{
    uint16_t marks = 0;
    for (;;) {
        const std::string_view word = Text_word_peek();
        uint16_t bit = word == "v0"    ? SHADE_TRI_V0
                       : word == "v2"  ? SHADE_TRI_V2
                       : word == "v10" ? SHADE_TRI_V10
                       : word == "v02" ? SHADE_TRI_V02
                                       : 0;
        if (!bit || (marks & bit))
            return marks;
        Text_word_get();
        marks = static_cast<uint16_t>(marks | bit);
    }
}

int triangle_read(const Lists& l)
{
    int index[3];
    for (int& i : index)
        i = Text_int_get();
    const uint16_t marks = edge_marks_read();
    // Every index names a vertex read before it: the engine reads the
    // vertex list at these indices unchecked.
    const int read = l.vertices ? l.vertices->count : 0;
    for (int i : index)
        if (i < 0 || i >= read) {
            Shade_error("triangle names vertex %d of %d !!!\n", i, read);
            return 0;
        }
    ShadeTriangle* t = l.triangles ? Shade_trianglelist_grow(l.triangles, 1) : nullptr;
    if (!t) {
        Shade_error("can't alloc triangle !!!\n");
        return 0;
    }
    for (int i = 0; i < 3; ++i)
        t->vertex[i] = index[i];
    t->flags = marks;
    // Inside a shadow-object bracket a triangle is marked as the
    // conversion marks the triangles it writes there, so the text reads back.
    Shade_triangle_current_take(t);
    return 1;
}

int current_surface_set()
{
    Shade_scene.current_surface = Shade_surface_lookup_default(Shade_name_read().c_str(), Shade_scene.pass);
    return 1;
}

int current_texture_set()
{
    const std::string name = Shade_name_read();
    Shade_scene.current_texture = Shade_texture_lookup(name.c_str(), Shade_scene.pass);
    return 1;
}

// ---- settings ----

int background_read()
{
    float c[3] = {1.0f, 1.0f, 1.0f};
    if (Shade_value_next()) {
        Shade_text_read_vec3(c);
        const float f = Shade_value_next() ? Shade_value_read() : 1.0f;
        for (float& v : c)
            v *= f;
    }
    Shade_background_set(c[0], c[1], c[2]);
    return Shade_background_block_read();
}

int fog_read()
{
    float c[3];
    Shade_text_read_vec3(c);
    Shade_fog_set(c[0], c[1], c[2]);
    return Shade_fog_block_read();
}

int screen_read()
{
    const std::string_view word = Text_word_peek();
    if (word == "pal" || word == "Pal" || word == "PAL") {
        Text_word_get();
        Shade_screen_size_set(768, 576);
        return 1;
    }
    const int width = Text_int_get();
    Shade_screen_size_set(width, Text_int_get());
    return 1;
}

int window_read()
{
    int w[4];
    for (int& v : w)
        v = Text_int_get();
    Shade_window_set(w[0], w[1], w[2], w[3]);
    return 1;
}

// Tiles are 16-bit counts of at least one.
int tiles_read()
{
    const int nx = Text_int_get();
    const int ny = Shade_value_next() ? Text_int_get() : nx;
    if (nx < 1 || ny < 1 || nx > INT16_MAX || ny > INT16_MAX)
        return 0;
    Shade_tiles_set(nx, ny);
    return 1;
}

int contrast_read(void (*set)(float, float, float))
{
    float c[3];
    Shade_text_read_vec3(c);
    set(c[0], c[1], c[2]);
    return 1;
}

int grid_read()
{
    const int nx = Text_int_get();
    Shade_grid_size_set(nx, Text_int_get());
    return 1;
}

int texturedir_read()
{
    const std::string dir = Text_string_expand_get();
    return !dir.empty() && Shade_texturedir_set(dir.c_str());
}

int field_read()
{
    Shade_field_set(1);
    const std::string_view word = Text_word_peek();
    if (word == "even" || word == "odd") {
        Shade_field_odd_set(word == "odd");
        Text_word_get();
    }
    return 1;
}

int emission_read()
{
    Shade_scene.options.emission_on = 1;
    Shade_scene.options.emission_count = static_cast<int16_t>(Shade_trunc_int(Shade_value_read()));
    return 1;
}

int microscope_read()
{
    Shade_scene.options.microscope_on = 1;
    Shade_scene.options.microscope = Shade_value_read();
    return 1;
}

int hermite_read()
{
    const float a = Shade_value_read();
    Shade_filter_hermite_set(a, Shade_value_read());
    return 1;
}

int env_select_read()
{
    Shade_env_select(Text_string_get());
    return 1;
}

int mproc_read()
{
    Shade_scene.options.mproc = std::string_view(Text_word_get()) != "off";
    return 1;
}

// A setting of one value.
template <void (*Set)(float)>
int value_set()
{
    Set(Shade_value_read());
    return 1;
}

template <void (*Set)(int)>
int int_set()
{
    Set(Text_int_get());
    return 1;
}

void jitter_set(float v) { Shade_scene.screen.jitter = v; }
void user_value_set(float v) { Shade_scene.options.user_value = static_cast<int16_t>(Shade_trunc_int(v)); }
void local_time_set(float v) { Shade_scene.options.local_time = v; }
void primres_set(float v) { Shade_scene.screen.primitive_resolution = v >= 1.0f ? v : 1.0f; }
// A pass count is kept in 16 bits: a count below 0, or one that would wrap
// below 0 there, would render no pass and write nothing. It is refused on
// the line of its number, as a number out of range is.
int passes_read()
{
    Text_char_peek(); // onto the number, so that the line is its own
    const int line = Text_line_number();
    const int n = Text_int_get();
    if (n < 0 || n > INT16_MAX) {
        Shade_error("Line %d: pass count %d out of range !!!\n", line, n);
        Text_refuse();
        return 0;
    }
    Shade_scene.pass_count = static_cast<int16_t>(n);
    return 1;
}

// A switch: the word alone.
template <auto Field, int Value>
int flag_set()
{
    Shade_scene.options.*Field = Value;
    return 1;
}

using Command = int (*)(const Lists&);

// Every top-level command but the geometry and the primitives. Each is
// called with its word already read.
const std::unordered_map<std::string_view, Command>& commands()
{
    static const std::unordered_map<std::string_view, Command> table = {
        {"vertices", vertices_reserve},
        {"triangles", triangles_reserve},
        {"usr", [](const Lists&) { return value_set<user_value_set>(); }},
        {"localtime", [](const Lists&) { return value_set<local_time_set>(); }},
        {"sf", [](const Lists&) { return current_surface_set(); }},
        {"applysurf", [](const Lists&) { return current_surface_set(); }},
        {"cursurf", [](const Lists&) { return current_surface_set(); }},
        {"tx", [](const Lists&) { return current_texture_set(); }},
        {"applytex", [](const Lists&) { return current_texture_set(); }},
        {"curtex", [](const Lists&) { return current_texture_set(); }},
        {"primres", [](const Lists&) { return value_set<primres_set>(); }},
        {"background", [](const Lists&) { return background_read(); }},
        {"fog", [](const Lists&) { return fog_read(); }},
        {"camera", [](const Lists&) { return Shade_camera_block_read(); }},
        {"screen", [](const Lists&) { return screen_read(); }},
        {"format", [](const Lists&) { return screen_read(); }},
        {"aspect", [](const Lists&) { return value_set<Shade_aspect_set>(); }},
        {"passes", [](const Lists&) { return passes_read(); }},
        {"pass", [](const Lists&) { return int_set<Shade_pass_set>(); }},
        {"window", [](const Lists&) { return window_read(); }},
        {"tile", [](const Lists&) { return tiles_read(); }},
        {"contrast", [](const Lists&) { return contrast_read(Shade_contrast_set); }},
        {"lowcontrast", [](const Lists&) { return contrast_read(Shade_lowcontrast_set); }},
        {"nogrid", [](const Lists&) { return (Shade_scene.screen.grid_on = 0), 1; }},
        {"grid", [](const Lists&) { return grid_read(); }},
        {"texturedir", [](const Lists&) { return texturedir_read(); }},
        {"surface", [](const Lists&) { return Shade_surface_define_read(); }},
        {"texture", [](const Lists&) { return Shade_texture_define_read(); }},
        {"defpattern", [](const Lists&) { return Shade_pattern_define_read(); }},
        {"defpat", [](const Lists&) { return Shade_pattern_define_read(); }},
        {"light", [](const Lists&) { return Shade_light_define_read(0); }},
        {"deflight", [](const Lists&) { return Shade_light_define_read(1); }},
        {"sample", [](const Lists&) { return int_set<Shade_sample_set>(); }},
        {"field", [](const Lists&) { return field_read(); }},
        {"lowsample", [](const Lists&) { return int_set<Shade_lowsample_set>(); }},
        {"lightfactor", [](const Lists&) { return value_set<Shade_lightfactor_set>(); }},
        {"hemisfactor", [](const Lists&) { return value_set<Shade_hemisfactor_set>(); }},
        {"jitter", [](const Lists&) { return value_set<jitter_set>(); }},
        {"filter", [](const Lists&) { return Text_word_get(), 1; }},
        {"filtertype", [](const Lists&) { return Text_word_get(), 1; }},
        {"nojitter", [](const Lists&) { return jitter_set(0.0f), 1; }},
        {"heremit", [](const Lists&) { return hermite_read(); }},
        {"gamma", [](const Lists&) { return value_set<Shade_filter_gamma_set>(); }},
        {"bias", [](const Lists&) { return value_set<Shade_filter_bias_set>(); }},
        {"gain", [](const Lists&) { return value_set<Shade_filter_gain_set>(); }},
        {"emission", [](const Lists&) { return emission_read(); }},
        {"microscope", [](const Lists&) { return microscope_read(); }},
        {"notransp", [](const Lists&) { return Shade_transp_mode_set(0), 1; }},
        {"invtransp", [](const Lists&) { return Shade_invtransp_set(1), 1; }},
        {"notexture", [](const Lists&) { return Shade_texture_enable_set(0), 1; }},
        {"noshadow", [](const Lists&) { return Shade_shadow_enable_set(0), 1; }},
        {"shadowtransp", [](const Lists&) { return flag_set<&ShadeOptions::shadow_transp, 1>(); }},
        {"shadowobj", [](const Lists&) { return flag_set<&ShadeOptions::shadow_objects, 1>(); }},
        {"endshadowobj", [](const Lists&) { return flag_set<&ShadeOptions::shadow_objects, 0>(); }},
        {"lowmem", [](const Lists&) { return Shade_lowmem_set(1), 1; }},
        {"selectenv", [](const Lists&) { return env_select_read(); }},
        {"mproc", [](const Lists&) { return mproc_read(); }},
    };
    return table;
}

bool is_camera_word(std::string_view word)
{
    return is_one_of(word, {"eye", "eyep", "lookp", "dir", "direction", "up"});
}

// The commands that go on over the lines after their own.
bool reads_block(std::string_view word)
{
    return is_one_of(word, {"background", "fog", "camera", "surface", "texture", "defpattern", "defpat", "light",
                            "deflight", "defenv"}) ||
           Shade_primitive_command(std::string(word).c_str());
}

// The text's own tokenizer state, so that a scene read inside another read
// leaves that read where it was, and comments as the language has them.
int commands_read(const char* text, const char* file, const Lists& lists)
{
    TextReaderScope scope;
    if (!scope.ok())
        return 0;
    const bool open = text ? Text_string_open(text) : Text_open(file);
    if (!open) {
        if (!text)
            Shade_error("can't open file '%s\n", file);
        return 0;
    }
    Text_hash_comments_set(0);
    int ok = 1;
    while (ok) {
        const std::string word = Text_word_peek();
        if (Text_eof())
            break;
        const int line = Text_line_number();
        const bool done = !word.empty() && Shade_command(word.c_str(), lists.triangles, lists.vertices);
        // A number out of range has been named with its line already.
        if (Text_refused()) {
            ok = 0;
        } else if (!done) {
            // A command of one line has looked beyond its line end for more
            // numbers before it failed: the fault lies on its own line, of
            // which nothing is left. A block stands where it failed.
            const bool own_line = !word.empty() && !reads_block(word) && Text_line_number() != line;
            Shade_error("line: %d  unknown command:  %s\n", own_line ? line : Text_line_number(),
                        own_line ? "" : Text_position());
            ok = 0;
        }
    }
    // A line too long for the tokenizer cut the input short.
    if (Text_failed())
        ok = 0;
    if (text)
        Text_string_close();
    else
        Text_close();
    return ok;
}

// A compressed file is read from an unpacked copy (removed whatever the
// outcome); without a gzip program the name is read as it is.
int file_commands_read(const char* file, const Lists& lists)
{
    if (!file)
        return 0;
    const char* dot = std::strrchr(file, '.');
    const bool packed = dot && (std::strncmp(dot, ".gz", 3) == 0 || std::strncmp(dot, ".Z", 2) == 0);
    if (!packed || !GzipPathGet())
        return commands_read(nullptr, file, lists);
    GzipTempCopy copy;
    if (!copy.make(file)) {
        Shade_error("can't open file '%s\n", file);
        return 0;
    }
    return commands_read(nullptr, copy.path(), lists);
}

// Lights from the view when the scene defines none. The scene's default
// lights stay: its surfaces may use them by name.
void lights_default_keep()
{
    if (Shade_scene.lights && Shade_scene.lights->count > 0)
        return;
    ShadeLightList* deflights = Shade_scene.deflights;
    Shade_scene.deflights = nullptr;
    Shade_lights_default();
    Shade_deflights_clear();
    Shade_scene.deflights = deflights;
}

// Shade_init and the current surface and texture of a new scene.
int scene_begin(const char* environment)
{
    if (!Shade_init())
        return 0;
    if (environment)
        Shade_env_select(environment);
    Shade_scene.current_surface = Shade_surface_lookup_default("Default", Shade_scene.pass);
    Shade_scene.current_texture = nullptr;
    return 1;
}

} // namespace

int Shade_command(const char* word, ShadeTriangleList* triangles, ShadeVertexList* vertices)
{
    if (!word)
        return 0;
    const Lists lists = {triangles, vertices};
    const std::string_view w = word;
    // The geometry commands come first: a scene is mostly vertices and triangles.
    if (w == "v") {
        Text_word_get();
        return vertex_read(lists);
    }
    if (w == "t") {
        Text_word_get();
        return triangle_read(lists);
    }
    if (Shade_primitive_command(word))
        return Shade_primitives_convert(triangles, vertices);
    if (is_camera_word(w))
        return Shade_camera_command(word) == SHADE_COMMAND_DONE;
    if (w == "defenv" || w == "enddefenv")
        return Shade_env_block_skip(word);
    const auto& table = commands();
    const auto found = table.find(w);
    if (found == table.end())
        return 0;
    Text_word_get();
    return found->second(lists);
}

int Shade_env_block_skip(const char* word)
{
    if (!word)
        return 0;
    const std::string_view w = word;
    if (w == "enddefenv") {
        Text_word_get();
        return 1;
    }
    if (w != "defenv")
        return 0;
    Text_word_get();
    if (environment_selected(Text_string_get()))
        return 1;
    // Another variant: whole lines are passed over up to its "enddefenv",
    // which the reader then reads.
    while (!Text_eof() && std::string_view(Text_word_peek()) != "enddefenv")
        Text_line_skip();
    return 1;
}

void Shade_text_read_vec3(float* v)
{
    for (int i = 0; i < 3; ++i)
        v[i] = Shade_value_read();
}

int Shade_word_take(const char* word)
{
    if (std::strcmp(Text_word_peek(), word) != 0)
        return 0;
    Text_word_get();
    return 1;
}

std::string Shade_name_read()
{
    return Text_string_token_get();
}

void Shade_pass_clause_read(unsigned* mask)
{
    if (std::string_view(Text_word_peek()) != "pass")
        return;
    Text_word_get();
    for (char c; (c = Text_char_peek()) == '-' || c == '+' || (c >= '0' && c <= '9');)
        *mask = (*mask | Shade_pass_bit(Text_int_get())) & 0xFFFFu;
}

int Shade_read_commands(const char* text, ShadeTriangleList* triangles, ShadeVertexList* vertices)
{
    if (!text)
        return 0;
    return commands_read(text, nullptr, {triangles, vertices});
}

int Shade_file_commands_read(const char* file, ShadeTriangleList* triangles, ShadeVertexList* vertices)
{
    return file_commands_read(file, {triangles, vertices});
}

int Shade_text_read(const char* text, const char* environment)
{
    if (!scene_begin(environment))
        return 0;
    const int ok = Shade_read_commands(text, Shade_scene.triangles, Shade_scene.vertices);
    lights_default_keep();
    return ok;
}

int Shade_env_read(const char* text)
{
    return Shade_text_read(text, nullptr);
}

int Shade_file_read(const char* file)
{
    if (!scene_begin(nullptr))
        return 0;
    const int ok = Shade_file_commands_read(file, Shade_scene.triangles, Shade_scene.vertices);
    lights_default_keep();
    return ok;
}

int Shade_model_file_read(const char* file)
{
    if (!file)
        return 0;
    return Shade_file_commands_read(file, Shade_scene.triangles, Shade_scene.vertices);
}
