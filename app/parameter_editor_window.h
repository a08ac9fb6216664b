#pragma once
// ParameterEditorWindow: the "Parameter Editor" dock window. It shows the
// component editor page of the kind of the component opened in the
// hierarchy, bound to that component.
//
// Pages are made the first time a component of their kind is shown and are
// kept for the window's life, one per kind, in the widget stack "qWS"
// under the kind index; the empty page (no component, or a kind that has
// no page: World, Functional FFD, Instance, Prune, MetaMesh, Leaf_Heart,
// Import, Script) stands under -1.
//
// edit() with the component already shown does nothing, so every path that
// frees the model (New, Open, a dropped file, Undo, Redo) first shows no
// component (edit with null) or opens a component again through the
// hierarchy; resetWidgets() always binds anew. Binding runs with the data
// editors' notify switch off: showing a component adds no undo step.
#include "app/drag_window.h"

#include <map>

class QStackedWidget;
class QVBoxLayout;
class SVComponentEditor;
struct SD_Struct;

class ParameterEditorWindow : public DragWindow {
    Q_OBJECT
public:
    // Stack id of the empty page.
    static constexpr int kEmptyPage = -1;
    static constexpr int kPageCount = 15;

    explicit ParameterEditorWindow(QWidget* parent = nullptr, const char* name = nullptr,
                                   Qt::WindowFlags flags = {});

    SD_Struct* currentNode() const { return node_; }
    // The page of a kind index, null until it is first needed.
    SVComponentEditor* page(int kind) const;
    QWidget* emptyPage() const { return empty_; }
    QStackedWidget* stack() const { return stack_; }
    // The stack id of the page on top; kEmptyPage also when nothing is
    // raised yet.
    int raisedId() const;

public Q_SLOTS:
    void edit(SD_Struct* node);
    void resetWidgets() override;

private:
    // The kind index whose page shows the node; kEmptyPage for kinds
    // without one.
    static int pageIndex(const SD_Struct* node);
    void showEmptyPage();
    // Makes the kind's page when it is missing and binds it to the node;
    // false (and a message) when the kind has no page class.
    bool showKindPage(int index);
    void addToStack(QWidget* page, int id);
    void raisePage(int id);
    // The page class of a kind, built with its object name; null for kinds
    // without a page.
    static SVComponentEditor* createPage(int kind);

    SD_Struct* node_ = nullptr;
    SVComponentEditor* pages_[kPageCount] = {};
    QWidget* empty_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    // Stack id to the widget's index in the stack.
    std::map<int, int> ids_;
};
