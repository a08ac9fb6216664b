// The Horn and Tree blocks: segment chains along a spine of control points.
#include "files/component_block_io.h"
#include "files/component_blocks.h"
#include "model/horn_record.h"
#include "model/tree_record.h"
#include "model/value_line.h"
#include "runtime/point_list.h"

#include <cstring>

using namespace component_io;

namespace {

// Each entry gives the written text with its padding, the line kind and the byte offset of the
// first element in SD_Horn. Rot and Tr point at the components of rot[0] and tr[0].
const ValueLine kHornRanges[] = {
    {"Scale   ", LINE_RANGE, offsetof(SD_Horn, scale)},
    {"Shape   ", LINE_RANGE, offsetof(SD_Horn, shape)},
    {"Dense   ", LINE_RANGE, offsetof(SD_Horn, dense)},
    {"Steps   ", LINE_RANGE, offsetof(SD_Horn, steps)},
    {"Flap    ", LINE_RANGE, offsetof(SD_Horn, flap)},
    {"Screw   ", LINE_RANGE, offsetof(SD_Horn, screw)},
    {"RotX    ", LINE_RANGE, offsetof(SD_Horn, rot[0].r[0])},
    {"RotY    ", LINE_RANGE, offsetof(SD_Horn, rot[0].r[1])},
    {"RotZ    ", LINE_RANGE, offsetof(SD_Horn, rot[0].r[2])},
    {"TrX     ", LINE_RANGE, offsetof(SD_Horn, tr[0].r[0])},
    {"TrY     ", LINE_RANGE, offsetof(SD_Horn, tr[0].r[1])},
    {"TrZ     ", LINE_RANGE, offsetof(SD_Horn, tr[0].r[2])},
};

// Segments and Length get tables of their own because the writer puts them first and last, apart
// from the ranges.
const ValueLine kHornSegments[] = {{"Segments", LINE_FVALUE, offsetof(SD_Horn, segments)}};
const ValueLine kHornLength[] = {{"Length", LINE_FVALUE, offsetof(SD_Horn, length)}};

// Dense read from a file is also the Dense that spline mode parks.
void keep_saved_dense(SD_Horn* r)
{
    // SD_range_replace copies dense into the saved slot, then the slot gets its own offset and
    // owner_flags back. Only the range values come from Dense.
    Range& saved = r->saved_dense[0];
    const int32_t offset = saved.offset;
    const int16_t flags = saved.owner_flags;
    SD_range_replace(&saved, &r->dense[0]);
    saved.offset = offset;
    saved.owner_flags = flags;
}

void horn_prepare(SD_Horn* r)
{
    SD_horn_set_mode(r, 0);
}

// The flag words: the plain bit gives way to the smooth one.
void horn_set_flags(SD_Horn* r, int bits)
{
    // Clears the plain bit and adds the given bits. A Smooth line gives SMOOTH; a Spline line
    // gives SMOOTH|SPLINE. Reading both lines, as the writer emits them for a spline horn, ends in
    // SMOOTH|SPLINE either way.
    r->mode = static_cast<int16_t>((r->mode & ~SD_HORN_PLAIN) | bits);
}

void write_top(int top, FILE* f)
{
    std::fprintf(f, "Top       %s\n", model_truth(top));
}

// The Tree's curves over the branch length, in the order they are written.
struct TreeCurves {
    // Thirteen slots, one per curve listed in tree_curves. The writer and the reader both walk
    // this array.
    Field<SD_FlatCurve> at[13];
};

TreeCurves tree_curves(SD_Tree* r)
{
    // The result holds pointers into r and must not outlive it. It is built anew on each call.
    return {{{"Branchiness", &r->branchiness},
             {"Forkiness", &r->forkiness},
             {"Shape", &r->shape},
             {"Scale", &r->scale},
             {"GeomScale", &r->geom_scale},
             {"Deviate", &r->deviate},
             {"Screw", &r->screw},
             {"Angle", &r->angle},
             {"ForkAngle", &r->fork_angle},
             {"Phototropism", &r->phototropism},
             {"Gravitropism", &r->gravitropism},
             {"Kruschtl", &r->kruschtl},
             {"Dense", &r->dense}}};
}

// Written only when they differ from these values.
bool tree_float_written(const char* keyword, float value)
{
    // Example: a Mult_Branch_Num of 1 writes no line and 2 writes one. Any keyword beginning
    // "Rand" is skipped at 0, and every other float is always written.
    if (std::strcmp(keyword, "Mult_Branch_Num") == 0)
        return value != 1;
    if (std::strncmp(keyword, "Rand", 4) == 0)
        return value != 0;
    return true;
}

} // namespace

// ---------------------------------------------------------------- Horn

int model_write_horn(SD_Horn* r, FILE* f)
{
    write_block_open("Horn", f);
    write_value_lines(r, kHornSegments, f);
    write_top(r->top, f);
    write_value_lines(r, kHornRanges, f);
    model_write_namelist(r->ribs, "Ribs", f);
    // The Smooth and Spline bits are written as separate bare lines. Reading them back goes
    // through horn_set_flags.
    if (r->mode & SD_HORN_SMOOTH)
        std::fputs("Smooth\n", f);
    if (r->mode & SD_HORN_SPLINE)
        std::fputs("Spline\n", f);
    // The ShapeKnots and HeightField lists are still written after a spline failure; ok only
    // records it.
    int ok = write_spline(&r->knots, f);
    ok &= Points_write(r->shape_knots.points, "ShapeKnots", f);
    // HeightField is optional, so a horn without one writes no line.
    if (r->height_field)
        ok &= PointLists_write(r->height_field, "HeightField", f);
    if (r->apply_shape)
        std::fputs("ApplyShape\n", f);
    write_number("MoveScale ", r->move_scale.value, f);
    write_value_lines(r, kHornLength, f);
    write_block_close(f);
    return ok;
}

