// The edits the hierarchy viewer makes to the model: reparenting and
// unlinking by dragging, the slots behind the hierarchy window's buttons,
// the Edit menu and the keys, and what palette entries and files dropped
// onto the tree do. Each edit runs in every key of the current key
// sequence, bracketed by the main window's remember and notify; refusals
// are error boxes and change nothing.
#include "app/hierarchy_viewer.h"

#include "app/application_window.h"
#include "app/drop_text.h"
#include "editors/component_helpers.h"
#include "editors/gui_helpers.h"
#include "facade/animation_handles.h"
#include "facade/sv_global.h"
#include "facade/value_handles.h"
#include "report/report.h"

#include <QDropEvent>
#include <QMimeData>

#include <cstdio>
#include <string>

bool HierarchyViewer::isCamera(const SD_Struct* s)
{
    return componentKindIndex(s) == COMP_CAMERA;
}

void HierarchyViewer::rememberEdit()
{
    if (mainWindow)
        mainWindow->remember();
}

void HierarchyViewer::notifyEdit()
{
    if (mainWindow)
        mainWindow->notify(true);
}

// S dragged onto T: T becomes S's parent; without Shift S leaves the parent
// it was dragged from.
void HierarchyViewer::reparent(SD_Struct* s, SD_Struct* t)
{
    if (isDescendant(s->name, t->name)) {
        errorBox(isCamera(s) ? "Cannot reparent the camera."
                              : "Cannot make a component the child of one of it's own children.");
        return;
    }
    if (isCamera(s)) {
        errorBox("Cannot reparent the camera.");
        return;
    }
    const std::string child = s->name;
    const std::string new_parent = t->name;
    rememberEdit();
    svKeySequence seq = svGlobal::keySequence();
    int kind = 0;
    SD_Struct* parent = parentAt(selection_.column, selection_.row);
    if (parent && findLink(parent->name, child.c_str(), &kind) && !shift_held_)
        seq.removeLink(std::string(parent->name).c_str(), child.c_str(), kind);
    seq.addLink(new_parent.c_str(), child.c_str(), link_kind_);
    notifyEdit();
    relayout();
}

// S released on empty space: the link from the parent it was dragged from
// goes; S becomes a root or stays under its other parents.
void HierarchyViewer::unlinkFromParent(SD_Struct* s)
{
    int kind = 0;
    SD_Struct* parent = parentAt(selection_.column, selection_.row);
    if (!parent || !findLink(parent->name, s->name, &kind))
        return;
    const std::string parent_name = parent->name;
    const std::string child = s->name;
    rememberEdit();
    svGlobal::keySequence().removeLink(parent_name.c_str(), child.c_str(), kind);
    notifyEdit();
    relayout();
}

bool HierarchyViewer::addUnderSelectedComponent(int kind)
{
    rememberEdit();
    const std::string parent = named(selection_.component) ? selection_.component->name : "";
    std::string made;
    if (const char* name = createComponent(kind)) {
        made = name;
        if (!parent.empty())
            svGlobal::keySequence().addLink(parent.c_str(), made.c_str(), link_kind_);
    }
    notifyEdit();
    relayout();
    if (!made.empty()) {
        selectByName(made.c_str());
        showSelected();
    } else {
        refresh();
    }
    return !made.empty();
}

HierarchyViewer::Removal HierarchyViewer::removeSelectedComponent()
{
    SD_Struct* s = selection_.component;
    if (!named(s)) {
        errorBox("No component selected to remove.");
        return Removal::NoSelection;
    }
    if (isCamera(s)) {
        errorBox("Cannot delete camera.");
        return Removal::Camera;
    }
    if (isLocked(s))
        return Removal::Locked;
    const std::string name = s->name;
    // A shared component stays, a group as well as any other: the refusal
    // is a box, no edit and no undo step.
    if (isShared(name.c_str())) {
        deleteComponentChecked(name.c_str());
        return Removal::Shared;
    }
    const bool group = s->group;
    rememberEdit();
    // Nothing may point at the component once it is gone, not even the
    // copy into the other keys that notify makes of the selection.
    selection_ = CellHit();
    if (group)
        deleteSubtree(name.c_str());
    else
        deleteComponentChecked(name.c_str());
    notifyEdit();
    Q_EMIT openedComponent(nullptr);
    Q_EMIT selectedComponent(nullptr);
    Q_EMIT selectedLink(nullptr, -1);
    modelEdited();
    return Removal::Removed;
}

bool HierarchyViewer::hideSelectedComponent()
{
    SD_Struct* s = selection_.component;
    if (!named(s)) {
        errorBox("No component selected to hide.");
        return false;
    }
    if (isCamera(s)) {
        errorBox("Cannot hide camera.");
        return false;
    }
    rememberEdit();
    svGlobal::keySequence().setHidden(s->name, !s->hide);
    notifyEdit();
    Q_EMIT aComponentChanged();
    refresh();
    return true;
}

bool HierarchyViewer::copySelected(bool withSubtree)
{
    SD_Struct* s = selection_.component;
    if (!named(s)) {
        errorBox("No component selected to copy.");
        return false;
    }
    if (isCamera(s)) {
        errorBox("Cannot copy camera.");
        return false;
    }
    const std::string name = s->name;
    rememberEdit();
    const bool copied = withSubtree ? svGlobal::keySequence().copyStructTree(name.c_str())
                                    : svGlobal::keySequence().copyStruct(name.c_str(), false);
    if (!copied)
        errorBox(("The component '" + name + "' could not be copied in every key.").c_str());
    notifyEdit();
    Q_EMIT aComponentChanged();
    modelEdited();
    return copied;
}

