/*
 * Builds the animation control panel and drives playback. The constructor lays out key buttons
 * that only re-emit the window's key signals, seven transport buttons with painted icons, and
 * fields for the frame, the frame count, the time and the loop mode, then starts a repeating timer
 * wired to step(). Transport slots set play_mode_ and then either move the core frame at once or
 * leave the move to the next timer tick. Every frame change goes through showFrame, which
 * refreshes the fields from the core and emits frameChanged so the timeline follows.
 */
#include "app/animation_control_window.h"

#include "app/application_window.h"
#include "app/frame_time.h"
#include "editors/line_edit.h"
#include "facade/sv_global.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Enumerator order matches the transport button table in the constructor, which picks each icon by
// casting its loop index to this type.
enum Transport { FAST_REVERSE, REVERSE, STEP_REVERSE, PAUSE, STEP_FORWARD, FORWARD, FAST_FORWARD };

// The transport symbols are drawn rather than shipped as image files.
QPixmap transport_icon(Transport kind)
{
    // Draws on a transparent 16 by 16 pixmap: a triangle for the direction, plus a 2 pixel bar for
    // the fast and step buttons, and two bars for pause.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    const QPolygon right({QPoint(5, 3), QPoint(12, 8), QPoint(5, 13)});
    const QPolygon left({QPoint(11, 3), QPoint(4, 8), QPoint(11, 13)});
    switch (kind) {
    case FAST_REVERSE:
        p.drawRect(2, 3, 2, 11);
        p.drawPolygon(left.translated(2, 0));
        break;
    case REVERSE:
        p.drawPolygon(left);
        break;
    case STEP_REVERSE:
        p.drawPolygon(left.translated(1, 0));
        p.drawRect(3, 3, 2, 11);
        break;
    case PAUSE:
        p.drawRect(4, 3, 3, 11);
        p.drawRect(9, 3, 3, 11);
        break;
    case STEP_FORWARD:
        p.drawPolygon(right.translated(-1, 0));
        p.drawRect(11, 3, 2, 11);
        break;
    case FORWARD:
        p.drawPolygon(right);
        break;
    case FAST_FORWARD:
        p.drawPolygon(right.translated(-2, 0));
        p.drawRect(12, 3, 2, 11);
        break;
    }
    return pixmap;
}

// Every button made here is 30 pixels wide so the grid columns line up; the object name and
// tooltip come from Latin-1 literals.
QPushButton* fixed_button(const QString& text, const char* name, const char* tip, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromLatin1(tip));
    b->setFixedWidth(30);
    return b;
}

