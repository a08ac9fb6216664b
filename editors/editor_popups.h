#pragma once
// The pop-up editors of curves and control points, as one group: while any
// of them is shown the main window's Undo is off (their edits are not one
// step of the model's history until they close), and before the model they
// edit is freed (New, Open, a dropped file, a deleted key) every one of
// them closes as with OK and lets go of what it holds in that model.
//
// A pop-up reports its show and hide here; an owner of pop-ups or of point
// sets over the model registers a release function for the life of the
// owner.
#include <functional>

class QWidget;

// The first shown pop-up switches Undo off, the last hidden one on again;
// reporting the same pop-up twice counts once.
void editorPopupShown(QWidget* popup);
void editorPopupHidden(QWidget* popup);
int editorPopupsShown();

// Holders of point sets over the model; the key is the holder itself.
void editorModelHolderAdd(const void* holder, std::function<void()> release);
void editorModelHolderRemove(const void* holder);

// Closes every shown pop-up as OK does (edits kept, component unlocked),
// then makes every holder drop its point sets. The program calls it before
// it frees the current model.
void closeEditorPopups();
