// The ScriptObject and Camera blocks.
#include "files/component_block_io.h"
#include "files/component_blocks.h"
#include "model/camera_record.h"
#include "model/light.h"
#include "model/node.h"
#include "model/script_compile.h"
#include "model/script_record.h"
#include "model/script_value.h"
#include "model/value_line.h"
#include "runtime/decimal.h"
#include "runtime/memory.h"

#include <cstdlib>
#include <cstring>

using namespace component_io;

namespace {

const ValueLine kScriptNumber[] = {{"Number", LINE_FVALUE, offsetof(SD_Script, number)}};

// More than four trailing line breaks shrink to three.
void trim_source(char* text)
{
    // Example: "a" plus five line breaks has n = 6 and breaks = 5, so text[4] is cut, leaving "a"
    // and three breaks. Four breaks are left alone. The breaks < n guard stops at the start of a
    // text made only of breaks.
    size_t n = std::strlen(text);
    size_t breaks = 0;
    while (breaks < n && text[n - 1 - breaks] == '\n')
        ++breaks;
    if (breaks >= 5)
        text[n - breaks + 3] = '\0';
}

int write_parameters(const SD_Script* r, FILE* f)
{
    // With a program environment, its parameter table is written.
    if (r->env && r->env->parameters)
        return SD_valueblock_write(r->env->parameters, "Parameter", f);
    // No program yet: the block stands empty.
    SD_ValueTable* empty = SD_valuetable_new();
    // If the empty table cannot be made, nothing is written and 0 is returned.
    const int ok = empty ? SD_valueblock_write(empty, "Parameter", f) : 0;
    SD_valuetable_free(empty);
    return ok;
}

// The Camera's lines written as plain numbers, three or one.
void write_vector(const char* written, const SD_FVec3& v, FILE* f)
{
    // Each component goes through decimal_float_text, and its text is used straight away inside
    // the call.
    std::fprintf(f, "%s%s, %s, %s\n", written, decimal_float_text(v.x.value).text, decimal_float_text(v.y.value).text,
                 decimal_float_text(v.z.value).text);
}

void read_vector(SD_FVec3& v)
{
    // X, Y and Z are read in order as items of one line.
    v.x.value = Text_float_finite_item_get(v.x.value);
    v.y.value = Text_float_finite_item_get(v.y.value);
    v.z.value = Text_float_finite_item_get(v.z.value);
}

// Pairs the written text with a byte offset into SD_Camera. Every offset must name an SD_FVec3
// field, because camera_vector casts to that type.
struct CameraVector {
    const char* written;
    size_t offset;
};

const CameraVector kCameraVectors[] = {
    {"Translation ", offsetof(SD_Camera, translation)},
    {"View_Vector ", offsetof(SD_Camera, view_vector)},
    {"Foot_Vector ", offsetof(SD_Camera, foot_vector)},
    {"View_Point  ", offsetof(SD_Camera, view_point)},
};

SD_FVec3& camera_vector(SD_Camera* r, const CameraVector& v)
{
    return *reinterpret_cast<SD_FVec3*>(reinterpret_cast<char*>(r) + v.offset);
}

const ValueLine kCameraNumbers[] = {
    {"OccularDistance ", LINE_FVALUE, offsetof(SD_Camera, occular_distance)},
    {"EyePlane        ", LINE_FVALUE, offsetof(SD_Camera, eye_plane)},
    {"PlaneOrigin     ", LINE_FVALUE, offsetof(SD_Camera, plane_origin)},
};

const ValueLine kCameraShift[] = {
    {"Shift_Right", LINE_FVALUE, offsetof(SD_Camera, shift_right)},
    {"Shift_Up", LINE_FVALUE, offsetof(SD_Camera, shift_up)},
};

const ValueLine kCameraSlices[] = {
    {"Slice_Number ", LINE_FVALUE, offsetof(SD_Camera, slice_number)},
    {"Slice_ShiftX ", LINE_FVALUE, offsetof(SD_Camera, slice_shift_x)},
    {"Slice_ShiftY ", LINE_FVALUE, offsetof(SD_Camera, slice_shift_y)},
    {"Slice_ShiftZ ", LINE_FVALUE, offsetof(SD_Camera, slice_shift_z)},
    {"Slice_Space ", LINE_FVALUE, offsetof(SD_Camera, slice_space)},
    {"Slice_Size ", LINE_RANGE, offsetof(SD_Camera, slice_size)},
};

void camera_finish(SD_Camera* r)
{
    // Runs only after a whole block has been read, so the realignment sees every line.
    if (SD_camera_align_flag())
        SD_camera_realign(r);
}

} // namespace

// ---------------------------------------------------------------- ScriptObject

