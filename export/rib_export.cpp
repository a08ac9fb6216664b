/*
 * Writes the scene graph as RIB: a main file and, for each registered scene with triangles, an
 * archive file placed by delayed-read procedurals. ExportRIB_write first computes the world bound
 * and marks every object that has triangles below it. Then, for each file, it collects the
 * materials in walk order, writes the shader list and the optional .sl files, and walks the
 * geometry inside one attribute block. A scene met in that walk opens its archive in a context of
 * its own, pushing a FileState onto g_run.files and restoring the including context and texture
 * file afterwards. g_run holds the state of one export and is reset before and after each write,
 * while options and names persist.
 */
#include "export/rib_export.h"

#include "export/creator_notice.h"
#include "export/export_file.h"
#include "export/export_material.h"
#include "export/export_mesh.h"
#include "export/export_run.h"
#include "export/rib.h"
#include "export/rib_geometry.h"
#include "geometry/scene_walk.h"
#include "geometry/tube_geometry.h"
#include "report/report.h"
#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "runtime/matrix.h"
#include "runtime/object.h"
#include "runtime/primitive.h"
#include "runtime/scene_registry.h"
#include "runtime/tube.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>

namespace {

// Stands for an unnamed material or texture; as a material it is shaded with the built-in "matte"
// shader.
const char* const kDefault = "Default";

struct Options {
    int reverse = 0, negate = 1, binary = 0, shader = 0, optimize = 0;
};
Options g_options;

struct OutputNames {
    // Defaults until ExportRIB_name_set runs; after that, directory keeps its trailing separator,
    // so write_shader_files appends file names to it directly.
    std::string full = "Tree", base = "Tree", directory = ".";
    std::string archive_directory = "TreeArchive", archive_reference = "TreeArchive";
};
OutputNames g_names;

// One file being written: its materials and the last material block.
struct FileState {
    RibMaterialList materials;
    // Compared by pointer in ExportRIB_material_write; that works because each material sits in
    // its own unique_ptr and never moves while the list grows.
    const RibMaterial* last = nullptr;
};

// A scene written into an archive (or being written): its bound.
struct ArchiveEntry {
    std::string name;
    float min[3], max[3];
};

// The run of one export.
struct Run {
    // Searched by scene name alone, so two scenes sharing a name share the archive written first.
    std::vector<ArchiveEntry> archives;
    std::vector<FileState*> files; // the file being written is the last
    // The texture file in force along the current walk path; take_drawing restarts t when an
    // object names a different one.
    const char* texture_file = nullptr;
    // Filled by mark_triangles before anything is collected or written; a subtree with no member
    // here writes nothing.
    std::unordered_set<const cro_object*> with_triangles;
    // Set when any archive fails to close; it makes ExportRIB_write return 0 even when the main
    // file succeeded.
    bool archive_failed = false;
};
Run g_run;

// What an object passes on to its subtree.
struct Inherit {
    const char* material = nullptr;
    const char* texture = nullptr;
    const MaterialEntry* display = nullptr;
    // t is the running texture coordinate, which ring writes advance and hand on to the children;
    // the scales are reciprocals of the drawing attributes' scales.
    float t = 0, s_scale = 1, t_scale = 1;
};

bool named(const char* s)
{
    // Null, empty and "Default" all count as unnamed.
    return s && s[0] && std::strcmp(s, kDefault) != 0;
}

bool same(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

std::string cut(const char* s, size_t size)
{
    // Null reads as empty, and at most size - 1 characters are kept, like a C buffer of that size:
    // cut(name, 200) keeps 199.
    std::string text = s ? s : "";
    if (text.size() > size - 1)
        text.resize(size - 1);
    return text;
}

void copy_cut(char* dst, const char* src, size_t size)
{
    // Always terminated; for an 80-byte field at most 79 characters survive.
    std::snprintf(dst, size, "%s", src ? src : "");
}

// A model's name as it may stand in a file name: no separators, never
// empty, "." or "..".
std::string file_part(const char* name)
{
    // For example "a/b" becomes "a_b" and ".." becomes "_", so the result names a single file in
    // the directory it is joined to.
    std::string s = name ? name : "";
    for (char& c : s)
        if (c == '/' || c == '\\')
            c = '_';
    if (s.empty() || s == "." || s == "..")
        s = "_";
    return s;
}

SceneObject* scene_of(cro_object* o)
{
    SceneObject* s = SceneGet(o);
    // Only scene objects registered as a definition or a use count; any other scene object gives
    // null.
    return s && (s->reg_flags & (REG_SOURCE | REG_REFERENCE)) ? s : nullptr;
}

bool has_triangles(const cro_object* o)
{
    return o && g_run.with_triangles.count(o);
}

// Marks every object with triangles in its subtree; a use of a scene
// counts when its scene does (repeated until scenes using scenes settle).
void mark_triangles(cro_object* root)
{
    g_run.with_triangles.clear();
    // Whole walks repeat until one adds nothing; the set only grows and is bounded by the object
    // count, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        // One flag per open object, starting with a slot for root's parent; an object with
        // triangles sets its parent's flag after popping its own.
        std::vector<bool> below{false};
        cro_walk(
            root,
            [&](cro_object*) {
                below.push_back(false);
                return true;
            },
            [&](cro_object* o) {
                bool has = below.back() || PointsHasTriangles(o) || ExportMeshOf(o);
                below.pop_back();
                // A use takes its target's mark, which a later part of this same walk may set; a
                // use walked before its target is therefore marked only on a later pass.
                if (SceneObject* s = scene_of(o); s && (s->reg_flags & REG_REFERENCE))
                    has = has || has_triangles(SceneTargetInRoot(o));
                if (has && g_run.with_triangles.insert(o).second)
                    changed = true;
                if (has)
                    below.back() = true;
            });
    }
}

// The material naming step at an object with drawing attributes.
void take_names(cro_object* o, Inherit& s)
{
    const GFX_ext* gfx = GFX_get(o);
    if (named(gfx->material_name))
        s.texture = gfx->material_name;
    // Material name precedence: a named export_material; otherwise, only when there is a display
    // material, a non-empty group, then for a cull object its export node name; otherwise the
    // inherited name stays.
    if (named(gfx->export_material)) {
        s.material = gfx->export_material;
    } else if (gfx->material) {
        if (gfx->group && gfx->group[0])
            s.material = gfx->group;
        else if ((o->kind & CRO_KIND_CULL) && ExportNodeName(o))
            s.material = ExportNodeName(o);
    }
    // The display material's colours pass to descendants until another object sets one.
    if (gfx->material)
        s.display = gfx->material;
}

RibMaterial* material_of(const Inherit& s)
{
    // Always the list of the file being written, so each archive builds a list of its own.
    return ExportRIB_material_find_or_add(&g_run.files.back()->materials, s.material, s.texture, s.display);
}

// ------------------------------------------------------------ materials and shaders

// The materials of a subtree, in the order the geometry walk will want them.
// The walk goes where the geometry walk goes (below imports, not below a
// Prune import) and takes the material of every object with triangles of
// its own, so that the shader list names every surface the file uses.
void collect_materials(cro_object* from, const Inherit& start)
{
    // Each object gets its parent's Inherit with its own changes; it is pushed even when children
    // are skipped, so every pop in the post step has a matching push.
    std::vector<Inherit> stack{start};
    cro_walk(
        from,
        [&](cro_object* o) {
            Inherit s = stack.back();
            bool below = true;
            if (o->kind & CRO_KIND_GFX) {
                take_names(o, s);
                // A drawing object whose subtree has triangles adds its material as soon as it
                // sets it, placing it at its first appearance in preorder.
                if ((s.material || s.texture) && has_triangles(o))
                    material_of(s);
            }
            // Its own triangles go out in the material in force, named or
            // not ("Default", shaded "matte").
            if (PointsHasTriangles(o) || ExportMeshOf(o))
                material_of(s);
            if (SceneGet(o)) {
                SceneObject* sc = scene_of(o);
                cro_object* scene = sc && (sc->reg_flags & REG_REFERENCE) ? SceneTargetInRoot(o) : o;
                // The material block that write_definition or write_instance writes before the
                // procedural belongs to this file, so it must be in this list; the scene's own
                // materials are listed in its archive.
                if (sc && has_triangles(scene))
                    material_of(s);
                // No scene object is entered, registered or not; its contents belong to its
                // archive.
                below = false;
            } else if (ExportIsPrune(o)) {
                below = false;
            }
            stack.push_back(s);
            return below;
        },
        [&](cro_object*) { stack.pop_back(); });
}

const char* shader_name(const RibMaterial* m)
{
    return same(m->name, kDefault) ? "matte" : m->name;
}

// "##Shaders matte bark": each shader name once, as far as 4095 characters go.
void write_shader_list()
{
    std::string text;
    std::vector<std::string> seen;
    for (const auto& m : g_run.files.back()->materials) {
        // Deduplicated by shader name, so "Default" and a material named "matte" give a single
        // "matte".
        const std::string name = shader_name(m.get());
        bool known = false;
        for (const std::string& s : seen)
            known = known || s == name;
        if (known)
            continue;
        seen.push_back(name);
        // A name that would pass 4095 characters is skipped, but a later, shorter one may still
        // fit; with no materials the record reads just "Shaders".
        if (text.size() + 1 + name.size() <= 4095)
            text += " " + name;
    }
    RiArchiveRecord(RI_STRUCTURE, "Shaders%s", text.c_str());
}

void write_shader_file(FILE* f, const char* name)
{
    // The shader takes alpha from channel 3 of the texture (fill 1) and multiplies the lit colour
    // by the texture colour; without a texturename both stay 1.
    std::fprintf(f,
                 "surface\n%s ( color ambientcolor = 0.1, specularcolor = 0, emissioncolor = 0; string texturename = "
                 "\"\"; )\n{\n    float alpha = 1;\n    color texturecolor = 1;\n\n    if (texturename != \"\") {\n"
                 "        alpha = float texture (texturename[3], \"fill\", 1.0);\n"
                 "        texturecolor = color texture (texturename);\n    }\n\n"
                 "    normal Nf = faceforward (normalize(N),I);\n    Oi = Os * alpha;\n"
                 "    Ci = Oi * (emissioncolor +\n              ambientcolor * ambient() +\n"
                 "               Cs * diffuse(Nf) +\n"
                 "              specularcolor * specular(Nf, -normalize(I), 0.5)) * texturecolor;\n}\n",
                 name);
}

// A ".sl" file per distinct material name other than Default and matte;
// the first that cannot be opened ends them.
void write_shader_files()
{
    if (!g_options.shader)
        return;
    std::vector<std::string> done;
    for (const auto& m : g_run.files.back()->materials) {
        const std::string name = m->name;
        // "matte" is built in and "Default" maps to it, so neither gets a file; a name appears
        // more than once in the list when its texture names differ, hence the done list.
        if (name.empty() || name == kDefault || name == "matte")
            continue;
        bool known = false;
        for (const std::string& d : done)
            known = known || d == name;
        if (known)
            continue;
        done.push_back(name);
        // Only the file name goes through file_part; the shader source keeps the material's own
        // name.
        const std::string path = g_names.directory + file_part(name.c_str()) + ".sl";
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f) {
            Report_err("can't open '%s'\n", path.c_str());
            // Materials after this one get no file; the export itself goes on.
            return;
        }
        write_shader_file(f, name.c_str());
        std::fclose(f);
    }
}

