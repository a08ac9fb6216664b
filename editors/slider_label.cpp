#include "editors/slider_label.h"

#include "editors/line_edit.h"
#include "editors/number_text.h"

#include <QFont>
#include <QMouseEvent>

SliderLabel::SliderLabel(double value, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QLabel(QString(), parent, flags), line_(new LineEdit(this, "qLE"))
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    // Given after construction, so the field remembers it: Return before any
    // typing hands back the number shown, not an empty text.
    line_->setText(numberText(value, 6));
    // The field lies hidden inside the label until a double click.
    line_->hide();
    line_->resize(width() - 20, height() - 10);
    line_->setFont(QFont(QStringLiteral("helvetica"), 7));
    setToolTip(QStringLiteral("Double click to change."));
    setVal(value);
    connect(line_, &LineEdit::textReady, this, &SliderLabel::emitFloat);
    connect(line_, &QLineEdit::returnPressed, this, &SliderLabel::hideLE);
}

double SliderLabel::value() const
{
    return numberFromText(line_->text());
}

void SliderLabel::setVal(int n)
{
    line_->setText(QString::number(n));
    setText(shortNumberText(n));
}

void SliderLabel::setVal(double v)
{
    line_->setText(numberText(v, 6));
    setText(shortNumberText(v));
}

void SliderLabel::emitFloat(const QString& text)
{
    const double v = numberFromText(text);
    // A text that is no number ("nan", "") stands for the 0 it gave.
    if (v == 0.0)
        line_->setText(numberText(v, 6));
    // Shown before the signal goes out, so that a receiver that keeps a
    // different number (an int parameter) has the last word.
    setText(numberText(v, 6));
    Q_EMIT valChanged(v);
}

void SliderLabel::hideLE()
{
    line_->releaseKeyboard();
    line_->releaseMouse();
    line_->hide();
}

void SliderLabel::setEnabled(bool on)
{
    enabled_ = on ? 1 : 0;
    QLabel::setEnabled(on);
}

void SliderLabel::setAlignment(int alignment)
{
    QLabel::setAlignment(static_cast<Qt::Alignment>(alignment));
}

void SliderLabel::setFixedSize(const QSize& size)
{
    QLabel::setFixedSize(size);
    line_->setFixedSize(size);
}

void SliderLabel::setFixedWidth(int w)
{
    QLabel::setFixedWidth(w);
    line_->setFixedWidth(w);
}

void SliderLabel::setFixedHeight(int h)
{
    QLabel::setFixedHeight(h);
    line_->setFixedHeight(h);
}

void SliderLabel::mouseDoubleClickEvent(QMouseEvent*)
{
    if (!enabled_)
        return;
    line_->move(0, 0);
    line_->show();
    line_->raise();
    line_->setFocus();
    line_->grabKeyboard();
    line_->grabMouse();
}
