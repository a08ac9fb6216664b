#pragma once
// What the files of the figure library share among themselves.
#include "installation/figure_node.h"

#include <cstddef>

// The transform block of a member of the transform family, else null.
inline FIG_Transform* FIG_transform_of(const FIG_Node* node)
{
    if (!node)
        return nullptr;
    switch (node->kind) {
    case FIG_TSF: return &reinterpret_cast<FIG_Tsf*>(const_cast<FIG_Node*>(node))->tsf;
    case FIG_JOINT: return &reinterpret_cast<FIG_Joint*>(const_cast<FIG_Node*>(node))->tsf;
    case FIG_GEOM: return &reinterpret_cast<FIG_Geom*>(const_cast<FIG_Node*>(node))->tsf;
    case FIG_TRACKER: return &reinterpret_cast<FIG_Tracker*>(const_cast<FIG_Node*>(node))->tsf;
    default: return nullptr;
    }
}

// The block of a kind, else null.
template <typename Record, int Kind>
Record* FIG_record_of(const FIG_Node* node)
{
    return node && node->kind == Kind ? reinterpret_cast<Record*>(const_cast<FIG_Node*>(node)) : nullptr;
}

inline FIG_JointBlock* FIG_joint_of(const FIG_Node* node)
{
    FIG_Joint* j = FIG_record_of<FIG_Joint, FIG_JOINT>(node);
    return j ? &j->joint : nullptr;
}

inline FIG_GeomBlock* FIG_geom_of(const FIG_Node* node)
{
    FIG_Geom* g = FIG_record_of<FIG_Geom, FIG_GEOM>(node);
    return g ? &g->geom : nullptr;
}

inline FIG_TrackerBlock* FIG_tracker_of(const FIG_Node* node)
{
    FIG_Tracker* t = FIG_record_of<FIG_Tracker, FIG_TRACKER>(node);
    return t ? &t->tracker : nullptr;
}

inline FIG_CameraBlock* FIG_camera_of(const FIG_Node* node)
{
    FIG_Camera* c = FIG_record_of<FIG_Camera, FIG_CAMERA>(node);
    return c ? &c->camera : nullptr;
}

// Bytes of the record of a kind (the header alone for unknown kinds).
size_t FIG_record_size(int kind);
// A new record of the kind with its header and blocks set up; null when
// memory runs out.
FIG_Node* FIG_node_new_of_kind(int kind);
// Copies text with its zero into a field of size bytes; 0 (the field
// unchanged) when it does not fit.
int FIG_name_copy(char* field, const char* text, size_t size);
// Frees the parent's slot holding the node and clears its parent.
void FIG_node_detach(FIG_Node* node);
// local and local_inverse of a transform-family node from its rest (and a
// joint's rotation); other kinds are left alone.
void FIG_node_local_update(FIG_Node* node);
