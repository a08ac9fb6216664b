// Reading OBJ meshes and their MTL materials, and the process-wide cache.
#include "report/report.h"
#include "runtime/display_material.h"
#include "runtime/memory.h"
#include "runtime/mesh.h"
#include "runtime/obj_statement.h"
#include "runtime/text_reader.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kCacheGrowth = 10;
constexpr int kNameSize = 200;
// Bad statements are reported one by one up to this many per file.
constexpr int kMessagesShown = 10;

MeshCache* g_cache = nullptr;

struct ObjReadState {
    int32_t next_position;
    int32_t next_texcoord;
    int32_t next_normal;
    int32_t material; // index given to new faces
    MaterialEntry* defining; // the material that "Ka", "Kd", ... set
    int32_t messages;
    int failed; // out of memory
    const char* name; // the file read, named in every message
};

void state_reset(ObjReadState* rs)
{
    rs->next_position = rs->next_texcoord = rs->next_normal = 1;
    rs->material = 0;
    rs->defining = nullptr;
    rs->messages = 0;
    rs->failed = 0;
    rs->name = "";
}

void report(ObjReadState* rs, int line, const char* what)
{
    if (rs->messages < kMessagesShown)
        Report_err("%s: Line %d: %s !!!\n", rs->name, line, what);
    ++rs->messages;
}

// An OBJ index resolved against the count read so far: 1..count, or a
// negative number counting back from the last; 0 when out of range.
int32_t resolve_index(int32_t index, int32_t count)
{
    int64_t i = index < 0 ? static_cast<int64_t>(count) + 1 + index : index;
    return (i >= 1 && i <= count) ? static_cast<int32_t>(i) : 0;
}

void store_values(float dst[3], const ObjStatement& st)
{
    // Coordinates that the line leaves out are 0.
    for (int c = 0; c < 3; ++c)
        dst[c] = c < st.value_count ? st.values[c] : 0.0f;
}

void apply_vertex_field(Mesh* mesh, ObjReadState* rs, const ObjStatement& st)
{
    int32_t* slot = st.keyword == OBJ_V ? &rs->next_position
                  : st.keyword == OBJ_VN ? &rs->next_normal
                                         : &rs->next_texcoord;
    MeshVertex* e = MeshVertexArray_at(mesh->vertices, *slot);
    if (!e) {
        rs->failed = 1;
        return;
    }
    ++*slot;
    if (st.keyword == OBJ_V) {
        e->used = 1;
        store_values(e->position, st);
    } else if (st.keyword == OBJ_VN) {
        store_values(e->normal, st);
    } else {
        store_values(e->texcoord, st);
    }
}

void apply_face(Mesh* mesh, ObjReadState* rs, const ObjStatement& st)
{
    if (st.result == OBJ_PARSE_NO_MEMORY) {
        rs->failed = 1;
        return;
    }
    if (st.result == OBJ_PARSE_FEW_CORNERS) {
        report(rs, st.line, "face with fewer than three corners");
        return;
    }
    if (st.result != OBJ_PARSE_OK) {
        report(rs, st.line, "bad face corner");
        return;
    }
    // Resolve every corner before the face is stored, so that a bad index
    // skips the whole face.
    for (int32_t c = 0; c < st.corner_count; ++c) {
        ObjCorner& k = st.corners[c];
        k.vertex = resolve_index(k.vertex, rs->next_position - 1);
        bool ok = k.vertex != 0;
        if (ok && k.texcoord != 0)
            ok = (k.texcoord = resolve_index(k.texcoord, rs->next_texcoord - 1)) != 0;
        if (ok && k.normal != 0)
            ok = (k.normal = resolve_index(k.normal, rs->next_normal - 1)) != 0;
        if (!ok) {
            report(rs, st.line, "face index out of range");
            return;
        }
    }
    // Polygons become a fan of triangles around their first corner.
    for (int32_t c = 1; c + 1 < st.corner_count; ++c) {
        MeshFace* f = MeshFaceArray_append(mesh->faces);
        if (!f) {
            rs->failed = 1;
            return;
        }
        const ObjCorner* corner[3] = {&st.corners[0], &st.corners[c], &st.corners[c + 1]};
        for (int k = 0; k < 3; ++k) {
            f->vertex[k] = corner[k]->vertex;
            f->texcoord[k] = corner[k]->texcoord;
            f->normal[k] = corner[k]->normal;
        }
        f->material = static_cast<int16_t>(rs->material);
    }
}