bool HierarchyViewer::copySelectedComponent()
{
    return copySelected(false);
}

bool HierarchyViewer::copyAllSelectedComponent()
{
    return copySelected(true);
}

bool HierarchyViewer::groupSelectedComponent()
{
    SD_Struct* s = selection_.component;
    if (!named(s)) {
        errorBox("No component selected to group.");
        return false;
    }
    rememberEdit();
    svGlobal::keySequence().setGroup(s->name, !s->group);
    notifyEdit();
    Q_EMIT aComponentChanged();
    modelEdited();
    return true;
}

bool HierarchyViewer::setPrimitiveTypeOnSelectedComponent(int type)
{
    SD_Struct* s = selection_.component;
    bool set = false;
    if (!named(s)) {
        errorBox("Please select a component first.");
    } else if (isCamera(s)) {
        errorBox("Cannot set the primitive on the camera.");
    } else {
        rememberEdit();
        set = setComponentPrimitive(s, type) != 0;
        Q_EMIT aComponentChanged();
        notifyEdit();
    }
    refresh();
    return set;
}

bool HierarchyViewer::referenceLink(bool on)
{
    if (!linkSelected())
        return false;
    rememberEdit();
    svGlobal::keySequence().setReference(selection_.linkChild->name, on);
    notifyEdit();
    Q_EMIT aLinkChanged();
    refresh();
    return true;
}

void HierarchyViewer::setLinkTypeFromInterface(int index)
{
    static const int kinds[] = {SV_LINK_CHILDREN, SV_LINK_TYPE, SV_LINK_LEAFS};
    if (index < 0 || index > 2) {
        Report_err("ERROR: HierarchyViewer::setLinkType(), link type %d unknown\n", index);
        return;
    }
    setLinkTypeDirect(kinds[index]);
}

bool HierarchyViewer::setLinkTypeDirect(int kind)
{
    link_kind_ = kind;
    SD_Struct* parent = linkSelected() ? parentAt(selection_.column, selection_.row) : nullptr;
    int old = 0;
    bool taken = true;
    if (named(parent) && findLink(parent->name, selection_.linkChild->name, &old) && old != kind) {
        const std::string p = parent->name;
        const std::string child = selection_.linkChild->name;
        // A parent without that list would take the link back among its
        // children, at their end: an undo step for a mere reordering.
        taken = svGlobal::keySequence().takesLink(p.c_str(), kind);
        if (taken) {
            rememberEdit();
            svGlobal::keySequence().removeLink(p.c_str(), child.c_str(), old);
            svGlobal::keySequence().addLink(p.c_str(), child.c_str(), kind);
            notifyEdit();
            relayout();
        }
    }
    Q_EMIT aLinkChanged();
    refresh();
    return taken;
}

void HierarchyViewer::setLinkRecursion(const QString& text)
{
    if (!linkSelected()) {
        errorBox("Please select a link to set recursion on.");
        return;
    }
    const int value = text.toInt(nullptr, 10);
    rememberEdit();
    svIntValue(&selection_.linkChild->recursion[0]).setValue(value);
    notifyEdit();
    Q_EMIT aLinkChanged();
    refresh();
}

void HierarchyViewer::dropEvent(QDropEvent* e)
{
    if (!interactive_)
        return;
    hitTest(e->position().toPoint());
    const DropRequest request = decodeDrop(e->mimeData());
    e->acceptProposedAction();
    switch (request.kind) {
    case DROP_NONE:
        return;
    case DROP_COMPONENT:
        dropComponent(request.id);
        break;
    case DROP_PRIMITIVE:
        dropPrimitive(request.id);
        break;
    case DROP_FILE:
        // The save question first; the model and everything pointing into
        // it are replaced only when the user goes on.
        if (mainWindow)
            mainWindow->openDroppedFile(request.file.c_str());
        break;
    case DROP_UNKNOWN:
        errorBox("Cannot drop this object into the scenegraph.");
        break;
    }
    refresh();
}

// A new component in every key; a root on empty space, else a child of the
// component dropped on.
void HierarchyViewer::dropComponent(int kind)
{
    const std::string parent = named(target_.component) ? target_.component->name : "";
    rememberEdit();
    const char* made = createComponent(kind);
    if (made && !parent.empty())
        svGlobal::keySequence().addLink(parent.c_str(), made, link_kind_);
    notifyEdit();
    relayout();
    // As from the menu: the new component is the one the user works on next.
    if (made) {
        const std::string name = made;
        selectByName(name.c_str());
        showSelected();
    }
}

void HierarchyViewer::dropPrimitive(int type)
{
    if (target_.component) {
        rememberEdit();
        setComponentPrimitive(target_.component, type);
        // The component dropped on is selected before notify, which copies
        // the selected component into the other keys.
        takeTarget();
        notifyEdit();
        Q_EMIT aComponentChanged();
    } else {
        errorBox("Primitives must be dragged onto components.");
        takeTarget();
    }
    commitSelection();
}
