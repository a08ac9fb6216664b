/*
 * Draws the model's component graph as a tree on a square grid of cells and turns mouse, key and
 * drag events into selections. Every paint rebuilds the tree. rebuildTree makes one PTree per
 * component of the current key's model, links the nodes by name, lays them out into cells_ through
 * layoutTree and sizes the widget; drawTree then paints only the exposed cells through an
 * off-screen pixmap. Pointer positions go through hitTest into target_, the cell under the
 * pointer. A press copies target_ into selection_, and commitSelection on release decides whether
 * the gesture was a click, a reparent, an unlink or a link pick. Since the grid holds raw
 * component pointers, relayout must follow any edit of the model.
 */
#include "app/hierarchy_viewer.h"

#include "app/drop_text.h"
#include "app/hierarchy_icons.h"
#include "editors/component_helpers.h"
#include "editors/gui_helpers.h"
#include "facade/animation_handles.h"
#include "facade/sv_global.h"
#include "report/report.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// The hit-test scale and the band threshold in single precision, so that
// points on a cell's edges fall where they always have.
const float kCellScale = 1.0f / 57.0f;
// A point in the lower right part of a cell, past kBand (about 0.614) in both directions, is on
// the icon; a point above kBand vertically is in the link band.
const float kBand = 35.0f / 57.0f;

constexpr int kLabelChars = 7;
// How far right of a cell's left edge its label may reach.
constexpr int kLabelReach = 90;

// Gives a null model when there is no key sequence or no current key; rebuildTree then leaves the
// grid empty.
svModel current_model()
{
    svKeySequence seq = svGlobal::keySequence();
    if (!seq)
        return svModel(nullptr);
    svKey key = seq.currentKey();
    return key ? key.model() : svModel(nullptr);
}

QString label_of(const char* name)
{
    QString text = QString::fromLocal8Bit(name);
    // Names longer than kLabelChars are cut and marked, so "branches" shows as "branche..".
    if (text.size() > kLabelChars)
        text = text.left(kLabelChars) + QStringLiteral("..");
    return text;
}

} // namespace

HierarchyViewer::HierarchyViewer(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), cells_(kGridSize * kGridSize)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setAcceptDrops(true);
    setMouseTracking(true);
    // The paint covers every pixel from its own pixmap.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The pictures are drawn once, before the first paint needs them.
    componentIcon(0, 0);
    // One cell at least: the paint gives the widget the size of the tree,
    // and a widget without a size is never painted.
    resize(kOffset + kPitch, kOffset + kPitch);
}

HierarchyViewer::~HierarchyViewer()
{
    // Frees the PTree nodes the last layout made; the selection need not be reset, since the
    // widget is going away.
    clearGrid(false);
}

bool HierarchyViewer::named(const SD_Struct* s)
{
    // A component with an empty name counts as no component, both in edits and in selection
    // checks.
    return s && s->name[0] != '\0';
}

// ------------------------------------------------------------------ grid

bool HierarchyViewer::insideGrid(int column, int row) const
{
    return column >= 0 && column < kGridSize && row >= 0 && row < kGridSize;
}

const PTree* HierarchyViewer::cellAt(int column, int row) const
{
    return insideGrid(column, row) ? cell(column, row).node : nullptr;
}

QPoint HierarchyViewer::cellTopLeft(int column, int row)
{
    return QPoint(kOffset + kPitch * column, kOffset + kPitch * row);
}

void HierarchyViewer::clearGrid(bool resetSelection)
{
    // nodes_ owns every PTree and the cells only point into it, so both are cleared together and
    // no cell is left pointing at a freed node.
    for (PTree* node : nodes_)
        delete node;
    nodes_.clear();
    std::fill(cells_.begin(), cells_.end(), Cell());
    // row_end_[r] is one past the rightmost occupied column of row r; zero means the row is empty.
    std::fill(std::begin(row_end_), std::end(row_end_), 0);
    // rebuildTree passes false so that a repaint keeps the user's selection, whose pointers are
    // into the model rather than into the freed nodes.
    if (resetSelection) {
        selection_ = CellHit();
        target_ = CellHit();
    }
}

