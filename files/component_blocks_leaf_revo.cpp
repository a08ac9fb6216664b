// The Leaf, Leaf_Heart and Revo blocks: shapes drawn from a profile.
#include "files/component_block_io.h"
#include "files/component_blocks.h"
#include "model/leaf_records.h"
#include "model/revo_record.h"
#include "model/value_line.h"
#include "runtime/point_list.h"

#include <cstring>

using namespace component_io;

namespace {

// Segments is a float value: written as its value line so that a
// fractional count survives a save.
const ValueLine kLeafHead[] = {{"Segments ", LINE_FVALUE, offsetof(SD_Leaf, segments)}};

// Scale is a three-part line of kind LINE_FVEC3_SAVED, and RadDeform is a single float value.
const ValueLine kLeafLines[] = {
    {"Shape ", LINE_RANGE, offsetof(SD_Leaf, shape)},
    {"Dense ", LINE_RANGE, offsetof(SD_Leaf, dense)},
    {"RotX  ", LINE_RANGE, offsetof(SD_Leaf, rot[0].r[0])},
    {"RotY  ", LINE_RANGE, offsetof(SD_Leaf, rot[0].r[1])},
    {"RotZ  ", LINE_RANGE, offsetof(SD_Leaf, rot[0].r[2])},
    {"Scale ", LINE_FVEC3_SAVED, offsetof(SD_Leaf, scale)},
    {"RadDeform ", LINE_FVALUE, offsetof(SD_Leaf, rad_deform)},
};

// Length has its own table because it is written after MoveScale, away from the other lines.
const ValueLine kLeafLength[] = {{"Length", LINE_FVALUE, offsetof(SD_Leaf, length)}};

// Leaf_Heart's block is written and read from this one table alone.
const ValueLine kLeafHeartLines[] = {
    {"ShapeY  ", LINE_RANGE, offsetof(SD_Leaf_Heart, shape_y)},
    {"ShapeZ  ", LINE_RANGE, offsetof(SD_Leaf_Heart, shape_z)},
    {"Scale  ", LINE_FVEC3_SAVED, offsetof(SD_Leaf_Heart, scale)},
};

} // namespace

// ---------------------------------------------------------------- Leaf

int model_write_leaf(SD_Leaf* r, FILE* f)
{
    write_block_open("Leaf", f);
    write_value_lines(r, kLeafHead, f);
    // Top is written directly between the Segments and the table lines, with its own padding.
    std::fprintf(f, "Top %s\n", model_truth(r->top));
    write_value_lines(r, kLeafLines, f);
    write_number("MoveScale ", r->move_scale.value, f);
    write_value_lines(r, kLeafLength, f);
    if (r->apply_shape)
        std::fputs("ApplyShape\n", f);
    // All three lists are written even when an earlier one fails, and ok becomes 0 on any failure.
    int ok = Points_write(r->shape_knots.points, "ShapeKnots", f);
    ok &= Points_write(r->phototropism.points, "Phototropism", f);
    ok &= Points_write(r->gravitropism.points, "Gravitropism", f);
    write_block_close(f);
    return ok;
}

int model_read_leaf_keyword(SD_Leaf* r, const char* keyword)
{
    int read;
    // The three tables are tried in order, and the first result that is not -1 is returned.
    if ((read = read_value_line(r, kLeafHead, keyword)) >= 0 || (read = read_value_line(r, kLeafLines, keyword)) >= 0 ||
        (read = read_value_line(r, kLeafLength, keyword)) >= 0)
        return read;
    if (read_truth<int16_t>(keyword, {{"Top", &r->top}}))
        return 1;
    if (take(keyword, "MoveScale")) {
        r->move_scale.value = Text_float_finite_get(r->move_scale.value);
        return 1;
    }
    if (take(keyword, "ApplyShape")) {
        r->apply_shape = 1;
        return 1;
    }
    if (take(keyword, "ShapeKnots"))
        return read_control_points(&r->shape_knots, &r->shape_knot_count[0]);
    // "> 0" makes a failed curve and an unknown keyword both return 0.
    read = read_curve(keyword, {{"Phototropism", &r->phototropism}, {"Gravitropism", &r->gravitropism}});
    return read > 0;
}

SD_Leaf* model_read_leaf_block()
{
    return read_block<SD_Leaf, model_read_leaf_keyword>("Leaf", nullptr, SD_leaf_new, SD_leaf_free);
}

// ---------------------------------------------------------------- Leaf_Heart

int model_write_leafheart(SD_Leaf_Heart* r, FILE* f)
{
    // The whole block is written from the table by write_table_block, which gives the result.
    return write_table_block("Leaf_Heart", r, kLeafHeartLines, f);
}

int model_read_leafheart_keyword(SD_Leaf_Heart* r, const char* keyword)
{
    // "== 1" folds an unknown keyword (-1) and a failed line into 0.
    return read_value_line(r, kLeafHeartLines, keyword) == 1;
}

SD_Leaf_Heart* model_read_leafheart_block()
{
    return read_block<SD_Leaf_Heart, model_read_leafheart_keyword>("Leaf_Heart", nullptr, SD_leafheart_new,
                                                                   SD_leafheart_free);
}

// ---------------------------------------------------------------- Revo

int model_write_revo(SD_Revo* r, FILE* f)
{
    write_block_open("Revo", f);
    // ShapeKnots is the Revo's only line, so an empty block comes back as a fresh record.
    int ok = Points_write(r->shape_knots.points, "ShapeKnots", f);
    write_block_close(f);
    return ok;
}

int model_read_revo_keyword(SD_Revo* r, const char* keyword)
{
    if (take(keyword, "ShapeKnots"))
        return read_control_points(&r->shape_knots, &r->points[0]);
    return 0;
}

SD_Revo* model_read_revo_block()
{
    return read_block<SD_Revo, model_read_revo_keyword>("Revo", nullptr, SD_revo_new, SD_revo_free);
}
