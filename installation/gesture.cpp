/*
 * Builds, scores, copies and stores gestures. A gesture node pins one joint's expected frame
 * relative to a reference node, and matching measures how far each joint's current world position
 * lies inside an ellipsoid ball around that frame. FIG_gesture_create refreshes a subtree's world
 * matrices and records one node per JOINT, already pointing at its joint and reference. Nodes that
 * are read or copied come unbound, and FIG_gesture_bind must resolve their pointers by id before
 * FIG_gesture_match can score them. Gestures own their node arrays and lists own their gestures;
 * both arrays grow ten slots at a time through room_for_one.
 */
#include "installation/gesture.h"

#include "installation/figure_walk.h"
#include "installation/file_write.h"
#include "installation/text_numbers.h"
#include "report/report.h"

#include "model/keyword_block.h"
#include "runtime/memory.h"
#include "runtime/text_reader.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An exact comparison, element by element. matrix_write uses it to leave identity matrices out of
// files; reading a node starts from the identity defaults of FIG_gesture_node_new, so nothing is
// lost.
bool is_identity(const float* m)
{
    for (int k = 0; k < 16; ++k)
        if (m[k] != M4_identity[k])
            return false;
    return true;
}

// Grows an array of pointers by 10 when full; false when memory runs out.
template <typename T>
bool room_for_one(T**& items, int32_t count, int32_t& capacity)
{
    // The caller must keep count no greater than capacity. For example, count 10 and capacity 10
    // reallocate to 20 slots, with slots 10 to 19 set to null. If the reallocation fails, items
    // and capacity are left unchanged, so the old array stays usable.
    if (count < capacity)
        return true;
    auto* grown = static_cast<T**>(Mem_realloc(items, sizeof(T*) * (capacity + 10)));
    if (!grown)
        return false;
    for (int32_t i = capacity; i < capacity + 10; ++i)
        grown[i] = nullptr;
    items = grown;
    capacity += 10;
    return true;
}

// The keys of one GESTURE_NODE block; false for a number it cannot hold.
bool node_keys_read(FIG_GestureNode* n)
{
    // Keys may come in any order and may repeat; a later key overwrites an earlier one. The first
    // word that is not a key ends the loop with success and is left unread, for SD_block_close to
    // check.
    for (;;) {
        const std::string word = Text_word_peek();
        int whole;
        float m[16];
        if (word == "ID" || word == "RID") {
            Text_word_get();
            // A failed read here, such as a number outside int16, fails the whole block, and
            // node_read then frees the node.
            if (!Text_int16_get(&whole))
                return false;
            (word == "ID" ? n->id : n->rid) = static_cast<int16_t>(whole);
        } else if (word == "Used") {
            Text_word_get();
            n->used = 1;
        } else if (word == "BALL") {
            Text_word_get();
            for (float& r : n->ball)
                if (!Text_finite_get(&r))
                    return false;
        } else if (word == "CONE") {
            Text_word_get();
            if (!Text_finite_get(&n->cone))
                return false;
        } else if (word == "TYPE") {
            Text_word_get();
            const std::string kind = Text_word_get();
            // Any other TYPE word is consumed but leaves the type as it was, which is BALL for a
            // new node.
            if (kind == "BALL")
                n->type = FIG_GESTURE_BALL;
            else if (kind == "CONE")
                n->type = FIG_GESTURE_CONE;
        } else if (word == "DIR" || word == "LOCAL_DIR") {
            Text_word_get();
            if (!Text_finite_matrix_get(m))
                return false;
            if (word == "DIR")
                FIG_gesture_node_dir_set(n, m);
            else
                FIG_gesture_node_local_dir_set(n, m);
        } else {
            return true;
        }
    }
}

// One block after "GESTURE_NODE"; null when it cannot be read.
FIG_GestureNode* node_read()
{
    // A node is allocated only after the opening of the block succeeds. A failure in the keys or
    // at the closing frees it again, so the caller owns a node only when one is returned.
    if (!SD_block_open())
        return nullptr;
    FIG_GestureNode* n = FIG_gesture_node_new();
    if (!n)
        return nullptr;
    if (!node_keys_read(n) || !SD_block_close()) {
        FIG_gesture_node_free(n);
        return nullptr;
    }
    return n;
}

void matrix_write(FILE* f, const char* keyword, const float* m)
{
    if (is_identity(m))
        return;
    std::fprintf(f, "%s\n", keyword);
    Text_matrix_write(m, f);
}

