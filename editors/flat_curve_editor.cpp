/*
 * Draws and edits a 2D curve or one of four shape outlines held by point-set objects over the
 * model, and wraps that editor in a pop-up with a point-count field and OK / Cancel. Each bind
 * call drops the previous point set, creates one for the new target and records its kind. The kind
 * then decides how points map to pixels, how picks are measured, how a drag moves the selected
 * points and what is drawn. Mouse and key edits go through beginChange / endChange; a drag opens
 * the bracket on its first real move and closes it on release. The pop-up reports its show and
 * hide to the pop-up group and unlocks its component on OK, Cancel or a window-manager close.
 */
#include "editors/flat_curve_editor.h"

#include "editors/editor_hooks.h"
#include "editors/editor_popups.h"
#include "editors/number_editor.h"
#include "editors/number_text.h"
#include "facade/point_sets.h"
#include "report/report.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Pixel of a coordinate; far off-screen values are held, NaN is 0.
int trunc_px(double v)
{
    // v == v is false only for NaN. Clamping to ±1e6 keeps the cast to int defined for infinities
    // and huge coordinates.
    return v == v ? static_cast<int>(std::clamp(v, -1e6, 1e6)) : 0;
}

} // namespace

SVFlatCurveEditor::SVFlatCurveEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVDataEditor(parent, name, flags)
{
    // Every paint covers the whole area from its own pixmap.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

SVFlatCurveEditor::~SVFlatCurveEditor() = default;

void SVFlatCurveEditor::unbind()
{
    // Destroys the point-set objects the last bind created. Kind NONE then makes counts 0, moves
    // do nothing and painting shows only the ticks and the frame.
    curve_.reset();
    shape_.reset();
    kind_ = NONE;
    moved_ = false;
    dragging_ = false;
}

void SVFlatCurveEditor::bound(Kind kind)
{
    kind_ = kind;
    // Every successful bind tells listeners the curve changed and repaints; a null target stops
    // after unbind without either.
    Q_EMIT curveChanged();
    update();
}

void SVFlatCurveEditor::bindCurve(SD_FlatCurve* curve)
{
    unbind();
    if (!curve)
        return;
    curve_ = std::make_unique<svVecPointStruct>(curve, true);
    bound(CURVE);
}

void SVFlatCurveEditor::bindHornShape(SD_Horn* horn)
{
    unbind();
    if (!horn)
        return;
    shape_ = std::make_unique<svHornShapeKnotPointStruct>(horn);
    bound(HORN_SHAPE);
}

void SVFlatCurveEditor::bindLeafShape(SD_Leaf* leaf)
{
    unbind();
    if (!leaf)
        return;
    shape_ = std::make_unique<svLeafShapeKnotPointStruct>(leaf);
    bound(LEAF_SHAPE);
}

void SVFlatCurveEditor::bindRevoShape(SD_Revo* revo)
{
    unbind();
    if (!revo)
        return;
    shape_ = std::make_unique<svRevoShapeKnotPointStruct>(revo);
    bound(REVO_SHAPE);
}

void SVFlatCurveEditor::bindProfile(SD_Primitive* primitive, bool closed)
{
    // Set before unbind, which does not touch it, so the flag holds even when primitive is null.
    profile_closed_ = closed;
    unbind();
    if (!primitive)
        return;
    shape_ = std::make_unique<svProfilPointStruct>(primitive);
    bound(PROFILE);
}

void SVFlatCurveEditor::setZoom(float z)
{
    // Non-finite values are ignored; others are held to 0.01..100, the same range the zoom drag
    // keeps.
    if (std::isfinite(z))
        zoom_ = std::clamp(z, 0.01f, 100.0f);
}

float SVFlatCurveEditor::zoom() const
{
    // Curves always map one to one to the widget; zoom only scales shapes.
    return kind_ == CURVE ? 1.0f : zoom_;
}

int SVFlatCurveEditor::pointCount() const
{
    // A negative count from a point set reads as 0, so loops over points simply do nothing.
    if (curve_)
        return std::max(curve_->count(), 0);
    if (shape_)
        return std::max(shape_->count(), 0);
    return 0;
}

bool SVFlatCurveEditor::pointOf(int i, float* p) const
{
    // A point is three floats; curves use the first two and shapes use x with either y or z.
    const float* q = curve_ ? curve_->point(i) : shape_ ? shape_->point(i) : nullptr;
    if (!q)
        return false;
    std::copy(q, q + 3, p);
    return true;
}

bool SVFlatCurveEditor::isSelected(int i) const
{
    return curve_ ? curve_->isSelected(i) : shape_ && shape_->isSelected(i);
}

void SVFlatCurveEditor::setSelected(int i, bool on)
{
    if (curve_)
        curve_->setSelected(i, on);
    else if (shape_)
        shape_->setSelected(i, on);
}

void SVFlatCurveEditor::selectAll(bool on)
{
    if (curve_)
        curve_->setAll(on);
    else if (shape_)
        shape_->setAll(on);
}

bool SVFlatCurveEditor::anySelected() const
{
    for (int i = 0, n = pointCount(); i < n; ++i)
        if (isSelected(i))
            return true;
    return false;
}

QPointF SVFlatCurveEditor::image(const float* p, bool mirror) const
{
    // A curve maps 0..1 onto the widget with y up: p (0.25, 0.75) in 400x200 lands at (100, 50).
    // Shapes put the origin in the middle and half the width per unit divided by zoom. With zoom 1
    // and width 400, x 0.5 lands at 300, and its mirror 0.5 - z*x/2 lands at 100. Revo shapes take
    // z for height at one full height per unit: z 0.25 gives v 0.25, a quarter of the way down.
    const double w = width(), h = height();
    if (kind_ == CURVE)
        return {double(trunc_px(w * p[0])), double(trunc_px(h * (1.0 - p[1])))};
    const double z = zoom_;
    const double u = mirror ? 0.5 - z * p[0] / 2 : (z * p[0] + 1) / 2;
    const double v = kind_ == REVO_SHAPE ? 0.5 - z * p[2] : 1.0 - (z * p[1] + 1) / 2;
    return {double(trunc_px(w * u)), double(trunc_px(h * v))};
}

QPointF SVFlatCurveEditor::imageOf(int i) const
{
    float p[3];
    return pointOf(i, p) ? image(p, false) : QPointF();
}

int SVFlatCurveEditor::hit(float px, float py) const
{
    const int n = pointCount();
    // A leaf's last point is neither picked nor given a marker in paintEvent.
    const int last = kind_ == LEAF_SHAPE ? n - 1 : n;
    const float z = zoom_;
    int best = -1;
    float best_d = 0;
    for (int i = 0; i < last; ++i) {
        float p[3];
        if (!pointOf(i, p))
            continue;
        // Each case inverts image() for the click, so the distance is measured in the point's own
        // units. Example: a shape at zoom 1 clicked at px 0.75 gives 2*0.75-1 = 0.5, the x of a
        // point drawn three quarters across.
        float dx = 0, dy = 0;
        if (kind_ == CURVE) {
            dx = p[0] - px;
            dy = p[1] - (1 - py);
        } else if (kind_ == REVO_SHAPE) {
            dx = z * p[0] - (2 * px - 1);
            dy = z * p[2] - ((1 - py) - 0.5f);
        } else {
            dx = z * p[0] - (2 * px - 1);
            dy = z * p[1] - (2 * (1 - py) - 1);
        }
        const float d = std::sqrt(dx * dx + dy * dy);
        // The closest point inside pick_distance_ wins; on equal distances the lower index stays.
        if (d < pick_distance_ && (best < 0 || d < best_d)) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

// ---------------------------------------------------------------- mouse

void SVFlatCurveEditor::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    // The zoom drag in mouseMoveEvent also needs left_pressed_, so zooming works only while the
    // left button is held as well.
    if (e->button() == Qt::RightButton) {
        zooming_ = true;
        last_zoom_y_ = trunc_px(e->position().y());
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // Set before the checks below, so the zoom drag still works when points are not editable or
    // the widget has no size.
    left_pressed_ = true;
    if (!points_editable_ || width() <= 0 || height() <= 0)
        return;
    const float px = static_cast<float>(e->position().x() / width());
    const float py = static_cast<float>(e->position().y() / height());
    const int i = hit(px, py);
    // The drag's undo snapshot waits for its first move: a plain click
    // changes nothing and adds no step.
    moved_ = false;
    // Without Shift, clicking empty space or an unselected point clears the selection. Clicking an
    // already selected point keeps the group, so all of it is dragged.
    if (!shift_held_ && (i < 0 || !isSelected(i)))
        selectAll(false);
    if (i >= 0)
        setSelected(i, true);
    Q_EMIT selectionsChanged();
    update();
    dragging_ = true;
    last_x_ = px;
    last_y_ = py;
}

void SVFlatCurveEditor::moveSelected(float dx, float dy)
{
    switch (kind_) {
    case CURVE:
        // Horn and leaf shapes move only in x, and revo shapes move in x and z, matching what
        // image() draws. Shape x deltas are doubled because one shape unit spans half the widget.
        // Revo z is not doubled, since one unit spans the full height.
        curve_->moveSelected(dx, dy);
        break;
    case HORN_SHAPE:
    case LEAF_SHAPE:
        shape_->moveSelected(2 * dx, 0, 0);
        break;
    case REVO_SHAPE:
        shape_->moveSelected(2 * dx, 0, dy);
        break;
    case PROFILE:
        shape_->moveSelected(2 * dx, 2 * dy, 0);
        shape_->changed();
        break;
    case NONE:
        break;
    }
}

void SVFlatCurveEditor::mouseMoveEvent(QMouseEvent* e)
{
    if (!left_pressed_ || width() <= 0 || height() <= 0)
        return;
    if (zooming_ && isShape()) {
        const int y = trunc_px(e->position().y());
        // Dragging down by the whole height adds 1 to zoom; with height 400, moving 40 pixels down
        // adds 0.1.
        zoom_ = std::clamp(zoom_ + static_cast<float>(y - last_zoom_y_) / height(), 0.01f, 100.0f);
        last_zoom_y_ = y;
        update();
        return;
    }
    if (!points_editable_ || !dragging_)
        return;
    // Shapes draw their own side right of the centre line, so the cursor is held to that half;
    // curves may use the whole width.
    const float lo = isShape() ? 0.5f : 0.0f;
    const float px = std::clamp(static_cast<float>(e->position().x() / width()), lo, 1.0f);
    const float py = std::clamp(static_cast<float>(e->position().y() / height()), 0.0f, 1.0f);
    // Dividing by zoom turns the fraction of the widget into model units. dy is last minus current
    // because widget y grows downward while model y grows upward.
    const float dx = (px - last_x_) / zoom();
    const float dy = (last_y_ - py) / zoom();
    if (writeBack() && (dx != 0 || dy != 0) && anySelected()) {
        if (!moved_)
            beginChange();
        moveSelected(dx, dy);
        moved_ = true;
    }
    // The last position advances even when nothing moved, so deltas never pile up while writing is
    // off or nothing is selected.
    last_x_ = px;
    last_y_ = py;
    Q_EMIT curveChanged();
    update();
}

void SVFlatCurveEditor::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        zooming_ = false;
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    left_pressed_ = false;
    if (!points_editable_)
        return;
    // Closes the bracket only when the drag opened one.
    if (moved_)
        endChange();
    moved_ = false;
    dragging_ = false;
}

void SVFlatCurveEditor::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !points_editable_ || !insert_enabled_ || !writeBack() || kind_ == NONE)
        return;
    beginChange();
    // Only curves take an inserted point, at the click with y flipped as in image(); for other
    // kinds the bracket opens and closes around no write.
    if (curve_ && width() > 0 && height() > 0)
        curve_->insertPoint(static_cast<float>(e->position().x() / width()),
                            static_cast<float>(1.0 - e->position().y() / height()));
    endChange();
    Q_EMIT pointsChanged(pointCount());
    Q_EMIT curveChanged();
    update();
}

