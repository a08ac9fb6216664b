// The component editor base: its lists, the layout pass, the shared tabs
// moving between pages, and the page's life.
#include "tests/editors/component_page_fixture.h"
#include "tests/support/report_capture.h"

#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>

#include <memory>

namespace editor_test {
namespace {

using ComponentEditor = ComponentPageTest;

// One list built from a pattern: 'w' a shown widget, 'h' a hidden one, 'L'
// a label, 'S' a separator; `placed` says, item by item, what the layout
// pass puts on the tab.
struct LayoutCase {
    // Holds one letter per item, as described above.
    const char* pattern;
    // Holds one digit per letter of pattern: '1' means the item is on the tab, '0' that it is not.
    const char* placed;
};

// For example, "LhwS" gives "1011": the label and separator stay because a shown widget sits
// between them, while the hidden one drops out.
const LayoutCase kLayoutCases[] = {
    {"LwS", "111"},
    {"LhS", "000"},         // a label before hidden widgets only, and the separator closing them
    {"LhwS", "1011"},
    {"wSL", "110"},         // a label at the end
    {"Sw", "01"},           // a separator with nothing above it
    {"wSS", "110"},         // two separators in a row
    {"LLw", "111"},         // labels do not end a group
    {"whSLh", "10100"},
    {"hLS", "000"},
    {"LwShhSLw", "11100011"},
};

TEST_F(ComponentEditor, TheLayoutPassPlacesGroupsWithTheirLabelsAndSeparators)
{
    for (const LayoutCase& c : kLayoutCases) {
        SCOPED_TRACE(c.pattern);
        auto* page = place(new ListPage);
        std::vector<QWidget*> widgets;
        for (const char* p = c.pattern; *p; ++p) {
            WidgetListItem* item = nullptr;
            if (*p == 'L') {
                item = page->insertLabel(QStringLiteral("Group:"));
            } else if (*p == 'S') {
                item = page->insertSeparator();
            } else {
                item = page->insertWidget(new QLabel(QStringLiteral("value")));
                // The page's own hide call marks the widget, so the layout pass treats it as
                // hidden.
                if (*p == 'h')
                    page->hideWidget(item->widget);
            }
            ASSERT_NE(item, nullptr);
            // Labels and separators are widgets too, so every item's placement is checked alike.
            widgets.push_back(item->widget);
        }
        page->updateWidgets();
        QWidget* content = page->contentWidget(0);
        int y = 0;
        for (size_t i = 0; i < widgets.size(); ++i) {
            const bool placed = c.placed[i] == '1';
            EXPECT_EQ(shownOn(page, 0, widgets[i]), placed) << "item " << i;
            // An item left out has no parent widget at all, not merely a hidden one.
            if (!placed) {
                EXPECT_EQ(widgets[i]->parentWidget(), nullptr) << "item " << i;
                continue;
            }
            // Placed items stack down from y 0 at x 1, each at the fixed width and each directly
            // below the previous one.
            EXPECT_EQ(widgets[i]->pos(), QPoint(1, y)) << "item " << i;
            EXPECT_EQ(widgets[i]->width(), SVComponentEditor::kWidgetWidth);
            y += widgets[i]->height();
        }
        // The widgets stand one pixel in: the content holds them whole.
        EXPECT_EQ(content->size(), QSize(SVComponentEditor::kWidgetWidth + 2, y));
        delete page;
    }
}

TEST_F(ComponentEditor, LockedUpdatesLayOutNothingUntilTheNextPass)
{
    auto* page = place(new ListPage);
    page->insertLabel(QStringLiteral("Group:"));
    QWidget* value = page->insertWidget(new QLabel(QStringLiteral("value")))->widget;
    page->updateWidgets();
    ASSERT_TRUE(shownOn(page, 0, value));

    // Locks nest: the hide and the pass made under two locks change nothing until both are undone
    // and a pass runs.
    page->lockUpdates();
    page->lockUpdates();
    page->hideWidget(value);
    page->updateWidgets();
    page->unlockUpdates();
    page->updateWidgets();
    EXPECT_TRUE(shownOn(page, 0, value)) << "still locked once";
    page->unlockUpdates();
    page->unlockUpdates(); // not below zero
    EXPECT_TRUE(shownOn(page, 0, value)) << "unlocking does not lay out";
    page->updateWidgets();
    EXPECT_FALSE(shownOn(page, 0, value));
    // After the extra unlock, one lock and one unlock free the page again, and the pass shows the
    // widget. So the lock count held at zero rather than going below it.
    page->lockUpdates();
    page->showWidget(value);
    page->unlockUpdates();
    page->updateWidgets();
    EXPECT_TRUE(shownOn(page, 0, value)) << "one unlock undoes one lock";
}

TEST_F(ComponentEditor, ListLimitsAreReportedAndChangeNothing)
{
    auto* page = place(new ListPage);
    // kMaxItems items fill list 0. Each later insert of any kind returns null and prints the same
    // line.
    for (int i = 0; i < SVComponentEditor::kMaxItems; ++i)
        ASSERT_NE(page->insertWidget(new QLabel(QString::number(i))), nullptr);
    // The unique_ptr owns the extra label, since the page refuses it.
    auto extra = std::make_unique<QLabel>(QStringLiteral("65th"));
    {
        sylvo_test::ReportCapture report;
        EXPECT_EQ(page->insertWidget(extra.get()), nullptr);
        EXPECT_EQ(page->insertLabel(QStringLiteral("label")), nullptr);
        EXPECT_EQ(page->insertSeparator(), nullptr);
        // The message names list 0 and the limit of 64, with one line per refused insert, three in
        // all.
        const std::string line = "ERROR: SVComponentEditor::insert(), number of widgets in list 0 exceeds limit of 64\n";
        EXPECT_EQ(report.err(), line + line + line);
    }
    EXPECT_EQ(page->itemCount(0), SVComponentEditor::kMaxItems);
    EXPECT_EQ(page->findItem(extra.get()), nullptr);

    auto* second = place(new ListPage);
    {
        sylvo_test::ReportCapture report;
        // The lists run from 0 to 3, so 4 and -1 are reported. The current list stays 0, and the
        // next insert lands there.
        second->setCurrentList(4);
        second->setCurrentList(-1);
        EXPECT_EQ(report.err(), "ERROR: SVComponentEditor::setCurrentList(), list #4 out of bounds [0..3]\n"
                                "ERROR: SVComponentEditor::setCurrentList(), list #-1 out of bounds [0..3]\n");
    }
    EXPECT_EQ(second->currentList(), 0);
    second->insertWidget(new QLabel(QStringLiteral("after")));
    EXPECT_EQ(second->itemCount(0), 1);
    EXPECT_EQ(second->itemCount(3), 0);
}

TEST_F(ComponentEditor, TabsCarryTheirNamesAndTheSmallFont)
{
    TestPage* page = makePage();
    QTabWidget* tabs = page->tabWidget();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->objectName(), "qTab");
    // The page has four tabs; tab 0 is not checked by name here.
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(1), "&Basic");
    EXPECT_EQ(tabs->tabText(2), "&Primitive");
    EXPECT_EQ(tabs->tabText(3), "&Material");
    EXPECT_EQ(tabs->font().family(), "helvetica");
    EXPECT_EQ(tabs->font().pointSize(), 7);
    // Each tab's scroll view holds that tab's content widget.
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(page->scrollView(t)->objectName(), "qScrollView");
        EXPECT_EQ(page->scrollView(t)->widget(), page->contentWidget(t));
        EXPECT_EQ(page->contentWidget(t)->objectName(), "qWInScrollView");
    }
    // The small font reaches the shared editors as well.
    EXPECT_EQ(basicTab().transform.scale[1]->font().pointSize(), 7);
}

