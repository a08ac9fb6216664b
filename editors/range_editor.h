#pragma once
// SVRangeEditor: the data editor of a Range parameter: begin and end values
// that share one minimum and maximum, each with a text field and a value
// bar, the two slider labels of the bounds, and a chooser of the shaping
// function ("custom.." and then every entry of the function table, in table
// order; entry k at chooser index k + 1).
//
// Choosing "custom.." opens the formula dialog with the current function's
// name or formula text; what the dialog returns is applied through
// RangeFunction::setCustomFunction: a table name is the same as choosing
// it, a formula that parses is stored, anything else (an empty text from
// Cancel, a formula cut short) leaves the function as it was and is no
// edit (no undo step, the model not marked changed). The chooser
// then shows the function the record holds ("custom.." for a formula).
//
// Binding shows the range's begin bounds for both values (and writes them
// into the end bounds), and re-applies the current function, which clamps
// both values into their bounds; a range holding a formula keeps it, and
// the dialog never opens while binding. Values follow the binding protocol
// of editors/data_editor.h; begin and end are written as floats.
#include "editors/data_editor.h"
#include "editors/range_function.h"
#include "facade/value_handles.h"

#include <QStringList>

#include <memory>

class LineEdit;
class QComboBox;
class SlideBar;
class SliderLabel;

class SVRangeEditor : public SVDataEditor {
    Q_OBJECT
public:
    SVRangeEditor(const QString& label, int precision = 6, int withChooser = 1, QWidget* parent = nullptr,
                  const char* name = nullptr, Qt::WindowFlags flags = {});
    ~SVRangeEditor() override;

    // A null range leaves the editor unbound. The second form is the same.
    void bindRange(SD_Struct* component, Range* range);
    void bindRange2(SD_Struct* component, Range* range);

    bool isBound() const { return static_cast<bool>(range_); }
    // The bound record's numbers, else the kept ones.
    double beginValue() const;
    double endValue() const;
    double min() const;
    double max() const;
    // The function binding of the bound range; null while unbound.
    RangeFunction* function() const { return function_.get(); }
    const QString& helpText() const { return help_text_; }
    const QStringList& functionNames() const { return names_; }

    SVDataEditorLabel* label() const { return label_; }
    QComboBox* chooser() const { return chooser_; }
    LineEdit* beginText() const { return begin_text_; }
    LineEdit* endText() const { return end_text_; }
    SlideBar* beginBar() const { return begin_bar_; }
    SlideBar* endBar() const { return end_bar_; }
    SliderLabel* minLabel() const { return min_label_; }
    SliderLabel* maxLabel() const { return max_label_; }

public Q_SLOTS:
    void setBeginVal(double v);
    void setBeginVal(int v);
    void setBeginValByText(const QString& text);
    void setEndVal(double v);
    void setEndVal(int v);
    void setEndValByText(const QString& text);
    void setMin(double v);
    void setMin(int v);
    void setMax(double v);
    void setMax(int v);
    void setFunction(int index);
    void setCustomFunction(const QString& text);
    void setEnabled(bool on);
    void copyToAllKeyFrames();

Q_SIGNALS:
    void lowValChanged(double v);
    void highValChanged(double v);
    void minChanged(double v);
    void maxChanged(double v);

private:
    enum Part { BEGIN, END, MINIMUM, MAXIMUM };
    void showValue(double v, SlideBar* bar, LineEdit* text);
    void showBound(Part part, double v);
    // Steps 2 and 3 of a setter: true when the signal is to follow.
    bool storePart(Part part, double v);
    // The values and the bars after a function was applied.
    void showFunction();
    // The chooser index of the record's function; 0 ("custom..") for a
    // formula or a function the list lacks.
    int functionIndex() const;

    svRangeValue range_;
    double begin_ = 0.0;
    double end_ = 0.0;
    double min_ = 0.0;
    double max_ = 0.0;
    std::unique_ptr<RangeFunctionClamped> function_;
    SVDataEditorLabel* label_;
    QComboBox* chooser_ = nullptr;
    LineEdit* end_text_;
    SlideBar* end_bar_;
    LineEdit* begin_text_;
    SlideBar* begin_bar_;
    SliderLabel* min_label_;
    SliderLabel* max_label_;
    int interactive_ = 1;
    QStringList names_;
    int has_chooser_ = 0;
    QString help_text_;
};
