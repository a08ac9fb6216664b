/*
 * Parses the surface, light, camera, focus, fog and background blocks of the scene description,
 * turning words from the text reader into setter calls on a surface or light record or on the
 * global Shade_scene. Each public block reader hands Shade_block_read its end words and a lambda
 * that calls the matching command function. A command function is given a word that has not been
 * consumed yet: it returns SHADE_COMMAND_NONE and leaves the word when it does not know it, and
 * otherwise takes it with Text_word_get, reads its arguments and reports DONE or FAILED. Surface
 * and light definitions fill a temporary record through their block, then move it into the scene's
 * lists.
 */
#include "render/shade_blocks.h"

#include "render/shade_reader.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"
#include "render/shade_texture_read.h"
#include "render/shade_value.h"
#include "runtime/matrix.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// A colour and an optional factor after it (1 when none follows).
float colour_factor_read(float* c)
{
    Shade_text_read_vec3(c);
    // Shade_value_next tells whether another value follows; without one the factor is 1, so
    // callers can multiply without checking.
    return Shade_value_next() ? Shade_value_read() : 1.0f;
}

void scale3(float* c, float f)
{
    for (int i = 0; i < 3; ++i)
        c[i] *= f;
}

// Maps the nonzero-on-success results of the add functions onto command results.
int done_if(int ok) { return ok ? SHADE_COMMAND_DONE : SHADE_COMMAND_FAILED; }

// ---- surfaces ----

void surface_lists_free(const ShadeSurface& s)
{
    // Frees only the lists and not the record; surface_take calls it on a copy of the listed
    // surface's old pointers.
    Shade_name_list_free(s.noshadow_lights);
    Shade_name_list_free(s.noshadow_surfaces);
    Shade_name_list_free(s.shadow_lights);
    Shade_name_list_free(s.shadow_surfaces);
    Shade_light_ref_free(s.used_lights);
}

// The record's values and lists over a listed surface (whose own lists are
// released); the record keeps only its name. False, both unchanged, when
// memory runs out.
bool surface_take(ShadeSurface* listed, ShadeSurface* record)
{
    // The old pointers are kept before the copy overwrites them and are freed only after the copy
    // succeeds, so on failure the listed surface still owns them.
    const ShadeSurface old = *listed;
    if (!Shade_surface_copy(listed, record))
        return false;
    surface_lists_free(old);
    // The lists now belong to listed; clearing them here means that freeing the record afterwards,
    // as Shade_surface_define_read does, releases none of them.
    record->noshadow_lights = record->noshadow_surfaces = nullptr;
    record->shadow_lights = record->shadow_surfaces = nullptr;
    record->used_lights = nullptr;
    return true;
}

int surface_named_list_add(ShadeSurface* s, int (*add)(ShadeSurface*, const char*))
{
    // The name is read after the command word; the add function's result decides between DONE and
    // FAILED.
    return done_if(add(s, Shade_name_read().c_str()));
}

int surface_shadow_read(ShadeSurface* s, bool casts)
{
    // After shadow or noshadow, a light or surface word adds a name to the matching list, dim
    // (only after shadow) sets the dimming, and a bare word sets or clears the shadow flag.
    if (Shade_word_take("light"))
        return surface_named_list_add(s, casts ? Shade_surface_shadow_light_add : Shade_surface_noshadow_light_add);
    if (Shade_word_take("surface"))
        return surface_named_list_add(s, casts ? Shade_surface_shadow_surface_add : Shade_surface_noshadow_surface_add);
    if (casts && Shade_word_take("dim")) {
        Shade_surface_shadow_dim_set(s, Text_float_get()); // a plain number
        return SHADE_COMMAND_DONE;
    }
    if (casts)
        s->flags |= SHADE_SURFACE_SHADOWS;
    else
        s->flags &= static_cast<uint16_t>(~SHADE_SURFACE_SHADOWS);
    return SHADE_COMMAND_DONE;
}

