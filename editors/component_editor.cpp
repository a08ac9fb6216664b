/*
 * Builds a page's tab widget, keeps one list of widget items per tab, lays those lists out, binds
 * the shared Basic, Primitive and Material tabs to a component, and renames it. A kind page calls
 * createTab and then the insert functions per list. Each edit stores the node, binds with every
 * list widget's signals blocked and runs one layout pass at the end. The item states (SHOWN,
 * HIDDEN, LABEL, SEPARATOR) are the only input to updateWidgets: showWidget and hideWidget change
 * a state, and placement follows at the next pass. The destructor frees the page's own widgets and
 * hands the shared ones back.
 */
#include "editors/component_editor.h"

#include "editors/component_helpers.h"
#include "editors/component_tabs.h"
#include "editors/editor_hooks.h"
#include "editors/flag_editor.h"
#include "editors/gui_helpers.h"
#include "editors/line_edit.h"
#include "editors/number_editor.h"
#include "editors/string_editor.h"
#include "facade/animation_handles.h"
#include "facade/sv_global.h"
#include "report/report.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace {

// The tabs and every inserted widget use this 7-point font.
QFont tabFont()
{
    return QFont(QStringLiteral("helvetica"), 7, QFont::Normal);
}

} // namespace

SVComponentEditor::SVComponentEditor(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // Paired with sharedTabsRelease in the destructor, so the shared tab widgets live at least as
    // long as any page.
    sharedTabsAcquire();
}

SVComponentEditor::~SVComponentEditor()
{
    // The shared widgets go back parentless (another page may show them
    // next); everything else in the lists belongs to this page.
    std::set<QWidget*> own;
    // A set, so a widget inserted into two lists is deleted only once.
    for (const List& list : lists_)
        for (const std::unique_ptr<WidgetListItem>& item : list) {
            // A shared widget is handed back only when its parent is one of this page's contents,
            // that is, when this page laid it out last; one placed by another page stays there.
            if (!isSharedTabWidget(item->widget))
                own.insert(item->widget);
            else if (item->widget->parentWidget() &&
                     std::find(contents_.begin(), contents_.end(), item->widget->parentWidget()) != contents_.end()) {
                item->widget->hide();
                // Unparented before the QWidget destructor runs, which would otherwise delete it
                // along with this page's content widgets.
                item->widget->setParent(nullptr);
            }
        }
    // An own widget that is not placed has no parent, so only this delete frees it; a placed one
    // leaves its parent's child list as it goes.
    for (QWidget* w : own)
        delete w;
    sharedTabsRelease();
}

void SVComponentEditor::createTab(const QStringList& names)
{
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("qGridLO"));
    grid->setContentsMargins(0, 0, 0, 0);
    tab_ = new QTabWidget(this);
    tab_->setObjectName(QStringLiteral("qTab"));
    tab_->setFont(tabFont());
    grid->addWidget(tab_, 0, 0);
    // Names past the fourth get no tab.
    tab_count_ = static_cast<int>(std::min<qsizetype>(names.size(), kMaxTabs));
    for (int t = 0; t < tab_count_; ++t) {
        auto* view = new QScrollArea(tab_);
        view->setObjectName(QStringLiteral("qScrollView"));
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The viewport takes the page's background, so the blank space below the last widget
        // matches the page.
        view->viewport()->setBackgroundRole(backgroundRole());
        view->viewport()->setAutoFillBackground(true);
        // Never narrower than the widgets and a scroll bar beside them: the
        // right ends of the editors (slider, maximum) always show.
        view->setMinimumWidth(kContentWidth + view->verticalScrollBar()->sizeHint().width() + 2 * view->frameWidth());
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("qWInScrollView"));
        view->setWidget(content);
        scroll_views_[t] = view;
        contents_[t] = content;
        tab_->addTab(view, names[t]);
    }
}

void SVComponentEditor::setCurrentList(int list)
{
    // The bound is the four lists, not the tabs created; updateWidgets and findItem visit only
    // lists below tab_count_.
    if (list < 0 || list >= kMaxTabs) {
        Report_err("ERROR: SVComponentEditor::setCurrentList(), list #%d out of bounds [0..%d]\n", list,
                   kMaxTabs - 1);
        return;
    }
    current_list_ = list;
}

