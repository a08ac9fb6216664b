/*
 * Entry points of the file exports: each checks its stream or path and then runs its writer. The
 * writer runs either inside a root-camera or view-camera run, or, for path exports without a view,
 * directly on the global start object. Before any writer, ExportNormalsRepair gives points with a
 * zero normal the average of their faces' normals. Stream exports go through obj, scene, vrml or
 * dxf, which flush and check the FILE afterwards. Path exports go through write_snapped, which
 * calls CorrectNormals first.
 */
#include "export/export_entry.h"

#include "export/dxf_writer.h"
#include "export/koru_writer.h"
#include "export/lwo_export.h"
#include "export/obj_writer.h"
#include "export/pov_writer.h"
#include "export/rayshade_writer.h"
#include "export/rib_export.h"
#include "export/threeds_export.h"
#include "export/vrml_writer.h"
#include "generate/export_camera.h"
#include "generate/state.h"
#include "geometry/tree_stats.h"
#include "geometry/tube_geometry.h"
#include "runtime/matrix.h"
#include "runtime/object.h"
#include "runtime/tube.h"
#include "view/view_bridge.h"

#include <unordered_map>

void ExportNormalsRepair(cro_object* root)
{
    // A null root, or one without a root object, does nothing.
    cro_object* top = root ? cro_root_get(root) : nullptr;
    if (!top)
        return;
    // A squared length that is not positive, NaN included, counts as zero.
    const auto zero = [](const float* n) { return !(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 0.0f); };
    // Sums are kept apart from the points and written only after the walk. Every zero test during
    // the walk therefore sees the original normals, whatever the order the rings are visited in. A
    // point shared by several triangles collects all their face normals.
    std::unordered_map<TubePoint*, V3> sums; // the points to repair
    cro_walk(
        top,
        [&](cro_object* o) {
            PointsEachRing(o, [&](TubeRing* ring) {
                for (int i = 0; i < ring->count; ++i) {
                    TubePoint* p = &ring->points[i];
                    for (int k = 0; k < p->triangle_count; ++k) {
                        const TubeTriangle& t = p->triangles[k];
                        TubePoint* corners[3] = {p, t.b, t.c};
                        // Triangles that lack a corner, or whose three corners all have a normal,
                        // are left alone.
                        if (!t.b || !t.c || (!zero(p->normal) && !zero(t.b->normal) && !zero(t.c->normal)))
                            continue;
                        // A face without area (a ring shrunk to its tip)
                        // has no normal of its own: its corners' stand in.
                        V3 face;
                        V3_copy(face, t.normal);
                        // The face normal is summed from the corners' own normals, so only corners
                        // that still have one contribute. For example, two corners at (0,0,1) and
                        // one zero give (0,0,2) before V3_normalize.
                        if (zero(face)) {
                            face[0] = face[1] = face[2] = 0;
                            for (TubePoint* c : corners)
                                V3_add(face, face, c->normal);
                            V3_normalize(face);
                        }
                        for (TubePoint* c : corners)
                            if (zero(c->normal)) {
                                auto [it, fresh] = sums.try_emplace(c);
                                if (fresh)
                                    it->second[0] = it->second[1] = it->second[2] = 0;
                                V3_add(it->second, it->second, face);
                            }
                    }
                }
            });
            return true;
        },
        [](cro_object*) {});
    // A sum for which V3_normalize returns zero leaves the point's normal unchanged.
    for (auto& [point, sum] : sums)
        if (V3_normalize(sum))
            V3_copy(point->normal, sum);
}

