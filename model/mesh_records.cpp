/*
 * Gives the Import and Prune records their layouts and their file handling. The record-life macro
 * builds init, new, free and copy from each layout, whose defaults turn normalize on for Import
 * and set operation to 1 for Prune. Both records share set_file, which stores a file name and asks
 * the mesh cache for its OBJ mesh. Take-over copies the source's settings and file into each
 * target, and reload fetches the mesh again from the stored name.
 */
#include "model/mesh_records.h"

#include "runtime/mesh.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace {

// OBJ, the one mesh format the cache reads.
constexpr int kObjMesh = 1;

// Built once, on the first call: the defaults are a named Import with normalize on, and the layout
// lists no slots.
const SD_RecordLayout* import_layout()
{
    static const SD_Import defaults = [] {
        SD_Import r = SD_record_named<SD_Import>("Import");
        r.normalize = 1;
        return r;
    }();
    static const SD_RecordLayout layout = {"Import", sizeof(SD_Import), &defaults, SD_OWNER_TYPE_RECORD, 0,
                                           nullptr, 0};
    return &layout;
}

const SD_RecordLayout* prune_layout()
{
    static const SD_Prune defaults = [] {
        SD_Prune r = SD_record_named<SD_Prune>("Prune");
        r.operation = 1;
        return r;
    }();
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_NAMELIST, offsetof(SD_Prune, prunes), 0, SD_TAKE_NONE},
    };
    // The single name-list slot tells the generic record code that prunes is a name list held at
    // that offset.
    static const SD_RecordLayout layout = SD_record_layout("Prune", &defaults, slots);
    return &layout;
}

// The file field and mesh of either record.
int set_file(char (&file)[SD_FILE_NAME_SIZE], Mesh*& mesh, const char* name, int normalize)
{
    // A null or empty name clears both the file and the mesh and succeeds.
    if (!name || !*name) {
        file[0] = '\0';
        mesh = nullptr;
        return 1;
    }
    // The name may be the field itself (reload); a copy keeps it intact.
    const std::string wanted(name);
    // A name of 200 characters or more is refused before anything changes, so the file and mesh
    // stay as they were.
    if (wanted.size() >= SD_FILE_NAME_SIZE)
        return 0;
    std::memcpy(file, wanted.c_str(), wanted.size() + 1);
    // The name stays stored even when the load fails, which leaves a null mesh and returns 0.
    mesh = Mesh_load(file, kObjMesh, normalize);
    return mesh ? 1 : 0;
}

} // namespace

// ---------------------------------------------------------------- Import

SD_RECORD_LIFE(import, SD_Import, import_layout)
int SD_import_interpolate(SD_Import*, void* const*, const float*, int, int, int) { return 1; }
int SD_import_set_sample(SD_Import*, int) { return 1; }

int SD_import_take_over(SD_Import* source, void* const* targets, int count)
{
    // For each target, normalize is copied before the file is set, so the mesh is loaded with the
    // source's setting.
    return SD_record_take_over_with(import_layout(), source, targets, count, [](SD_Import* t, SD_Import* s) {
        t->normalize = s->normalize;
        return SD_import_set_file(t, s->file);
    });
}

int SD_import_set_file(SD_Import* r, const char* name)
{
    return r ? set_file(r->file, r->mesh, name, r->normalize) : 0;
}

int SD_import_reload(SD_Import* r) { return r ? SD_import_set_file(r, r->file) : 0; }

// ---------------------------------------------------------------- Prune

SD_RECORD_LIFE(prune, SD_Prune, prune_layout)
int SD_prune_interpolate(SD_Prune*, void* const*, const float*, int, int, int) { return 1; }
int SD_prune_set_sample(SD_Prune*, int) { return 1; }

int SD_prune_take_over(SD_Prune* source, void* const* targets, int count)
{
    return SD_record_take_over_with(prune_layout(), source, targets, count, [](SD_Prune* t, SD_Prune* s) {
        t->method = s->method;
        t->operation = s->operation;
        t->outside = s->outside;
        return SD_prune_set_file(t, s->file);
    });
}

// Prune always loads its mesh without normalising.
int SD_prune_set_file(SD_Prune* r, const char* name) { return r ? set_file(r->file, r->mesh, name, 0) : 0; }
int SD_prune_reload(SD_Prune* r) { return r ? SD_prune_set_file(r, r->file) : 0; }