// ---------------------------------------------------------------- keys

void SVFlatCurveEditor::removeSelected()
{
    const int n = pointCount();
    // Runs from the second-to-last point down to index 1, so the first and last points always
    // stay. Going downward keeps the lower indices still to be checked valid after each removal.
    for (int i = n - 2; i >= 1; --i)
        if (curve_->isSelected(i))
            curve_->removePoint(i);
}

void SVFlatCurveEditor::keyPressEvent(QKeyEvent* e)
{
    if (!points_editable_ || kind_ == NONE) {
        e->ignore();
        return;
    }
    // Shift is tracked through key events because mousePressEvent reads shift_held_ instead of the
    // event's modifiers.
    if (e->key() == Qt::Key_Shift) {
        shift_held_ = true;
        e->accept();
        return;
    }
    // Only curves lose points here; for shapes the bracket opens and closes around no write.
    if ((e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) && delete_enabled_) {
        beginChange();
        if (curve_ && writeBack())
            removeSelected();
        endChange();
        Q_EMIT pointsChanged(pointCount());
        Q_EMIT curveChanged();
        update();
        e->accept();
        return;
    }
    e->ignore();
}

void SVFlatCurveEditor::keyReleaseEvent(QKeyEvent* e)
{
    if (points_editable_ && e->key() == Qt::Key_Shift) {
        shift_held_ = false;
        e->accept();
        return;
    }
    e->ignore();
}