// ------------------------------------------------------------ geometry walk

void write_nodes(cro_object* from, const Inherit& start);

ArchiveEntry* archive_find(const char* name)
{
    for (ArchiveEntry& a : g_run.archives)
        if (a.name == name)
            return &a;
    return nullptr;
}

void write_procedural(const char* scene, const ArchiveEntry& entry)
{
    // Relative to the main file's directory (base name + "Archive"), with every backslash turned
    // into a forward slash.
    std::string reference = g_names.archive_reference + "/" + file_part(scene) + ".rib";
    for (char& c : reference)
        if (c == '\\')
            c = '/';
    const RtString data[] = {reference.c_str()};
    // RenderMan's bound order is xmin, xmax, ymin, ymax, zmin, zmax.
    const RtFloat bound[6] = {entry.min[0], entry.max[0], entry.min[1], entry.max[1], entry.min[2], entry.max[2]};
    RiProcedural(data, bound, RiProcDelayedReadArchive, RiProcFree);
}

void write_bound(const float* min, const float* max)
{
    const RtFloat bound[6] = {min[0], max[0], min[1], max[1], min[2], max[2]};
    RiBound(bound);
}

// The archive of a scene definition: its own file, materials and bound.
ArchiveEntry* write_archive(cro_object* definition, const Inherit& s)
{
    const char* name = SceneGet(definition)->name;
    // The entry is added before the children are written, so a use of this scene inside its own
    // subtree finds it and opens no second archive.
    g_run.archives.push_back({name ? name : "", {}, {}});
    ArchiveEntry* entry = &g_run.archives.back();
    ExportRIB_bounds(definition, entry->min, entry->max);
    const ArchiveEntry bound = *entry; // the list may grow while the children are written
    std::error_code ec;
    std::filesystem::create_directories(g_names.archive_directory, ec);
    const std::string path = g_names.archive_directory + "/" + file_part(name) + ".rib";
    // Both are saved because RiBegin makes the archive's context current and the walk below
    // changes texture_file; both are restored after RiEnd.
    RtContextHandle including = RiGetContext();
    const char* texture_file = g_run.texture_file;
    RiBegin(path.c_str());
    RiArchiveRecord(RI_STRUCTURE, "%s", ExportCreatorNotice());
    FileState file;
    g_run.files.push_back(&file);
    for (int i = 0; i < definition->child_count; ++i)
        if (cro_object* c = definition->children[i].child)
            collect_materials(c, s);
    write_shader_list();
    write_shader_files();
    // The inherited material needs no block inside the archive: the including file writes it just
    // before the procedural, and last marks it as already in force here.
    file.last = material_of(s);
    RiAttributeBegin();
    RiAttribute("identifier", "name", &name, RI_NULL);
    write_bound(bound.min, bound.max);
    for (int i = 0; i < definition->child_count; ++i)
        if (cro_object* c = definition->children[i].child)
            write_nodes(c, s);
    RiAttributeEnd();
    // The failure is reported with the archive's path and fails the whole export.
    if (!RiEnd()) {
        Report_err("can't open '%s'\n", path.c_str());
        g_run.archive_failed = true;
    }
    g_run.files.pop_back();
    RiContext(including);
    g_run.texture_file = texture_file;
    // Looked up again instead of returning entry, because nested archives may have moved the
    // vector.
    return archive_find(name ? name : "");
}

