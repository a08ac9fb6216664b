// The component and primitive palettes: their re-flowing rows, the hit
// edges around each icon, the drag texts the hierarchy reads, double
// clicks and the right-click menu, in the main window.
#include "tests/app/hierarchy_fixture.h"

#include "app/libraries_window.h"
#include "editors/gui_helpers.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>

#include <string>
#include <vector>

using sylvo_test::HierarchyTest;

namespace {

// The drags the palettes started, instead of the toolkit's drag loop.
std::vector<QString> dragged;

// Stands in for the toolkit's drag loop. The source widget and pixmap are ignored, and each call
// appends the text, so tests can check both how many drags started and what the last one carried.
void record_drag(QWidget*, const QString& text, const QPixmap&)
{
    dragged.push_back(text);
}

// Each test starts with the drag record empty and record_drag installed as the palettes' drag
// starter. TearDown sets the starter back to null before the base fixture takes the window down.
class Palettes : public HierarchyTest {
protected:
    void SetUp() override
    {
        HierarchyTest::SetUp();
        // The record is a namespace-level vector shared by every test in the file, so without this
        // clear one test's drags would count in the next test's size checks.
        dragged.clear();
        setPaletteDragStarter(record_drag);
        // The base fixture has already built the main window. The assert stops the test here
        // rather than on the first palette call through a null pointer.
        libraries = window->librariesWindow();
        ASSERT_NE(libraries, nullptr);
    }
    void TearDown() override
    {
        // Reset before the base TearDown so that no palette built afterwards reaches record_drag.
        setPaletteDragStarter(nullptr);
        HierarchyTest::TearDown();
    }

    // The middle of entry i's icon in a palette of this many columns.
    static QPoint entryPoint(int i, int columns)
    {
        // Entries flow left to right, then down, from a 10 px margin on a 42 px pitch, and adding
        // 11 lands inside the icon. For entry 9 in two columns: x = 10 + 42*1 + 11 = 63 and y = 10
        // + 42*4 + 11 = 189.
        return QPoint(10 + 42 * (i % columns) + 11, 10 + 42 * (i / columns) + 11);
    }

    // As the toolkit delivers a user's double click: a click, then the
    // second press as a double click.
    static void doubleClick(QWidget* w, Qt::MouseButton button, Qt::KeyboardModifiers keys, const QPoint& at)
    {
        // The plain click first gives the press and release the toolkit delivers before a double
        // click. Handlers that select on a press therefore see the same order of events as with a
        // user.
        QTest::mouseClick(w, button, keys, at);
        QTest::mouseDClick(w, button, keys, at);
    }

    static QPoint belowTheRows(const IconPalette* palette)
    {
        // Uses the first column's x and a row index equal to rowCount, one row past the last. The
        // layout test shows entryAt returns -1 there.
        return QPoint(10 + 11, 10 + 42 * palette->rowCount() + 11);
    }

    void showTab(int index)
    {
        libraries->tabs()->setCurrentIndex(index);
        // Lets the tab switch lay out and show the chosen palette before the test clicks into it.
        QApplication::processEvents();
    }

    LibrariesWindow* libraries = nullptr;
};

} // namespace

