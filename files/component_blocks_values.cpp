// The blocks of the kinds made of parameters and name lists only: Hydra,
// Wreath, MetaMesh, Instance and PhiBall.
#include "files/component_block_io.h"
#include "files/component_blocks.h"
#include "model/model_format.h"
#include "model/value_line.h"
#include "model/value_records.h"

#include <cctype>
#include <cstring>

using namespace component_io;

namespace {

// Each entry ties a keyword, the kind of value and the field's offset in SD_Hydra, so one table
// serves write_table_block for writing and read_value_line for reading. Number is a single float
// value and the others are ranges.
const ValueLine kHydraLines[] = {
    {"Number", LINE_FVALUE, offsetof(SD_Hydra, number)},
    {"Scale    ", LINE_RANGE, offsetof(SD_Hydra, scale)},
    {"Fan      ", LINE_RANGE, offsetof(SD_Hydra, fan)},
    {"Twist    ", LINE_RANGE, offsetof(SD_Hydra, twist)},
    {"Spin     ", LINE_RANGE, offsetof(SD_Hydra, spin)},
    {"Trans    ", LINE_RANGE, offsetof(SD_Hydra, trans)},
    {"Flap     ", LINE_RANGE, offsetof(SD_Hydra, flap)},
};

const ValueLine kWreathLines[] = {
    {"Number", LINE_FVALUE, offsetof(SD_Wreath, number)},
    {"Translation", LINE_FVALUE, offsetof(SD_Wreath, translation)},
};

// Number, Radius and Influence are single float values and the other four are ranges. Apart from
// this table, the only PhiBall-specific code is phiball_prepare.
const ValueLine kPhiBallLines[] = {
    {"Number", LINE_FVALUE, offsetof(SD_PhiBall, number)},
    {"Radius", LINE_FVALUE, offsetof(SD_PhiBall, radius)},
    {"Influence", LINE_FVALUE, offsetof(SD_PhiBall, influence)},
    {"Fan      ", LINE_RANGE, offsetof(SD_PhiBall, fan)},
    {"Scale    ", LINE_RANGE, offsetof(SD_PhiBall, scale)},
    {"Trans    ", LINE_RANGE, offsetof(SD_PhiBall, trans)},
    {"Angle    ", LINE_RANGE, offsetof(SD_PhiBall, angle)},
};

// Written as plain numbers, read as float value lines.
const ValueLine kInstanceLines[] = {
    {"Life ", LINE_FVALUE, offsetof(SD_Instance, life)},
    {"Begin_Rand_Offset ", LINE_FVALUE, offsetof(SD_Instance, begin_rand_offset)},
    {"End_Rand_Offset ", LINE_FVALUE, offsetof(SD_Instance, end_rand_offset)},
    {"Barrier ", LINE_FVALUE, offsetof(SD_Instance, barrier)},
};

// A handler over a table of value lines alone: 1 read, 0 unknown or failed.
template <int N>
int read_table_only(void* r, const ValueLine (&lines)[N], const char* keyword)
{
    // read_value_line returns a negative number for a keyword that is not in the table (the
    // Instance handler relies on this), 0 when the line fails and 1 when it is read. Comparing
    // with 1 folds the two other cases into 0.
    return read_value_line(r, lines, keyword) == 1;
}

// model_read_version_number is 90 when read_open_input found no Version line. It is also 90 for a
// line 'Version 0.90', since 0 * 100 + 90 is 90.
void phiball_prepare(SD_PhiBall* r)
{
    // Files from before the Version line knew no Influence.
    if (model_read_version_number == 90)
        r->influence[0].value = 0;
}

} // namespace

// ---------------------------------------------------------------- Hydra

int model_write_hydra(SD_Hydra* r, FILE* f)
{
    return write_table_block("Hydra", r, kHydraLines, f);
}

int model_read_hydra_keyword(SD_Hydra* r, const char* keyword)
{
    return read_table_only(r, kHydraLines, keyword);
}

SD_Hydra* model_read_hydra_block()
{
    // The keyword handler is a template argument. SD_hydra_new and SD_hydra_free are passed so
    // that read_block can make and free the record itself.
    return read_block<SD_Hydra, model_read_hydra_keyword>("Hydra", nullptr, SD_hydra_new, SD_hydra_free);
}

// ---------------------------------------------------------------- Wreath

int model_write_wreath(SD_Wreath* r, FILE* f)
{
    return write_table_block("Wreath", r, kWreathLines, f);
}

int model_read_wreath_keyword(SD_Wreath* r, const char* keyword)
{
    return read_table_only(r, kWreathLines, keyword);
}

SD_Wreath* model_read_wreath_block()
{
    return read_block<SD_Wreath, model_read_wreath_keyword>("Wreath", nullptr, SD_wreath_new, SD_wreath_free);
}

