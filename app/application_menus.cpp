// The main window's menu bar, the small handlers behind its entries that
// are no file commands, and the updaters that keep entries enabled, checked
// and labelled as the hierarchy's selection and the undo history allow.
// The Edit menu also pops up on a right click in the hierarchy; its
// handlers act on the hierarchy viewer's selection.
#include "app/application_window.h"

#include "app/drag_window.h"
#include "app/help_addresses.h"
#include "app/hierarchy_viewer.h"
#include "editors/gui_helpers.h"
#include "facade/animation_handles.h"
#include "facade/sv_global.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

// Builds one menu entry and connects it to a member slot. Only entries given keys get a shortcut
// and are added to the window's own action list. Every entry is returned, so callers can keep it
// for the updaters that enable, check or relabel it later.
QAction* ApplicationWindow::addEntry(QMenu* menu, const QString& text, void (ApplicationWindow::*slot)(),
                                     const QKeySequence& keys)
{
    // The menu creates the action and is its parent, so the action lives as long as the menu.
    QAction* action = menu->addAction(text);
    // The pointer-to-member slot takes no arguments, so the `checked` flag that `triggered`
    // carries is dropped; a checkable entry's handler reads state elsewhere.
    connect(action, &QAction::triggered, this, slot);
    // With no keys, the entry works only from the open menu and is not added to the window.
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The window itself carries the shortcut, so it works wherever the
        // focus is in the window, also with the menu never opened. A text
        // field keeps the keys it edits with (Ctrl+A selects its text,
        // Ctrl+Z undoes its typing): there they are the field's.
        addAction(action);
    }
    // Entries with no later updates ignore this value.
    return action;
}