void HierarchyViewer::rebuildTree()
{
    clearGrid(false);
    unplaced_ = 0;
    first_unplaced_.clear();
    svModel model = current_model();
    if (!model)
        return;

    std::unordered_map<std::string_view, PTree*> by_name;
    svStructIterator components(model);
    for (svStruct s = components.first(); s; s = components.next()) {
        auto* node = new PTree(s.name(), s.pointer());
        nodes_.push_back(node);
        // emplace keeps the first node for a repeated name, so every link to that name goes to it.
        by_name.emplace(node->name(), node);
    }
    for (PTree* node : nodes_) {
        svLinkIterator links(static_cast<SD_Struct*>(node->data()));
        for (svLink l = links.first(); l.name; l = links.next()) {
            auto found = by_name.find(l.name);
            if (found == by_name.end()) {
                Report_err("ERROR: HierarchyViewer::paintEvent(), no tree found for [%s] while linking trees by name\n",
                           l.name);
                continue;
            }
            // A component linked from two parents becomes a child of both nodes, so the layout
            // places it once under each.
            node->addChild(found->second);
        }
    }

    // A local pseudo-root with no component; laid out with place false, it is never drawn and its
    // children, the real roots, go side by side in row 0.
    PTree all_roots("allRoots", nullptr);
    for (PTree* node : nodes_)
        if (node->parentCount() == 0) {
            all_roots.addChild(node);
            // After the loop this holds the last root in model order, which paintEvent selects
            // when pending_root_select_ is set.
            root_name_ = node->name();
        }
    // Components that only a cycle of links reaches have no root above
    // them; the first of each such cycle stands in as one, so that every
    // component can be seen and selected.
    std::unordered_set<const PTree*> reached;
    std::vector<const PTree*> stack;
    auto reach = [&](const PTree* from) {
        stack.push_back(from);
        while (!stack.empty()) {
            const PTree* n = stack.back();
            stack.pop_back();
            // insert fails for a node already reached, which both avoids walking a subtree twice
            // and stops the walk at cycles.
            if (!reached.insert(n).second)
                continue;
            for (int i = 0; i < n->childCount(); ++i)
                stack.push_back(n->child(i));
        }
    };
    for (int i = 0; i < all_roots.childCount(); ++i)
        reach(all_roots.child(i));
    // Nodes are scanned in model order: for a cycle A→B→A with no root above it, A is added as a
    // root, and reaching B from it keeps B from being added too.
    for (PTree* node : nodes_)
        if (!reached.count(node)) {
            all_roots.addChild(node);
            reach(node);
        }

    std::vector<const PTree*> path;
    layoutTree(&all_roots, 0, 0, false, path);
    // Detaches the real nodes from the local pseudo-root before it goes out of scope.
    all_roots.removeAllChildren();
    fitToTree();
    if (unplaced_ > 0)
        Report_err("ERROR: HierarchyViewer::paintEvent(), %d subtree(s) beyond the %d x %d grid not shown, the "
                   "first at [%s]\n",
                   unplaced_, kGridSize, kGridSize, first_unplaced_.c_str());
}

// Lays the node out at (column, row) and its children in the rows below,
// each child subtree to the right of everything laid out before it in the
// rows it will occupy. A node already on the path of ancestors closes a
// cycle: it is placed (so the link into it shows) but not followed.
void HierarchyViewer::layoutTree(PTree* node, int column, int row, bool place, std::vector<const PTree*>& path)
{
    Cell* own = nullptr;
    if (place) {
        // A placed node takes this cell and its children start one row lower; the pseudo-root is
        // not placed, so its children start in row 0.
        placeNode(node, column, row);
        own = &cell(column, row);
        ++row;
    }
    const auto* component = static_cast<const SD_Struct*>(node->data());
    // A group occupies a single cell: its subtree is not laid out, and drawCell draws no links for
    // it.
    if (component && component->group)
        return;
    if (place && std::find(path.begin(), path.end(), node) != path.end())
        return;
    path.push_back(node);
    for (int i = 0; i < node->childCount(); ++i) {
        // The child starts right of the furthest end of every row from here down, so its subtree
        // overlaps nothing laid out earlier; if row_end_ is 3 in this row and 5 two rows below,
        // the child goes to column 5.
        for (int k = row; k < kGridSize; ++k)
            column = std::max(column, row_end_[k]);
        if (!insideGrid(column, row)) {
            // Columns only grow: no later child fits either.
            if (unplaced_ == 0)
                first_unplaced_ = node->child(i)->name();
            // Counts this child and every later sibling as unplaced; first_unplaced_ records only
            // the first such child of the whole layout, for the report.
            unplaced_ += node->childCount() - i;
            break;
        }
        layoutTree(node->child(i), column, row, true, path);
        // placedChildren tells drawLinks how many children to look for in the row below, and
        // lastChild, the column of the rightmost one, widens the cell's redraw box in drawTree.
        if (own) {
            ++own->placedChildren;
            own->lastChild = column;
        }
    }
    path.pop_back();
}

