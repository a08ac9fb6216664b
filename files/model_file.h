#pragma once
// Model files (".svr"): the top level (Version and Background lines, the
// "Model" block of model-wide settings) and the "Struct" block of one node,
// with the operations that read and write whole models.
//
// Readers work on the one global tokenizer and follow the block rule of
// SD_keyword_block_read: every message carries the line ("Line %d: ...") and
// a failure frees what the read had built. Writers put one keyword per line
// in a fixed order and leave most defaults out. All functions return 1 (or
// a record) on success and 0 (or null) on failure.
#include <cstdint>
#include <cstdio>

struct SD_Scene;
struct SD_Struct;

// The background colour a model carries: red, green and blue in 0..255 and
// an alpha. One per process; every file read sets it to 0, 0, 0, 255 before
// reading the optional "Background" line.
struct SD_Background {
    int16_t red, green, blue, alpha;
};
SD_Background* model_background();

// Reading, at the tokenizer's position.
void model_read_version();
void model_read_background();
void model_read_preamble();
// True for the keywords that can start or stand in a model body.
bool model_is_top_keyword(const char* word);
int model_read_model(SD_Scene* scene);
int model_read_body(SD_Scene* scene);
// After a whole read: text left behind it is ignored, as it always was, but
// said with its line ("Line %d: text after the end ignored: %s").
void model_read_tell_trailing_text();
SD_Struct* model_read_struct_block();
// The Struct block's keyword handler: 0 for a keyword it does not know.
int model_read_struct(SD_Struct* node, const char* keyword);

// Whole files. model_read fills an existing scene; the others make one.
int model_read(SD_Scene* scene, const char* path);
SD_Scene* model_read_file(const char* path);
SD_Scene* model_read_text(const char* text);

// Writing.
void model_write_version(FILE* f);
void model_write_background(FILE* f);
void model_write_preamble(FILE* f);
int model_write_header(const SD_Scene* scene, FILE* f);
int model_write_struct(SD_Struct* node, FILE* f);
int model_write_trailer(const SD_Scene* scene, FILE* f);
int model_write(const SD_Scene* scene, FILE* f);
int model_write_document(const SD_Scene* scene, FILE* f);
int model_save(const SD_Scene* scene, const char* path);
// The named node's subtree (without Root and Instance nodes) as a model.
int model_save_part(SD_Scene* scene, const char* name, const char* path);
// One node's Struct block without its name lists and without "Model".
int model_save_tree(SD_Struct* node, const char* path);
