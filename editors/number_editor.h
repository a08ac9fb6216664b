#pragma once
// SVNumberEditor: the data editor of one float or int parameter: a label
// with the "Copy to all key frames" menu, a text field, a value bar and two
// slider labels for the bar's minimum and maximum. The parameter's minimum
// and maximum belong to the model and are edited here like its value.
// Unbound, it is a plain control that keeps value, minimum and maximum
// itself (the main window's info window uses it so).
//
// Values follow the binding protocol of editors/data_editor.h. The value is
// written as given, not limited to the minimum and maximum; only the bar's
// position is. An int parameter takes the number truncated toward zero
// (2.9 holds 2, -2.9 holds -2, 1e20 holds INT_MAX), and the editor then
// shows and signals that int. A float parameter compares and stores as a
// float, so typing the shown value again is no change; a number beyond the
// float range is held at +-FLT_MAX and shown so. Texts that are no finite
// number read as 0.
#include "editors/data_editor.h"
#include "facade/value_handles.h"

#include <functional>
#include <utility>

class LineEdit;
class SlideBar;
class SliderLabel;

class SVNumberEditor : public SVDataEditor {
    Q_OBJECT
public:
    explicit SVNumberEditor(const QString& label, int precision = 6, QWidget* parent = nullptr,
                            const char* name = nullptr, Qt::WindowFlags flags = {});

    // Bind a float or an int parameter of the component; a null parameter
    // leaves the editor unbound. The second forms are the same operation.
    void bindFloat(SD_Struct* component, FValue* parameter);
    void bindFloat2(SD_Struct* component, FValue* parameter);
    void bindInt(SD_Struct* component, IValue* parameter);
    void bindInt2(SD_Struct* component, IValue* parameter);

    bool isBound() const { return float_ || int_; }
    // The bound parameter's numbers, else the kept ones.
    double value() const;
    double min() const;
    double max() const;

    // A check of each new value of a bound editor before it is stored (a
    // count that would pass what the scene may hold): a value it refuses is
    // not stored or signalled, and the editor shows the stored one again.
    // Empty: none.
    void setValueCheck(std::function<bool(double)> check) { check_ = std::move(check); }

    SVDataEditorLabel* label() const { return label_; }
    LineEdit* textField() const { return text_; }
    SlideBar* bar() const { return bar_; }
    SliderLabel* minLabel() const { return min_label_; }
    SliderLabel* maxLabel() const { return max_label_; }

public Q_SLOTS:
    void setVal(double v);
    void setVal(int v);
    void setValByText(const QString& text);
    void setMin(double m);
    void setMin(int m);
    void setMax(double m);
    void setMax(int m);
    void setEnabled(bool on);
    void copyToAllKeyFrames();

Q_SIGNALS:
    void valChanged(double v);
    void minChanged(double m);
    void maxChanged(double m);

private:
    // Which of the three numbers a setter works on.
    enum Part { VALUE, MINIMUM, MAXIMUM };
    void bindParameter(SD_Struct* component, FValue* f, IValue* i);
    // A bound editor works with the number its record can hold: an int
    // truncated, a float held at +-FLT_MAX (a NaN, which no text gives, 0).
    double boundNumber(double v) const;
    void showPart(Part part, double v);
    // Steps 2 and 3 of a setter: true when the signal is to follow.
    bool storePart(Part part, double v);

    svFloatValue float_;
    svIntValue int_;
    std::function<bool(double)> check_;
    double value_ = 0.0;
    double min_ = 0.0;
    double max_ = 0.0;
    SVDataEditorLabel* label_;
    LineEdit* text_;
    SlideBar* bar_;
    SliderLabel* min_label_;
    SliderLabel* max_label_;
};
