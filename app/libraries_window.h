#pragma once
// The dockable "Libraries" window: two tabs of icon palettes. From the
// "Components" palette the user creates components, from "Primitives" the
// user sets the primitive of a component: by dragging an entry onto the
// hierarchy viewer, by double-clicking it (which acts on the viewer's
// selected component) or through the one-entry menu of a right click.
//
// A palette paints its icons in rows that re-flow with its width: 42
// pixels a column, icons 10 pixels in from the corner, labels under them.
// Its hit test reaches 20 pixels left of an icon and stops 10 pixels right
// of it, where the next column's reach begins.
//
// The drag runs through one replaceable function (the toolkit's drag runs
// an event loop of its own, which a test cannot drive).
#include "app/drag_window.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <vector>

class QAction;
class QMenu;
class QScrollArea;
class QTabWidget;

// Starts the drag of a palette entry's text and returns when it ends.
using PaletteDragStarter = void (*)(QWidget* source, const QString& text, const QPixmap& icon);
// Null restores the toolkit's drag.
void setPaletteDragStarter(PaletteDragStarter starter);

// What the two palettes share: the entries, painting, the hit test, the
// drag and the pop-up menu.
class IconPalette : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString label;
        const char* typeName; // the core's name; null for "None"
        int id;               // GUI component kind or primitive type
        QPixmap icon;
    };
    static constexpr int kPitch = 42;
    static constexpr int kOffset = 10;

    int selectedEntry() const { return selected_; }
    int rowCount() const { return rows_; }
    int columnCount() const { return columns_; }
    const std::vector<Entry>& entries() const { return entries_; }
    int paintedCount() const { return painted_; }
    QMenu* menu() const { return menu_; }
    QAction* menuItem() const { return item_; }
    // The entry a press at this point chooses; -1 for none.
    int entryAt(const QPoint& at) const;
    // The height that shows every row at this width.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

public Q_SLOTS:
    // Acts with the selected entry on the hierarchy viewer.
    virtual void activate() = 0;

protected:
    IconPalette(QWidget* parent, const char* name, Qt::WindowFlags flags, const char* dragType, int painted);
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    // Sets the menu item for the selected entry; false when no menu shows.
    virtual bool prepareMenu() = 0;
    void addEntry(const char* label, const char* typeName, int id, const QPixmap& icon);

    std::vector<Entry> entries_;
    int selected_ = -1;

private:
    void flow(int width);

    const char* drag_type_;
    int painted_;
    int rows_ = 0;
    int columns_ = 0;
    QMenu* menu_ = nullptr;
    QAction* item_ = nullptr;
};

class ComponentLibrary : public IconPalette {
    Q_OBJECT
public:
    explicit ComponentLibrary(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

public Q_SLOTS:
    void addComponent();
    void activate() override { addComponent(); }

protected:
    bool prepareMenu() override;
};

class PrimitiveLibrary : public IconPalette {
    Q_OBJECT
public:
    explicit PrimitiveLibrary(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

public Q_SLOTS:
    void setPrimitive();
    void activate() override { setPrimitive(); }

protected:
    bool prepareMenu() override;
};

class LibrariesWindow : public DragWindow {
    Q_OBJECT
public:
    LibrariesWindow(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    void resetWidgets() override {}
    // The window's height at which both palettes show every icon, at the
    // width it has now.
    int wholeHeight() const;
    ComponentLibrary* componentLibrary() const { return components_; }
    PrimitiveLibrary* primitiveLibrary() const { return primitives_; }
    QTabWidget* tabs() const { return tabs_; }

private:
    QTabWidget* tabs_ = nullptr;
    QScrollArea* component_area_ = nullptr;
    QScrollArea* primitive_area_ = nullptr;
    ComponentLibrary* components_ = nullptr;
    PrimitiveLibrary* primitives_ = nullptr;
};
