/*
 * Keeps one program-wide set of editor hooks and forwards each editor call to its hook, doing
 * nothing when that hook is empty. Every forwarder reads the same function-local instance, so an
 * installEditorHooks call takes effect for all later calls, wherever they come from.
 */
#include "editors/editor_hooks.h"

#include <utility>

namespace {

EditorHooks& hooks()
{
    // Built on first use, so hooks can be read or installed even from other static initialisers.
    static EditorHooks installed;
    return installed;
}

} // namespace

const EditorHooks& editorHooks()
{
    return hooks();
}

void installEditorHooks(EditorHooks given)
{
    hooks() = std::move(given);
}

void editorRemember()
{
    if (hooks().remember)
        hooks().remember();
}

void editorNotify()
{
    if (hooks().notify)
        hooks().notify();
}

void editorPrepareChange()
{
    if (hooks().prepareChange)
        hooks().prepareChange();
}

void editorLock(SD_Struct* component)
{
    if (hooks().lock)
        hooks().lock(component);
}

void editorUnlock(SD_Struct* component)
{
    if (hooks().unlock)
        hooks().unlock(component);
}

void editorDisableUndo()
{
    if (hooks().disableUndo)
        hooks().disableUndo();
}

void editorEnableUndo()
{
    if (hooks().enableUndo)
        hooks().enableUndo();
}

void editorRepaintHierarchy()
{
    if (hooks().repaintHierarchy)
        hooks().repaintHierarchy();
}

void editorStatusMessage(const std::string& text)
{
    if (hooks().statusMessage)
        hooks().statusMessage(text);
}
