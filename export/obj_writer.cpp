/*
 * Writes the scene tree as Wavefront OBJ text from one export run. ObjWriteFile points the
 * file-scope streams at the caller's files and writes the header. It then builds a descriptor
 * whose callbacks turn each reported vertex, texture coordinate, face and group start into lines.
 * Those lines, like the header, gather in g_pending and reach the OBJ stream in large writes,
 * flushed before and after the run. Material entries go straight to the material stream in the
 * style g_format selects. Group names repeated within one file are numbered, and the table behind
 * that is emptied at each call.
 */
#include "export/obj_writer.h"

#include "export/creator_notice.h"
#include "export/export_header.h"
#include "export/export_mesh.h"
#include "export/export_run.h"
#include "export/text_line.h"
#include "geometry/tree_stats.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Room for the stored material path with its terminator: snprintf cuts longer paths to 199
// characters.
constexpr int kMtlPathSize = 200;
// Only this many distinct group names are remembered; a later new name is written as it is on
// every start, without a number.
constexpr size_t kGroupNames = 256;
// Group names are cut to this length before lookup, so two names alike in their first 511
// characters count as one.
constexpr size_t kGroupNameSize = 511;

// 0 selects the MTL style; every other value gets the shader-group style, since the code only
// tests for 0.
int g_format = 0;
char g_mtl_path[kMtlPathSize] = "";

// The streams of the running call.
FILE* g_obj = nullptr;
// NULL when the caller gives no material file: cb_material then writes nothing.
FILE* g_mtl = nullptr;

// Names written in the current file (the first kGroupNames of them) with
// the starts each has had since; a name met again gets a number.
std::unordered_map<std::string, int> g_group_names;

// Lines of the running call gather here and go to the stream in large
// writes: a write a line cost about as much as formatting the line.
struct Pending {
    char bytes[1 << 16];
    size_t count = 0;
};
Pending g_pending;

// Empties the buffer into g_obj; it must run before g_obj changes, or pending lines would go to
// the next stream.
void obj_flush()
{
    if (g_pending.count)
        std::fwrite(g_pending.bytes, 1, g_pending.count, g_obj);
    g_pending.count = 0;
}

void obj_line(TextLine& line)
{
    // When the line does not fit in the room left, the pending bytes go out first: with 65500
    // bytes pending and a 60-byte line, the 65500 are written and the line starts the buffer
    // again.
    if (sizeof g_pending.bytes - g_pending.count < line.size())
        obj_flush();
    std::memcpy(g_pending.bytes + g_pending.count, line.data(), line.size());
    g_pending.count += line.size();
    // Clearing lets a caller build its next lines in the same TextLine, as write_header does.
    line.clear();
}

// Each call writes one "v" and one "vn" line, so the nth position and the nth normal come from the
// same call; the index and texture arguments are not used.
void cb_vertex(int, const float* position, const float* normal, const float*)
{
    TextLine line;
    line.str("v ").gf(position[0]).str(" ").gf(position[1]).str(" ").gf(position[2]).str("\n");
    line.str("vn ").gf(normal[0]).str(" ").gf(normal[1]).str(" ").gf(normal[2]).str("\n");
    obj_line(line);
}

void cb_texcoord(int, const float* tex)
{
    TextLine line;
    line.str("vt ").gf(tex[0]).str(" ").gf(tex[1]).str("\n");
    obj_line(line);
}

void cb_face(const int* v, const int* n, const int* t)
{
    TextLine line;
    line.str("f");
    for (int k = 0; k < 3; ++k)
        line.str(" ").d(v[k] + 1L).str("/").d(t[k] + 1L).str("/").d(n[k] + 1L);
    line.str("\n");
    obj_line(line);
}

// The name a group start writes: the group's name, numbered from its
// second start in the file on.
std::string written_group_name(const char* name)
{
    // A first start of "wall" writes "wall", the second "wall1", the third "wall2": the stored
    // count is raised before it is appended.
    const std::string key = std::string(name).substr(0, kGroupNameSize);
    const auto it = g_group_names.find(key);
    if (it != g_group_names.end())
        return key + std::to_string(++it->second);
    if (g_group_names.size() < kGroupNames)
        g_group_names.emplace(key, 0);
    return key;
}

void cb_group_begin(ExportGroup* group)
{
    TextLine line;
    line.str("g ").str(written_group_name(group->name).c_str()).str("\n");
    if (group->material)
        line.str("usemtl ").str(group->material->name).str("\n");
    obj_line(line);
}

void cb_material(ExportMaterial* m)
{
    if (!g_mtl)
        return;
    TextLine line;
    if (g_format == 0) {
        // MTL style: one "newmtl" entry, its property lines and a blank line.
        line.str("newmtl ").str(m->name).str("\n").write(g_mtl);
        ExportOBJ_material_props_write(g_mtl, m);
        std::fputs("\n", g_mtl);
        return;
    }
    // Shader-group style: two groups, "Shaders_<name>" and "<name>", each with a wireshader line
    // and the same property lines.
    line.str("Group:  Shaders_").str(m->name).str(" \t-1\n");
    line.str("        wireshader: \t").str(m->name).str("\n").write(g_mtl);
    ExportOBJ_material_props_write(g_mtl, m);
    line.str("\nGroup:  ").str(m->name).str("   -1\n");
    line.str("        wireshader: \t").str(m->name).str("\n").write(g_mtl);
    ExportOBJ_material_props_write(g_mtl, m);
    std::fputs("\n", g_mtl);
}