WidgetListItem* SVComponentEditor::insert(QWidget* widget)
{
    List& list = lists_[current_list_];
    // A null widget returns null without a message.
    if (!widget)
        return nullptr;
    // When the list is full, the widget stays untouched and remains the caller's.
    if (static_cast<int>(list.size()) >= kMaxItems) {
        Report_err("ERROR: SVComponentEditor::insert(), number of widgets in list %d exceeds limit of %d\n",
                   current_list_, kMaxItems);
        return nullptr;
    }
    list.push_back(std::make_unique<WidgetListItem>());
    WidgetListItem* item = list.back().get();
    item->widget = widget;
    widget->setFont(tabFont());
    // The height is fixed once here, and the layout pass adds these heights: a widget whose size
    // hint is 20 high is 250 by 22 and moves the next one down 22 pixels.
    widget->setFixedSize(kWidgetWidth, widget->sizeHint().height() + 2);
    return item;
}

WidgetListItem* SVComponentEditor::insertLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("qLabelUnknown"));
    return insertMade(label, WidgetListItem::LABEL);
}

WidgetListItem* SVComponentEditor::insertSeparator()
{
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("qLineUnknown"));
    line->setFrameStyle(QFrame::HLine | QFrame::Plain);
    line->setLineWidth(1);
    return insertMade(line, WidgetListItem::SEPARATOR);
}

// A label or separator the page made: its own, also when the list is full.
WidgetListItem* SVComponentEditor::insertMade(QWidget* widget, int state)
{
    WidgetListItem* item = insert(widget);
    if (!item) {
        // The page made this label or separator itself, so a refused one would otherwise leak.
        delete widget;
        return nullptr;
    }
    // insert leaves the state at SHOWN; labels and separators get their own state only afterwards.
    item->state = state;
    return item;
}

WidgetListItem* SVComponentEditor::findItem(const QWidget* widget) const
{
    // Returns the first match, so for a widget in two lists only the earlier item changes state.
    for (int t = 0; t < tab_count_; ++t)
        for (const std::unique_ptr<WidgetListItem>& item : lists_[t])
            if (item->widget == widget)
                return item.get();
    return nullptr;
}

void SVComponentEditor::showWidget(QWidget* widget)
{
    // A null widget or one in no list is ignored.
    if (WidgetListItem* item = widget ? findItem(widget) : nullptr)
        item->state = WidgetListItem::SHOWN;
}

void SVComponentEditor::hideWidget(QWidget* widget)
{
    if (WidgetListItem* item = widget ? findItem(widget) : nullptr)
        item->state = WidgetListItem::HIDDEN;
}

int SVComponentEditor::itemCount(int list) const
{
    // An out-of-range list counts as empty, which makes item() return null for it.
    return list >= 0 && list < kMaxTabs ? static_cast<int>(lists_[list].size()) : 0;
}

const WidgetListItem* SVComponentEditor::item(int list, int index) const
{
    if (index < 0 || index >= itemCount(list))
        return nullptr;
    return lists_[list][index].get();
}

QScrollArea* SVComponentEditor::scrollView(int tab) const
{
    return tab >= 0 && tab < kMaxTabs ? scroll_views_[tab] : nullptr;
}

QWidget* SVComponentEditor::contentWidget(int tab) const
{
    return tab >= 0 && tab < kMaxTabs ? contents_[tab] : nullptr;
}

// A separator closes a group: it shows when a shown widget stands above it
// before the previous separator. A label opens one: it shows when a shown
// widget follows before the next separator.
bool SVComponentEditor::placed(const List& list, size_t index) const
{
    switch (list[index]->state) {
    case WidgetListItem::SHOWN:
        return true;
    case WidgetListItem::SEPARATOR:
        // Counts k down from index - 1 to 0 without wrapping the unsigned index. The backward scan
        // passes over labels and hidden widgets. For example, in [LABEL, HIDDEN, SEPARATOR]
        // neither the label nor the separator is placed, so a group whose widgets are all hidden
        // vanishes completely.
        for (size_t k = index; k-- > 0;) {
            if (list[k]->state == WidgetListItem::SHOWN)
                return true;
            if (list[k]->state == WidgetListItem::SEPARATOR)
                return false;
        }
        return false;
    case WidgetListItem::LABEL:
        for (size_t k = index + 1; k < list.size(); ++k) {
            if (list[k]->state == WidgetListItem::SHOWN)
                return true;
            if (list[k]->state == WidgetListItem::SEPARATOR)
                return false;
        }
        return false;
    default:
        // HIDDEN items are never placed.
        return false;
    }
}

