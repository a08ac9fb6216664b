#pragma once
// The component records that place an imported OBJ mesh: Import (the mesh
// as geometry) and Prune (the mesh as a volume that prunes named nodes).
// The mesh belongs to the mesh cache (runtime/mesh.h): records only refer to
// it, copies share it and free never releases it. Family of
// model/type_record.h; interpolate and set-sample have nothing to do (1).
#include "model/type_record.h"

#include <cstdint>

struct Mesh;

// File names are under 200 characters.
constexpr int SD_FILE_NAME_SIZE = 200;

struct SD_Import {
    char type_name[SD_TYPE_NAME_SIZE]; // "Import"
    char file[SD_FILE_NAME_SIZE];
    Mesh* mesh;                        // the cache's mesh of the file, or null
    int8_t normalize;                  // the mesh is read normalised
    int8_t deformable;
    uint8_t modulate_material;
};

struct SD_Prune {
    char type_name[SD_TYPE_NAME_SIZE]; // "Prune"
    char file[SD_FILE_NAME_SIZE];
    SD_NameList* prunes;               // owned: names of the nodes pruned
    Mesh* mesh;                        // the cache's mesh of the file, or null
    int8_t method;
    int8_t operation;
    uint8_t outside;                   // 0 none, 1 Outside, 2 Ignore
};

int SD_import_init(SD_Import* r);
SD_Import* SD_import_new();
int SD_import_free(SD_Import* r);
SD_Import* SD_import_copy(const SD_Import* r);
int SD_import_interpolate(SD_Import* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_import_set_sample(SD_Import* r, int index);
int SD_import_take_over(SD_Import* source, void* const* targets, int count);
// An empty or null name clears the file and the mesh (1). Else the name is
// stored and its mesh fetched: 1 when it exists, 0 (name kept, no mesh) when
// it cannot be read. A name of 200 characters or more is refused: 0, record
// unchanged.
int SD_import_set_file(SD_Import* r, const char* name);
// Fetches the mesh of the record's own file name again.
int SD_import_reload(SD_Import* r);

int SD_prune_init(SD_Prune* r);
SD_Prune* SD_prune_new();
int SD_prune_free(SD_Prune* r);
SD_Prune* SD_prune_copy(const SD_Prune* r);
int SD_prune_interpolate(SD_Prune* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_prune_set_sample(SD_Prune* r, int index);
int SD_prune_take_over(SD_Prune* source, void* const* targets, int count);
// As for Import, the mesh read without normalising.
int SD_prune_set_file(SD_Prune* r, const char* name);
int SD_prune_reload(SD_Prune* r);