int surface_colour_read(ShadeSurface* s, std::string_view w)
{
    float c[3];
    // "emission attenuation" takes three values and no factor.
    if (w == "emission" && Shade_word_take("attenuation")) {
        Shade_text_read_vec3(c);
        Shade_surface_emission_attenuation_set(s, c[0], c[1], c[2]);
        return SHADE_COMMAND_DONE;
    }
    // Ambient and ambienthemis get colours already scaled by the factor, while the other words set
    // the raw colour first and scale it afterwards; for example "diffuse 0.5 0.4 0.2 2" leaves
    // diffuse at 1.0 0.8 0.4.
    const float f = colour_factor_read(c);
    if (w == "ambient") {
        Shade_surface_ambient_set(s, c[0] * f, c[1] * f, c[2] * f);
    } else if (w == "ambienthemis") {
        Shade_surface_ambienthemis_set(s, c[0] * f, c[1] * f, c[2] * f);
    } else if (w == "diffuse") {
        Shade_surface_diffuse_set(s, c[0], c[1], c[2]);
        scale3(s->diffuse, f);
    } else if (w == "emission") {
        Shade_surface_emission_set(s, c[0], c[1], c[2]);
        Shade_surface_emission_scale(s, f);
    } else if (w == "specular") {
        Shade_surface_specular_set(s, c[0], c[1], c[2]);
        Shade_surface_specular_scale(s, f);
    } else if (w == "transp") {
        // The flag says what the colour said; the factor does not change it.
        Shade_surface_transp_set(s, c[0], c[1], c[2]);
        scale3(s->transparency, f);
    } else {
        Shade_surface_translucency_set(s, c[0], c[1], c[2]);
        scale3(s->translucency, f);
    }
    return SHADE_COMMAND_DONE;
}

// ---- lights ----

int light_shadow_read(ShadeLight* light, bool casts)
{
    // Mirrors surface_shadow_read: shadow or noshadow followed by surface adds the name to the
    // light's shadow or no-shadow surface list.
    if (Shade_word_take("surface")) {
        const std::string name = Shade_name_read();
        return done_if(casts ? Shade_light_shadow_surface_add(light, name.c_str())
                             : Shade_light_noshadow_surface_add(light, name.c_str()));
    }
    float v[3];
    if (casts && Shade_word_take("attenuation")) {
        Shade_text_read_vec3(v);
        Shade_light_shadow_attenuation_set(light, v[0], v[1], v[2]);
    } else if (casts && Shade_word_take("diffatten")) {
        Shade_light_diffatten_set(light, Shade_value_read());
    } else if (casts && Shade_word_take("dim")) {
        Shade_light_dim_set(light, Shade_value_read());
    } else if (casts) {
        // A bare shadow turns on both shadows and buffers, and a bare noshadow turns both off.
        light->flags |= SHADE_LIGHT_SHADOWS | SHADE_LIGHT_BUFFERS;
    } else {
        light->flags &= static_cast<uint16_t>(~(SHADE_LIGHT_SHADOWS | SHADE_LIGHT_BUFFERS));
    }
    return SHADE_COMMAND_DONE;
}

// An integer when the next character is a digit.
void size_read(int* size)
{
    // Fills size[0] and size[1] in order and stops at the first character that is not a digit, so
    // an entry that is not read keeps its previous value.
    for (int i = 0; i < 2; ++i) {
        const char c = Text_char_peek();
        if (c < '0' || c > '9')
            return;
        size[i] = Text_int_get();
    }
}

int shadowbuffer_read(ShadeLight* light)
{
    size_read(light->shadow_size);
    const std::string file = Text_string_expand_get();
    // An empty file name fails without calling the add function.
    return done_if(!file.empty() && Shade_light_shadowbuffer_add(light, file.c_str()));
}

int lumbuffer_read(ShadeLight* light)
{
    size_read(light->lum_size);
    // The file name is optional here: it is read only when a quote comes next, otherwise an empty
    // name is passed.
    const std::string file = Text_char_peek() == '"' ? Text_string_expand_get() : "";
    if (!Shade_light_lumbuffer_add(light, file.c_str()))
        return SHADE_COMMAND_FAILED;
    // A trailing number becomes the factor of the last entry in lum_files; when that list is empty
    // the number is still read and then dropped.
    if (Text_is_number_char(Text_char_peek())) {
        ShadeBufferFile* last = light->lum_files;
        while (last && last->next)
            last = last->next;
        const float factor = Text_float_get(); // a plain number
        if (last)
            last->factor = factor;
    }
    return SHADE_COMMAND_DONE;
}

