/*
 * Reads texture and pattern definitions from the scene text into texture chains and pattern
 * entries. Shade_texture_define_read takes a name and an optional pass clause, then hands the
 * block to Shade_texture_block_read. That reader sends each word to Shade_texture_command, which
 * tries a layer operation first and then the texture_commands table. A "component" word on a
 * texture that already has a generator or bump starts a new texture, linked through next. Blend
 * and eval textures are stored only by name here; they are looked up when the texture is prepared.
 */
#include "render/shade_texture_read.h"

#include "image/texture_path.h"
#include "render/shade_reader.h"
#include "render/shade_scene.h"
#include "render/shade_value.h"
#include "runtime/formula.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The tables use 0 from word_bits_take to mean "no match", so every entry's bits must be non-zero.
struct WordBits {
    const char* word;
    int bits;
};

// The bits of the next word when it is one of the table's (it is then
// read); 0 otherwise.
template <size_t N>
int word_bits_take(const WordBits (&table)[N])
{
    // The word is only peeked; it is consumed on a match alone, so a caller can try another parse
    // on the same word.
    const std::string_view w = Text_word_peek();
    for (const WordBits& e : table)
        if (w == e.word) {
            Text_word_get();
            return e.bits;
        }
    return 0;
}

int done_if(bool ok) { return ok ? SHADE_COMMAND_DONE : SHADE_COMMAND_FAILED; }

// A name follows when the next character can start one.
bool name_follows()
{
    const char c = Text_char_peek();
    // A quote may start a quoted name, so it counts alongside letters and underscore.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '"';
}

char* copy_of(const std::string& s) { return strdup(s.c_str()); }

// An image the search path does not find is named: the texture is then
// left out and the surfaces shaded without it. (A file that is found but
// cannot be read is named by its reader.)
void image_find_report(const std::string& file)
{
    // A returned pointer equal to the one passed in is taken as "not found"; the texture is still
    // set up with the name.
    if (TextureFind(file.c_str()) == file.c_str())
        Shade_error("can't find texture '%s' !!!\n", file.c_str());
}

// ---- texture commands ----

int image_read(ShadeTexture* t, unsigned kind)
{
    // The expanded filename must be non-empty. The kind (1 or 2) comes from the command word in
    // texture_commands and is passed on unchanged.
    const std::string file = Text_string_expand_get();
    if (file.empty()) {
        Shade_error("image: missing filename\n");
        return SHADE_COMMAND_FAILED;
    }
    image_find_report(file);
    Shade_texture_image_set(t, file.c_str());
    Shade_texture_image_kind_set(t, kind);
    // A file that cannot be loaded leaves the texture without pixels; its
    // preparation then fails and the surfaces are shaded without it.
    Shade_surface_textures_bind(t, Shade_scene.images);
    // Any image texture gets uv mapping, added to whatever mapping bits are already set.
    t->map |= SHADE_MAP_UV;
    return SHADE_COMMAND_DONE;
}

int mask_read(ShadeTexture* t)
{
    static const WordBits comparisons[] = {
        {"eq", SHADE_MASK_EQ}, {"leq", SHADE_MASK_LEQ}, {"geq", SHADE_MASK_GEQ},
        {"le", SHADE_MASK_LESS}, {"gt", SHADE_MASK_GREATER},
    };
    // The comparison word is optional; without it mask_compare keeps its earlier value.
    if (const int compare = word_bits_take(comparisons))
        t->mask_compare = static_cast<int16_t>(compare);
    float c[3] = {0.0f, 0.0f, 0.0f};
    // With no number after the optional comparison, the mask colour stays (0, 0, 0).
    if (Shade_value_next())
        Shade_text_read_vec3(c);
    Shade_texture_mask_set(t, c[0], c[1], c[2]);
    return SHADE_COMMAND_DONE;
}

