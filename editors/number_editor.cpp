/*
 * Implements the number editor of number_editor.h. Every setter runs the same three steps: it
 * bounds the number to what the bound record can hold, shows it in the text field, bar and labels,
 * then stores it and signals only when the stored number changed. The handles float_ and int_
 * decide where the numbers live; with neither set, value_, min_ and max_ hold them. Binding clears
 * both handles first and then loads minimum, maximum and value inside a LoadScope. The text field,
 * the bar and both slider labels feed back into setValByText, setVal, setMin and setMax.
 */
#include "editors/number_editor.h"

#include "editors/line_edit.h"
#include "editors/number_text.h"
#include "editors/slide_bar.h"
#include "editors/slider_label.h"
#include "facade/sv_global.h"

#include <QGridLayout>

#include <algorithm>
#include <cfloat>
#include <cmath>

// The bound labels are built from the bar's range, so bar_ must be initialised before min_label_
// and max_label_. The member order label_, text_, bar_, min_label_, max_label_ in the class makes
// that hold.
SVNumberEditor::SVNumberEditor(const QString& label, int precision, QWidget* parent, const char* name,
                               Qt::WindowFlags flags)
    : SVDataEditor(parent, name, flags), label_(makeValueLabel(label + QLatin1Char('*'))), text_(makeValueText()),
      bar_(makeValueBar(precision)), min_label_(makeBoundLabel(bar_->min(), false)),
      max_label_(makeBoundLabel(bar_->max(), true))
{
    QGridLayout* grid = makeGrid();
    grid->addWidget(min_label_, 0, 2);
    grid->addWidget(max_label_, 0, 3);
    grid->addWidget(label_, 1, 0);
    grid->addWidget(text_, 1, 1);
    // The bar spans columns 2 and 3 of row 1, under the two bound labels in row 0.
    grid->addWidget(bar_, 1, 2, 1, 2, Qt::AlignCenter);
    // The label's height as made; never less than the rows need.
    setFixedSize(label_->width() + bar_->width(),
                 std::max(bar_->height() + min_label_->height() + 2, grid->minimumSize().height()));

    connect(label_, &SVDataEditorLabel::copyToAllKeyFramesRequested, this, &SVNumberEditor::copyToAllKeyFrames);
    connect(text_, &LineEdit::textReady, this, &SVNumberEditor::setValByText);
    // qOverload picks the double forms, since setVal, setMin and setMax each also take an int.
    connect(bar_, qOverload<double>(&SlideBar::valChanged), this, qOverload<double>(&SVNumberEditor::setVal));
    connect(min_label_, qOverload<double>(&SliderLabel::valChanged), this, qOverload<double>(&SVNumberEditor::setMin));
    connect(max_label_, qOverload<double>(&SliderLabel::valChanged), this, qOverload<double>(&SVNumberEditor::setMax));
}

void SVNumberEditor::bindParameter(SD_Struct* component, FValue* f, IValue* i)
{
    // The component is set and both handles are cleared before the null check, so binding to null
    // drops any earlier parameter. value(), min() and max() then fall back to value_, min_ and
    // max_.
    setComponent(component);
    float_ = svFloatValue();
    int_ = svIntValue();
    if (!f && !i)
        return;
    float_ = svFloatValue(f);
    int_ = svIntValue(i);
    // Read first: each setter writes what the next one would read.
    const double minimum = f ? f->min : i->min;
    const double maximum = f ? f->max : i->max;
    const double value = f ? f->value : i->value;
    LoadScope load(this);
    setMin(minimum);
    setMax(maximum);
    setVal(value);
}

void SVNumberEditor::bindFloat(SD_Struct* component, FValue* parameter)
{
    bindParameter(component, parameter, nullptr);
}

void SVNumberEditor::bindFloat2(SD_Struct* component, FValue* parameter)
{
    bindFloat(component, parameter);
}

void SVNumberEditor::bindInt(SD_Struct* component, IValue* parameter)
{
    bindParameter(component, nullptr, parameter);
}

void SVNumberEditor::bindInt2(SD_Struct* component, IValue* parameter)
{
    bindInt(component, parameter);
}

double SVNumberEditor::value() const
{
    // Float handle first, then int handle, then the kept number. The public bind methods always
    // pass null for the other kind, so at most one handle is set.
    return float_ ? float_.value() : int_ ? int_.value() : value_;
}

double SVNumberEditor::min() const
{
    return float_ ? float_.min() : int_ ? int_.min() : min_;
}

double SVNumberEditor::max() const
{
    return float_ ? float_.max() : int_ ? int_.max() : max_;
}

