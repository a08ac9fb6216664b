/*
 * Shows the core's displayed and generated polygon counts and edits its global resolution.
 * count_row builds each caption-and-count row, and the constructor adds the resolution editor and
 * starts a one-second timer. refresh pulls both counts from svGlobal into the labels; the timer,
 * showEvent and each resolution edit call it.
 */
#include "app/info_window.h"

#include "editors/number_editor.h"
#include "facade/sv_global.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

// One row: a caption and the count it names, side by side.
QLabel* count_row(QWidget* panel, QVBoxLayout* rows, const char* caption)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(50);
    auto* title = new QLabel(QString::fromLatin1(caption), panel);
    title->setObjectName(QStringLiteral("qL"));
    title->setFixedWidth(95);
    auto* count = new QLabel(QStringLiteral("0"), panel);
    count->setObjectName(QStringLiteral("qL"));
    row->addWidget(title, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(count, 1, Qt::AlignLeft | Qt::AlignVCenter);
    rows->addLayout(row);
    // The caller keeps only the count label, which refresh rewrites; the caption never changes.
    return count;
}

} // namespace

InfoWindow::InfoWindow(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    auto* rows = new QVBoxLayout(this);
    rows->setSpacing(10);
    rows->setContentsMargins(10, 10, 10, 10);
    setWindowTitle(QStringLiteral("Polygon Reduction"));
    setFixedSize(400, 100);
    displayed_ = count_row(this, rows, "Polys Displayed:");
    generated_ = count_row(this, rows, "Polys Generated:");
    auto* row = new QHBoxLayout();
    row->setSpacing(50);
    resolution_ = new SVNumberEditor(QStringLiteral("Global Resolution:"), 6, this);
    resolution_->setMin(0.0);
    resolution_->setMax(1.0);
    resolution_->setVal(static_cast<double>(svGlobal::globalResolution()));
    row->addWidget(resolution_);
    rows->addLayout(row);
    // Connected after the start value, which changes nothing in the model.
    connect(resolution_, &SVNumberEditor::valChanged, this,
            &InfoWindow::setGlobalResolution);
    // The timer runs for the widget's whole life; timerEvent skips the refresh while the panel is
    // hidden.
    timer_ = startTimer(1000);
}

void InfoWindow::refresh()
{
    int displayed = 0;
    int generated = 0;
    svGlobal::polygonCounts(&displayed, &generated);
    displayed_->setText(QString::number(displayed));
    generated_->setText(QString::number(generated));
    // Paints the new numbers at once rather than at the next turn of the event loop.
    repaint();
}

void InfoWindow::timerEvent(QTimerEvent* e)
{
    // Any other timer id passes without a refresh.
    if (e->timerId() == timer_ && isVisible())
        refresh();
}

void InfoWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    refresh();
}

void InfoWindow::setGlobalResolution(double value)
{
    svGlobal::setGlobalResolution(static_cast<float>(value));
    // The model is told it changed, then the counts are read again so the labels follow the new
    // resolution.
    svGlobal::modelChanged();
    refresh();
}