// Depth first below node; marked: the reference is this node or above it.
int create_walk(FIG_Gesture* g, FIG_Node* top, FIG_Node* reference)
{
    struct Frame {
        FIG_Node* node;
        bool marked;
    };
    int result = 1;
    // The marked flag is true from the reference downward, or everywhere when there is no
    // reference. Only a marked joint with a non-zero transform length becomes used.
    std::vector<Frame> stack {{top, reference == nullptr || top == reference}};
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        if (f.node->kind == FIG_JOINT) {
            FIG_GestureNode* n = FIG_gesture_node_new();
            // The walk goes on with the other branches, but the whole call returns 0.
            if (!n || !FIG_gesture_add_node(g, n)) {
                FIG_gesture_node_free(n);
                result = 0;
                continue; // no memory: the branch below is left out
            }
            n->id = f.node->id;
            // Both tests treat ids of 0 and below as no id: such a top gives rid -1 and no
            // reference pointer.
            n->rid = top->id < 1 ? -1 : top->id;
            n->reference = top->id > 0 ? top : nullptr;
            n->joint = f.node;
            // A node of no id cannot be found again as the reference: the
            // place is kept in world space, where matching without a
            // reference looks for it.
            float dir[16];
            if (n->reference)
                M4_mult_affine(dir, FIG_tsf_world_inverse(top), FIG_node_world_matrix(f.node));
            else
                M4_copy(dir, FIG_node_world_matrix(f.node));
            FIG_gesture_node_dir_set(n, dir);
            n->joint_value = static_cast<float>(FIG_joint_value(f.node));
            n->used = f.marked && FIG_tsf_length(f.node) != 0.0f;
        }
        std::vector<FIG_Node*> children;
        FIG_walk_push_children(children, f.node);
        // FIG_walk_push_children fills the vector last child first. Pushing the vector onto the
        // stack in that order puts the first child on top, so joints are recorded in pre-order. A
        // child becomes marked when its parent is marked or when the child is the reference
        // itself.
        for (FIG_Node* child : children)
            stack.push_back({child, f.marked || child == reference});
    }
    return result;
}

} // namespace

// ------------------------------------------------------------------ nodes

FIG_GestureNode* FIG_gesture_node_new()
{
    // Mem_calloc zeroes every other field, so the node starts unused, with match 0 and null joint
    // and reference pointers.
    auto* n = static_cast<FIG_GestureNode*>(Mem_calloc(1, sizeof(FIG_GestureNode)));
    if (!n)
        return nullptr;
    n->id = -1;
    n->rid = -1;
    n->type = FIG_GESTURE_BALL;
    for (float* m : {n->local_dir, n->local_dir_inverse, n->dir, n->dir_inverse})
        M4_copy(m, M4_identity);
    n->ball[0] = n->ball[1] = n->ball[2] = 0.3f;
    n->cone = 0.3f;
    return n;
}

FIG_GestureNode* FIG_gesture_node_copy(const FIG_GestureNode* node)
{
    if (!node)
        return nullptr;
    // The whole record is copied first, matrices and radii included. The two pointers are then
    // cleared, so the copy must be bound again before matching.
    auto* n = static_cast<FIG_GestureNode*>(Mem_malloc(sizeof(FIG_GestureNode)));
    if (!n)
        return nullptr;
    *n = *node;
    n->joint = nullptr;
    n->reference = nullptr;
    return n;
}

void FIG_gesture_node_free(FIG_GestureNode* node)
{
    Mem_free(node);
}

void FIG_gesture_node_dir_set(FIG_GestureNode* node, const float* dir)
{
    if (!node || !dir)
        return;
    M4_copy(node->dir, dir);
    // The inverse is computed once, here, so that matching reads the stored dir_inverse instead of
    // inverting a matrix on every call.
    M4_invert_affine(node->dir_inverse, dir);
}

void FIG_gesture_node_local_dir_set(FIG_GestureNode* node, const float* dir)
{
    if (!node || !dir)
        return;
    M4_copy(node->local_dir, dir);
    M4_invert_affine(node->local_dir_inverse, dir);
}

// --------------------------------------------------------------- gestures

FIG_Gesture* FIG_gesture_new()
{
    auto* g = static_cast<FIG_Gesture*>(Mem_calloc(1, sizeof(FIG_Gesture)));
    if (g)
        g->selected = -1;
    return g;
}