// One number for all three channels, or three.
void grey_or_colour_read(float* c)
{
    // One number fills all three channels; a following number switches to three values, e.g. "0.3"
    // gives (0.3, 0.3, 0.3) and "0.3 0.5 0.7" gives those three.
    c[0] = c[1] = c[2] = Shade_value_read();
    if (Shade_value_next()) {
        c[1] = Shade_value_read();
        c[2] = Shade_value_read();
    }
}

int threshold_read(ShadeTexture* t)
{
    static const WordBits modes[] = {{"or", SHADE_THRESHOLD_OR}, {"and", SHADE_THRESHOLD_AND}};
    if (const int mode = word_bits_take(modes))
        t->threshold_mode = static_cast<int16_t>(mode);
    // Only high has an initialiser; low is always filled by grey_or_colour_read. High stays (1, 1,
    // 1) unless more numbers follow.
    float low[3], high[3] = {1.0f, 1.0f, 1.0f};
    grey_or_colour_read(low);
    if (Shade_value_next())
        Shade_text_read_vec3(high);
    Shade_texture_threshold_low_set(t, low[0], low[1], low[2]);
    Shade_texture_threshold_high_set(t, high[0], high[1], high[2]);
    return SHADE_COMMAND_DONE;
}

int constant_read(ShadeTexture* t)
{
    float c[3];
    grey_or_colour_read(c);
    // The optional trailing number scales the colour, e.g. "constant 0.5 1 1 0.4" reads (0.5, 1,
    // 1) and stores (0.2, 0.4, 0.4).
    const float f = Shade_value_next() ? Shade_value_read() : 1.0f;
    Shade_texture_constant_set(t, c[0] * f, c[1] * f, c[2] * f);
    return SHADE_COMMAND_DONE;
}

int map_read(ShadeTexture* t)
{
    // The words are tried in this order. An unknown word consumes nothing and still reports
    // success.
    if (Shade_word_take("uv")) {
        t->map |= SHADE_MAP_UV;
    } else if (Shade_word_take("uvw")) {
        t->map |= SHADE_MAP_UVW;
    } else if (Shade_word_take("reflect")) {
        // Reflection and refraction both add sphere mapping; refraction also reads one number for
        // Shade_texture_refract_set.
        t->map |= SHADE_MAP_REFLECT | SHADE_MAP_SPHERE;
    } else if (Shade_word_take("refract")) {
        Shade_texture_refract_set(t, Shade_value_read());
        t->map |= SHADE_MAP_SPHERE;
    } else if (Shade_word_take("modulate")) {
        // Only the modulate form can fail, when its modulator cannot be parsed.
        return done_if(Shade_modulator_read(&t->map_modulator));
    }
    return SHADE_COMMAND_DONE;
}

// Numbers in the order written, as many as follow, over the defaults.
int values_read(float* v, int n)
{
    // Reading stops at the first non-number or after n values, and the count is returned. Entries
    // that were not read keep the caller's defaults.
    int got = 0;
    while (got < n && Shade_value_next())
        v[got++] = Shade_value_read();
    return got;
}

int fbm_read(ShadeTexture* t)
{
    // Missing numbers keep these defaults, e.g. "fbm 0.7" passes (0.7, 2, 5, 0).
    float v[4] = {0.5f, 2.0f, 5.0f, 0.0f};
    values_read(v, 4);
    Shade_texture_fbm_set(t, v[0], v[1], v[2], v[3]);
    return SHADE_COMMAND_DONE;
}

int turbulence_read(ShadeTexture* t)
{
    // The flag is set even with no numbers. A scale vector is read only after both amount and
    // frequency were given.
    t->flags |= SHADE_TEX_TURBULENCE;
    float v[2];
    const int n = values_read(v, 2);
    if (n > 0)
        Shade_texture_turbulence_amount_set(t, v[0]);
    if (n > 1)
        Shade_texture_turbulence_frequency_set(t, v[1]);
    if (n > 1 && Shade_value_next()) {
        float s[3];
        Shade_text_read_vec3(s);
        Shade_texture_turbulence_scale_set(t, s[0], s[1], s[2]);
    }
    return SHADE_COMMAND_DONE;
}

