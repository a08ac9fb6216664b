// The hierarchy window's controls following the viewer's selection, and
// the user's own clicks on them editing the model.
#include "tests/app/hierarchy_fixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

using sylvo_test::HierarchyTest;

namespace {

// Expected state of the edit buttons: the hide and group button texts, and one enabled flag shared
// by all five buttons.
struct Buttons {
    const char* hide;
    const char* group;
    bool enabled;
};

void expect_buttons(HierarchyWindow* w, const Buttons& b)
{
    EXPECT_EQ(w->hideButton()->text(), b.hide);
    EXPECT_EQ(w->groupButton()->text(), b.group);
    // Each button's text is streamed into the failure message, so a failing check names the button
    // whose enabled state is wrong.
    for (QPushButton* p : {w->copyButton(), w->copyAllButton(), w->groupButton(), w->hideButton(), w->deleteButton()})
        EXPECT_EQ(p->isEnabled(), b.enabled) << p->text().toStdString();
}

} // namespace

TEST_F(HierarchyTest, TheEditButtonsFollowTheSelection)
{
    HierarchyWindow* w = window->hierarchyWindow();
    EXPECT_EQ(w->windowTitle(), "Hierarchy");
    // After a click on empty space, the test expects the default texts with all five buttons
    // disabled.
    click(emptySpace());
    expect_buttons(w, {"Hide", "Group", false});

    click(icon("twig"));
    expect_buttons(w, {"Hide", "Group", true});
    // Hide and group act as toggles: each click flips the model flag and the button text, and the
    // other button's text stays as it was.
    QTest::mouseClick(w->hideButton(), Qt::LeftButton);
    EXPECT_TRUE(svGlobal::keySequence().isHidden("twig"));
    expect_buttons(w, {"UnHide", "Group", true});
    QTest::mouseClick(w->groupButton(), Qt::LeftButton);
    EXPECT_TRUE(svGlobal::keySequence().isGroup("twig"));
    expect_buttons(w, {"UnHide", "UnGroup", true});
    QTest::mouseClick(w->hideButton(), Qt::LeftButton);
    expect_buttons(w, {"Hide", "UnGroup", true});

    // The camera: no button, though the texts still follow its flags.
    click(icon("Root"));
    // The group button is disabled for Root, so the flag is set through the viewer; the texts then
    // show UnGroup while the buttons stay off.
    viewer->groupSelectedComponent();
    expect_buttons(w, {"Hide", "UnGroup", false});

    click(icon("lonely"));
    // The count is taken just before the copy, so the check proves that exactly one component was
    // added.
    const int count = componentCount();
    QTest::mouseClick(w->copyButton(), Qt::LeftButton);
    EXPECT_EQ(componentCount(), count + 1);
    // lonely is clicked again so that the delete acts on it.
    click(icon("lonely"));
    QTest::mouseClick(w->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(findComponent("lonely"), nullptr);
    // Once lonely is gone, the buttons are back to their disabled defaults.
    expect_buttons(w, {"Hide", "Group", false});
}

TEST_F(HierarchyTest, TheLinkChoiceChangesTheSelectedLinkAsOneUndoStep)
{
    HierarchyWindow* w = window->hierarchyWindow();
    QComboBox* choice = w->linkChoice();
    ASSERT_EQ(choice->count(), 2);
    EXPECT_EQ(choice->currentText(), "multiple") << "new links go to the parent kind's own list";

    click(band("twig"));
    EXPECT_EQ(choice->currentText(), "simple") << "the choice shows the selected link's kind";
    // This baseline lets the test check that each change of kind adds exactly one undo step.
    int undo = svGlobal::undoCount();
    // The combo box needs focus to get the key presses; Down moves it from simple to multiple.
    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_Down);
    EXPECT_EQ(choice->currentText(), "multiple");
    EXPECT_EQ(linkKind("branch", "twig"), SV_LINK_TYPE) << "now one of the Horn's ribs";
    EXPECT_EQ(svGlobal::undoCount(), undo + 1);
    // endBurst runs between the two key presses, and the second change then counts as its own undo
    // step, giving undo + 2.
    endBurst();
    QTest::keyClick(choice, Qt::Key_Up);
    EXPECT_EQ(linkKind("branch", "twig"), SV_LINK_CHILDREN);
    EXPECT_EQ(svGlobal::undoCount(), undo + 2);

    // With no link selected it only sets the kind of new links.
    click(emptySpace());
    undo = svGlobal::undoCount();
    // With no link selected, the key only changes the viewer's kind for new links and adds no undo
    // step.
    QTest::keyClick(choice, Qt::Key_Down);
    EXPECT_EQ(viewer->linkKind(), SV_LINK_TYPE);
    EXPECT_EQ(svGlobal::undoCount(), undo);
    // Dragging lonely onto branch makes a new link, which takes the kind chosen just before.
    drag(icon("lonely"), icon("branch"));
    EXPECT_EQ(linkKind("branch", "lonely"), SV_LINK_TYPE);

    // A leaf link has no item: the choice stays.
    click(band("leafy"));
    // Selecting a leaf link sets the viewer's kind but leaves the combo box on its last text.
    EXPECT_EQ(viewer->linkKind(), SV_LINK_LEAFS);
    EXPECT_EQ(choice->currentText(), "multiple");
}