// A definition in place: its archive (once per name), then its procedural.
void write_definition(cro_object* definition, const Inherit& s)
{
    // Only scenes marked by mark_triangles get an archive.
    if (!has_triangles(definition))
        return;
    const char* name = SceneGet(definition)->name;
    ArchiveEntry* entry = archive_find(name ? name : "");
    if (!entry)
        entry = write_archive(definition, s);
    ExportRIB_material_write(material_of(s));
    write_procedural(name, *entry);
}

// Whether each value printed with four significant digits reads as the
// identity matrix.
bool reads_as_identity(const float* m)
{
    for (int i = 0; i < 16; ++i) {
        TextLine line;
        line.g(m[i], 4);
        const std::string text(line.data(), line.size());
        // i % 5 == 0 picks the diagonal entries 0, 5, 10 and 15, which must read "1"; all others
        // must read "0".
        if (text != (i % 5 == 0 ? "1" : "0"))
            return false;
    }
    return true;
}

// A use of a scene: placed where the use stands. The scene's archive is
// written first when no definition wrote it yet.
void write_instance(cro_object* ref, const Inherit& s)
{
    cro_object* target = SceneTargetInRoot(ref);
    if (!target || !has_triangles(target))
        return;
    const char* name = SceneGet(ref)->name;
    // Keyed by the use's scene name, the same key write_definition uses, so a definition and its
    // uses share one archive.
    ArchiveEntry* entry = archive_find(name ? name : "");
    if (!entry)
        entry = write_archive(target, s);
    const ArchiveEntry bound = *entry;
    M4 placement;
    SceneReferencePlacement(ref, target, nullptr, placement);
    // Only a placement that differs from identity at printed precision gets a transform block
    // around the procedural.
    const bool moved = !reads_as_identity(placement);
    if (moved) {
        RiTransformBegin();
        RiConcatTransform(placement);
    }
    ExportRIB_material_write(material_of(s));
    write_procedural(name, bound);
    if (moved)
        RiTransformEnd();
}