void apply_colour(ObjReadState* rs, const ObjStatement& st, int place)
{
    if (!rs->defining || st.value_count == 0)
        return;
    float* list = rs->defining->list;
    // "Kd r" stands for "Kd r r r".
    for (int c = 0; c < 3; ++c)
        list[place + c] = st.values[st.value_count >= 3 ? c : 0];
}

void apply_statement(Mesh* mesh, ObjReadState* rs, const ObjStatement& st)
{
    bool numbers = st.keyword == OBJ_V || st.keyword == OBJ_VN || st.keyword == OBJ_VT ||
                   (st.keyword >= MTL_KA && st.keyword <= MTL_ILLUM);
    if (numbers && st.result == OBJ_PARSE_BAD_NUMBER)
        report(rs, st.line, "bad number");
    switch (st.keyword) {
    case OBJ_V:
    case OBJ_VN:
    case OBJ_VT:
        apply_vertex_field(mesh, rs, st);
        break;
    case OBJ_F:
        apply_face(mesh, rs, st);
        break;
    case OBJ_USEMTL:
        if (std::strcmp(st.name, "Default") == 0) {
            rs->material = 0;
        } else if (mesh->materials) {
            int found = MeshMaterialList_find(mesh->materials, st.name);
            rs->material = found <= INT16_MAX ? found : 0;
        }
        break;
    case OBJ_NEWMTL:
        if (!mesh->materials && !(mesh->materials = MeshMaterialList_new())) {
            rs->failed = 1;
            break;
        }
        rs->defining = MeshMaterialList_append(mesh->materials, st.name);
        if (!rs->defining)
            rs->failed = 1;
        break;
    case MTL_KA:
        apply_colour(rs, st, MAT_AMBIENT);
        break;
    case MTL_KD:
        apply_colour(rs, st, MAT_DIFFUSE);
        break;
    case MTL_KS:
        apply_colour(rs, st, MAT_SPECULAR);
        break;
    case MTL_NS:
        if (rs->defining && st.value_count > 0)
            rs->defining->list[MAT_SHININESS] = st.values[0];
        break;
    case MTL_NI:
        // The system's own MTL writer stores the opacity under "Ni".
        if (rs->defining && st.value_count > 0)
            rs->defining->list[MAT_ALPHA] = st.values[0];
        break;
    default: // "illum", "usemap", groups, objects, smoothing, "mtllib" and
             // every statement the reader does not use: skipped
        break;
    }
}

// The statement loop over the open input: one statement per line; a
// statement that is not used is skipped to its line end.
int read_statements(Mesh* mesh, ObjReadState* rs, const char* name)
{
    rs->name = name;
    ObjStatement st{};
    for (;;) {
        const char* word = Text_word_peek();
        if (!*word) {
            if (Text_char_peek() == '\0')
                break; // end of input
            Text_line_skip(); // a line that does not begin with a keyword
            continue;
        }
        int keyword = Obj_keyword_code(word);
        const char* rest = Text_position() + std::strlen(word);
        Obj_statement_parse(&st, keyword, rest, Text_line_number());
        apply_statement(mesh, rs, st);
        if (rs->failed)
            break;
        Text_line_skip();
    }
    Obj_statement_free(&st);
    if (rs->messages > kMessagesShown)
        Report_err("%s: %d bad statements skipped !!!\n", name, rs->messages);
    if (Text_failed())
        return 0;
    return rs->failed ? 0 : 1;
}

// The MTL file of an OBJ file: ".obj" replaced by ".mtl", else ".mtl" appended.
bool material_file_name(const char* obj, char out[kNameSize])
{
    size_t n = std::strlen(obj);
    if (n >= 4 && std::strcmp(obj + n - 4, ".obj") == 0)
        n -= 4;
    if (n + 4 >= kNameSize)
        return false;
    std::memcpy(out, obj, n);
    std::memcpy(out + n, ".mtl", 5);
    return true;
}