// A bare ComponentLibrary with no parent, so the shared QApplication must exist first. At 100 px
// wide it fits 100/42 = 2 columns, and its ten offered entries fill five rows.
TEST(PaletteLayout, AHundredPixelPaletteHasTwoColumnsAndItsHitEdgesPickTheRightEntry)
{
    ASSERT_NE(sylvo_test::qt_app(), nullptr);
    ComponentLibrary palette(nullptr, "qCL");
    palette.resize(100, 300);
    palette.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette));
    // The column, row and painted counts are read only after this forced paint.
    palette.repaint();
    EXPECT_EQ(palette.columnCount(), 2);
    EXPECT_EQ(palette.rowCount(), 5);
    EXPECT_EQ(palette.paintedCount(), 10) << "World, Functional and Instance are not offered";
    ASSERT_EQ(palette.entries().size(), 13u);
    EXPECT_EQ(palette.entries()[9].label, "Patch");
    EXPECT_STREQ(palette.entries()[9].typeName, "HyperPatch");
    EXPECT_STREQ(palette.entries()[8].typeName, "FFD");

    // A point in palette coordinates and the entry entryAt must return there, or -1 for none. The
    // where text names the case in a failure trace.
    struct Edge {
        int x, y, entry;
        const char* where;
    };
    // Icons of column c span x 10+42c .. 31+42c.
    for (const Edge& e : {Edge{10, 10, 0, "first icon"}, Edge{0, 0, 0, "up to 10 px above and left"},
                          Edge{31, 31, 0, "the icon's last pixel"}, Edge{41, 10, 1, "10 px right: next column"},
                          Edge{32, 10, 1, "20 px left of the second icon"}, Edge{73, 10, 1, "second icon"},
                          Edge{74, 10, 2, "right of the last column: the next row"},
                          Edge{10, 32, 2, "second row"}, Edge{52, 31 + 42 * 4, 9, "last painted entry"},
                          Edge{10, 32 + 42 * 4, -1, "below the last row"},
                          Edge{74, 10 + 42 * 4, -1, "past the end"}}) {
        SCOPED_TRACE(e.where);
        // The table shows that a point between icons belongs to the next entry in reading order.
        // So (74,10), past the last column, wraps to entry 2, the first icon of the second row.
        EXPECT_EQ(palette.entryAt(QPoint(e.x, e.y)), e.entry);
    }

    // A palette narrower than a column still flows into one.
    palette.resize(30, 600);
    // At 30 px, 30/42 is 0, but the layout keeps one column, so the ten entries take ten rows.
    palette.repaint();
    EXPECT_EQ(palette.columnCount(), 1);
    EXPECT_EQ(palette.rowCount(), 10);
    // x = 40 lies past the single column's icon span of 10..31, so, as with the wrap above, it
    // picks entry 1.
    EXPECT_EQ(palette.entryAt(QPoint(40, 10)), 1);
    // Every icon and label lands in the picture.
    const QImage picture = palette.grab().toImage();
    // The last row's icon centre is at y = 10 + 42*9 + 11 = 399, inside the 600 px height. A pixel
    // there must differ from one in the empty space to its right.
    EXPECT_NE(picture.pixel(10 + 11, 10 + 42 * 9 + 11), picture.pixel(40, 10 + 42 * 9 + 11));
}

TEST_F(Palettes, DraggingPatchIntoTheHierarchyCreatesAHyperPatch)
{
    showTab(0);
    ComponentLibrary* palette = libraries->componentLibrary();
    const int columns = palette->columnCount();
    ASSERT_GT(columns, 0);
    // A press and release on entry 9 (Patch) must record exactly one drag. Its text names the
    // palette kind and the entry index, the form dropText hands to the hierarchy below.
    QTest::mousePress(palette, Qt::LeftButton, Qt::NoModifier, entryPoint(9, columns));
    QTest::mouseRelease(palette, Qt::LeftButton, Qt::NoModifier, entryPoint(9, columns));
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_EQ(dragged.back(), "type:component;id:9;");
    EXPECT_EQ(palette->selectedEntry(), 9);

    const int undo = svGlobal::undoCount();
    // Dropping on the 'lonely' icon adds one undo step and makes a HyperPatch component linked
    // under lonely, matching entry 9's typeName.
    dropText(icon("lonely"), dragged.back());
    EXPECT_EQ(svGlobal::undoCount(), undo + 1);
    SD_Struct* made = findComponent("HyperPatch");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(componentKindIndex(made), COMP_PATCH);
    EXPECT_NE(linkKind("lonely", "HyperPatch"), 0);

    // A press below the last row starts no drag.
    QTest::mouseClick(palette, Qt::LeftButton, Qt::NoModifier, belowTheRows(palette));
    EXPECT_EQ(dragged.size(), 1u);
    // A missed press also clears the palette's selection to -1.
    EXPECT_EQ(palette->selectedEntry(), -1);
}

