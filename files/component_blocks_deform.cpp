// The FFD, HyperPatch and World blocks: formula fields and lattices.
#include "files/component_block_io.h"
#include "files/component_blocks.h"
#include "model/deform_records.h"
#include "model/value_line.h"
#include "runtime/formula3d.h"
#include "runtime/point_list.h"

#include <cstring>

using namespace component_io;

namespace {

// Writes nothing when the slot has no formula or its text is empty. Reading such a block leaves
// that slot untouched.
void write_formula(const char* keyword, const SF3D_func* func, FILE* f)
{
    if (func && func->text && func->text[0])
        std::fprintf(f, "%s \"%s\"\n", keyword, func->text);
}

// The X, Y and Z lines go out in that order, and each one is optional on its own.
void write_formulas(const SD_FormulaField& field, FILE* f)
{
    write_formula("Func_X", field.func_x, f);
    write_formula("Func_Y", field.func_y, f);
    write_formula("Func_Z", field.func_z, f);
}

// The caller's text carries its own padding, so "Bezier        " lines up with the other flag
// lines. The value is spelled by model_truth.
void write_flag(const char* written, int value, FILE* f)
{
    std::fprintf(f, "%s%s\n", written, model_truth(value));
}

// The keywords a formula field shares with the FFD block: 1 read, 0 failed,
// -1 not one of them.
int read_field_keyword(SD_FormulaField* field, const char* keyword)
{
    // The slot is chosen by exact keyword match. A null slot means the keyword is none of the
    // three formula keywords.
    SF3D_func** slot = std::strcmp(keyword, "Func_X") == 0   ? &field->func_x
                       : std::strcmp(keyword, "Func_Y") == 0 ? &field->func_y
                       : std::strcmp(keyword, "Func_Z") == 0 ? &field->func_z
                                                             : nullptr;
    if (slot) {
        // The keyword is taken only once it is known to be one of ours, so a -1 return leaves the
        // tokenizer untouched for the caller's own checks.
        take_keyword();
        // A formula that does not parse leaves the field without one.
        SF3D_func* func = model_read_formula3d();
        // The old formula is freed before the new one is stored. A text that fails to parse leaves
        // a null slot, and the line still counts as read.
        SF3D_func_free(*slot);
        *slot = func;
        return 1;
    }
    // Bezier belongs to the field, so both FFD and the World sub-blocks accept it.
    if (read_truth<int16_t>(keyword, {{"Bezier", &field->bezier}}))
        return 1;
    // The point list's own 1 or 0 becomes the line's result.
    if (take(keyword, "Patch_Points"))
        return read_point_list(&field->patch);
    return -1;
}

// Folds -1 (not a field keyword) into 0. Inside a Light or Gravitation block, an FFD-only keyword
// such as Deform_Points is therefore unknown and fails the block.
int read_world_field_keyword(SD_FormulaField* field, const char* keyword)
{
    return read_field_keyword(field, keyword) == 1;
}

// Writes a nested "<keyword> {" block. The closing "}" is written even when the patch points fail,
// and only their result is returned.
int write_world_field(const char* keyword, const SD_FormulaField& field, FILE* f)
{
    std::fprintf(f, "%s {\n", keyword);
    write_formulas(field, f);
    write_flag("Bezier        ", field.bezier, f);
    int ok = Points_write(field.patch, "Patch_Points", f);
    std::fputs("}\n", f);
    return ok;
}

} // namespace

// ---------------------------------------------------------------- FFD

int model_write_ffd(SD_FFD* r, FILE* f)
{
    // Attractor is the field's flag2 and Bezier is the field's own flag. Only Deform_Points and
    // Separator live on the FFD record itself.
    write_block_open("FFD", f);
    write_formulas(r->field, f);
    write_flag("Deform_Points ", r->deform_points, f);
    write_flag("Bezier        ", r->field.bezier, f);
    write_flag("Attractor     ", r->field.flag2, f);
    write_flag("Separator     ", r->separator, f);
    int ok = Points_write(r->field.patch, "Patch_Points", f);
    write_block_close(f);
    return ok;
}

