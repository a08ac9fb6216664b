#pragma once
// Component pages as a user reaches them: the real main window on screen,
// a copy of an example opened through the window, a component chosen by a
// click on its icon in the hierarchy, and the page the parameter editor
// window raises for it. Helpers read what a page shows: its tab titles, the
// items of its kind tab in order, and the texts of its fields.
#include "app/application_window.h"
#include "app/hierarchy_viewer.h"
#include "app/parameter_editor_window.h"
#include "editors/component_editor.h"
#include "editors/component_helpers.h"
#include "editors/data_editor.h"
#include "editors/flag_editor.h"
#include "editors/kind_editors.h"
#include "editors/line_edit.h"
#include "editors/number_editor.h"
#include "editors/points_editor.h"
#include "editors/range_editor.h"
#include "editors/slider_label.h"
#include "editors/string_editor.h"
#include "facade/sv_global.h"
#include "model/node.h"
#include "tests/editors/component_page_fixture.h"
#include "tests/support/hierarchy_cells.h"
#include "tests/support/main_window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kind_page_test {

using editor_test::chooseOption;
using editor_test::clickOption;
using editor_test::fileText;
using editor_test::typeInto;

// One item of a page's list as the tests spell it: "-" for a separator,
// "[text]" for a label, else the data editor's title.
inline std::string itemText(const WidgetListItem* item)
{
    if (item->state == WidgetListItem::SEPARATOR)
        return "-";
    if (item->state == WidgetListItem::LABEL)
        return "[" + static_cast<QLabel*>(item->widget)->text().toStdString() + "]";
    // The star after a title marks the label's "Copy to all key frames"
    // menu; the tables name the parameter alone.
    for (QLabel* label : item->widget->findChildren<QLabel*>())
        if (!qobject_cast<SliderLabel*>(label)) {
            QString text = label->text();
            if (text.endsWith('*'))
                text.chop(1);
            return text.toStdString();
        }
    return "?";
}

inline std::vector<std::string> listTexts(const SVComponentEditor* page, int list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < page->itemCount(list); ++i)
        texts.push_back(itemText(page->item(list, i)));
    return texts;
}

inline std::vector<std::string> tabTitles(const SVComponentEditor* page)
{
    std::vector<std::string> titles;
    for (int i = 0; i < page->tabWidget()->count(); ++i)
        titles.push_back(page->tabWidget()->tabText(i).toStdString());
    return titles;
}

// The number a field shows.
inline double shown(const LineEdit* field)
{
    return field->text().toDouble();
}

// Shown and stored agree to the six digits a field shows.
inline bool sameNumber(double shownValue, double stored)
{
    return std::fabs(shownValue - stored) <= 1e-5 * std::max(1.0, std::fabs(stored));
}

using editor_test::shownOn;

// The kind record of the component, as its type.
template <class Record>
Record* recordOf(SD_Struct* node)
{
    return node ? static_cast<Record*>(node->type_record) : nullptr;
}

class KindPageTest : public sylvo_test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // Every example with the files it uses, in the scratch directory.
        const std::filesystem::path examples = std::filesystem::path(SYLVO_SOURCE_DIR) / "examples";
        for (const auto& entry : std::filesystem::directory_iterator(examples))
            std::filesystem::copy_file(entry.path(), scratch / entry.path().filename());
        showWindow();
    }

    // The window on screen at the size the pages are laid out for.
    void showWindow()
    {
        window->resize(1200, 860);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The parameter column wide enough for the 250-pixel rows.
        window->findChild<QSplitter*>(QStringLiteral("qTopSplit"))->setSizes({420, 420, 360});
        editor = window->parameterEditor();
        viewer = window->hierarchyViewer();
        ASSERT_NE(editor, nullptr);
    }

    // The window closed and another made in the same process, as a user
    // who opens a new main window after closing one.
    void replaceWindow()
    {
        delete window;
        timers_ = false;
        testing::internal::CaptureStdout();
        window = new ApplicationWindow();
        testing::internal::GetCapturedStdout();
        mainWindow = window;
        showWindow();
    }

    // File > Open of the example's copy.
    void openExample(const char* file)
    {
        ASSERT_TRUE(window->openFile(scratchFile(file).c_str())) << file;
        QApplication::processEvents();
    }

    // A model written for one test, opened.
    void openModel(const char* file, const std::string& text)
    {
        std::ofstream(scratchFile(file)) << text;
        openExample(file);
    }

    // A user's click on the component's icon in the hierarchy, scrolled
    // into view first when the icon lies outside it.
    void clickComponent(const char* name, int nth = 0)
    {
        const QPoint at = sylvo_test::hierarchy_icon(viewer, name, nth);
        for (QWidget* w = viewer->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureVisible(at.x(), at.y(), 40, 40);
                QApplication::processEvents();
                break;
            }
        QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }

    // A click on a place of the hierarchy where no example draws anything
    // (the Root's row, right of it): nothing selected.
    void clickNothing()
    {
        QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier,
                          HierarchyViewer::cellTopLeft(4, 0) + QPoint(11, 11));
        QApplication::processEvents();
    }

    QWidget* raised() const { return editor->stack()->currentWidget(); }
    SVComponentEditor* shownPage() const { return qobject_cast<SVComponentEditor*>(raised()); }

    template <class Page>
    Page* openPage(const char* file, const char* component)
    {
        openExample(file);
        clickComponent(component);
        auto* page = qobject_cast<Page*>(raised());
        EXPECT_NE(page, nullptr) << component << " in " << file;
        return page;
    }

    // Lets the window's tick turn reported edits into one change of the
    // model, so that the next edit is an undo step of its own.
    void endBurst()
    {
        if (!timers_) {
            window->startTimers();
            timers_ = true;
        }
        for (int i = 0; i < 100 && window->refreshState() != 0; ++i)
            QTest::qWait(50);
        ASSERT_EQ(window->refreshState(), 0);
    }

    // Ctrl+S, then the file opened again: the component of that name in the
    // reloaded model.
    SD_Struct* saveAndReload(const char* component)
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(window->statusText(), QStringLiteral("File saved."));
        const std::string path = window->fileName();
        EXPECT_TRUE(window->openFile(path.c_str()));
        return findComponent(component);
    }

    ParameterEditorWindow* editor = nullptr;
    HierarchyViewer* viewer = nullptr;

private:
    bool timers_ = false;
};

} // namespace kind_page_test
