#pragma once
// The facade started once per test program, and small animations built in
// memory for the handle tests.
#include "facade/sv_global.h"
#include "generate/state.h"
#include "model/key.h"
#include "model/node.h"
#include "model/unit.h"

#include <gtest/gtest.h>

namespace facade_test {

inline void start()
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(svGlobal::initialize());
    testing::internal::GetCapturedStdout();
}

// A fresh animation of one unit whose key sequence has the keys at the
// given times; returns its sequence, made current.
inline SD_KeySequence* fresh_animation(std::initializer_list<float> extra_times = {})
{
    svGlobal::newScene();
    SD_KeySequence* seq = SD_global->keySequence;
    for (float t : extra_times) {
        SD_Key* key = SD_key_copy(SD_keyseq_key_at(seq, 0));
        key->time = t;
        SD_keyseq_add_key(seq, key);
    }
    return seq;
}

inline SD_Struct* node_in_key(SD_KeySequence* seq, int k, const char* name)
{
    SD_Key* key = SD_keyseq_key_at(seq, k);
    return key && key->scene ? SD_nodes_find(key->scene->model, name) : nullptr;
}

class FacadeTest : public testing::Test {
protected:
    void SetUp() override { start(); }
};

} // namespace facade_test
