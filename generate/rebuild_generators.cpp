// The first generator of every component kind, and the other modules'
// classes and passes that the rebuild runs. A kind's entry names its
// generator once the kind's module is part of the program; until then the
// kind builds its node object, transform, children and bounding volume only.
#include "generate/rebuild.h"

#include "generate/camera_glue.h"
#include "generate/collision_node.h"
#include "generate/ffd.h"
#include "generate/horn.h"
#include "generate/hydra_wreath.h"
#include "generate/import_base.h"
#include "generate/leaf.h"
#include "generate/metamesh.h"
#include "generate/phiball.h"
#include "generate/prune.h"
#include "generate/revo.h"
#include "generate/script_object.h"
#include "generate/tree.h"
#include "generate/tropism.h"
#include "generate/world_instance.h"

namespace {

// {node, instance number, frame}.
void* build_params(SD_Struct* node, int value, int frame)
{
    return SD_build_params_new(node, value, frame);
}

// Indexed by type code (1 Simple .. 18 Prune); Simple's generators are its
// own ring and line classes.
const SD_KindGenerator kGenerators[19] = {
    {}, {},
    {HornBase, SD_horn_params_new}, // 2 Horn
    {HydraBase, SD_hydra_params_new}, // 3 Hydra
    {WreathBase, SD_hydra_params_new}, // 4 Wreath
    {MetaMeshBase, build_params},       // 5 MetaMesh
    {FFDBase, build_params},            // 6 FFD
    {HPatchBase, build_params},         // 7 HyperPatch
    {WorldBase, build_params},          // 8 World
    {TreeBase, SD_tree_params_new},     // 9 Tree
    {InstanceBase, build_params},       // 10 Instance
    {PhiBallBase, SD_phiball_params_new}, // 11 PhiBall
    {LeafNormBase, build_params},       // 12 Leaf
    {LeafHeartBase, build_params},      // 13 Leaf_Heart
    {KameraBase, SD_kamera_params_new}, // 14 Camera
    {RevoBase, build_params},           // 15 Revo
    {ImportBase, build_params},         // 16 Import
    {ScriptBase, build_params},         // 17 Script
    {PruneBase, build_params},          // 18 Prune
};

const SD_GraphParts kParts = {{BoundVol, SD_bvol_params_new}, tropism_pass};

} // namespace

const SD_KindGenerator* SD_kind_generator(int code)
{
    return code >= 1 && code <= 18 ? &kGenerators[code] : nullptr;
}

const SD_GraphParts* SD_graph_parts()
{
    return &kParts;
}
