// The Import and Prune blocks: components that name an OBJ mesh file. The
// mesh itself is fetched when the read model is finished, not here.
#include "files/component_block_io.h"
#include "files/component_blocks.h"
#include "model/mesh_records.h"
#include "model/value_line.h"

#include <cstring>

using namespace component_io;

namespace {

void write_file_name(const char* file, FILE* f)
{
    // An empty name writes no File line, so reading the block back leaves file as SD_import_new or
    // SD_prune_new made it.
    if (file[0])
        std::fprintf(f, "File \"%s\"\n", file);
}

} // namespace

// ---------------------------------------------------------------- Import

int model_write_import(SD_Import* r, FILE* f)
{
    write_block_open("Import", f);
    write_file_name(r->file, f);
    // Normalize and Deformable are always written, as integers.
    std::fprintf(f, "Normalize %d\n", r->normalize);
    std::fprintf(f, "Deformable %d\n", r->deformable);
    // Modulate_Material is a bare keyword. Reading sets it to 1 and nothing here ever clears it.
    if (r->modulate_material)
        std::fputs("Modulate_Material\n", f);
    write_block_close(f);
    return 1;
}

int model_read_import_keyword(SD_Import* r, const char* keyword)
{
    if (take(keyword, "File")) {
        // The line counts as read even when the text was too long and the field kept its old name.
        read_text_field(r->file, sizeof r->file);
        return 1;
    }
    if (read_integer<int8_t>(keyword, {{"Normalize", &r->normalize}, {"Deformable", &r->deformable}}))
        return 1;
    if (take(keyword, "Modulate_Material")) {
        r->modulate_material = 1;
        return 1;
    }
    return 0;
}

SD_Import* model_read_import_block()
{
    return read_block<SD_Import, model_read_import_keyword>("Import", nullptr, SD_import_new, SD_import_free);
}

// ---------------------------------------------------------------- Prune

int model_write_prune(SD_Prune* r, FILE* f)
{
    write_block_open("Prune", f);
    write_file_name(r->file, f);
    // Method and Operation are always written as integers.
    std::fprintf(f, "Method %d\n", r->method);
    std::fprintf(f, "Operation %d\n", r->operation);
    // Modes other than the two known ones prune inside, as Outside does.
    if (r->outside == 2)
        std::fputs("Ignore\n", f);
    else if (r->outside)
        std::fputs("Outside\n", f);
    model_write_namelist(r->prunes, "Prunes", f);
    write_block_close(f);
    return 1;
}

int model_read_prune_keyword(SD_Prune* r, const char* keyword)
{
    if (take(keyword, "File")) {
        // Same rule as Import: a text too long for file leaves the old name and still returns 1.
        read_text_field(r->file, sizeof r->file);
        return 1;
    }
    if (read_integer<int8_t>(keyword, {{"Method", &r->method}, {"Operation", &r->operation}}))
        return 1;
    // The keyword is compared before it is taken because one branch serves two keywords. The first
    // letter then picks the mode: "Outside" gives 1, "Ignore" gives 2.
    if (std::strcmp(keyword, "Outside") == 0 || std::strcmp(keyword, "Ignore") == 0) {
        r->outside = keyword[0] == 'O' ? 1 : 2;
        take_keyword();
        return 1;
    }
    // The name list's own result decides whether the block goes on.
    if (take(keyword, "Prunes"))
        return read_name_list(&r->prunes);
    return 0;
}

SD_Prune* model_read_prune_block()
{
    return read_block<SD_Prune, model_read_prune_keyword>("Prune", nullptr, SD_prune_new, SD_prune_free);
}
