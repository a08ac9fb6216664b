/*
 * Reads and writes the Transform, Bounding_Volume and primitive blocks of a model file. Each
 * reader gives model_read_block a keyword handler that is called with the keyword still unread. A
 * handler that knows the keyword takes it with Text_word_get, reads its value and returns 1. A
 * handler returns 0 for a keyword it does not match or a value that fails. Writers print "keyword
 * {", one setting per line and "}", in an order that the readers read back to the same state;
 * primitive reading tries a float-value table, then value-less switch keywords, then an indexed
 * table of readers.
 */
#include "files/primitive_blocks.h"

#include "files/block_read.h"
#include "model/compound_param.h"
#include "model/material.h"
#include "model/name_table.h"
#include "model/node.h"
#include "model/primitive.h"
#include "model/start_tables.h"
#include "model/value_line.h"
#include "report/report.h"
#include "runtime/decimal.h"
#include "runtime/point_list.h"
#include "runtime/primitive.h"
#include "runtime/text_reader.h"
#include "runtime/tube.h"

#include <cstring>
#include <string>

namespace {

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Writes the bare keyword only when on is nonzero; the matching reader keywords take no value, so
// their presence alone sets the flag.
void write_flag(FILE* f, const char* keyword, int on)
{
    if (on)
        std::fprintf(f, "%s\n", keyword);
}

// ------------------------------------------------------------------ Transform

int transform_keyword(SD_Transform* t, const char* keyword)
{
    // Each keyword is followed by three values read into the matching vector; any other keyword
    // gives 0 and is left to model_read_block.
    SD_FVec3* triple = same(keyword, "Scale")         ? &t->scale
                       : same(keyword, "Rotation")    ? &t->rotate
                       : same(keyword, "Translation") ? &t->translate
                                                      : nullptr;
    if (!triple)
        return 0;
    Text_word_get();
    model_read_fvec3(triple);
    return 1;
}

// ------------------------------------------------------------ Bounding_Volume

int bvol_keyword(SD_BoundingVolume* b, const char* keyword)
{
    // Shape codes 1 box, 2 cylinder, 3 sphere; model_write_bvol's shapes array is indexed by the
    // same codes, so the two tables must stay in step.
    struct Shape {
        const char* keyword;
        uint8_t shape;
    } static const shapes[] = {{"Bounding_Sphere", 3}, {"Bounding_Cylinder", 2}, {"Bounding_Box", 1}};
    for (const Shape& s : shapes)
        if (same(keyword, s.keyword)) {
            Text_word_get();
            b->shape = s.shape;
            return 1;
        }
    // Not static, unlike the shape table, because the entries hold addresses inside this b; only
    // element [0] of each array is read.
    struct Value {
        const char* keyword;
        FValue* value;
    } const values[] = {
        {"Sph_Radius", &b->sph_radius[0]}, {"Cyl_Radius", &b->cyl_radius[0]}, {"Cyl_Height", &b->cyl_height[0]},
        {"Box_X", &b->box[0].x},           {"Box_Y", &b->box[0].y},           {"Box_Z", &b->box[0].z},
    };
    for (const Value& v : values)
        if (same(keyword, v.keyword)) {
            Text_word_get();
            model_read_fvalue(v.value);
            return 1;
        }
    struct Flag {
        const char* keyword;
        uint8_t* flag;
    } const flags[] = {{"Auto_Size", &b->auto_size}, {"Separator", &b->separator}, {"Subtree", &b->subtree}};
    for (const Flag& fl : flags)
        if (same(keyword, fl.keyword)) {
            Text_word_get();
            *fl.flag = static_cast<uint8_t>(Text_bool_get());
            return 1;
        }
    // The nested block is read whole; the handler fails if that read fails or if the volume does
    // not take the transform.
    if (same(keyword, "Transform")) {
        Text_word_get();
        SD_Transform* t = model_read_transform();
        return t && SD_bvol_set_transform(b, t);
    }
    return 0;
}

// ------------------------------------------------------------------ Primitive

// The name the colour table gives to the primitive's colour entry; empty
// when the entry is none of the table's.
std::string color_entry_name(const SD_Primitive* p)
{
    // Linear search comparing entry pointers; the first named entry equal to the primitive's entry
    // wins, and a missing table or entry gives an empty name.
    const SD_NameTable* table = SD_color_table();
    if (!table || !p->color_entry)
        return std::string();
    for (int32_t i = 0; i < table->count; ++i)
        if (table->names[i] && table->values[i] == p->color_entry)
            return table->names[i];
    return std::string();
}

// Bits are tested in this order, so with UVW and LINEAR both set "TG_UVW" is written; with none of
// the three set the word is "TG_NONE".
const char* texture_mode_word(uint16_t mode)
{
    if (mode & SD_TEX_UVW)
        return "TG_UVW";
    if (mode & SD_TEX_SPHEREMAP)
        return "TG_SPHEREMAP";
    if (mode & SD_TEX_LINEAR)
        return "TG_LINEAR";
    return "TG_NONE";
}

// Mode 0 writes nothing; 1 and any code not listed are written as Texture_Animate. Code 2 read as
// "Texture_World" comes back as "Texture_Wave".
const char* texture_animation_word(int mode)
{
    switch (mode) {
    case 0: return nullptr;
    case 2: return "Texture_Wave";
    case 3: return "Texture_Stereo";
    case 4: return "Texture_Subworld";
    case 5: return "Texture_Select_Frame";
    case 6: return "Texture_Movie";
    default: return "Texture_Animate";
    }
}

// Float value lines of the primitive by keyword, the reader's aliases included.
FValue* primitive_fvalue(SD_Primitive* p, const char* keyword)
{
    // The U and V spellings point at the same fields as S and T, so either may appear in a file;
    // the writer only uses S and T. Rebuilt per call because it holds addresses in p.
    struct Entry {
        const char* keyword;
        FValue* value;
    } const entries[] = {
        {"TorusMinor", &p->torus_minor[0]},
        {"Resolution", &p->resolution[0]},
        {"Texture_ScaleS", &p->texture_scale_s[0]},
        {"Texture_ScaleU", &p->texture_scale_s[0]},
        {"Texture_ScaleT", &p->texture_scale_t[0]},
        {"Texture_ScaleV", &p->texture_scale_t[0]},
        {"Texture_ShiftS", &p->texture_shift_s[0]},
        {"Texture_ShiftU", &p->texture_shift_s[0]},
        {"Texture_ShiftT", &p->texture_shift_t[0]},
        {"Texture_ShiftV", &p->texture_shift_t[0]},
        {"Texture_Speed", &p->texture_speed[0]},
        {"Alpha", &p->alpha[0]},
        {"Color_Select", &p->color_select[0]},
        {"Attractor_Center", &p->attractor_center[0]},
        {"Attractor_Strength", &p->attractor_strength[0]},
    };
    for (const Entry& e : entries)
        if (same(keyword, e.keyword))
            return e.value;
    return nullptr;
}

// Keywords that only set something: a flag, a bit of the texture mode word
// or the texture animation mode.
bool primitive_switch(SD_Primitive* p, const char* keyword)
{
    // These keywords can only set a flag to 1; a flag whose keyword is absent keeps the value it
    // had before the block was read.
    struct Byte {
        const char* keyword;
        uint8_t* flag;
    } const bytes[] = {
        {"Texture_Reset", &p->texture_reset},
        {"NewAlphaDef", &p->new_alpha_def},
        {"Simple_Triangulation", &p->simple_triangulation},
    };
    for (const Byte& b : bytes)
        if (same(keyword, b.keyword)) {
            *b.flag = 1;
            return true;
        }
    struct Bits {
        const char* keyword;
        uint16_t bits;
    } static const mode_bits[] = {{"Texture_VGeneric", SD_TEX_VGENERIC}, {"Texture_MipMap", SD_TEX_MIPMAP}};
    for (const Bits& b : mode_bits)
        if (same(keyword, b.keyword)) {
            p->texture_mode |= b.bits;
            return true;
        }
    struct Animation {
        const char* keyword;
        uint8_t mode;
    } static const animations[] = {
        {"Texture_Animate", 1}, {"Texture_Wave", 2},         {"Texture_World", 2}, {"Texture_Stereo", 3},
        {"Texture_Subworld", 4}, {"Texture_Select_Frame", 5}, {"Texture_Movie", 6},
    };
    // A later animation keyword replaces the mode, but the stereo bit set by Texture_Stereo is
    // never cleared here.
    for (const Animation& a : animations)
        if (same(keyword, a.keyword)) {
            p->texture_animation = a.mode;
            if (a.mode == 3)
                p->texture_mode |= SD_TEX_STEREO;
            return true;
        }
    struct Profile {
        const char* keyword;
        int16_t flag;
    } static const profiles[] = {
        {"Flat", SD_PROFILE_FLAT}, {"ApplyProfil", SD_PROFILE_APPLY}, {"ApplyProfil3D", SD_PROFILE_APPLY_3D}};
    for (const Profile& pr : profiles)
        if (same(keyword, pr.keyword)) {
            p->profile_flags |= pr.flag;
            return true;
        }
    if (same(keyword, "Texture_Alpha")) {
        p->texture_alpha = 1;
        p->texture_mode |= SD_TEX_ALPHA;
        return true;
    }
    // The conditional picks which flag is assigned, so the two keywords share one branch.
    if (same(keyword, "Use_GFXColor") || same(keyword, "Anim_GFXColor")) {
        (same(keyword, "Use_GFXColor") ? p->use_gfx_color : p->anim_gfx_color) = 1;
        return true;
    }
    return false;
}

// A known word replaces the whole mode word, clearing bits such as Texture_Alpha or Texture_MipMap
// set earlier in the block; an unknown word changes nothing. Either way the line succeeds.
int read_texture_mode(SD_Primitive* p)
{
    const std::string word = Text_word_get();
    struct Mode {
        const char* word;
        uint16_t bits;
    } static const modes[] = {
        {"TG_UVW", SD_TEX_UVW}, {"TG_SPHEREMAP", SD_TEX_SPHEREMAP}, {"TG_LINEAR", SD_TEX_LINEAR}, {"TG_NONE", 0x10}};
    for (const Mode& m : modes)
        if (word == m.word)
            p->texture_mode = m.bits;
    return 1;
}

// The two single-character reads take the braces around the point list. The old spline is freed
// only after the new one is read, and 0 comes only from a failed allocation.
int read_color_spline(SD_Primitive* p)
{
    Curve3* curve = Curve3_new();
    if (!curve)
        return 0;
    Text_char_get(); // {
    Curve3_points_read(curve);
    Text_char_get(); // }
    Curve3_free(p->color_spline);
    p->color_spline = curve;
    return 1;
}

// A failed material read keeps the old material and fails the line.
int read_material(SD_Primitive* p)
{
    SD_Material* m = SD_material_read();
    if (!m)
        return 0;
    SD_material_free(p->material);
    p->material = m;
    return 1;
}

// The points read are installed into the profile and its rest copy, then the point buffers are
// sized for them; either step failing fails the line.
int read_profile(SD_Primitive* p)
{
    if (!Points_install_with_rest(Points_read(true), &p->profile, &p->profile_rest))
        return 0;
    return SD_primitive_alloc_point_buffers(p);
}

// Only the value of the line is kept.
void read_radius(SD_Primitive* p)
{
    // A temporary value line is built from the current radius, filled from the file and freed;
    // only its value survives, so anything else on the line is dropped.
    FValue v = SD_fvalue_default(p->radius, -1e30f, 1e30f);
    SD_fvalue_attach(&v, &v, 0);
    model_read_fvalue(&v);
    p->radius = v.value;
    SD_fvalue_free(&v);
}

int read_texture(SD_Primitive* p)
{
    // The limit is strict: a name must leave room in the field, so its length must be below
    // SD_PRIMITIVE_FILE_SIZE. Texture sets both name and file, and a later Texture_File line can
    // still change the file alone.
    const std::string text = model_read_name();
    // Both or neither: a name too long for its field changes nothing.
    if (text.size() < SD_PRIMITIVE_FILE_SIZE) {
        SD_primitive_set_texture_name(p, text.c_str());
        SD_primitive_set_texture_file(p, text.c_str());
    }
    return 1;
}

int read_transform(SD_Primitive* p)
{
    SD_Transform* t = model_read_transform();
    return t && SD_primitive_set_transform(p, t);
}

// The value stays as written (the file reads back the same); what the
// shapes and rings build with is said here, where the line is known.
void tell_clamped(const char* keyword, double value, double limit, int line)
{
    // Only reports; for example, with a limit of 10 a value of 12 prints "Line N: Points 12 is
    // more than 10, built with 10 !!!" and 12 stays stored.
    if (value > limit)
        Report_err("Line %d: %s %g is more than %g, built with %g !!!\n", line, keyword, value, limit, limit);
}

int read_points(SD_Primitive* p)
{
    // The line is taken before the value is read, so the report names the line the value starts
    // on.
    const int line = Text_line_number();
    model_read_ivalue(&p->points[0]);
    tell_clamped("Points", p->points[0].value, TUBE_RING_MAX, line);
    return 1;
}

int primitive_keyword(SD_Primitive* p, const char* keyword)
{
    // Order matters: a keyword in the float table never reaches the switches or the reader table,
    // and Radius is handled by the reader table with its own value-only read.
    if (FValue* v = primitive_fvalue(p, keyword)) {
        const int line = Text_line_number();
        Text_word_get();
        model_read_fvalue(v);
        // Compared by address rather than by name; of these keywords only Resolution is checked
        // against PRIM_RES_MAX.
        if (v == &p->resolution[0])
            tell_clamped("Resolution", v->value, PRIM_RES_MAX, line);
        return 1;
    }
    if (primitive_switch(p, keyword)) {
        Text_word_get();
        return 1;
    }
    // Texts too long for their field leave the field as it was.
    typedef int (*Reader)(SD_Primitive* p);
    struct Entry {
        const char* keyword;
        Reader read;
    } static const entries[] = {
        {"Type", [](SD_Primitive* q) { return SD_primitive_set_type(q, model_read_string().c_str()), 1; }},
        {"Points", read_points},
        {"Separator", [](SD_Primitive* q) { return q->separator = static_cast<uint8_t>(Text_bool_get()), 1; }},
        {"Deformable", [](SD_Primitive* q) { return q->deformable = static_cast<uint8_t>(Text_bool_get()), 1; }},
        {"Use_Color_Spline",
         [](SD_Primitive* q) { return q->use_color_spline = static_cast<int16_t>(Text_bool_get()), 1; }},
        {"Displace", [](SD_Primitive* q) { return model_read_parameter(&q->displace); }},
        {"Color", [](SD_Primitive* q) { return SD_primitive_set_color(q, model_read_name().c_str()), 1; }},
        {"AssocColor", [](SD_Primitive* q) { return SD_primitive_assoc_color(q, model_read_string().c_str()), 1; }},
        {"Texture_Frames", [](SD_Primitive* q) { return SD_primitive_set_texture_frames(q, Text_int_get()), 1; }},
        {"Texture_FrameOffset",
         [](SD_Primitive* q) { return SD_primitive_set_texture_frame_offset(q, Text_int_get()), 1; }},
        {"Texture", read_texture},
        {"Texture_File",
         [](SD_Primitive* q) { return SD_primitive_set_texture_file(q, model_read_name().c_str()), 1; }},
        {"Texture_Mode", read_texture_mode},
        {"Texture_Handler", [](SD_Primitive* q) { return q->texture_handler = static_cast<int16_t>(Text_int_get()), 1; }},
        {"Attractor_Mode", [](SD_Primitive* q) { return q->attractor_mode = static_cast<int16_t>(Text_int_get()), 1; }},
        {"Attractor_Hot_Spot", [](SD_Primitive* q) { return model_read_fvec3_saved(&q->attractor_hot_spot[0]), 1; }},
        {"Transform", read_transform},
        {"Color_Spline", read_color_spline},
        {"GFXColor", read_material},
        {"Profil", read_profile},
        {"Radius", [](SD_Primitive* q) { return read_radius(q), 1; }},
    };
    // The index is built once, on the first call, from the static entries; later calls only look
    // the keyword up.
    static NameIndex index = model_keyword_index(entries);
    const Entry* e = model_keyword_entry(&index, entries, keyword);
    if (!e)
        return 0;
    Text_word_get();
    // The reader's result is the line's result; the lambdas written with a comma return 1 whatever
    // their setter did.
    return e->read(p);
}

// The prefix is written as given, padding included, then the name through model_write_name.
void write_name_line(FILE* f, const char* written, const char* name)
{
    std::fputs(written, f);
    model_write_name(f, name);
    std::fputc('\n', f);
}

// A hot spot at the origin counts as unset and is not written.
bool hot_spot_set(const SD_FVec3& v) { return v.x.value != 0 || v.y.value != 0 || v.z.value != 0; }

} // namespace

