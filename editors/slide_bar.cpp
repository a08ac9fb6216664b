/*
 * Draws and drives a horizontal value bar with a minimum, a maximum and a clamped value. Every
 * value setter goes through setVal(double, int), which clamps, repaints on change and, when asked,
 * emits all six valChanged forms. Mouse events map the pointer's x to a fraction of the width
 * through setValByPercent, staying silent while dragging and emitting on release. paintEvent draws
 * into a pixmap, then copies it to the widget.
 */
#include "editors/slide_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

SlideBar::SlideBar(int id, int precision, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), precision_(precision), id_(id)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    // The bar paints its whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString SlideBar::text_of(double v) const
{
    return numberText(v, precision_);
}

void SlideBar::setVal(double v, int emit)
{
    // For a reversed range the value is held between maximum and minimum the other way round.
    // Example: min 10, max -10 keeps v within -10..10. An empty range forces v to the one bound.
    if (maximum_ > minimum_) {
        v = std::min(v, maximum_);
        if (v < minimum_)
            v = minimum_;
    } else {
        // A reversed or empty range.
        if (v > minimum_)
            v = minimum_;
        if (v < maximum_)
            v = maximum_;
    }
    // Repaints only on a real change. The signals below still go out with emit set, so a release
    // on the same spot reports the value.
    if (v != value_) {
        value_ = v;
        update();
    }
    if (emit) {
        // The int and text forms are worked out once, from the clamped value, for all six signals.
        int truncated = intFromNumber(value_);
        QString text = text_of(value_);
        Q_EMIT valChanged(value_);
        Q_EMIT valChanged(truncated);
        Q_EMIT valChanged(text);
        Q_EMIT valChanged(id_, value_);
        Q_EMIT valChanged(id_, truncated);
        Q_EMIT valChanged(id_, text);
    }
}

void SlideBar::setVal(int v, int emit)
{
    setVal(static_cast<double>(v), emit);
}

void SlideBar::setValByText(const QString& text, int emit)
{
    setVal(numberFromText(text), emit);
}

void SlideBar::setValByPercent(double p, int emit)
{
    double v;
    if (maximum_ > minimum_)
        v = minimum_ + p * (maximum_ - minimum_);
    else if (maximum_ == minimum_)
        v = 0.0;
    else
        v = maximum_ + (minimum_ - maximum_) * (1.0 - p);
    setVal(v, emit);
}

void SlideBar::setMin(double m)
{
    // An unchanged bound sends no signals. A new bound never moves value_, which can lie outside
    // until the next setVal.
    if (m == minimum_)
        return;
    minimum_ = m;
    Q_EMIT minChanged(m);
    Q_EMIT minChanged(intFromNumber(m));
    Q_EMIT minChanged(text_of(m));
    update();
}

void SlideBar::setMin(int m)
{
    setMin(static_cast<double>(m));
}

void SlideBar::setMinByText(const QString& text)
{
    setMin(numberFromText(text));
}

void SlideBar::setMax(double m)
{
    if (m == maximum_)
        return;
    maximum_ = m;
    Q_EMIT maxChanged(m);
    Q_EMIT maxChanged(intFromNumber(m));
    Q_EMIT maxChanged(text_of(m));
    update();
}

void SlideBar::setMax(int m)
{
    setMax(static_cast<double>(m));
}

void SlideBar::setMaxByText(const QString& text)
{
    setMax(numberFromText(text));
}

void SlideBar::setEnabled(bool on)
{
    enabled_ = on ? 1 : 0;
    update();
}

void SlideBar::move_to_pointer(int x, int emit)
{
    // A zero width counts as 1. A pointer past either end gives a fraction outside 0..1, and
    // setVal clamps it.
    double w = width() > 0 ? width() : 1;
    setValByPercent(x / w, emit);
}

void SlideBar::mousePressEvent(QMouseEvent* e)
{
    if (!enabled_)
        return;
    dragging_ = 1;
    move_to_pointer(static_cast<int>(e->position().x()), 0);
}

void SlideBar::mouseMoveEvent(QMouseEvent* e)
{
    if (!enabled_ || !dragging_)
        return;
    move_to_pointer(static_cast<int>(e->position().x()), 0);
}

void SlideBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (!enabled_)
        return;
    dragging_ = 0;
    // Release emits even without a press on the bar, since only the enabled flag is checked here.
    move_to_pointer(static_cast<int>(e->position().x()), 1);
}

namespace {

// The pixel column of a fraction of the width, kept inside the bar (a value
// the range no longer holds, after the range changed, is drawn at its end).
int column(double fraction, int w)
{
    double x = fraction * w;
    // Zero, a negative value or NaN all give column 0. Example: fraction 0.5 of 100 gives 50, and
    // 1.2 gives 100.
    if (!(x > 0))
        return 0;
    return x < w ? static_cast<int>(std::trunc(x)) : w;
}

} // namespace

void SlideBar::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    // At least 1 by 1, so a zero-sized widget still gets a valid pixmap.
    QPixmap pixmap(std::max(w, 1), std::max(h, 1));
    pixmap.fill(palette().color(QPalette::Base));
    QPainter p(&pixmap);
    const double span = maximum_ - minimum_;
    int from = 0;
    int to = 0;
    int zero_line = -1;
    if (span != 0.0) {
        // Example: min -10, max 10, value 5, width 200 gives l = 150 and the zero line at 100, so
        // columns 100 to 150 are filled.
        const int l = column((value_ - minimum_) / span, w);
        if (minimum_ < 0 && 0 < maximum_)
            zero_line = column(-minimum_ / span, w);
        else if (minimum_ > 0 && 0 > maximum_)
            zero_line = column(-maximum_ / (minimum_ - maximum_), w);
        if (zero_line >= 0) {
            from = std::min(zero_line, l);
            to = std::max(zero_line, l);
        } else if (minimum_ <= 0 && maximum_ <= 0) {
            from = l;
            to = w;
        } else {
            to = l;
        }
    }
    QColor fill = enabled_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid);
    if (to > from)
        p.fillRect(from, 0, to - from, h, fill);
    if (zero_line >= 0) {
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(zero_line, 0, zero_line, h - 1);
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(0, 0, w - 1, h - 1);
    p.end();
    QPainter screen(this);
    screen.drawPixmap(0, 0, pixmap);
}