void SVComponentEditor::updateWidgets()
{
    // edit locks updates while it switches the primitive and material widgets, so their many show
    // and hide calls cost one pass at the end.
    if (update_lock_ > 0)
        return;
    for (int t = 0; t < tab_count_; ++t) {
        QWidget* content = contents_[t];
        content->hide();
        int y = 0;
        const List& list = lists_[t];
        for (size_t i = 0; i < list.size(); ++i) {
            QWidget* w = list[i]->widget;
            if (placed(list, i)) {
                // setParent hides a widget, so show must follow it.
                if (w->parentWidget() != content)
                    w->setParent(content);
                w->move(1, y);
                w->show();
                // Widgets sit at x = 1, and the content is 252 wide (kContentWidth), which leaves
                // one pixel on either side.
                y += w->height();
            } else {
                // Out of every page: a hidden shared widget must not stay
                // behind on the page that showed it before.
                w->hide();
                if (w->parentWidget())
                    w->setParent(nullptr);
            }
        }
        content->show();
        // Sizing the content to the summed heights lets the scroll area scroll exactly over the
        // stacked widgets.
        content->resize(kContentWidth, y);
    }
}

void SVComponentEditor::blockAllSignals(bool block)
{
    // Covers all four lists, the shared widgets included; those are the same objects on every
    // page.
    for (const List& list : lists_)
        for (const std::unique_ptr<WidgetListItem>& item : list)
            item->widget->blockSignals(block);
}

void SVComponentEditor::edit(SD_Struct* node)
{
    if (!node) {
        // A null node changes nothing, and node_ keeps the previous binding.
        Report_err("ERROR: SVComponentEditor::edit(), cannot edit a NULL pointer\n");
        return;
    }
    node_ = node;
    // Blocked so that loading values into the editors emits no edits and adds no undo step.
    blockAllSignals(true);
    // Each shared tab is bound only when its widgets exist.
    if (basicTabWidgets())
        bindBasicTab();
    if (primitiveTabWidgets())
        bindPrimitiveTab();
    if (materialTabWidgets())
        bindMaterialTab();
    lockUpdates();
    setPrimitiveTypeAndUpdatePrimitiveWidgets(primitiveTypeIndex(node));
    updateMaterialWidgets();
    unlockUpdates();
    updateWidgets();
    // Unblocked only after the layout pass, so placing and showing widgets emits nothing either.
    blockAllSignals(false);
}

void SVComponentEditor::insertTransform(const TransformEditors& w)
{
    insertLabel(QStringLiteral("Transformation:"));
    // Nine editors in the order translate, rotate, scale, each x, y, z, followed by Lock Scale and
    // a separator, all in the current list.
    for (SVNumberEditor* const* group : {w.translate, w.rotate, w.scale})
        for (int i = 0; i < 3; ++i)
            insertWidget(group[i]);
    insertWidget(w.lockScale);
    insertSeparator();
}

void SVComponentEditor::bindTransform(const TransformEditors& w, SD_Transform* t, uint8_t* lock,
                                      void (SVComponentEditor::*update)(double),
                                      void (SVComponentEditor::*locked)(double))
{
    // A null transform binds every editor to null.
    SD_FVec3* groups[3] = {t ? &t->translate : nullptr, t ? &t->rotate : nullptr, t ? &t->scale : nullptr};
    SVNumberEditor* const* editors[3] = {w.translate, w.rotate, w.scale};
    for (int g = 0; g < 3; ++g) {
        SD_FVec3* v = groups[g];
        editors[g][0]->bindFloat(node_, v ? &v->x : nullptr);
        editors[g][1]->bindFloat(node_, v ? &v->y : nullptr);
        editors[g][2]->bindFloat(node_, v ? &v->z : nullptr);
        for (int i = 0; i < 3; ++i) {
            // Dropping every earlier connection makes an editor shared by several pages report
            // only to the page bound last.
            QObject::disconnect(editors[g][i], nullptr, nullptr, nullptr);
            connect(editors[g][i], qOverload<double>(&SVNumberEditor::valChanged), this, update);
        }
    }
    for (SVNumberEditor* e : w.scale)
        connect(e, qOverload<double>(&SVNumberEditor::valChanged), this, locked);
    // Lock Scale is the page's own choice, not the model's: showing it and
    // choosing it are no edit of the model.
    {
        const QSignalBlocker quiet(w.lockScale);
        // Blocked because the old connection would otherwise write the shown value into the
        // previous page's lock.
        w.lockScale->selectValue(*lock);
    }
    QObject::disconnect(w.lockScale, nullptr, nullptr, nullptr);
    // Any nonzero choice stores 1. The connection's context is this page, so it ends when the page
    // is destroyed.
    connect(w.lockScale, &SVFlagEditor::selectedValue, this, [lock](int v) { *lock = v ? 1 : 0; });
}

