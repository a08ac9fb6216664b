#pragma once
// The component block of a model file's Struct block: one block per
// component kind holding that kind's type record (model/*_record.h), written
// as "<Kind> {" ... "}" and read back into a new record.
//
// Writers take the record and the open stream and return 1; those of kinds
// with point lists (Horn, Tree, FFD, HyperPatch, Leaf, Revo) return 0 when a
// list cannot be written. The Script writer trims its record's source first.
//
// Block readers run on the open tokenizer: they take their block keyword
// when it is the next word, make the record with its kind's constructor,
// read "{", the keyword lines and "}" (model/keyword_block.h) and return the
// record, which the caller owns; on failure they free it and return null
// after the "Line %d: " message. Keyword handlers read one keyword line
// (the keyword not yet taken) into the record: 1 read, 0 unknown keyword or
// a line that failed.
//
// Texts longer than their field (file names, the MetaMesh edge name) leave
// the field as it was.
#include <cstdio>

struct SD_Horn;
struct SD_Hydra;
struct SD_Wreath;
struct SD_MetaMesh;
struct SD_FFD;
struct SD_HyperPatch;
struct SD_World;
struct SD_Instance;
struct SD_Tree;
struct SD_PhiBall;
struct SD_Leaf_Heart;
struct SD_Leaf;
struct SD_Revo;
struct SD_Import;
struct SD_Prune;
struct SD_Script;
struct SD_Camera;
struct SD_Struct;
struct SF3D_func;

// ------------------------------------------------------------------ dispatch

// The block of the node's kind chosen by its type name ("Script" writes
// "ScriptObject", "Camera" and "Kamera" write "Camera"); nothing and 1 for a
// Simple node or a type name of no kind. 0 when the kind's writer fails.
int model_write_component(SD_Struct* node, FILE* f);
// 1 for a word that starts a component block ("Horn" ... "ScriptObject",
// "Camera", "Kamera").
int model_is_component_keyword(const char* word);
// Reads the block that keyword starts into a new record of its kind; null
// for a keyword of no block or a block that failed.
void* model_read_component(const char* keyword);
// The Struct block's use of it: reads the block and installs the record in
// the node (SD_node_set_typerec). 0 when the block fails or the record
// cannot be installed (the record is then freed, the node unchanged).
int model_read_node_component(SD_Struct* node, const char* keyword);

// A three-variable formula given as a quoted text: "NULL" gives none, any
// other text is parsed; none (after the parser's message) when parsing fails.
SF3D_func* model_read_formula3d();

// -------------------------------------------------------------------- writers

int model_write_horn(SD_Horn* r, FILE* f);
int model_write_hydra(SD_Hydra* r, FILE* f);
int model_write_wreath(SD_Wreath* r, FILE* f);
int model_write_metamesh(SD_MetaMesh* r, FILE* f);
int model_write_ffd(SD_FFD* r, FILE* f);
int model_write_hpatch(SD_HyperPatch* r, FILE* f);
int model_write_world(SD_World* r, FILE* f);
int model_write_instance(SD_Instance* r, FILE* f);
int model_write_tree(SD_Tree* r, FILE* f);
int model_write_phiball(SD_PhiBall* r, FILE* f);
int model_write_leafheart(SD_Leaf_Heart* r, FILE* f);
int model_write_leaf(SD_Leaf* r, FILE* f);
int model_write_revo(SD_Revo* r, FILE* f);
int model_write_import(SD_Import* r, FILE* f);
int model_write_prune(SD_Prune* r, FILE* f);
int model_write_script(SD_Script* r, FILE* f);
int model_write_camera(SD_Camera* r, FILE* f);

// ---------------------------------------------------- block readers, handlers

SD_Horn* model_read_horn_block();
int model_read_horn_keyword(SD_Horn* r, const char* keyword);
SD_Hydra* model_read_hydra_block();
int model_read_hydra_keyword(SD_Hydra* r, const char* keyword);
SD_Wreath* model_read_wreath_block();
int model_read_wreath_keyword(SD_Wreath* r, const char* keyword);
SD_MetaMesh* model_read_metamesh_block();
int model_read_metamesh_keyword(SD_MetaMesh* r, const char* keyword);
SD_FFD* model_read_ffd_block();
int model_read_ffd_keyword(SD_FFD* r, const char* keyword);
SD_HyperPatch* model_read_hpatch_block();
int model_read_hpatch_keyword(SD_HyperPatch* r, const char* keyword);
SD_World* model_read_world_block();
int model_read_world_keyword(SD_World* r, const char* keyword);
SD_Instance* model_read_instance_block();
int model_read_instance_keyword(SD_Instance* r, const char* keyword);
SD_Tree* model_read_tree_block();
int model_read_tree_keyword(SD_Tree* r, const char* keyword);
// Without a Version line in the file Influence starts at 0.
SD_PhiBall* model_read_phiball_block();
int model_read_phiball_keyword(SD_PhiBall* r, const char* keyword);
SD_Leaf_Heart* model_read_leafheart_block();
int model_read_leafheart_keyword(SD_Leaf_Heart* r, const char* keyword);
SD_Leaf* model_read_leaf_block();
int model_read_leaf_keyword(SD_Leaf* r, const char* keyword);
SD_Revo* model_read_revo_block();
int model_read_revo_keyword(SD_Revo* r, const char* keyword);
SD_Import* model_read_import_block();
int model_read_import_keyword(SD_Import* r, const char* keyword);
SD_Prune* model_read_prune_block();
int model_read_prune_keyword(SD_Prune* r, const char* keyword);
SD_Script* model_read_script_block();
int model_read_script_keyword(SD_Script* r, const char* keyword);
// Takes "Camera" or "Kamera"; realigns the camera when the align switch is on.
SD_Camera* model_read_camera_block();
int model_read_camera(SD_Camera* r, const char* keyword);