FIG_Gesture* FIG_gesture_copy(const FIG_Gesture* gesture)
{
    if (!gesture)
        return nullptr;
    FIG_Gesture* g = FIG_gesture_new();
    if (!g)
        return nullptr;
    // The null node array from Mem_calloc is kept over the struct assignment. With count and
    // capacity set back to zero, the copy builds its own array instead of sharing the source's.
    // Name, id, test type, match values and selection still come across.
    FIG_GestureNode** nodes = g->nodes;
    *g = *gesture;
    g->nodes = nodes;
    g->count = g->capacity = 0;
    for (int32_t i = 0; i < gesture->count; ++i) {
        FIG_GestureNode* n = FIG_gesture_node_copy(gesture->nodes[i]);
        if (!n || !FIG_gesture_add_node(g, n)) {
            FIG_gesture_node_free(n);
            // The partial copy is freed together with every node it has taken so far.
            FIG_gesture_free(g);
            return nullptr;
        }
    }
    return g;
}

void FIG_gesture_free(FIG_Gesture* gesture)
{
    if (!gesture)
        return;
    for (int32_t i = 0; i < gesture->count; ++i)
        FIG_gesture_node_free(gesture->nodes[i]);
    Mem_free(gesture->nodes);
    Mem_free(gesture);
}

int FIG_gesture_add_node(FIG_Gesture* gesture, FIG_GestureNode* node)
{
    if (!gesture || !node || !room_for_one(gesture->nodes, gesture->count, gesture->capacity))
        return 0;
    gesture->nodes[gesture->count++] = node;
    return 1;
}

FIG_GestureNode* FIG_gesture_node_by_id(const FIG_Gesture* gesture, int id)
{
    // A linear search that returns the first node with that id, or null, including for a null
    // gesture.
    for (int32_t i = 0; gesture && i < gesture->count; ++i)
        if (gesture->nodes[i]->id == id)
            return gesture->nodes[i];
    return nullptr;
}

void FIG_gesture_name_set(FIG_Gesture* gesture, const char* name)
{
    // snprintf cuts the name to fit the buffer and always writes the terminator; a null name gives
    // an empty string.
    if (gesture)
        std::snprintf(gesture->name, sizeof gesture->name, "%s", name ? name : "");
}

void FIG_gesture_selected_set(FIG_Gesture* gesture, int id)
{
    if (gesture)
        gesture->selected = static_cast<int16_t>(id);
}

float FIG_gesture_match_value(const FIG_Gesture* gesture) { return gesture ? gesture->match : 0.0f; }
int FIG_gesture_all_matched(const FIG_Gesture* gesture) { return gesture ? gesture->all_matched : 0; }
int FIG_gesture_test_type(const FIG_Gesture* gesture) { return gesture ? gesture->test_type : 0; }

void FIG_gesture_test_type_set(FIG_Gesture* gesture, int type)
{
    if (gesture)
        gesture->test_type = type;
}

void FIG_gesture_reset(FIG_Gesture* gesture)
{
    // Only each node's match value is cleared. The matched flags and the gesture's own match and
    // all_matched values keep their old values.
    for (int32_t i = 0; gesture && i < gesture->count; ++i)
        gesture->nodes[i]->match = 0.0f;
}

int FIG_gesture_create(FIG_Gesture* gesture, FIG_Node* node, FIG_Node* reference)
{
    if (!gesture)
        return 0;
    // The search starts at the node's parent, so a reference equal to the node itself is kept. A
    // reference found among the node's ancestors is dropped, which marks every joint below as
    // used, subject to its length.
    for (FIG_Node* up = FIG_node_parent(node); up; up = FIG_node_parent(up))
        if (up == reference)
            reference = nullptr; // above the node: no reference
    if (!FIG_node_is_tsf(node)) {
        Report_err("FIG_gesture_create: NODE is not of type TSF !\n");
        return 0;
    }
    // The world matrices of the subtree are refreshed first, so create_walk records the current
    // posture.
    FIG_tree_update_matrices(node);
    return create_walk(gesture, node, reference);
}

void FIG_gesture_node_rereference(FIG_GestureNode* node, FIG_Node* reference)
{
    if (!node)
        return;
    // The place's world frame is rebuilt by carrying dir through the world matrix of the old
    // reference, or of the joint when there is no reference; when neither gives a matrix, dir is
    // taken as a world frame. It is then expressed relative to the new reference, or kept in world
    // space when the new one is not a transform.
    const float* carrier = node->reference ? FIG_node_world_matrix(node->reference) : FIG_node_world_matrix(node->joint);
    float world[16], dir[16];
    if (carrier)
        M4_mult_affine(world, carrier, node->dir);
    else
        M4_copy(world, node->dir);
    if (FIG_node_is_tsf(reference))
        M4_mult_affine(dir, FIG_tsf_world_inverse(reference), world);
    else
        M4_copy(dir, world);
    FIG_gesture_node_dir_set(node, dir);
    node->reference = reference;
    node->rid = reference ? FIG_node_id(reference) : -1;
}