// The drawing attributes of an object: names, texture restart and scales.
// False when the object's subtree is left out.
bool take_drawing(cro_object* o, Inherit& s)
{
    const GFX_ext* gfx = GFX_get(o);
    take_names(o, s);
    // t restarts only when the texture file differs from the one in force on the path; for
    // example, tex_shift_t 0.25 starts t at -0.25.
    if (gfx->texture && gfx->texture != g_run.texture_file) {
        g_run.texture_file = gfx->texture;
        s.t = 0.0f - gfx->tex_shift_t;
    }
    // Stored as reciprocals: tex_scale_s 2 gives s_scale 0.5, and a zero scale keeps the inherited
    // value.
    if (gfx->tex_scale_s != 0)
        s.s_scale = 1.0f / gfx->tex_scale_s;
    if (gfx->tex_scale_t != 0)
        s.t_scale = 1.0f / gfx->tex_scale_t;
    if (o->kind & CRO_KIND_PRIMITIVE) {
        if (gfx->export_data)
            return false; // a primitive of its own definition: not geometry of ours
        const float length = PrimitiveTextureDivisions(o);
        // For example, t_scale 0.5 with 4 divisions gives 0.125.
        if (length != 0)
            s.t_scale /= length;
    }
    return true;
}

void write_nodes(cro_object* from, const Inherit& start)
{
    struct Frame {
        Inherit s;
        const char* texture_file; // restored when the object is left
    };
    std::vector<Frame> stack{{start, g_run.texture_file}};
    cro_walk(
        from,
        [&](cro_object* o) {
            // Each frame saves the texture file in force on entry, and the post step restores it,
            // so siblings compare against their parent's texture and not a sibling subtree's.
            Frame f{stack.back().s, g_run.texture_file};
            bool below = true;
            if (SceneGet(o)) {
                if (SceneObject* sc = scene_of(o))
                    (sc->reg_flags & REG_SOURCE) ? write_definition(o, f.s) : write_instance(o, f.s);
                below = false;
            } else {
                if (o->kind & CRO_KIND_GFX)
                    below = take_drawing(o, f.s);
                // A ring write returns the t it ended at, and that t is pushed for the children,
                // so texturing continues down the subtree; a mesh leaves t unchanged, and a
                // left-out primitive writes nothing.
                if (below && (o->kind & CRO_KIND_POINTS))
                    f.s.t = ExportRIB_rings_write(o, material_of(f.s), f.s.t, f.s.s_scale, f.s.t_scale);
                else if (below && ExportMeshOf(o))
                    ExportRIB_mesh_write(o, material_of(f.s), f.s.t, f.s.s_scale, f.s.t_scale);
                // A Prune object's own geometry is still written above; only its children are
                // skipped.
                if (ExportIsPrune(o))
                    below = false;
            }
            stack.push_back(f);
            return below;
        },
        [&](cro_object*) {
            g_run.texture_file = stack.back().texture_file;
            stack.pop_back();
        });
}

} // namespace

