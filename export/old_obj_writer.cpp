/*
 * Writes OBJ text through the shade walk, in three kinds of traversal over the same tree. First
 * every vertex is written with its texture coordinate and normal. Then a triangle pass only counts
 * faces per group, with the material file hidden so that resolving texture names writes no map
 * entries yet. Then there is one triangle pass per group that owns faces, under a "g Obj_<group>"
 * line, where face and changed ignore everything outside g.filter. All passes share the file-scope
 * Writer g, reset at the start and end of each call; material entries are written on first
 * "usemtl", and node materials get names that resolve records both ways so entry can find their
 * values.
 */
#include "export/old_obj_writer.h"

#include "export/creator_notice.h"
#include "export/export_header.h"
#include "export/export_material.h"
#include "export/obj_writer.h"
#include "export/scene_text.h"
#include "export/shade_walk.h"
#include "export/text_line.h"
#include "geometry/tree_stats.h"
#include "image/texture_path.h"
#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "runtime/scene_registry.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The group of any state that names none; it is also added last to the group order.
constexpr const char* kRootGroup = "sylvo";

// The writer's state during one ExportOBJ_write_old.
struct Writer {
    FILE* out = nullptr;
    FILE* mtl = nullptr;
    std::string filter;             // the group being written
    // The last switches written, so a state change that names the same material or map again
    // writes nothing.
    std::string last_usemtl, last_usemap;
    std::set<std::string> written;  // materials in the material file
    std::set<std::string> maps;     // maps in the material file
    std::map<const MaterialEntry*, std::string> shaders; // node materials and their names
    std::map<std::string, const MaterialEntry*> by_name; // shader names and their materials
    // Filled by count_face in the counting pass; a group missing here gets no "g" section.
    std::map<std::string, int> faces; // faces per group (the counting pass)
};
Writer g;

const char* group_of(const ShadeWalkState* s)
{
    return s->group ? s->group : kRootGroup;
}

bool in_filter(const ShadeWalkState* s)
{
    return g.filter == group_of(s);
}

// ------------------------------------------------------------ material file

void colour(TextLine& t, const char* key, const float* c)
{
    t.str(key).g(c[0]).str(" ").g(c[1]).str(" ").g(c[2]).str("\n");
}

// The properties of a surface made from a display material: its ambient,
// diffuse and specular colours, transparency 1 - alpha.
void properties(TextLine& t, const MaterialEntry* m)
{
    const float* diffuse = &m->list[MAT_DIFFUSE];
    const float* specular = &m->list[MAT_SPECULAR];
    const double transparency = 1.0 - m->list[MAT_ALPHA];
    if (ExportOBJ_mtl_format_get() == 0) {
        colour(t, "Ka ", &m->list[MAT_AMBIENT]);
        colour(t, "Kd ", diffuse);
        colour(t, "Ks ", specular);
        t.str("Ni ").g(transparency).str("\n");
        return;
    }
    t.str("        color: \t");
    for (int i = 0; i < 3; ++i)
        t.d(static_cast<long>(diffuse[i] * 255.0)).str(i < 2 ? " " : "\n");
    t.str("        specular: \t").g((static_cast<double>(specular[0]) + specular[1] + specular[2]) / 3).str("\n");
    t.str("        roughness: \t0.5\n        whiteness: \t0\n        diffuse: \t1\n        ambient: \t1\n");
    t.str("        transp: \t").g(1.0 - transparency).str("\n");
}

// The entry of a material name the first time it is used; a name neither
// a node material nor the display table answers takes the default values.
void entry(const std::string& name)
{
    // Nothing without a material file, and nothing for a name already written, since a failed
    // insert means it was seen before.
    if (!g.mtl || !g.written.insert(name).second)
        return;
    // Lookup order: the node-material table, the display table by name, then "Default", then
    // built-in material 0.
    const MaterialEntry* m = nullptr;
    if (auto it = g.by_name.find(name); it != g.by_name.end())
        m = it->second;
    if (!m)
        m = Material_find(name.c_str());
    if (!m)
        m = Material_find("Default");
    if (!m)
        m = Material_builtin(0);
    TextLine t;
    if (ExportOBJ_mtl_format_get() == 0) {
        t.str("newmtl ").str(name.c_str()).str("\n");
        properties(t, m);
        t.str("\n");
    } else {
        t.str("Group:  Shaders_").str(name.c_str()).str(" \t-1\n        wireshader: \t").str(name.c_str()).str("\n");
        properties(t, m);
        t.str("\nGroup:  ").str(name.c_str()).str("   -1\n        wireshader: \t").str(name.c_str()).str("\n");
        properties(t, m);
        t.str("\n");
    }
    t.write(g.mtl);
}

