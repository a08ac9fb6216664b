#pragma once
// Creating, finding and deleting the components of the open animation by
// name, for the hierarchy, the libraries and the component editors. They
// reach the model through the facade only. Lookups read the current key's
// model (findComponent, findParent, isDescendant) or the first key's (the
// name and sharing checks); creation and deletion run in every key of the
// current key sequence, so the keys keep the same set of components.
//
// Returned components and names live in the model until its next
// structural edit. A link is any of a component's lists (children, its
// type's own list, leafs). Walks along links never enter a component twice
// on one path, so models whose links form a cycle (a file can hold one)
// end every walk.
#include <string>

struct SD_Struct;

// The component of that name in the current key's model; null when none.
SD_Struct* findComponent(const char* name);
// The first component of the current key's model with a link to the child.
SD_Struct* findParent(const char* childName);
SD_Struct* findParentOf(const SD_Struct* s);

// Adds a component of a GUI kind (0..13) to every key under a new unique
// name and returns that name; null for other kinds. An Attractor gets the
// Attractor flag on and Bezier off, a Functional FFD both off, in every key.
const char* createComponent(int kind);

// Deletes an unshared component from every key (1). A shared one stays and
// a "Can't Delete" warning tells the user how to unlink it (0).
int deleteComponentChecked(const char* name);
// Deletes the component and, below it, every component not also reachable
// from elsewhere; shared components stay with everything below them.
void deleteSubtree(const char* name);

// Appends '+' while a component of the first key's model bears the name;
// 1 when it changed the name.
int uniquifyComponentName(std::string& name);

// Linked twice, or linked by a shared component, in the first key's model.
bool isShared(const char* name);
// name lies below ancestor in the current key's model.
bool isDescendant(const char* ancestor, const char* name);

// Sets the primitive kind of a GUI primitive type (0..12) on the component's
// own primitive record; other types change nothing (0).
int setComponentPrimitive(SD_Struct* s, int type);