void SVComponentEditor::showStoredName()
{
    if (!node_)
        return;
    // strnlen stops at the buffer size even when the stored name has no terminator.
    const QString name = QString::fromLocal8Bit(node_->name, static_cast<int>(strnlen(node_->name, SD_NODE_NAME_SIZE)));
    std::vector<SVStringEditor*> editors;
    // The kind's Name editor joins only once its widgets exist.
    if (kind_widgets_created_ && kind_name_editor_)
        editors.push_back(kind_name_editor_);
    if (const BasicTabWidgets* basic = basicTabWidgets())
        editors.push_back(basic->name);
    if (const PrimitiveTabWidgets* primitive = primitiveTabWidgets())
        editors.push_back(primitive->name);
    if (const MaterialTabWidgets* material = materialTabWidgets())
        editors.push_back(material->name);
    for (SVStringEditor* e : editors) {
        // Each editor's own signals are blocked, so showing the stored name emits nothing from it.
        const QSignalBlocker quiet(e);
        e->field()->setText(name);
    }
}

std::string SVComponentEditor::refusedName(const std::string& typed, const std::string& unique) const
{
    // One byte of the buffer is kept for the terminator.
    constexpr int kLongest = SD_NODE_NAME_SIZE - 1;
    if (typed.empty())
        return "A component needs a name.";
    if (static_cast<int>(typed.size()) > kLongest)
        return "The name '" + typed + "' has " + std::to_string(typed.size()) +
               " characters; a component name holds at most " + std::to_string(kLongest) + ".";
    // Model files write a name between quotes, and a backslash keeps the
    // character after it: either would end the name elsewhere on reading,
    // and the file would no longer open.
    if (typed.find('"') != std::string::npos)
        return "A component name cannot hold '\"'.";
    // An interior backslash only keeps an ordinary character (quotes are refused above), but a
    // trailing one would keep the closing quote.
    if (typed.back() == '\\')
        return "A component name cannot end in '\\'.";
    // A name at the length limit that collides gets a '+' and goes past the limit, so it is
    // refused even though the typed name fits.
    if (static_cast<int>(unique.size()) > kLongest)
        return "A component named '" + typed + "' exists already, and the unique name '" + unique + "' has " +
               std::to_string(unique.size()) + " characters; a component name holds at most " +
               std::to_string(kLongest) + ".";
    return std::string();
}

void SVComponentEditor::updateNames(const QString& text)
{
    if (!node_)
        return;
    const std::string old(node_->name, strnlen(node_->name, SD_NODE_NAME_SIZE));
    // The root is recognised by its name. The field is reset to the stored name.
    if (old == "Root") {
        errorBox("Cannot rename the root.");
        showStoredName();
        return;
    }
    const std::string typed = text.toLocal8Bit().toStdString();
    // Returning before the uniqueness check means a component never collides with its own name.
    if (typed == old)
        return;
    std::string unique = typed;
    // An empty name skips the uniqueness check, because refusedName rejects it anyway.
    const bool changed = !typed.empty() && uniquifyComponentName(unique);
    // Checked after uniquifying, because the refusal also depends on the unique name's length.
    const std::string refusal = refusedName(typed, unique);
    if (!refusal.empty()) {
        errorBox(refusal.c_str());
        showStoredName();
        return;
    }
    if (changed) {
        QMessageBox::warning(this, QStringLiteral("Name Conflict"),
                             QStringLiteral("There already was already a component named '%1'.\n"
                                            "The name has been changed to '%2'.")
                                 .arg(text, QString::fromLocal8Bit(unique.c_str())));
        editorRepaintHierarchy();
    }
    // The Name editors leave the edit to the page: one undo step for a
    // rename, none for a name refused above.
    const bool bracket = SVDataEditor_notifyEnabled();
    if (bracket)
        editorRemember();
    if (!svGlobal::keySequence().renameStruct(old.c_str(), unique.c_str()))
        errorBox(("The component '" + old + "' could not be renamed to '" + unique + "'.").c_str());
    if (bracket)
        editorNotify();
    // Shows the stored name: the unique one after a rename, or the old one when renameStruct
    // failed.
    showStoredName();
}
