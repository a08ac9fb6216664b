/*
 * Shows the core's key sequence as a timeline and edits it with the mouse, the keyboard and a
 * context menu. AnimationTimeline paints a frame ruler with start, end and cursor markers in row 0
 * and the keys in row 1, always from svGlobal's sequence and the shared timeline range of
 * frame_time.h, into a fresh pixmap on each paint. A mouse press decides what is dragged, moves
 * preview the drag, and the release commits it to the core and emits frameChanged or keyChanged.
 * Key commands bracket their edits with the main window's prepare and notify calls.
 * AnimationSequences sets track check boxes beside the timeline in a scroll area, and
 * AnimationEditorWindow holds that list in a tab.
 */
#include "app/animation_editor_window.h"

#include "app/application_window.h"
#include "app/frame_time.h"
#include "editors/editor_popups.h"
#include "facade/sv_global.h"
#include "model/key.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The main window is absent only where a test shows the timeline alone.
void prepare_change(bool reselect)
{
    if (mainWindow)
        mainWindow->prepareModelChange(reselect);
}

void notify_change()
{
    if (mainWindow)
        mainWindow->notify(false);
}

// Marks the main window busy for the lifetime of the object, so every return from a key command
// after its construction ends the busy state.
struct Busy {
    Busy()
    {
        if (mainWindow)
            mainWindow->beginBusy();
    }
    ~Busy()
    {
        if (mainWindow)
            mainWindow->endBusy();
    }
};

// A key's time as the timeline shows it: snapped to its frame, not limited
// to the playback range.
float key_time(const svKey& key)
{
    float t = key.time();
    clampTime(t, false);
    return t;
}

// Snaps a frame with clampFrame's false flag, the rule used for every frame the timeline takes
// from a key or from the pointer.
int clamped_to_sequence(int frame)
{
    clampFrame(frame, false);
    return frame;
}

} // namespace

// ---------------------------------------------------------------- timeline

AnimationTimeline::AnimationTimeline(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // The picture is drawn whole into a pixmap and copied.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // The cursor starts at the core's frame; the wide range 0..100000 is cut down to the sequence
    // by the first paintEvent.
    cursor_frame_ = svGlobal::frame();
    std::fill(std::begin(track_enabled_), std::end(track_enabled_), true);
    setTimelineRange(0, 100000);

    // Menu entry order matters: entry 2 is Delete Key, which resetWidgets enables on its own
    // terms.
    menu_ = new QMenu(this);
    menu_items_[0] = menu_->addAction(QStringLiteral("New Key"), this, &AnimationTimeline::newKey);
    menu_items_[1] = menu_->addAction(QStringLiteral("Copy Key"), this, &AnimationTimeline::copyKey);
    menu_items_[2] = menu_->addAction(QStringLiteral("Delete Key"), this, &AnimationTimeline::deleteKey);
    menu_items_[3] = menu_->addAction(QStringLiteral("Store Camera At Key"), this, &AnimationTimeline::cameraKey);
    // Must follow the menu's creation, because resetWidgets uses menu_items_[2].
    resetWidgets();
}

int AnimationTimeline::timeX(float time) const
{
    // Maps a time in 0..1 onto pixel columns 0..width-1 by truncation: width 201 and time 0.5 give
    // column 100.
    return static_cast<int>(std::trunc(static_cast<float>(width() - 1) * time));
}

bool AnimationTimeline::isCurrentKey(const svKey& key) const
{
    // A null key never counts as current.
    return key && key == svGlobal::keySequence().currentKey();
}

void AnimationTimeline::setStartFrame(int frame)
{
    setTimelineRange(frame, timelineEndFrame());
    update();
}

void AnimationTimeline::setEndFrame(int frame)
{
    setTimelineRange(timelineStartFrame(), frame);
    update();
}

void AnimationTimeline::resetStartAndEndFrames()
{
    // Resets the shared range to the whole sequence without repainting: 120 frames give 0..119.
    setTimelineRange(0, sequenceFrames() - 1);
}