int read_materials(Mesh* mesh, const char* obj_name)
{
    char mtl[kNameSize];
    if (!material_file_name(obj_name, mtl) || !Text_file_exists(mtl))
        return 1; // no material file: no materials
    if (!Text_open(mtl))
        return 1;
    Text_hash_comments_set(1);
    ObjReadState rs;
    state_reset(&rs);
    int ok = read_statements(mesh, &rs, mtl);
    Text_hash_comments_set(0);
    Text_close();
    if (!ok && rs.failed)
        return 0; // out of memory
    if (!ok)
        Report_err("can't read materials of '%s' !!!\n", obj_name);
    if (mesh->materials && !(mesh->modulated_materials = MeshMaterialList_copy(mesh->materials)))
        return 0;
    return 1;
}

void mesh_clear(Mesh* mesh)
{
    MeshVertexArray_free(mesh->vertices);
    MeshFaceArray_free(mesh->faces);
    MeshMaterialList_free(mesh->materials);
    MeshMaterialList_free(mesh->modulated_materials);
    mesh->vertices = nullptr;
    mesh->faces = nullptr;
    mesh->materials = nullptr;
    mesh->modulated_materials = nullptr;
}

} // namespace

int Mesh_read(Mesh* mesh, const char* name, int kind, int normalize)
{
    if (!mesh || !name)
        return 0;
    if (std::strlen(name) >= kNameSize) {
        Report_err("file name too long: '%.60s...' !!!\n", name);
        return 0;
    }
    mesh_clear(mesh);
    mesh->vertices = MeshVertexArray_new();
    mesh->faces = MeshFaceArray_new();
    if (!mesh->vertices || !mesh->faces) {
        mesh_clear(mesh);
        return 0;
    }
    // An import may happen while another text (a model file) is being read.
    TextReaderScope scope;
    if (!scope.ok())
        return 0;
    if (kind == 1 && !read_materials(mesh, name))
        return 0;
    if (!Text_open(name))
        return 0;
    int result = 0;
    ObjReadState rs;
    state_reset(&rs);
    if (kind == 1) {
        Text_hash_comments_set(1);
        result = read_statements(mesh, &rs, name);
        Text_hash_comments_set(0);
    }
    Text_close();
    std::memset(mesh->name, 0, sizeof mesh->name);
    std::strcpy(mesh->name, name);
    if (kind == 1 && !result && !rs.failed)
        Report_err("can't read '%s' !!!\n", name);
    if (!result)
        return 0;
    if (mesh->faces->count == 0) {
        Report_err("no faces in '%s' !!!\n", name);
        return 0;
    }
    // Materials defined in the OBJ file itself get their modulated copies too.
    if (mesh->materials) {
        if (!mesh->modulated_materials && !(mesh->modulated_materials = MeshMaterialList_new()))
            return 0;
        if (!MeshMaterialList_extend(mesh->modulated_materials, mesh->materials))
            return 0;
    }
    if (normalize)
        Mesh_normalize(mesh);
    Mesh_face_normals(mesh);
    if (!Mesh_default_texcoords(mesh, rs.next_texcoord))
        return 0;
    return Mesh_unweld(mesh);
}

Mesh* Mesh_load(const char* name, int kind, int normalize)
{
    if (!name)
        return nullptr;
    if (g_cache) {
        for (int32_t i = 0; i < g_cache->count; ++i)
            if (std::strcmp(g_cache->items[i]->name, name) == 0)
                return g_cache->items[i];
    }
    if (!g_cache) {
        g_cache = static_cast<MeshCache*>(Mem_calloc(1, sizeof(MeshCache)));
        if (!g_cache)
            return nullptr;
    }
    if (g_cache->count == g_cache->capacity) {
        int32_t cap = g_cache->capacity + kCacheGrowth;
        void* grown = Mem_realloc(g_cache->items, static_cast<size_t>(cap) * sizeof(Mesh*));
        if (!grown)
            return nullptr;
        g_cache->items = static_cast<Mesh**>(grown);
        g_cache->capacity = cap;
    }
    Mesh* mesh = Mesh_new();
    if (!mesh)
        return nullptr;
    if (!Mesh_read(mesh, name, kind, normalize)) {
        Mesh_free(mesh);
        return nullptr;
    }
    g_cache->items[g_cache->count++] = mesh;
    return mesh;
}

void Mesh_cache_clear()
{
    if (!g_cache)
        return;
    for (int32_t i = 0; i < g_cache->count; ++i)
        Mesh_free(g_cache->items[i]);
    Mem_free(g_cache->items);
    Mem_free(g_cache);
    g_cache = nullptr;
}