// ---------------------------------------------------------------- Transform

int model_write_transform(const SD_Transform* t, FILE* f, const char* keyword)
{
    // A null transform gives 0, and both block writers below pass that on, so a volume or
    // primitive without a transform fails to write.
    if (!t || !f)
        return 0;
    std::fprintf(f, "%s {\n", keyword);
    model_write_fvec3("Scale", &t->scale, f);
    model_write_fvec3("Rotation", &t->rotate, f);
    model_write_fvec3("Translation", &t->translate, f);
    std::fprintf(f, "}\n");
    return 1;
}

SD_Transform* model_read_transform()
{
    // The update runs only after every keyword is in, so it works from the final scale, rotation
    // and translation; a failed block frees the transform and returns null.
    SD_Transform* t = SD_transform_pair_new();
    if (!t)
        return nullptr;
    if (!model_read_block(t, transform_keyword)) {
        SD_transform_free(t);
        return nullptr;
    }
    SD_transform_update(t);
    return t;
}

// ----------------------------------------------------------- Bounding_Volume

int model_write_bvol(const SD_BoundingVolume* b, FILE* f, const char* keyword)
{
    if (!b || !f)
        return 0;
    static const char* const shapes[] = {nullptr, "Bounding_Box", "Bounding_Cylinder", "Bounding_Sphere"};
    // A shape outside 1..3 writes no block at all and still counts as success.
    if (b->shape == 0 || b->shape > 3)
        return 1;
    std::fprintf(f, "%s {\n", keyword);
    std::fprintf(f, "%s\n", shapes[b->shape]);
    model_write_fvalue("Sph_Radius", &b->sph_radius[0], f);
    model_write_fvalue("Cyl_Radius", &b->cyl_radius[0], f);
    model_write_fvalue("Cyl_Height", &b->cyl_height[0], f);
    model_write_fvalue("Box_X", &b->box[0].x, f);
    model_write_fvalue("Box_Y", &b->box[0].y, f);
    model_write_fvalue("Box_Z", &b->box[0].z, f);
    // The three booleans are always written, even when false.
    std::fprintf(f, "Auto_Size %s\n", model_truth(b->auto_size));
    std::fprintf(f, "Separator %s\n", model_truth(b->separator));
    std::fprintf(f, "Subtree   %s\n", model_truth(b->subtree));
    if (!model_write_transform(b->transform, f, "Transform"))
        return 0;
    std::fprintf(f, "}\n");
    return 1;
}