void AnimationTimeline::resetWidgets()
{
    cursor_frame_ = svGlobal::frame();
    // Deleting needs more than two keys: with three keys one may go, with two none.
    delete_allowed_ = svGlobal::keySequence().keyCount() > 2;
    // The menu entry also needs track 0 enabled, while deletingEnabled reports only the key count.
    menu_items_[2]->setEnabled(delete_allowed_ && track_enabled_[0]);
    Q_EMIT deletingEnabled(delete_allowed_);
    update();
}

void AnimationTimeline::newTrack()
{
    resetWidgets();
}

void AnimationTimeline::copyTrack()
{
    resetWidgets();
}

void AnimationTimeline::deleteTrack()
{
    resetWidgets();
}

void AnimationTimeline::useTrack(bool on, int track)
{
    if (track < 0 || track >= kTracks)
        return;
    track_enabled_[track] = on;
    // Every menu entry follows the last call, whichever track it names; resetWidgets then
    // reapplies the delete rule to entry 2.
    for (QAction* item : menu_items_)
        item->setEnabled(on);
    resetWidgets();
}

// Makes a key current in its sequence and in the core.
void AnimationTimeline::selectCurrent(const svKey& key)
{
    svGlobal::keySequence().selectKey(key);
    svGlobal::selectKey(key);
}

// The end of every key command: the change reported, the new key (if any)
// following the mouse until a release, the windows told.
void AnimationTimeline::keyEdited(bool follow, bool frameMoved)
{
    notify_change();
    // With follow set, key_dragged_ stays on, so pointer moves drag the new key until
    // mouseReleaseEvent commits its time.
    key_dragged_ = follow;
    resetWidgets();
    if (frameMoved)
        Q_EMIT frameChanged();
    Q_EMIT keyChanged();
}

void AnimationTimeline::newKey()
{
    if (!editable())
        return;
    Busy busy;
    prepare_change(false);
    // Inserts a key interpolated at the cursor frame's time; if no key is made, the selection
    // stays but the change is still reported.
    svKey key = svGlobal::keySequence().insertInterpolatedKey(frameToTime(cursor_frame_));
    if (key)
        selectCurrent(key);
    keyEdited(true, true);
}

void AnimationTimeline::copyKey()
{
    if (!editable())
        return;
    Busy busy;
    prepare_change(false);
    svKeySequence seq = svGlobal::keySequence();
    svKey current = seq.currentKey();
    // The copy lands 0.02 after the original: a key at 0.5 gives 0.52, while one at 0.99 would
    // give 1.01 and is put at 0.98.
    float t = current.time() + 0.02f;
    // A copy past the end would lie outside the animation.
    if (t > 1.0f)
        t = 0.98f;
    svKey copy = seq.copyKey(current);
    if (copy) {
        seq.setKeyTime(copy, t, true);
        selectCurrent(copy);
    }
    keyEdited(true, true);
}

void AnimationTimeline::deleteKey()
{
    if (!editable() || !delete_allowed_)
        return;
    // The pop-up editors may be editing the key's model.
    closeEditorPopups();
    Busy busy;
    prepare_change(false);
    svKeySequence seq = svGlobal::keySequence();
    const svKey current = seq.currentKey();
    // Removes the first key equal to the current one, then makes key 0 current, so the sequence is
    // left with a current key.
    for (int i = 0; i < seq.keyCount(); ++i)
        if (seq.keyAt(i) == current) {
            seq.removeKeyAt(i);
            break;
        }
    selectCurrent(seq.keyAt(0));
    // The deleted key's model may be the one the shown graph was built
    // from: rebuild before anything paints it.
    svGlobal::modelChanged();
    svGlobal::doWork();
    // No follow and no frameChanged: the frame stays where it was.
    keyEdited(false, false);
}

void AnimationTimeline::cameraKey()
{
    if (!editable())
        return;
    Busy busy;
    // prepare_change gets true here, where the other key commands pass false; no keyEdited
    // follows, so the timeline is neither repainted nor signalled.
    prepare_change(true);
    // The view's own camera goes into the key, not the animated one.
    const bool animating = svGlobal::animateCamera();
    svGlobal::setAnimating(false);
    svGlobal::cameraStore();
    svGlobal::setAnimating(animating);
    // The camera is saved with the model: an unsaved change, no undo step.
    if (mainWindow)
        mainWindow->markModified();
}

