#pragma once
// Animation files: key sequences ("KeySequence" with "KeyFrame" blocks that
// each hold a whole model), entities ("Entity"), units ("Unit") and queues
// ("Queue"), in the model file's text format. queue_read accepts any of them
// and a bare model file, and always yields a queue; every file the program
// opens goes through it.
//
// Readers build new records from the one global tokenizer and free what
// they built on the first error ("Line %d: ..." messages); nothing already
// loaded is touched, the caller installs or discards the result. Every file
// read resets the read version to 90 before its Version line. Writers put
// one keyword per line in a fixed order; block writers stop at the first
// failing part and return the AND of their parts.
#include <cstdio>

struct PointList;
struct SD_Entity;
struct SD_Key;
struct SD_KeySequence;
struct SD_Primitive;
struct SD_Unit;
struct SD_UnitList;

// Reading whole files.
SD_UnitList* queue_read(const char* path);
SD_Unit* unit_read_file(const char* path);
SD_KeySequence* keyseq_read_file(const char* path);
// Merges the first entity's key sequence of a unit file into seq.
int keyseq_insert_file(SD_KeySequence* seq, const char* path);

// Reading blocks at the tokenizer's position.
SD_Unit* unit_read();
SD_Entity* entity_read();
SD_KeySequence* keyseq_read();
SD_Key* keyseq_read_keyframe();

// Writing.
int queue_write(SD_UnitList* queue, const char* path);
int unit_save(SD_Unit* unit, const char* path);
int keyseq_save(SD_KeySequence* seq, const char* path);
int queue_write_blocks(SD_UnitList* queue, FILE* f);
int unit_write(SD_Unit* unit, FILE* f);
int entity_write(SD_Entity* entity, FILE* f);
int keyseq_write(SD_KeySequence* seq, FILE* f);
int keyseq_write_keyframe(SD_Key* key, FILE* f);

// Instance-state files: the heaps of the Instance nodes of every entity's
// working key, listed in model order.
int queue_write_instances(SD_UnitList* queue, FILE* f);
int unit_write_instances(SD_Unit* unit, FILE* f);
int entity_write_instances(SD_Entity* entity, FILE* f);
int queue_read_instances(SD_UnitList* queue);
int unit_read_instances(SD_Unit* unit);
int entity_read_instances(SD_Entity* entity);

// Curve files "Profil" (a primitive's profile) and "Points".
int profil_read_file(SD_Primitive* primitive, const char* path);
int profil_write_file(const SD_Primitive* primitive, const char* path);
int points_read_file(PointList** held, const char* path);
int points_write_file(const PointList* points, const char* path);

// Frame preparation. A unit's frame count is the queue's Frames value times
// its time span, truncated.
int queue_unit_frames(const SD_UnitList* queue, const SD_Unit* unit);
// Prepares every unit with a positive frame count; stops at the first
// failure with "interpolating error".
int queue_check_units(SD_UnitList* queue);
// The queue's Frames, and every unit's and entity sequence's from it.
void queue_set_frames(SD_UnitList* queue, int frames);