void HierarchyViewer::placeNode(PTree* node, int column, int row)
{
    cell(column, row).node = node;
    // A leaf's lastChild is its own column, so its redraw box reaches only as far as its label.
    cell(column, row).lastChild = column;
    row_end_[row] = std::max(row_end_[row], column + 1);
}

// ------------------------------------------------------------- painting

void HierarchyViewer::paintEvent(QPaintEvent* e)
{
    // The flag makes refresh, when a selection made from inside this paint calls it, queue an
    // update instead of repainting from within the paint.
    painting_ = true;
    // Rebuilding on every paint keeps the grid in step with the current key's model even when no
    // relayout was called.
    rebuildTree();
    // Only what is exposed (in a scroll area: what the user sees) is drawn,
    // through a pixmap of its size.
    const QRect area = e->rect();
    QPixmap pixmap(area.size());
    // The widget is marked opaque, so the background fill here is the only thing that clears old
    // drawing.
    pixmap.fill(palette().color(backgroundRole()));
    {
        QPainter p(&pixmap);
        // Widget coordinates are mapped onto the pixmap's origin, so drawTree and drawCell work in
        // widget coordinates throughout.
        p.translate(-area.topLeft());
        drawTree(p, area);
    }
    QPainter(this).drawPixmap(area.topLeft(), pixmap);
    // Selecting after the drawing: the signals and the refresh it causes only queue another update
    // while painting_ is still set.
    if (pending_root_select_) {
        pending_root_select_ = false;
        selectByName(root_name_.c_str());
    }
    painting_ = false;
}

void HierarchyViewer::drawTree(QPainter& p, const QRect& area)
{
    p.setFont(font());
    // Cells are painted from the bottom right, so a parent, which lies higher up, draws its link
    // lines after the children they lead to.
    for (int r = kGridSize - 1; r >= 0; --r)
        for (int c = kGridSize - 1; c >= 0; --c) {
            const Cell& here = cell(c, r);
            auto* s = here.node ? static_cast<SD_Struct*>(here.node->data()) : nullptr;
            if (!s)
                continue;
            const QPoint at = cellTopLeft(c, r);
            // The icon, its label and the links to its children in the row below.
            const int reach = std::max(kLabelReach, 11 + kPitch * (here.lastChild - c) + 3);
            // The 2-pixel margin takes in the target frame, which is drawn from one pixel outside
            // the cell with a 3-pixel pen.
            if (area.intersects(QRect(at.x() - 2, at.y() - 2, reach + 2, kPitch + 12)))
                drawCell(p, c, r, s);
        }
}

void HierarchyViewer::fitToTree()
{
    // The tree and its labels, and at least what the scroll area shows.
    const QSize extent = parentWidget() ? parentWidget()->size() : size();
    int w = extent.width();
    int v = extent.height();
    for (int r = 0; r < kGridSize; ++r)
        for (int c = 0; c < kGridSize; ++c)
            if (cell(c, r).node) {
                const QPoint at = cellTopLeft(c, r);
                w = std::max(w, at.x() + 67);
                v = std::max(v, at.y() + 67);
            }
    setFixedSize(w, v);
}

