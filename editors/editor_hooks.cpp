#include "editors/editor_hooks.h"

#include <utility>

namespace {

EditorHooks& hooks()
{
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

void editorRepaintHierarchy()
{
    if (hooks().repaintHierarchy)
        hooks().repaintHierarchy();
}
