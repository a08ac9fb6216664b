/*
 * Builds and runs the data editor for a Range parameter: a begin and an end value sharing one
 * minimum and maximum, each shown in a text field and a value bar, plus bound labels and an
 * optional function chooser. Every setter first updates the widgets, then hands the number to
 * storePart. storePart writes either the bound record through range_ or the kept members, and its
 * result decides whether the matching signal goes out. Function changes go through function_, a
 * RangeFunctionClamped over the same Range, which clamps begin and end after each apply.
 * showFunction then redraws the values from the record.
 */
#include "editors/range_editor.h"

#include "editors/dialogs.h"
#include "editors/line_edit.h"
#include "editors/number_text.h"
#include "editors/slide_bar.h"
#include "editors/slider_label.h"
#include "facade/sv_global.h"

#include <QComboBox>
#include <QGridLayout>

#include <algorithm>
#include <string>

namespace {

// Chooser entry 0. Picking it opens the formula dialog, and functionIndex falls back to it for
// anything the list cannot name.
const QString kCustom = QStringLiteral("custom..");

// The formula dialog's prompt: every table name as a call, nine to a line.
QString help_text()
{
    QString text = QStringLiteral("Enter function here.\n\nUse 'x' to represent the incoming value.\n\n"
                                  "Accepted functions are:\n");
    for (int k = 0; k < RangeFunction::count(); ++k) {
        text += QString::fromLatin1(RangeFunction::name(k)) + QStringLiteral("(x), ");
        // Breaks the list after every ninth name. With 20 names the breaks fall after the 9th and
        // 18th. The last line ends in ", " before the operator line.
        if ((k + 1) % 9 == 0)
            text += '\n';
    }
    return text + QStringLiteral("\n+, -, *, /");
}

} // namespace

// A zero withChooser leaves chooser_ null, names_ empty and has_chooser_ 0. The layout and the
// setters test for that.
SVRangeEditor::SVRangeEditor(const QString& label, int precision, int withChooser, QWidget* parent,
                             const char* name, Qt::WindowFlags flags)
    : SVDataEditor(parent, name, flags), label_(makeValueLabel(label + QLatin1Char('*')))
{
    connect(label_, &SVDataEditorLabel::copyToAllKeyFramesRequested, this, &SVRangeEditor::copyToAllKeyFrames);
    if (withChooser) {
        // "custom.." goes first, so table entry k sits at names_ index k + 1, the same index as in
        // the chooser.
        names_ << kCustom;
        for (int k = 0; k < RangeFunction::count(); ++k)
            names_ << QString::fromLatin1(RangeFunction::name(k));
        help_text_ = help_text();
        has_chooser_ = 1;
        chooser_ = new QComboBox(this);
        chooser_->setObjectName(QStringLiteral("qFuncCB"));
        chooser_->addItems(names_);
        chooser_->setFixedHeight(20);
        // activated fires only on a user pick. The setCurrentIndex calls in setFunction therefore
        // do not re-enter this slot.
        connect(chooser_, &QComboBox::activated, this, &SVRangeEditor::setFunction);
    }
    begin_text_ = makeValueText();
    end_text_ = makeValueText();
    connect(begin_text_, &LineEdit::textReady, this, &SVRangeEditor::setBeginValByText);
    connect(end_text_, &LineEdit::textReady, this, &SVRangeEditor::setEndValByText);
    begin_bar_ = makeValueBar(precision);
    end_bar_ = makeValueBar(precision);
    connect(begin_bar_, qOverload<double>(&SlideBar::valChanged), this,
            qOverload<double>(&SVRangeEditor::setBeginVal));
    connect(end_bar_, qOverload<double>(&SlideBar::valChanged), this, qOverload<double>(&SVRangeEditor::setEndVal));
    // Both labels start from the begin bar's bounds. setMin and setMax later move both bars
    // together, so one pair of labels serves both.
    min_label_ = makeBoundLabel(begin_bar_->min(), false);
    max_label_ = makeBoundLabel(begin_bar_->max(), true);
    connect(min_label_, qOverload<double>(&SliderLabel::valChanged), this, qOverload<double>(&SVRangeEditor::setMin));
    connect(max_label_, qOverload<double>(&SliderLabel::valChanged), this, qOverload<double>(&SVRangeEditor::setMax));

    QGridLayout* grid = makeGrid();
    grid->addWidget(min_label_, 0, 2, Qt::AlignLeft);
    grid->addWidget(max_label_, 0, 3, Qt::AlignRight);
    grid->addWidget(label_, 1, 0, Qt::AlignLeft);
    if (chooser_)
        grid->addWidget(chooser_, 2, 0, Qt::AlignRight);
    grid->addWidget(begin_text_, 1, 1, Qt::AlignRight);
    grid->addWidget(begin_bar_, 1, 2, 1, 2, Qt::AlignCenter);
    grid->addWidget(end_text_, 2, 1, Qt::AlignRight);
    grid->addWidget(end_bar_, 2, 2, 1, 2, Qt::AlignCenter);
    // Never less than the three rows need.
    setFixedSize(label_->minimumWidth() + begin_text_->minimumWidth() + begin_bar_->minimumWidth(),
                 std::max(begin_bar_->minimumHeight() + end_bar_->minimumHeight(), grid->minimumSize().height()));
}