int displace_read(ShadeTexture* t)
{
    // Like turbulence: the flag is set in any case, and the amount and limit are set only when
    // their numbers appear.
    t->flags |= SHADE_TEX_DISPLACE;
    float v[2];
    const int n = values_read(v, 2);
    if (n > 0)
        Shade_texture_displace_amount_set(t, v[0]);
    if (n > 1)
        Shade_texture_displace_limit_set(t, v[1]);
    return SHADE_COMMAND_DONE;
}

int component_read(ShadeTexture* t)
{
    // The first channel replaces the texture's channels and later ones are OR-ed in. No channel
    // word at all fails the command.
    const uint32_t first = Shade_texture_channel_read(t);
    if (!first)
        return SHADE_COMMAND_FAILED;
    Shade_texture_channels_set(t, first);
    while (const uint32_t bit = Shade_texture_channel_read(t))
        t->flags |= bit;
    return SHADE_COMMAND_DONE;
}

// The entries of a colour list given in the text, after its '{'.
bool colorlist_entries_read(ShadeColorList* list)
{
    // Each entry is a key, an optional ':' or ',', then one value for a grey list or three for
    // colour, then an optional ','.
    while (!Text_eof() && Shade_value_next()) {
        const int line = Text_line_number();
        const char* at = Text_position();
        const float key = Shade_value_read();
        const char c = Text_char_peek();
        if (c == ':' || c == ',')
            Text_char_get();
        float rgb[3];
        if (list->single)
            rgb[0] = rgb[1] = rgb[2] = Shade_value_read();
        else
            Shade_text_read_vec3(rgb);
        if (Text_char_peek() == ',')
            Text_char_get();
        Shade_colorlist_add(list, key, rgb);
        // Unchanged line and position after the entry mean no input was consumed; the read then
        // stops and fails.
        if (Text_line_number() == line && Text_position() == at)
            return false; // nothing taken: no number after all
    }
    // The list must end with '}', which is consumed; anything else fails.
    if (Text_char_peek() != '}')
        return false;
    Text_char_get();
    return true;
}

int colorlist_read(ShadeTexture* t, bool grey)
{
    // Any earlier list is replaced. A grey list reads one intensity per entry and copies it into
    // all three channels.
    Shade_colorlist_free(t->colorlist);
    ShadeColorList* list = t->colorlist = Shade_colorlist_new();
    if (!list)
        return SHADE_COMMAND_FAILED;
    list->single = grey ? 1 : 0;
    const char c = Text_char_peek();
    // A quoted string only names the list; its entries are read later, during preparation, through
    // Shade_colorlist_read.
    if (c == '"') {
        list->name = copy_of(Text_string_get());
        return done_if(list->name != nullptr);
    }
    if (c != '{')
        return SHADE_COMMAND_FAILED;
    Text_char_get();
    return done_if(colorlist_entries_read(list));
}

int eval_read(ShadeTexture* t)
{
    t->flags |= SHADE_TEX_EVAL;
    const std::string op = Text_word_peek();
    // An eval may start with a layer operation word, stored in eval_layer. Negative means failure;
    // 0 means no operation word.
    if (Shade_texture_image_command(&t->eval_layer, op.c_str()) < 0)
        return SHADE_COMMAND_FAILED;
    // "tx" limits the eval to one texture name; otherwise a second name is read only when the next
    // character can start one.
    const bool one = Shade_word_take("tx");
    const std::string first = Shade_name_read();
    if (first.empty())
        return SHADE_COMMAND_FAILED;
    const std::string second = !one && name_follows() ? Shade_name_read() : "";
    // Both old names are freed and cleared first, so a one-name eval drops an earlier second name.
    for (char*& name : t->eval_names) {
        std::free(name);
        name = nullptr;
    }
    t->eval_names[0] = copy_of(first);
    if (!second.empty())
        t->eval_names[1] = copy_of(second);
    // Succeeds only when every name that was read got its copy.
    return done_if(t->eval_names[0] && (second.empty() || t->eval_names[1]));
}

