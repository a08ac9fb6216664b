#pragma once
// The dock window "Animation Editor" (AnimationEditorWindow) with its one
// tab, the sequence list (AnimationSequences): a column of track rows (a
// name, an "edit" and a "cam" check box) beside the timeline
// (AnimationTimeline). Only track 0, the current key sequence, exists in
// practice, so the list shows one row.
//
// The timeline shows and edits the keys of the current key sequence along
// the frames of the animation: a frame ruler (row 0), the current-frame
// cursor, the start and end markers of the playback range (app/frame_time.h)
// and one bar per key (row 1). Rows are 25 pixels high. A time t in 0..1 is
// drawn at trunc((W - 1) t); a key is hit within W / 100 pixels of
// trunc(W t). A drag begins at a press and ends at the release; only the
// release of a key or cursor drag changes the model or the core's frame.
// Key edits go through the main window's prepareModelChange and notify:
// they take no undo snapshot but count as an unsaved change.
//
// The timeline takes the keyboard focus when the pointer enters it (Delete,
// the arrows, Control with C and N), without grabbing the keyboard.
#include "app/drag_window.h"

#include <QScrollArea>

class AnimationTimeline;
class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QTabWidget;
class svKey;

class AnimationTimeline : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTracks = 64;
    static constexpr int kRowHeight = 25;

    AnimationTimeline(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    void setStartFrame(int frame);
    void setEndFrame(int frame);
    bool isCurrentKey(const svKey& key) const;
    int cursorFrame() const { return cursor_frame_; }
    bool deleteAllowed() const { return delete_allowed_; }
    QMenu* menu() const { return menu_; }
    // The pixel column of a time, as drawn.
    int timeX(float time) const;

public Q_SLOTS:
    void newKey();
    void copyKey();
    void deleteKey();
    void cameraKey();
    void newTrack();
    void copyTrack();
    void deleteTrack();
    void resetWidgets();
    void useTrack(bool on, int track);
    void resetStartAndEndFrames();

Q_SIGNALS:
    void keyChanged();
    void frameChanged();
    void deletingEnabled(bool on);
    void stepForwardRequest();
    void stepReverseRequest();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool editable() const { return track_enabled_[0]; }
    void selectCurrent(const svKey& key);
    void keyEdited(bool follow, bool frameMoved);
    int keyIndexAt(int x) const;
    void paintMarker(QPainter& p, int frame, bool dragged, Qt::ArrowType arrow, bool dotted);
    void paintLabel(QPainter& p, int x, int baseline, int frame);
    void paintRuler(QPainter& p);
    void paintKeys(QPainter& p);

    bool pressed_ = false;
    bool control_held_ = false;
    bool cursor_dragged_ = false;
    bool start_dragged_ = false;
    bool end_dragged_ = false;
    bool key_dragged_ = false;
    int hover_row_ = -1;
    int cursor_frame_ = 0;
    bool track_enabled_[kTracks] = {};
    bool delete_allowed_ = false;
    QMenu* menu_ = nullptr;
    QAction* menu_items_[4] = {};
};

class AnimationSequences : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kTrackRows = 32;

    AnimationSequences(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    AnimationTimeline* timeline() const { return timeline_; }
    QCheckBox* editBox(int track) const;
    QCheckBox* cameraBox(int track) const;
    void relayout();

public Q_SLOTS:
    void handlePressID(int id);

Q_SIGNALS:
    void usingCamera(bool on, int track);
    void usingTrack(bool on, int track);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    struct TrackRow {
        QLabel* label = nullptr;
        QWidget* group = nullptr;
        QCheckBox* edit = nullptr;
        QCheckBox* camera = nullptr;
    };
    QWidget* main_ = nullptr;
    QWidget* selections_ = nullptr;
    AnimationTimeline* timeline_ = nullptr;
    QButtonGroup* buttons_ = nullptr;
    TrackRow rows_[kTrackRows];
};

class AnimationEditorWindow : public DragWindow {
    Q_OBJECT
public:
    AnimationEditorWindow(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    AnimationSequences* sequences() const { return sequences_; }
    AnimationTimeline* timeline() const;
    void resetWidgets() override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QTabWidget* tabs_ = nullptr;
    AnimationSequences* sequences_ = nullptr;
};