TEST_F(HierarchyTest, TheReUseBoxFollowsTheLinkAndOnlyAClickOnItEdits)
{
    QCheckBox* reuse = window->hierarchyWindow()->reuseBox();
    EXPECT_FALSE(reuse->isEnabled());
    const int undo = svGlobal::undoCount();

    click(band("leafy"));
    EXPECT_TRUE(reuse->isEnabled());
    EXPECT_TRUE(reuse->isChecked());
    click(band("twig"));
    EXPECT_TRUE(reuse->isEnabled());
    EXPECT_FALSE(reuse->isChecked());
    // Enabling the box and showing its checked state while links are selected adds no undo step
    // and leaves no unsaved work.
    EXPECT_EQ(svGlobal::undoCount(), undo) << "showing a link's flag is no edit";
    EXPECT_FALSE(window->hasUnsavedWork());
    EXPECT_TRUE(svGlobal::keySequence().isReference("leafy"));

    // click() acts as a user click: it marks twig as a reference in one undo step.
    reuse->click();
    EXPECT_TRUE(svGlobal::keySequence().isReference("twig"));
    EXPECT_EQ(svGlobal::undoCount(), undo + 1);
    EXPECT_TRUE(reuse->isChecked());

    click(emptySpace());
    EXPECT_FALSE(reuse->isEnabled());
}

TEST_F(HierarchyTest, TheShowChoiceSwitchesToPrimitiveIcons)
{
    QButtonGroup* show = window->hierarchyWindow()->showChoice();
    auto* primitives = window->hierarchyWindow()->findChild<QRadioButton*>(QStringLiteral("qPrimitivesRB"));
    ASSERT_NE(primitives, nullptr);
    EXPECT_EQ(show->checkedId(), 0);
    click(emptySpace());
    // The sample point is 11 px inside cell (0, 3), where the failure message expects twig's icon.
    const QPoint corner = HierarchyViewer::cellTopLeft(0, 3) + QPoint(11, 11);
    // The viewer is grabbed before and after the switch, so the same pixel can be compared.
    const QImage components = viewer->grab().toImage();
    primitives->click();
    EXPECT_EQ(viewer->showMode(), 1);
    const QImage types = viewer->grab().toImage();
    EXPECT_NE(components.pixel(corner), types.pixel(corner)) << "twig's icon is its primitive's now";
}

TEST_F(HierarchyTest, DraggingPastTheVisibleEdgeScrollsTowardsThePointer)
{
    QSignalSpy scroll(viewer, &HierarchyViewer::scrollRequest);
    const QRect visible = viewer->visibleRegion().boundingRect();
    QTest::mousePress(viewer, Qt::LeftButton, Qt::NoModifier, icon("twig"));
    // The pointer moves 40 px past the right edge while the button is held down; the last request
    // is expected to be (20, 0).
    QTest::mouseMove(viewer, QPoint(visible.right() + 40, visible.center().y()));
    ASSERT_FALSE(scroll.isEmpty());
    EXPECT_EQ(scroll.last().at(0).toInt(), 20);
    EXPECT_EQ(scroll.last().at(1).toInt(), 0);
    QTest::mouseRelease(viewer, Qt::LeftButton, Qt::NoModifier, icon("twig"));
    // The count is taken after the release, so a second move past the edge must add no scroll
    // requests.
    const int before = static_cast<int>(scroll.count());
    QTest::mouseMove(viewer, QPoint(visible.right() + 40, visible.center().y()));
    EXPECT_EQ(scroll.count(), before) << "only while a button is down";
}
