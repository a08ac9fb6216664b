#pragma once
// Compiling the rule texts of an animated model: every key of a sequence
// holds its own copy of every node, so each key's scene is compiled.
#include "model/key.h"

// SD_scene_compile_rules on every key with a scene.
void SD_keyseq_compile_rules(SD_KeySequence* seq);
