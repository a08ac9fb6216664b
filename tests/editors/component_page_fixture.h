#pragma once
// Component editor pages as a user meets them: in the parameter editor's
// dock of the real main window over examples/simple.svr (one Simple node of
// each primitive kind), bound the way the parameter editor window binds a
// page (notify switch off), with the component selected in the hierarchy so
// that an edit reaches every key.
//
// TestPage is built like every kind page: a kind tab holding the Name
// editor, then the shared Basic, Primitive and Material tabs.
#include "app/hierarchy_viewer.h"
#include "editors/component_editor.h"
#include "editors/component_tabs.h"
#include "editors/flag_editor.h"
#include "editors/gui_helpers.h"
#include "editors/line_edit.h"
#include "editors/number_editor.h"
#include "editors/string_editor.h"
#include "tests/editors/editor_window_fixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace editor_test {

enum PageTab { KIND_TAB = 0, BASIC_TAB = 1, PRIMITIVE_TAB = 2, MATERIAL_TAB = 3 };

class TestPage : public SVComponentEditor {
public:
    explicit TestPage(int kind, QWidget* parent = nullptr) : SVComponentEditor(parent, "qTestPage")
    {
        kind_index_ = kind;
        createTab({QStringLiteral("&Test"), QStringLiteral("&Basic"), QStringLiteral("&Primitive"),
                   QStringLiteral("&Material")});
        setCurrentList(KIND_TAB);
        createWidgets();
        setCurrentList(BASIC_TAB);
        createBasicWidgets();
        setCurrentList(PRIMITIVE_TAB);
        createPrimitiveWidgets();
        setCurrentList(MATERIAL_TAB);
        createMaterialWidgets();
    }

    void createWidgets() override
    {
        name = new SVStringEditor(QStringLiteral("Name"), 0);
        name->clearWriteBack();
        kind_name_editor_ = name;
        connect(name, &SVStringEditor::textReady, this, &SVComponentEditor::updateNames);
        insertWidget(name);
        insertSeparator();
        kind_widgets_created_ = 1;
    }

    void edit(SD_Struct* node) override
    {
        lockUpdates();
        blockAllSignals(true);
        SVComponentEditor::edit(node);
        if (node)
            name->bind(node, node->name);
        blockAllSignals(false);
        unlockUpdates();
        updateWidgets();
    }

    SVStringEditor* name = nullptr;
};

// A page of one list and no shared tab, for the list operations alone.
class ListPage : public SVComponentEditor {
public:
    explicit ListPage(QWidget* parent = nullptr) : SVComponentEditor(parent, "qListPage")
    {
        createTab({QStringLiteral("&List")});
    }
    void createWidgets() override {}
};

inline const BasicTabWidgets& basicTab()
{
    return *basicTabWidgets();
}
inline const PrimitiveTabWidgets& primitiveTab()
{
    return *primitiveTabWidgets();
}
inline const MaterialTabWidgets& materialTab()
{
    return *materialTabWidgets();
}

// Placed on the page's tab and not hidden: what the user sees there.
inline bool shownOn(const SVComponentEditor* page, int tab, const QWidget* w)
{
    return w && w->parentWidget() == page->contentWidget(tab) && !w->isHidden();
}

// The tab the user looks at.
inline void showTab(SVComponentEditor* page, int tab)
{
    page->tabWidget()->setCurrentIndex(tab);
    QCoreApplication::processEvents();
}

// A click on a radio option of a flag editor.
inline void clickOption(SVFlagEditor* editor, int index)
{
    QAbstractButton* button = editor->buttonGroup()->button(index);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// A choice in a flag editor's combo box by the keyboard, from the current
// option down or up to `index`.
inline void chooseOption(SVFlagEditor* editor, int index)
{
    QComboBox* combo = editor->comboBox();
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
}

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ComponentPageTest : public EditorWindowTest {
protected:
    TestPage* makePage(int kind = COMP_SIMPLE)
    {
        auto* page = place(new TestPage(kind));
        page->setMinimumSize(300, 420);
        return page;
    }

    // Selects the component in the hierarchy and binds the page to it as
    // the parameter editor window does.
    SD_Struct* bind(SVComponentEditor* page, const char* name)
    {
        window->hierarchyViewer()->selectByName(name);
        SD_Struct* node = findComponent(name);
        EXPECT_NE(node, nullptr) << name;
        bindQuietly([&] { page->edit(node); });
        return node;
    }

    // The model as a file says it, saved to the scratch directory.
    std::string savedModel(const char* name)
    {
        const std::string path = scratchFile(name);
        EXPECT_TRUE(svGlobal::saveQueue(path.c_str()));
        return fileText(path);
    }

    // Waits for the window's tick to turn pending edits into a change, so
    // that the next edit is a new undo step (a fixed wait is not enough on a
    // busy machine: the edit then joins the step before it).
    void settle()
    {
        if (!ticking_) {
            window->startTimers();
            ticking_ = true;
        }
        ASSERT_TRUE(sylvo_test::wait_for([&] { return window->refreshState() == 0; }))
            << "the refresh tick never took the pending edits";
    }
    // Settled, with an empty undo history: the history keeps few steps, so
    // tests count the steps of one edit from zero.
    void freshHistory()
    {
        settle();
        svGlobal::clearUndo();
        resetCounts();
    }

private:
    bool ticking_ = false;
};

} // namespace editor_test