// ---------------------------------------------------------------- painting

void AnimationTimeline::paintLabel(QPainter& p, int x, int baseline, int frame)
{
    // The text is the frame followed by its time to two decimals in parentheses.
    const QString text = QString::asprintf("%d (%.2f)", frame, static_cast<double>(frameToTime(frame)));
    const int w = p.fontMetrics().horizontalAdvance(text);
    // Near the right edge the label moves to the left of x: with width 300, a label 60 wide and x
    // 250, 250 >= 240, so it starts at 180; otherwise it starts at x + 2.
    const int left = x >= width() - w ? x - 10 - w : x + 2;
    p.drawText(left, baseline, text);
}

// A marker is highlighted, and its arrow enabled, while it is dragged.
void AnimationTimeline::paintMarker(QPainter& p, int frame, bool dragged, Qt::ArrowType arrow, bool dotted)
{
    const QColor colour = palette().color(dragged ? QPalette::WindowText : QPalette::Dark);
    const int x = timeX(frameToTime(frame));
    // A 3 pixel line runs from just under the arrow to the bottom; the range markers are dotted
    // and the cursor is solid.
    p.setPen(QPen(colour, 3, dotted ? Qt::DotLine : Qt::SolidLine));
    p.drawLine(x, 6, x, height() - 1);
    QStyleOption arrow_option;
    arrow_option.initFrom(this);
    arrow_option.rect = QRect(x - 7, -1, 12, 10);
    arrow_option.state = QStyle::State_Sunken;
    if (dragged)
        arrow_option.state |= QStyle::State_Enabled;
    const QStyle::PrimitiveElement element = arrow == Qt::RightArrow  ? QStyle::PE_IndicatorArrowRight
                                             : arrow == Qt::LeftArrow ? QStyle::PE_IndicatorArrowLeft
                                                                      : QStyle::PE_IndicatorArrowDown;
    style()->drawPrimitive(element, &arrow_option, &p, this);
}

void AnimationTimeline::paintRuler(QPainter& p)
{
    const int w = width();
    // The ruler brightens while the pointer hovers over row 0.
    const QColor colour = palette().color(hover_row_ == 0 ? QPalette::WindowText : QPalette::Dark);
    p.setPen(QPen(colour, 1));
    p.drawLine(0, 12, w - 1, 12);
    // Many frames share a pixel column on long animations: draw each
    // column once, with the longest tick that falls on it.
    const int frames = sequenceFrames();
    std::vector<int> tick(static_cast<size_t>(std::max(w, 1)), 0);
    for (int i = 0; i < frames; ++i) {
        const int x = static_cast<int>(static_cast<float>(i) / static_cast<float>(frames - 1) * static_cast<float>(w - 1));
        // Ticks are 8 pixels every 25 frames, 4 every 5 and 2 otherwise: with 101 frames on a 201
        // pixel widget, frame i lands on column 2i, and column 50 carries frame 25's 8 pixel tick.
        const int length = i % 25 == 0 ? 8 : i % 5 == 0 ? 4 : 2;
        if (x >= 0 && x < w)
            tick[static_cast<size_t>(x)] = std::max(tick[static_cast<size_t>(x)], length);
    }
    // Ticks rise from the baseline at y 12 toward the top.
    for (int x = 0; x < w; ++x)
        if (tick[static_cast<size_t>(x)])
            p.drawLine(x, 12, x, 12 - tick[static_cast<size_t>(x)]);
}

