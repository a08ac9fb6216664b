#pragma once
// svGlobal: the user interface's one door into the core. Static operations
// over the state record (generate/state.h) and a few values of its own:
// start-up, loading and saving animations, exports of the current frame,
// undo and redo over every key, frame and time, and doWork, the per-tick
// evaluation that the main window's 20 ms timer runs.
//
// Life: initialize once before any window; attachView when the model view
// window exists; nothing is torn down. Single-threaded; doWork is re-entered
// only through load, New and the frame setters, which call it directly.
//
// A preview key replaces the edited model in doWork: null shows the edited
// model, SV_PREVIEW_INTERPOLATED the current key sequence at the preview
// time, any other key that key (an owned copy, freed when cleared).
#include "facade/animation_handles.h"
#include "facade/view_handle.h"

#include <cstdio>

class QWidget;
struct SD_Key;
struct SD_Unit;

// The preview marker: the current sequence interpolated at the preview time.
SD_Key* const SV_PREVIEW_INTERPOLATED = reinterpret_cast<SD_Key*>(static_cast<intptr_t>(-1));


class svGlobal {
public:
    static bool initialize();
    static bool attachView(bool flag, QWidget* parent);
    static svView viewWidget();

    static void modelChanged();
    static bool needsUpdate();
    static void updateView();
    static void structureChanged();

    static bool loadQueue(const char* path);
    // Merges the keys of a file into the current key sequence. The file's
    // background colour comes along; the undo step on top keeps the colour
    // it replaced (undo gives it back, redo the file's). A failed read
    // changes nothing. With `step` the insertion is one undo step, made
    // only when the file was read: a failed read leaves Undo and Redo as
    // they were.
    static bool insertFile(const char* path, bool step = false);
    static bool saveQueue(const char* path);
    static bool saveModel(const char* path);
    static bool saveModelPart(const char* node, const char* path);
    static void newScene();

    static svQueue queue();
    static svUnit unit();
    static svEntity entity();
    static svKeySequence keySequence();
    static svKey key();
    static void selectUnit(svUnit unit);
    static void selectEntity(svEntity entity);
    static void selectKeySequence(svKeySequence seq);
    static void selectKey(svKey key);

    static void setFrameCount(int n);
    static void setGlobalResolution(float factor);
    static float globalResolution();
    static const float* background();
    static void setBackground(const float* rgb);

    // The core steps behind the model view window's camera buttons.
    static void cameraRecall();
    static void cameraStore();
    static void cameraReset();
    static void cameraFit();
    static void recallCameraIfAnimated();
    static void setAnimating(bool on);
    static bool animateCamera();

    static void polygonCounts(int* displayed, int* generated);
    static bool exportFrame(int code, const char* path, const char* ignored = nullptr);
    static bool exportModel(int code, FILE* file, FILE* second);
    static const char* exportMessage();
    // Faces the last export wrote; -1 when its writer does not count them.
    static long long exportFaceCount();
    static void flushTextures();
    static void setShowTextures(bool on);
    static void setViewMode(int mode);

    static int undoCount();
    static int redoCount();
    static void clearUndo();
    static bool remember();
    static void undo();
    static void redo();

    static bool doWork();
    static void startPlayback();
    static void stopPlayback();
    static void setFrame(int n);
    static void setTime(float t);
    static void nextFrame();
    // The frame the animation windows show, and its time.
    static int frame();
    static float time();
    static void previewKey(SD_Key* key);
    static void clearPreviewKey();
    static bool playing();
    static float previewTime();
};

// The sample of a unit shown at animation time t: its own time
// g = (t - start) / (end - start), 0 for an empty span; J = trunc((n - 0.5) g),
// at most n - 1. Only meaningful for n > 0.
int svQueueSampleIndex(float start, float end, float t, int n);
// Makes current the part of unit u that plays at animation time t: its
// first entity, that entity's sequence and the sequence's working scene
// (model and "Root"), the scene time within the unit and the nodes' sample.
// False, with nothing changed, when the unit is not Active, its span misses
// t or it has no working scene. *samples: the sequence's sample count (when
// asked); *unset: the sample that could not be set, else -1.
bool svQueueUnitEnter(SD_Unit* u, float t, int* samples, int* unset);
// The sample of the preview at time g: trunc((n - 1) g).
int svPreviewSampleIndex(float g, int n);

// Frame preparation of the open animation (the state's queue).
void queue_reinterpolate();
void queue_prepare_frames();