int pattern_refer(ShadeTexture* t)
{
    // A name that is not found leaves t->pattern null; the command still succeeds.
    t->pattern = Shade_pattern_find(Shade_scene.patterns, Shade_name_read().c_str());
    return SHADE_COMMAND_DONE;
}

int vec3_apply(ShadeTexture* t, void (*apply)(ShadeTexture*, float, float, float))
{
    float v[3];
    Shade_text_read_vec3(v);
    apply(t, v[0], v[1], v[2]);
    return SHADE_COMMAND_DONE;
}

int flag_set(ShadeTexture* t, uint32_t flag)
{
    t->flags |= flag;
    return SHADE_COMMAND_DONE;
}

int face_set(ShadeTexture* t, void (*face)(ShadeTexture*))
{
    face(t);
    return SHADE_COMMAND_DONE;
}

using TextureCommand = int (*)(ShadeTexture*);
struct TextureCommandEntry {
    const char* word;
    // The command word has already been consumed when run is called, so run reads only the
    // arguments.
    TextureCommand run; // called with the word read
};

// Words are matched exactly and in order. Aliases such as "thres", "bilinear" and "spline" share
// handlers with their main words.
const TextureCommandEntry texture_commands[] = {
    {"image", [](ShadeTexture* t) { return image_read(t, 1); }},
    {"rgb", [](ShadeTexture* t) { return image_read(t, 1); }},
    {"ppm", [](ShadeTexture* t) { return image_read(t, 2); }},
    {"mask", mask_read},
    {"threshold", threshold_read},
    {"thres", threshold_read},
    {"constant", constant_read},
    {"range",
     [](ShadeTexture* t) {
         // Low is read into a local first because the order in which function arguments are
         // evaluated is unspecified; reading both inside the call could swap them.
         const float low = Shade_value_read();
         Shade_texture_range_set(t, low, Shade_value_read());
         return int(SHADE_COMMAND_DONE);
     }},
    {"saturation", [](ShadeTexture* t) { return Shade_texture_saturation_set(t, Shade_value_read()), int(SHADE_COMMAND_DONE); }},
    {"tile",
     [](ShadeTexture* t) {
         // For the same reason, x is read before the call so the two integers are taken in written
         // order.
         const int x = Text_int_get();
         Shade_texture_tile_set(t, x, Text_int_get());
         return int(SHADE_COMMAND_DONE);
     }},
    {"space",
     [](ShadeTexture* t) {
         // Both values are read as numbers and cut to integers with Shade_trunc_int, x first for
         // the same ordering reason.
         const int x = Shade_trunc_int(Shade_value_read());
         Shade_texture_space_set(t, x, Shade_trunc_int(Shade_value_read()));
         return int(SHADE_COMMAND_DONE);
     }},
    {"map", map_read},
    {"front", [](ShadeTexture* t) { return face_set(t, Shade_texture_face_front); }},
    {"top", [](ShadeTexture* t) { return face_set(t, Shade_texture_face_top); }},
    {"back", [](ShadeTexture* t) { return face_set(t, Shade_texture_face_back); }},
    {"bottom", [](ShadeTexture* t) { return face_set(t, Shade_texture_face_bottom); }},
    {"left", [](ShadeTexture* t) { return face_set(t, Shade_texture_face_left); }},
    {"right", [](ShadeTexture* t) { return face_set(t, Shade_texture_face_right); }},
    {"scale", [](ShadeTexture* t) { return vec3_apply(t, Shade_texture_scale); }},
    {"rotate", [](ShadeTexture* t) { return vec3_apply(t, Shade_texture_rotate); }},
    {"translate", [](ShadeTexture* t) { return vec3_apply(t, Shade_texture_translate); }},
    {"transform",
     [](ShadeTexture* t) {
         float m[16];
         Text_matrix_get(m);
         Shade_texture_transform(t, m);
         return int(SHADE_COMMAND_DONE);
     }},
    {"fbm", fbm_read},
    {"turbulence", turbulence_read},
    {"turbscale", [](ShadeTexture* t) { return vec3_apply(t, Shade_texture_turbulence_scale_set); }},
    {"displace", displace_read},
    {"wood", [](ShadeTexture* t) { return flag_set(t, SHADE_TEX_WOOD); }},
    {"noise", [](ShadeTexture* t) { return flag_set(t, SHADE_TEX_NOISE); }},
    {"smooth", [](ShadeTexture* t) { return flag_set(t, SHADE_TEX_SMOOTH); }},
    {"bilinear", [](ShadeTexture* t) { return flag_set(t, SHADE_TEX_SMOOTH); }},
    {"component", component_read},
    {"pattern", pattern_refer},
    {"colorlist", [](ShadeTexture* t) { return colorlist_read(t, false); }},
    {"intensitylist", [](ShadeTexture* t) { return colorlist_read(t, true); }},
    {"spline", [](ShadeTexture* t) { return colorlist_read(t, true); }},
    {"eval", eval_read},
    {"modulate", [](ShadeTexture* t) { return done_if(Shade_modulator_read(&t->modulator)); }},
};

