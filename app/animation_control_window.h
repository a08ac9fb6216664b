#pragma once
// AnimationControlWindow: the dock window "Animation Control", the
// playback engine of the interface. It holds the transport buttons, the
// key buttons (forwarded to the timeline through its signals), the fields
// of the current frame, the frame count and the time, and the loop mode.
//
// The core owns the current frame; this window reads it, moves it with
// svGlobal::setFrame and shows it. Its 33 ms timer runs from construction
// to the end and calls step(), which moves one frame while playing and
// returns at once while paused. Playback stays within the timeline's range
// (frameRange, app/frame_time.h).
//
// Play modes: 0 paused, 1 forward, 2 backwards, 3 and 4 one step forward or
// back (they last exactly one step). Loop modes: 0 "loop", 1 "swing",
// 2 "once". The per-track tables are written by the sequence list; an
// index outside 0..63 is ignored.
#include "app/drag_window.h"

class LineEdit;
class QComboBox;
class QPushButton;
class QTimer;

class AnimationControlWindow : public DragWindow {
    Q_OBJECT
public:
    static constexpr int kTracks = 64;

    AnimationControlWindow(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    int playMode() const { return play_mode_; }
    int loopMode() const { return loop_mode_; }
    bool trackEnabled(int track) const;
    bool trackCamera(int track) const;
    QTimer* timer() const { return timer_; }

public Q_SLOTS:
    void fastReverse();
    void reverse();
    void stepReverse();
    void pause();
    void stepForward();
    void forward();
    void fastForward();
    void setFrame(int frame);
    void setFrame(const QString& text);
    void setNumFrames(int count);
    void setNumFrames(const QString& text);
    void setTime(float time);
    void setTime(const QString& text);
    void setLoop(int mode);
    void step();
    void resetWidgets() override;
    void useCamera(bool on, int track);
    void useTrack(bool on, int track);
    void enableDelete(bool on);
    int getFrame() const;
    float getTime() const;

Q_SIGNALS:
    void frameChanged();
    void newKey();
    void copyKey();
    void deleteKey();
    void cameraKey();
    void newTrack();
    void copyTrack();
    void deleteTrack();
    void playing(bool on);

private:
    void play(int mode);
    void showFrame(int frame);

    int play_mode_ = 0;
    int loop_mode_ = 0;
    bool track_enabled_[kTracks] = {};
    bool track_camera_[kTracks] = {};
    LineEdit* time_ = nullptr;
    LineEdit* frame_ = nullptr;
    LineEdit* frame_count_ = nullptr;
    QComboBox* loop_ = nullptr;
    QPushButton* delete_ = nullptr;
    QTimer* timer_ = nullptr;
};