void HierarchyViewer::drawCell(QPainter& p, int c, int r, SD_Struct* s)
{
    const QPalette& colours = palette();
    const QPoint at = cellTopLeft(c, r);
    const int left = at.x();
    const int top = at.y();
    p.setPen(colours.color(QPalette::Dark));
    p.setBrush(colours.color(QPalette::Dark));
    // A filled square 2 pixels down and right of the icon, drawn before it.
    p.drawRect(left + 2, top + 2, 23, 23);
    p.setBrush(Qt::NoBrush);
    // The frame shows only while the target is on an icon; setTarget sets column and row to -1
    // over an empty cell.
    if (c == target_.column && r == target_.row && target_.component) {
        p.setPen(QPen(colours.color(QPalette::WindowText), 3));
        p.drawRect(left - 1, top - 1, 23, 23);
    }
    // The selected variant is chosen by pointer identity with the selected component.
    const int variant = iconVariant(s->group, s->hide, s == selection_.component);
    // Mode 0 shows component kinds and any other mode primitive types; an index of -1 leaves the
    // cell with its label and no icon.
    if (show_mode_ == 0) {
        const int kind = componentKindIndex(s);
        if (kind != -1)
            p.drawPixmap(left, top, componentIcon(kind, variant));
    } else {
        const int type = primitiveTypeIndex(s);
        if (type != -1)
            p.drawPixmap(left, top, primitiveIcon(type, variant));
    }
    const int h = fontMetrics().height();
    p.setPen(colours.color(QPalette::Text));
    p.drawText(left, top + h + 24, label_of(s->name));
    if (!s->group)
        drawLinks(p, c, r, s);
}

// The links of the component at (column, row) to its children, which the
// layout put side by side in the row below, starting in its own column.
void HierarchyViewer::drawLinks(QPainter& p, int column, int row, SD_Struct* c)
{
    const QPalette& colours = palette();
    const int children = cell(column, row).placedChildren;
    const QPoint at = cellTopLeft(column, row);
    const int left = at.x();
    const int top = at.y();
    const int h = fontMetrics().height();
    int found = 0;
    // From this column on, the row below holds only this node's children until past its last
    // child, since later subtrees are laid out further right; empty cells between them are
    // skipped.
    for (int k = 0; found < children && column + k < kGridSize && row + 1 < kGridSize; ++k) {
        const PTree* below = cell(column + k, row + 1).node;
        if (!below)
            continue;
        ++found;
        auto* d = static_cast<SD_Struct*>(below->data());
        int kind = 0;
        linkOf(c, d->name, &kind);
        const bool selected = d == selection_.linkChild;
        QColor colour = colours.color(QPalette::Text);
        // The selected link's colour wins; otherwise the first matching kind bit decides, and a
        // kind with none of the three bits keeps the text colour.
        if (selected)
            colour = colours.color(QPalette::WindowText);
        else if (kind & SV_LINK_CHILDREN)
            colour = colours.color(QPalette::Light);
        else if (kind & SV_LINK_TYPE)
            colour = colours.color(QPalette::Dark);
        else if (kind & SV_LINK_LEAFS)
            colour = colours.color(QPalette::Light);
        // Width 0 is Qt's cosmetic pen, one pixel wide at any scale.
        QPen pen(colour, selected ? 3 : 0);
        if (d->reference)
            pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        const int cx = left + 11 + kPitch * k;
        const int t = kPitch * (row + 1) + 8;
        // The line drops from below the parent's label at its icon centre, runs along a bar to the
        // child's column and drops to the child's row.
        const QPoint line[4] = {QPoint(left + 11, top + h + 22), QPoint(left + 11, top + h + 32),
                                QPoint(cx, top + h + 32), QPoint(cx, t)};
        p.drawPolyline(line, 4);
        pen.setStyle(Qt::SolidLine);
        p.setPen(pen);
        // Links that are exactly SV_LINK_LEAFS end in a flat bar; every other kind ends in an
        // arrowhead.
        if (kind != SV_LINK_LEAFS) {
            p.drawLine(cx, t, cx - 2, t - 5);
            p.drawLine(cx, t, cx + 2, t - 5);
        } else {
            p.drawLine(cx - 2, t, cx + 2, t);
        }
    }
}

void HierarchyViewer::refresh()
{
    // A selection made by the first paint must not paint inside it.
    if (painting_)
        update();
    else
        repaint();
}