int model_read_horn_keyword(SD_Horn* r, const char* keyword)
{
    // Range lines are tried first. A 0 there is a failed line and is returned without trying other
    // tables.
    int read = read_value_line(r, kHornRanges, keyword);
    if (read >= 0) {
        // Dense is mirrored into the saved copy only after a successful read.
        if (read && std::strcmp(keyword, "Dense") == 0)
            keep_saved_dense(r);
        return read;
    }
    // Each assignment keeps the first result that is not -1, whether 1 or 0.
    if ((read = read_value_line(r, kHornSegments, keyword)) >= 0 ||
        (read = read_value_line(r, kHornLength, keyword)) >= 0)
        return read;
    if (read_truth<int16_t>(keyword, {{"Top", &r->top}}))
        return 1;
    if (take(keyword, "Ribs"))
        return read_name_list(&r->ribs);
    if (take(keyword, "Smooth")) {
        horn_set_flags(r, SD_HORN_SMOOTH);
        return 1;
    }
    if (take(keyword, "Spline")) {
        horn_set_flags(r, SD_HORN_SMOOTH | SD_HORN_SPLINE);
        return 1;
    }
    // read_spline gives -1 for a keyword that is not its own, so only then do the later checks
    // run.
    if ((read = read_spline(keyword, &r->knots, &r->knot_count[0])) >= 0)
        return read;
    if (take(keyword, "ShapeKnots"))
        return read_control_points(&r->shape_knots, &r->shape_knot_count[0]);
    if (take(keyword, "HeightField")) {
        // The new lists are read before the old ones are freed, so a failed read keeps the
        // previous height field.
        PointLists* lists = PointLists_read(true);
        if (!lists)
            return 0;
        PointLists_free(r->height_field);
        r->height_field = lists;
        return 1;
    }
    if (take(keyword, "ApplyShape")) {
        r->apply_shape = 1;
        return 1;
    }
    if (take(keyword, "MoveScale")) {
        r->move_scale.value = Text_float_finite_get(r->move_scale.value);
        return 1;
    }
    return 0;
}

SD_Horn* model_read_horn_block()
{
    return read_block<SD_Horn, model_read_horn_keyword>("Horn", nullptr, SD_horn_new, SD_horn_free, horn_prepare);
}

// ---------------------------------------------------------------- Tree

int model_write_tree(SD_Tree* r, FILE* f)
{
    write_block_open("Tree", f);
    // Each float named in SD_tree_floats is looked up on r by its keyword and written through
    // model_write_fvalue unless tree_float_written skips it.
    for (const SD_TreeFloat& t : SD_tree_floats) {
        const FValue* v = SD_tree_float(r, t.keyword);
        if (tree_float_written(t.keyword, v->value))
            model_write_fvalue(t.keyword, v, f);
    }
    write_top(r->top, f);
    // Pairs is left out at 0, while Version is always written.
    if (r->pairs != 0)
        std::fprintf(f, "Pairs %d\n", r->pairs);
    std::fprintf(f, "Version %d\n", r->version);
    int ok = 1;
    // The curves are written in tree_curves order. A failed list zeroes ok, but the rest are still
    // written.
    for (const Field<SD_FlatCurve>& c : tree_curves(r).at)
        ok &= Points_write(c.at->points, c.name, f);
    if (r->mode & SD_TREE_SPLINE)
        std::fputs("Spline\n", f);
    ok &= write_spline(&r->knots, f);
    model_write_namelist(r->branches, "Branches", f);
    write_block_close(f);
    return ok;
}

int model_read_tree_keyword(SD_Tree* r, const char* keyword)
{
    // Float keywords are tried before the curves, so any keyword SD_tree_float accepts never
    // reaches read_curve.
    if (FValue* v = SD_tree_float(r, keyword)) {
        take_keyword();
        model_read_fvalue(v);
        return 1;
    }
    int read = read_curve(keyword, tree_curves(r).at);
    if (read >= 0)
        return read;
    // The widths match the Tree's fields: Top is uint8_t here, int16_t on the Horn.
    if (read_truth<uint8_t>(keyword, {{"Top", &r->top}}) ||
        read_integer<int8_t>(keyword, {{"Pairs", &r->pairs}, {"Version", &r->version}}))
        return 1;
    if (take(keyword, "Spline")) {
        // Unlike Horn, the Tree's Spline line only adds its bit and clears nothing.
        r->mode |= SD_TREE_SPLINE;
        return 1;
    }
    if ((read = read_spline(keyword, &r->knots, &r->knot_count[0])) >= 0)
        return read;
    if (take(keyword, "Branches"))
        return read_name_list(&r->branches);
    return 0;
}

SD_Tree* model_read_tree_block()
{
    return read_block<SD_Tree, model_read_tree_keyword>("Tree", nullptr, SD_tree_new, SD_tree_free);
}