void AnimationTimeline::paintKeys(QPainter& p)
{
    svKeySequence seq = svGlobal::keySequence();
    const svKey current = seq.currentKey();
    svKeyIterator keys(seq);
    for (svKey key = keys.first(); key; key = keys.next()) {
        const bool is_current = key == current;
        // Keys are placed by their snapped frame so they line up with the ruler and the cursor.
        const int frame = clamped_to_sequence(timeToFrame(key_time(key)));
        const int x = timeX(frameToTime(frame));
        // The current key is coloured only while track 0 is enabled; its arrow and label mark it
        // either way.
        const QColor colour = palette().color(track_enabled_[0] && is_current ? QPalette::WindowText : QPalette::Dark);
        p.setPen(QPen(colour, 1));
        p.setBrush(colour);
        // Each key is a 4 pixel bar from y 27 to 47, crossing the track line at y 37, with a down
        // arrow above it.
        p.drawRect(x - 2, 27, 4, 20);
        QStyleOption arrow_option;
        arrow_option.initFrom(this);
        arrow_option.rect = QRect(x - 7, 22, 12, 10);
        arrow_option.state = QStyle::State_Sunken;
        if (is_current)
            arrow_option.state |= QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow_option, &p, this);
        if (is_current) {
            p.setPen(colour);
            paintLabel(p, x, 51, frame);
        }
    }
    p.setBrush(Qt::NoBrush);
}

void AnimationTimeline::paintEvent(QPaintEvent*)
{
    // The range follows the sequence: a loaded file may have fewer frames.
    const int last = sequenceFrames() - 1;
    setTimelineRange(std::clamp(timelineStartFrame(), 0, last), std::clamp(timelineEndFrame(), 0, last));

    QPixmap picture(size());
    picture.fill(palette().color(QPalette::Window));
    QPainter p(&picture);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor fore = palette().color(QPalette::WindowText);

    // Drawing order sets the stacking: markers first, then the ruler, the track line and the keys
    // on top; the cursor label is always drawn, the range labels only while they are dragged.
    paintMarker(p, timelineStartFrame(), start_dragged_, Qt::RightArrow, true);
    if (start_dragged_) {
        p.setPen(fore);
        paintLabel(p, timeX(frameToTime(timelineStartFrame())), 26, timelineStartFrame());
    }
    paintMarker(p, timelineEndFrame(), end_dragged_, Qt::LeftArrow, true);
    if (end_dragged_) {
        p.setPen(fore);
        paintLabel(p, timeX(frameToTime(timelineEndFrame())), 26, timelineEndFrame());
    }
    paintMarker(p, cursor_frame_, cursor_dragged_, Qt::DownArrow, false);
    p.setPen(cursor_dragged_ ? fore : dark);
    paintLabel(p, timeX(frameToTime(cursor_frame_)), 26, cursor_frame_);

    paintRuler(p);
    // The track line brightens while hovered, but only if track 0 is enabled.
    p.setPen(QPen(hover_row_ == 1 && track_enabled_[0] ? fore : dark, 3));
    p.drawLine(0, 37, width() - 1, 37);
    paintKeys(p);
    p.end();

    QPainter widget(this);
    widget.drawPixmap(0, 0, picture);
}

// ------------------------------------------------------------------- mouse

