#pragma once
// The scene registry: a subtree of the scene graph registered under a name
// can be shown again at other places (Scene-kind objects: a Register node
// under the registry root holding one Registration per name), and the
// placement of a registered scene can change smoothly from frame to frame
// through a track of placement records per name, blended from the
// captured placement toward the current one with cosine easing.
//
// A name is the address of a name string: names are compared as pointers,
// never by their text.
//
// Life: the track table is made by the first track asked for and kept for
// the whole run; tracks are never removed, records are dropped only from
// the end of a track by the advance of all tracks. The Register node is
// made by the first registration under a root and never freed
// (CRO_FLAG_KEEP); RegistryClear destroys its Registrations before each
// rebuild. Allocation failures end the program (cro_fatal(2)).
#include "runtime/object.h"

#include <cstdint>

enum : uint16_t {
    REG_REGISTRY = 0x0001, // the Register node
    REG_ENTRY = 0x0002,    // a Registration with a name
    REG_SOURCE = 0x0004,   // the node's subtree is registered under its name
    REG_REFERENCE = 0x0008, // the node shows the scene registered under its name
    REG_IN_USE = 0x0020,   // SceneLock: a pass is inside the node's target
    REG_MATRIX = 0x0040,   // reg_matrix valid
    REG_ANIMATED = 0x0080, // placements blended through the name's track
};

// The fields every Scene-kind object carries after the base record.
struct SceneObject {
    cro_object base;
    cro_object* target; // of a Registration: the registered object
    float reg_matrix[16]; // source: inverse of its placement; reference: where the target is shown
    const char* name;
    uint16_t reg_flags;
    int16_t index; // record index in the name's track
};

// Register and Registration records.
struct RegisterObject {
    SceneObject scene;
    const char* pending_name;
    cro_object* pending_object;
};

struct RegRecord {
    int32_t easing;   // 2: cosine; else linear
    float progress;   // 0 after a capture; >= 1 finished
    float step;       // added by each advance; 0.01
    float translation[3];
    float angles[3];
    float scales[3];
    float last_angles[3]; // blended angles of the previous blend
    float matrix[16];     // the record's own placement
};

struct RegTrack {
    int32_t capacity;
    int32_t count;
    int32_t start; // first index applied and visited
    int32_t high;  // one more than the highest index asked for since the last advance of all
    RegRecord* records;
    const char* name;
};

struct RegTrackTable {
    int32_t capacity;
    int32_t count;
    RegTrack** tracks; // in order of creation
};

// Tracks
RegTrack* RegistrationTrack(const char* name);
RegTrack* RegistrationTrackFind(const char* name);
RegRecord* RegTrackRecord(RegTrack* track, int index);
RegRecord* RegistrationRecord(const char* name, int index);
const RegTrackTable* RegistrationTable(); // NULL until the first track
void RegistrationSetStart(cro_object* node, int start);
void RegistrationAdvance(cro_object* root, const char* name, int index);
void RegistrationCapture(RegRecord* rec, const float m[16]);
void RegistrationApply(cro_object* root, const char* name);
typedef void (*RegistrationFn)(cro_object* node, float* matrix, int a1, int a2, int a3, int a4, int a5, int a6,
                               int a7, int a8);
void RegistrationForEach(cro_object* node, RegistrationFn fn, int a1, int a2, int a3, int a4, int a5, int a6,
                         int a7, int a8);
void RegistrationFreeAll();

// Scene nodes
SceneObject* SceneGet(cro_object* obj); // NULL unless of kind Scene
void RegistrationClear(cro_object* node);
int RegistrationAttach(cro_object* node, const char* name);
void RegistrationSetReference(cro_object* node, const char* name);
void RegistrationUpdateMatrix(cro_object* node);
void RegistrationMatrix(cro_object* node, float m[16]);
void RegistrationBlend(RegRecord* rec, float out[16], const float in[16]);
int SceneLock(cro_object* node);
void SceneUnlock(cro_object* node);

// Registry
int SceneRegister(cro_object* registry, const char* name, cro_object* obj);
cro_object* RegistryFind(cro_object* registry, const char* name);
cro_object* SceneFindByName(cro_object* ctx, const char* name);
cro_object* RegistryNode(cro_object* ctx);
void RegistryClear(cro_object* ctx);
void RegistryRootSet(cro_object* ctx, cro_object* root);
cro_object* RegistryRootGet();

// Classes and their parameter block {name, object}.
void* RegistrationParam(const char* name, cro_object* obj);
int Register(cro_object* obj, int value, cro_object* parent, void* param);
int Registration(cro_object* obj, int value, cro_object* parent, void* param);
short RegisterExpand(cro_object* node);
void SceneDestroyNone(cro_object* obj);
int SceneSizeNone(cro_object* obj);
