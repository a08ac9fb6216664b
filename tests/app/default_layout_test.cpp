// The main window as the program starts it, at its default place and size:
// every pane shows its widgets whole, the Horn and Tree pages fit their
// pane, a new component shows in the hierarchy, and tool windows hidden and
// shown again come back where they were.
#include "app/application_window.h"
#include "app/drag_window.h"
#include "app/hierarchy_viewer.h"
#include "app/hierarchy_window.h"
#include "app/libraries_window.h"
#include "app/parameter_editor_window.h"
#include "editors/component_editor.h"
#include "tests/support/hierarchy_cells.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/qt_widget_app.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

#include <string>
#include <vector>

using sylvo_test::MainWindowTest;

namespace {

// A widget's rectangle in the main window's coordinates.
QRect in_window(const QWidget* w, const QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// The scroll area whose viewport holds the widget, or null.
const QScrollArea* scrolled_by(const QWidget* w, const QWidget* stop)
{
    for (const QWidget* p = w->parentWidget(); p && p != stop; p = p->parentWidget())
        if (auto* area = qobject_cast<const QScrollArea*>(p->parentWidget()))
            if (area->viewport() == p)
                return area;
    return nullptr;
}

class DefaultLayout : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        window->placeAtStart();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
    }

    DragWindow* dock(const char* name) const
    {
        int column = 0, row = 0;
        return window->findDockWindow(name, &column, &row);
    }

    // Every shown widget of the pane that does not scroll lies inside the
    // pane, and what scrolls lies across inside its viewport.
    void expectWhole(QWidget* pane)
    {
        const QRect area = in_window(pane, window);
        for (QWidget* w : pane->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->isWindow())
                continue;
            const QRect r = in_window(w, window);
            const std::string name = (w->metaObject()->className() + std::string(" ") +
                                      w->objectName().toStdString());
            if (const QScrollArea* area_of = scrolled_by(w, pane)) {
                if (area_of->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
                    continue; // the hierarchy's tree is meant to scroll both ways
                const QRect view = in_window(area_of->viewport(), window);
                EXPECT_TRUE(r.left() >= view.left() && r.right() <= view.right())
                    << name << " in " << pane->objectName().toStdString() << " is cut across: " << r.left()
                    << ".." << r.right() << " in " << view.left() << ".." << view.right();
            } else {
                EXPECT_TRUE(area.contains(r)) << name << " lies outside " << pane->objectName().toStdString();
            }
        }
    }

    void openComponent(const char* file, const char* component)
    {
        ASSERT_TRUE(window->openFile(copyExamples({file}).c_str()));
        HierarchyViewer* viewer = window->hierarchyViewer();
        viewer->repaint();
        QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, sylvo_test::hierarchy_icon(viewer, component));
        QCoreApplication::processEvents();
    }

    QAction* windowEntry(int index) const
    {
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text() == "&Window")
                return menu->menu()->actions().value(index);
        return nullptr;
    }
};

} // namespace

TEST_F(DefaultLayout, EveryPaneShowsItsWidgetsWhole)
{
    openComponent("horn.svr", "spine");
    for (const char* name : {"qHierarchy", "qLibraries", "qModelView", "qAnimationEditor", "qAnimationControl"}) {
        SCOPED_TRACE(name);
        DragWindow* pane = dock(name);
        ASSERT_NE(pane, nullptr);
        expectWhole(pane);
    }
    // Every icon of both palettes without scrolling.
    LibrariesWindow* libraries = window->librariesWindow();
    for (IconPalette* palette : {static_cast<IconPalette*>(libraries->componentLibrary()),
                                 static_cast<IconPalette*>(libraries->primitiveLibrary())}) {
        SCOPED_TRACE(palette->objectName().toStdString());
        libraries->tabs()->setCurrentIndex(palette == libraries->componentLibrary() ? 0 : 1);
        QCoreApplication::processEvents();
        const QWidget* view = palette->parentWidget();
        EXPECT_LE(palette->heightForWidth(view->width()), view->height()) << "rows of icons hidden";
    }
}

TEST_F(DefaultLayout, NoEditorOfTheHornAndTreePagesIsCut)
{
    const struct {
        const char* file;
        const char* component;
        const char* page;
    } cases[] = {{"horn.svr", "spine", "qHornComponentEditor"}, {"tree1.svr", "trunk", "qTreeComponentEditor"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        openComponent(c.file, c.component);
        auto* page = qobject_cast<SVComponentEditor*>(window->parameterEditor()->stack()->currentWidget());
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->objectName(), c.page);
        QTabBar* tabs = page->tabWidget()->tabBar();
        for (int t = 0; t < tabs->count(); ++t) {
            SCOPED_TRACE(tabs->tabText(t).toStdString());
            EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(t))) << "the tab is cut";
            page->tabWidget()->setCurrentIndex(t);
            QCoreApplication::processEvents();
            expectWhole(window->parameterEditor());
        }
    }
}