QLabel* named_label(const char* text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

AnimationControlWindow::AnimationControlWindow(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : DragWindow(QStringLiteral("Animation Control"), parent, name, flags)
{
    // Every track starts enabled and without camera; each useCamera call also sets the core's
    // animating flag to false, so the camera starts unanimated.
    for (int i = 0; i < kTracks; ++i) {
        useTrack(true, i);
        useCamera(false, i);
    }
    QWidget* area = content();
    auto* grid = new QGridLayout(area);
    grid->setObjectName(QStringLiteral("qGLO"));
    grid->setContentsMargins(0, 0, 0, 0);

    grid->addWidget(named_label("Key:", "qLKey", area), 0, 0);
    struct KeyButton {
        const char* text;
        const char* name;
        const char* tip;
        void (AnimationControlWindow::*signal)();
    };
    const KeyButton keys[] = {
        {"New", "qPBNewKey", "Create new keyframe.", &AnimationControlWindow::newKey},
        {"Cpy", "qPBDuplicateKey", "Duplicate current keyframe.", &AnimationControlWindow::copyKey},
        {"Del", "qPBDeleteKey", "Delete current keyframe.", &AnimationControlWindow::deleteKey},
        {"Cam", "qPBCameraKey", "Save camera view in keyframe.", &AnimationControlWindow::cameraKey},
    };
    // The buttons re-emit the window's own signals rather than acting here; the third entry, Del,
    // is kept so enableDelete can switch it.
    for (int i = 0; i < 4; ++i) {
        QPushButton* b = fixed_button(QString::fromLatin1(keys[i].text), keys[i].name, keys[i].tip, area);
        connect(b, &QPushButton::clicked, this, keys[i].signal);
        grid->addWidget(b, 0, 1 + i);
        if (i == 2)
            delete_ = b;
    }

    struct TransportButton {
        const char* name;
        const char* tip;
        void (AnimationControlWindow::*slot)();
    };
    const TransportButton transport[] = {
        {"qPBFastReverse", "Rewind to beginning.", &AnimationControlWindow::fastReverse},
        {"qPBReverse", "Play backwards.", &AnimationControlWindow::reverse},
        {"qPBStepReverse", "Step reverse.", &AnimationControlWindow::stepReverse},
        {"qPBPause", "Pause.", &AnimationControlWindow::pause},
        {"qPBStepForward", "Step forward.", &AnimationControlWindow::stepForward},
        {"qPBForward", "Play.", &AnimationControlWindow::forward},
        {"qPBFastForward", "Fast forward to end.", &AnimationControlWindow::fastForward},
    };
    // Index i serves as both the table row and the Transport value, so the table and the enum must
    // keep the same order.
    for (int i = 0; i < 7; ++i) {
        QPushButton* b = fixed_button(QString(), transport[i].name, transport[i].tip, area);
        b->setIcon(QIcon(transport_icon(static_cast<Transport>(i))));
        connect(b, &QPushButton::clicked, this, transport[i].slot);
        grid->addWidget(b, 1, i);
    }

    grid->addWidget(named_label("Frm:", "qFrame", area), 2, 0);
    // The frame field is seeded from the core; the count and time fields stay empty until
    // resetWidgets below.
    frame_ = new LineEdit(QString::number(getFrame()), area, "qLEFrame");
    frame_->setToolTip(QStringLiteral("Current frame."));
    connect(frame_, &LineEdit::textReady, this, qOverload<const QString&>(&AnimationControlWindow::setFrame));
    grid->addWidget(frame_, 2, 1, 1, 2);
    grid->addWidget(named_label("Loop:", "qLoop", area), 2, 4);
    loop_ = new QComboBox(area);
    loop_->setObjectName(QStringLiteral("qCBLoop"));
    // Item order is the loop mode number: activated passes the index straight to setLoop, and
    // resetWidgets selects by loop_mode_.
    loop_->addItems({QStringLiteral("loop"), QStringLiteral("swing"), QStringLiteral("once")});
    loop_->setToolTip(QStringLiteral("Set looping mode."));
    connect(loop_, &QComboBox::activated, this, &AnimationControlWindow::setLoop);
    grid->addWidget(loop_, 2, 5, 1, 2, Qt::AlignRight);

    grid->addWidget(named_label("Frms:", "qNumFrames", area), 3, 0);
    frame_count_ = new LineEdit(area, "qLENumFrames");
    frame_count_->setToolTip(QStringLiteral("Set maximum number of frames."));
    connect(frame_count_, &LineEdit::textReady, this,
            qOverload<const QString&>(&AnimationControlWindow::setNumFrames));
    grid->addWidget(frame_count_, 3, 1, 1, 2);
    grid->addWidget(named_label("Time:", "qTime", area), 3, 4);
    time_ = new LineEdit(area, "qLETime");
    time_->setToolTip(QStringLiteral("Duration."));
    connect(time_, &LineEdit::textReady, this, qOverload<const QString&>(&AnimationControlWindow::setTime));
    grid->addWidget(time_, 3, 5, 1, 2);

    // Must come after every field exists, since resetWidgets writes to all four through their
    // pointers.
    resetWidgets();
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &AnimationControlWindow::step);
    // 33 ms gives about 30 ticks a second.
    timer_->start(33);
}

bool AnimationControlWindow::trackEnabled(int track) const
{
    // An out-of-range track reads as disabled rather than indexing past the table.
    return track >= 0 && track < kTracks && track_enabled_[track];
}

bool AnimationControlWindow::trackCamera(int track) const
{
    return track >= 0 && track < kTracks && track_camera_[track];
}

int AnimationControlWindow::getFrame() const
{
    return svGlobal::frame();
}

float AnimationControlWindow::getTime() const
{
    return frameToTime(getFrame());
}

// Moves the core to a frame and shows it; the timeline follows through
// frameChanged().
void AnimationControlWindow::showFrame(int frame)
{
    svGlobal::startPlayback();
    svGlobal::setFrame(frame);
    resetWidgets();
    Q_EMIT frameChanged();
}

void AnimationControlWindow::pause()
{
    // playing(false) is emitted only on a change from playing to paused, so repeated pauses stay
    // silent.
    if (play_mode_ == 0)
        return;
    play_mode_ = 0;
    Q_EMIT playing(false);
}

void AnimationControlWindow::play(int mode)
{
    // Pausing first means that switching straight from one direction to the other emits
    // playing(false) and then playing(true).
    pause();
    play_mode_ = mode;
    // Read before startPlayback, which forgets the shown frame.
    const int current = getFrame();
    svGlobal::startPlayback();
    svGlobal::setFrame(current);
    Q_EMIT playing(true);
}

void AnimationControlWindow::forward()
{
    play(1);
}

void AnimationControlWindow::reverse()
{
    play(2);
}

void AnimationControlWindow::stepForward()
{
    pause();
    // Mode 3 (and 4 below) is consumed by this immediate step, which resets play_mode_ to 0, so no
    // playing signal is sent.
    play_mode_ = 3;
    step();
}

void AnimationControlWindow::stepReverse()
{
    pause();
    play_mode_ = 4;
    step();
}

void AnimationControlWindow::fastReverse()
{
    pause();
    int low, high;
    // Rewind and fast forward jump to the ends of the timeline's range, not to the ends of the
    // sequence.
    frameRange(low, high);
    showFrame(low);
}

void AnimationControlWindow::fastForward()
{
    pause();
    int low, high;
    frameRange(low, high);
    showFrame(high);
}

void AnimationControlWindow::setFrame(int frame)
{
    // An unchanged frame means no clamp, no core update and no frameChanged.
    if (frame == getFrame())
        return;
    // After clamping, showFrame rewrites the field, so an entry out of range shows the frame
    // clampFrame settled on.
    clampFrame(frame, true);
    showFrame(frame);
}

void AnimationControlWindow::setFrame(const QString& text)
{
    bool ok = false;
    const int frame = text.trimmed().toInt(&ok, 10);
    // Text that is not a base-10 integer asks for frame 0.
    setFrame(ok ? frame : 0);
}

void AnimationControlWindow::setNumFrames(int count)
{
    // Counts below 3 become 3, so 1 gives 3; an unchanged count returns before any model change is
    // prepared.
    count = std::max(count, 3);
    if (count == svGlobal::keySequence().frames())
        return;
    // The core change is bracketed by the main window's prepare and notify calls when a main
    // window exists.
    if (mainWindow)
        mainWindow->prepareModelChange(true);
    svGlobal::setFrameCount(count);
    if (mainWindow)
        mainWindow->notify(true);
    // The timeline range is reset to the whole new sequence: a count of 50 gives frames 0 to 49.
    setTimelineRange(0, count - 1);
    resetWidgets();
    Q_EMIT frameChanged();
}

void AnimationControlWindow::setNumFrames(const QString& text)
{
    // The frame count is part of the model and takes no undo step: a text
    // that is no number changes nothing rather than cutting it to 3.
    bool ok = false;
    const int count = text.trimmed().toInt(&ok, 10);
    if (ok)
        setNumFrames(count);
    else
        resetWidgets();
}

void AnimationControlWindow::setTime(float time)
{
    // Times within 0.000001 of the current one count as unchanged.
    if (std::fabs(time - getTime()) <= 0.000001f)
        return;
    clampTime(time, true);
    const int frames = sequenceFrames();
    // Truncates frames × time and keeps the result inside the sequence: with 100 frames, 0.5 gives
    // 50, and 1.0 gives 100, which is clamped to 99.
    const int frame = std::clamp(static_cast<int>(std::trunc(static_cast<float>(frames) * time)), 0, frames - 1);
    showFrame(frame);
}

void AnimationControlWindow::setTime(const QString& text)
{
    // QString::toFloat yields 0 for text that is no number, so such text asks for time 0.
    setTime(text.trimmed().toFloat());
}

void AnimationControlWindow::setLoop(int mode)
{
    // A mode outside 0..2 leaves loop_mode_ alone; resetWidgets then puts the combo box back on
    // the mode in force.
    if (mode >= 0 && mode <= 2)
        loop_mode_ = mode;
    resetWidgets();
}

void AnimationControlWindow::step()
{
    int low, high;
    frameRange(low, high);
    if (play_mode_ == 0)
        return;
    // Modes 1 and 3 go forward, 2 and 4 backwards.
    const int direction = play_mode_ == 1 || play_mode_ == 3 ? 1 : -1;
    const bool single = play_mode_ >= 3;
    if (single)
        play_mode_ = 0;
    // Where play in this direction starts and where it ends.
    const int first = direction > 0 ? low : high;
    const int last = direction > 0 ? high : low;
    int frame = getFrame() + direction;
    // A frame before the start of play in this direction snaps to it: playing forward from 5 with
    // range 10..20 jumps to 10.
    if ((frame - first) * direction < 0)
        frame = first;
    // Passing the end, with range 10..20 and playing forward from 20: loop goes to 10, swing shows
    // 19 and turns play backwards, once shows 10 and pauses.
    if ((frame - last) * direction > 0) {
        if (loop_mode_ == 1) {
            frame = last - direction;
            // A single step at the end swings back one frame but stays paused.
            if (!single)
                play_mode_ = direction > 0 ? 2 : 1;
        } else {
            // "loop" starts again, "once" stops where it would start again.
            frame = first;
            if (loop_mode_ == 2)
                pause();
        }
    }
    // A range of one frame has nowhere to swing to.
    frame = std::clamp(frame, low, high);
    showFrame(frame);
}

void AnimationControlWindow::resetWidgets()
{
    // The time shows up to 6 significant digits; all three fields and the combo box are rewritten
    // from the core and loop_mode_.
    time_->setText(QString::number(getTime(), 'g', 6));
    frame_->setText(QString::number(getFrame()));
    frame_count_->setText(QString::number(svGlobal::keySequence().frames()));
    loop_->setCurrentIndex(loop_mode_);
}

void AnimationControlWindow::useCamera(bool on, int track)
{
    if (track < 0 || track >= kTracks)
        return;
    // Sets the core's animating flag whichever track is switched, so the latest call wins.
    svGlobal::setAnimating(on);
    track_camera_[track] = on;
}

void AnimationControlWindow::useTrack(bool on, int track)
{
    if (track < 0 || track >= kTracks)
        return;
    track_enabled_[track] = on;
}

void AnimationControlWindow::enableDelete(bool on)
{
    // repaint, rather than update, redraws the button at once.
    delete_->setEnabled(on);
    delete_->repaint();
}