SVRangeEditor::~SVRangeEditor() = default;

void SVRangeEditor::bindRange(SD_Struct* component, Range* range)
{
    // The old binding is dropped first, so a null range leaves range_ and function_ empty while
    // the kept begin_, end_, min_ and max_ stay as they were.
    setComponent(component);
    range_ = svRangeValue();
    function_.reset();
    if (!range)
        return;
    range_ = svRangeValue(range);
    function_ = std::make_unique<RangeFunctionClamped>(range);
    // Read while the record still holds its function. The setFunction(index) below then re-applies
    // that same function rather than a new pick.
    const int index = has_chooser_ ? functionIndex() : -1;
    // Read first: setMin writes both minima, and so on.
    const double minimum = range->begin_min;
    const double maximum = range->begin_max;
    const double begin = range->begin;
    const double end = range->end;
    LoadScope load(this);
    // With interactive_ at 0, setFunction never opens the custom dialog, even when index names
    // "custom..".
    interactive_ = 0;
    // Bounds go before values, so both bars hold the new range before begin and end are shown on
    // them.
    setMin(minimum);
    setMax(maximum);
    setBeginVal(begin);
    setEndVal(end);
    setFunction(index);
    interactive_ = 1;
}

void SVRangeEditor::bindRange2(SD_Struct* component, Range* range)
{
    bindRange(component, range);
}

double SVRangeEditor::beginValue() const
{
    // Unbound, this is the number last kept by setBeginVal.
    return range_ ? range_.begin() : begin_;
}

double SVRangeEditor::endValue() const
{
    return range_ ? range_.end() : end_;
}

double SVRangeEditor::min() const
{
    return range_ ? range_.pointer()->begin_min : min_;
}

double SVRangeEditor::max() const
{
    return range_ ? range_.pointer()->begin_max : max_;
}

int SVRangeEditor::functionIndex() const
{
    // Unbound there is no function, so the index is 0. A name missing from names_ gives indexOf
    // -1, and index 0 is "custom.." itself; both come out as 0.
    if (!function_)
        return 0;
    const int index = names_.indexOf(QString::fromStdString(function_->functionName()));
    return index > 0 ? index : 0;
}

// Unbound, the number goes into the member picked by part. Bound, storeBound gets the float form
// of v, a reader of the record field for part and a writer through range_. Its result is returned
// as "emit the signal".
bool SVRangeEditor::storePart(Part part, double v)
{
    if (!range_) {
        double& kept = part == BEGIN ? begin_ : part == END ? end_ : part == MINIMUM ? min_ : max_;
        return keepUnbound(kept, v);
    }
    const Range* r = range_.pointer();
    const bool changed = storeBound(
        floatFromNumber(v),
        [&] { return part == BEGIN ? r->begin : part == END ? r->end : part == MINIMUM ? r->begin_min : r->begin_max; },
        [&](float f) {
            if (part == BEGIN)
                range_.setBegin(f);
            else if (part == END)
                range_.setEnd(f);
            else if (part == MINIMUM)
                range_.setMin(f);
            else
                range_.setMax(f);
        });
    // The bars' scale moved.
    if (changed && (part == MINIMUM || part == MAXIMUM))
        update();
    return changed;
}

void SVRangeEditor::setBeginVal(double v)
{
    // The widgets show v before it is stored, so the display follows even when storePart reports
    // no change and no signal goes out.
    showNumber(v, begin_bar_, begin_text_);
    if (storePart(BEGIN, v))
        Q_EMIT lowValChanged(v);
}

