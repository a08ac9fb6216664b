#pragma once
// SVComponentEditor: the base of the component editor pages, one page per
// component kind in the parameter editor window. A page is a tab widget of
// up to four tabs; each tab shows one list of at most 64 items (data
// editors, labels, separator lines) stacked top to bottom in a scroll area.
//
// Every page shows the same Basic, Primitive and Material tabs (name and
// transform; the primitive with its kind-dependent widgets; colour and
// texture). Their data editors exist once for the program
// (editors/component_tabs.h): every page inserts the same widget objects
// into its own lists, and the page laid out last holds them. Labels and
// separators are each page's own.
//
// Life of the items: a page owns its list items and every widget in them
// except the shared ones; a widget that is not placed has no parent. When
// a page goes it hands the shared widgets back, parentless, and the last
// page to go deletes them.
//
// Binding (edit) never changes the model and adds no undo step: the shared
// widgets are loaded with their signals blocked, and reconnected to the
// page bound last. The one exception is a texture usage that the model
// left undecided (Texture_Handler 0), which showing decides and stores.
//
// A kind page's constructor: the base constructor, set kindIndex,
// createTab with its tab names, then for each tab setCurrentList(i) and
// the tab's builder (its own createWidgets, createBasicWidgets,
// createPrimitiveWidgets, createMaterialWidgets). Its edit calls the base
// edit first and then binds its own tab.
#include "model/node.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QScrollArea;
class QTabWidget;
class SVStringEditor;
struct SD_Transform;
struct TransformEditors;

// One entry of a tab's list.
struct WidgetListItem {
    enum State { SHOWN = 0, HIDDEN = 1, SEPARATOR = 2, LABEL = 3 };
    QWidget* widget = nullptr;
    int state = SHOWN;
};

class SVComponentEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTabs = 4;
    static constexpr int kMaxItems = 64;
    // Every widget of every tab has this width; a tab's content is one
    // pixel wider on either side.
    static constexpr int kWidgetWidth = 250;
    static constexpr int kContentWidth = kWidgetWidth + 2;

    explicit SVComponentEditor(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    ~SVComponentEditor() override;

    // One tab per name (at most four), each a scroll area with its content
    // widget.
    void createTab(const QStringList& names);

    void setCurrentList(int list);
    int currentList() const { return current_list_; }

    // Appends to the current list; null (and a message) when it is full.
    WidgetListItem* insert(QWidget* widget);
    WidgetListItem* insertWidget(QWidget* widget) { return insert(widget); }
    WidgetListItem* insertLabel(const QString& text);
    WidgetListItem* insertSeparator();

    WidgetListItem* findItem(const QWidget* widget) const;
    // Callers follow these with updateWidgets.
    void showWidget(QWidget* widget);
    void hideWidget(QWidget* widget);

    // The layout pass: places the visible widgets of each list, one under
    // the other; a label shows only when a shown widget follows it before the
    // next separator, a separator only when a shown widget stands above it
    // since the previous one. Nothing happens while updates are locked.
    void updateWidgets();
    void lockUpdates() { ++update_lock_; }
    void unlockUpdates()
    {
        if (update_lock_ > 0)
            --update_lock_;
    }
    // The own signals of every list widget.
    void blockAllSignals(bool block);

    // Binds the shared tabs to the node. Kind pages call it first.
    virtual void edit(SD_Struct* node);
    // Builds the kind's own tab.
    virtual void createWidgets() = 0;

    void createBasicWidgets();
    void createPrimitiveWidgets();
    void createMaterialWidgets();

    SD_Struct* boundNode() const { return node_; }
    int kindIndex() const { return kind_index_; }
    int tabCount() const { return tab_count_; }
    int itemCount(int list) const;
    const WidgetListItem* item(int list, int index) const;
    QTabWidget* tabWidget() const { return tab_; }
    QScrollArea* scrollView(int tab) const;
    QWidget* contentWidget(int tab) const;
    bool basicLockScale() const { return basic_lock_scale_ != 0; }
    bool primitiveLockScale() const { return primitive_lock_scale_ != 0; }

public Q_SLOTS:
    // Primitive tab.
    void setPrimitiveTypeAndUpdatePrimitiveWidgets(int type);
    void setProfileWidgets(int index);
    void setHotSpotWidgets(int index, int kind);
    void setHotSpotWidgets(int index);
    void setPrimitiveResolution(double v);
    void setPrimitivePoints(double v);
    void updatePrimitiveTransform(double);
    void updatePrimitiveLockedScales(double v);
    // Basic tab.
    void updateSimpleTransform(double);
    void updateSimpleLockedScales(double v);
    // Material tab.
    void updateMaterialWidgets();
    void updateColorUsageWidgets(int index);
    void updateTextureUsageWidgets(int index);
    // Renames the bound component in every key.
    void updateNames(const QString& text);

protected:
    // A kind page that refuses a node is bound to none.
    void clearBoundNode() { node_ = nullptr; }

    int kind_index_ = -1;
    SVStringEditor* kind_name_editor_ = nullptr;
    int kind_widgets_created_ = 0;

private:
    using List = std::vector<std::unique_ptr<WidgetListItem>>;

    WidgetListItem* insertMade(QWidget* widget, int state);
    bool placed(const List& list, size_t index) const;
    void bindBasicTab();
    void bindPrimitiveTab();
    void bindMaterialTab();
    // The primitive's widgets shown and bound for a GUI primitive type.
    void showPrimitiveWidgets(int type);
    bool closedProfile(const SD_Primitive* p) const;
    // The transform group of the Basic and Primitive tabs: inserted, and
    // bound with each editor recomputing the matrix, the scales also
    // following a locked scale, and Lock Scale showing and setting *lock.
    void insertTransform(const TransformEditors& w);
    void bindTransform(const TransformEditors& w, SD_Transform* t, uint8_t* lock,
                       void (SVComponentEditor::*update)(double), void (SVComponentEditor::*locked)(double));
    // Shows the node's stored name in every Name editor of the page.
    void showStoredName();
    // Why a typed name cannot become the component's name; empty when it can.
    std::string refusedName(const std::string& typed, const std::string& unique) const;

    int update_lock_ = 0;
    std::array<QScrollArea*, kMaxTabs> scroll_views_{};
    std::array<QWidget*, kMaxTabs> contents_{};
    SD_Struct* node_ = nullptr;
    uint8_t basic_lock_scale_ = 0;
    uint8_t primitive_lock_scale_ = 0;
    int tab_count_ = 0;
    int current_list_ = 0;
    std::array<List, kMaxTabs> lists_;
    QTabWidget* tab_ = nullptr;
};