// ------------------------------------------------------------ target

void vertex(void*, const ShadeWalkVertex* v)
{
    TextLine t;
    t.str("v ").g(v->position[0]).str(" ").g(v->position[1]).str(" ").g(v->position[2]).str("\n");
    // Each vertex writes exactly one "v", "vt" and "vn" line; face relies on this when it uses the
    // vertex index for the normal.
    t.str("vt ").g(v->tex[0]).str(" ").g(v->tex[2]).str("\n");
    t.str("vn ").g(v->normal[0]).str(" ").g(v->normal[1]).str(" ").g(v->normal[2]).str("\n");
    t.write(g.out);
}

// These add "vt" lines beyond one per vertex, so texture indices no longer follow vertex indices;
// face shifts the flagged corners by ring_points.
void seam_texcoord(void*, float u, float v)
{
    TextLine t;
    t.str("vt ").g(u).str(" ").g(v).str("\n");
    t.write(g.out);
}

// A node material's name: its component's name and "Shader", unique.
std::string shader_name(cro_object* node, const MaterialEntry* m)
{
    // A material keeps the name it got first, so every node sharing it writes the same usemtl.
    if (auto it = g.shaders.find(m); it != g.shaders.end())
        return it->second;
    const char* component = ExportNodeName(node);
    // A node without a component name gives the base "GL".
    const std::string base = component ? std::string(component) + "Shader" : std::string("GL");
    std::string name = base;
    // Numbered from 1 until the name is free: with "wallShader" taken, the next is "wallShader1",
    // then "wallShader2".
    for (int k = 1; g.by_name.count(name); ++k)
        name = base + std::to_string(k);
    g.shaders[m] = name;
    g.by_name[name] = m;
    return name;
}

void* resolve(void*, ShadeNameKind kind, const char** name, cro_object* node)
{
    // The walk keeps the returned pointer, so the text lives in a static set for the program run;
    // equal names share one copy.
    static std::set<std::string> names; // the names handed out live for the run
    if (kind == SHADE_MATERIAL) {
        *name = names.insert(shader_name(node, GFX_get(node)->material)).first->c_str();
    } else if (kind == SHADE_TEXTURE_FILE) {
        const char* component = ExportNodeName(node);
        if (!component)
            return nullptr;
        // The map name is "<component>Map"; a node without a component name leaves the file name
        // as it was.
        const std::string map = std::string(component) + "Map";
        // A map entry goes to the material file once, in MTL style only, with TextureFind's path
        // or the name itself when none is found; in the counting pass g.mtl is NULL, so nothing is
        // written and the map is not yet marked.
        if (g.mtl && ExportOBJ_mtl_format_get() == 0 && g.maps.insert(map).second) {
            const char* path = TextureFind(*name);
            TextLine t;
            t.str("newmap ").str(map.c_str()).str(" ").str(path ? path : *name).str("\n\n");
            t.write(g.mtl);
        }
        *name = names.insert(map).first->c_str();
    }
    return nullptr;
}

void usemtl(const ShadeWalkState* s)
{
    // A state without a surface uses "DefaultShader", which entry then defines from the default
    // material.
    const std::string name = s->surface ? s->surface : "DefaultShader";
    if (name == g.last_usemtl)
        return;
    // The entry reaches the material file before the first line that uses it.
    entry(name);
    TextLine t;
    t.str("usemtl ").str(name.c_str()).str("\n");
    t.write(g.out);
    g.last_usemtl = name;
}

void usemap(const ShadeWalkState* s)
{
    if (!s->texture || g.last_usemap == s->texture)
        return;
    TextLine t;
    // The texture "None" switches mapping off; a NULL texture writes nothing and keeps the last
    // map.
    t.str("usemap ").str(std::string(s->texture) == "None" ? "off" : s->texture).str("\n");
    t.write(g.out);
    g.last_usemap = s->texture;
}

void changed(void*, unsigned what, const ShadeWalkState* s)
{
    if (!in_filter(s))
        return;
    // Entering a group names its material and map; a restoration names
    // only a surface or texture that is there again.
    if (what & SHADE_CHANGED_BACK) {
        // A restoration with no surface leaves the current usemtl standing.
        if ((what & (SHADE_CHANGED_SURFACE | SHADE_CHANGED_MATERIAL)) && s->surface)
            usemtl(s);
        if (what & SHADE_CHANGED_TEXTURE)
            usemap(s);
        return;
    }
    if (what & (SHADE_CHANGED_SURFACE | SHADE_CHANGED_MATERIAL | SHADE_CHANGED_GROUP))
        usemtl(s);
    if (what & (SHADE_CHANGED_TEXTURE | SHADE_CHANGED_GROUP))
        usemap(s);
}