// ---------------------------------------------------------------- slots

void SVFlatCurveEditor::setPointNum(double v)
{
    // Holds the count to 3..kMaxPoints: 2.0 becomes 3, and a request above kMaxPoints is reported
    // and cut to that limit.
    const int asked = std::max(intFromNumber(v), 3);
    const int n = std::min(asked, kMaxPoints);
    // Resampling to the same count would still move the points: leave them.
    if (kind_ == NONE || n == pointCount())
        return;
    if (asked > n)
        Report_err("ERROR: SVFlatCurveEditor::setPointNum: %d points asked, %d kept.\n", asked, n);
    beginChange();
    if (curve_)
        curve_->resize(n);
    else
        shape_->resize(n);
    endChange();
    Q_EMIT pointsChanged(v);
    Q_EMIT curveChanged();
    update();
}

void SVFlatCurveEditor::cancelChangesSinceEdit()
{
    // Nothing changed since the binding: no edit, so no undo step and no
    // change of the model to report.
    if ((curve_ && curve_->matchesBackup()) || (shape_ && shape_->matchesBackup()) || (!curve_ && !shape_))
        return;
    beginChange();
    if (curve_)
        curve_->revert();
    else if (shape_)
        shape_->revert();
    endChange();
    Q_EMIT curveChanged();
    update();
}

