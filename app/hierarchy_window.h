#pragma once
// The dockable "Hierarchy" window: the hierarchy viewer in a scroll area,
// the choice between component and primitive icons, the link controls
// (the kind given to new links, and "ReUse", the selected link's Reference
// flag) and five buttons for the common edits of the selected component.
// It forwards the viewer's openedComponent, aComponentChanged and
// aLinkChanged, and keeps its controls in step with the viewer's
// selection; only the user's own clicks on the controls edit the model.
#include "app/drag_window.h"
#include "model/node.h"

#include <QRect>

class HierarchyViewer;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollArea;

class HierarchyWindow : public DragWindow {
    Q_OBJECT
public:
    HierarchyWindow(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    void resetWidgets() override;
    HierarchyViewer* hierarchyViewer() const { return viewer_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QComboBox* linkChoice() const { return link_choice_; }
    QCheckBox* reuseBox() const { return reuse_; }
    QButtonGroup* showChoice() const { return show_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* copyAllButton() const { return copy_all_; }
    QPushButton* groupButton() const { return group_; }
    QPushButton* hideButton() const { return hide_; }
    QPushButton* deleteButton() const { return delete_; }

public Q_SLOTS:
    // Both read the viewer; the arguments are those of its signals.
    void updateComponentWidgets(SD_Struct_ptr);
    void updateLinkWidgets(SD_Struct_ptr, int);

Q_SIGNALS:
    void openedComponent(SD_Struct_ptr component);
    void aComponentChanged();
    void aLinkChanged();
    // Declared for the other windows' wiring; nothing emits it.
    void showAs(int mode);

private:
    void scrollBy(int dx, int dy);
    // Scrolls the viewer's area into view once the scroll area can reach
    // it: the viewer grows with its tree, and the scroll bars follow when
    // the scroll area sees the new size (at once, or when it is shown).
    void showArea(const QRect& area);
    void showPendingArea();

    bool ready_ = false;
    HierarchyViewer* viewer_ = nullptr;
    QComboBox* link_choice_ = nullptr;
    QCheckBox* reuse_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QButtonGroup* show_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* copy_all_ = nullptr;
    QPushButton* group_ = nullptr;
    QPushButton* hide_ = nullptr;
    QPushButton* delete_ = nullptr;
    QRect pending_area_;
};
