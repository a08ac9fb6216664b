#include "export/export_entry.h"

#include "export/obj_writer.h"
#include "export/rib_export.h"
#include "generate/export_camera.h"
#include "generate/state.h"
#include "geometry/tree_stats.h"

namespace {

// A stream took everything written to it: nothing left in its buffer and
// no error seen (a full disk shows here at the latest).
bool stream_ok(FILE* f)
{
    return std::fflush(f) == 0 && !std::ferror(f);
}

} // namespace

int SD_export_obj(FILE* stream, FILE* mtl_stream, int width, int height)
{
    if (!stream || !SD_export_camera_begin(ShadeKamera, width, height))
        return 0;
    ObjWriteFile(SD_global->start, stream, mtl_stream);
    bool ok = stream_ok(stream);
    if (mtl_stream)
        ok = stream_ok(mtl_stream) && ok;
    SD_export_camera_end();
    return ok ? 1 : 0;
}

namespace {

// The RIB export's steps over the start object's tree (no camera).
int rib_steps(cro_object* start, const char* path)
{
    CorrectNormals(start);
    ExportRIB_before_hook(start);
    ExportRIB_prepare_hook(start);
    const int ok = ExportRIB_write(start, path);
    ExportRIB_after_hook(start);
    return ok;
}

} // namespace

int SD_export_rib(const char* path, int, int)
{
    if (!SD_global || !SD_global->start || !path)
        return 0;
    return rib_steps(SD_global->start, path);
}

int SD_export_rib_view(const char* path, int width, int height)
{
    if (!path)
        return 0;
    return SD_export_view_camera_run(nullptr, width, height, [path](cro_object* start) { return rib_steps(start, path); });
}