// ---------------------------------------------------------------- painting

void SVFlatCurveEditor::paintTicks(QPainter& p, const QColor& dark) const
{
    const int w = width(), h = height();
    // Ticks are an eighth of a unit apart at the current zoom and run from the centre out to each
    // edge. At zoom 1 k takes 0, 0.125, 0.25, 0.375 and 0.5, and indices 0 and 4 get double
    // length.
    const double step = zoom() * 0.125;
    const int len = trunc_px(w * 0.025);
    p.setPen(QPen(dark, 1));
    for (int run = 0; run < 2; ++run) {
        int index = 0;
        // Computing k from the index instead of adding step each time keeps rounding from piling
        // up over many ticks.
        for (double k = 0; k <= 0.5; k = ++index * step) {
            const int l = index % 4 == 0 ? 2 * len : len;
            if (run == 0) {
                // The first run marks the left edge at rows above and below the centre; the second
                // run marks the top edge at columns.
                for (int row : {trunc_px(h * (k + 0.5)), trunc_px(h * (0.5 - k))})
                    p.drawLine(0, row, l, row);
            } else {
                for (int col : {trunc_px(w * (k + 0.5)), trunc_px(w * (0.5 - k))})
                    p.drawLine(col, 0, col, l);
            }
        }
    }
}

