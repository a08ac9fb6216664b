/*
 * Implements both kinds of name list with one set of templates over any node type with name and
 * next fields, so ShadeNameList and ShadeLightRef share creation, lookup, appending and freeing.
 * node_new makes a calloc-zeroed node holding its own strdup copy of the name, which leaves next,
 * and a ShadeLightRef's light, null. node_add checks for a duplicate and then walks to the tail.
 * node_put turns an empty list into a one-node list by writing through the caller's head pointer.
 */
#include "render/shade_name_list.h"

#include <cstdlib>
#include <cstring>

namespace {

template <typename Node>
Node* node_new(const char* name)
{
    if (!name)
        return nullptr;
    auto* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
    if (!node)
        return nullptr;
    // If the copy fails, the half-made node is freed, so a non-null result always carries a name.
    node->name = strdup(name);
    if (!node->name) {
        std::free(node);
        return nullptr;
    }
    return node;
}

template <typename Node>
int node_find(const Node* list, const char* name)
{
    if (!name)
        return 0;
    // A linear strcmp scan, so each lookup, and each append through its duplicate check, costs
    // time in proportion to the list length.
    for (; list; list = list->next)
        if (std::strcmp(list->name, name) == 0)
            return 1;
    return 0;
}

template <typename Node>
int node_add(Node* list, const char* name)
{
    if (!name)
        return 0;
    // A null list reports success without storing anything, so filling an empty list has to go
    // through node_put. A duplicate also reports 1 and leaves the list unchanged.
    if (!list || node_find(list, name))
        return 1;
    Node* node = node_new<Node>(name);
    if (!node)
        return 0;
    // Appending at the tail keeps the names in insertion order and never changes the head, which
    // is why add can take the list by value.
    while (list->next)
        list = list->next;
    list->next = node;
    return 1;
}

template <typename Node>
void node_free(Node* list)
{
    while (list) {
        // next is read before the node is freed, because the node's memory is gone afterwards.
        Node* next = list->next;
        std::free(list->name);
        std::free(list);
        list = next;
    }
}

template <typename Node>
int node_put(Node** list, const char* name)
{
    // list itself is dereferenced without a check and must be non-null; only *list may be null.
    if (!name)
        return 0;
    if (*list)
        return node_add(*list, name);
    *list = node_new<Node>(name);
    return *list ? 1 : 0;
}

} // namespace

// Each family offers the same five entry points as forwards to the shared templates.
ShadeNameList* Shade_name_list_new(const char* name) { return node_new<ShadeNameList>(name); }
int Shade_name_list_add(ShadeNameList* list, const char* name) { return node_add(list, name); }
int Shade_name_list_find(const ShadeNameList* list, const char* name) { return node_find(list, name); }
void Shade_name_list_free(ShadeNameList* list) { node_free(list); }
int Shade_name_list_put(ShadeNameList** list, const char* name) { return node_put(list, name); }

ShadeLightRef* Shade_light_ref_new(const char* name) { return node_new<ShadeLightRef>(name); }
int Shade_light_ref_add(ShadeLightRef* list, const char* name) { return node_add(list, name); }
int Shade_light_ref_find(const ShadeLightRef* list, const char* name) { return node_find(list, name); }
void Shade_light_ref_free(ShadeLightRef* list) { node_free(list); }
int Shade_light_ref_put(ShadeLightRef** list, const char* name) { return node_put(list, name); }
