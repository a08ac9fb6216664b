#pragma once
// The four tables made once at start-up and kept for the whole run: the
// built-in parameter functions, the colour names, the primitive table and
// the component type names. Records refer into them (a primitive's builder
// and colour entry), so they are never freed.
struct SD_FuncTable;
struct SD_NameTable;

// Creates the tables in that order; once made, later calls keep them. A
// table that cannot be made is reported and ends the program with status 1.
int SD_tables_create();

// The start-up tables, or null before SD_tables_create.
SD_FuncTable* SD_function_table();
SD_NameTable* SD_color_table();
SD_NameTable* SD_primitive_table();
SD_NameTable* SD_type_table();