void SVFlatCurveEditor::paintCurve(QPainter& p) const
{
    const int w = width(), h = height();
    const int n = pointCount();
    if (kind_ == CURVE) {
        QPolygon line;
        // At least one step, so t runs over 0..1 in steps + 1 samples placed as image() places
        // curve points.
        const int steps = std::max(resolution_, 1);
        for (int s = 0; s <= steps; ++s) {
            const double t = static_cast<double>(s) / steps;
            const float y = curve_->evaluate(static_cast<float>(t));
            const QPoint at(trunc_px(w * t), trunc_px(h * (1.0 - y)));
            if (bar_style_)
                p.drawRect(QRect(at, QPoint(at.x() + trunc_px(double(w) / steps + 1), h)));
            line << at;
        }
        p.drawPolyline(line);
        return;
    }
    QPolygonF right, mirror;
    float q[3];
    for (int i = 0; i < n; ++i)
        if (pointOf(i, q))
            right << image(q, false);
    if (kind_ == PROFILE) {
        // A closed profile repeats its first point to draw the closing side.
        if (profile_closed_ && !right.isEmpty())
            right << right.first();
        p.drawPolyline(right);
        return;
    }
    // The mirror runs back from the last point, or the second to last for a leaf. That way a
    // leaf's last point is drawn once, where the halves join in one polyline; the other shapes
    // draw their two halves apart.
    const int mirrored_from = kind_ == LEAF_SHAPE ? n - 2 : n - 1;
    for (int i = mirrored_from; i >= 0; --i)
        if (pointOf(i, q))
            mirror << image(q, true);
    if (kind_ == LEAF_SHAPE) {
        p.drawPolyline(right + mirror);
    } else {
        p.drawPolyline(right);
        p.drawPolyline(mirror);
    }
}

void SVFlatCurveEditor::paintEvent(QPaintEvent*)
{
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    QPixmap pixmap(w, h);
    pixmap.fill(palette().color(backgroundRole()));
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const QColor fore = palette().color(QPalette::WindowText);
    {
        QPainter p(&pixmap);
        if (kind_ != CURVE && kind_ != NONE) {
            p.setPen(QPen(dark, 1, Qt::DashLine));
            p.drawLine(1, h / 2, w - 1, h / 2);
            p.drawLine(w / 2, 1, w / 2, h - 1);
        }
        if (!bar_style_)
            paintTicks(p, dark);
        if (kind_ != NONE) {
            p.setPen(QPen(dark, 1));
            p.setBrush(dark);
            paintCurve(p);
        }
        if (points_editable_) {
            const int half = bar_style_ ? 2 : 3;
            const int n = pointCount();
            // Same range as hit(), so every marker drawn can also be picked.
            const int marked = kind_ == LEAF_SHAPE ? n - 1 : n;
            p.setPen(QPen(dark, 1));
            for (int i = 0; i < marked; ++i) {
                const QPointF at = imageOf(i);
                p.setBrush(isSelected(i) ? fore : light);
                p.drawRect(QRect(int(at.x()) - half, int(at.y()) - half, 2 * half, 2 * half));
            }
        }
        p.setPen(QPen(fore, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(0, 0, w - 1, h - 1);
    }
    QPainter(this).drawPixmap(0, 0, pixmap);
}

// ---------------------------------------------------------------- pop-up

SVFlatCurveEditorDelux::SVFlatCurveEditorDelux(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVDataEditor(parent, name, flags)
{
    QFont font(QStringLiteral("helvetica"), 7, QFont::Normal);
    setFont(font);
    setFixedSize(500, 300);
    editor_ = new SVFlatCurveEditor(this, "qSVFCE");
    editor_->setMinimumSize(450, 300);
    points_ = new SVNumberEditor(QString(), 6, this, "qPoints");
    points_->setFixedSize(350, 40);
    points_->setMin(1.0);
    points_->setMax(200.0);
    // A new count in the field resamples the edited point set through setPointNum.
    connect(points_, &SVNumberEditor::valChanged, this, &SVFlatCurveEditorDelux::setPointNum);

    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(10);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), box);
    cancel_->setObjectName(QStringLiteral("qPBCancel"));
    ok_ = new QPushButton(QStringLiteral("OK"), box);
    ok_->setObjectName(QStringLiteral("qPBOK"));
    for (QPushButton* b : {cancel_, ok_})
        b->setFixedSize(50, 20);
    for (int c = 0; c < 10; ++c)
        grid->setColumnStretch(c, 1);
    grid->addWidget(cancel_, 0, 8, Qt::AlignCenter);
    grid->addWidget(ok_, 0, 9, Qt::AlignCenter);
    connect(cancel_, &QPushButton::clicked, this, &SVFlatCurveEditorDelux::cancel);
    connect(ok_, &QPushButton::clicked, this, &SVFlatCurveEditorDelux::ok);

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("qLO"));
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    layout->addWidget(editor_, 36);
    layout->addWidget(points_, 36);
    layout->addWidget(box, 2);
    setMinimumSize(ok_->minimumWidth(), editor_->minimumHeight());
}

