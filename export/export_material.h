#pragma once
// Export materials and export groups: what a format writer turns into its
// materials (MTL entries, surfaces) and its object groups. One export run
// (export/export_run.h) collects them over the scene graph before any
// geometry is sent, owns both lists for the run and frees them at its end;
// records handed to callbacks are valid only during that run.
//
// An export material is one combination of display material, material name
// and texture image; its name is unique in the list, its base name is the
// material name the scene asked for. An export group is the set of objects
// carrying the same export group name; it points at the material of the
// object that named it first. Names are compared exactly (case-sensitive);
// names are cut to 79 characters, texture paths to 199.
#include <cstdint>

struct cro_object;
struct MaterialEntry;
struct NameIndex;

constexpr int EXPORT_NAME_SIZE = 80;
constexpr int EXPORT_TEXTURE_SIZE = 200;

struct ExportMaterial {
    char name[EXPORT_NAME_SIZE];
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float emission[3];
    float alpha;
    float shininess;
    char base_name[EXPORT_NAME_SIZE];
    char texture[EXPORT_TEXTURE_SIZE]; // resolved image path, empty for none
    uint16_t single_sided;             // a group using it starts one-sided
    uint16_t used;                     // a used group refers to it
    const MaterialEntry* source;       // display material it was made from, or NULL
};

// Growable list of owned records; entry 0 is always "Default". The finders
// answer through name indexes the list keeps (made at the first search).
struct ExportMaterialList {
    int count;
    int capacity;
    ExportMaterial** items;
    NameIndex* names;      // owned: by name
    NameIndex* base_names; // owned: by base name
};

struct ExportGroup {
    char name[EXPORT_NAME_SIZE];
    uint16_t used;            // some object of the group has a ring point with a triangle
    ExportMaterial* material; // in the run's material list, or NULL
    int16_t index;            // after numbering: used groups before it
};

// Growable list of owned records; entry 0 is the default group.
struct ExportGroupList {
    int count;
    int capacity;
    ExportGroup** items;
    NameIndex* names; // owned name index, made at the first search
};

// Name of the default group, which holds everything no group name claims.
extern const char* const EXPORT_DEFAULT_GROUP;

// Records
void MaterialInitDefault(ExportMaterial* m);
void ExportMaterialFromEntry(ExportMaterial* m, const MaterialEntry* entry);

// Material list. New returns NULL when out of memory; Add returns NULL then.
ExportMaterialList* ExportMaterialListNew();
void ExportMaterialListFree(ExportMaterialList* list);
ExportMaterial* ExportAddMaterial(ExportMaterialList* list, const char* name, const char* base_name,
                                  const MaterialEntry* entry, const char* texture);
ExportMaterial* ExportMaterialFind(ExportMaterialList* list, const char* name);
ExportMaterial* ExportMaterialFindBase(ExportMaterialList* list, const char* base_name);
ExportMaterial* ExportMaterialFindKey(ExportMaterialList* list, const char* base_name, const MaterialEntry* entry,
                                      const char* texture);
void ExportMaterialsForEachUsed(ExportMaterialList* list, void (*fn)(ExportMaterial*));
// The material's texture file when it names one (neither empty nor "None").
const char* ExportMaterialTexture(const ExportMaterial* m);
// 1 when the texture image reads with an alpha channel (2 or 4 channels).
int ExportTextureHasAlpha(const char* texture);

// Group list (with the default group as entry 0); NULL when out of memory.
ExportGroupList* ExportGroupListNew();
void ExportGroupListFree(ExportGroupList* list);
ExportGroup* ExportGroupAdd(ExportGroupList* list, const char* name);
ExportGroup* ExportGroupFind(ExportGroupList* list, const char* name);

// The collection walk over root's subtree: fills groups and materials (the
// run's material list) and marks the groups that hold triangles. 0 when a
// record could not be allocated.
int ExportCollectGroups(cro_object* root, ExportGroupList* groups, ExportMaterialList* materials);

// The node name of a component object (NULL for objects without a node);
// tests that build component objects of their own install where it comes from.
typedef const char* (*ExportNodeNameFn)(const cro_object* obj);
void ExportNodeNameSet(ExportNodeNameFn fn);
const char* ExportNodeName(const cro_object* obj);

// Group queries; the values in brackets stand for a group without material.
const char* ExportGroupName(const ExportGroup* g);
int ExportGroupIndex(const ExportGroup* g);
ExportMaterial* ExportGroupMaterial(const ExportGroup* g);
int ExportGroupSingleSided(const ExportGroup* g);     // (0)
const char* ExportGroupTexture(const ExportGroup* g); // (NULL; also for an empty texture)
const char* ExportGroupMaterialName(const ExportGroup* g); // ("Default")
void ExportGroupAmbient(const ExportGroup* g, float* out);  // (0.1 0.1 0.1)
void ExportGroupDiffuse(const ExportGroup* g, float* out);  // (0.8 0.8 0.8)
void ExportGroupSpecular(const ExportGroup* g, float* out); // (0.8 0.8 0.8)
void ExportGroupEmission(const ExportGroup* g, float* out); // (0.8 0.8 0.8)
float ExportGroupAlpha(const ExportGroup* g);               // (1)
float ExportGroupShininess(const ExportGroup* g);           // (0)