int spin_read(ShadeLight* light)
{
    if (Shade_word_take("phi"))
        light->spin = static_cast<float>(2.0 * M_PI / ((1.0 + std::sqrt(5.0)) / 2.0));
    else if (Shade_word_take("random"))
        light->spin = -1.0f;
    else
        light->spin = Shade_value_read();
    return SHADE_COMMAND_DONE;
}

int spot_read(ShadeLight* light)
{
    float position[3], target[3];
    Shade_text_read_vec3(position);
    Shade_text_read_vec3(target);
    Shade_light_position_set(light, position[0], position[1], position[2]);
    Shade_light_spot_set(light, target[0], target[1], target[2]);
    // The word between the target and the angle is read and not checked.
    Text_word_get(); // "angle" or any other word
    Shade_light_angle_set(light, Shade_value_read());
    if (Shade_value_next())
        light->intensity = Shade_value_read();
    return SHADE_COMMAND_DONE;
}

int light_texture_read(ShadeLight* light)
{
    ShadeTexture* texture = Shade_texture_new();
    if (!texture) {
        Shade_error("can't create texture\n");
        return SHADE_COMMAND_FAILED;
    }
    // The texture is freed here only when its block fails to read.
    if (!Shade_texture_block_read(texture)) {
        Shade_texture_free(texture);
        return SHADE_COMMAND_FAILED;
    }
    return done_if(Shade_light_texture_set(light, texture));
}

// The colour and intensity of a light definition: one number is grey,
// three are red, green and blue; one more is the intensity.
void light_colour_read(ShadeLight* light)
{
    // Up to four values are taken: "0.8" gives grey 0.8, "0.8 2" grey with intensity 2, "1 0.5
    // 0.2" a colour, and "1 0.5 0.2 3" that colour with intensity 3; with no values the colour
    // stays as it was.
    float v[4];
    int n = 0;
    while (n < 4 && Shade_value_next())
        v[n++] = Shade_value_read();
    if (n == 1 || n == 2)
        Shade_light_color_set(light, v[0], v[0], v[0]);
    else if (n >= 3)
        Shade_light_color_set(light, v[0], v[1], v[2]);
    if (n == 2 || n == 4)
        light->intensity = v[n - 1];
}

// ---- focus ----

int focus_read()
{
    // Words are only peeked here; the loop ends on the first word that is not a focus word, which
    // stays unread for the camera block, or on a filter width that does not turn focus on.
    for (;;) {
        const std::string word = Text_word_peek();
        if (Shade_camera_dof_command(word.c_str()) != SHADE_COMMAND_DONE)
            return SHADE_COMMAND_DONE;
    }
}

void focus_normal_set(const float* n)
{
    ShadeFocus& f = Shade_scene.focus;
    static const float x_axis[3] = {1.0f, 0.0f, 0.0f};
    std::memcpy(f.normal, n, sizeof f.normal);
    V3_normalize(f.normal);
    // axis1 and axis2 span the plane perpendicular to the normal; axis2 needs no normalising
    // because axis1 and the normal are unit vectors at right angles.
    V3_cross(f.axis1, f.normal, x_axis);
    V3_normalize(f.axis1);
    V3_cross(f.axis2, f.axis1, f.normal);
    f.normal_given = 1;
}

// An odd filter width above 1 turns focus on; another ends the focus words.
int filterwidth_read()
{
    // An even width is raised to the next odd one: 4 becomes 5 with a half width of 2, 0 becomes 1
    // and returns NONE, and a negative width also returns NONE.
    int w = Shade_trunc_int(Shade_value_read());
    if (w % 2 == 0)
        ++w;
    if (w <= 1)
        return SHADE_COMMAND_NONE;
    ShadeFocus& f = Shade_scene.focus;
    f.filter_width = w;
    f.filter_half = (w - 1) / 2;
    f.on = 1;
    return SHADE_COMMAND_DONE;
}

int fog_distance_read(void (*set)(float, float, float))
{
    float v[3];
    // One value sets all three distances, as "far 100" gives 100 100 100; when another value
    // follows, the second and third are read as well.
    v[0] = v[1] = v[2] = Shade_value_read();
    if (Shade_value_next()) {
        v[1] = Shade_value_read();
        v[2] = Shade_value_read();
    }
    set(v[0], v[1], v[2]);
    return SHADE_COMMAND_DONE;
}

} // namespace