// ------------------------------------------------------------ options and names

void ExportRIB_reverse_orientation_set(int on)
{
    g_options.reverse = on;
}
int ExportRIB_reverse_orientation_get()
{
    return g_options.reverse;
}
void ExportRIB_negate_texcoord_set(int on)
{
    g_options.negate = on;
}
int ExportRIB_negate_texcoord_get()
{
    return g_options.negate;
}
void ExportRIB_binary_set(int on)
{
    g_options.binary = on;
}
int ExportRIB_binary_get()
{
    return g_options.binary;
}
void ExportRIB_create_shader_set(int on)
{
    g_options.shader = on;
}
int ExportRIB_create_shader_get()
{
    return g_options.shader;
}
void ExportRIB_optimize_set(int on)
{
    g_options.optimize = on;
}
int ExportRIB_optimize_get()
{
    return g_options.optimize;
}

void ExportRIB_name_set(const char* name)
{
    // For example, "out/Tree" gives full "out/Tree", base "Tree", directory "out/", archive
    // directory "out/TreeArchive" and reference "TreeArchive".
    const std::string full = cut(name, 200);
    size_t sep = full.rfind('/');
    // The backslash is searched for only when there is no '/', so "a/b\c" has the base "b\c".
    if (sep == std::string::npos)
        sep = full.rfind('\\');
    g_names.full = full;
    g_names.base = cut(sep == std::string::npos ? full.c_str() : full.c_str() + sep + 1, 100);
    if (sep != std::string::npos)
        g_names.directory = full.substr(0, sep + 1);
    else if (full.size() >= 2 && full[1] == ':')
        g_names.directory = full.substr(0, 2) + "\\";
    else
        g_names.directory.clear();
    g_names.archive_directory = cut((g_names.full + "Archive").c_str(), 200);
    g_names.archive_reference = cut((g_names.base + "Archive").c_str(), 200);
}