void SVFlatCurveEditorDelux::loadPoints(const char* label, int minimum)
{
    // The field's signals are blocked while it loads, so showing the current count does not reach
    // setPointNum and resample the points.
    const QSignalBlocker quiet(points_);
    points_->label()->setText(QString::fromUtf8(label));
    points_->setMin(static_cast<double>(minimum));
    points_->setVal(static_cast<double>(editor_->pointCount()));
}

void SVFlatCurveEditorDelux::bindCurve(SD_Struct* component, SD_FlatCurve* curve)
{
    // A null target leaves the previous binding and component as they were.
    if (!curve)
        return;
    component_ = component;
    editor_->bindCurve(curve);
    loadPoints("Points", 2);
}

void SVFlatCurveEditorDelux::bindHornShape(SD_Struct* component, SD_Horn* horn)
{
    if (!horn)
        return;
    component_ = component;
    editor_->bindHornShape(horn);
    editor_->setFixedSize(400, 400);
    loadPoints("Resolution", 3);
}

void SVFlatCurveEditorDelux::bindLeafShape(SD_Struct* component, SD_Leaf* leaf)
{
    if (!leaf)
        return;
    component_ = component;
    editor_->bindLeafShape(leaf);
    editor_->setFixedSize(400, 400);
    loadPoints("Resolution", 3);
}

void SVFlatCurveEditorDelux::bindRevoShape(SD_Struct* component, SD_Revo* revo)
{
    if (!revo)
        return;
    component_ = component;
    editor_->bindRevoShape(revo);
    editor_->setFixedSize(400, 400);
    loadPoints("Resolution", 3);
}

void SVFlatCurveEditorDelux::bindProfile(SD_Struct* component, SD_Primitive* primitive, bool closed)
{
    if (!primitive)
        return;
    component_ = component;
    editor_->bindProfile(primitive, closed);
    editor_->setFixedSize(400, 400);
    loadPoints("Points", 3);
}

SVFlatCurveEditorDelux::~SVFlatCurveEditorDelux()
{
    // Reports the pop-up hidden, so the group never counts a destroyed widget, and Undo comes back
    // when it was the last one.
    editorPopupHidden(this);
}

void SVFlatCurveEditorDelux::show()
{
    editorPopupShown(this);
    QWidget::show();
}

void SVFlatCurveEditorDelux::hide()
{
    editorPopupHidden(this);
    QWidget::hide();
}

void SVFlatCurveEditorDelux::setPointNum(double v)
{
    // Drops any fraction toward zero and shows the whole number without echoing back into this
    // slot.
    v = std::trunc(v);
    {
        const QSignalBlocker quiet(points_);
        points_->setVal(v);
    }
    editor_->setPointNum(v);
}

void SVFlatCurveEditorDelux::ok()
{
    // hide() then also reports the pop-up to the group.
    editorUnlock(component_);
    hide();
}

void SVFlatCurveEditorDelux::cancel()
{
    editorUnlock(component_);
    // Reverts everything changed since the binding; an unchanged point set adds no undo step.
    editor_->cancelChangesSinceEdit();
    hide();
}

void SVFlatCurveEditorDelux::closeEvent(QCloseEvent* e)
{
    // Closed by the window manager: the edits stay, as with OK.
    if (isVisible())
        ok();
    e->accept();
}
