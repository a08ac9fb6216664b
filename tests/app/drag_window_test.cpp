// The dock window base under the X server: dock states through toggling,
// showing and hiding, closing a floating frame.
#include "app/drag_window.h"
#include "tests/support/qt_app.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Every test first asserts that this shared application exists, because none of the widgets below
// can be built without a QApplication.
QApplication* app() { return sylvo_test::qt_app(); }

// A DragWindow with only resetWidgets overridden, so the base can be built and driven on its own;
// resets counts each call.
class ToolWindow : public DragWindow {
public:
    using DragWindow::DragWindow;
    int resets = 0;
    void resetWidgets() override { ++resets; }
};

} // namespace

TEST(DragWindow, BuildsTitleAndContent)
{
    ASSERT_NE(app(), nullptr);
    QWidget host;
    ToolWindow window("Hierarchy", &host, "qHierarchy");
    EXPECT_EQ(window.objectName(), "qHierarchy");
    EXPECT_EQ(window.windowTitle(), "Hierarchy");
    EXPECT_EQ(window.titleLabel()->text(), "Hierarchy");
    EXPECT_EQ(window.titleLabel()->objectName(), "Hierarchy");
    EXPECT_EQ(window.titleLabel()->height(), 25);
    EXPECT_EQ(window.titleLabel()->toolTip(), "Double click to pull window in/out of the interface.");
    EXPECT_EQ(window.content()->objectName(), "qWidget");
    EXPECT_NE(window.findChild<QObject*>("qLayout"), nullptr);
    // Dock state 0 is the docked state: the next test floats a window out of 0 and closes it back
    // into 0.
    EXPECT_EQ(window.dockState(), 0);
    // The saved width stays -1 until the window floats; floating a 320 by 240 window stores 320 in
    // the next test.
    EXPECT_EQ(window.savedWidth(), -1);
}

TEST(DragWindow, DoubleClickFloatsAndCloseDocksAgain)
{
    ASSERT_NE(app(), nullptr);
    QWidget host;
    host.resize(600, 400);
    ToolWindow* window = new ToolWindow("Model View", &host, "qModelView");
    window->setGeometry(10, 10, 320, 240);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // toggled is counted from here on, so floating and docking again must give exactly two
    // signals.
    QSignalSpy toggled(window, &DragWindow::toggled);

    QTest::mouseDClick(window->titleLabel(), Qt::LeftButton);
    EXPECT_EQ(window->dockState(), 1);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->titleLabel()->isVisible());
    // Floating keeps the docked size: the frame opens at the 320 by 240 set above, and both
    // numbers are stored.
    EXPECT_EQ(window->savedWidth(), 320);
    EXPECT_EQ(window->savedHeight(), 240);
    EXPECT_EQ(window->size(), QSize(320, 240));
    EXPECT_EQ(toggled.count(), 1);

    // Closing the floating frame docks it instead of closing it.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(window->dockState(), 0);
    EXPECT_TRUE(window->titleLabel()->isVisibleTo(window));
    EXPECT_EQ(toggled.count(), 2);
    delete window;
}

TEST(DragWindow, ShowHideMovesBetweenVisibleAndHidden)
{
    ASSERT_NE(app(), nullptr);
    struct Case {
        int from;
        bool show;
        int to;
    };
    // Each case has the state before, whether the window is then shown or hidden, and the state
    // expected after. Hiding maps 0 to 3 and 1 to 2, and showing maps them back, so 2 and 3 are
    // the hidden twins of 1 and 0.
    const Case cases[] = {{0, false, 3}, {1, false, 2}, {3, true, 0}, {2, true, 1}};
    for (const Case& c : cases) {
        ToolWindow window("Libraries");
        // The window is first put in the opposite visibility so that the show() or hide() after
        // setDockState really changes whether it is visible.
        if (c.show)
            window.hide();
        else
            window.show();
        window.setDockState(c.from);
        if (c.show)
            window.show();
        else
            window.hide();
        EXPECT_EQ(window.dockState(), c.to) << "from " << c.from;
    }
}

TEST(DragWindow, HiddenWindowToggleChangesNothingButSignals)
{
    ASSERT_NE(app(), nullptr);
    // In both hidden states, toggleAt leaves the state alone but still emits toggled once.
    for (int state : {2, 3}) {
        ToolWindow window("Animation");
        window.setDockState(state);
        QSignalSpy toggled(&window, &DragWindow::toggled);
        window.toggleAt(5, 5);
        EXPECT_EQ(window.dockState(), state);
        EXPECT_EQ(toggled.count(), 1);
    }
}

TEST(ClickImage, AnyPressReportsAClick)
{
    ASSERT_NE(app(), nullptr);
    QPixmap pixmap(40, 30);
    pixmap.fill(Qt::red);
    ClickImage image("About", pixmap);
    EXPECT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(image.windowTitle(), "About");
    QSignalSpy clicked(&image, &ClickImage::clicked);
    // A right press counts as much as a left one, so two presses give two clicks.
    QTest::mousePress(&image, Qt::RightButton);
    QTest::mousePress(&image, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 2);
}

TEST(DragWindow, HidingTheParentKeepsTheDockState)
{
    ASSERT_NE(app(), nullptr);
    QWidget host;
    ToolWindow* window = new ToolWindow("Hierarchy", &host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Hiding the host hides the child with it, yet the state stays 0; only window->hide() moves it
    // to 3.
    host.hide();
    EXPECT_EQ(window->dockState(), 0) << "only the window's own hiding counts";
    host.show();
    EXPECT_EQ(window->dockState(), 0);
    window->hide();
    EXPECT_EQ(window->dockState(), 3);
}
