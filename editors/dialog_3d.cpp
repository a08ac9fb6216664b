/*
 * qtDialog3D stacks a hosted qtEditor3D above a "Lock:" row of X, Y and Z check boxes. Each toggle
 * is forwarded to the editor's lock for that axis. qtToggleButton is a check box that wires its
 * toggled signal to a given slot when constructed.
 */
#include "editors/dialog_3d.h"

#include "editors/editor_3d.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

qtToggleButton::qtToggleButton(QWidget* parent, const char* text, QObject* receiver, const char* member, bool on)
    : QCheckBox(QString::fromUtf8(text), parent)
{
    // The button text also serves as its object name.
    setObjectName(QString::fromUtf8(text));
    setChecked(on);
    // A string-based connection, so member must be a SLOT() signature taking one bool, as the
    // dialog passes.
    connect(this, SIGNAL(toggled(bool)), receiver, member);
    show();
}

qtDialog3D::qtDialog3D(QWidget* parent, const char* name) : QWidget(parent)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    top_ = new QVBoxLayout(this);
    top_->setContentsMargins(4, 4, 4, 4);
    top_->setSpacing(4);
    editor_area_ = new QVBoxLayout;
    editor_area_->setSpacing(4);
    // Stretch 10 against the lock row's 0 gives the editor area all the spare height.
    top_->addLayout(editor_area_, 10);
    lock_row_ = new QHBoxLayout;
    lock_row_->setSpacing(4);
    top_->addLayout(lock_row_, 0);
    lock_label_ = new QLabel(QStringLiteral("Lock: "), this);
    lock_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lock_label_->setMinimumSize(lock_label_->sizeHint());
    lock_label_->setFixedHeight(lock_label_->sizeHint().height());
    lock_row_->addWidget(lock_label_, 0);
    const char* slots[3] = {SLOT(toggleLockX(bool)), SLOT(toggleLockY(bool)), SLOT(toggleLockZ(bool))};
    const char* names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        // All three start unchecked.
        buttons_[i] = new qtToggleButton(this, names[i], this, slots[i], false);
        buttons_[i]->setMinimumSize(buttons_[i]->sizeHint());
        lock_row_->addWidget(buttons_[i], 1);
    }
    // The stretch packs the buttons and any added widgets to the left.
    lock_row_->addStretch(100);
}

qtDialog3D::~qtDialog3D() = default;

void qtDialog3D::setEditor(qtEditor3D* editor)
{
    // Without this early return, setting the current editor again would delete it.
    if (editor_ == editor)
        return;
    // The previous editor is deleted, so the dialog owns whichever editor is set.
    delete editor_.data();
    editor_ = editor;
    if (editor_)
        editor_area_->addWidget(editor_, 0);
}

void qtDialog3D::addToLockRow(QWidget* w)
{
    lock_row_->addWidget(w, 1);
}

void qtDialog3D::toggleLockX(bool on)
{
    // With no editor set, a toggle only changes the check box.
    if (editor_)
        editor_->setLockX(on);
}

void qtDialog3D::toggleLockY(bool on)
{
    if (editor_)
        editor_->setLockY(on);
}

void qtDialog3D::toggleLockZ(bool on)
{
    if (editor_)
        editor_->setLockZ(on);
}
