/*
 * Makes the four start-up tables once and hands them out for the rest of the run. Each table lives
 * in a file-scope pointer that stays null until SD_tables_create fills it, and a later call keeps
 * any pointer already set. A table that cannot be made ends the run after its message is written.
 */
#include "model/start_tables.h"

#include "model/name_table.h"
#include "model/primitive.h"
#include "model/value_line.h"
#include "report/report.h"

#include <cstdio>
#include <cstdlib>

namespace {

SD_FuncTable* g_functions = nullptr;
SD_NameTable* g_colors = nullptr;
SD_NameTable* g_primitives = nullptr;
SD_NameTable* g_types = nullptr;

[[noreturn]] void fail(ReportStream stream, const char* message)
{
    Report_text(stream, message);
    std::fflush(stdout);
    std::exit(1);
}

} // namespace

int SD_tables_create()
{
    // The model file looks shaping functions up in this one table; a table
    // it already made for itself becomes the start table.
    if (!g_functions && !(g_functions = model_function_table()))
        fail(REPORT_ERR, "can't create function-table !!!\n");
    // Registered even when the table came from model_function_table itself, so the model file's
    // lookups and SD_function_table see one and the same table.
    model_function_table_set(g_functions);
    if (!g_colors && !(g_colors = SD_colortable_create()))
        fail(REPORT_ERR, "can't create color-table !!!\n");
    if (!g_primitives && !(g_primitives = SD_primitive_table_create()))
        fail(REPORT_ERR, "can't create primitiv-table !!!\n");
    if (!g_types && !(g_types = SD_typename_table_create()))
        fail(REPORT_OUT, "can't create type-table !!!\n");
    return 1;
}

SD_FuncTable* SD_function_table() { return g_functions; }
SD_NameTable* SD_color_table() { return g_colors; }
SD_NameTable* SD_primitive_table() { return g_primitives; }
SD_NameTable* SD_type_table() { return g_types; }
