// A pop-up editor of the parameter editor's page opened and left without a
// change (Cancel, OK, its close box), as a user meets it in the main window
// over an example: no undo step, the model not marked changed, the caption
// without "*", Undo not offered.
#include "app/hierarchy_viewer.h"
#include "editors/color_editor.h"
#include "editors/component_helpers.h"
#include "editors/range_editor.h"
#include "facade/sv_global.h"
#include "tests/support/combo_choice.h"
#include "tests/support/hierarchy_cells.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/page_popups.h"
#include "tests/support/qt_widget_app.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using sylvo_test::MainWindowTest;

namespace {

// A Horn whose curvature and cross-section are splines, a Leaf shaped by its
// spline and a tube drawn along its profile: their pages show the points
// rows (the examples use ranges).
const char* const kSplines = R"(Version 0.93

Model {

Struct {
Name "Root"
Children {
  "horn"
  "leaf"
  "tube"
}
Camera {
}
}

Struct {
Name "horn"
Horn {
Spline
ApplyShape
}
}

Struct {
Name "leaf"
Leaf {
ApplyShape
}
}

Struct {
Name "tube"
Primitive {
Type "Tube"
Points 4
ApplyProfil
Profil {
Size  4
0.5, 0, 0
0, 0.5, 0
-0.5, 0, 0
0, -0.5, 0
}
}
}
}
)";

class UnchangedPopups : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        window->resize(1200, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The refresh tick runs as in the program; the splash would cover
        // the window.
        window->startTimers();
        window->splash()->hide();
        std::ofstream(scratchFile("splines.svr")) << kSplines;
    }

    // The example (or the test's own model) opened and the component opened in the parameter editor
    // by a click on its icon.
    void openComponent(const char* file, const char* component)
    {
        const std::string copy = scratchFile(file);
        if (!std::filesystem::exists(copy))
            copyExamples({file});
        ASSERT_TRUE(window->openFile(copy.c_str()));
        HierarchyViewer* viewer = window->hierarchyViewer();
        viewer->repaint();
        QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, sylvo_test::hierarchy_icon(viewer, component));
        QCoreApplication::processEvents();
        ASSERT_EQ(viewer->currentComponent(), findComponent(component));
    }

    QAction* undoEntry() const
    {
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text() == "&Edit")
                return menu->menu()->actions().value(0);
        return nullptr;
    }
};

// Leaves a pop-up by its button, or by its close box.
void leave(QWidget* popup, const char* button)
{
    ASSERT_NE(popup, nullptr);
    if (button)
        sylvo_test::popup_button(popup, button)->click();
    else
        popup->close();
    EXPECT_FALSE(popup->isVisible());
}

// Picks "custom.." of the range row's chooser with the mouse, from the
// open list.
void choose_custom(SVRangeEditor* row)
{
    ASSERT_NE(row, nullptr);
    sylvo_test::choose_entry(row->chooser(), 0);
}

} // namespace

TEST_F(UnchangedPopups, LeaveNoUndoStepAndTheModelUnchanged)
{
    using sylvo_test::open_page_popup;
    struct Row {
        const char* name;
        const char* file;
        const char* component;
        std::function<void()> act;
    };
    const Row rows[] = {
        {"a curve, Cancel", "tree6.svr", "trunk", [&] { leave(open_page_popup(window, "Shape"), "qPBCancel"); }},
        {"a curve, OK", "tree6.svr", "trunk", [&] { leave(open_page_popup(window, "Shape"), "qPBOK"); }},
        {"a curve, closed", "tree6.svr", "trunk", [&] { leave(open_page_popup(window, "Shape"), nullptr); }},
        {"a Horn's shape, Cancel", "splines.svr", "horn",
         [&] { leave(open_page_popup(window, "Points"), "qPBCancel"); }},
        {"a Horn's shape, closed", "splines.svr", "horn", [&] { leave(open_page_popup(window, "Points"), nullptr); }},
        {"a Horn's spline, Cancel", "splines.svr", "horn",
         [&] { leave(open_page_popup(window, "Spline"), "qPBCancel"); }},
        {"a Horn's spline, closed", "splines.svr", "horn",
         [&] { leave(open_page_popup(window, "Spline"), nullptr); }},
        {"a Leaf's shape, Cancel", "splines.svr", "leaf",
         [&] { leave(open_page_popup(window, "Shape"), "qPBCancel"); }},
        {"a Revo's shape, Cancel", "revo.svr", "vase", [&] { leave(open_page_popup(window, "Shape"), "qPBCancel"); }},
        {"a profile, Cancel", "splines.svr", "tube", [&] { leave(open_page_popup(window, "Points"), "qPBCancel"); }},
        {"a lattice, Cancel", "hyperpatch.svr", "lean",
         [&] { leave(open_page_popup(window, "Patch"), "qPBCancel"); }},
        {"a range's formula, Cancel", "horn.svr", "spine",
         [&] {
             boxes->press("Cancel");
             choose_custom(sylvo_test::page_row<SVRangeEditor>(window, "Range"));
         }},
        {"a range's formula, closed", "horn.svr", "spine",
         [&] {
             boxes->closeBox();
             choose_custom(sylvo_test::page_row<SVRangeEditor>(window, "Range"));
         }},
        {"a colour, Cancel", "tree6.svr", "trunk",
         [&] {
             auto* page = qobject_cast<SVComponentEditor*>(window->parameterEditor()->stack()->currentWidget());
             ASSERT_NE(page, nullptr);
             auto* colour = page->findChild<SVColorEditor*>();
             ASSERT_NE(colour, nullptr);
             QTabWidget* tabs = page->tabWidget();
             for (int t = 0; t < tabs->count(); ++t)
                 if (tabs->widget(t)->isAncestorOf(colour))
                     tabs->setCurrentIndex(t);
             boxes->handle([](QWidget* dialog) { static_cast<QColorDialog*>(dialog)->reject(); });
             QTest::mouseClick(colour->editButton(), Qt::LeftButton);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        openComponent(row.file, row.component);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(svGlobal::undoCount(), 0);
        ASSERT_FALSE(window->hasUnsavedWork());
        row.act();
        if (HasFatalFailure())
            return;
        EXPECT_EQ(boxes->pending(), 0u);
        EXPECT_EQ(svGlobal::undoCount(), 0) << "no undo step";
        EXPECT_EQ(window->refreshState(), 0) << "no change reported";
        // Whatever was reported has had its refresh tick.
        ASSERT_TRUE(sylvo_test::wait_for([&] { return window->refreshState() == 0; }));
        EXPECT_FALSE(window->modified());
        EXPECT_FALSE(window->windowTitle().contains('*')) << window->windowTitle().toStdString();
        EXPECT_TRUE(window->undoAllowed());
        EXPECT_FALSE(undoEntry()->isEnabled()) << "nothing to undo";
    }
}