int model_write_script(SD_Script* r, FILE* f)
{
    write_block_open("ScriptObject", f);
    write_value_lines(r, kScriptNumber, f);
    if (r->text && r->text[0]) {
        // The trim changes the record's own text, not just what is written.
        trim_source(r->text);
        std::fputs("Text \"", f);
        model_write_escaped(f, r->text);
        std::fputs("\"\n", f);
    }
    // The Parameter block's result is not checked, so the writer always returns 1.
    write_parameters(r, f);
    write_block_close(f);
    return 1;
}

int model_read_script_keyword(SD_Script* r, const char* keyword)
{
    int read = read_value_line(r, kScriptNumber, keyword);
    if (read >= 0)
        return read;
    if (take(keyword, "Text")) {
        // Escapes are undone before the source is stored, so that the empty
        // last line it must end with is looked for in the real text: a
        // source read back from a save stays the one that was saved.
        char* text = Text_quoted_get();
        if (text)
            model_unescape(text);
        // ok is 0 when the quoted text cannot be read or SD_script_set_source rejects it. The
        // buffer is freed either way.
        const int ok = text && SD_script_set_source(r, text);
        std::free(text);
        return ok;
    }
    if (take(keyword, "Parameter")) {
        // A Parameter line needs the program environment. Without it the block fails.
        if (!r->env)
            return 0;
        // The old table is freed before reading, so a failed read leaves parameters null and fails
        // the block.
        SD_valuetable_free(r->env->parameters);
        r->env->parameters = SD_valueblock_read();
        return r->env->parameters != nullptr;
    }
    if (take(keyword, "Children")) {
        // Older files kept the children here too; the Struct's list holds them.
        SD_NameList* list = model_read_namelist();
        // The list is read only to get past it and is then freed at once. Only whether it could be
        // read matters.
        SD_namelist_free(list);
        return list != nullptr;
    }
    return 0;
}

SD_Script* model_read_script_block()
{
    return read_block<SD_Script, model_read_script_keyword>("ScriptObject", nullptr, SD_script_new,
                                                            SD_script_free);
}

// ---------------------------------------------------------------- Camera

int model_write_camera(SD_Camera* r, FILE* f)
{
    write_block_open("Camera", f);
    // All four vectors are always written, as three plain numbers each.
    for (const CameraVector& v : kCameraVectors)
        write_vector(v.written, camera_vector(r, v), f);
    write_number("Zoom  ", r->zoom[0].value, f);
    // Shift lines are written only when non-zero, and reading leaves absent shifts as they were.
    for (const ValueLine& line : kCameraShift)
        if (fvalue_of(r, line)->value != 0)
            write_value_line(r, line, f);
    // Near and Far go out for other readers; this one does not take them.
    write_number("Near ", r->near[0].value, f);
    write_number("Far  ", r->far[0].value, f);
    write_numbers(r, kCameraNumbers, f);
    std::fprintf(f, "BrushConstant %s\n", model_truth(r->brush_constant));
    // Slice lines are written only for more than one slice, but reading takes them whenever they
    // appear.
    if (r->slice_number[0].value > 1)
        write_value_lines(r, kCameraSlices, f);
    const int ok = SD_lights_write(r->lights, f);
    write_block_close(f);
    return ok;
}

int model_read_camera(SD_Camera* r, const char* keyword)
{
    for (const CameraVector& v : kCameraVectors) {
        // The keyword is matched against the padded text with names() before taking it, so an
        // unmatched keyword stays for the next checks.
        if (names(keyword, v.written)) {
            take_keyword();
            read_vector(camera_vector(r, v));
            return 1;
        }
    }
    int read;
    if ((read = read_value_line(r, kCameraNumbers, keyword)) >= 0 ||
        (read = read_value_line(r, kCameraShift, keyword)) >= 0 ||
        (read = read_value_line(r, kCameraSlices, keyword)) >= 0)
        return read;
    // "Brennweite" is taken as another keyword for Zoom. Only "Zoom" is written.
    if (take(keyword, "Zoom") || take(keyword, "Brennweite")) {
        r->zoom[0].value = Text_float_finite_get(r->zoom[0].value);
        return 1;
    }
    // Ratio is read here, but the writer above never writes it.
    if (take(keyword, "Ratio")) {
        r->ratio[0].value = Text_float_finite_get(r->ratio[0].value);
        return 1;
    }
    if (take(keyword, "Near") || take(keyword, "Far")) {
        // The number is read only to get past it and is then dropped.
        Text_float_get();
        return 1;
    }
    if (take(keyword, "BrushConstant")) {
        r->brush_constant = static_cast<int16_t>(Text_bool_get());
        return 1;
    }
    if (take(keyword, "Lights"))
        return SD_lights_read(r->lights);
    return 0;
}

SD_Camera* model_read_camera_block()
{
    // Either "Camera" or "Kamera" opens the block.
    SD_Camera* r = read_block<SD_Camera, model_read_camera>("Camera", "Kamera", SD_camera_new, SD_camera_free);
    // A failed block returns null without realigning.
    if (r)
        camera_finish(r);
    return r;
}
