/*
 * Writes the scene graph as one VRML 1.0 text file: an Info header, then three vertex passes over
 * the tree that fill the coordinate, normal and texture-coordinate lists, then a triangle pass.
 * The triangle pass's changed, face and scene callbacks share one Faces record, which keeps at
 * most one IndexedFaceSet open at a time. Closing brackets and the face total finish the file.
 */
#include "export/vrml_writer.h"

#include "export/creator_notice.h"
#include "export/export_header.h"
#include "export/export_mesh.h"
#include "export/export_run.h"
#include "export/shade_walk.h"
#include "export/text_line.h"
#include "runtime/display_material.h"

#include <cstring>

namespace {

// The face sets of the triangle pass: the next face opens one (pending)
// with the current material; an open one is closed before anything else.
struct Faces {
    FILE* out;
    bool pending = false;
    // True only between a set's opening text and close(), so closing a set that is still only
    // pending writes nothing.
    bool open = false;
    const MaterialEntry* material = nullptr;
    long long written = 0;
};

void rearm(Faces& f)
{
    f.pending = true;
    f.open = false;
}

void close(Faces& f)
{
    if (f.open)
        std::fputs("]\n}\n", f.out);
    f.pending = f.open = false;
}

void vertex_position(void* data, const ShadeWalkVertex* v)
{
    TextLine t;
    t.str("\t").g(v->position[0]).str(" ").g(v->position[1]).str(" ").g(v->position[2]).str(",\n");
    t.write(static_cast<FILE*>(data));
}

void vertex_normal(void* data, const ShadeWalkVertex* v)
{
    TextLine t;
    t.str("\t").g(v->normal[0]).str(" ").g(v->normal[1]).str(" ").g(v->normal[2]).str(",\n");
    t.write(static_cast<FILE*>(data));
}

void vertex_texcoord(void* data, const ShadeWalkVertex* v)
{
    TextLine t;
    t.str("\t").g(v->tex[0]).str(" ").g(v->tex[2]).str(",\n");
    t.write(static_cast<FILE*>(data));
}

void changed(void* data, unsigned what, const ShadeWalkState* s)
{
    auto& f = *static_cast<Faces*>(data);
    // Only a switch to a different material pointer starts a new set; any other state change keeps
    // faces in the open set.
    if (!(what & SHADE_CHANGED_MATERIAL) || s->material == f.material)
        return;
    close(f);
    rearm(f);
    f.material = s->material;
}

void face(void* data, const ShadeFace* face, const ShadeWalkState*)
{
    auto& f = *static_cast<Faces*>(data);
    ++f.written;
    // The first face after a rearm writes the current material, if any, just before it opens the
    // set.
    if (f.pending) {
        if (f.material)
            ExportVRML_material_write(f.out, f.material);
        std::fputs("IndexedFaceSet {\n  coordIndex [ ", f.out);
        f.pending = false;
        f.open = true;
    }
    TextLine t;
    // Each triangle is three indices ended by -1, e.g. vertices 4, 5, 6 give the line "4, 5, 6,
    // -1,".
    t.str("\t").d(face->v[0]).str(", ").d(face->v[1]).str(", ").d(face->v[2]).str(", -1,\n");
    t.write(f.out);
}

void scene(void* data, ShadeSceneEvent event, const char* name, const float* m)
{
    auto& f = *static_cast<Faces*>(data);
    // Any scene event closes an open set first, so a Separator or USE never lands inside the
    // coordIndex list.
    close(f);
    TextLine t;
    switch (event) {
    case SHADE_SCENE_BEGIN:
        t.str("DEF ").str(ExportVRML_name(name).c_str()).str(" Separator {\n");
        break;
    case SHADE_SCENE_END:
        t.str("}\n");
        break;
    case SHADE_SCENE_USE:
        t.str("Separator {\nMatrixTransform { matrix\n");
        for (int r = 0; r < 4; ++r)
            t.g(m[4 * r]).str(" ").g(m[4 * r + 1]).str(" ").g(m[4 * r + 2]).str(" ").g(m[4 * r + 3]).str("\n");
        t.str("}\nUSE ").str(ExportVRML_name(name).c_str()).str("\n}\n");
        break;
    }
    t.write(f.out);
    // Rearmed so that the next face opens its own set and writes its material again after the
    // boundary.
    rearm(f);
}

void colour(TextLine& t, const char* key, const float* c)
{
    t.str(key).g(c[0]).str(" ").g(c[1]).str(" ").g(c[2]).str("\n");
}

// One vertex pass writing one list.
void list(cro_object* root, FILE* file, int points, const char* open, void (*write)(void*, const ShadeWalkVertex*),
          const char* end)
{
    std::fputs(open, file);
    ShadeTarget target{};
    target.data = file;
    target.options = SHADE_NORMALS_CHECKED;
    target.vertex = write;
    Shade_vertices_traverse(root, &target, points);
    std::fputs(end, file);
}

} // namespace

