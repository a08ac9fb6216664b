/*
 * Builds the hierarchy window: a Show box that switches the viewer between component and primitive
 * mode, a scroll area holding the HierarchyViewer, a row with the link kind choice and the ReUse
 * box, and a grid of five edit buttons, stacked in one four-row layout. Button clicks and widget
 * changes go straight to the viewer's slots, and the viewer's signals are forwarded or used to
 * refresh the buttons and link widgets from its selection. Scroll and show requests from the
 * viewer move the scroll bars, and a show request waits until the scroll range can reach the area.
 * Widget refreshes do nothing until construction has finished.
 */
#include "app/hierarchy_window.h"

#include "app/hierarchy_viewer.h"
#include "editors/gui_helpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {

// Makes a 50 x 20 button that stays disabled until a component is selected, and places it in three
// columns by index: 0 to 2 fill the first row, and 4 goes to row 1, column 1.
QPushButton* edit_button(const char* text, const char* name, QWidget* parent, QGridLayout* grid, int at)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(50, 20);
    button->setEnabled(false);
    grid->addWidget(button, at / 3, at % 3);
    return button;
}

} // namespace

HierarchyWindow::HierarchyWindow(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : DragWindow(QStringLiteral("Hierarchy"), parent, name, flags)
{
    QWidget* area = content();
    // The tree needs room; the main window gives the column this width.
    setMinimumWidth(200);

    auto* show_box = new QGroupBox(QStringLiteral("Show"), area);
    show_box->setObjectName(QStringLiteral("qShowBG"));
    auto* show_row = new QHBoxLayout(show_box);
    show_ = new QButtonGroup(show_box);
    auto* components = new QRadioButton(QStringLiteral("Component"), show_box);
    components->setObjectName(QStringLiteral("qCompononentsRB"));
    auto* primitives = new QRadioButton(QStringLiteral("Primitive"), show_box);
    primitives->setObjectName(QStringLiteral("qPrimitivesRB"));
    show_->addButton(components, 0);
    show_->addButton(primitives, 1);
    show_row->addWidget(components);
    show_row->addWidget(primitives);
    components->setChecked(true);

    scroll_ = new QScrollArea(area);
    scroll_->setObjectName(QStringLiteral("qSV"));
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->viewport()->setBackgroundRole(backgroundRole());
    // The viewer gets no parent here; setWidget makes the scroll area its owner.
    viewer_ = new HierarchyViewer(nullptr, "qHV");
    scroll_->setWidget(viewer_);

    connect(viewer_, &HierarchyViewer::openedComponent, this, &HierarchyWindow::openedComponent);
    connect(viewer_, &HierarchyViewer::selectedComponent, this, &HierarchyWindow::updateComponentWidgets);
    connect(viewer_, &HierarchyViewer::selectedLink, this, &HierarchyWindow::updateLinkWidgets);
    connect(viewer_, &HierarchyViewer::aComponentChanged, this, &HierarchyWindow::aComponentChanged);
    connect(viewer_, &HierarchyViewer::aLinkChanged, this, &HierarchyWindow::aLinkChanged);
    // Qt calls slots in the order they were connected, so whatever listens to the forwarded
    // signals runs before the buttons are refreshed.
    connect(viewer_, &HierarchyViewer::aComponentChanged, this, &HierarchyWindow::resetWidgets);
    connect(viewer_, &HierarchyViewer::aLinkChanged, this, &HierarchyWindow::resetWidgets);
    connect(show_, &QButtonGroup::idClicked, viewer_, &HierarchyViewer::setShowMode);
    connect(viewer_, &HierarchyViewer::scrollRequest, this, &HierarchyWindow::scrollBy);
    connect(viewer_, &HierarchyViewer::showRequest, this, &HierarchyWindow::showArea);
    // A show request that the scroll range could not reach yet is retried each time the viewer
    // grows and a range changes.
    for (QScrollBar* bar : {scroll_->horizontalScrollBar(), scroll_->verticalScrollBar()})
        connect(bar, &QScrollBar::rangeChanged, this, &HierarchyWindow::showPendingArea);

    auto* link_row = new QWidget(area);
    link_row->setObjectName(QStringLiteral("qOtherButtonsHB"));
    auto* link_layout = new QHBoxLayout(link_row);
    link_layout->setContentsMargins(4, 0, 4, 0);
    auto* link_label = new QLabel(QStringLiteral("Link"), link_row);
    link_label->setObjectName(QStringLiteral("qLinkL"));
    link_choice_ = new QComboBox(link_row);
    link_choice_->setObjectName(QStringLiteral("qLinkCB"));
    link_choice_->addItems({QStringLiteral("simple"), QStringLiteral("multiple")});
    connect(link_choice_, &QComboBox::activated, viewer_, &HierarchyViewer::setLinkTypeFromInterface);
    auto* reuse_label = new QLabel(QStringLiteral("ReUse"), link_row);
    reuse_label->setObjectName(QStringLiteral("qRefL"));
    reuse_ = new QCheckBox(link_row);
    reuse_->setObjectName(QStringLiteral("qRefCB"));
    connect(reuse_, &QCheckBox::toggled, viewer_, &HierarchyViewer::referenceLink);
    link_layout->addWidget(link_label);
    link_layout->addWidget(link_choice_);
    link_layout->addWidget(reuse_label);
    link_layout->addWidget(reuse_);
    // New links go into the parent kind's own list until the user chooses.
    link_choice_->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the viewer is told the initial kind directly.
    viewer_->setLinkTypeFromInterface(1);
    reuse_->setEnabled(false);

    auto* buttons = new QWidget(area);
    buttons->setObjectName(QStringLiteral("qOtherButtonsHB"));
    auto* grid = new QGridLayout(buttons);
    // Two rows of 20-pixel buttons in the 42 pixels of the row.
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setSpacing(2);
    copy_ = edit_button("Copy", "qCopyPB", buttons, grid, 0);
    group_ = edit_button("Group", "qGroupPB", buttons, grid, 1);
    delete_ = edit_button("Delete", "qDeletePB", buttons, grid, 2);
    copy_all_ = edit_button("CopyAll", "qCopyAllPB", buttons, grid, 3);
    hide_ = edit_button("Hide", "qHidePB", buttons, grid, 4);
    connect(copy_, &QPushButton::clicked, viewer_, &HierarchyViewer::copySelectedComponent);
    connect(group_, &QPushButton::clicked, viewer_, &HierarchyViewer::groupSelectedComponent);
    connect(delete_, &QPushButton::clicked, viewer_, &HierarchyViewer::removeSelectedComponent);
    connect(copy_all_, &QPushButton::clicked, viewer_, &HierarchyViewer::copyAllSelectedComponent);
    connect(hide_, &QPushButton::clicked, viewer_, &HierarchyViewer::hideSelectedComponent);

    show_box->setFixedHeight(55);
    link_row->setFixedHeight(35);
    buttons->setFixedHeight(42);

    auto* layout = new QGridLayout(area);
    layout->setObjectName(QStringLiteral("qLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(show_box, 0, 0);
    layout->addWidget(scroll_, 1, 0);
    layout->addWidget(link_row, 2, 0);
    layout->addWidget(buttons, 3, 0);
    layout->activate();
    // Set last, so that selection signals sent during construction leave the half-built widgets
    // alone.
    ready_ = true;
}

void HierarchyWindow::scrollBy(int dx, int dy)
{
    QScrollBar* across = scroll_->horizontalScrollBar();
    QScrollBar* down = scroll_->verticalScrollBar();
    // The scroll bars clamp the new values to their ranges, so a request past either end stops at
    // that end.
    across->setValue(across->value() + dx);
    down->setValue(down->value() + dy);
}

void HierarchyWindow::showArea(const QRect& area)
{
    pending_area_ = area;
    showPendingArea();
}

void HierarchyWindow::showPendingArea()
{
    // A null rect means that no area is waiting.
    if (pending_area_.isNull())
        return;
    // The area with the margin the scroll keeps around it.
    const QRect wanted = pending_area_.adjusted(-HierarchyViewer::kOffset, -HierarchyViewer::kOffset,
                                                HierarchyViewer::kOffset, HierarchyViewer::kOffset);
    const QWidget* view = scroll_->viewport();
    const int reach_x = scroll_->horizontalScrollBar()->maximum() + view->width();
    const int reach_y = scroll_->verticalScrollBar()->maximum() + view->height();
    // The viewer may not have grown to its new tree yet. For example, with a 200-pixel viewport
    // and a horizontal maximum of 300, the reach is 500. An area ending at 495 wants 505 and stays
    // pending until a range change calls this again.
    if (wanted.right() >= reach_x || wanted.bottom() >= reach_y)
        return;
    const QRect area = pending_area_;
    // The area is cleared before scrolling, so it is shown only once.
    pending_area_ = QRect();
    // ensureVisible takes the area's centre and half-extents plus the same margin, so the whole
    // margin-expanded area comes into view.
    scroll_->ensureVisible(area.center().x(), area.center().y(), area.width() / 2 + HierarchyViewer::kOffset,
                           area.height() / 2 + HierarchyViewer::kOffset);
}

void HierarchyWindow::updateComponentWidgets(SD_Struct_ptr)
{
    if (!ready_)
        return;
    SD_Struct* s = viewer_->currentComponent();
    // The labels follow the selected component's flags, so the same button both sets a flag and
    // clears it.
    hide_->setText(s && s->hide ? QStringLiteral("UnHide") : QStringLiteral("Hide"));
    group_->setText(s && s->group ? QStringLiteral("UnGroup") : QStringLiteral("Group"));
    // The edit buttons are enabled only while a component other than the camera is selected.
    const bool on = s && componentKindIndex(s) != COMP_CAMERA;
    for (QPushButton* b : {copy_, copy_all_, group_, hide_, delete_})
        b->setEnabled(on);
}

void HierarchyWindow::updateLinkWidgets(SD_Struct_ptr, int)
{
    if (!ready_)
        return;
    int item = -1;
    // Kind 1 is shown as simple and kind 512 as multiple; any other kind leaves item at -1 and the
    // choice unchanged.
    switch (viewer_->linkKind()) {
    case 1: item = 0; break;
    case 512: item = 1; break;
    case 16: item = 2; break;
    default: break;
    }
    // The choice has no item for leaf links: it stays as it is.
    if (item >= 0 && item < link_choice_->count() && item != link_choice_->currentIndex())
        link_choice_->setCurrentIndex(item);
    const bool reference = viewer_->isReferenceLink();
    if (reference != reuse_->isChecked()) {
        // Showing the selected link's flag is no edit of it.
        const QSignalBlocker quiet(reuse_);
        reuse_->setChecked(reference);
    }
    // ReUse can only be changed while the viewer has a link selected.
    reuse_->setEnabled(viewer_->currentLink() != nullptr);
}

void HierarchyWindow::resetWidgets()
{
    // Both updates read the selection from the viewer, so no component or link is passed. repaint
    // draws the viewer at once rather than queuing an update.
    updateLinkWidgets(nullptr, viewer_->linkKind());
    updateComponentWidgets(nullptr);
    viewer_->repaint();
}
