// Placeholder bodies until the block readers and writers land.
#include "files/component_blocks.h"

int model_write_component(SD_Struct*, FILE*) { return 0; }
int model_is_component_keyword(const char*) { return 0; }
void* model_read_component(const char*) { return nullptr; }
int model_read_node_component(SD_Struct*, const char*) { return 0; }
SF3D_func* model_read_formula3d() { return nullptr; }
int model_write_horn(SD_Horn*, FILE*) { return 0; }
int model_write_hydra(SD_Hydra*, FILE*) { return 0; }
int model_write_wreath(SD_Wreath*, FILE*) { return 0; }
int model_write_metamesh(SD_MetaMesh*, FILE*) { return 0; }
int model_write_ffd(SD_FFD*, FILE*) { return 0; }
int model_write_hpatch(SD_HyperPatch*, FILE*) { return 0; }
int model_write_world(SD_World*, FILE*) { return 0; }
int model_write_instance(SD_Instance*, FILE*) { return 0; }
int model_write_tree(SD_Tree*, FILE*) { return 0; }
int model_write_phiball(SD_PhiBall*, FILE*) { return 0; }
int model_write_leafheart(SD_Leaf_Heart*, FILE*) { return 0; }
int model_write_leaf(SD_Leaf*, FILE*) { return 0; }
int model_write_revo(SD_Revo*, FILE*) { return 0; }
int model_write_import(SD_Import*, FILE*) { return 0; }
int model_write_prune(SD_Prune*, FILE*) { return 0; }
int model_write_script(SD_Script*, FILE*) { return 0; }
int model_write_camera(SD_Camera*, FILE*) { return 0; }
SD_Horn* model_read_horn_block() { return nullptr; }
int model_read_horn_keyword(SD_Horn*, const char*) { return 0; }
SD_Hydra* model_read_hydra_block() { return nullptr; }
int model_read_hydra_keyword(SD_Hydra*, const char*) { return 0; }
SD_Wreath* model_read_wreath_block() { return nullptr; }
int model_read_wreath_keyword(SD_Wreath*, const char*) { return 0; }
SD_MetaMesh* model_read_metamesh_block() { return nullptr; }
int model_read_metamesh_keyword(SD_MetaMesh*, const char*) { return 0; }
SD_FFD* model_read_ffd_block() { return nullptr; }
int model_read_ffd_keyword(SD_FFD*, const char*) { return 0; }
SD_HyperPatch* model_read_hpatch_block() { return nullptr; }
int model_read_hpatch_keyword(SD_HyperPatch*, const char*) { return 0; }
SD_World* model_read_world_block() { return nullptr; }
int model_read_world_keyword(SD_World*, const char*) { return 0; }
SD_Instance* model_read_instance_block() { return nullptr; }
int model_read_instance_keyword(SD_Instance*, const char*) { return 0; }
SD_Tree* model_read_tree_block() { return nullptr; }
int model_read_tree_keyword(SD_Tree*, const char*) { return 0; }
SD_PhiBall* model_read_phiball_block() { return nullptr; }
int model_read_phiball_keyword(SD_PhiBall*, const char*) { return 0; }
SD_Leaf_Heart* model_read_leafheart_block() { return nullptr; }
int model_read_leafheart_keyword(SD_Leaf_Heart*, const char*) { return 0; }
SD_Leaf* model_read_leaf_block() { return nullptr; }
int model_read_leaf_keyword(SD_Leaf*, const char*) { return 0; }
SD_Revo* model_read_revo_block() { return nullptr; }
int model_read_revo_keyword(SD_Revo*, const char*) { return 0; }
SD_Import* model_read_import_block() { return nullptr; }
int model_read_import_keyword(SD_Import*, const char*) { return 0; }
SD_Prune* model_read_prune_block() { return nullptr; }
int model_read_prune_keyword(SD_Prune*, const char*) { return 0; }
SD_Script* model_read_script_block() { return nullptr; }
int model_read_script_keyword(SD_Script*, const char*) { return 0; }
SD_Camera* model_read_camera_block() { return nullptr; }
int model_read_camera(SD_Camera*, const char*) { return 0; }
