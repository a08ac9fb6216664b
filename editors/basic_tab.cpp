// The Basic tab of every component page: name, transform, phototropism.
#include "editors/component_editor.h"

#include "editors/component_tabs.h"
#include "editors/flag_editor.h"
#include "editors/number_editor.h"
#include "editors/string_editor.h"
#include "facade/value_handles.h"

#include <QSignalBlocker>

void SVComponentEditor::createBasicWidgets()
{
    // The insert order here is the order the widgets appear in the tab.
    const BasicTabWidgets& w = createdBasicTabWidgets();
    insertWidget(w.name);
    insertSeparator();
    insertTransform(w.transform);
    insertLabel(QStringLiteral("Phototropism:"));
    insertWidget(w.photoDirection);
    insertWidget(w.photoStrength);
    insertSeparator();
}

void SVComponentEditor::bindBasicTab()
{
    const BasicTabWidgets& w = *basicTabWidgets();
    SD_Struct* s = node_;
    // Each editor is bound to a field of node_.
    w.name->bind(s, s->name);
    w.photoDirection->bind(s, &s->photo_dir, 0);
    w.photoStrength->bindFloat2(s, &s->photo[0]);

    // Every earlier connection of the name editor is dropped first. Without this, rebinding to
    // another node would stack duplicate updateNames calls.
    QObject::disconnect(w.name, nullptr, nullptr, nullptr);
    connect(w.name, &SVStringEditor::textReady, this, &SVComponentEditor::updateNames);
    // Edits to the transform go to updateSimpleTransform. Scale edits while basic_lock_scale_ is
    // set go to updateSimpleLockedScales.
    bindTransform(w.transform, s->transform, &basic_lock_scale_, &SVComponentEditor::updateSimpleTransform,
                  &SVComponentEditor::updateSimpleLockedScales);
}

void SVComponentEditor::updateSimpleTransform(double)
{
    if (node_)
        svTransform(node_->transform).update();
}

void SVComponentEditor::updateSimpleLockedScales(double v)
{
    const BasicTabWidgets* w = basicTabWidgets();
    // Nothing happens when the lock is off or the tab widgets do not exist.
    if (!basic_lock_scale_ || !w)
        return;
    // v is copied into the transform's scales through setScalesQuietly, then the transform is
    // updated once.
    setScalesQuietly(w->transform, v);
    updateSimpleTransform(v);
}
