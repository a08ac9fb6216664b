/*
 * Tracks which pop-up editors are shown and which owners hold point sets over the model, each in
 * its own function-local list. The first show switches the main window's Undo off and the hide
 * that empties the list switches it on again. closeEditorPopups closes every shown pop-up, then
 * runs every registered release function.
 */
#include "editors/editor_popups.h"

#include "editors/editor_hooks.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

std::vector<QWidget*>& shown()
{
    static std::vector<QWidget*> popups;
    return popups;
}

std::vector<std::pair<const void*, std::function<void()>>>& holders()
{
    static std::vector<std::pair<const void*, std::function<void()>>> list;
    return list;
}

} // namespace

void editorPopupShown(QWidget* popup)
{
    auto& list = shown();
    if (std::find(list.begin(), list.end(), popup) != list.end())
        return;
    list.push_back(popup);
    if (list.size() == 1)
        editorDisableUndo();
}

void editorPopupHidden(QWidget* popup)
{
    auto& list = shown();
    auto at = std::find(list.begin(), list.end(), popup);
    if (at == list.end())
        return;
    list.erase(at);
    if (list.empty())
        editorEnableUndo();
}

int editorPopupsShown()
{
    return static_cast<int>(shown().size());
}

void editorModelHolderAdd(const void* holder, std::function<void()> release)
{
    // Removing first keeps one entry per holder, so a second add replaces the release function
    // instead of adding a second one.
    editorModelHolderRemove(holder);
    holders().emplace_back(holder, std::move(release));
}

void editorModelHolderRemove(const void* holder)
{
    auto& list = holders();
    list.erase(std::remove_if(list.begin(), list.end(), [holder](const auto& h) { return h.first == holder; }),
               list.end());
}

void closeEditorPopups()
{
    // Closing may hide other pop-ups on the way: work on a guarded copy.
    std::vector<QPointer<QWidget>> open;
    for (QWidget* w : shown())
        open.emplace_back(w);
    for (const QPointer<QWidget>& w : open)
        if (w && w->isVisible())
            w->close();
    // Iterates a copy, so a release function that removes its own holder does not disturb the
    // loop.
    const auto list = holders();
    for (const auto& h : list)
        h.second();
}