// Builds the bar and its menus once. The spacer's height is fixed last, because the bar's size
// hint is only known once its menus exist.
void ApplicationWindow::buildMenus()
{
    // The menu bar lives in the spacer row, which keeps its height.
    menu_bar_ = new QMenuBar(menu_spacer_);
    // The object name lets style sheets and lookups by name find the bar.
    menu_bar_->setObjectName(QStringLiteral("qMenuBar"));
    // Keeps the bar inside this window's spacer row rather than in a platform-wide menu bar, which
    // would leave the spacer empty.
    menu_bar_->setNativeMenuBar(false);
    auto* row = new QHBoxLayout(menu_spacer_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(menu_bar_);
    buildFileMenu();
    buildEditMenu();
    buildOtherMenus();
    // Setting the height before the menus were added would size the row for an empty bar.
    menu_spacer_->setFixedHeight(menu_bar_->sizeHint().height());
}

void ApplicationWindow::buildFileMenu()
{
    // Each entry's slot is a parameterless member of this window.
    QMenu* file = menu_bar_->addMenu(QStringLiteral("&File"));
    addEntry(file, QStringLiteral("&New"), &ApplicationWindow::fileNew, Qt::CTRL | Qt::Key_N);
    addEntry(file, QStringLiteral("&Open"), &ApplicationWindow::fileOpen, Qt::CTRL | Qt::Key_O);
    // Insert Item has no shortcut.
    addEntry(file, QStringLiteral("Insert Item"), &ApplicationWindow::fileInsert);
    file->addSeparator();
    addEntry(file, QStringLiteral("&Save"), &ApplicationWindow::fileSave, Qt::CTRL | Qt::Key_S);
    // Ctrl+A is Save As here, not select-all.
    addEntry(file, QStringLiteral("Save &As"), &ApplicationWindow::fileSaveAs, Qt::CTRL | Qt::Key_A);
    QMenu* image = file->addMenu(QStringLiteral("Save Image"));
    addEntry(image, QStringLiteral("P&NG"), &ApplicationWindow::fileSaveImagePNG);
    addEntry(image, QStringLiteral("&JPG"), &ApplicationWindow::fileSaveImageJPG);
    QMenu* images = file->addMenu(QStringLiteral("Save Image Sequence"));
    addEntry(images, QStringLiteral("P&NG"), &ApplicationWindow::fileSaveImagePNGSequence);
    addEntry(images, QStringLiteral("&JPG"), &ApplicationWindow::fileSaveImageJPGSequence);
    QMenu* item = file->addMenu(QStringLiteral("Save &Item"));
    // Only the submenu's own action is kept, so the updater can disable the whole Save Item
    // submenu when no component is selected.
    save_item_entry_ = item->menuAction();
    addEntry(item, QStringLiteral("Component"), &ApplicationWindow::fileSaveItemComponent);
    addEntry(item, QStringLiteral("&Sub Hierarchy"), &ApplicationWindow::fileSaveItemComponentAll);

    using Slot = void (ApplicationWindow::*)();
    // One row per export format: the entry text, the slot for the current frame and the slot for
    // the sequence.
    struct ExportEntry {
        const char* text;
        Slot once;
        Slot sequence;
    };
    static const ExportEntry kExports[] = {
        {"RayShade .&shade", &ApplicationWindow::fileExportRayShade, &ApplicationWindow::fileExportRayShadeSequence},
        {"Wavefront .&obj", &ApplicationWindow::fileExportOBJOptions, &ApplicationWindow::fileExportOBJSequenceOptions},
        {"Autocad .&dxf", &ApplicationWindow::fileExportDXF, &ApplicationWindow::fileExportDXFSequence},
        {"Renderman .&rib", &ApplicationWindow::fileExportRIBOptions, &ApplicationWindow::fileExportRIBSequenceOptions},
        {"LightWave 6.5 .&lwo", &ApplicationWindow::fileExportLWOOptions,
         &ApplicationWindow::fileExportLWOSequenceOptions},
        {"3D Studio .&3ds", &ApplicationWindow::fileExport3DSOptions, &ApplicationWindow::fileExport3DSSequenceOptions},
        {"VRML 1.0 .&wrl", &ApplicationWindow::fileExportVRML, &ApplicationWindow::fileExportVRMLSequence},
    };
    // Both submenus are filled by the same loop, so they list the same formats with the same texts
    // and mnemonics, in table order.
    QMenu* once = file->addMenu(QStringLiteral("&Export"));
    QMenu* sequence = file->addMenu(QStringLiteral("Export Sequence"));
    for (const ExportEntry& e : kExports) {
        addEntry(once, QString::fromLatin1(e.text), e.once);
        addEntry(sequence, QString::fromLatin1(e.text), e.sequence);
    }
    file->addSeparator();
    addEntry(file, QStringLiteral("&Quit"), &ApplicationWindow::fileQuit, Qt::CTRL | Qt::Key_Q);
}

void ApplicationWindow::buildEditMenu()
{
    using Slot = void (ApplicationWindow::*)();
    // The menu is kept so a right click in the hierarchy can pop up this same menu.
    QMenu* edit = edit_menu_ = menu_bar_->addMenu(QStringLiteral("&Edit"));
    // Undo and Redo are kept so updateUndoMenuWidgets can enable them from the history counts.
    undo_entry_ = addEntry(edit, QStringLiteral("&Undo"), &ApplicationWindow::editUndo, Qt::CTRL | Qt::Key_Z);
    redo_entry_ = addEntry(edit, QStringLiteral("&Redo"), &ApplicationWindow::editRedo, Qt::CTRL | Qt::Key_Y);
    edit->addSeparator();

    // The table's order is the menu's order. The kind numbers are not: World passes 10 but sits
    // above Attractor (8) and Patch (9).
    static const struct {
        const char* text;
        Slot slot;
    } kComponents[] = {
        {"&Simple", &ApplicationWindow::editNewComponentSimple},
        {"&Horn", &ApplicationWindow::editNewComponentHorn},
        {"&Tree", &ApplicationWindow::editNewComponentTree},
        {"&Leaf", &ApplicationWindow::editNewComponentLeaf},
        {"&Revo", &ApplicationWindow::editNewComponentRevo},
        {"H&ydra", &ApplicationWindow::editNewComponentHydra},
        {"&PhilBall", &ApplicationWindow::editNewComponentPhiBall},
        {"&Wreath", &ApplicationWindow::editNewComponentWreath},
        {"W&orld", &ApplicationWindow::editNewComponentWorld},
        {"Attractor", &ApplicationWindow::editNewComponentAttractor},
        {"Patch", &ApplicationWindow::editNewComponentPatch},
    };
    QMenu* create = edit->addMenu(QStringLiteral("&New Component"));
    for (const auto& c : kComponents)
        addEntry(create, QString::fromLatin1(c.text), c.slot);

    // These five entries and the primitive submenu are kept so updateComponentMenuWidgets can
    // disable them for no selection or a camera. Hide and Group are also relabelled there.
    copy_entry_ = addEntry(edit, QStringLiteral("&Copy Component"), &ApplicationWindow::editCopyComponent,
                           Qt::CTRL | Qt::Key_C);
    copy_all_entry_ = addEntry(edit, QStringLiteral("Copy Component &And Children"),
                               &ApplicationWindow::editCopyAllComponent, Qt::CTRL | Qt::Key_K);
    hide_entry_ = addEntry(edit, QStringLiteral("&Hide Component"), &ApplicationWindow::editHideComponent,
                           Qt::CTRL | Qt::Key_H);
    group_entry_ = addEntry(edit, QStringLiteral("&Group Component"), &ApplicationWindow::editGroupComponent,
                            Qt::CTRL | Qt::Key_G);
    // Delete gets no keys, so it is reachable only through the menu.
    delete_entry_ = addEntry(edit, QStringLiteral("&Delete Component"), &ApplicationWindow::editDeleteComponent);
    edit->addSeparator();

    // Kinds 0 to 12 follow menu order. Both triangle entries pass no status text, so on success
    // the status line keeps what it showed.
    static const struct {
        const char* text;
        Slot slot;
    } kPrimitives[] = {
        {"&None", &ApplicationWindow::editSetPrimitiveNone},
        {"&Tube", &ApplicationWindow::editSetPrimitiveTube},
        {"&Area", &ApplicationWindow::editSetPrimitiveArea},
        {"&Square", &ApplicationWindow::editSetPrimitiveSquare},
        {"C&ircle", &ApplicationWindow::editSetPrimitiveCircle},
        {"&Box", &ApplicationWindow::editSetPrimitiveBox},
        {"S&phere", &ApplicationWindow::editSetPrimitiveSphere},
        {"Tor&us", &ApplicationWindow::editSetPrimitiveTorus},
        {"C&ylinder", &ApplicationWindow::editSetPrimitiveCylinder},
        {"&Cone", &ApplicationWindow::editSetPrimitiveCone},
        {"Attractor", &ApplicationWindow::editSetPrimitiveAttractor},
        {"Triangle Up", &ApplicationWindow::editSetPrimitiveTriangle1},
        {"Triangle Down", &ApplicationWindow::editSetPrimitiveTriangle2},
    };
    QMenu* primitive = edit->addMenu(QStringLiteral("Set Primitive On Component"));
    set_primitive_entry_ = primitive->menuAction();
    for (const auto& p : kPrimitives)
        addEntry(primitive, QString::fromLatin1(p.text), p.slot);
    edit->addSeparator();

    QMenu* link_type = edit->addMenu(QStringLiteral("Set Link Type"));
    link_simple_entry_ = addEntry(link_type, QStringLiteral("&Simple"), &ApplicationWindow::editSetLinkTypeSimple);
    link_multiple_entry_ =
        addEntry(link_type, QStringLiteral("&Multiple"), &ApplicationWindow::editSetLinkTypeMultiple);
    // The two link entries are checkable but not grouped; setLinkKind keeps at most one of them
    // checked by setting both marks together.
    link_simple_entry_->setCheckable(true);
    link_multiple_entry_->setCheckable(true);
    QMenu* reuse = edit->addMenu(QStringLiteral("Re-Use Link"));
    // As with Save Item, the Re-Use Link submenu is disabled as a whole when the hierarchy has no
    // current link.
    reuse_link_entry_ = reuse->menuAction();
    addEntry(reuse, QStringLiteral("O&n"), &ApplicationWindow::editSetLinkReUseOn);
    addEntry(reuse, QStringLiteral("O&ff"), &ApplicationWindow::editSetLinkReUseOff);
}

void ApplicationWindow::buildOtherMenus()
{
    using Slot = void (ApplicationWindow::*)();
    QMenu* special = menu_bar_->addMenu(QStringLiteral("&Special"));
    addEntry(special, QStringLiteral("Reload &Textures"), &ApplicationWindow::specialReloadTextures);

    // Entries in menu order; `window` indexes windows_ (hierarchy,
    // libraries, model view, animation editor, parameter editor, animation
    // control), as window_entries_ does.
    static const struct {
        // `window` is the slot in windows_ and window_entries_, which differs from the table
        // position for the last two rows.
        const char* text;
        Slot slot;
        int window;
    } kWindows[6] = {
        {"Show/Hide &Hierarchy Editor", &ApplicationWindow::windowShowHideHW, 0},
        {"Show/Hide &Libraries", &ApplicationWindow::windowShowHideLW, 1},
        {"Show/Hide &Model View", &ApplicationWindow::windowShowHideMVW, 2},
        {"Show/Hide &Animation Editor", &ApplicationWindow::windowShowHideAEW, 3},
        {"Show/Hide &Animation Controls", &ApplicationWindow::windowShowHideACW, 5},
        {"Show/Hide &Parameter Editor", &ApplicationWindow::windowShowHidePEW, 4},
    };
    // Each entry is checkable; its mark is corrected by showHideWindow to follow the window rather
    // than the click.
    QMenu* windows = menu_bar_->addMenu(QStringLiteral("&Window"));
    for (const auto& w : kWindows) {
        QAction* entry = addEntry(windows, QString::fromLatin1(w.text), w.slot);
        entry->setCheckable(true);
        // Stored by window index, so showHideWindow(index) finds the entry for the window it
        // toggles.
        window_entries_[w.window] = entry;
    }

    // Every web entry goes through openWebEntry and its confirmation box.
    QMenu* help = menu_bar_->addMenu(QStringLiteral("Help"));
    addEntry(help, QStringLiteral("About"), &ApplicationWindow::helpAbout);
    help->addSeparator();
    addEntry(help, QStringLiteral("Visit Website"), &ApplicationWindow::helpWebsite);
    addEntry(help, QStringLiteral("Visit Online Store"), &ApplicationWindow::helpWebsiteOnlineStore);
    addEntry(help, QStringLiteral("Visit User Group"), &ApplicationWindow::helpWebsiteDiscussionGroup);
    help->addSeparator();
    addEntry(help, QStringLiteral("Download Reference Manual"), &ApplicationWindow::helpWebsiteReference);
    addEntry(help, QStringLiteral("Download Tutorial"), &ApplicationWindow::helpWebsiteTutorial);
}

// ---------------------------------------------------------------- updaters

void ApplicationWindow::updateComponentMenuWidgets(SD_Struct*)
{
    // The viewer's selection decides, whatever the signal carried.
    SD_Struct* c = currentComponent();
    // Save Item needs only a selection; the camera may be saved as an item.
    save_item_entry_->setEnabled(c != nullptr);
    // No selection and the camera both disable the editing entries. For example, selecting the
    // camera enables Save Item but greys out Copy, Hide, Group, Delete and Set Primitive.
    const bool editable = c && componentKindIndex(c) != COMP_CAMERA;
    for (QAction* a : {copy_entry_, copy_all_entry_, group_entry_, hide_entry_, delete_entry_, set_primitive_entry_})
        a->setEnabled(editable);
    // The hide and group flags are looked up by component name in the current key sequence. A
    // false `seq` means both labels read Hide and Group.
    svKeySequence seq = svGlobal::keySequence();
    const bool hidden = c && seq && seq.isHidden(c->name);
    const bool grouped = c && seq && seq.isGroup(c->name);
    hide_entry_->setText(hidden ? QStringLiteral("UnHide Component") : QStringLiteral("Hide Component"));
    group_entry_->setText(grouped ? QStringLiteral("UnGroup Component") : QStringLiteral("Group Component"));
    // The link marks are refreshed with the component too, since a new selection can carry a
    // different link.
    setLinkKind(hierarchyViewer()->linkKind());
}

void ApplicationWindow::updateLinkMenuWidgets(SD_Struct*, int)
{
    // Re-Use Link is enabled only while the viewer reports a current link.
    setLinkKind(hierarchyViewer()->linkKind());
    reuse_link_entry_->setEnabled(hierarchyViewer()->currentLink() != nullptr);
}

// The check marks of Set Link Type; a kind that is neither leaves both.
void ApplicationWindow::setLinkKind(int kind)
{
    // Only 1 (simple) and 512 (multiple) set marks; e.g. kind 0 leaves both entries as they were,
    // not both cleared.
    if (kind != 1 && kind != 512)
        return;
    link_simple_entry_->setChecked(kind == 1);
    link_multiple_entry_->setChecked(kind == 512);
}

// An entry is enabled only when undo is allowed at all and the history holds at least one step in
// its direction.
void ApplicationWindow::updateUndoMenuWidgets()
{
    // The first calls come while the window is still being built.
    if (!undo_entry_)
        return;
    // With undo_allowed_ false, both entries stay disabled whatever the counts.
    undo_entry_->setEnabled(undo_allowed_ && svGlobal::undoCount() > 0);
    redo_entry_->setEnabled(undo_allowed_ && svGlobal::redoCount() > 0);
}

void ApplicationWindow::popupHierarchyMenu(const QPoint& global)
{
    // The first action of the Edit menu, Undo, is placed under the pointer. An Edit menu with no
    // actions gives a null action, and the menu then opens at the plain position.
    edit_menu_->popup(global, edit_menu_->actions().value(0));
}

// ------------------------------------------------------------ Edit handlers

// A refused command (its box told why) or one that did nothing leaves no
// text that claims otherwise.
void ApplicationWindow::tellOutcome(bool done, const char* status)
{
    // An empty text clears the status line. A success with no status text leaves the line
    // unchanged.
    if (!done)
        statusMessage(QString());
    else if (status)
        statusMessage(QString::fromLatin1(status));
}

void ApplicationWindow::newComponent(int kind, const char* status)
{
    // The kind goes to the viewer, which adds under the current selection. Its boolean result
    // alone decides whether the text is shown.
    tellOutcome(hierarchyViewer()->addUnderSelectedComponent(kind), status);
}

// Each handler pairs a kind number with its status text; see the table in buildEditMenu for the
// menu order.
void ApplicationWindow::editNewComponentSimple() { newComponent(0, "Editting simple component.."); }
void ApplicationWindow::editNewComponentHorn() { newComponent(1, "Editting horn component.."); }
void ApplicationWindow::editNewComponentTree() { newComponent(2, "Editting tree component.."); }
void ApplicationWindow::editNewComponentLeaf() { newComponent(3, "Editting leaf component.."); }
void ApplicationWindow::editNewComponentRevo() { newComponent(4, "Editting revo component.."); }
void ApplicationWindow::editNewComponentHydra() { newComponent(5, "Editting hydra component.."); }
void ApplicationWindow::editNewComponentPhiBall() { newComponent(6, "Editting phiball component.."); }
void ApplicationWindow::editNewComponentWreath() { newComponent(7, "Editting wreath component.."); }
void ApplicationWindow::editNewComponentWorld() { newComponent(10, "Editting world component.."); }
void ApplicationWindow::editNewComponentAttractor() { newComponent(8, "Editting attractor component.."); }
void ApplicationWindow::editNewComponentPatch() { newComponent(9, "Editting patch component.."); }

void ApplicationWindow::setPrimitive(int type, const char* status)
{
    // The viewer applies the type to its selected component; a false result clears the status
    // line.
    tellOutcome(hierarchyViewer()->setPrimitiveTypeOnSelectedComponent(type), status);
}

void ApplicationWindow::editSetPrimitiveNone() { setPrimitive(0, "Primitive on current component set to none."); }
void ApplicationWindow::editSetPrimitiveTube() { setPrimitive(1, "Primitive on current component set to tube."); }
void ApplicationWindow::editSetPrimitiveArea() { setPrimitive(2, "Primitive on current component set to area."); }
void ApplicationWindow::editSetPrimitiveSquare() { setPrimitive(3, "Primitive on current component set to square."); }
void ApplicationWindow::editSetPrimitiveCircle() { setPrimitive(4, "Primitive on current component set to circle."); }
void ApplicationWindow::editSetPrimitiveBox() { setPrimitive(5, "Primitive on current component set to box."); }
void ApplicationWindow::editSetPrimitiveSphere() { setPrimitive(6, "Primitive on current component set to sphere."); }
void ApplicationWindow::editSetPrimitiveTorus() { setPrimitive(7, "Primitive on current component set to torus."); }
void ApplicationWindow::editSetPrimitiveCylinder()
{
    setPrimitive(8, "Primitive on current component set to cylinder.");
}
void ApplicationWindow::editSetPrimitiveCone() { setPrimitive(9, "Primitive on current component set to cone."); }
void ApplicationWindow::editSetPrimitiveAttractor()
{
    setPrimitive(10, "Primitive on current component set to attractor.");
}
void ApplicationWindow::editSetPrimitiveTriangle1() { setPrimitive(11, nullptr); }
void ApplicationWindow::editSetPrimitiveTriangle2() { setPrimitive(12, nullptr); }

void ApplicationWindow::editCopyComponent()
{
    // A copy that succeeds leaves the status line as it was.
    tellOutcome(hierarchyViewer()->copySelectedComponent(), nullptr);
}

void ApplicationWindow::editCopyAllComponent()
{
    tellOutcome(hierarchyViewer()->copyAllSelectedComponent(),
                "Component (and children) copied, ready to paste under next selected component.");
}

void ApplicationWindow::editHideComponent()
{
    // The labels are refreshed after the toggle, so the entry now offers the opposite action; e.g.
    // after hiding, it reads UnHide Component.
    const bool done = hierarchyViewer()->hideSelectedComponent();
    updateComponentMenuWidgets(nullptr);
    tellOutcome(done, "Component hidden/unhidden.");
}

void ApplicationWindow::editGroupComponent()
{
    // As with Hide, the refresh runs whether or not the group changed.
    const bool done = hierarchyViewer()->groupSelectedComponent();
    updateComponentMenuWidgets(nullptr);
    tellOutcome(done, "Component grouped/ungrouped.");
}

namespace {

// What Delete came to, for the status line.
const char* removal_status(HierarchyViewer::Removal removal)
{
    using Removal = HierarchyViewer::Removal;
    // Every Removal outcome maps to its own message, so Delete always reports what happened,
    // unlike the handlers that go through tellOutcome.
    switch (removal) {
    case Removal::Removed:
        return "Component deleted.";
    case Removal::NoSelection:
        return "Nothing deleted: no component is selected.";
    case Removal::Camera:
        return "Nothing deleted: the camera cannot be deleted.";
    case Removal::Locked:
        return "Nothing deleted: the component is open in an editor.";
    case Removal::Shared:
        return "Nothing deleted: the component is shared by more than one parent.";
    }
    // A value matching no case yields an empty text, which clears the status line.
    return "";
}

} // namespace

void ApplicationWindow::editDeleteComponent()
{
    // The viewer's answer is shown whatever it was, including why nothing was deleted.
    statusMessage(QString::fromLatin1(removal_status(hierarchyViewer()->removeSelectedComponent())));
}

void ApplicationWindow::setLinkType(int kind, const char* status)
{
    // The viewer reports whether the parent took the link kind. The status line then shows either
    // the given text or the refusal.
    const bool taken = hierarchyViewer()->setLinkTypeDirect(kind);
    setLinkKind(kind);
    statusMessage(taken ? QString::fromLatin1(status)
                        : QStringLiteral("Linktype not set: the parent cannot take such a link."));
}

// 1 and 512 are the same kinds setLinkKind checks for.
void ApplicationWindow::editSetLinkTypeSimple() { setLinkType(1, "Linktype set to simple."); }
void ApplicationWindow::editSetLinkTypeMultiple() { setLinkType(512, "Linktype set to multiple."); }

void ApplicationWindow::editSetLinkReUseOn()
{
    // Both handlers pass the wanted state to the viewer; only its result picks the message.
    tellOutcome(hierarchyViewer()->referenceLink(true), "Link re-usage set to on.");
}

void ApplicationWindow::editSetLinkReUseOff()
{
    tellOutcome(hierarchyViewer()->referenceLink(false), "Link re-usage set to off.");
}

// ------------------------------------------------ Special, Window and Help

void ApplicationWindow::specialReloadTextures()
{
    // The view is redrawn after the flush, so the window shows the result at once rather than at
    // the next redraw.
    svGlobal::flushTextures();
    svGlobal::updateView();
    statusMessage(QStringLiteral("Textures reloaded."));
}

// Toggles one dock window by its index in windows_. States 2 and 3 lead to showing, 0 and 1 to
// hiding.
void ApplicationWindow::showHideWindow(int index, const char* status)
{
    DragWindow* w = windows_[index];
    // The window's own state decides (a checkable entry has already flipped
    // its mark when the user chose it); the mark then follows the window.
    const int state = w->dockState();
    // The state read before setVisible is used throughout, because setVisible can change it
    // through the show or hide event.
    const bool show = state == 2 || state == 3;
    window_entries_[index]->setChecked(show);
    w->setVisible(show);
    // A window whose column is out of the window, or a window of a window
    // not yet on screen, gets no show or hide event: its state follows the
    // entry all the same, so that the columns are laid out as it says.
    if (w->dockState() == state)
        w->setDockState(show ? (state == 2 ? 1 : 0) : (state == 1 ? 2 : 3));
    // The other widgets are reset after the state change, so they lay out the new set of visible
    // windows.
    resetWidgets();
    statusMessage(QString::fromLatin1(status));
}

void ApplicationWindow::windowShowHideHW() { showHideWindow(0, "Toggled heirarchy window visibility."); }
void ApplicationWindow::windowShowHideLW() { showHideWindow(1, "Toggled library window visibility."); }
void ApplicationWindow::windowShowHideMVW() { showHideWindow(2, "Toggled modelview window visibility."); }
void ApplicationWindow::windowShowHideAEW() { showHideWindow(3, "Toggled animation editor window visibility."); }
void ApplicationWindow::windowShowHideACW() { showHideWindow(5, "Toggled animation control window visibility."); }
void ApplicationWindow::windowShowHidePEW() { showHideWindow(4, "Toggled parameter editor window visibility."); }

void ApplicationWindow::helpAbout()
{
    // Centres the splash on this window. For a window at x 100 and 800 wide and a splash 400 wide,
    // the splash lands at x 100 + 400 - 200 = 300; y works the same way.
    splash_->move(x() + width() / 2 - splash_->width() / 2, y() + height() / 2 - splash_->height() / 2);
    splash_->show();
    // Raising keeps the splash above the window when it was already shown behind it.
    splash_->raise();
}

void ApplicationWindow::openWebEntry(int entry)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Going online.."),
                    QStringLiteral("This request will bring you to a website.\n\nIs this ok?"),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    // Ok is the default, so Enter goes ahead. Only a Cancel result stops here.
    box.setDefaultButton(QMessageBox::Ok);
    if (box.exec() == QMessageBox::Cancel)
        return;
    // The entry number is turned into its address, and then into a URL that is invalid for
    // anything but a web page.
    const std::string address = helpWebAddress(entry);
    const QUrl url = webAddressUrl(address);
    // An invalid URL stops here with the address quoted in the box, so nothing is handed to the
    // desktop.
    if (!url.isValid()) {
        // The opener would start a local file or program as readily.
        const std::string message = "Only web pages (http or https) are opened, not \"" + address + "\".";
        errorBox(message.c_str());
        return;
    }
    // Without a browser the desktop opens nothing: the user learns it here,
    // with the address to open by hand, not only on the terminal.
    if (QDesktopServices::openUrl(url))
        statusMessage(QStringLiteral("Website is loading .. please wait."));
    else
        statusMessage(QStringLiteral("The website could not be opened: %1").arg(url.toString()));
}

// Each Help entry passes its own constant; openWebEntry does the asking, the checking and the
// opening.
void ApplicationWindow::helpWebsite() { openWebEntry(HELP_WEBSITE); }
void ApplicationWindow::helpWebsiteOnlineStore() { openWebEntry(HELP_ONLINE_STORE); }
void ApplicationWindow::helpWebsiteDiscussionGroup() { openWebEntry(HELP_USER_GROUP); }
void ApplicationWindow::helpWebsiteReference() { openWebEntry(HELP_REFERENCE); }
void ApplicationWindow::helpWebsiteTutorial() { openWebEntry(HELP_TUTORIAL); }
