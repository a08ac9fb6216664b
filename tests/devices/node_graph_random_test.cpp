// Random edits of a scene against a graph model of our own (names and
// links): after each step the table's names and links equal the model's,
// names are unique and under 30 characters, and no link dangles.
#include "model/node_table.h"

#include "tests/devices/node_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using sylvo_test::names_of;
using sylvo_test::node_names;
using sylvo_test::NodeTest;
using Names = std::vector<std::string>;

// One node of the model. horn decides whether an SD_LINK_HORN link lands in typed or is refused.
// The lists may hold repeats and are only compared after sorting, so their order never matters.
struct ModelNode {
    bool horn = false;
    Names children, leafs, typed; // as multisets
};
using Graph = std::map<std::string, ModelNode>;

// Takes its argument by value and returns a sorted copy, so callers can compare two lists as
// multisets without changing the originals.
Names sorted(Names v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Removes every occurrence, not just the first, using the erase-remove idiom.
void erase_all(Names& v, const std::string& name) { v.erase(std::remove(v.begin(), v.end(), name), v.end()); }

// Replaces every occurrence in place, including a node's links to itself.
void rename_all(Names& v, const std::string& from, const std::string& to)
{
    std::replace(v.begin(), v.end(), from, to);
}

// Names reachable from top through Children and type lists, top included.
std::set<std::string> subtree(const Graph& g, const std::string& top)
{
    // Depth-first walk with an explicit stack. Leafs links are never followed, so a node reached
    // only through Leafs stays outside the set.
    std::set<std::string> seen;
    std::vector<std::string> stack{top};
    while (!stack.empty()) {
        std::string n = stack.back();
        stack.pop_back();
        auto it = g.find(n);
        // Names not in the graph are skipped. A name already in seen is also skipped, which is
        // what makes the walk end on cyclic graphs.
        if (it == g.end() || !seen.insert(n).second)
            continue;
        for (const Names* l : {&it->second.children, &it->second.typed})
            for (const std::string& c : *l)
                stack.push_back(c);
    }
    return seen;
}

// True when name can be reached again from one of its Children or typed entries. A self-link
// counts, because subtree(g, c) includes c itself.
bool in_cycle(const Graph& g, const std::string& name)
{
    const ModelNode& n = g.at(name);
    for (const Names* l : {&n.children, &n.typed})
        for (const std::string& c : *l)
            if (subtree(g, c).count(name))
                return true;
    return false;
}

class RandomGraph : public NodeTest {
protected:
    // The ASSERTs here only return from check. The step loop notices them through HasFatalFailure
    // and stops.
    void check(SD_Scene* scene, const Graph& g)
    {
        SD_StructTable* t = scene->model;
        Names names = node_names(t);
        ASSERT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "names not unique";
        Names keys;
        for (const auto& [k, v] : g)
            keys.push_back(k);
        // g is a std::map, so keys come out sorted. Together with the uniqueness check above, this
        // makes the table's names exactly the model's keys.
        ASSERT_EQ(sorted(names), keys);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            ASSERT_LT(name.size(), 30u);
            SD_Struct* n = SD_nodes_find(t, name.c_str());
            const ModelNode& m = g.at(name);
            EXPECT_EQ(sorted(names_of(n->children)), sorted(m.children));
            EXPECT_EQ(sorted(names_of(n->leafs)), sorted(m.leafs));
            EXPECT_EQ(sorted(names_of(SD_node_type_list(n))), sorted(m.typed));
            for (const Names* l : {&m.children, &m.leafs, &m.typed})
                for (const std::string& c : *l)
                    EXPECT_TRUE(g.count(c)) << "dangling " << c;
            // Marks must be zero after every step; op 10 clears them again after using them.
            EXPECT_EQ(n->marks, 0);
            // The parent is the first node in slot order that links it.
            std::string parent;
            // names is in table slot order, so the first match is the expected parent. Only
            // Children and typed links count, not Leafs, and a node's link to itself is ignored.
            for (const std::string& p : names) {
                const ModelNode& pm = g.at(p);
                if (p != name && (std::count(pm.children.begin(), pm.children.end(), name) ||
                                  std::count(pm.typed.begin(), pm.typed.end(), name))) {
                    parent = p;
                    break;
                }
            }
            SD_Struct* found = SD_nodes_find_parent(t, n);
            EXPECT_EQ(found ? std::string(found->name) : std::string(), parent);
        }
    }
};