// ---- surfaces ----

int Shade_surface_define_read()
{
    const std::string name = Shade_name_read();
    // An empty name fails without an error message.
    if (name.empty())
        return 0;
    // calloc zeroes the record before Shade_surface_init, and free is given the record even when
    // init fails.
    auto* record = static_cast<ShadeSurface*>(std::calloc(1, sizeof(ShadeSurface)));
    if (!record || !Shade_surface_init(record, name.c_str())) {
        std::free(record);
        Shade_error("can't create surface `%s'\n", name.c_str());
        return 0;
    }
    unsigned mask = 0;
    // Shade_surface_block_read reads a pass clause again, starting from this mask.
    Shade_pass_clause_read(&mask);
    record->pass_mask = static_cast<uint16_t>(mask);
    if (!Shade_surface_block_read(record)) {
        Shade_surface_free(record);
        return 0;
    }
    ShadeSurfaceList* list = Shade_scene.surfaces;
    // Surfaces are matched by both name and pass mask.
    ShadeSurface* found = Shade_surface_lookup_pass(list, name.c_str(), record->pass_mask);
    int ok = 1;
    // A Default or foreground surface that already exists is overwritten by the new definition,
    // and foreground also switches the screen's foreground on; any other existing name is reported
    // and the new definition is dropped, with the result still 1.
    if (found && (name == "Default" || name == "foreground")) {
        if (name == "foreground")
            Shade_scene.screen.foreground_on = 1;
        ok = surface_take(found, record);
    } else if (found) {
        Shade_error("surface `%s' defined twice\n", name.c_str());
    } else {
        // A new list entry takes the record's values and lists; it fails when the scene has no
        // surface list.
        ShadeSurface* added = list ? Shade_surface_new(list, name.c_str()) : nullptr;
        ok = added && surface_take(added, record);
        if (!ok)
            Shade_error("can't create surface `%s'\n", name.c_str());
    }
    // The record is freed on every path; after a successful take it holds only its name.
    Shade_surface_free(record);
    return ok;
}

int Shade_surface_block_read(ShadeSurface* surface)
{
    unsigned mask = surface->pass_mask;
    Shade_pass_clause_read(&mask);
    surface->pass_mask = static_cast<uint16_t>(mask);
    // The block ends at endsurface or endsurf, and each word inside goes through
    // Shade_surface_command.
    return Shade_block_read({"endsurface", "endsurf"}, true,
                            [surface](const std::string& word) { return Shade_surface_command(surface, word.c_str()); });
}

int Shade_surface_command(ShadeSurface* s, const char* word)
{
    const std::string_view w = word;
    using Setter = void (*)(ShadeSurface*, float);
    struct ValueCommand {
        const char* word;
        Setter set;
    };
    // The two spellings specpow and phong both set the specular power.
    static const ValueCommand values[] = {
        {"specpow", Shade_surface_specpow_set},   {"phong", Shade_surface_specpow_set},
        {"diffgamma", Shade_surface_diffgamma_set}, {"diffbias", Shade_surface_diffbias_set},
        {"diffgain", Shade_surface_diffgain_set}, {"brillance", Shade_surface_brilliance_set},
        {"metallic", Shade_surface_metallic_set}, {"diffthres", Shade_surface_diffthres_set},
    };
    for (const ValueCommand& c : values)
        if (w == c.word) {
            // The word is consumed only once it is known, so unknown words stay for the caller.
            Text_word_get();
            c.set(s, Shade_value_read());
            return SHADE_COMMAND_DONE;
        }
    const bool colour = w == "ambient" || w == "ambienthemis" || w == "diffuse" || w == "emission" ||
                        w == "specular" || w == "transp" || w == "translum" || w == "translucency";
    const bool shadow = w == "shadow" || w == "noshadow";
    if (!colour && !shadow && w != "uselight")
        return SHADE_COMMAND_NONE;
    // The word is copied before Text_word_get, so the comparisons that follow use a string this
    // function owns and not the caller's pointer.
    const std::string command(w);
    Text_word_get();
    if (colour)
        return surface_colour_read(s, command);
    if (shadow)
        return surface_shadow_read(s, command == "shadow");
    return surface_named_list_add(s, Shade_surface_uselight_add);
}

// ---- lights ----