TEST_F(ComponentEditor, TheSharedWidgetsMoveToThePageBoundLast)
{
    TestPage* horn = makePage(COMP_HORN);
    TestPage* tree = makePage(COMP_TREE);
    const BasicTabWidgets* basic = basicTabWidgets();
    ASSERT_NE(basic, nullptr);
    // Both pages' first Basic item is the same widget, because one set is shared by the program.
    EXPECT_EQ(horn->item(BASIC_TAB, 0)->widget, tree->item(BASIC_TAB, 0)->widget) << "one set for the program";

    bind(horn, "box");
    EXPECT_TRUE(shownOn(horn, BASIC_TAB, basic->name));
    EXPECT_TRUE(shownOn(horn, BASIC_TAB, basic->transform.scale[2]));
    EXPECT_EQ(basic->name->field()->text(), "box");
    EXPECT_EQ(horn->name->field()->text(), "box");

    // Binding the Tree page moves the shared Basic and Primitive widgets there. The Horn page's
    // Basic content keeps no number editors, and its own name field still reads box.
    bind(tree, "sphere");
    EXPECT_TRUE(shownOn(tree, BASIC_TAB, basic->name)) << "the same objects, now on the Tree page";
    EXPECT_TRUE(shownOn(tree, PRIMITIVE_TAB, primitiveTab().transform.translate[0]));
    EXPECT_EQ(basic->name->field()->text(), "sphere");
    EXPECT_EQ(horn->name->field()->text(), "box") << "the kind tab is the page's own";
    EXPECT_TRUE(horn->contentWidget(BASIC_TAB)->findChildren<SVNumberEditor*>().isEmpty());
    EXPECT_EQ(basicTabWidgets(), basic);

    // The page holding them goes first: the other page still binds them.
    delete tree;
    ASSERT_NE(basicTabWidgets(), nullptr);
    // Once the holding page is gone, the shared widgets are left without a parent but still exist,
    // so the horn page can take them back.
    EXPECT_EQ(basic->name->parentWidget(), nullptr);
    bind(horn, "torus");
    EXPECT_TRUE(shownOn(horn, BASIC_TAB, basic->name));
    EXPECT_EQ(basic->name->field()->text(), "torus");

    // With the last page the shared widgets go too; a new page makes new ones.
    delete horn;
    EXPECT_EQ(basicTabWidgets(), nullptr);
    EXPECT_EQ(primitiveTabWidgets(), nullptr);
    EXPECT_EQ(materialTabWidgets(), nullptr);
    TestPage* again = makePage();
    bind(again, "box");
    EXPECT_TRUE(shownOn(again, MATERIAL_TAB, materialTab().name));
}