int FIG_gesture_bind(FIG_Gesture* gesture, FIG_Node* figure)
{
    if (!gesture || !figure)
        return 0;
    for (int32_t i = 0; i < gesture->count; ++i) {
        FIG_GestureNode* n = gesture->nodes[i];
        // An id that is not in the figure leaves the pointer null. The call still returns 1.
        n->joint = FIG_find_by_id(figure, n->id);
        n->reference = n->rid < 0 ? nullptr : FIG_find_by_id(figure, n->rid);
    }
    return 1;
}

int FIG_gesture_list_bind(FIG_GestureList* list, FIG_Node* figure)
{
    if (!list || !figure)
        return 0;
    for (int32_t i = 0; i < list->count; ++i)
        FIG_gesture_bind(list->gestures[i], figure);
    return 1;
}

float FIG_gesture_match(FIG_Gesture* gesture)
{
    if (!gesture)
        return 0.0f;
    int all = 1, n = 0;
    double sum = 0;
    for (int32_t i = 0; i < gesture->count; ++i) {
        FIG_GestureNode* node = gesture->nodes[i];
        // Skipped nodes keep their old match and matched values and have no effect on all_matched.
        if (!node->used || !FIG_node_is_tsf(node->joint))
            continue;
        node->match = 0.0f;
        if (node->type == FIG_GESTURE_BALL) {
            float t[16], p[3];
            // t maps a world point into the ball's frame. Elements 12 to 14 of the joint's world
            // matrix are taken as its position. Dividing by the radii turns the ball into a unit
            // sphere. For example, with radii of 0.3 and the joint 0.15 along x in the ball's
            // frame, p becomes (0.5, 0, 0), so d is 0.5 and the match is 0.5. At 0.3 along x, d is
            // 1 and the match is 0.
            if (FIG_node_is_tsf(node->reference))
                M4_mult_affine(t, node->dir_inverse, FIG_tsf_world_inverse(node->reference));
            else
                M4_copy(t, node->dir_inverse);
            M4_transform_point_to(p, t, FIG_node_world_matrix(node->joint) + 12);
            V3_scale(p, 1.0 / node->ball[0], 1.0 / node->ball[1], 1.0 / node->ball[2]);
            const double d = V3_length(p);
            node->match = d <= 1.0 ? static_cast<float>(1.0 - d) : 0.0f;
            sum += node->match;
            ++n;
        }
        // Only BALL nodes add to the sum. A used node of any other type keeps a match of 0, so it
        // counts as unmatched and clears all_matched.
        node->matched = node->match > 0.0f;
        all = all && node->matched;
    }
    gesture->all_matched = all;
    // The result is the mean over the ball nodes that were scored. When none were scored, it is 0
    // while all_matched stays 1.
    gesture->match = n > 0 ? static_cast<float>(sum / n) : 0.0f;
    return gesture->match;
}

void FIG_gesture_draw_node(const FIG_GestureNode*, int, int)
{
}

// ------------------------------------------------------------------- files

FIG_Gesture* gesture_read_file(const char* path)
{
    if (!path)
        return nullptr;
    TextReaderScope scope; // gestures are read in the middle of a list
    if (!scope.ok() || !Text_open(path))
        return nullptr;
    FIG_Gesture* g = FIG_gesture_new();
    if (!g)
        return nullptr;
    // An optional TestType comes first. It is followed by any number of GESTURE_NODE blocks, and
    // the first other word ends the loop.
    if (std::strcmp(Text_word_peek(), "TestType") == 0) {
        Text_word_get();
        g->test_type = Text_int_get();
    }
    while (std::strcmp(Text_word_peek(), "GESTURE_NODE") == 0) {
        Text_word_get();
        FIG_GestureNode* n = node_read();
        // A single unreadable node discards the whole gesture.
        if (!n || !FIG_gesture_add_node(g, n)) {
            FIG_gesture_node_free(n);
            FIG_gesture_free(g);
            return nullptr;
        }
    }
    // This catches any failure the reader recorded outside the node blocks, such as while reading
    // the TestType number.
    if (Text_failed()) {
        FIG_gesture_free(g);
        return nullptr;
    }
    return g;
}

void gesture_write_node(const FIG_GestureNode* node, FILE* f)
{
    if (!node || !f)
        return;
    std::fprintf(f, "GESTURE_NODE {\n");
    std::fprintf(f, "ID  %d\n", node->id);
    std::fprintf(f, "RID %d\n", node->rid);
    if (node->used)
        std::fprintf(f, "Used\n");
    std::fprintf(f, "TYPE %s\n", node->type == FIG_GESTURE_BALL ? "BALL" : "CONE");
    std::fprintf(f, "BALL %g, %g %g\n", node->ball[0], node->ball[1], node->ball[2]);
    std::fprintf(f, "CONE %g\n", node->cone);
    matrix_write(f, "DIR", node->dir);
    matrix_write(f, "LOCAL_DIR", node->local_dir);
    std::fprintf(f, "}\n\n");
}