void SVRangeEditor::setBeginVal(int v)
{
    setBeginVal(static_cast<double>(v));
}

void SVRangeEditor::setBeginValByText(const QString& text)
{
    setBeginVal(numberFromText(text));
}

void SVRangeEditor::setEndVal(double v)
{
    showNumber(v, end_bar_, end_text_);
    if (storePart(END, v))
        Q_EMIT highValChanged(v);
}

void SVRangeEditor::setEndVal(int v)
{
    setEndVal(static_cast<double>(v));
}

void SVRangeEditor::setEndValByText(const QString& text)
{
    setEndVal(numberFromText(text));
}

void SVRangeEditor::setMin(double v)
{
    // Both bars share one minimum, so each is rescaled along with the label.
    showMinimum(v, begin_bar_);
    showMinimum(v, end_bar_);
    showLabel(v, min_label_);
    if (storePart(MINIMUM, v))
        Q_EMIT minChanged(v);
}

void SVRangeEditor::setMin(int v)
{
    setMin(static_cast<double>(v));
}

void SVRangeEditor::setMax(double v)
{
    showMaximum(v, begin_bar_);
    showMaximum(v, end_bar_);
    showLabel(v, max_label_);
    if (storePart(MAXIMUM, v))
        Q_EMIT maxChanged(v);
}

void SVRangeEditor::setMax(int v)
{
    setMax(static_cast<double>(v));
}

// Needs a bound function. An index past the list becomes -1, which gives an empty chosen text.
// Example: index 3 picks names_[3], which is table entry 2.
void SVRangeEditor::setFunction(int index)
{
    if (!function_)
        return;
    if (index >= names_.size())
        index = -1;
    // Moves the chooser to the pick before the dialog opens. The final setCurrentIndex below may
    // move it back.
    if (chooser_ && index >= 0 && index != chooser_->currentIndex())
        chooser_->setCurrentIndex(index);
    QString chosen = index >= 0 ? names_[index] : QString();
    const QString current = QString::fromStdString(function_->functionName());
    // Only "custom.." picked interactively opens the dialog. The answer starts as the current name
    // or formula text, so the user edits what is there.
    if (chosen == kCustom && interactive_) {
        std::string answer = current.toStdString();
        QueryBox::ask(help_text_, &answer, QString(), this);
        chosen = QString::fromStdString(answer);
    }
    // A cancelled dialog (an empty text) or a formula that does not parse
    // leaves the function as it is: no edit, so no undo step.
    if ((chosen != current && RangeFunction::accepts(chosen.toStdString())) || forceUpdate()) {
        // forceUpdate() lets the same function be written again, which re-clamps begin and end in
        // the record.
        writeBracketed([&] { function_->setCustomFunction(chosen.toStdString()); });
        showFunction();
    }
    // The chooser names what the record now holds.
    if (chooser_)
        chooser_->setCurrentIndex(functionIndex());
}

// Does not check the text with accepts. RangeFunction::setCustomFunction itself leaves the record
// as it was for a text that does not parse.
void SVRangeEditor::setCustomFunction(const QString& text)
{
    if (!function_)
        return;
    writeBracketed([&] { function_->setCustomFunction(text.toStdString()); });
    showFunction();
}

void SVRangeEditor::showFunction()
{
    // Applying a function clamped both values into their bounds.
    showNumber(range_.begin(), begin_bar_, begin_text_);
    showNumber(range_.end(), end_bar_, end_text_);
    update();
}

void SVRangeEditor::setEnabled(bool on)
{
    // The children keep their own enabled flags (the bar and label through their own setEnabled),
    // so each one is told in turn.
    QWidget::setEnabled(on);
    label_->setEnabled(on);
    if (chooser_)
        chooser_->setEnabled(on);
    begin_text_->setEnabled(on);
    end_text_->setEnabled(on);
    begin_bar_->setEnabled(on);
    end_bar_->setEnabled(on);
    min_label_->setEnabled(on);
    max_label_->setEnabled(on);
}

void SVRangeEditor::copyToAllKeyFrames()
{
    // Unbound there is no record to copy. Bound, the copy runs between beginChange and endChange
    // as one change.
    if (!range_)
        return;
    beginChange();
    svGlobal::keySequence().copyRangeToKeys(component(), range_.pointer(), svKey(), 2);
    endChange();
}