void HierarchyViewer::relayout()
{
    // The grid and the target may point at components the change freed:
    // the grid is laid out again at once, so that nothing hits them even
    // before the next paint.
    rebuildTree();
    // The target may point at a component the edit freed, and the grid it was hit on is gone.
    target_ = CellHit();
}

void HierarchyViewer::modelEdited()
{
    relayout();
    refresh();
}

// ------------------------------------------------------------ hit tests

void HierarchyViewer::hitTest(const QPoint& at)
{
    // A point outside the visible part is ignored and leaves target_ as it was.
    if (!visibleRegion().boundingRect().contains(at))
        return;
    // The +25 shift makes column c cover x from 57c − 25 up to 57c + 32; x = 100 gives u ≈ 2.19,
    // column 2, with fu ≈ 0.19, below kBand, so not on an icon.
    const float u = static_cast<float>(at.x() + 25) * kCellScale;
    const float v = static_cast<float>(at.y() + 25) * kCellScale;
    const int column = static_cast<int>(u);
    const int row = static_cast<int>(v);
    setTarget(column, row, u - static_cast<float>(column), v - static_cast<float>(row));
}

void HierarchyViewer::setTarget(int column, int row, float fu, float fv)
{
    target_ = CellHit();
    target_.column = column;
    target_.row = row;
    target_.fu = fu;
    target_.fv = fv;
    const bool inside = insideGrid(column, row);
    const PTree* here = inside ? cell(column, row).node : nullptr;
    // The link band takes the first node at or right of this column in the row, the child whose
    // incoming link ends there.
    if (fu > kBand && fv > kBand) {
        if (here)
            target_.component = static_cast<SD_Struct*>(here->data());
    } else if (fv < kBand && inside) {
        // The band above a row's icons, where the links into it end.
        for (int c = column; c < kGridSize; ++c)
            if (const PTree* n = cell(c, row).node) {
                target_.linkChild = static_cast<SD_Struct*>(n->data());
                break;
            }
    }
    // Column and row -1 mark that no node is under the point, even when the band found a link
    // child further right.
    if (!here) {
        target_.column = -1;
        target_.row = -1;
    }
}

SD_Struct* HierarchyViewer::parentAt(int column, int row) const
{
    // Row 0 has no row above it, so it has no parent.
    if (row <= 0 || row >= kGridSize || column < 0)
        return nullptr;
    // Looks left along the row above, since children sit at or right of their parent's column: a
    // child in column 4 whose parent is in column 2, with column 3 above it empty, finds the
    // parent in column 2.
    for (int c = std::min(column, kGridSize - 1); c >= 0; --c)
        if (const PTree* n = cell(c, row - 1).node)
            return static_cast<SD_Struct*>(n->data());
    return nullptr;
}

void HierarchyViewer::takeTarget()
{
    selection_ = target_;
    // The name survives a replaced model, which lets reselect find the component again; a target
    // without a named component leaves the old name in place.
    if (named(selection_.component))
        selected_name_ = selection_.component->name;
}

void HierarchyViewer::showSelected()
{
    if (!named(selection_.component))
        return;
    // The first cell that shows it, in the order the tree is read.
    for (int r = 0; r < kGridSize; ++r)
        for (int c = 0; c < kGridSize; ++c)
            if (const PTree* n = cell(c, r).node)
                if (std::strcmp(n->name(), selection_.component->name) == 0) {
                    // The icon with its label below it.
                    Q_EMIT showRequest(QRect(cellTopLeft(c, r), QSize(kPitch - kOffset, kPitch - kOffset)));
                    return;
                }
}

void HierarchyViewer::targetByName(const char* name)
{
    if (!name)
        return;
    // The scan does not stop at a match, so a component shown in several cells ends targeted at
    // its last cell, column by column.
    for (int c = 0; c < kGridSize; ++c)
        for (int r = 0; r < kGridSize; ++r)
            if (const PTree* n = cell(c, r).node)
                if (std::strcmp(n->name(), name) == 0)
                    setTarget(c, r, 0.9f, 0.9f);
}

bool HierarchyViewer::findLink(const char* parent, const char* child, int* kind) const
{
    // Null or empty names are never linked.
    if (!parent || !child || !*parent || !*child)
        return false;
    return linkOf(findComponent(parent), child, kind);
}

