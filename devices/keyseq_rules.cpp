/*
 * Compiles the rules of every key's scene in order, skipping null keys and scenes.
 */
#include "devices/keyseq_rules.h"

#include "devices/rules.h"

void SD_keyseq_compile_rules(SD_KeySequence* seq)
{
    for (int32_t i = 0; seq && i < seq->count; ++i)
        if (seq->keys[i] && seq->keys[i]->scene)
            SD_scene_compile_rules(seq->keys[i]->scene);
}
