#include "export/export_entry.h"

#include "export/obj_writer.h"
#include "generate/export_camera.h"
#include "generate/state.h"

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