bool HierarchyViewer::linkOf(SD_Struct* parent, const char* child, int* kind)
{
    if (!parent)
        return false;
    svLinkIterator links(parent);
    // The first matching link gives the kind; kind is left untouched when none matches.
    for (svLink l = links.first(); l.name; l = links.next())
        if (l == child) {
            *kind = l.kind;
            return true;
        }
    return false;
}

bool HierarchyViewer::linkSelected() const
{
    return named(selection_.linkChild);
}

SD_Struct* HierarchyViewer::currentLink() const
{
    return linkSelected() ? selection_.linkChild : nullptr;
}

bool HierarchyViewer::isReferenceLink() const
{
    return linkSelected() && selection_.linkChild->reference;
}

// ------------------------------------------------------------ selection

void HierarchyViewer::clearSelection()
{
    selection_.component = nullptr;
    selection_.linkChild = nullptr;
    Q_EMIT selectedComponent(nullptr);
    Q_EMIT selectedLink(nullptr, -1);
    Q_EMIT openedComponent(nullptr);
}

void HierarchyViewer::commitSelection()
{
    SD_Struct* s = selection_.component;
    SD_Struct* t = target_.component;
    // Pressed and released on the same icon: a plain click that selects and opens the component.
    if (s && t && s == t) {
        Q_EMIT selectedComponent(s);
        Q_EMIT selectedLink(nullptr, -1);
        Q_EMIT openedComponent(s);
    } else if (s && t) {
        reparent(s, t);
        clearSelection();
    } else if (s) {
        unlinkFromParent(s);
        clearSelection();
    } else if (SD_Struct* d = selection_.linkChild) {
        int kind = 0;
        SD_Struct* parent = parentAt(selection_.column, selection_.row);
        if (parent && findLink(parent->name, d->name, &kind)) {
            // The link's own kind only becomes the kind for new links: with the old kind equal to
            // it, setLinkTypeDirect edits nothing.
            setLinkTypeDirect(kind);
            Q_EMIT selectedLink(d, kind);
        }
        Q_EMIT selectedComponent(nullptr);
        Q_EMIT openedComponent(nullptr);
    } else if (!t) {
        clearSelection();
    }
    // Forgetting the target's cell removes its frame on the refresh.
    target_.column = -1;
    target_.row = -1;
    refresh();
}

void HierarchyViewer::selectByName(const char* name)
{
    target_ = CellHit();
    // When no component is found, both the target and the selection are empty and commitSelection
    // clears the selection.
    target_.component = findComponent(name);
    takeTarget();
    commitSelection();
}

void HierarchyViewer::reselect()
{
    // The components of the last layout may be gone with the model.
    relayout();
    selection_ = CellHit();
    // A copy, because selectByName assigns selected_name_ through takeTarget while the name is
    // still being read.
    const std::string name = selected_name_;
    selectByName(name.c_str());
}

void HierarchyViewer::lockComponent(SD_Struct* s)
{
    if (s)
        locked_components_.append(s);
}

void HierarchyViewer::unlockComponent(SD_Struct* s)
{
    if (!s)
        return;
    int at = locked_components_.find(s);
    if (at >= 0)
        locked_components_.remove(at);
}

bool HierarchyViewer::isLocked(SD_Struct* s) const
{
    return s && locked_components_.count() > 0 && locked_components_.find(s) >= 0;
}

// ---------------------------------------------------------------- edits

void HierarchyViewer::setShowMode(int mode)
{
    show_mode_ = mode;
    refresh();
}

void HierarchyViewer::resetWidgets()
{
    // Repaints with the current model, then selects the last selected component by name again.
    refresh();
    reselect();
}

// -------------------------------------------------------- mouse and keys

void HierarchyViewer::mousePressEvent(QMouseEvent* e)
{
    if (!interactive_)
        return;
    // The release acts only on a press that began on this widget.
    mouse_pressed_ = true;
    hitTest(e->position().toPoint());
    takeTarget();
    refresh();
    // A right click commits at once, so the context menu then acts on what was hit.
    if (e->button() == Qt::RightButton) {
        commitSelection();
        Q_EMIT rightClick(e->globalPosition().toPoint());
    }
}

