/*
 * Attaches help topics to a node's parameters by setting each parameter's help pointer to whatever
 * the installed lookup returns for a fixed path. SD_node_set_help_paths starts at the node, then
 * dispatches on the type record's kind to one setter per kind, and finishes with the primitive.
 * Most parameters get their topic on element [0] only. The lookup is held in one static pointer
 * shared by all calls, so it must be installed before nodes are set up, or every topic stays null.
 */
#include "devices/help_paths.h"

#include "model/camera_record.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/node.h"
#include "model/primitive.h"
#include "model/tree_record.h"
#include "model/value_records.h"

#include <cstring>

namespace {

// Shared by every call, and null until SD_help_lookup_set.
SD_HelpLookupFn g_lookup = nullptr;

// Null when no lookup is installed or the path is null, so every setter then clears the topic.
const SD_HelpTopic* lookup(const char* path) { return g_lookup && path ? g_lookup(path) : nullptr; }

// One topic setter for every kind of parameter.
void help(IValue& v, const char* path) { SD_ivalue_help_set(&v, path); }
void help(FValue& v, const char* path) { SD_fvalue_help_set(&v, path); }
void help(Range& r, const char* path) { SD_range_help_set(&r, path); }
// A vector takes a separate path for each axis, in the order x, y, z.
void help(SD_FVec3& v, const char* x, const char* y, const char* z)
{
    help(v.x, x);
    help(v.y, y);
    help(v.z, z);
}

// Each kind setter names its record's parameters by fixed path. A path absent from the table
// leaves that parameter with a null topic.
void horn(SD_Horn* r)
{
    help(r->segments[0], "horn/segments");
    help(r->length[0], "horn/length");
    help(r->rot[0].r[0], "horn/rotx");
    help(r->rot[0].r[1], "horn/roty");
    help(r->rot[0].r[2], "horn/rotz");
    help(r->tr[0].r[0], "horn/trx");
    help(r->tr[0].r[1], "horn/try");
    help(r->tr[0].r[2], "horn/dense");
    help(r->shape[0], "horn/shapefunc");
    help(r->dense[0], "horn/dense");
    help(r->scale[0], "horn/scale");
    help(r->screw[0], "horn/screw");
    help(r->flap[0], "horn/flap");
    help(r->steps[0], "horn/steps");
}

void hydra(SD_Hydra* r)
{
    help(r->fan[0], "hydra/fan");
    help(r->twist[0], "hydra/twist");
    help(r->spin[0], "hydra/spin");
    help(r->scale[0], "hydra/scale");
    help(r->number[0], "hydra/number");
}

void wreath(SD_Wreath* r)
{
    help(r->number[0], "wreath/number");
    help(r->translation[0], "wreath/trans");
}

void metamesh(SD_MetaMesh* r)
{
    help(r->edge_points[0], "metamesh/points");
    help(r->edge_radius[0], "metamesh/radius");
}

void tree(SD_Tree* r)
{
    help(r->segments[0], "tree/segments");
    help(r->branch_num[0], "tree/branches");
    help(r->ini_scale[0], "tree/truncscale");
    help(r->len[0], "tree/length");
}

void phiball(SD_PhiBall* r)
{
    help(r->fan[0], "phiball/fan");
    help(r->scale[0], "phiball/scale");
    help(r->trans[0], "phiball/up");
    help(r->angle[0], "phiball/angle");
    help(r->number[0], "phiball/number");
    help(r->radius[0], "phiball/radius");
    help(r->influence[0], "phiball/influence");
}

void leaf(SD_Leaf* r)
{
    help(r->rot[0].r[0], "leafn/rotx");
    help(r->rot[0].r[1], "leafn/roty");
    help(r->rot[0].r[2], "leafn/rotz");
    help(r->shape[0], "leafn/shape");
    help(r->dense[0], "leafn/dense");
    help(r->scale[0], "leafn/scx", "leafn/scy", "leafn/scz");
    help(r->segments[0], "leafn/segments");
    help(r->length[0], "leafn/length");
    help(r->rad_deform[0], "leafn/radtransform");
}

void leaf_heart(SD_Leaf_Heart* r)
{
    help(r->shape_y[0], "leafh/shapey");
    help(r->shape_z[0], "leafh/shapez");
    help(r->scale[0], "leafh/scx", "leafh/scy", "leafh/scz");
}

} // namespace

void SD_help_lookup_set(SD_HelpLookupFn fn) { g_lookup = fn; }

const SD_HelpTopic* SD_ivalue_help_set(IValue* v, const char* path)
{
    // Overwrites any earlier topic, with null when the path is not found.
    return v ? (v->help = lookup(path)) : nullptr;
}

const SD_HelpTopic* SD_fvalue_help_set(FValue* v, const char* path)
{
    return v ? (v->help = lookup(path)) : nullptr;
}

const SD_HelpTopic* SD_range_help_set(Range* r, const char* path)
{
    return r ? (r->help = lookup(path)) : nullptr;
}

void SD_node_set_help_paths(SD_Struct* node)
{
    if (!node)
        return;
    help(node->recursion[0], "stuff/rec");
    help(node->photo[0], "stuff/photo");
    SD_help_paths_by_type(node->type_record);
    SD_help_paths_common(node->primitive);
}

void SD_help_paths_by_type(void* record)
{
    if (!record)
        return;
    // The record is read as a C string to get its type code, so every record passed here must
    // begin with its type name.
    switch (SD_type_code(static_cast<const char*>(record))) {
    case SD_TYPE_HORN: horn(static_cast<SD_Horn*>(record)); break;
    case SD_TYPE_HYDRA: hydra(static_cast<SD_Hydra*>(record)); break;
    case SD_TYPE_WREATH: wreath(static_cast<SD_Wreath*>(record)); break;
    case SD_TYPE_METAMESH: metamesh(static_cast<SD_MetaMesh*>(record)); break;
    case SD_TYPE_TREE: tree(static_cast<SD_Tree*>(record)); break;
    case SD_TYPE_PHIBALL: phiball(static_cast<SD_PhiBall*>(record)); break;
    case SD_TYPE_LEAF: leaf(static_cast<SD_Leaf*>(record)); break;
    case SD_TYPE_LEAF_HEART: leaf_heart(static_cast<SD_Leaf_Heart*>(record)); break;
    // A camera gets a topic for its zoom alone.
    case SD_TYPE_CAMERA: help(static_cast<SD_Camera*>(record)->zoom[0], "camera/zoom"); break;
    // An instance's life parameter gets no topic: it is set to null rather than looked up.
    case SD_TYPE_INSTANCE: static_cast<SD_Instance*>(record)->life[0].help = nullptr; break;
    default: break;
    }
}

void SD_help_paths_common(SD_Primitive* p)
{
    if (!p)
        return;
    help(p->points[0], "stuff/points");
    help(p->torus_minor[0], "stuff/radius");
    help(p->attractor_center[0], "stuff/attractor");
    help(p->attractor_strength[0], "stuff/attractor");
    help(p->resolution[0], "stuff/resolution");
    // The displacement field is passed whole, not as element [0].
    help(p->displace, "stuff/displace");
}