int gesture_write_file(const FIG_Gesture* gesture, const char* path)
{
    if (!gesture)
        return 0;
    // FIG_file_write writes the numbers in the "C" locale and reports a failure to open or write,
    // including for a null path.
    return FIG_file_write(path, [&](FILE* f) {
        std::fprintf(f, "\n");
        std::fprintf(f, "TestType %d\n\n", gesture->test_type);
        for (int32_t i = 0; i < gesture->count; ++i)
            gesture_write_node(gesture->nodes[i], f);
        std::fprintf(f, "\n\n\n");
    });
}

// ------------------------------------------------------------------ lists

FIG_GestureList* FIG_gesture_list_new()
{
    return static_cast<FIG_GestureList*>(Mem_calloc(1, sizeof(FIG_GestureList)));
}

FIG_GestureList* FIG_gesture_list_copy(const FIG_GestureList* list)
{
    if (!list)
        return nullptr;
    FIG_GestureList* copy = FIG_gesture_list_new();
    // Null slots are skipped, so the copy is packed and its indices can differ from the source's.
    // Any failure frees the whole partial copy.
    for (int32_t i = 0; copy && i < list->count; ++i) {
        if (!list->gestures[i])
            continue;
        FIG_Gesture* g = FIG_gesture_copy(list->gestures[i]);
        if (!g || !FIG_gesture_list_add(copy, g)) {
            FIG_gesture_free(g);
            FIG_gesture_list_free(copy);
            return nullptr;
        }
    }
    return copy;
}

void FIG_gesture_list_free(FIG_GestureList* list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < list->count; ++i)
        FIG_gesture_free(list->gestures[i]);
    Mem_free(list->gestures);
    Mem_free(list);
}

int FIG_gesture_list_add(FIG_GestureList* list, FIG_Gesture* gesture)
{
    if (!list || !gesture)
        return 0;
    // The first null slot is reused before the array grows.
    for (int32_t i = 0; i < list->count; ++i)
        if (!list->gestures[i]) {
            list->gestures[i] = gesture;
            return 1;
        }
    if (!room_for_one(list->gestures, list->count, list->capacity))
        return 0;
    list->gestures[list->count++] = gesture;
    return 1;
}

FIG_Gesture* FIG_gesture_list_add_new(FIG_GestureList* list)
{
    FIG_Gesture* g = FIG_gesture_new();
    // A gesture that cannot be added is freed again. A null list therefore also gives null.
    if (g && !FIG_gesture_list_add(list, g)) {
        FIG_gesture_free(g);
        return nullptr;
    }
    return g;
}

FIG_GestureList* gestures_read_list(const char* path)
{
    if (!path)
        return nullptr;
    TextReaderScope scope;
    if (!scope.ok() || !Text_open(path))
        return nullptr;
    FIG_GestureList* list = FIG_gesture_list_new();
    // Every entry counts toward the limit of FIG_GESTURE_LIST_MAX, including entries that are
    // skipped later.
    for (int entries = 0; list && entries < FIG_GESTURE_LIST_MAX && !Text_eof(); ++entries) {
        const int line = Text_line_number();
        const char* before = Text_position();
        const std::string name = Text_string_get();
        int id;
        const bool id_fits = Text_int16_get(&id);
        const std::string file = Text_string_token_get();
        // If neither the position nor the line moved, none of the three reads consumed anything.
        // Stopping here keeps the loop from spinning on text it cannot parse.
        if (Text_position() == before && Text_line_number() == line) {
            // Nothing of an entry: the rest is not a list.
            Report_err("Line %d: unknown command:  %s\n", line, before);
            break;
        }
        // An id that does not fit in int16 skips the entry, after its name and file have already
        // been read.
        if (!id_fits)
            continue;
        FIG_Gesture* g = gesture_read_file(file.c_str());
        if (!g)
            continue;
        FIG_gesture_name_set(g, name.c_str());
        g->id = static_cast<int16_t>(id);
        if (!FIG_gesture_list_add(list, g)) {
            Report_err("can't add gesture '%s'\n", file.c_str());
            FIG_gesture_free(g);
        }
    }
    // The list can be empty, or hold fewer entries than the file names, because unreadable gesture
    // files are skipped.
    return list;
}