void HierarchyViewer::mouseReleaseEvent(QMouseEvent* e)
{
    if (!interactive_ || !mouse_pressed_)
        return;
    mouse_pressed_ = false;
    // The keys may have changed while the pointer was outside the tree,
    // where their events do not come: the release knows how they are.
    shift_held_ = e->modifiers() & Qt::ShiftModifier;
    control_held_ = e->modifiers() & Qt::ControlModifier;
    hitTest(e->position().toPoint());
    commitSelection();
}

void HierarchyViewer::mouseMoveEvent(QMouseEvent* e)
{
    if (!interactive_)
        return;
    const QPoint at = e->position().toPoint();
    hitTest(at);
    autoScroll(at);
    update();
}

void HierarchyViewer::autoScroll(const QPoint& at)
{
    const QRect visible = visibleRegion().boundingRect();
    if (!mouse_pressed_ || visible.contains(at))
        return;
    // A step of 20 pixels from the visible centre towards the pointer: a pointer straight below
    // gives (0, 20), and one at 45 degrees gives about (14, 14).
    const int cx = (visible.left() + visible.right()) / 2;
    const int cy = (visible.top() + visible.bottom()) / 2;
    const double dx = at.x() - cx;
    const double dy = at.y() - cy;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d > 0)
        Q_EMIT scrollRequest(static_cast<int>(20 * dx / d), static_cast<int>(20 * dy / d));
}

void HierarchyViewer::keyPressEvent(QKeyEvent* e)
{
    if (!interactive_)
        return;
    // The stored flag covers a Control pressed earlier while the widget had focus; the event's
    // modifiers cover one pressed while it was elsewhere.
    const bool control = control_held_ || (e->modifiers() & Qt::ControlModifier);
    switch (e->key()) {
    case Qt::Key_Control:
        control_held_ = true;
        break;
    case Qt::Key_Shift:
        shift_held_ = true;
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        removeSelectedComponent();
        break;
    case Qt::Key_C:
    case Qt::Key_K:
    case Qt::Key_H:
    case Qt::Key_G:
        // Plain C, K, H and G are ignored, so they pass on to the parent widget.
        if (!control) {
            e->ignore();
            return;
        }
        if (e->key() == Qt::Key_C)
            copySelectedComponent();
        else if (e->key() == Qt::Key_K)
            copyAllSelectedComponent();
        else if (e->key() == Qt::Key_H)
            hideSelectedComponent();
        else
            groupSelectedComponent();
        break;
    default:
        e->ignore();
        return;
    }
    e->accept();
}

void HierarchyViewer::keyReleaseEvent(QKeyEvent* e)
{
    if (!interactive_)
        return;
    // Only the releases of Shift and Control are taken here; any other key goes on to the parent.
    if (e->key() == Qt::Key_Control)
        control_held_ = false;
    else if (e->key() == Qt::Key_Shift)
        shift_held_ = false;
    else {
        e->ignore();
        return;
    }
    e->accept();
}

// The keys work while the pointer is over the tree.
void HierarchyViewer::enterEvent(QEnterEvent*)
{
    if (interactive_)
        setFocus(Qt::MouseFocusReason);
}

void HierarchyViewer::leaveEvent(QEvent*)
{
    if (interactive_)
        clearFocus();
}

void HierarchyViewer::focusOutEvent(QFocusEvent* e)
{
    // Key releases after this go elsewhere.
    control_held_ = false;
    shift_held_ = false;
    QWidget::focusOutEvent(e);
}

// --------------------------------------------------------- drag and drop

void HierarchyViewer::dragEnterEvent(QDragEnterEvent* e)
{
    // Only drops carrying text are offered; without this acceptance Qt sends the widget no move or
    // drop events for the drag.
    if (interactive_ && dropHasText(e->mimeData()))
        e->acceptProposedAction();
}

void HierarchyViewer::dragMoveEvent(QDragMoveEvent* e)
{
    if (!interactive_)
        return;
    // The target frame follows the pointer during a drag, and accepting each move keeps the drop
    // allowed.
    hitTest(e->position().toPoint());
    update();
    e->acceptProposedAction();
}

