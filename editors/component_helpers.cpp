/*
 * Finds, creates and deletes components by name through the facade, with recursive walks over link
 * names for sharing, ancestry and subtree deletion. Each walk carries a WalkPath holding the names
 * on the current path and never enters a name already on it, so the recursion ends even on cyclic
 * links. The link names are copied before recursing, because deletions change the lists being
 * walked.
 */
#include "editors/component_helpers.h"

#include "editors/gui_helpers.h"
#include "facade/primitive_handle.h"
#include "facade/sv_global.h"
#include "model/deform_records.h"
#include "model/node.h"
#include "model/type_record.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Names of the components on the walk so far, to stop at a cycle.
using WalkPath = std::vector<std::string>;

bool on_path(const WalkPath& path, const char* name)
{
    // A linear search; the path is only as long as the walk is deep.
    return std::find(path.begin(), path.end(), name) != path.end();
}

svModel current_model()
{
    return svGlobal::keySequence().currentKey().model();
}

svModel first_model()
{
    return svGlobal::keySequence().firstModel();
}

SD_Struct* find_in(svModel model, const char* name)
{
    // Compares exact names and returns the first match.
    if (!name)
        return nullptr;
    svStructIterator nodes(model);
    for (svStruct n = nodes.first(); n; n = nodes.next())
        if (std::strcmp(n.name(), name) == 0)
            return n.pointer();
    return nullptr;
}

// Copies, as deletions change the lists and may move the component.
std::vector<std::string> link_names(SD_Struct* s)
{
    std::vector<std::string> names;
    svLinkIterator links(s);
    for (svLink l = links.first(); l.name; l = links.next())
        names.emplace_back(l.name);
    return names;
}

bool shared_in(svModel model, const char* name, WalkPath& path)
{
    // Pushed first, so a cycle back to this name is not followed.
    path.emplace_back(name);
    int links = 0;
    bool shared = false;
    svStructIterator nodes(model);
    for (svStruct n = nodes.first(); n && !shared; n = nodes.next()) {
        svLinkIterator it(n);
        for (svLink l = it.first(); l.name && !shared; l = it.next()) {
            if (!(l == name))
                continue;
            // A second link anywhere makes the name shared. With a single link, the name is shared
            // when its parent is shared. For example, if A links B and B links C, C is not shared;
            // if D and E both link A as well, A is shared, and so are B and C.
            if (++links > 1 || (!on_path(path, n.name()) && shared_in(model, n.name(), path)))
                shared = true;
        }
    }
    path.pop_back();
    return shared;
}

bool descends(svModel model, const char* ancestor, const char* name, WalkPath& path)
{
    SD_Struct* top = find_in(model, ancestor);
    // An unknown ancestor, or one already on the path, ends that branch with false.
    if (!top || on_path(path, ancestor))
        return false;
    path.emplace_back(ancestor);
    bool found = false;
    for (const std::string& child : link_names(top))
        if (child == name || descends(model, child.c_str(), name, path)) {
            found = true;
            break;
        }
    path.pop_back();
    return found;
}

void delete_below(const std::string& name, WalkPath& path)
{
    // Everything below a shared component is shared too: nothing there goes.
    SD_Struct* s = find_in(first_model(), name.c_str());
    // Looked up in the first key's model; a shared name, a cycle or a missing name stops the
    // branch.
    if (!s || on_path(path, name.c_str()) || isShared(name.c_str()))
        return;
    path.push_back(name);
    // Children go before the component itself, a post-order walk.
    for (const std::string& child : link_names(s))
        delete_below(child, path);
    path.pop_back();
    if (!isShared(name.c_str()))
        deleteComponentChecked(name.c_str());
}

} // namespace

SD_Struct* findComponent(const char* name)
{
    return find_in(current_model(), name);
}

SD_Struct* findParent(const char* childName)
{
    if (!childName)
        return nullptr;
    svStructIterator nodes(current_model());
    for (svStruct n = nodes.first(); n; n = nodes.next()) {
        svLinkIterator links(n);
        for (svLink l = links.first(); l.name; l = links.next())
            if (l == childName)
                return n.pointer();
    }
    return nullptr;
}

SD_Struct* findParentOf(const SD_Struct* s)
{
    return s ? findParent(s->name) : nullptr;
}

const char* createComponent(int kind)
{
    // Valid kinds run from COMP_SIMPLE up to, but not including, COMP_PRUNE.
    if (kind < COMP_SIMPLE || kind >= COMP_PRUNE)
        return nullptr;
    const SD_TypeKind* type = SD_type_kind(componentTypeOfKind(kind));
    svKeySequence seq = svGlobal::keySequence();
    const char* made = type ? seq.addStruct(type->name) : nullptr;
    if (!made || (kind != COMP_ATTRACTOR && kind != COMP_FUNCTIONAL))
        return made;
    svNodeKeyIterator keys(seq.pointer(), made);
    for (SD_Struct* node = keys.first(); node; node = keys.next()) {
        // Every key holds its own type record, so the flags are set once per key; a key without
        // one is skipped.
        auto* ffd = static_cast<SD_FFD*>(node->type_record);
        if (!ffd)
            continue;
        ffd->field.flag2 = kind == COMP_ATTRACTOR ? 1 : 0;
        ffd->field.bezier = 0;
    }
    return made;
}

int deleteComponentChecked(const char* name)
{
    if (!name)
        return 0;
    // Unshared components go straight to deleteStruct, whose result maps to 1 or 0.
    if (!isShared(name))
        return svGlobal::keySequence().deleteStruct(name) ? 1 : 0;
    ruledWarningBox(nullptr, QStringLiteral("Can't Delete"),
                    QStringLiteral("The component named '%1' is shared by\nmultiple parents and can't be deleted."
                                   "\n\nTo remove it from one location, drag it\ninto empty space.")
                        .arg(QString::fromLocal8Bit(name)));
    return 0;
}

void deleteSubtree(const char* name)
{
    if (!name)
        return;
    WalkPath path;
    delete_below(name, path);
}

int uniquifyComponentName(std::string& name)
{
    const svModel model = first_model();
    if (!find_in(model, name.c_str()))
        return 0;
    // "Arm" when "Arm" and "Arm+" exist becomes "Arm++", and 1 is returned.
    do
        name += '+';
    while (find_in(model, name.c_str()));
    return 1;
}

bool isShared(const char* name)
{
    if (!name)
        return false;
    WalkPath path;
    return shared_in(first_model(), name, path);
}

bool isDescendant(const char* ancestor, const char* name)
{
    // Null or empty names are never descendants.
    if (!ancestor || !name || !*ancestor || !*name)
        return false;
    WalkPath path;
    return descends(current_model(), ancestor, name, path);
}

int setComponentPrimitive(SD_Struct* s, int type)
{
    const int kind = primitiveKindOfType(type);
    // A negative kind means the type has no primitive kind, so nothing changes and 0 is returned.
    if (!s || kind < 0)
        return 0;
    return svPrimitive(s->primitive).setType(kind);
}