int model_read_ffd_keyword(SD_FFD* r, const char* keyword)
{
    // The shared field keywords are tried first. A 0 from them (a failed line) is returned as is,
    // and only -1 falls through to the FFD's own flags.
    int read = read_field_keyword(&r->field, keyword);
    if (read >= 0)
        return read;
    return read_truth<int16_t>(keyword, {{"Deform_Points", &r->deform_points},
                                         {"Attractor", &r->field.flag2},
                                         {"Separator", &r->separator}});
}

SD_FFD* model_read_ffd_block()
{
    // The null second name means the block has no other keyword, unlike Camera's "Kamera".
    return read_block<SD_FFD, model_read_ffd_keyword>("FFD", nullptr, SD_ffd_new, SD_ffd_free);
}

// ---------------------------------------------------------------- HyperPatch

int model_write_hpatch(SD_HyperPatch* r, FILE* f)
{
    write_block_open("HyperPatch", f);
    // Only the first Basis element is written and read.
    std::fprintf(f, "Basis         %d\n", r->basis[0].value);
    write_flag("Deform_Points ", r->deform_points, f);
    write_flag("Separator     ", r->separator, f);
    int ok = Points_write(r->lattice, "Patch_Points", f);
    write_block_close(f);
    return ok;
}

int model_read_hpatch_keyword(SD_HyperPatch* r, const char* keyword)
{
    if (take(keyword, "Basis")) {
        r->basis[0].value = Text_int_get();
        return 1;
    }
    if (read_truth<int16_t>(keyword, {{"Deform_Points", &r->deform_points}, {"Separator", &r->separator}}))
        return 1;
    if (take(keyword, "Patch_Points")) {
        // The list is read into a fresh object first, so a failed read leaves the record's lattice
        // as it was.
        PointList* list = Points_read(true);
        if (!list)
            return 0;
        // The offsets follow the lattice: one per point, all cleared.
        if (!SD_hpatch_put_lattice(r, list)) {
            // The record takes the list only when SD_hpatch_put_lattice succeeds. Otherwise it is
            // freed here.
            Points_free(list);
            return 0;
        }
        return 1;
    }
    return 0;
}

SD_HyperPatch* model_read_hpatch_block()
{
    return read_block<SD_HyperPatch, model_read_hpatch_keyword>("HyperPatch", nullptr, SD_hpatch_new,
                                                                SD_hpatch_free);
}

// ---------------------------------------------------------------- World

int model_write_world(SD_World* r, FILE* f)
{
    write_block_open("World", f);
    // The &= goes on after a failure, so every list is still written and the block closed. One
    // failed list makes the result 0.
    int ok = write_world_field("Light", r->light, f);
    ok &= write_world_field("Gravitation", r->gravitation, f);
    ok &= Points_write(r->light_scale.points, "Light_Scale", f);
    ok &= Points_write(r->gravi_scale.points, "Gravi_Scale", f);
    write_block_close(f);
    return ok;
}

int model_read_world_keyword(SD_World* r, const char* keyword)
{
    // Light and Gravitation open nested blocks of their own rather than single lines.
    SD_FormulaField* field = std::strcmp(keyword, "Light") == 0         ? &r->light
                             : std::strcmp(keyword, "Gravitation") == 0 ? &r->gravitation
                                                                        : nullptr;
    if (field) {
        take_keyword();
        return model_read_block(field, read_world_field_keyword);
    }
    // "> 0" turns both a failed curve (0) and an unknown keyword (-1) into 0.
    return read_curve(keyword, {{"Light_Scale", &r->light_scale}, {"Gravi_Scale", &r->gravi_scale}}) > 0;
}

SD_World* model_read_world_block()
{
    return read_block<SD_World, model_read_world_keyword>("World", nullptr, SD_world_new, SD_world_free);
}