int Shade_light_define_read(int default_light)
{
    ShadeLight record;
    Shade_light_init(&record);
    // A name is read only when a letter comes next, so a definition can start directly with its
    // colour values.
    const char c = Text_char_peek();
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        Shade_light_name_set(&record, Text_word_get());
    light_colour_read(&record);
    // "ambient" sends the colour to the scene's ambient term and creates no light; an intensity
    // given before it is not used.
    if (Shade_word_take("ambient")) {
        std::memcpy(Shade_scene.options.ambient, record.color, sizeof record.color);
        Shade_light_destroy(&record);
        return 1;
    }
    if (!Shade_light_block_read(&record)) {
        Shade_light_destroy(&record);
        return 0;
    }
    // A nonzero default_light puts the light among the default lights and not among the scene's
    // lights.
    ShadeLight* slot = default_light ? Shade_deflight_add() : Shade_light_add();
    if (!slot) {
        Shade_error("can't create light\n");
        Shade_light_destroy(&record);
        return 0;
    }
    Shade_light_copy(slot, &record);
    return 1;
}

int Shade_light_block_read(ShadeLight* light)
{
    return Shade_block_read({"endlight"}, true,
                            [light](const std::string& word) { return Shade_light_command(light, word.c_str()); });
}

int Shade_light_command(ShadeLight* light, const char* word)
{
    const std::string w = word;
    static const char* const known[] = {
        "directional", "dir", "point", "angle", "spot", "attenuation", "shadow", "noshadow", "shadowepsilon",
        "shadowbufferepsilon", "range", "sample", "disc", "spin", "jitter", "intensity", "buffer", "nobuffer",
        "shadowbuffer", "lumbuffer", "grid", "texture",
    };
    bool is_known = false;
    // The word is consumed only after it matches this table, so SHADE_COMMAND_NONE leaves it for
    // the block reader.
    for (const char* k : known)
        is_known = is_known || w == k;
    if (!is_known)
        return SHADE_COMMAND_NONE;
    Text_word_get();
    float v[3];
    if (w == "directional" || w == "dir") {
        Shade_text_read_vec3(v);
        Shade_light_direction_set(light, v[0], v[1], v[2]);
    } else if (w == "point") {
        Shade_text_read_vec3(v);
        Shade_light_position_set(light, v[0], v[1], v[2]);
        if (Shade_value_next())
            light->intensity = Shade_value_read();
    } else if (w == "angle") {
        Shade_light_angle_set(light, Shade_value_read());
    } else if (w == "spot") {
        return spot_read(light);
    } else if (w == "attenuation") {
        const int line = Text_line_number(); // the reader stands on the numbers
        Shade_text_read_vec3(v);
        // The light's strength is divided by a + b r + c r^2, which all
        // three 0 make 0 at every distance: the light keeps its own.
        if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f)
            Shade_error("Line %d: light attenuation 0 0 0 ignored !!!\n", line);
        else
            Shade_light_attenuation_set(light, v[0], v[1], v[2]);
    } else if (w == "shadow" || w == "noshadow") {
        return light_shadow_read(light, w == "shadow");
    } else if (w == "shadowepsilon") {
        // Both epsilon words set scene-wide options and not the light.
        Shade_scene.options.shadow_epsilon = Shade_value_read();
    } else if (w == "shadowbufferepsilon") {
        Shade_scene.options.shadow_buffer_epsilon = Shade_value_read();
    } else if (w == "range") {
        light->range[0] = Shade_value_read();
        light->range[1] = Shade_value_read();
    } else if (w == "sample") {
        // The sample count is truncated to an integer.
        light->samples = Shade_trunc_int(Shade_value_read());
    } else if (w == "disc") {
        light->disc_radius = Shade_value_read();
        // disc sets the spin too, so a later spin word replaces it.
        light->spin = Shade_value_read();
    } else if (w == "spin") {
        return spin_read(light);
    } else if (w == "jitter") {
        Shade_light_jitter_set(light, Shade_value_read());
    } else if (w == "intensity") {
        light->intensity = Shade_value_read();
    } else if (w == "buffer" || w == "nobuffer") {
        light->flags = w == "buffer" ? static_cast<uint16_t>(light->flags | SHADE_LIGHT_BUFFERS)
                                     : static_cast<uint16_t>(light->flags & ~SHADE_LIGHT_BUFFERS);
    } else if (w == "shadowbuffer") {
        return shadowbuffer_read(light);
    } else if (w == "lumbuffer") {
        return lumbuffer_read(light);
    } else if (w == "grid") {
        // nx is read in its own statement because the order in which function arguments are
        // evaluated is unspecified, and the two integers must be read in order.
        const int nx = Text_int_get();
        Shade_light_grid_set(light, nx, Text_int_get());
    } else {
        // Only texture is left among the known words.
        return light_texture_read(light);
    }
    return SHADE_COMMAND_DONE;
}

