/*
 * Builds the Libraries window. IconPalette lays out, paints and hit-tests a list of entries, and
 * turns a press into a drag and, on a right click, a one-item menu. ComponentLibrary and
 * PrimitiveLibrary fill that list and decide what activating an entry does through the hierarchy
 * viewer. LibrariesWindow puts each palette into a resizable scroll area in its own tab and
 * reports the height at which both show every row. Every drag goes through the function pointer
 * drag_starter, which setPaletteDragStarter replaces.
 */
#include "app/libraries_window.h"

#include "app/application_window.h"
#include "app/hierarchy_icons.h"
#include "app/hierarchy_viewer.h"
#include "editors/gui_helpers.h"
#include "model/node.h"

#include <QAction>
#include <QDrag>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QTabWidget>

#include <algorithm>

namespace {

void toolkit_drag(QWidget* source, const QString& text, const QPixmap& icon)
{
    auto* drag = new QDrag(source);
    auto* mime = new QMimeData;
    mime->setText(text);
    drag->setMimeData(mime);
    drag->setPixmap(icon);
    // The cursor holds the icon by its centre.
    drag->setHotSpot(QPoint(kIconSize / 2, kIconSize / 2));
    // exec blocks until the drop or the cancel; only a copy is offered, so the palette keeps its
    // entry.
    drag->exec(Qt::CopyAction);
}

// The starter each palette press goes through.
PaletteDragStarter drag_starter = toolkit_drag;

// Single precision, as the hit test has always computed it.
const float kColumnScale = 1.0f / 42.0f;

HierarchyViewer* viewer()
{
    // Without a main window there is no viewer, so activate does nothing and the primitive menu
    // does not show.
    return mainWindow ? mainWindow->hierarchyViewer() : nullptr;
}

} // namespace

void setPaletteDragStarter(PaletteDragStarter starter)
{
    drag_starter = starter ? starter : toolkit_drag;
}

// ------------------------------------------------------------ the palette

IconPalette::IconPalette(QWidget* parent, const char* name, Qt::WindowFlags flags, const char* dragType, int painted)
    : QWidget(parent, flags), drag_type_(dragType), painted_(painted)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // paintEvent covers every pixel with its own background fill, so the toolkit need not clear
    // the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the scroll area ask heightForWidth, so the palette grows taller as it narrows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    menu_ = new QMenu(this);
    // One action serves every entry; prepareMenu rewrites its text before each pop-up.
    item_ = menu_->addAction(QString());
    connect(item_, &QAction::triggered, this, &IconPalette::activate);
}

void IconPalette::addEntry(const char* label, const char* typeName, int id, const QPixmap& icon)
{
    entries_.push_back({QString::fromLatin1(label), typeName, id, icon});
}

// A palette narrower than one column still shows one.
void IconPalette::flow(int width)
{
    columns_ = std::max(1, width / kPitch);
    // Rows round up: a width of 200 gives 4 columns, and 12 painted entries then fill 3 rows.
    rows_ = (painted_ + columns_ - 1) / columns_;
}

int IconPalette::heightForWidth(int width) const
{
    const int columns = std::max(1, width / kPitch);
    const int rows = (painted_ + columns - 1) / columns;
    // Computed afresh because layouts ask about widths other than the current one: 10 painted
    // entries at width 298 give 7 columns and 2 rows, so 10 + 84 plus the font's descent.
    return kOffset + rows * kPitch + fontMetrics().descent();
}

void IconPalette::paintEvent(QPaintEvent*)
{
    // Columns and rows are recomputed from the width at each paint, so they are current after any
    // resize.
    flow(width());
    // Everything is drawn off screen first and copied to the widget in one step.
    QPixmap pixmap(size());
    pixmap.fill(palette().color(backgroundRole()));
    {
        QPainter p(&pixmap);
        p.setFont(font());
        p.setPen(palette().color(QPalette::Text));
        const int h = fontMetrics().height();
        for (int i = 0; i < painted_; ++i) {
            const int x = kOffset + kPitch * (i % columns_);
            const int y = kOffset + kPitch * (i / columns_);
            p.drawPixmap(x, y, entries_[i].icon);
            // The label's baseline sits the font height plus 22 pixels below the icon's top.
            p.drawText(x, y + h + 22, entries_[i].label);
        }
    }
    QPainter(this).drawPixmap(0, 0, pixmap);
}