// ---- modulators ----

struct ModulatorFunction {
    const char* word;
    int32_t kind;
    // Holds the count of numbers read into a, b, c, d in order, or -1 for a function that takes
    // only an optional phase.
    int numbers; // a, b, c, d; -1: an optional phase
};

// Several spellings map to the same kind; matching is exact against the peeked word.
const ModulatorFunction modulator_functions[] = {
    {"step", SHADE_MOD_STEP, 1},
    {"pulse", SHADE_MOD_PULSE, 2},
    {"clamp", SHADE_MOD_CLAMP, 2},
    {"ramp", SHADE_MOD_RAMP, 2},
    {"gamma", SHADE_MOD_GAMMA, 1},
    {"bias", SHADE_MOD_BIAS, 1},
    {"gain", SHADE_MOD_GAIN, 1},
    {"smoothstep", SHADE_MOD_SMOOTHSTEP, 2},
    {"sin", SHADE_MOD_SINE, -1},
    {"sine", SHADE_MOD_SINE, -1},
    {"cos", SHADE_MOD_COSINE, -1},
    {"cosine", SHADE_MOD_COSINE, -1},
    {"sinp", SHADE_MOD_SINE_PULSE, -1},
    {"sinep", SHADE_MOD_SINE_PULSE, -1},
    {"sinpulse", SHADE_MOD_SINE_PULSE, -1},
    {"sinepulse", SHADE_MOD_SINE_PULSE, -1},
    {"cosp", SHADE_MOD_COSINE_PULSE, -1},
    {"cosinep", SHADE_MOD_COSINE_PULSE, -1},
    {"cospulse", SHADE_MOD_COSINE_PULSE, -1},
    {"cosinepulse", SHADE_MOD_COSINE_PULSE, -1},
    {"trapezoid", SHADE_MOD_TRAPEZOID, 4},
    {"trapez", SHADE_MOD_TRAPEZOID, 4},
    {"smoothtrapezoid", SHADE_MOD_SMOOTH_TRAPEZOID, 4},
    {"strapezoid", SHADE_MOD_SMOOTH_TRAPEZOID, 4},
    {"smoothtrapez", SHADE_MOD_SMOOTH_TRAPEZOID, 4},
    {"strapez", SHADE_MOD_SMOOTH_TRAPEZOID, 4},
};