// Unbound, the number passes unchanged. Bound to an int, 2.9 becomes 2. Bound to a float, a number
// within FLT_MAX stays a double here and is narrowed only when stored, while 1e40 becomes FLT_MAX.
// A NaN fails the fabs comparison and becomes 0.
double SVNumberEditor::boundNumber(double v) const
{
    if (int_)
        return intFromNumber(v);
    if (float_ && !(std::fabs(v) <= FLT_MAX))
        return floatFromNumber(v);
    return v;
}

void SVNumberEditor::showPart(Part part, double v)
{
    if (part == VALUE) {
        // An int shows every digit it has.
        showNumber(v, bar_, text_, int_ ? 10 : 6);
        return;
    }
    // A bound change moves the bar's range first; then the matching slider label shows the number.
    if (part == MINIMUM)
        showMinimum(v, bar_);
    else
        showMaximum(v, bar_);
    showLabel(v, part == MINIMUM ? min_label_ : max_label_);
}

bool SVNumberEditor::storePart(Part part, double v)
{
    bool changed = false;
    // Each branch hands storeBound three things: the number converted to the record's type, a
    // getter for the chosen part, and a setter for it. Its result says whether the part changed.
    if (float_) {
        changed = storeBound(
            floatFromNumber(v),
            [&] { return part == VALUE ? float_.value() : part == MINIMUM ? float_.min() : float_.max(); },
            [&](float f) {
                if (part == VALUE)
                    float_.setValue(f);
                else if (part == MINIMUM)
                    float_.setMin(f);
                else
                    float_.setMax(f);
            });
    } else if (int_) {
        changed = storeBound(
            intFromNumber(v), [&] { return part == VALUE ? int_.value() : part == MINIMUM ? int_.min() : int_.max(); },
            [&](int n) {
                if (part == VALUE)
                    int_.setValue(n);
                else if (part == MINIMUM)
                    int_.setMin(n);
                else
                    int_.setMax(n);
            });
    } else {
        // Unbound numbers are kept in value_, min_ or max_ directly, and the bar update below is
        // skipped.
        return keepUnbound(part == VALUE ? value_ : part == MINIMUM ? min_ : max_, v);
    }
    // The bar's scale moved.
    if (changed && part != VALUE)
        update();
    return changed;
}

void SVNumberEditor::setVal(double v)
{
    v = boundNumber(v);
    // The check runs only on a bound editor, and only when the number differs from the stored one,
    // so entering the stored value again is never refused.
    if (check_ && isBound() && v != value() && !check_(v)) {
        showPart(VALUE, value());
        return;
    }
    // The display is updated before storing, so it follows the number even when storePart reports
    // no change.
    showPart(VALUE, v);
    if (storePart(VALUE, v))
        Q_EMIT valChanged(v);
}

void SVNumberEditor::setVal(int v)
{
    setVal(static_cast<double>(v));
}

void SVNumberEditor::setValByText(const QString& text)
{
    setVal(numberFromText(text));
}

void SVNumberEditor::setMin(double m)
{
    // Minimum and maximum have no check: any bounded number is shown and stored.
    m = boundNumber(m);
    showPart(MINIMUM, m);
    if (storePart(MINIMUM, m))
        Q_EMIT minChanged(m);
}

void SVNumberEditor::setMin(int m)
{
    setMin(static_cast<double>(m));
}

void SVNumberEditor::setMax(double m)
{
    m = boundNumber(m);
    showPart(MAXIMUM, m);
    if (storePart(MAXIMUM, m))
        Q_EMIT maxChanged(m);
}

void SVNumberEditor::setMax(int m)
{
    setMax(static_cast<double>(m));
}

void SVNumberEditor::setEnabled(bool on)
{
    // Only the five child widgets change; the editor widget's own enabled state is left as it is.
    label_->setEnabled(on);
    text_->setEnabled(on);
    bar_->setEnabled(on);
    min_label_->setEnabled(on);
    max_label_->setEnabled(on);
}

void SVNumberEditor::copyToAllKeyFrames()
{
    // An unbound editor has nothing to copy. Because the editor is bound, one handle is set: a
    // float parameter is copied as a number, an int one as a curve, between beginChange and
    // endChange.
    if (!isBound())
        return;
    svKeySequence keys = svGlobal::keySequence();
    beginChange();
    if (float_)
        keys.copyNumberToKeys(component(), float_.pointer(), svKey(), 2);
    else
        keys.copyCurveToKeys(component(), int_.pointer(), svKey(), 2);
    endChange();
}