int model_read_bvol(SD_BoundingVolume* b)
{
    return b ? model_read_block(b, bvol_keyword) : 0;
}

// ----------------------------------------------------------------- Primitive

int model_write_primitive(const SD_Primitive* p, FILE* f, const char* keyword)
{
    if (!p || !f)
        return 0;
    std::fprintf(f, "%s {\n", keyword);
    std::fprintf(f, "Type \"%s\"\n", p->kind_name);
    std::fprintf(f, "Points     %d\n", p->points[0].value);
    std::fprintf(f, "Separator  %s\n", model_truth(p->separator));
    std::fprintf(f, "Deformable %s\n", model_truth(p->deformable));
    model_write_fvalue("TorusMinor ", &p->torus_minor[0], f);
    // Only the value is written, as decimal text, not through model_write_fvalue; Attractor_Center
    // below is written the same way.
    std::fprintf(f, "Resolution %s\n", decimal_float_text(p->resolution[0].value).text);
    model_write_parameter("Displace ", &p->displace, f);
    if (p->color_name[0])
        write_name_line(f, "Color   ", p->color_name);
    // AssocColor is written only when the colour table still names the primitive's entry.
    const std::string entry = color_entry_name(p);
    if (!entry.empty())
        std::fprintf(f, "AssocColor \"%s\"\n", entry.c_str());
    write_flag(f, "Texture_Reset", p->texture_reset);
    // The frame offset is written only together with a positive frame count.
    if (p->texture_frames > 0) {
        std::fprintf(f, "Texture_Frames %d\n", p->texture_frames);
        std::fprintf(f, "Texture_FrameOffset %d\n", p->texture_frame_offset);
    }
    if (p->texture_name[0])
        write_name_line(f, "Texture ", p->texture_name);
    // Texture_File is always written, as "Default" when the field is empty.
    write_name_line(f, "Texture_File ", p->texture_file[0] ? p->texture_file : "Default");
    // Texture_Mode comes before Texture_Alpha, Texture_VGeneric and Texture_MipMap because reading
    // it replaces the whole mode word; the later flags then set their bits again.
    std::fprintf(f, "Texture_Mode %s\n", texture_mode_word(p->texture_mode));
    write_flag(f, "Texture_Alpha", p->texture_mode & SD_TEX_ALPHA);
    if (p->texture_handler)
        std::fprintf(f, "Texture_Handler %d\n", p->texture_handler);
    write_flag(f, "Texture_VGeneric", p->texture_mode & SD_TEX_VGENERIC);
    write_flag(f, "Texture_MipMap", p->texture_mode & SD_TEX_MIPMAP);
    if (const char* word = texture_animation_word(p->texture_animation))
        std::fprintf(f, "%s\n", word);
    model_write_fvalue("Texture_ScaleS ", &p->texture_scale_s[0], f);
    model_write_fvalue("Texture_ScaleT ", &p->texture_scale_t[0], f);
    model_write_fvalue("Texture_ShiftS ", &p->texture_shift_s[0], f);
    model_write_fvalue("Texture_ShiftT ", &p->texture_shift_t[0], f);
    model_write_fvalue("Texture_Speed  ", &p->texture_speed[0], f);
    model_write_fvalue("Alpha        ", &p->alpha[0], f);
    model_write_fvalue("Color_Select ", &p->color_select[0], f);
    std::fprintf(f, "Attractor_Center   %s\n", decimal_float_text(p->attractor_center[0].value).text);
    model_write_fvalue("Attractor_Strength", &p->attractor_strength[0], f);
    std::fprintf(f, "Attractor_Mode     %d\n", p->attractor_mode);
    if (hot_spot_set(p->attractor_hot_spot[0]))
        model_write_fvec3("Attractor_Hot_Spot", &p->attractor_hot_spot[0], f);
    if (!model_write_transform(p->transform, f, "Transform"))
        return 0;
    write_flag(f, "Use_GFXColor", p->use_gfx_color);
    write_flag(f, "Anim_GFXColor", p->anim_gfx_color);
    write_flag(f, "NewAlphaDef", p->new_alpha_def);
    if (p->color_spline) {
        // The braces match the two single-character reads in read_color_spline.
        std::fprintf(f, "Color_Spline {");
        Curve3_points_write(p->color_spline, f);
        std::fprintf(f, "}\n");
    }
    std::fprintf(f, "Use_Color_Spline %s\n", model_truth(p->use_color_spline));
    if (p->material)
        SD_material_write(p->material, f, "GFXColor");
    write_flag(f, "Simple_Triangulation", p->simple_triangulation);
    write_flag(f, "Flat", p->profile_flags & SD_PROFILE_FLAT);
    write_flag(f, "ApplyProfil", p->profile_flags & SD_PROFILE_APPLY);
    write_flag(f, "ApplyProfil3D", p->profile_flags & SD_PROFILE_APPLY_3D);
    // The profile is written only for "Tube" and "Area"; other kinds drop any profile they hold.
    if ((same(p->kind_name, "Tube") || same(p->kind_name, "Area")) && !Points_write(p->profile, "Profil", f))
        return 0;
    std::fprintf(f, "}\n");
    return 1;
}

// Starts from an "Undefined" primitive with the two flags cleared, so a file that omits them
// leaves them off. After the block, ApplyProfil with a profile of 8 points sets Points to 8,
// whatever the file said. Without NewAlphaDef the alpha is taken from the material and the flag is
// set, so the next write carries NewAlphaDef and a reread keeps the Alpha line.
SD_Primitive* model_read_primitive_block()
{
    SD_Primitive* p = SD_primitive_new("Undefined");
    if (!p)
        return nullptr;
    p->simple_triangulation = 0;
    p->new_alpha_def = 0;
    if (!model_read_block(p, primitive_keyword)) {
        SD_primitive_free(p);
        return nullptr;
    }
    if ((p->profile_flags & SD_PROFILE_APPLY) && p->profile)
        p->points[0].value = p->profile->count;
    if (!p->new_alpha_def) {
        // Files from before NewAlphaDef kept the alpha in the material.
        p->alpha[0].value = SD_material_alpha(p->material);
        p->new_alpha_def = 1;
    }
    return p;
}
