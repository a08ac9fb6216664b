#pragma once
// Fuzz bodies of the gesture file and gesture list readers, shared by the
// libFuzzer targets and the corpus replay tests. A gesture that reads is
// written and read back and matched on a small figure; a list is read in a
// scratch directory that holds one gesture file, "a.gst".
#include "fuzz/fuzz_scratch.h"
#include "installation/gesture.h"
#include "runtime/text_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace gesture_fuzz {

using fuzz_scratch::check;

// A joint with id 1 under a TSF with id 2; made once.
inline FIG_Node* figure()
{
    static FIG_Node* root = [] {
        FIG_Node* top = FIG_tsf_new();
        FIG_node_id_set(top, 2);
        FIG_Node* joint = FIG_joint_new();
        FIG_node_id_set(joint, 1);
        FIG_node_add_child(top, joint);
        FIG_tree_update_matrices(top);
        return top;
    }();
    return root;
}

inline void check_gesture(FIG_Gesture* g)
{
    FIG_gesture_bind(g, figure());
    const float match = FIG_gesture_match(g);
    check(match >= 0.0f && match <= 1.0f);
}

// A directory of our own, removed when the program ends.
inline const char* scratch_dir()
{
    static char dir[4096] = "";
    static const bool made = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(dir, sizeof dir, "%s/sylvo-gesture-fuzz-XXXXXX", tmp && *tmp ? tmp : "/tmp");
        if (!mkdtemp(dir))
            return false;
        const std::string gesture = std::string(dir) + "/a.gst";
        fuzz_scratch::write(gesture, "TestType 1\nGESTURE_NODE { ID 1 Used }\n", 38);
        std::atexit([] {
            std::remove((std::string(dir) + "/a.gst").c_str());
            std::remove((std::string(dir) + "/list").c_str());
            rmdir(dir);
        });
        return true;
    }();
    return made ? dir : "";
}

} // namespace gesture_fuzz

inline int gesture_file_fuzz_one(const uint8_t* data, size_t size)
{
    using namespace gesture_fuzz;
    const std::string in = fuzz_scratch::path("gesture");
    const std::string out = fuzz_scratch::path("gesture-out");
    if (!fuzz_scratch::write(in, data, size))
        return 0;
    check(Text_string_open("outer words\n\n") == 1);
    check(std::strcmp(Text_word_get(), "outer") == 0);
    FIG_Gesture* g = gesture_read_file(in.c_str());
    check(std::strcmp(Text_word_peek(), "words") == 0);
    Text_string_close();
    if (g) {
        check_gesture(g);
        check(gesture_write_file(g, out.c_str()) == 1);
        FIG_Gesture* back = gesture_read_file(out.c_str());
        check(back && back->count == g->count);
        FIG_gesture_free(back);
        FIG_gesture_free(g);
        std::remove(out.c_str());
    }
    std::remove(in.c_str());
    return 0;
}

inline int gesture_list_fuzz_one(const uint8_t* data, size_t size)
{
    using namespace gesture_fuzz;
    const std::string dir = scratch_dir();
    if (dir.empty() || !fuzz_scratch::write(dir + "/list", data, size))
        return 0;
    char old[4096];
    if (!getcwd(old, sizeof old) || chdir(dir.c_str()) != 0)
        return 0;
    FIG_GestureList* list = gestures_read_list("list");
    check(list != nullptr);
    check(list->count <= FIG_GESTURE_LIST_MAX);
    for (int32_t i = 0; i < list->count; ++i) {
        check(std::strlen(list->gestures[i]->name) < FIG_GESTURE_NAME);
        check_gesture(list->gestures[i]);
    }
    FIG_gesture_list_free(list);
    check(chdir(old) == 0);
    return 0;
}