int IconPalette::entryAt(const QPoint& at) const
{
    const int columns = std::max(1, width() / kPitch);
    // Adding 20 moves each column's boundary 20 pixels left of its icon: x = 31 gives (31 - 10 +
    // 20) / 42, about 0.98, so column 0, while x = 32 gives exactly 1, the column whose icon
    // starts at 52. The cast truncates toward zero.
    const int col = static_cast<int>(static_cast<float>(at.x() - kOffset + 20) * kColumnScale);
    const int row = static_cast<int>(static_cast<float>(at.y() - kOffset + 20) * kColumnScale);
    if (col < 0 || row < 0)
        return -1;
    // long keeps row times columns from overflowing int before the comparison with painted_.
    const long entry = static_cast<long>(row) * columns + col;
    // A point below the last row, or past the last entry in that row, selects nothing.
    return entry < painted_ ? static_cast<int>(entry) : -1;
}

void IconPalette::mousePressEvent(QMouseEvent* e)
{
    // Any button chooses the entry; a press on empty space resets the choice to -1.
    selected_ = entryAt(e->position().toPoint());
    // Shows the new selection before the drag's own event loop starts.
    repaint();
    // Primitive entry 4, for example, drags the text "type:primitive;id:4;". The drag has ended
    // before the menu check below runs, for right and left presses alike.
    if (selected_ >= 0)
        drag_starter(this, QString::asprintf("type:%s;id:%d;", drag_type_, entries_[selected_].id),
                     entries_[selected_].icon);
    // The menu shows only for a right press on an entry, and only when prepareMenu returns true.
    if (e->button() == Qt::RightButton && selected_ >= 0 && prepareMenu())
        menu_->popup(e->globalPosition().toPoint());
}

void IconPalette::mouseDoubleClickEvent(QMouseEvent*)
{
    // The press that began the double click chose the entry.
    if (selected_ >= 0)
        activate();
}

// ------------------------------------------------------- the two palettes