namespace {

// A stream took everything written to it: nothing left in its buffer and
// no error seen (a full disk shows here at the latest).
bool stream_ok(FILE* f)
{
    return std::fflush(f) == 0 && !std::ferror(f);
}

int obj(cro_object* start, FILE* stream, FILE* mtl_stream)
{
    ExportNormalsRepair(start);
    bool ok = ObjWriteFile(start, stream, mtl_stream) != 0;
    // stream_ok comes first in the &&, so the stream is flushed even when the writer already
    // failed.
    ok = stream_ok(stream) && ok;
    if (mtl_stream)
        ok = stream_ok(mtl_stream) && ok;
    return ok ? 1 : 0;
}

// A node-walking scene writer: its primitive definitions live for the
// one write over the numbered tree.
struct SceneWriter {
    // When correct_normals is set, scene calls CorrectNormals before the repair. define, write and
    // release run in that order around the numbering.
    bool correct_normals;
    void (*define)(cro_object*);
    void (*write)(cro_object*, FILE*);
    void (*release)(cro_object*);
};

const SceneWriter kRayShade = {true, RayShadeDefinePrimitives, RayShadeWriteModel, RayShadeReleasePrimitives};
const SceneWriter kPov = {true, PovDefinePrimitives, PovWriteModel, PovReleasePrimitives};
// Koru alone skips CorrectNormals; all three get ExportNormalsRepair.
const SceneWriter kKoru = {false, KoruDefinePrimitives, KoruWriteScene, KoruReleasePrimitives};

int scene(cro_object* start, FILE* stream, const SceneWriter& w)
{
    if (w.correct_normals)
        CorrectNormals(start);
    ExportNormalsRepair(start);
    w.define(start);
    cro_number(start, 1);
    w.write(start, stream);
    // The stream is checked before release. release runs whether or not the write succeeded, so
    // the definitions never outlive the call.
    const bool ok = stream_ok(stream);
    w.release(start);
    return ok ? 1 : 0;
}

int vrml(cro_object* start, FILE* stream)
{
    ExportNormalsRepair(start);
    const GLKamera* view = SD_global ? SD_global->view : nullptr;
    // Only the display-flag bits under the mask 0x200200 are passed; without a global state or
    // view the writer gets 0.
    ExportVRML_write(start, stream, view ? static_cast<int>(GLView_display_flags_get(view) & 0x200200u) : 0);
    return stream_ok(stream) ? 1 : 0;
}

int dxf(cro_object* start, FILE* stream)
{
    ExportNormalsRepair(start);
    const int written = ExportDXF_write(start, stream);
    // Both the writer's result and the stream must succeed. A 0 from the writer, which means no
    // room for the vertices, fails the export even with a good stream.
    return stream_ok(stream) && written ? 1 : 0;
}

} // namespace

int SD_export_obj(FILE* stream, FILE* mtl_stream, int width, int height)
{
    // A null stream returns 0 before any camera run starts. The root and view variants differ only
    // in which run they call.
    return stream ? SD_export_root_camera_run(ShadeKamera, width, height,
                                              [&](cro_object* start) { return obj(start, stream, mtl_stream); })
                  : 0;
}

int SD_export_obj_view(FILE* stream, FILE* mtl_stream, int width, int height)
{
    return stream ? SD_export_view_camera_run(ShadeKamera, width, height,
                                              [&](cro_object* start) { return obj(start, stream, mtl_stream); })
                  : 0;
}

int SD_export_rayshade(FILE* stream, int width, int height)
{
    return stream ? SD_export_root_camera_run(RayShadeKamera, width, height,
                                              [&](cro_object* start) { return scene(start, stream, kRayShade); })
                  : 0;
}

int SD_export_rayshade_view(FILE* stream, int width, int height)
{
    return stream ? SD_export_view_camera_run(RayShadeKamera, width, height,
                                              [&](cro_object* start) { return scene(start, stream, kRayShade); })
                  : 0;
}

int SD_export_pov(FILE* stream, int width, int height)
{
    return stream ? SD_export_root_camera_run(PovRayKamera, width, height,
                                              [&](cro_object* start) { return scene(start, stream, kPov); })
                  : 0;
}

