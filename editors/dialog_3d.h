#pragma once
// qtDialog3D: a host for one qtEditor3D with a row of axis-lock check boxes
// ("Lock: " X Y Z) under it. An editor made with this dialog as its parent
// registers itself; the dialog owns it, and a second registration deletes
// the first. The lock states live in the editor: a new editor starts
// unlocked whatever the boxes show.
//
// qtToggleButton: the check box of that row, wired to a receiver's slot
// when it is made.
#include <QCheckBox>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class qtEditor3D;

class qtToggleButton : public QCheckBox {
    Q_OBJECT
public:
    // Named and labelled `text`, checked when `on`; toggled(bool) goes to
    // `member` of `receiver` (a SLOT() signature).
    qtToggleButton(QWidget* parent, const char* text, QObject* receiver, const char* member, bool on);
};

class qtDialog3D : public QWidget {
    Q_OBJECT
public:
    explicit qtDialog3D(QWidget* parent = nullptr, const char* name = nullptr);
    ~qtDialog3D() override;

    qtEditor3D* editor() const { return editor_; }
    // Called by the editor's constructor.
    void setEditor(qtEditor3D* editor);
    // A further widget in the lock row.
    void addToLockRow(QWidget* w);
    qtToggleButton* lockButton(int axis) const { return buttons_[axis]; }

public Q_SLOTS:
    void toggleLockX(bool on);
    void toggleLockY(bool on);
    void toggleLockZ(bool on);

private:
    QPointer<qtEditor3D> editor_;
    QVBoxLayout* top_;
    QVBoxLayout* editor_area_;
    QHBoxLayout* lock_row_;
    QLabel* lock_label_;
    qtToggleButton* buttons_[3];
};