// ---- camera ----

int Shade_camera_block_read()
{
    return Shade_block_read({"endcamera"}, true, [](const std::string& word) { return Shade_camera_command(word.c_str()); });
}

int Shade_camera_command(const char* word)
{
    const std::string_view w = word;
    using Vec3Setter = void (*)(float, float, float);
    using ValueSetter = void (*)(float);
    // Each vector word and its aliases is mapped to a setter that takes three values; the value
    // words below take one.
    Vec3Setter vec3 = w == "eye" || w == "eyep"         ? Shade_eye_set
                      : w == "lookp"                    ? Shade_lookp_set
                      : w == "dir" || w == "direction" ? Shade_direction_set
                      : w == "up" || w == "head"        ? Shade_up_set
                                                        : nullptr;
    ValueSetter value = w == "fovy" || w == "vfov" || w == "fov" ? Shade_fov_set
                        : w == "shiftright"                    ? Shade_shiftright_set
                        : w == "shiftup"                       ? Shade_shiftup_set
                        : w == "near"                          ? Shade_near_set
                                                               : nullptr;
    // focus is the only known word that has no setter.
    if (!vec3 && !value && w != "focus")
        return SHADE_COMMAND_NONE;
    Text_word_get();
    if (vec3) {
        float v[3];
        Shade_text_read_vec3(v);
        vec3(v[0], v[1], v[2]);
    } else if (value) {
        value(Shade_value_read());
    } else {
        // focus goes on to read depth-of-field words until one is not recognised.
        return focus_read();
    }
    return SHADE_COMMAND_DONE;
}

int Shade_camera_dof_command(const char* word)
{
    const std::string_view w = word;
    ShadeFocus& f = Shade_scene.focus;
    const bool known = w == "filterwidth" || w == "filter" || w == "dist" || w == "distance" || w == "depth" ||
                       w == "aperture" || w == "normal";
    if (!known)
        return SHADE_COMMAND_NONE;
    Text_word_get();
    // filterwidth_read may return NONE, which ends the focus loop.
    if (w == "filterwidth" || w == "filter")
        return filterwidth_read();
    if (w == "normal") {
        float n[3];
        Shade_text_read_vec3(n);
        focus_normal_set(n);
        return SHADE_COMMAND_DONE;
    }
    const float v = Shade_value_read();
    if (w == "dist" || w == "distance")
        f.distance = v;
    else if (w == "depth")
        f.half_depth = v / 2.0f;
    else
        f.aperture = v;
    return SHADE_COMMAND_DONE;
}

// ---- fog and background ----

int Shade_fog_block_read()
{
    return Shade_block_read({"endfog"}, true, [](const std::string& word) { return Shade_fog_command(word.c_str()); });
}

int Shade_fog_command(const char* word)
{
    const std::string_view w = word;
    using ValueSetter = void (*)(float);
    // exp, mist and mistexp each take one value; far and near take one or three.
    ValueSetter value = w == "exp" || w == "exponent"            ? Shade_fog_exponent_set
                        : w == "mist"                           ? Shade_fog_mist_set
                        : w == "mistexp" || w == "mistexponent" ? Shade_fog_mistexp_set
                                                                : nullptr;
    if (!value && w != "far" && w != "near")
        return SHADE_COMMAND_NONE;
    Text_word_get();
    if (!value)
        return fog_distance_read(w == "far" ? Shade_fog_far_set : Shade_fog_near_set);
    value(Shade_value_read());
    return SHADE_COMMAND_DONE;
}

int Shade_background_block_read()
{
    // The lambda recognises no word, so every word inside the block is left to Shade_block_read.
    return Shade_block_read({"endbackground"}, true, [](const std::string&) { return SHADE_COMMAND_NONE; });
}