// The key whose snapped time lies nearest the pointer within W / 100
// pixels (the later one on a tie), or -1.
int AnimationTimeline::keyIndexAt(int x) const
{
    const int w = width();
    svKeySequence seq = svGlobal::keySequence();
    int best = -1;
    // With width 500, a key counts as hit within 5 pixels.
    int best_distance = w / 100 + 1;
    for (int i = 0; i < seq.keyCount(); ++i) {
        const int kx = static_cast<int>(std::trunc(static_cast<float>(w) * key_time(seq.keyAt(i))));
        const int distance = std::abs(kx - x);
        if (distance <= w / 100 && distance <= best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

void AnimationTimeline::mousePressEvent(QMouseEvent* e)
{
    const int px = e->position().toPoint().x();
    const int py = e->position().toPoint().y();
    const int w = width();
    if (e->button() == Qt::LeftButton)
        pressed_ = true;
    // Row 0 is the ruler with its markers and row 1 the keys; a press in any other row hits
    // nothing but can still open the menu.
    const int row = py / kRowHeight;
    // Every press clears all drag flags, so at most one is set by what follows.
    cursor_dragged_ = start_dragged_ = end_dragged_ = key_dragged_ = false;
    // Any button on a key selects it, so the right button's menu below acts on that key.
    const int hit = row == 1 ? keyIndexAt(px) : -1;
    if (hit >= 0) {
        prepare_change(false);
        svGlobal::keySequence().selectKeyAt(hit);
        notify_change();
        key_dragged_ = true;
    } else if (e->button() == Qt::LeftButton && row == 0) {
        const int near = w / 100;
        // Within width/100 pixels the cursor wins, then the start marker, then the end marker; the
        // cursor test uses the core's time, not cursor_frame_.
        if (std::abs(timeX(svGlobal::time()) - px) <= near) {
            cursor_dragged_ = true;
            // The cursor jumps to the pressed frame at once, clamped with clampFrame's true flag.
            int frame = timeToFrame(static_cast<float>(px) / static_cast<float>(w));
            clampFrame(frame, true);
            cursor_frame_ = frame;
        } else if (std::abs(timeX(frameToTime(timelineStartFrame())) - px) <= near) {
            start_dragged_ = true;
        } else if (std::abs(timeX(frameToTime(timelineEndFrame())) - px) <= near) {
            end_dragged_ = true;
        }
    }
    if (e->button() == Qt::RightButton)
        menu_->popup(e->globalPosition().toPoint());
    update();
}

void AnimationTimeline::mouseMoveEvent(QMouseEvent* e)
{
    const int px = e->position().toPoint().x();
    const int py = e->position().toPoint().y();
    const bool dragging = cursor_dragged_ || start_dragged_ || end_dragged_ || key_dragged_;
    // With no button down, a move only records the hovered row for highlighting.
    if (!pressed_ && e->buttons() == Qt::NoButton) {
        hover_row_ = py / kRowHeight;
        update();
        return;
    }
    if (!dragging)
        return;
    // The pointer position becomes a time clamped to 0..1; the max guards a width of 1 or less
    // against division by zero.
    const float t = std::clamp(static_cast<float>(px) / static_cast<float>(std::max(width() - 1, 1)), 0.0f, 1.0f);
    const int last = sequenceFrames() - 1;
    if (key_dragged_) {
        // The drag writes the time straight into the key's data; the release sets it again through
        // setKeyTime after preparing the model change.
        if (SD_Key* key = svGlobal::keySequence().currentKey().pointer())
            key->time = t;
        cursor_frame_ = clamped_to_sequence(timeToFrame(t));
    } else if (cursor_dragged_) {
        cursor_frame_ = clamped_to_sequence(timeToFrame(t));
    } else if (start_dragged_) {
        int start = timeToFrame(t);
        // The start stays at least one frame before the end, and the end at least one after the
        // start, both within 0..last.
        if (start >= timelineEndFrame())
            start = timelineEndFrame() - 1;
        setTimelineRange(std::clamp(start, 0, last), timelineEndFrame());
    } else if (end_dragged_) {
        int end = timeToFrame(t);
        if (end <= timelineStartFrame())
            end = timelineStartFrame() + 1;
        setTimelineRange(timelineStartFrame(), std::clamp(end, 0, last));
    }
    update();
}

void AnimationTimeline::mouseReleaseEvent(QMouseEvent* e)
{
    pressed_ = false;
    float t = static_cast<float>(e->position().toPoint().x()) / static_cast<float>(std::max(width() - 1, 1));
    // The release time is snapped with clampTime's false flag before anything is committed.
    clampTime(t, false);
    if (cursor_dragged_) {
        cursor_dragged_ = false;
        cursor_frame_ = clamped_to_sequence(timeToFrame(t));
        // Only the release hands the cursor frame to the core; moves just repaint it.
        svGlobal::startPlayback();
        svGlobal::setFrame(cursor_frame_);
        Q_EMIT frameChanged();
    } else if (start_dragged_) {
        start_dragged_ = false;
        int start = timeToFrame(t);
        if (start >= timelineEndFrame())
            start = timelineEndFrame() - 1;
        // Unlike a move, the release sets the range without clamping to the sequence; the next
        // paintEvent does that.
        setTimelineRange(start, timelineEndFrame());
    } else if (end_dragged_) {
        end_dragged_ = false;
        int end = timeToFrame(t);
        if (end <= timelineStartFrame())
            end = timelineStartFrame() + 1;
        setTimelineRange(timelineStartFrame(), end);
    } else if (key_dragged_) {
        key_dragged_ = false;
        // The model change is prepared only now, after the drag has already written the key's
        // time.
        prepare_change(false);
        svKeySequence seq = svGlobal::keySequence();
        svKey key = seq.currentKey();
        seq.setKeyTime(key, t, true);
        cursor_frame_ = clamped_to_sequence(timeToFrame(t));
        selectCurrent(key);
        notify_change();
        Q_EMIT frameChanged();
        Q_EMIT keyChanged();
    }
    update();
}

void AnimationTimeline::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Sets pressed_ as a press does; a double click on row 0 adds nothing.
    pressed_ = true;
    const QPoint at = e->position().toPoint();
    if (at.y() / kRowHeight < 1)
        return;
    const float t = static_cast<float>(at.x()) / static_cast<float>(std::max(width() - 1, 1));
    // The cursor moves to the clicked frame first, since newKey inserts at cursor_frame_.
    cursor_frame_ = clamped_to_sequence(timeToFrame(t));
    newKey();
    resetWidgets();
}

// -------------------------------------------------------------------- keys

void AnimationTimeline::enterEvent(QEnterEvent*)
{
    // Taking focus on entry lets the key shortcuts work without a click.
    setFocus(Qt::MouseFocusReason);
}

void AnimationTimeline::leaveEvent(QEvent*)
{
    hover_row_ = -1;
    update();
}

void AnimationTimeline::keyPressEvent(QKeyEvent* e)
{
    // Control counts as held either from its own key press or from the event's modifiers.
    const bool control = control_held_ || (e->modifiers() & Qt::ControlModifier);
    switch (e->key()) {
    case Qt::Key_Control:
        control_held_ = true;
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        deleteKey();
        resetWidgets();
        break;
    case Qt::Key_Right:
        // The arrows only ask for a step; the core frame is set from cursor_frame_ when the key is
        // released.
        Q_EMIT stepForwardRequest();
        break;
    case Qt::Key_Left:
        Q_EMIT stepReverseRequest();
        break;
    case Qt::Key_C:
        // C and N without Control fall through to the base class like any other key.
        if (!control)
            return QWidget::keyPressEvent(e);
        copyKey();
        resetWidgets();
        break;
    case Qt::Key_N:
        if (!control)
            return QWidget::keyPressEvent(e);
        newKey();
        resetWidgets();
        break;
    default:
        return QWidget::keyPressEvent(e);
    }
    e->accept();
}

void AnimationTimeline::keyReleaseEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Control:
        control_held_ = false;
        break;
    case Qt::Key_Right:
    case Qt::Key_Left:
        svGlobal::startPlayback();
        svGlobal::setFrame(cursor_frame_);
        Q_EMIT frameChanged();
        break;
    default:
        return QWidget::keyReleaseEvent(e);
    }
    e->accept();
}

