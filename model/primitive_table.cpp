// The primitive kinds and the primitive table that maps each kind to the
// scene-graph class building it.
#include "model/primitive.h"

#include "model/name_table.h"
#include "report/report.h"
#include "runtime/text_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const SD_PrimitiveKind SD_primitive_kinds[SD_PRIMITIVE_KIND_COUNT] = {
    {"Undefined", 0}, {"Square", 1},    {"Circle", 1},    {"Box", 1},          {"Sphere", 1},
    {"Torus", 1},     {"Cylinder", 1},  {"Cone", 1},      {"Tube", 1},         {"Area", 1},
    {"Attractor", 0}, {"MeshBall", 0},  {"Brush", 1},     {"MapSphere", 1},    {"SimpleBox", 1},
    {"SimpleCircle", 1}, {"OpenBox", 1}, {"SquareCircle", 1}, {"Triangle1", 1}, {"Triangle2", 1},
};

int SD_primitive_kind_index(const char* name)
{
    if (!name)
        return 0;
    for (int i = 0; i < SD_PRIMITIVE_KIND_COUNT; ++i)
        if (std::strcmp(SD_primitive_kinds[i].name, name) == 0)
            return i;
    return 0;
}

SD_NameTable* SD_primitive_table_create()
{
    SD_NameTable* table = SD_nametable_new();
    if (!table)
        return nullptr;
    for (const SD_PrimitiveKind& k : SD_primitive_kinds) {
        bool undefined = std::strcmp(k.name, "Undefined") == 0;
        if (!SD_nametable_add(table, k.name, undefined ? nullptr : k.name)) {
            SD_nametable_free(table);
            return nullptr;
        }
    }
    const char* path = std::getenv("SV_PRIMITIV_DEF");
    if (!path || !*path || !Text_file_exists(path) || !Text_open(path))
        return table;
    // A file read only in part would leave kinds silently without their
    // class: anything but pairs of words up to the end fails the table.
    int read = SD_nametable_read_pairs(table);
    Text_close();
    if (read != 1) {
        Report_out("Error while reading primitiv-table from file  <%s>\n", path);
        SD_nametable_free(table);
        return nullptr;
    }
    return table;
}