bool modulator_function_read(ShadeModulator* m)
{
    const std::string_view w = Text_word_peek();
    for (const ModulatorFunction& f : modulator_functions) {
        if (w != f.word)
            continue;
        Text_word_get();
        m->kind = f.kind;
        // Phase functions read at most one number, and only if one follows; otherwise the phase
        // keeps its earlier value.
        if (f.numbers < 0) {
            if (Shade_value_next())
                m->phase = Shade_value_read();
            return true;
        }
        // Parameters are filled from a onward, so "pulse" sets a and b while c and d keep their
        // earlier values.
        float* params[4] = {&m->a, &m->b, &m->c, &m->d};
        for (int i = 0; i < f.numbers; ++i)
            *params[i] = Shade_value_read();
        return true;
    }
    return false;
}

// ---- patterns ----

bool is_one_of(std::string_view w, std::initializer_list<const char*> words)
{
    for (const char* e : words)
        if (w == e)
            return true;
    return false;
}

int pattern_command(std::string_view w)
{
    // Words in the first list are consumed and reported done. Words in the second are consumed but
    // reported as NONE to the block reader. Any other word is left unread and also gives NONE.
    const bool goes_on = is_one_of(
        w, {"standard",  "standard2D", "standard3D", "stripes",     "checker",  "checker3D", "wood",   "onion",
            "radial",    "hexagon",    "brick",      "fbm",         "fractal",  "spots",     "spheres", "visible",
            "brightness", "interpolate", "exact",    "grid",        "turbulence", "noise",   "gnoise", "vnoise",
            "scnoise",   "vcnoise",    "range",      "image",       "scale",    "translate", "rotate", "scalex",
            "scx",       "scaley",     "scy",        "scalez",      "scz",      "rotatex",   "rtx",    "rotatey",
            "rty",       "rotatez",    "rtz",        "translatex",  "trx",      "translatey", "try",   "translatez",
            "trz"});
    const bool ends = is_one_of(w, {"voronoi", "norm", "step", "smoothstep", "pulse", "clamp", "ramp", "trapezoid",
                                    "trapez", "smoothtrapezoid", "strapezoid", "smoothtrapez", "strapez", "gamma",
                                    "bias", "gain", "array", "sin", "sine", "cos", "cosine", "period"});
    if (!goes_on && !ends)
        return SHADE_COMMAND_NONE;
    Text_word_get();
    return goes_on ? SHADE_COMMAND_DONE : SHADE_COMMAND_NONE;
}

// The "component" after a texture's name, then its block.
int texture_body_read(ShadeTexture* t)
{
    // A "component" right after the name is handled before the block; if it fails, the block is
    // not read.
    if (std::string_view(Text_word_peek()) == "component" &&
        Shade_texture_command(t, "component") != SHADE_COMMAND_DONE)
        return 0;
    return Shade_texture_block_read(t);
}

} // namespace

// ---- definitions ----

int Shade_texture_define_read()
{
    const std::string name = Shade_name_read();
    if (name.empty()) {
        Shade_error("missing texture name\n");
        return 0;
    }
    unsigned mask = 0;
    Shade_pass_clause_read(&mask);
    // A duplicate for any pass in the mask is reported, but its body is still read into a scratch
    // texture and discarded, so parsing goes on past it; the body's result is returned.
    if (Shade_texture_lookup_pass(Shade_scene.textures, name.c_str(), mask)) {
        Shade_error("texture `%s' defined twice\n", name.c_str());
        ShadeTexture* scratch = Shade_texture_new();
        if (!scratch) {
            Shade_error("can't create texture\n");
            return 0;
        }
        const int ok = texture_body_read(scratch);
        Shade_texture_free(scratch);
        return ok;
    }
    // A missing scene texture list is treated like a failed creation.
    ShadeTexture* t = Shade_scene.textures ? Shade_texture_list_add(Shade_scene.textures, name.c_str()) : nullptr;
    if (!t) {
        Shade_error("can't create texture\n");
        return 0;
    }
    // The mask is stored in 16 bits, so pass bits above bit 15 are dropped here.
    t->pass_mask = static_cast<uint16_t>(mask);
    // These two names also register the texture as the screen's foreground or background, which
    // Shade_textures_prepare prepares separately.
    if (name == "foreground")
        Shade_foreground_texture_set(t);
    else if (name == "background")
        Shade_background_texture_set(t);
    return texture_body_read(t);
}