int SD_export_pov_view(FILE* stream, int width, int height)
{
    return stream ? SD_export_view_camera_run(PovRayKamera, width, height,
                                              [&](cro_object* start) { return scene(start, stream, kPov); })
                  : 0;
}

int SD_export_koru(FILE* stream)
{
    // The Koru exports pass 0 for width and height.
    return stream ? SD_export_root_camera_run(KORUKamera, 0, 0, [&](cro_object* start) { return scene(start, stream, kKoru); })
                  : 0;
}

int SD_export_koru_view(FILE* stream)
{
    return stream ? SD_export_view_camera_run(KORUKamera, 0, 0, [&](cro_object* start) { return scene(start, stream, kKoru); })
                  : 0;
}

namespace {

typedef int (*PathWriter)(cro_object* root, const char* path);

// The exports of whole files take no camera: the normals snapped, the writer.
int write_snapped(PathWriter writer, cro_object* start, const char* path)
{
    CorrectNormals(start);
    ExportNormalsRepair(start);
    return writer(start, path);
}

int with_start(PathWriter writer, const char* path)
{
    // Needs the global state and its start object; with_start takes no size at all.
    if (!SD_global || !SD_global->start || !path)
        return 0;
    return write_snapped(writer, SD_global->start, path);
}

int with_view_camera(PathWriter writer, const char* path, int width, int height)
{
    if (!path)
        return 0;
    // The camera argument is nullptr here, unlike the named cameras of the stream exports. The
    // lambda turns the writer's int into a bool.
    return SD_export_view_camera_run(nullptr, width, height, [writer, path](cro_object* start) {
        return write_snapped(writer, start, path) != 0;
    });
}

// The RIB export's hooks around its writer.
int rib_steps(cro_object* start, const char* path)
{
    ExportRIB_before_hook(start);
    ExportRIB_prepare_hook(start);
    const int ok = ExportRIB_write(start, path);
    // The after hook runs whatever the write returned.
    ExportRIB_after_hook(start);
    return ok;
}

} // namespace

// SD_export_rib drops its width and height.
int SD_export_rib(const char* path, int, int)
{
    return with_start(rib_steps, path);
}

int SD_export_rib_view(const char* path, int width, int height)
{
    return with_view_camera(rib_steps, path, width, height);
}

int SD_export_3ds(const char* path, int, int)
{
    return with_start(Export3DS_write, path);
}

int SD_export_3ds_view(const char* path, int width, int height)
{
    return with_view_camera(Export3DS_write, path, width, height);
}

int SD_export_lwo(const char* path, int, int)
{
    return with_start(ExportLWO_write, path);
}

int SD_export_lwo_view(const char* path, int width, int height)
{
    return with_view_camera(ExportLWO_write, path, width, height);
}

int SD_export_lwo2(const char* path, int, int)
{
    // The lwo2 exports go through C4dWriteFile, not ExportLWO_write.
    return with_start(C4dWriteFile, path);
}

int SD_export_lwo2_view(const char* path, int width, int height)
{
    return with_view_camera(C4dWriteFile, path, width, height);
}

int SD_export_vrml(FILE* stream, int width, int height)
{
    return stream ? SD_export_root_camera_run(ShadeKamera, width, height,
                                              [&](cro_object* start) { return vrml(start, stream); })
                  : 0;
}

int SD_export_vrml_view(FILE* stream, int width, int height)
{
    return stream ? SD_export_view_camera_run(ShadeKamera, width, height,
                                              [&](cro_object* start) { return vrml(start, stream); })
                  : 0;
}

int SD_export_dxf(FILE* stream, int width, int height)
{
    return stream ? SD_export_root_camera_run(ShadeKamera, width, height,
                                              [&](cro_object* start) { return dxf(start, stream); })
                  : 0;
}

int SD_export_dxf_view(FILE* stream, int width, int height)
{
    return stream ? SD_export_view_camera_run(ShadeKamera, width, height,
                                              [&](cro_object* start) { return dxf(start, stream); })
                  : 0;
}