const char* ExportRIB_full_name_get()
{
    return g_names.full.c_str();
}

const char* ExportRIB_base_name_get()
{
    return g_names.base.c_str();
}

const char* ExportRIB_directory_get()
{
    return g_names.directory.c_str();
}

// ------------------------------------------------------------ materials

RibMaterial* ExportRIB_material_find_or_add(RibMaterialList* list, const char* name, const char* texture_name,
                                            const MaterialEntry* entry)
{
    // Null, empty and "Default" all become "Default", so they share one entry per texture name.
    const char* n = named(name) ? name : kDefault;
    const char* t = named(texture_name) ? texture_name : kDefault;
    char key_name[sizeof RibMaterial::name], key_texture[sizeof RibMaterial::texture_name];
    // Keys are cut to the field size before comparing, so names that agree in their first 79
    // characters find the same material.
    copy_cut(key_name, n, sizeof key_name);
    copy_cut(key_texture, t, sizeof key_texture);
    for (const auto& m : *list)
        if (same(m->name, key_name) && same(m->texture_name, key_texture))
            return m.get();
    // Colours without a display material: diffuse 0.7 grey, ambient 0.1, specular and emission
    // zero, shininess 0, alpha 1.
    auto m = std::make_unique<RibMaterial>(RibMaterial{{}, {}, {0.7f, 0.7f, 0.7f}, {0.1f, 0.1f, 0.1f}, {}, {}, 0, 1});
    std::memcpy(m->name, key_name, sizeof key_name);
    std::memcpy(m->texture_name, key_texture, sizeof key_texture);
    if (entry) {
        ExportMaterial from{};
        ExportMaterialFromEntry(&from, entry);
        std::memcpy(m->diffuse, from.diffuse, sizeof m->diffuse);
        std::memcpy(m->ambient, from.ambient, sizeof m->ambient);
        std::memcpy(m->specular, from.specular, sizeof m->specular);
        std::memcpy(m->emission, from.emission, sizeof m->emission);
        m->shininess = from.shininess;
        m->alpha = from.alpha;
    }
    // Held by unique_ptr so the returned pointer and FileState::last stay valid as the list grows.
    list->push_back(std::move(m));
    return list->back().get();
}

void ExportRIB_material_write(const RibMaterial* material)
{
    // Outside an export no file is current, so every call writes a full block.
    FileState* file = g_run.files.empty() ? nullptr : g_run.files.back();
    if (!material || (file && file->last == material))
        return;
    const char* shader = shader_name(material);
    RiAttribute("identifier", "shadinggroup", &shader, RI_NULL);
    RiColor(material->diffuse);
    const RtFloat opacity[3] = {material->alpha, material->alpha, material->alpha};
    RiOpacity(opacity);
    // Matte gets no parameters; other shaders get ambient, specular and emission colours, plus
    // texturename only when the material has a named texture.
    if (same(shader, "matte")) {
        RiSurface(shader, RI_NULL);
    } else if (named(material->texture_name)) {
        const char* texture = material->texture_name;
        RiSurface(shader, "color ambientcolor", material->ambient, "specularcolor", material->specular,
                  "color emissioncolor", material->emission, "texturename", &texture, RI_NULL);
    } else {
        RiSurface(shader, "color ambientcolor", material->ambient, "specularcolor", material->specular,
                  "color emissioncolor", material->emission, RI_NULL);
    }
    if (file)
        file->last = material;
}

// ------------------------------------------------------------ bounds

