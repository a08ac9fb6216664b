#pragma once
// Singly linked lists of names: the shadow and no-shadow lists of surfaces
// and lights, and a surface's list of default lights it is lit by (each
// node of that list also keeps the light it names once resolved).
//
// A list is a pointer to its first node; an empty list is null. Nodes own a
// copy of their name. Names are compared byte by byte.
struct ShadeLight;

struct ShadeNameList {
    char* name;
    ShadeNameList* next;
};

struct ShadeLightRef {
    char* name;
    ShadeLight* light; // a light of the default-light list; null until resolved
    ShadeLightRef* next;
};

// A one-node list, or null (no name, no memory).
ShadeNameList* Shade_name_list_new(const char* name);
// 1 when the list is null or already holds the name, or after appending a
// node at the end; 0 when the node cannot be made or the name is null.
int Shade_name_list_add(ShadeNameList* list, const char* name);
int Shade_name_list_find(const ShadeNameList* list, const char* name);
void Shade_name_list_free(ShadeNameList* list);
// The adders of surfaces and lights: 0 for a null name; an empty list
// becomes a new one-node list (1 when it could be made); else the result
// of Shade_name_list_add.
int Shade_name_list_put(ShadeNameList** list, const char* name);

ShadeLightRef* Shade_light_ref_new(const char* name);
int Shade_light_ref_add(ShadeLightRef* list, const char* name);
int Shade_light_ref_find(const ShadeLightRef* list, const char* name);
void Shade_light_ref_free(ShadeLightRef* list);
int Shade_light_ref_put(ShadeLightRef** list, const char* name);