ComponentLibrary::ComponentLibrary(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : IconPalette(parent, name, flags, "component", 10)
{
    static const struct {
        const char* label;
        const char* type;
        int id;
    } kEntries[] = {
        {"Simple", "Simple", COMP_SIMPLE},    {"Horn", "Horn", COMP_HORN},
        {"Tree", "Tree", COMP_TREE},          {"Leaf", "Leaf", COMP_LEAF},
        {"Revo", "Revo", COMP_REVO},          {"Hydra", "Hydra", COMP_HYDRA},
        {"PhiBall", "PhiBall", COMP_PHIBALL}, {"Wreath", "Wreath", COMP_WREATH},
        {"Attractor", "FFD", COMP_ATTRACTOR}, {"Patch", "HyperPatch", COMP_PATCH},
        {"World", "World", COMP_WORLD},       {"Functional", "FFD", COMP_FUNCTIONAL},
        {"Instance", "Instance", COMP_INSTANCE},
    };
    // All thirteen rows become entries, but the base was given 10 as the painted count, so only
    // the first ten are drawn, hit and dragged.
    for (const auto& e : kEntries)
        addEntry(e.label, e.type, e.id, componentIcon(e.id, 0));
    setToolTip(QStringLiteral("Double click, right click, or drag icon into the hierarchy viewer to create component."));
}

void ComponentLibrary::addComponent()
{
    // The viewer receives selected_, the entry's position in the palette.
    if (HierarchyViewer* v = viewer())
        v->addUnderSelectedComponent(selected_);
}

bool ComponentLibrary::prepareMenu()
{
    menuItem()->setText(QStringLiteral("&Add A %1 Component").arg(entries_[selected_].label));
    // The component menu always shows with its item enabled.
    menuItem()->setEnabled(true);
    return true;
}

PrimitiveLibrary::PrimitiveLibrary(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : IconPalette(parent, name, flags, "primitive", GUI_PRIMITIVE_TYPE_COUNT)
{
    // Position 0 has no core type name; its entry is the one with a null typeName.
    static const char* const kTypes[GUI_PRIMITIVE_TYPE_COUNT] = {
        nullptr, "Tube", "Area", "Square", "Circle", "Box", "Sphere", "Torus", "Cylinder", "Cone", "Attractor",
        "Triangle1", "Triangle2",
    };
    // Each id equals its position, so the drag text and setPrimitive name the same entry.
    for (int i = 0; i < GUI_PRIMITIVE_TYPE_COUNT; ++i)
        addEntry(guiPrimitiveTypeNames[i], kTypes[i], i, primitiveIcon(i, 0));
    setToolTip(
        QStringLiteral("Double click, right click, or drag icon onto component in heirarchy viewer to change its primitive."));
}

void PrimitiveLibrary::setPrimitive()
{
    // Acts on whichever component the viewer has selected at the time of the call.
    if (HierarchyViewer* v = viewer())
        v->setPrimitiveTypeOnSelectedComponent(selected_);
}

bool PrimitiveLibrary::prepareMenu()
{
    HierarchyViewer* v = viewer();
    SD_Struct* s = v ? v->currentComponent() : nullptr;
    // With no selected component there is no menu at all.
    if (!s)
        return false;
    // The component's name is read as local 8-bit text.
    menuItem()->setText(QStringLiteral("&Use %1 Primitive on %2").arg(entries_[selected_].label,
                                                                       QString::fromLocal8Bit(s->name)));
    // The item still shows but is greyed out for a camera component.
    menuItem()->setEnabled(componentKindIndex(s) != COMP_CAMERA);
    return true;
}

// ------------------------------------------------------------- the window

namespace {

QScrollArea* palette_area(const char* name, QWidget* palette, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(QString::fromLatin1(name));
    // The area the palette does not cover takes the tab's background role, so the two match.
    area->viewport()->setBackgroundRole(parent->backgroundRole());
    // The palette takes the width the user sees, so that its rows re-flow
    // to it, and the height its rows need there.
    area->setWidgetResizable(true);
    area->setWidget(palette);
    return area;
}

} // namespace

LibrariesWindow::LibrariesWindow(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : DragWindow(QStringLiteral("Libraries"), parent, name, flags)
{
    tabs_ = new QTabWidget(content());
    tabs_->setObjectName(QStringLiteral("qTab"));
    // Created without a parent; setWidget in palette_area reparents each palette into its scroll
    // area.
    components_ = new ComponentLibrary(nullptr, "qCL");
    primitives_ = new PrimitiveLibrary(nullptr, "qPL");
    component_area_ = palette_area("qSVComponents", components_, tabs_);
    primitive_area_ = palette_area("qSVPrimitives", primitives_, tabs_);
    tabs_->addTab(component_area_, QStringLiteral("Components"));
    tabs_->addTab(primitive_area_, QStringLiteral("Primitives"));
    auto* layout = new QHBoxLayout(content());
    layout->setObjectName(QStringLiteral("qLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
}

int LibrariesWindow::wholeHeight() const
{
    // The palettes re-flow to the width: the taller one's rows at the width
    // the shown palette has without a scroll bar (the tab that is not shown
    // takes the same place when it is), and what the window holds around
    // the palette's visible area.
    const QScrollArea* shown = static_cast<const QScrollArea*>(tabs_->currentWidget());
    // The width inside the frame, which is the palette's width while no vertical scroll bar shows.
    const int inner = shown->width() - 2 * shown->frameWidth();
    // Both palettes are measured at that width, since the hidden tab gets the same width when
    // shown; the taller one decides.
    const int needed = std::max(components_->heightForWidth(inner), primitives_->heightForWidth(inner));
    // The window's height less the visible inside of the shown area is what tabs, title and
    // margins take.
    const int around = height() - (shown->height() - 2 * shown->frameWidth());
    return around + needed;
}