// A null or empty name becomes "_"; e.g. "2 box.v" becomes "2_box_v" in the loop and "__box_v"
// after the leading-digit step.
std::string ExportVRML_name(const char* name)
{
    std::string out = name && name[0] ? name : "_";
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The u <= ' ' test runs first, so the NUL byte never reaches strchr, which would match
        // the list's terminator; bytes from 0x80 up are kept.
        if (u <= ' ' || u == 0x7f || std::strchr("\"'\\{}+.,[]#", c))
            c = '_';
    }
    if (out[0] >= '0' && out[0] <= '9')
        out[0] = '_';
    return out;
}

void ExportVRML_material_write(FILE* file, const MaterialEntry* m)
{
    TextLine t;
    t.str("Material {\n");
    colour(t, "  ambientColor  ", &m->list[MAT_AMBIENT]);
    colour(t, "  diffuseColor  ", &m->list[MAT_DIFFUSE]);
    colour(t, "  specularColor ", &m->list[MAT_SPECULAR]);
    colour(t, "  emissiveColor ", &m->list[MAT_EMISSION]);
    t.str("  shininess     ").g(m->list[MAT_SHININESS]).str("\n");
    t.str("  transparency  ").g(1.0 - m->list[MAT_ALPHA]).str("\n}\n");
    t.write(file);
}

int ExportVRML_write(cro_object* root, FILE* file, int)
{
    const time_t now = Export_now();
    int points = 0, triangles = 0;
    ExportTreeCounts(cro_root_get(root), &points, &triangles);
    TextLine t;
    t.str("#VRML V1.0 ascii\n\nInfo {\n  string \"").str(ExportCreatorNotice()).str("\"\n");
    t.str("  string \"date: ").str(Export_date_text(now).c_str()).str("\"\n}\nSeparator {\n");
    t.write(file);
    // The three passes walk the same tree with the same point count, so a face's vertex index
    // picks its position, normal and texture coordinate alike.
    list(root, file, points, "Coordinate3 {\n  point [ ", vertex_position, "]\n}\n");
    list(root, file, points, "Normal {\n vector [ ", vertex_normal,
         "]\n}\nNormalBinding { value PER_VERTEX_INDEXED }\n");
    list(root, file, points, "TextureCoordinate2 {\n point [ ", vertex_texcoord, "]\n}\n");
    Faces faces{file};
    std::fputs("DEF sylvo Separator {\n", file);
    rearm(faces);
    ShadeTarget target{};
    target.data = &faces;
    target.options = SHADE_TEXTURE_BY_FILE | SHADE_PLACE_USES | SHADE_NORMALS_CHECKED;
    target.changed = changed;
    target.face = face;
    target.scene = scene;
    Shade_triangles_traverse(root, &target);
    // Closes the last set, which no later event would close.
    close(faces);
    std::fputs("}\n\n}\n\n\n", file);
    ExportFaceCountAdd(faces.written);
    return 1;
}