TEST_F(ComponentEditor, EditingNoComponentIsReportedAndKeepsTheBinding)
{
    TestPage* page = makePage();
    SD_Struct* box = bind(page, "box");
    sylvo_test::ReportCapture report;
    // The null edit is reported, and the earlier binding stays in place.
    page->edit(nullptr);
    EXPECT_EQ(report.err(), "ERROR: SVComponentEditor::edit(), cannot edit a NULL pointer\n");
    EXPECT_EQ(page->boundNode(), box);
}

TEST_F(ComponentEditor, SlotsWithoutABoundComponentDoNothing)
{
    TestPage* page = makePage();
    // Each slot is called with nothing bound. The unchanged undo count, the surviving box and the
    // absence of "renamed" show that none of them had an effect.
    const int undo = svGlobal::undoCount();
    page->setPrimitiveTypeAndUpdatePrimitiveWidgets(7);
    page->setPrimitiveResolution(3);
    page->setPrimitivePoints(9);
    page->updatePrimitiveTransform(0);
    page->updateSimpleTransform(0);
    page->updateMaterialWidgets();
    page->updateNames(QStringLiteral("renamed"));
    EXPECT_EQ(svGlobal::undoCount(), undo);
    EXPECT_NE(findComponent("box"), nullptr);
    EXPECT_EQ(findComponent("renamed"), nullptr);
}

} // namespace
} // namespace editor_test
