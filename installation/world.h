#pragma once
// Worlds and universes: the two levels above the subworld. A universe holds
// up to ten worlds, a world up to ten subworlds (subworld.h), each at its
// index; each level saves as a directory tree of plain text files, a
// universe file listing its worlds, a world file its subworlds, a subworld
// file its controllers (each with its ".ctrl" file beside it):
//
//   u/u.universe  u/w/w.world  u/w/s/s.subworld  u/w/s/c.ctrl
//
// A level owns what its slots hold: storing into an occupied slot frees
// the record there, and freeing a level frees its contents. The first
// creation at each level also makes that level's default instance, kept
// for the whole run (the reset functions free it for tests); restoring
// takes from the defaults what a level lacks. Names build paths, so a name
// that is empty, holds a '/' or starts with '.' is refused where a path is
// made of it. One thread; the iteration cursors make walks non-reentrant.
#include "installation/subworld.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct FIG_Universe;

enum { FIG_LEVEL_SLOTS = 10 };

struct FIG_World {
    std::string name;
    int32_t index = 0; // its slot in its universe
    FIG_Universe* universe = nullptr;
    FIG_Node* figure = nullptr;
    FIG_SubWorld* subworlds[FIG_LEVEL_SLOTS] = {};
    int32_t cursor = -1;
};

struct FIG_Universe {
    int32_t first_word = 0; // two words kept for the caller; no meaning here
    int32_t index_word = 0;
    FIG_Node* figure = nullptr;
    FIG_World* worlds[FIG_LEVEL_SLOTS] = {};
    int32_t cursor = -1;
};

// ------------------------------------------------------------------ worlds

// None for a null figure; the first world made also makes the default world.
FIG_World* world_create(FIG_Node* figure);
void world_free(FIG_World* world);
FIG_World* world_default();
void world_default_reset();

// Storing at 0..9 (another index or a null subworld does nothing): a
// nameless subworld is named "subworld-<its index>" first, another
// subworld in the slot is freed, and the subworld takes the index and the
// world.
void world_subworld_set(FIG_World* world, FIG_SubWorld* subworld, int index);
void world_subworld_add(FIG_World* world, FIG_SubWorld* subworld);
// At its own index, after the world takes the subworld's figure.
void world_subworld_add_with_figure(FIG_World* world, FIG_SubWorld* subworld);
// At the first free slot, with the figure; the slot, or -1 (not stored).
int world_subworld_add_free_slot(FIG_World* world, FIG_SubWorld* subworld);
// Empties the subworld's slot and frees it.
void world_subworld_remove(FIG_World* world, FIG_SubWorld* subworld);
FIG_SubWorld* world_subworld(const FIG_World* world, int index);
FIG_SubWorld* world_subworld_find(const FIG_World* world, const char* name);
int world_free_slot(const FIG_World* world);
// The next (previous) subworld, wrapping; the subworld itself when alone.
FIG_SubWorld* world_next_subworld_of(const FIG_World* world, const FIG_SubWorld* subworld);
FIG_SubWorld* world_prev_subworld_of(const FIG_World* world, const FIG_SubWorld* subworld);
FIG_SubWorld* world_first_subworld(FIG_World* world);
FIG_SubWorld* world_next_subworld(FIG_World* world);
// Every subworld's world, and every controller's subworld, set again.
void world_reown(FIG_World* world);
// A new world with every field, each subworld copied (subworld_copy).
FIG_World* world_copy(FIG_World* source);

// --------------------------------------------------------------- universes

FIG_Universe* universe_create(FIG_Node* figure);
void universe_free(FIG_Universe* universe);
FIG_Universe* universe_default();
void universe_default_reset();
int universe_first_word(const FIG_Universe* universe);
int universe_first_word_set(FIG_Universe* universe, int word);
int universe_index_word(const FIG_Universe* universe);
int universe_index_word_set(FIG_Universe* universe, int word);

// As for worlds; a nameless world is named "world-<its index>".
void universe_world_set(FIG_Universe* universe, FIG_World* world, int index);
void universe_world_add(FIG_Universe* universe, FIG_World* world);
void universe_world_add_with_figure(FIG_Universe* universe, FIG_World* world);
int universe_world_add_free_slot(FIG_Universe* universe, FIG_World* world);
void universe_world_remove(FIG_Universe* universe, FIG_World* world);
FIG_World* universe_world(const FIG_Universe* universe, int index);
FIG_World* universe_world_find(const FIG_Universe* universe, const char* name);
int universe_free_slot(const FIG_Universe* universe);
FIG_World* universe_next_world_of(const FIG_Universe* universe, const FIG_World* world);
FIG_World* universe_prev_world_of(const FIG_Universe* universe, const FIG_World* world);
FIG_World* universe_first_world(FIG_Universe* universe);
FIG_World* universe_next_world(FIG_Universe* universe);
// Every world's universe, and below them every subworld, set again.
void universe_reown(FIG_Universe* universe);
FIG_Universe* universe_copy(FIG_Universe* source);

// ------------------------------------------------------------------- files

// Readers give 1, or 0 when a file does not open ("Unable to open subworld
// %s", ...), a name is refused or a file below fails; what was restored
// before the failure stays, and no file after it is read. Restoring merges:
// names present are reused, controllers, subworlds and worlds found in the
// defaults are copied, others are made new under the name of their line.
int subworld_read_file(const char* path, FIG_SubWorld* subworld);
int world_read_file(const char* path, FIG_World* world);
int universe_read_file(const char* path, FIG_Universe* universe);
// The lines of a listing file under dir (a path's directory part).
int subworld_restore_controllers(const char* text, const char* dir, FIG_SubWorld* subworld);
int world_restore_subworlds(const char* text, const char* dir, FIG_World* world);
int universe_restore_worlds(const char* text, const char* dir, FIG_Universe* universe);

// Writers give 1, or 0 after a message when a file or directory cannot be
// made or a name is refused (that entry is left out).
int subworld_write_file(const char* path, const FIG_SubWorld* subworld);
int world_write_file(const char* path, const FIG_World* world);
int universe_write_file(const char* path, const FIG_Universe* universe);
int world_write_subworlds(FILE* file, const char* dir, const FIG_World* world);
int universe_write_worlds(FILE* file, const char* dir, const FIG_Universe* universe);

// The directory part of a path: up to and with its last '/', or empty.
std::string FIG_path_directory(const char* path);
// Makes the directory (no shell): 1, also when it is there already; 0
// after "can't create directory '%s'".
int SD_system_mkdir(const char* path);