void colour_line(TextLine& line, const char* key, const float* c)
{
    line.str(key).g(c[0]).str(" ").g(c[1]).str(" ").g(c[2]).str("\n");
}

void write_header(cro_object* root)
{
    TextLine line;
    line.str("# ").str(ExportCreatorNotice()).str("\n");
    line.str("# \"date: ").str(Export_date_text(Export_now()).c_str()).str("\"\n\n");
    obj_line(line);
    if (g_mtl_path[0]) {
        const char* name = g_mtl_path;
        // Keeps only what follows the last '/' or '\': a path "models/scene.mtl" gives "mtllib
        // scene.mtl".
        for (const char* p = g_mtl_path; *p; ++p)
            if (*p == '/' || *p == '\\')
                name = p + 1;
        line.str("mtllib ").str(name).str("\n\n");
        obj_line(line);
    }
    int points = 0, triangles = 0;
    ExportTreeCounts(root, &points, &triangles);
    line.str("\n# vertices ").d(points).str("\n");
    line.str("\n# triangles ").d(triangles).str("\n\n");
    obj_line(line);
}

} // namespace

void ExportOBJ_mtl_format_set(int format)
{
    g_format = format;
}

int ExportOBJ_mtl_format_get()
{
    return g_format;
}

int ExportOBJ_mtl_path_set(const char* path)
{
    if (!path) {
        g_mtl_path[0] = '\0';
        return 0;
    }
    std::snprintf(g_mtl_path, sizeof g_mtl_path, "%s", path);
    // The length of what was kept plus the terminator: "a.mtl" returns 6, and a 300-character path
    // is cut to 199 and returns 200.
    return static_cast<int>(std::strlen(g_mtl_path)) + 1;
}

const char* ExportOBJ_mtl_path_get()
{
    return g_mtl_path;
}

ExportDesc* ExportOBJ_desc_new(ExportFn vertex, ExportFn texcoord, ExportFn face, ExportFn group_begin,
                               ExportFn material)
{
    ExportDesc* d = ExportDescNew();
    if (!d)
        return nullptr;
    ExportDescSetFlags(d, EXPORT_VERTEX, EXPORT_V_INDEX | EXPORT_V_NORMALS_CHECKED);
    ExportDescSetFlags(d, EXPORT_TEXCOORD, EXPORT_T_INDEX);
    ExportDescSetFlags(d, EXPORT_FACE, EXPORT_F_FULL);
    ExportDescSetFlags(d, EXPORT_MATERIAL, EXPORT_M_PER_MATERIAL);
    ExportDescSetFlags(d, EXPORT_GROUP, EXPORT_G_REPORT);
    ExportDescSetCallback(d, EXPORT_VERTEX, vertex);
    ExportDescSetCallback(d, EXPORT_TEXCOORD, texcoord);
    ExportDescSetCallback(d, EXPORT_FACE, face);
    ExportDescSetCallback(d, EXPORT_GROUP_BEGIN, group_begin);
    ExportDescSetCallback(d, EXPORT_PER_MATERIAL, material);
    return d;
}

void ExportOBJ_material_props_write(FILE* file, const ExportMaterial* m)
{
    TextLine line;
    if (g_format == 0) {
        colour_line(line, "Ka ", m->ambient);
        colour_line(line, "Kd ", m->diffuse);
        colour_line(line, "Ks ", m->specular);
        // Readers take Ni for the index of refraction: the opacity is d.
        line.str("Ni ").g(m->alpha).str("\n");
        line.str("d ").g(m->alpha).str("\n");
        if (const char* texture = ExportMaterialTexture(m))
            line.str("map_Kd ").str(texture).str("\n");
        line.write(file);
        return;
    }
    line.str("        color: \t");
    for (int i = 0; i < 3; ++i)
        line.d(static_cast<long>(m->diffuse[i] * 255.0)).str(i < 2 ? " " : "\n");
    // One specular value, the mean of the three components: (0.2 + 0.4 + 0.6) / 3 = 0.4.
    line.str("        specular: \t").g((static_cast<double>(m->specular[0]) + m->specular[1] + m->specular[2]) / 3).str("\n");
    line.str("        roughness: \t0.5\n");
    line.str("        whiteness: \t0\n");
    line.str("        diffuse: \t1\n");
    line.str("        ambient: \t1\n");
    // Transparency is 1 - alpha: alpha 0.25 writes 0.75.
    line.str("        transp: \t").g(1.0 - m->alpha).str("\n");
    line.write(file);
}

int ObjWriteFile(cro_object* root, FILE* obj, FILE* mtl)
{
    if (!obj)
        return 0;
    g_obj = obj;
    g_mtl = mtl;
    // Numbering of repeated group names starts afresh for each file.
    g_group_names.clear();
    write_header(root);
    // The header is in the stream before the run starts, as it was when
    // every line went out by itself.
    obj_flush();
    int ran = 0;
    if (ExportDesc* d = ExportOBJ_desc_new(ExportCallback(cb_vertex), ExportCallback(cb_texcoord),
                                           ExportCallback(cb_face), ExportCallback(cb_group_begin),
                                           ExportCallback(cb_material))) {
        // ran stays 0 when the descriptor cannot be made; otherwise it is ExportRun's answer.
        ran = ExportRun(d, root);
        ExportDescFree(d);
    }
    // The run's last lines are still in the buffer; they must go out before g_obj is cleared.
    obj_flush();
    g_obj = nullptr;
    g_mtl = nullptr;
    return ran;
}