int Shade_pattern_define_read()
{
    const std::string name = Shade_name_read();
    if (name.empty()) {
        Shade_error("missing pattern name\n");
        return 0;
    }
    ShadePattern* pattern = nullptr;
    // After a duplicate, pattern stays null; the block is still read so its words are consumed.
    if (Shade_pattern_find(Shade_scene.patterns, name.c_str())) {
        Shade_error("pattern `%s' defined twice\n", name.c_str());
    } else if (!(pattern = Shade_pattern_add(Shade_scene.patterns, name.c_str()))) {
        Shade_error("can't create pattern\n");
        return 0;
    }
    return Shade_pattern_block_read(pattern);
}

// ---- textures ----

int Shade_texture_block_read(ShadeTexture* texture)
{
    // current is captured by reference, so a texture started by one word stays current for the
    // words that follow.
    ShadeTexture* current = texture;
    return Shade_block_read({"endtexture", "endtex"}, true, [&current](const std::string& word) {
        // A further component of a texture that already makes a colour or
        // bumps is the next texture of the chain.
        if (word == "component" && (Shade_texture_is_used(current) || (current->flags & SHADE_TEX_BUMP))) {
            ShadeTexture* next = Shade_texture_new();
            if (!next) {
                Shade_error("can't create texture\n");
                return int(SHADE_COMMAND_FAILED);
            }
            current->next = next;
            current = next;
        }
        return Shade_texture_command(current, word.c_str());
    });
}

int Shade_texture_command(ShadeTexture* t, const char* word)
{
    // Layer operations come first: positive means done and negative means failed. Only 0 falls
    // through to the command table.
    const int operation = Shade_texture_image_command(&t->layer, word);
    if (operation != 0)
        return operation > 0 ? SHADE_COMMAND_DONE : SHADE_COMMAND_FAILED;
    const std::string_view w = word;
    for (const TextureCommandEntry& c : texture_commands)
        if (w == c.word) {
            Text_word_get();
            return c.run(t);
        }
    return SHADE_COMMAND_NONE;
}

uint32_t Shade_texture_channel_read(ShadeTexture* t)
{
    static const WordBits channels[] = {
        {"ambient", SHADE_TEX_AMBIENT},      {"transp", SHADE_TEX_TRANSP},
        {"ambienthemis", SHADE_TEX_HEMIS},   {"diffuse", SHADE_TEX_DIFFUSE},
        {"specular", SHADE_TEX_SPECULAR},    {"translum", SHADE_TEX_TRANSLUCENT},
        {"transluceny", SHADE_TEX_TRANSLUCENT}, {"mic", SHADE_TEX_MULTIPLY_IN},
    };
    // "bump" reads a strength and an optional delta and returns the bump bit; any other word goes
    // to the table.
    if (Shade_word_take("bump")) {
        Shade_texture_bump_set(t, Shade_value_read());
        if (Shade_value_next())
            Shade_texture_bump_delta_set(t, Shade_value_read());
        return SHADE_TEX_BUMP;
    }
    // Spellings such as "transluceny" are matched exactly as written.
    return static_cast<uint32_t>(word_bits_take(channels));
}

