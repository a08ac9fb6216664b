/*
 * Holds the shared machinery of the data editors. A file-level notify switch gates the change
 * bracket. LoadScope sets force update and blocks signals for a load. Factories create the common
 * child widgets parented to the editor. The show* helpers touch a widget only when it shows a
 * different value or force update is set. SVDataEditorLabel turns any click into a menu whose
 * single action emits the copy request.
 */
#include "editors/data_editor.h"

#include "editors/editor_hooks.h"
#include "editors/line_edit.h"
#include "editors/number_text.h"
#include "editors/slide_bar.h"
#include "editors/slider_label.h"

#include <QGridLayout>
#include <QMenu>
#include <QMouseEvent>

namespace {

// One flag for every editor, on at start; the two functions below are its only writers.
bool notify_enabled = true;

} // namespace

void SVDataEditor_enableNotify()
{
    notify_enabled = true;
}

void SVDataEditor_disableNotify()
{
    notify_enabled = false;
}

bool SVDataEditor_notifyEnabled()
{
    return notify_enabled;
}

SVDataEditor::SVDataEditor(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
}

void SVDataEditor::beginChange()
{
    // The switch is read again at endChange, not remembered from here.
    if (notify_enabled)
        editorRemember();
}

void SVDataEditor::endChange()
{
    if (notify_enabled)
        editorNotify();
}

// The current blocked state is captured before blocking, so the destructor can restore it.
SVDataEditor::LoadScope::LoadScope(SVDataEditor* editor) : editor_(editor), was_blocked_(editor->signalsBlocked())
{
    editor_->setForceUpdate();
    editor_->blockSignals(true);
}

SVDataEditor::LoadScope::~LoadScope()
{
    // This restores the earlier state instead of simply unblocking, so an editor that was already
    // blocked stays blocked. Force update, however, is always cleared.
    editor_->blockSignals(was_blocked_);
    editor_->clearForceUpdate();
}

QGridLayout* SVDataEditor::makeGrid()
{
    // Constructing the grid with this installs it as the editor's layout.
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("qLO"));
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    return grid;
}

QLabel* SVDataEditor::makeTitle(const QString& text)
{
    auto* title = new QLabel(text, this);
    title->setObjectName(QStringLiteral("qL"));
    title->setFixedSize(70, 25);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return title;
}

SVDataEditorLabel* SVDataEditor::makeValueLabel(const QString& text)
{
    auto* label = new SVDataEditorLabel(text, this, "qValueL");
    label->setFixedSize(70, 25);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

LineEdit* SVDataEditor::makeValueText()
{
    auto* text = new LineEdit(this, "qValueLE");
    text->setText(QStringLiteral("0"));
    text->setAlignment(Qt::AlignRight);
    text->setFixedSize(50, 18);
    return text;
}

SlideBar* SVDataEditor::makeValueBar(int precision)
{
    auto* bar = new SlideBar(-1, precision, this, "qValueSB");
    bar->setFixedSize(110, 17);
    return bar;
}

SliderLabel* SVDataEditor::makeBoundLabel(double v, bool maximum)
{
    auto* label = new SliderLabel(v, this, maximum ? "qValueMaxLE" : "qValueMinSL");
    label->setAlignment(maximum ? Qt::AlignRight | Qt::AlignBottom : Qt::AlignLeft | Qt::AlignBottom);
    label->setFixedWidth(36);
    return label;
}

void SVDataEditor::showNumber(double v, SlideBar* bar, LineEdit* text, int digits) const
{
    // The comparison skips a redundant setVal unless force update demands one.
    if (force_update_ || bar->value() != v)
        bar->setVal(v, 0);
    const QString shown = numberText(v, digits);
    // The text is compared, not the value, so a field holding an equal number written differently
    // is rewritten in numberText form.
    if (force_update_ || text->text() != shown)
        text->setText(shown);
}

void SVDataEditor::showMinimum(double v, SlideBar* bar) const
{
    // The same guard applied to the bar's bounds.
    if (force_update_ || bar->min() != v)
        bar->setMin(v);
}

void SVDataEditor::showMaximum(double v, SlideBar* bar) const
{
    if (force_update_ || bar->max() != v)
        bar->setMax(v);
}

void SVDataEditor::showLabel(double v, SliderLabel* label) const
{
    if (force_update_ || label->value() != v)
        label->setVal(v);
}

SVDataEditorLabel::SVDataEditorLabel(const QString& text, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QLabel(text, parent, flags), menu_(new QMenu(this))
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setToolTip(QStringLiteral("Click for menu."));
    // The action emits the signal directly; the label itself copies nothing.
    menu_->addAction(QStringLiteral("Copy to all key frames"), this,
                     &SVDataEditorLabel::copyToAllKeyFramesRequested);
}

void SVDataEditorLabel::mousePressEvent(QMouseEvent* e)
{
    // The base handler is not called, and popup returns at once without waiting for a choice.
    menu_->popup(e->globalPosition().toPoint());
}
