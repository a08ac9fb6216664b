#pragma once
// SVDataEditor: the base of the widgets that show and edit one value of one
// component (a number, a flag set, a text, a colour, a range, a curve, a
// point set), and SVDataEditorLabel, the label with the "Copy to all key
// frames" menu in front of the number, range and points editors.
//
// The binding protocol every data editor follows:
//
// Binding. A component editor binds each data editor to a component and a
// parameter record (bindFloat, bindRange, bind, ...). The bind makes fresh
// one-pointer handles (the previous ones are dropped); a null parameter
// leaves the editor unbound, still showing what it showed. Then, with force
// update set and the editor's own signals blocked (LoadScope), it loads
// minimum, maximum and value through the same public setters a user's edit
// takes. Force update pushes each value through to the widgets and the
// change bracket although nothing changed; the parameter editor window
// turns the global notify switch off around a page's rebinding, so showing
// a component adds no undo step and sends no notification. Blocked signals
// keep everything connected to the editor deaf to the load.
//
// A new value, in every setter:
//   1. widgets that show something else (all of them under force update)
//      are brought up to date without re-emitting into the model;
//   2. bound: when the model already holds the value and force update is
//      off, stop (no signal). Else beginChange, write through the handle
//      when write-back is on, endChange;
//      unbound: when the kept value equals the new one, stop; else keep it;
//   3. emit the editor's change signal once.
// Write-back off: the bracket and the signal still run; a component editor
// slot applies the value itself (renames, primitive types, ...).
//
// beginChange / endChange call the main window's remember / notify through
// editors/editor_hooks.h while the global notify switch is on; with it off
// they do nothing.
//
// "Copy to all key frames" (number, range and points editors): bound, one
// bracket around copying the bound parameter of the bound component from
// the current key into the same-named component of every key; unbound,
// nothing.
#include "facade/animation_handles.h"

#include <QLabel>
#include <QWidget>

class LineEdit;
class QGridLayout;
class QMenu;
class QMouseEvent;
class SVDataEditorLabel;
class SlideBar;
class SliderLabel;
struct SD_Struct;

// The one notify switch of all data editors, on at start. Only the parameter
// editor window turns it off, around the rebinding of a page.
void SVDataEditor_enableNotify();
void SVDataEditor_disableNotify();
bool SVDataEditor_notifyEnabled();

class SVDataEditor : public QWidget {
    Q_OBJECT
public:
    explicit SVDataEditor(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    void setWriteBack() { write_back_ = 1; }
    void clearWriteBack() { write_back_ = 0; }
    int writeBack() const { return write_back_; }
    void setForceUpdate() { force_update_ = 1; }
    void clearForceUpdate() { force_update_ = 0; }
    int forceUpdate() const { return force_update_; }

    // The component of the last bind; null before the first.
    SD_Struct* component() const { return component_.pointer(); }

    // The change bracket around every write to the model.
    void beginChange();
    void endChange();

protected:
    // Binding steps 5 to 9: force update on and the editor's signals blocked
    // for the life of the scope.
    class LoadScope {
    public:
        explicit LoadScope(SVDataEditor* editor);
        ~LoadScope();
        LoadScope(const LoadScope&) = delete;
        LoadScope& operator=(const LoadScope&) = delete;

    private:
        SVDataEditor* editor_;
        bool was_blocked_;
    };

    void setComponent(SD_Struct* component) { component_ = svStruct(component); }

    // The parts every editor lays out alike: its grid "qLO" without border
    // or spacing; the 70 x 25 title "qL" (or the value label "qValueL" with
    // the "Copy to all key frames" menu), left and vertically centred; the
    // 50 x 18 value field "qValueLE" showing "0"; the 110 x 17 value bar
    // "qValueSB" (id -1); the 36 wide bound labels "qValueMinSL" and
    // "qValueMaxLE", at the bottom left and right.
    QGridLayout* makeGrid();
    QLabel* makeTitle(const QString& text);
    SVDataEditorLabel* makeValueLabel(const QString& text);
    LineEdit* makeValueText();
    SlideBar* makeValueBar(int precision);
    SliderLabel* makeBoundLabel(double v, bool maximum);

    // One bracketed write: beginChange, write() when write-back is on,
    // endChange.
    template <class Write>
    void writeBracketed(Write&& write)
    {
        beginChange();
        if (write_back_)
            write();
        endChange();
    }

    // Step 2 of a setter on a bound record: unless the record holds n
    // already (and force update is off), one bracketed set(n). True when
    // the change signal is to follow.
    template <class T, class Held, class Set>
    bool storeBound(T n, Held&& held, Set&& set)
    {
        if (held() == n && !force_update_)
            return false;
        writeBracketed([&] { set(n); });
        return true;
    }
    // The same for an unbound editor's kept number (no bracket).
    static bool keepUnbound(double& kept, double v)
    {
        if (kept == v)
            return false;
        kept = v;
        return true;
    }

    // Step 1 for the number widgets: each shows v (the bar clamped, without
    // signals; the field as numberText with `digits`) when it shows
    // something else, or under force update. A typed "2.50" or "nan" is thus
    // shown again as the number taken, "2.5" or "0".
    void showNumber(double v, SlideBar* bar, LineEdit* text, int digits = 6) const;
    void showMinimum(double v, SlideBar* bar) const;
    void showMaximum(double v, SlideBar* bar) const;
    void showLabel(double v, SliderLabel* label) const;

private:
    int force_update_ = 0;
    int write_back_ = 1;
    svStruct component_;
};

class SVDataEditorLabel : public QLabel {
    Q_OBJECT
public:
    explicit SVDataEditorLabel(const QString& text, QWidget* parent = nullptr, const char* name = nullptr,
                               Qt::WindowFlags flags = {});

    QMenu* menu() const { return menu_; }

Q_SIGNALS:
    void copyToAllKeyFramesRequested();

protected:
    // Any button opens the menu at the pointer.
    void mousePressEvent(QMouseEvent* e) override;

private:
    QMenu* menu_;
};