// Four fixed seeds make every run repeat the same 300 edits.
TEST_F(RandomGraph, TableFollowsTheModel)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Returns 0..n-1 by modulo; n must be positive.
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        SD_Scene* scene = SD_scene_new();
        Graph g;
        // A uniform pick among model keys. It is only reached when g is not empty, because an
        // empty graph forces op 0.
        auto some_node = [&]() -> std::string {
            auto it = g.begin();
            std::advance(it, pick(int(g.size())));
            return it->first;
        };
        // Rename targets r0, r1, ... come from this counter, so no target repeats an earlier one.
        int fresh = 0;
        for (int step = 0; step < 300; ++step) {
            // Out of pick(12): 0-1 create, 2-4 link, 5 unlink, 6 rename, 7 delete, 8 extract and
            // merge, 9 copy, 10 cycle and marks, 11 ancestor.
            const int op = g.empty() ? 0 : pick(12);
            if (op <= 1) { // create
                const bool horn = pick(2) == 0;
                // Only 40 possible names, so duplicates are frequent. Creation must fail exactly
                // when the model already has the name.
                const std::string name = "n" + std::to_string(pick(40));
                SD_Struct* n = SD_scene_create_node(scene, horn ? "Horn" : "Simple", name.c_str());
                EXPECT_EQ(n != nullptr, !g.count(name));
                if (n)
                    g[name].horn = horn;
            } else if (op <= 4) { // link, Leafs-only links and type lists included
                const std::string p = some_node(), c = some_node();
                ModelNode& m = g[p];
                const int which = pick(3);
                const int kind = which == 0 ? SD_LINK_CHILDREN : which == 1 ? SD_LINK_LEAFS : SD_LINK_HORN;
                // A HORN link on a Simple parent has no list, so the link call must return 0 and
                // the model is left unchanged.
                Names* list = which == 0 ? &m.children : which == 1 ? &m.leafs : m.horn ? &m.typed : nullptr;
                // A repeated link is expected to return 0. p may equal c, so self-links are made
                // too.
                const bool added = list && !std::count(list->begin(), list->end(), c);
                EXPECT_EQ(SD_nodes_link(scene->model, p.c_str(), c.c_str(), kind), added ? 1 : 0);
                if (added)
                    list->push_back(c);
            } else if (op == 5) { // unlink
                const std::string p = some_node(), c = some_node();
                // The result is not checked. The model drops every Children occurrence of c,
                // whether or not one existed.
                SD_nodes_unlink(scene->model, p.c_str(), c.c_str(), SD_LINK_CHILDREN);
                erase_all(g[p].children, c);
            } else if (op == 6) { // rename, sometimes to a name that does not fit
                const std::string from = some_node();
                const bool too_long = pick(5) == 0;
                // 30 'L's is not under the 30-character limit, so the rename must return 0 and the
                // model stays as it was.
                const std::string to = too_long ? std::string(30, 'L') : "r" + std::to_string(fresh++);
                EXPECT_EQ(SD_scene_rename_node(scene, from.c_str(), to.c_str()), too_long ? 0 : 1);
                if (!too_long) {
                    // The node is copied before erase, since g[from] no longer exists after it.
                    // Then every list in the graph is renamed, self-links included.
                    ModelNode moved = g[from];
                    g.erase(from);
                    g[to] = moved;
                    for (auto& [k, v] : g)
                        for (Names* l : {&v.children, &v.leafs, &v.typed})
                            rename_all(*l, from, to);
                }
            } else if (op == 7) { // delete a subtree
                const std::string top = some_node();
                // The set is taken from the model before the delete. Links from surviving nodes
                // into it, Leafs included, are then dropped everywhere.
                const std::set<std::string> gone = subtree(g, top);
                EXPECT_EQ(SD_scene_delete_subtree(scene, top.c_str()), 1);
                for (const std::string& x : gone)
                    g.erase(x);
                for (auto& [k, v] : g)
                    for (Names* l : {&v.children, &v.leafs, &v.typed})
                        for (const std::string& x : gone)
                            erase_all(*l, x);
            } else if (op == 8) { // extract a subtree and merge it back with fresh names
                const std::string top = some_node();
                // The extracted scene must hold exactly the model's subtree of top, by name.
                SD_Scene* part = SD_scene_extract_subtree(scene, top.c_str());
                ASSERT_NE(part, nullptr);
                const Names before = node_names(part->model);
                EXPECT_EQ(sorted(before), [&] {
                    std::set<std::string> s = subtree(g, top);
                    return Names(s.begin(), s.end());
                }());
                // The test reads part->model again after the merge and pairs before[i] with
                // after[i] by slot order. Links that point outside the subtree keep their original
                // names, since mapped leaves unknown names alone.
                ASSERT_EQ(SD_scene_merge(scene, part, "_m", 0), 1);
                const Names after = node_names(part->model);
                ASSERT_EQ(after.size(), before.size());
                std::map<std::string, std::string> to;
                for (size_t i = 0; i < before.size(); ++i)
                    to[before[i]] = after[i];
                auto mapped = [&](Names l) {
                    for (std::string& x : l)
                        if (to.count(x))
                            x = to[x];
                    return l;
                };
                for (size_t i = 0; i < before.size(); ++i) {
                    // Every merged name must be new to the scene.
                    EXPECT_FALSE(g.count(after[i])) << after[i];
                    const ModelNode& src = g.at(before[i]);
                    ModelNode n;
                    n.horn = src.horn;
                    n.children = mapped(src.children);
                    n.leafs = mapped(src.leafs);
                    n.typed = mapped(src.typed);
                    g[after[i]] = n;
                }
                SD_scene_free(part);
            } else if (op == 9) { // copy the scene and free the source
                // The copy replaces the scene. The check at the end of the step then tests the
                // copy against the model.
                SD_Scene* copy = SD_scene_copy(scene);
                ASSERT_NE(copy, nullptr);
                SD_scene_free(scene);
                scene = copy;
            } else if (op == 10) { // cycle test and subtree marks against the model
                const std::string n = some_node();
                // Marks are cleared before marking so the subtree comparison sees only this walk,
                // and cleared again so check finds marks at zero.
                EXPECT_EQ(SD_nodes_in_cycle(scene->model, n.c_str()), in_cycle(g, n) ? 1 : 0) << n;
                SD_nodes_clear_marks(scene->model);
                SD_nodes_mark_subtree(scene->model, n.c_str());
                std::set<std::string> marked;
                for (const std::string& x : node_names(scene->model))
                    if (SD_nodes_find(scene->model, x.c_str())->marks & SD_MARK_SUBTREE)
                        marked.insert(x);
                EXPECT_EQ(marked, subtree(g, n));
                SD_nodes_clear_marks(scene->model);
            } else { // ancestor walks end on any graph
                SD_Struct* a = SD_nodes_find(scene->model, some_node().c_str());
                SD_Struct* b = SD_nodes_find(scene->model, some_node().c_str());
                // Only a nonzero result is checked. The loop runs at most count + 1 times, so a
                // cycle of first parents cannot make this check run forever.
                const int r = SD_nodes_is_ancestor(scene->model, a, b);
                if (r) {
                    // It met a: a lies on b's chain of first parents.
                    SD_Struct* at = b;
                    bool met = false;
                    for (int i = 0; i <= scene->model->count && !met; ++i) {
                        at = SD_nodes_find_parent(scene->model, at);
                        met = at == a;
                    }
                    EXPECT_TRUE(met);
                }
            }
            check(scene, g);
            // Stops at the first failing step and reports step and op. The scene is still freed
            // below.
            if (HasFatalFailure() || HasFailure()) {
                ADD_FAILURE() << "step " << step << " op " << op;
                break;
            }
        }
        SD_scene_free(scene);
    }
}

} // namespace