// Each new component is selected and scrolled into the hierarchy's view,
// however far from the top left corner the tree puts it.
TEST_F(DefaultLayout, ANewComponentIsSelectedAndInView)
{
    openComponent("horn.svr", "spine");
    HierarchyViewer* viewer = window->hierarchyViewer();
    QScrollArea* scroll = window->hierarchyWindow()->scrollArea();
    // Simple components: each lands under the one made before it, and a
    // chain of them stays cheap to build (Horns would multiply along their
    // parents' segments).
    QAction* simple = sylvo_test::menu_entry(window, {"&Edit", "&New Component", "&Simple"});
    ASSERT_NE(simple, nullptr);
    // Made from the Edit menu under the selected component, or dropped from
    // the palette onto the selected component's icon.
    auto drop = [&] {
        int column = -1, row = -1;
        ASSERT_TRUE(sylvo_test::hierarchy_cell_of(viewer, viewer->currentComponent()->name, &column, &row));
        const QPoint at = HierarchyViewer::cellTopLeft(column, row) + QPoint(11, 11);
        QMimeData mime;
        mime.setText(QStringLiteral("type:component;id:0;"));
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewer, &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewer, &event);
    };
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        const SD_Struct* before = viewer->currentComponent();
        if (n % 2)
            drop();
        else
            simple->trigger();
        QCoreApplication::processEvents();
        const SD_Struct* made = viewer->currentComponent();
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made, before) << "the new component is selected";
        int column = -1, row = -1;
        ASSERT_TRUE(sylvo_test::hierarchy_cell_of(viewer, made->name, &column, &row));
        const QRect icon(viewer->mapTo(scroll->viewport(), HierarchyViewer::cellTopLeft(column, row)), QSize(22, 22));
        EXPECT_TRUE(scroll->viewport()->rect().contains(icon))
            << made->name << " at cell " << column << ", " << row << " is out of view";
    }
}

// Components made from the Edit menu while the hierarchy is hidden: shown
// again, it has the last one, selected, in view, as the user asked for it.
TEST_F(DefaultLayout, ANewComponentMadeWhileTheHierarchyIsHiddenIsInViewWhenShown)
{
    openComponent("simple.svr", "kinds");
    HierarchyViewer* viewer = window->hierarchyViewer();
    QScrollArea* scroll = window->hierarchyWindow()->scrollArea();
    QAction* simple = sylvo_test::menu_entry(window, {"&Edit", "&New Component", "&Simple"});
    ASSERT_NE(simple, nullptr);
    QAction* hierarchy = windowEntry(0);
    ASSERT_NE(hierarchy, nullptr);
    hierarchy->trigger();
    ASSERT_FALSE(window->hierarchyWindow()->isVisible());
    for (int n = 0; n < 10; ++n)
        simple->trigger();
    QCoreApplication::processEvents();
    hierarchy->trigger();
    ASSERT_TRUE(window->hierarchyWindow()->isVisible());
    ASSERT_TRUE(sylvo_test::wait_for([&] { return viewer->isVisible() && !viewer->visibleRegion().isEmpty(); }));
    QCoreApplication::processEvents();
    const SD_Struct* made = viewer->currentComponent();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->name, "Simple9");
    int column = -1, row = -1;
    ASSERT_TRUE(sylvo_test::hierarchy_cell_of(viewer, made->name, &column, &row));
    const QRect icon(viewer->mapTo(scroll->viewport(), HierarchyViewer::cellTopLeft(column, row)), QSize(22, 22));
    EXPECT_TRUE(scroll->viewport()->rect().contains(icon))
        << made->name << " at cell " << column << ", " << row << " is out of view";
}

// Hiding tool windows and showing them again gives back the layout: each
// window its place and size, the main window its size after all were hidden.
TEST_F(DefaultLayout, ToolWindowsShownAgainComeBackWhereTheyWere)
{
    const char* names[6] = {"qHierarchy", "qLibraries", "qModelView", "qAnimationEditor", "qAnimationControl",
                            "qParameterEditor"};
    auto places = [&] {
        std::vector<QRect> all;
        for (const char* name : names)
            all.push_back(in_window(dock(name), window));
        return all;
    };
    auto expectPlaces = [&](const std::vector<QRect>& before) {
        const std::vector<QRect> now = places();
        for (size_t i = 0; i < now.size(); ++i) {
            const QRect a = before[i], b = now[i];
            EXPECT_TRUE(std::abs(a.left() - b.left()) <= 2 && std::abs(a.top() - b.top()) <= 2 &&
                        std::abs(a.right() - b.right()) <= 2 && std::abs(a.bottom() - b.bottom()) <= 2)
                << names[i] << " was at " << a.x() << "," << a.y() << " " << a.width() << "x" << a.height()
                << ", is at " << b.x() << "," << b.y() << " " << b.width() << "x" << b.height();
        }
    };
    const QSize size = window->size();
    const std::vector<QRect> before = places();

    // One window at a time, each entry twice.
    for (int e = 0; e < 6; ++e) {
        SCOPED_TRACE(windowEntry(e)->text().toStdString());
        windowEntry(e)->trigger();
        QCoreApplication::processEvents();
        windowEntry(e)->trigger();
        QCoreApplication::processEvents();
        expectPlaces(before);
    }

    // All of them: the window shrinks to its menu and status rows, and
    // grows back when they come back.
    for (int e = 0; e < 6; ++e)
        windowEntry(e)->trigger();
    QCoreApplication::processEvents();
    EXPECT_LT(window->height(), size.height() / 4);
    for (int e = 0; e < 6; ++e)
        windowEntry(e)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), size);
    expectPlaces(before);
}