// ----------------------------------------------------------- sequence list

AnimationSequences::AnimationSequences(QWidget* parent, const char* name, Qt::WindowFlags)
    : QScrollArea(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    viewport()->setBackgroundRole(QPalette::Window);
    main_ = new QWidget();
    main_->setObjectName(QStringLiteral("qWMain"));
    selections_ = new QWidget(main_);
    selections_->setObjectName(QStringLiteral("qWSelections"));
    selections_->setFixedWidth(100);

    auto* heading = new QLabel(QStringLiteral("  edit    cam"), selections_);
    heading->setObjectName(QStringLiteral("qL"));
    heading->move(33, 0);

    buttons_ = new QButtonGroup(this);
    // Non-exclusive, so each box toggles on its own; ids encode 10 × track plus 0 for the edit box
    // or 1 for the camera box.
    buttons_->setExclusive(false);
    for (int i = 0; i < kTrackRows; ++i) {
        const int y = 20 + 20 * i;
        TrackRow& row = rows_[i];
        row.label = new QLabel(QStringLiteral("Track %1").arg(i), selections_);
        row.label->setObjectName(QStringLiteral("qLTrackX"));
        row.label->move(0, y);
        row.group = new QWidget(selections_);
        row.group->setObjectName(QStringLiteral("qBG"));
        row.group->setFixedSize(67, 20);
        row.group->move(33, y);
        auto* boxes = new QHBoxLayout(row.group);
        boxes->setContentsMargins(0, 0, 0, 0);
        row.edit = new QCheckBox(row.group);
        row.edit->setObjectName(QStringLiteral("qCBUsingTrackX"));
        row.edit->setChecked(true);
        row.edit->setToolTip(QStringLiteral("Enable this track."));
        row.camera = new QCheckBox(row.group);
        row.camera->setObjectName(QStringLiteral("qCBUsingTrackX"));
        row.camera->setChecked(false);
        row.camera->setToolTip(QStringLiteral("Camera this track."));
        boxes->addWidget(row.edit);
        boxes->addWidget(row.camera);
        buttons_->addButton(row.edit, 10 * i);
        buttons_->addButton(row.camera, 10 * i + 1);
        // Rows start hidden; relayout shows only row 0.
        row.label->hide();
        row.group->hide();
    }
    connect(buttons_, &QButtonGroup::idClicked, this, &AnimationSequences::handlePressID);

    timeline_ = new AnimationTimeline(main_, "qAnimationTimeline");
    auto* layout = new QHBoxLayout(main_);
    layout->setObjectName(QStringLiteral("qHBLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(selections_);
    layout->addWidget(timeline_, 1);
    setWidget(main_);
    // The scroll area does not size main_ itself; relayout does.
    setWidgetResizable(false);
    relayout();
}

QCheckBox* AnimationSequences::editBox(int track) const
{
    return track >= 0 && track < kTrackRows ? rows_[track].edit : nullptr;
}

QCheckBox* AnimationSequences::cameraBox(int track) const
{
    return track >= 0 && track < kTrackRows ? rows_[track].camera : nullptr;
}

void AnimationSequences::relayout()
{
    main_->hide();
    rows_[0].label->show();
    rows_[0].group->show();
    timeline_->resetWidgets();
    // main_ takes the viewport width less 10 pixels and at least 40 pixels of height.
    main_->resize(std::max(viewport()->width() - 10, 0), std::max(viewport()->height(), 40));
    main_->show();
}

// The list fills its own visible area, which is known only once the
// scroll area has placed its viewport.
void AnimationSequences::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    relayout();
}

void AnimationSequences::handlePressID(int id)
{
    // Decodes the id: 31 gives track 3 and the camera box, 30 its edit box; any other remainder
    // does nothing.
    const int track = id / 10;
    if (track < 0 || track >= kTrackRows)
        return;
    if (id % 10 == 0) {
        Q_EMIT usingTrack(rows_[track].edit->isChecked(), track);
    } else if (id % 10 == 1) {
        const bool on = rows_[track].camera->isChecked();
        // The core's animating flag is set here, and usingCamera then passes the same state on to
        // whatever is connected.
        svGlobal::setAnimating(on);
        Q_EMIT usingCamera(on, track);
    }
}

// ------------------------------------------------------------ editor window

AnimationEditorWindow::AnimationEditorWindow(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : DragWindow(QStringLiteral("Animation Editor"), parent, name, flags)
{
    tabs_ = new QTabWidget(content());
    tabs_->setObjectName(QStringLiteral("qTab"));
    tabs_->setContentsMargins(10, 10, 10, 10);
    sequences_ = new AnimationSequences(tabs_, "qAnimationSelector");
    tabs_->addTab(sequences_, QStringLiteral("&keyframe-sequences"));
    auto* layout = new QHBoxLayout(content());
    layout->setObjectName(QStringLiteral("qLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
}

AnimationTimeline* AnimationEditorWindow::timeline() const
{
    // The timeline is created and held by the sequence list.
    return sequences_->timeline();
}

void AnimationEditorWindow::resetWidgets()
{
    // Both a refresh and a resize come down to the list's relayout, which also resets the
    // timeline.
    sequences_->relayout();
}

void AnimationEditorWindow::resizeEvent(QResizeEvent* e)
{
    DragWindow::resizeEvent(e);
    resetWidgets();
}
