#pragma once
// Attractors: small scene-graph objects that push or pull the geometry
// around them. They act through a deformer in attractor mode
// (runtime/deformer.h): before each application the deformer collects the
// attractors of its subtree with their frames relative to it, and every
// point within an attractor's unit sphere (radius 0.5 in its own frame) is
// displaced there.
//
// Life: an attractor object is made by model generation with its class
// path "Base|AG|GFX|Attractor|..." and freed with the tree. An attractor
// list belongs to its deformer and is rebuilt at every application; it
// owns its slot array, not the attractors.
#include "runtime/matrix.h"
#include "runtime/object.h"

#include <cstdint>

struct GFX_ext;

// Mode bits: the axes pushed along, or the offset mode.
enum : int16_t {
    ATTRACTOR_X = 0x1,
    ATTRACTOR_Y = 0x2,
    ATTRACTOR_Z = 0x4,
    ATTRACTOR_AXES = 0x7,
    ATTRACTOR_OFFSET = 0x8,
};

// The record of an attractor object: the mixins, then the class data.
struct AttractorObject {
    cro_object base;
    GFX_ext* gfx;
    M4 frame;   // matrix relative to the collecting deformer
    M4 inverse; // its affine inverse
    V3 scale;   // push per axis; (1, 1, 1)
    V3 offset;  // displacement of the offset mode
    float strength; // twice the radius of full effect (unit frame)
    int16_t mode;   // ATTRACTOR_* bits; 7
    void* node;     // the component node, stored by model generation
};

struct AttractorList {
    int capacity;
    int count; // slots in use, some possibly empty
    AttractorObject** slots;
};

void AttractorInit(cro_object* obj);
void AttractorSetMode(cro_object* obj, int mode);
void AttractorSetScale(cro_object* obj, double x, double y, double z);
void AttractorSetOffset(cro_object* obj, double x, double y, double z);
void AttractorSetStrength(cro_object* obj, double s);
// 1 for an object of class AG|GFX|Attractor.
int AttractorIs(const cro_object* obj);

// NULL when memory runs out.
AttractorList* AttractorListNew();
// Puts obj into the first empty slot, else appends it (growing by 4 slots);
// 0 for a NULL argument or when the slots cannot grow, the list unchanged.
int AttractorListAdd(AttractorList* list, cro_object* obj);
void AttractorListFree(AttractorList* list);

// Adds obj and every attractor below it to ffd's list with their frames
// relative to the deformer (parent: the frame above obj); a switched-off
// deformer hides its subtree.
void AttractorCollect(cro_object* obj, cro_object* ffd, const float* parent);
// Releases ffd's list and collects its subtree into a new one.
void FFDCollectAttractors(cro_object* ffd);

// The attractors' displacement of p (deformer frame) into out.
void AttractorsDisplace(const AttractorList* list, float* out, const float* p);
