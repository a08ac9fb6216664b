#pragma once
// The component hierarchy of the current key's model as a tree of icons on
// a 64 x 64 grid, and the place where the user edits the hierarchy: a click
// selects and opens a component, dragging one onto another reparents it
// (with Shift held it gains a further parent), releasing it on empty space
// unlinks it, dropped palette entries create components or set primitives,
// a dropped model file is opened, and the slots behind the hierarchy
// window's buttons, the Edit menu and the keys copy, group, hide and delete
// components and change links.
//
// The picture is derived from the model on every paint; between paints the
// viewer keeps only the grid of the last layout. The grid's tree nodes and
// the selection hold component pointers into the current key's model: the
// main window drops them (clearGrid(true)) before a model is replaced, and
// reselect() finds the selected component again by name after undo and
// redo. Every edit is bracketed by the main window's remember() and
// notify(); refusals go through errorBox.
//
// Geometry: cell (column c, row r) has its icon's top-left corner at
// (10 + 57 c, 10 + 57 r); a row is one level of the hierarchy. A point hits
// a cell's icon in the lower right 22/57 of the cell; the 35 pixels above a
// row's icons are the band where the links into that row end. Nothing is
// placed, drawn or hit outside the grid; links that form a cycle are drawn
// once and not followed.
#include "editors/plist.h"
#include "model/node.h"

#include <QWidget>

#include <string>
#include <vector>

class PTree;
class QPainter;

class HierarchyViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGridSize = 64;
    static constexpr int kPitch = 57;
    static constexpr int kOffset = 10;

    // What a point of the grid names: a component's icon, or the link into a
    // component (the band above its row), or nothing (column and row -1).
    // What a request to delete the selected component came to: removed, or
    // why nothing was.
    enum class Removal { Removed, NoSelection, Camera, Locked, Shared };

    struct CellHit {
        int column = -1;
        int row = -1;
        float fu = 0.0f;
        float fv = 0.0f;
        SD_Struct* component = nullptr;
        SD_Struct* linkChild = nullptr;
    };

    explicit HierarchyViewer(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    ~HierarchyViewer() override;

    // While off, the tree still paints but ignores mouse, keys and drops.
    // (It does not disable the widget, so scrolling and painting go on.)
    void setEnabled(bool on) { interactive_ = on; }
    bool interactive() const { return interactive_; }

    SD_Struct* currentComponent() const { return selection_.component; }
    SD_Struct* currentLink() const;
    int linkKind() const { return link_kind_; }
    bool isReferenceLink() const;
    const std::string& rootName() const { return root_name_; }
    const std::string& selectedName() const { return selected_name_; }
    int showMode() const { return show_mode_; }
    const CellHit& selection() const { return selection_; }
    const CellHit& target() const { return target_; }

    void selectByName(const char* name);
    void reselect();
    // Drops the grid's tree nodes; with resetSelection also the selection
    // and the target (before the model they point into goes).
    void clearGrid(bool resetSelection);
    void lockComponent(SD_Struct* s);
    void unlockComponent(SD_Struct* s);
    bool isLocked(SD_Struct* s) const;
    void targetByName(const char* name);

    // The node in a grid cell after the last layout; null outside the grid.
    const PTree* cellAt(int column, int row) const;
    // The component of the first occupied cell in the row above at this
    // column or to its left: the parent of what lies at (column, row).
    SD_Struct* parentAt(int column, int row) const;
    // Rebuilds the grid from the current key's model (every paint does).
    void rebuildTree();
    // Where the icon of a cell starts, in the widget.
    static QPoint cellTopLeft(int column, int row);

public Q_SLOTS:
    // These edits tell whether they changed the model (false: refused, the
    // reason told in a box, or nothing to do).
    bool addUnderSelectedComponent(int kind);
    Removal removeSelectedComponent();
    bool hideSelectedComponent();
    bool copySelectedComponent();
    bool copyAllSelectedComponent();
    bool groupSelectedComponent();
    bool setPrimitiveTypeOnSelectedComponent(int type);
    bool referenceLink(bool on);
    void setLinkTypeFromInterface(int index);
    // The kind new links take, and the selected link's when its parent
    // can take it; false when the parent cannot, the link left as it was.
    bool setLinkTypeDirect(int kind);
    void setLinkRecursion(const QString& text);
    void setShowMode(int mode);
    void resetWidgets();
    // Lays the grid out again after a change of the model, before anything
    // can hit what the change freed: a paint can come late (the window
    // composes with the model view's texture), and clicks aim at the model
    // now shown.
    void relayout();

Q_SIGNALS:
    void selectedComponent(SD_Struct_ptr component);
    void selectedLink(SD_Struct_ptr child, int kind);
    void openedComponent(SD_Struct_ptr component);
    void scrollRequest(int dx, int dy);
    // An area of the viewer the user is to see (a component just made).
    void showRequest(const QRect& area);
    void aComponentChanged();
    void aLinkChanged();
    void rightClick(const QPoint& global);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // One cell of the grid: the node and how many of its children were laid
    // out in the row below (fewer than it has where a link closes a cycle,
    // the node is a group or the grid ends).
    struct Cell {
        PTree* node = nullptr;
        int placedChildren = 0;
        int lastChild = 0; // the column of the last of them
    };

    void layoutTree(PTree* node, int column, int row, bool place, std::vector<const PTree*>& path);
    void placeNode(PTree* node, int column, int row);
    void drawTree(QPainter& p, const QRect& area);
    void drawCell(QPainter& p, int column, int row, SD_Struct* s);
    void drawLinks(QPainter& p, int column, int row, SD_Struct* c);
    // repaint, or update while a paint runs (the first paint's selection).
    void refresh();
    void modelEdited();
    void hitTest(const QPoint& at);
    void setTarget(int column, int row, float fu, float fv);
    void takeTarget();
    void commitSelection();
    void clearSelection();
    void reparent(SD_Struct* s, SD_Struct* t);
    void unlinkFromParent(SD_Struct* s);
    bool copySelected(bool withSubtree);
    void dropComponent(int kind);
    void dropPrimitive(int type);
    void autoScroll(const QPoint& at);
    bool findLink(const char* parent, const char* child, int* kind) const;
    // The kind of the parent's first link to the child.
    static bool linkOf(SD_Struct* parent, const char* child, int* kind);
    bool linkSelected() const;
    SD_Struct* selectedLinkParent() const;
    bool insideGrid(int column, int row) const;
    // Asks the window to scroll the selected component's cell into view.
    void showSelected();
    // The viewer takes the size of the tree just laid out (at least the
    // scroll area's view), so that the cells it placed can be scrolled to.
    void fitToTree();
    static bool named(const SD_Struct* s);
    static bool isCamera(const SD_Struct* s);
    // The main window's undo bracket (absent where a test shows the viewer
    // alone).
    static void rememberEdit();
    static void notifyEdit();
    Cell& cell(int column, int row) { return cells_[column * kGridSize + row]; }
    const Cell& cell(int column, int row) const { return cells_[column * kGridSize + row]; }

    bool pending_root_select_ = true;
    bool painting_ = false;
    bool interactive_ = true;
    std::string root_name_;
    std::vector<Cell> cells_;
    // Per row, one past its rightmost occupied column (0 when empty).
    int row_end_[kGridSize] = {};
    // Every node of the last layout, each once (a shared component's node
    // sits in several cells).
    std::vector<PTree*> nodes_;
    CellHit selection_;
    CellHit target_;
    int link_kind_ = 1;
    int show_mode_ = 0;
    bool control_held_ = false;
    bool shift_held_ = false;
    bool mouse_pressed_ = false;
    std::string selected_name_;
    PList locked_components_;
    // Subtrees the last layout could not place, and the first of them.
    int unplaced_ = 0;
    std::string first_unplaced_;
};