// ---------------------------------------------------------------- MetaMesh

int model_write_metamesh(SD_MetaMesh* r, FILE* f)
{
    write_block_open("MetaMesh", f);
    // EdgeRadius goes out through write_number. EdgePoints is an integer value, so it is printed
    // with %d and read back by model_read_ivalue.
    write_number("EdgeRadius ", r->edge_radius[0].value, f);
    std::fprintf(f, "EdgePoints %d\n", r->edge_points[0].value);
    model_write_namelist(r->knots, "Knots", f);
    write_block_close(f);
    return 1;
}

int model_read_metamesh_keyword(SD_MetaMesh* r, const char* keyword)
{
    // EdgeRadius and EdgePoints are tested before Edge, the keyword that both of them begin with.
    if (take(keyword, "EdgeRadius")) {
        model_read_fvalue(&r->edge_radius[0]);
        return 1;
    }
    if (take(keyword, "EdgePoints")) {
        model_read_ivalue(&r->edge_points[0]);
        return 1;
    }
    // The result of read_name_list is passed on unchanged, so a failed list fails the keyword.
    if (take(keyword, "Knots"))
        return read_name_list(&r->knots);
    if (take(keyword, "Edge")) {
        // The field's own size is the limit handed to read_text_field.
        read_text_field(r->edge, sizeof r->edge);
        return 1;
    }
    return 0;
}

SD_MetaMesh* model_read_metamesh_block()
{
    return read_block<SD_MetaMesh, model_read_metamesh_keyword>("MetaMesh", nullptr, SD_metamesh_new,
                                                                SD_metamesh_free);
}

// ---------------------------------------------------------------- Instance

int model_write_instance(SD_Instance* r, FILE* f)
{
    write_block_open("Instance", f);
    write_numbers(r, kInstanceLines, f);
    std::fprintf(f, "Loop %s\n", model_truth(r->loop));
    std::fprintf(f, "Repeat %s\n", model_truth(r->repeat));
    std::fprintf(f, "Actual_Life %d\n", r->actual_life);
    // Any nonzero loop_func is written as SINUS. The reader turns LINEAR into 0 and any other word
    // into 1, so SINUS reads back as 1.
    std::fprintf(f, "Loop_Func %s\n", r->loop_func ? "SINUS" : "LINEAR");
    std::fprintf(f, "Embed %s\n", model_truth(r->embed));
    write_block_close(f);
    return 1;
}

int model_read_instance_keyword(SD_Instance* r, const char* keyword)
{
    // Older files name the end offset without its "End_".
    const char* name = std::strcmp(keyword, "Rand_Offset") == 0 ? "End_Rand_Offset" : keyword;
    // Only the name looked up in the table is rewritten. read_truth and the tests below still see
    // the keyword as it was given.
    int read = read_value_line(r, kInstanceLines, name);
    // A result of 0 means a table keyword whose line failed. It is returned as it stands, and the
    // keywords below are not tried.
    if (read >= 0)
        return read;
    if (read_truth<uint8_t>(keyword, {{"Loop", &r->loop}, {"Repeat", &r->repeat}, {"Embed", &r->embed}}))
        return 1;
    if (take(keyword, "Actual_Life")) {
        // Written as a number; older files have a truth value. A sign
        // counts as a number so that what was written reads back.
        const char c = Text_char_peek();
        // For 'Actual_Life -3' the '-' leads to Text_int_get and the value -3. The cast to int8_t
        // keeps only -128 to 127, so 300 would be stored as 44.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+')
            r->actual_life = static_cast<int8_t>(Text_int_get());
        else
            r->actual_life = static_cast<int8_t>(Text_bool_get());
        return 1;
    }
    if (take(keyword, "Loop_Func")) {
        r->loop_func = std::strcmp(Text_word_get(), "LINEAR") == 0 ? 0 : 1;
        return 1;
    }
    return 0;
}

SD_Instance* model_read_instance_block()
{
    return read_block<SD_Instance, model_read_instance_keyword>("Instance", nullptr, SD_instance_new,
                                                                SD_instance_free);
}

// ---------------------------------------------------------------- PhiBall

int model_write_phiball(SD_PhiBall* r, FILE* f)
{
    return write_table_block("PhiBall", r, kPhiBallLines, f);
}

int model_read_phiball_keyword(SD_PhiBall* r, const char* keyword)
{
    return read_table_only(r, kPhiBallLines, keyword);
}

SD_PhiBall* model_read_phiball_block()
{
    // phiball_prepare goes in as read_block's extra argument; none of the other kinds in this file
    // passes one.
    return read_block<SD_PhiBall, model_read_phiball_keyword>("PhiBall", nullptr, SD_phiball_new,
                                                              SD_phiball_free, phiball_prepare);
}