int Shade_texture_image_command(ShadeTextureLayer* layer, const char* word)
{
    static const WordBits operations[] = {
        {"mult", SHADE_LAYER_MULT}, {"add", SHADE_LAYER_ADD}, {"sub", SHADE_LAYER_SUB},
        {"div", SHADE_LAYER_DIV},   {"and", SHADE_LAYER_AND}, {"or", SHADE_LAYER_OR},
        {"xor", SHADE_LAYER_XOR},   {"blend", SHADE_LAYER_BLEND}, {"alpha", SHADE_LAYER_BLEND},
    };
    // A null word is treated as empty and matches no operation.
    const std::string_view w = word ? word : "";
    int operation = 0;
    // The loop has no break, so the last matching entry wins; "blend" and "alpha" give the same
    // value.
    for (const WordBits& e : operations)
        if (w == e.word)
            operation = e.bits;
    if (!operation)
        return 0;
    Text_word_get();
    layer->operation = static_cast<int16_t>(operation);
    // Only a blend reads more; other operations return their positive value at once.
    if (operation != SHADE_LAYER_BLEND)
        return operation;
    // A blend takes its factor from a number, an image or a texture.
    if (Shade_value_next()) {
        layer->blend = Shade_value_read();
        return operation;
    }
    const std::string_view next = Text_word_peek();
    if (next == "image" || next == "rgb" || next == "ppm") {
        // An image word reads a filename into the layer's own image and binds it; an empty name
        // fails like the image command.
        const unsigned kind = next == "ppm" ? 2 : 1;
        Text_word_get();
        const std::string file = Text_string_expand_get();
        if (file.empty()) {
            Shade_error("image: missing filename\n");
            return SHADE_COMMAND_FAILED;
        }
        image_find_report(file);
        Image_name_set(&layer->image, file.c_str());
        Image_set_flags(&layer->image, kind);
        Shade_texture_image_bind(layer, Shade_scene.images);
        return operation;
    }
    // Any other word is taken as the name of a blend texture, looked up during preparation; the
    // previous name is freed first.
    if (!next.empty()) {
        std::free(layer->blend_name);
        layer->blend_name = copy_of(Shade_name_read());
    }
    return operation;
}

int Shade_modulator_read(ShadeModulator* m)
{
    // Axis bits are OR-ed into the current axes; with no axis word, 0 is added and the axes stay
    // as they were.
    static const WordBits axes[] = {
        {"x", 1},     {"y", 2},       {"z", 4},   {"xy", 3},        {"xz", 5},  {"yz", 6},         {"xyz", 7},
        {"rad", 8},   {"radial", 8},  {"sph", 16}, {"spherical", 16}, {"bw", 32}, {"intensity", 32},
    };
    m->axes |= word_bits_take(axes);
    // '[' starts a formula, which replaces any earlier one. Otherwise a named function must
    // follow, or the read fails.
    if (Text_char_peek() == '[') {
        SF_func* formula = Shade_expression_read();
        if (!formula)
            return 0;
        SF_func_free(m->formula);
        m->formula = formula;
        m->kind = SHADE_MOD_FORMULA;
    } else if (!modulator_function_read(m)) {
        return 0;
    }
    // "period" is optional after either form.
    if (Shade_word_take("period"))
        m->period = Shade_value_read();
    return 1;
}

// ---- patterns ----

int Shade_pattern_block_read(ShadePattern*)
{
    // Patterns are kept by name only: their words are read and dropped.
    // The environment words end the block and are read one level up.
    return Shade_block_read({"endpattern", "endpat"}, false,
                            [](const std::string& word) { return pattern_command(word); });
}

ShadePattern* Shade_pattern_find(const ShadePatternList* list, const char* name)
{
    // Entries without a name are skipped; a null list or name finds nothing.
    for (int i = 0; list && name && i < list->count; ++i)
        if (list->items[i]->name && std::strcmp(list->items[i]->name, name) == 0)
            return list->items[i];
    return nullptr;
}

ShadePattern* Shade_pattern_add(ShadePatternList* list, const char* name)
{
    // A null list gives null, which the define reader reports as a failure to create the pattern.
    return list ? Shade_pattern_list_add(list, name) : nullptr;
}