void ExportRIB_bounds(cro_object* root, float min[3], float max[3])
{
    for (int a = 0; a < 3; ++a) {
        // Starting inverted lets the first point set both ends; an empty tree leaves max below
        // min.
        min[a] = 1e10f;
        max[a] = -1e10f;
    }
    const float* placed = nullptr; // the placement of the scene use being walked
    std::vector<ExportMeshVertex> vertices;
    const auto extend = [&](const float* world) {
        V3 p;
        if (placed)
            M4_transform_point_project(p, placed, world);
        else
            V3_copy(p, world);
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], p[a]);
            max[a] = std::max(max[a], p[a]);
        }
    };
    if (root)
        SceneTreeWalk(
            root, SceneTargetInRoot,
            [&](cro_object* o) {
                PointsEachRing(o, [&](TubeRing* ring) {
                    for (int i = 0; i < ring->count; ++i)
                        extend(ring->points[i].world);
                });
                if (const Mesh* mesh = ExportMeshOf(o)) {
                    M4 m;
                    ExportMeshMatrix(o, nullptr, m);
                    ExportMeshPlace(mesh, m, vertices);
                    for (size_t i = 1; i < vertices.size(); ++i)
                        extend(vertices[i].position);
                }
                return true;
            },
            [](cro_object*) {},
            [&](cro_object* ref, cro_object* target, auto&& walk) {
                // Nested uses compose: the enclosing use's placement goes into the inner one and
                // is restored after the target is walked, so later siblings see the outer
                // placement again.
                const float* carried = placed;
                M4 m;
                SceneReferencePlacement(ref, target, carried, m);
                // m lives only for this callback; placed is reset before it returns.
                placed = m;
                walk();
                placed = carried;
            });
    for (int a = 0; a < 3; ++a)
        if (max[a] - min[a] < 1e-8f) {
            min[a] = -0.5f;
            max[a] = 0.5f;
        }
}

// ------------------------------------------------------------ the main file

void ExportRIB_before_hook(cro_object*) {}
void ExportRIB_prepare_hook(cro_object*) {}
void ExportRIB_after_hook(cro_object*) {}

int ExportRIB_write(cro_object* root, const char* path)
{
    RtString format = g_options.binary ? "binary" : "ascii";
    RtInt one = 1;
    RiOption("rib", "format", &format, RI_NULL);
    RiOption("rib", "entity", &one, RI_NULL);
    ExportFile out;
    if (!out.open(path, false))
        return 0;
    // The context writes to out.path(); the requested path is only handed to show_as, and the
    // result counts only when out.replace succeeds.
    RiBegin(out.path());
    if (!RiGetContext() || !RiGetContext()->opened()) {
        // On an opening failure, the context's error code, or 0 without a context, goes to
        // out.fail and 0 is returned.
        const int error = RiGetContext() ? RiGetContext()->error() : 0;
        RiEnd();
        out.fail(true, error);
        return 0;
    }
    RiGetContext()->show_as(path);
    // Per-export state starts empty here and is reset again after RiEnd, so nothing carries from
    // one export to the next.
    g_run = Run();
    ExportFaceCountAdd(0); // a file of no triangles still counts as written
    float min[3], max[3];
    ExportRIB_bounds(root, min, max);
    // Must come before collect_materials and write_nodes, which read the triangle marks.
    mark_triangles(root);
    RiArchiveRecord(RI_STRUCTURE, "%s", ExportCreatorNotice());
    FileState file;
    g_run.files.push_back(&file);
    collect_materials(root, Inherit());
    write_shader_list();
    write_shader_files();
    RiAttributeBegin();
    const char* base = g_names.base.c_str();
    RiAttribute("identifier", "name", &base, RI_NULL);
    write_bound(min, max);
    write_nodes(root, Inherit());
    RiAttributeEnd();
    // What the file took is known before it closes: the reason of a failed
    // write goes with the message naming the file.
    RiGetContext()->flush();
    int error = RiGetContext()->error();
    const bool ok = RiEnd() != 0;
    // Failed archives fail the export even when the main file closed well.
    const bool archives_ok = !g_run.archive_failed;
    g_run = Run();
    ExportLeftOutReport();
    // A failed close with no recorded error still reports EIO.
    if (!ok && !error)
        error = EIO;
    const bool written = out.finish(ok, error) && archives_ok;
    return written && out.replace() ? 1 : 0;
}
