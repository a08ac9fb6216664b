#pragma once
// What the parameter editors need of the main window. The editors stand
// below the program's folder and cannot call the window; the window
// installs these hooks when it is built and removes them when it goes. A
// hook that is not set does nothing, so editors also work without a window
// (unbound controls, tests of one widget).
//
// The edit bracket (SVDataEditor::beginChange / endChange) runs
//   remember()  before an editor writes the model: stop playback, bring the
//               core to the current key and, unless edits are already
//               pending, take one undo snapshot of every key's model;
//   notify()    after the write: carry the selected component's settings
//               into the other keys and mark edits pending; the window's
//               500 ms tick turns pending edits into one change of the model
//               (rebuild, caption, hierarchy).
// A burst of edits inside one tick is therefore one undo step.
//
// The pop-up curve and control-point editors also use
//   prepareChange()   stop playback and bring the core to the current key
//                     before a pop-up binds to that key's model;
//   lock(c), unlock(c) mark the component open in a pop-up in the
//                     hierarchy, which then refuses to delete it;
//   disableUndo(), enableUndo() switch the window's own Undo and Redo off
//                     while a pop-up with its own undo is shown.
// The component pages also use
//   repaintHierarchy() draw the hierarchy again at once, after a rename
//                     that had to change the typed name;
//   statusMessage(t)  show a line in the window's status bar (an entry
//                     refused before it reached the model).
//
// Adding a hook: give EditorHooks one more member (a plain callable), a
// free function that calls it when set, and set it where the window
// installs the others (ApplicationWindow's constructor). Every hook keeps
// the rule "unset does nothing".
#include <functional>
#include <string>

struct SD_Struct;

struct EditorHooks {
    std::function<void()> remember;
    std::function<void()> notify;
    std::function<void()> prepareChange;
    std::function<void(SD_Struct*)> lock;
    std::function<void(SD_Struct*)> unlock;
    std::function<void()> disableUndo;
    std::function<void()> enableUndo;
    std::function<void()> repaintHierarchy;
    std::function<void(const std::string&)> statusMessage;
};

// The hooks in force; all unset at start.
const EditorHooks& editorHooks();
// Replaces every hook at once; EditorHooks{} removes them.
void installEditorHooks(EditorHooks hooks);

// Each calls its hook when it is set.
void editorRemember();
void editorNotify();
void editorPrepareChange();
void editorLock(SD_Struct* component);
void editorUnlock(SD_Struct* component);
void editorDisableUndo();
void editorEnableUndo();
void editorRepaintHierarchy();
void editorStatusMessage(const std::string& text);