void count_face(void*, const ShadeFace*, const ShadeWalkState* s)
{
    // Counts every face, whatever g.filter holds.
    ++g.faces[group_of(s)];
}

void face(void*, const ShadeFace* f, const ShadeWalkState* s)
{
    if (!in_filter(s))
        return;
    // Corner 0 of a face flagged SHADE_FACE_SEAM_P and corner 2 of one flagged SHADE_FACE_SEAM_B
    // move forward by ring_points: t[0] = 10 with ring_points[0] = 4 writes texture index 15.
    const int t[3] = {f->t[0] + ((f->flags & SHADE_FACE_SEAM_P) ? f->ring_points[0] : 0), f->t[1],
                      f->t[2] + ((f->flags & SHADE_FACE_SEAM_B) ? f->ring_points[1] : 0)};
    TextLine line;
    line.str("f");
    for (int k = 0; k < 3; ++k)
        line.str(" ").d(f->v[k] + 1L).str("/").d(t[k] + 1L).str("/").d(f->v[k] + 1L);
    line.str("\n");
    line.write(g.out);
}

// Export group names of GFX nodes (children before their parent), the
// registered scenes' names, then the root group.
std::vector<std::string> group_names(cro_object* root)
{
    std::vector<std::string> names;
    auto add = [&](const char* n) {
        // Empty names and names already listed are skipped, so each group keeps the place of its
        // first sighting.
        if (n && n[0] && std::find(names.begin(), names.end(), n) == names.end())
            names.push_back(n);
    };
    cro_walk(
        root, [](cro_object*) { return true; },
        [&](cro_object* o) {
            if (o->kind & CRO_KIND_GFX)
                add(GFX_get(o)->group);
        });
    // Then the names of scenes under the registry node, when there is one.
    if (cro_object* registry = RegistryNode(root))
        for (int i = 0; i < registry->child_count; ++i)
            if (cro_object* d = registry->children[i].child; d && SceneGet(d))
                add(SceneGet(d)->name);
    add(kRootGroup);
    return names;
}

} // namespace

int ExportOBJ_write_old(cro_object* root, FILE* file, FILE* material_file)
{
    if (!file)
        return 0;
    // A fresh state: the shader names and written materials of an earlier call are forgotten.
    g = Writer{};
    g.out = file;
    g.mtl = material_file;
    TextLine t;
    t.str("# ").str(ExportCreatorNotice()).str("\n");
    t.str("# \"date: ").str(Export_date_text(Export_now()).c_str()).str("\"\n\n");
    // The "mtllib" line carries the stored path as it is, directories included.
    if (const char* mtl = ExportOBJ_mtl_path_get(); mtl && mtl[0])
        t.str("mtllib ").str(mtl).str("\n\n");
    int points = 0, triangles = 0;
    TreeCountTriangles(cro_root_get(root), &points, &triangles);
    t.str("\n# vertices ").d(points).str("\n\n# triangles ").d(triangles).str("\n\n");
    t.write(file);

    ShadeTarget target{};
    target.options = SHADE_TEXTURE_BY_FILE | SHADE_SEAM_TEXCOORD | SHADE_NORMALS_CHECKED;
    target.vertex = vertex;
    target.seam_texcoord = seam_texcoord;
    // Every vertex is written before the first face.
    Shade_vertices_traverse(root, &target, points);
    // Which groups own faces: a pass that only counts them.
    target.resolve = resolve;
    target.face = count_face;
    // The material file is hidden during the counting pass, so resolve writes no "newmap" entries
    // there; they follow in the group passes.
    const FILE* mtl = g.mtl;
    g.mtl = nullptr;
    Shade_triangles_traverse(root, &target);
    g.mtl = const_cast<FILE*>(mtl);
    target.changed = changed;
    target.face = face;
    // Groups come in group_names order; those without counted faces are skipped.
    for (const std::string& group : group_names(root)) {
        if (!g.faces.count(group))
            continue;
        g.filter = group;
        TextLine head;
        head.str("g Obj_").str(group.c_str()).str("\n");
        head.write(file);
        Shade_triangles_traverse(root, &target);
        // A bare "g" closes each group's section.
        std::fputs("g\n", file);
    }
    std::fputs("\n\n\n", file);
    // Cleared again so no stream pointer outlives the call.
    g = Writer{};
    return 1;
}
