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
    const BasicTabWidgets& w = createdBasicTabWidgets();
    insertWidget(w.name);
    insertSeparator();
    insertLabel(QStringLiteral("Transformation:"));
    for (SVNumberEditor* e : w.translate)
        insertWidget(e);
    for (SVNumberEditor* e : w.rotate)
        insertWidget(e);
    for (SVNumberEditor* e : w.scale)
        insertWidget(e);
    insertWidget(w.lockScale);
    insertSeparator();
    insertLabel(QStringLiteral("Phototropism:"));
    insertWidget(w.photoDirection);
    insertWidget(w.photoStrength);
    insertSeparator();
}

void SVComponentEditor::bindBasicTab()
{
    const BasicTabWidgets& w = *basicTabWidgets();
    SD_Struct* s = node_;
    SD_Transform* t = s->transform;
    w.name->bind(s, s->name);
    w.translate[0]->bindFloat(s, t ? &t->translate.x : nullptr);
    w.translate[1]->bindFloat(s, t ? &t->translate.y : nullptr);
    w.translate[2]->bindFloat(s, t ? &t->translate.z : nullptr);
    w.rotate[0]->bindFloat(s, t ? &t->rotate.x : nullptr);
    w.rotate[1]->bindFloat(s, t ? &t->rotate.y : nullptr);
    w.rotate[2]->bindFloat(s, t ? &t->rotate.z : nullptr);
    w.scale[0]->bindFloat(s, t ? &t->scale.x : nullptr);
    w.scale[1]->bindFloat(s, t ? &t->scale.y : nullptr);
    w.scale[2]->bindFloat(s, t ? &t->scale.z : nullptr);
    // Lock Scale is the page's own choice, not the model's: showing it
    // and choosing it are no edit of the model.
    {
        const QSignalBlocker quiet(w.lockScale);
        w.lockScale->selectValue(basic_lock_scale_);
    }
    w.photoDirection->bind(s, &s->photo_dir, 0);
    w.photoStrength->bindFloat2(s, &s->photo[0]);

    QObject::disconnect(w.name, nullptr, nullptr, nullptr);
    connect(w.name, &SVStringEditor::textReady, this, &SVComponentEditor::updateNames);
    for (SVNumberEditor* const* group : {w.translate, w.rotate, w.scale})
        for (int i = 0; i < 3; ++i) {
            QObject::disconnect(group[i], nullptr, nullptr, nullptr);
            connect(group[i], qOverload<double>(&SVNumberEditor::valChanged), this,
                    &SVComponentEditor::updateSimpleTransform);
        }
    for (SVNumberEditor* e : w.scale)
        connect(e, qOverload<double>(&SVNumberEditor::valChanged), this, &SVComponentEditor::updateSimpleLockedScales);
    QObject::disconnect(w.lockScale, nullptr, nullptr, nullptr);
    connect(w.lockScale, &SVFlagEditor::selectedValue, this, [this](int v) { basic_lock_scale_ = v ? 1 : 0; });
}

void SVComponentEditor::updateSimpleTransform(double)
{
    if (node_)
        svTransform(node_->transform).update();
}

void SVComponentEditor::updateSimpleLockedScales(double v)
{
    const BasicTabWidgets* w = basicTabWidgets();
    if (!basic_lock_scale_ || !w)
        return;
    setScalesQuietly(w->scale, v);
    updateSimpleTransform(v);
}
