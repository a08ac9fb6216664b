/*
 * Keeps one node pointer and shows it by raising a page of the stack. edit() stores a new node and
 * calls resetWidgets(), which maps the node to a kind index with pageIndex(). It then either
 * raises the empty page, made on first need, or makes, binds and raises the kind's page. Pages sit
 * in pages_ by kind and in the stack under their id, and ids_ ties each id to its stack index, so
 * raisePage() and raisedId() can go either way. The main window's busy state brackets every reset.
 */
#include "app/parameter_editor_window.h"

#include "app/application_window.h"
#include "editors/data_editor.h"
#include "editors/gui_helpers.h"
#include "editors/kind_editors.h"
#include "report/report.h"

#include <QStackedWidget>
#include <QVBoxLayout>

ParameterEditorWindow::ParameterEditorWindow(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : DragWindow(QStringLiteral("Parameter Editor"), parent, name, flags)
{
    // No margins and no spacing, so the stack fills the whole content area.
    layout_ = new QVBoxLayout(content());
    layout_->setObjectName(QStringLiteral("qGridLO"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    stack_ = new QStackedWidget(content());
    stack_->setObjectName(QStringLiteral("qWS"));
    layout_->addWidget(stack_);
}

SVComponentEditor* ParameterEditorWindow::page(int kind) const
{
    // Bounds-checked, so any int may be asked; kEmptyPage and out-of-range kinds give null.
    return kind >= 0 && kind < kPageCount ? pages_[kind] : nullptr;
}

int ParameterEditorWindow::raisedId() const
{
    // Maps the stack index back to its id by a scan. Before anything is added, currentIndex() is
    // -1, which no entry holds, so the answer is kEmptyPage.
    const int index = stack_->currentIndex();
    for (const auto& [id, at] : ids_)
        if (at == index)
            return id;
    return kEmptyPage;
}

int ParameterEditorWindow::pageIndex(const SD_Struct* node)
{
    const int kind = node ? componentKindIndex(node) : kEmptyPage;
    // World, Functional FFD, Instance and Prune have no page.
    if (kind >= COMP_WORLD && kind != COMP_CAMERA)
        return kEmptyPage;
    return kind;
}

SVComponentEditor* ParameterEditorWindow::createPage(int kind)
{
    switch (kind) {
    case COMP_SIMPLE:
        return new SVSimpleComponentEditor(nullptr, "qSimpleComponentEditor");
    case COMP_HORN:
        return new SVHornComponentEditor(nullptr, "qHornComponentEditor");
    case COMP_TREE:
        return new SVTreeComponentEditor(nullptr, "qTreeComponentEditor");
    case COMP_LEAF:
        return new SVLeafComponentEditor(nullptr, "qLeafComponentEditor");
    case COMP_REVO:
        return new SVRevoComponentEditor(nullptr, "qRevoComponentEditor");
    case COMP_HYDRA:
        return new SVHydraComponentEditor(nullptr, "qHydraComponentEditor");
    case COMP_PHIBALL:
        return new SVPhiBallComponentEditor(nullptr, "qPhiBallComponentEditor");
    case COMP_WREATH:
        return new SVWreathComponentEditor(nullptr, "qWreathComponentEditor");
    case COMP_ATTRACTOR:
        return new SVAttractorComponentEditor(nullptr, "qAttractorComponentEditor");
    case COMP_PATCH:
        return new SVPatchComponentEditor(nullptr, "qPatchComponentEditor");
    case COMP_CAMERA:
        return new SVCameraComponentEditor(nullptr, "qCameraComponentEditor");
    default:
        return nullptr;
    }
}

void ParameterEditorWindow::addToStack(QWidget* page, int id)
{
    // addWidget returns the page's stack index and reparents the page to the stack, which then
    // owns the pages createPage() made without a parent.
    ids_[id] = stack_->addWidget(page);
}

void ParameterEditorWindow::raisePage(int id)
{
    auto at = ids_.find(id);
    // An id never added is ignored, and the page on top stays.
    if (at != ids_.end())
        stack_->setCurrentIndex(at->second);
}

void ParameterEditorWindow::edit(SD_Struct* node)
{
    if (node == node_)
        return;
    node_ = node;
    resetWidgets();
}

void ParameterEditorWindow::showEmptyPage()
{
    if (!empty_) {
        empty_ = new QWidget();
        empty_->setObjectName(QStringLiteral("qEmptyPage"));
        addToStack(empty_, kEmptyPage);
    }
    raisePage(kEmptyPage);
}

bool ParameterEditorWindow::showKindPage(int index)
{
    // index must lie in 0..kPageCount-1, as pageIndex() gives it. When createPage() returns null
    // nothing is stored, so the next reset of that kind tries again and shows the wait message
    // again.
    if (!pages_[index]) {
        if (mainWindow)
            mainWindow->statusMessage(QStringLiteral("Please wait, creating editor."));
        pages_[index] = createPage(index);
        if (pages_[index])
            addToStack(pages_[index], index);
    }
    if (!pages_[index]) {
        Report_err("ERROR: ParameterEditorWindow::resetWidgets(), no svcomponenteditor exists for SD_Struct type %d\n",
                   index);
        return false;
    }
    // Loading the node's values into the widgets is no edit. The page is
    // bound anew every time, also to the node it shows.
    SVDataEditor_disableNotify();
    pages_[index]->edit(node_);
    SVDataEditor_enableNotify();
    raisePage(index);
    return true;
}

void ParameterEditorWindow::resetWidgets()
{
    const int index = pageIndex(node_);
    if (mainWindow)
        mainWindow->beginBusy();
    // Neither branch returns early, so endBusy() always follows beginBusy(). A kind without a page
    // class leaves the previous page raised.
    if (index == kEmptyPage)
        showEmptyPage();
    else
        showKindPage(index);
    // A paint request, not a paint: the hierarchy opens its root while it
    // paints itself after a load.
    update();
    if (mainWindow)
        mainWindow->endBusy();
}