TEST_F(Palettes, DoubleClicksAddUnderTheSelectionAndSetItsPrimitive)
{
    showTab(0);
    ComponentLibrary* components = libraries->componentLibrary();
    click(icon("lonely"));
    // COMP_HORN is used directly as an entry index, so this relies on the palette listing
    // components in that kind order. The new Horn becomes the viewer's current component.
    doubleClick(components, Qt::LeftButton, Qt::NoModifier, entryPoint(COMP_HORN, components->columnCount()));
    SD_Struct* horn = viewer->currentComponent();
    ASSERT_NE(horn, nullptr);
    EXPECT_EQ(componentKindIndex(horn), COMP_HORN);
    EXPECT_NE(linkKind("lonely", horn->name), 0);

    showTab(1);
    PrimitiveLibrary* primitives = libraries->primitiveLibrary();
    // All thirteen primitive entries are painted, unlike the component palette's ten of thirteen.
    EXPECT_EQ(primitives->paintedCount(), 13);
    click(icon("twig"));
    doubleClick(primitives, Qt::LeftButton, Qt::NoModifier, entryPoint(7, primitives->columnCount()));
    EXPECT_EQ(primitiveTypeIndex(findComponent("twig")), 7);
    // The presses of the double click also went through the drag starter, leaving the primitive's
    // text as the last recorded drag.
    EXPECT_EQ(dragged.back(), "type:primitive;id:7;");

    // Nothing hit: nothing done.
    const int undo = svGlobal::undoCount();
    doubleClick(primitives, Qt::LeftButton, Qt::NoModifier, belowTheRows(primitives));
    // An unchanged undo count shows that a double click on no entry recorded nothing in the
    // history.
    EXPECT_EQ(svGlobal::undoCount(), undo);

    click(emptySpace());
    // OK is queued before the double click so the refusal box raised with nothing selected gets
    // answered and the test does not block. seen then holds its text.
    boxes->press("OK");
    doubleClick(primitives, Qt::LeftButton, Qt::NoModifier, entryPoint(5, primitives->columnCount()));
    ASSERT_FALSE(boxes->seen.empty());
    EXPECT_TRUE(boxes->seen.back().text.startsWith("Please select a component first."));
}

TEST_F(Palettes, TheRightClickMenuNamesTheEntryAndRefusesTheCamera)
{
    showTab(0);
    ComponentLibrary* components = libraries->componentLibrary();
    QTest::mouseClick(components, Qt::RightButton, Qt::NoModifier, entryPoint(COMP_TREE, components->columnCount()));
    EXPECT_TRUE(components->menu()->isVisible());
    EXPECT_EQ(components->menuItem()->text(), "&Add A Tree Component");
    EXPECT_TRUE(components->menuItem()->isEnabled());
    const int count = componentCount();
    // trigger runs the entry's action directly, and hide closes the menu the right click left
    // open. The component count rising by one shows the Tree was added.
    components->menuItem()->trigger();
    components->menu()->hide();
    EXPECT_EQ(componentCount(), count + 1);

    showTab(1);
    PrimitiveLibrary* primitives = libraries->primitiveLibrary();
    click(emptySpace());
    QTest::mouseClick(primitives, Qt::RightButton, Qt::NoModifier, entryPoint(5, primitives->columnCount()));
    // With nothing selected in the hierarchy, the primitive palette opens no menu at all.
    EXPECT_FALSE(primitives->menu()->isVisible()) << "no component to use it on";

    click(icon("Root"));
    QTest::mouseClick(primitives, Qt::RightButton, Qt::NoModifier, entryPoint(5, primitives->columnCount()));
    EXPECT_TRUE(primitives->menu()->isVisible());
    EXPECT_EQ(primitives->menuItem()->text(), "&Use Box Primitive on Root");
    // On the Root camera the menu still opens and names Root, but its entry is greyed.
    EXPECT_FALSE(primitives->menuItem()->isEnabled());
    primitives->menu()->hide();

    click(icon("twig"));
    QTest::mouseClick(primitives, Qt::RightButton, Qt::NoModifier, entryPoint(5, primitives->columnCount()));
    EXPECT_EQ(primitives->menuItem()->text(), "&Use Box Primitive on twig");
    EXPECT_TRUE(primitives->menuItem()->isEnabled());
    primitives->menuItem()->trigger();
    primitives->menu()->hide();
    EXPECT_EQ(primitiveTypeIndex(findComponent("twig")), 5);
}

TEST_F(Palettes, ThePalettesReflowToTheWidthTheUserSees)
{
    showTab(0);
    ComponentLibrary* palette = libraries->componentLibrary();
    // The scroll area is found by its object name. The palette must fit its viewport, so the
    // columns follow the width the user sees.
    auto* area = libraries->findChild<QScrollArea*>(QStringLiteral("qSVComponents"));
    ASSERT_NE(area, nullptr);
    EXPECT_LE(palette->width(), area->viewport()->width());
    // Same rule as the bare palette test: at least one column, otherwise width/42.
    EXPECT_EQ(palette->columnCount(), std::max(1, palette->width() / 42));
    EXPECT_GE(palette->height(), 10 + 42 * palette->rowCount()) << "every row can be scrolled to";
    EXPECT_EQ(libraries->windowTitle(), "Libraries");
    EXPECT_EQ(libraries->tabs()->tabText(0), "Components");
    EXPECT_EQ(libraries->tabs()->tabText(1), "Primitives");
}
