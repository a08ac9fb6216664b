// The view's widget shown under the X server: real pixels painted by
// paintGL, redraws asked for outside it, mouse buttons and the key filter.
#include "tests/view/draw_fixture.h"
#include "view/snapshot.h"
#include "view/sylv_window.h"
#include "view/view_bridge.h"

#include "image/image.h"

#include "tests/support/qt_app.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using sylvo_test::wait_for;

// SetUp asserts that this shared application is non-null before any widget is made.
QApplication* app() { return sylvo_test::qt_app(); }

// Counts the keys that reach it.
class KeyTarget : public QWidget {
public:
    // These counters show that each key event still reaches its target after the view's filter has
    // seen it.
    int presses = 0;
    int releases = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++presses; }
    void keyReleaseEvent(QKeyEvent*) override { ++releases; }
};

class ShownWindow : public view_test::ViewTest {
protected:
    // The view gets a one-node tree, a fixed size, distance and background and no axes, so its
    // painted pixels are predictable. The window is then opened, and the test waits until
    // initializeGL has marked the context ready and the widget has the requested width.
    void SetUp() override
    {
        ASSERT_NE(app(), nullptr);
        view_test::ViewTest::SetUp();
        Material_table_init();
        root = view_test::new_node(0);
        view_test::attach(root, &view->base);
        ViewSetSize(view, draw_test::kSize, draw_test::kSize);
        ViewSetDistance(view, draw_test::kDistance);
        ViewSetBackgroundColor(view, draw_test::kBackground);
        view->show_axes = 0;
        ViewOpenWindow(view);
        ASSERT_NE(view->widget, nullptr);
        ASSERT_TRUE(wait_for([&] { return view->gl_ready != 0 && view->widget->width() == draw_test::kSize; }))
            << "initializeGL never ran or the window kept another size";
    }
    void TearDown() override
    {
        // The widget is deleted before the base TearDown destroys the view's tree and resets the
        // view module, so it goes while the view it was opened for still exists.
        delete view->widget;
        view_test::ViewTest::TearDown();
    }

    // qobject_cast gives null if the widget is not a sylvWindow.
    sylvWindow* window() const { return qobject_cast<sylvWindow*>(view->widget); }
    cro_object* root = nullptr;
};

TEST_F(ShownWindow, PaintsTheBoxOnTheBackground)
{
    EXPECT_EQ(ViewWindowView(), view);
    EXPECT_EQ(window()->objectName(), "Model View");
    EXPECT_EQ(window()->format().profile(), QSurfaceFormat::CompatibilityProfile);
    float m[16];
    view_test::translation(m, 0, 0, 0);
    // Two four-sided tubes, the second one unit above the first along z, both in the red material.
    cro_object* bottom = geometry_test::tube(root, 4, m);
    float up[16];
    view_test::translation(up, 0, 0, 1);
    GFX_material_set(geometry_test::tube(bottom, 4, up), Material_find("Red"));
    GFX_material_set(bottom, Material_find("Red"));
    DrawTree(root);
    // grabFramebuffer returns an image with its origin at the top left, so (2, 2) lies near the
    // top-left corner, where only the background shows.
    const QImage image = window()->grabFramebuffer();
    ASSERT_EQ(image.width(), draw_test::kSize);
    const QColor centre = image.pixelColor(draw_test::kSize / 2, draw_test::kSize / 2 - 6);
    EXPECT_GT(centre.red(), 120);
    EXPECT_LT(centre.green() * 2, centre.red());
    const QColor corner = image.pixelColor(2, 2);
    // The corner must match the background channel by channel: red 0x10, green 0x30, blue 0x60.
    EXPECT_EQ(corner.red(), 0x10);
    EXPECT_EQ(corner.green(), 0x30);
    EXPECT_EQ(corner.blue(), 0x60);

    // A snapshot reads the same frame back from the widget's buffer.
    Image* grabbed = ViewGrabFront(view);
    ASSERT_NE(grabbed, nullptr);
    // The grabbed Image counts rows from the bottom, so row kSize - 3 is the widget image's row 2.
    // Its packed pixel holds red in the low byte, giving 0x603010 for the background.
    const uint32_t p = Image_pixel_get(grabbed, 2, draw_test::kSize - 3);
    EXPECT_EQ(p & 0xffffff, 0x603010u);
    Image_free(grabbed);
}

TEST_F(ShownWindow, RedrawOutsidePaintIsARepaintRequest)
{
    // Waits for any repaint the window asked for on opening to finish, so the flags set next are
    // the only pending request.
    wait_for([&] { return !(view->redraw_flags & VIEW_REDRAW_REQUESTED); });
    view->redraw_flags |= VIEW_REDRAW_REQUESTED | VIEW_CHANGED;
    // Outside paintGL, a redraw only asks for a repaint and returns 1, leaving VIEW_CHANGED for
    // the paint to consume.
    EXPECT_EQ(ViewRedraw(view), 1);
    EXPECT_TRUE(view->redraw_flags & VIEW_CHANGED) << "kept for the paint";
    EXPECT_TRUE(wait_for([&] { return !(view->redraw_flags & (VIEW_REDRAW_REQUESTED | VIEW_CHANGED)); }))
        << "the paint drew the frame";
}

TEST_F(ShownWindow, ButtonsReachTheViewAsOneTwoThree)
{
    const struct {
        Qt::MouseButton button;
        int code;
    } cases[] = {{Qt::LeftButton, 1}, {Qt::MiddleButton, 2}, {Qt::RightButton, 3}};
    for (const auto& c : cases) {
        // mouse_mode is zeroed before each event, so each assertion sees only what that press or
        // release wrote.
        view->mouse_mode = 0;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 20), QPointF(10, 20), c.button, c.button,
                          Qt::NoModifier);
        QApplication::sendEvent(window(), &press);
        EXPECT_EQ(view->mouse_mode, c.code);
        view->mouse_mode = 0;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 20), QPointF(10, 20), c.button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(window(), &release);
        EXPECT_EQ(view->mouse_mode, c.code);
    }
    // Buttons other than left, middle and right map to 0.
    EXPECT_EQ(sylvWindowButton(Qt::BackButton), 0);
}

TEST_F(ShownWindow, KeyFilterPassesEveryKeyOn)
{
    // The events go to a plain widget rather than the view's window, so the view state changes
    // only if the filter sees keys sent to any object.
    KeyTarget target;
    auto send = [&](QEvent::Type type, int key) {
        QKeyEvent event(type, key, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
    };
    view->axis_lock = 0;
    send(QEvent::KeyPress, Qt::Key_Z);
    EXPECT_EQ(view->axis_lock, VIEW_LOCK_Z);
    send(QEvent::KeyRelease, Qt::Key_Z);
    EXPECT_EQ(view->axis_lock, VIEW_LOCK_Z) << "Z's release is sent as 0: no second toggle";
    send(QEvent::KeyPress, Qt::Key_Shift);
    EXPECT_EQ(view->shift_key, 1);
    send(QEvent::KeyRelease, Qt::Key_Shift);
    EXPECT_EQ(view->shift_key, 0);
    send(QEvent::KeyPress, Qt::Key_A);
    send(QEvent::KeyRelease, Qt::Key_A);
    EXPECT_EQ(view->axis_lock, VIEW_LOCK_Z);
    EXPECT_EQ(target.presses, 3) << "the filter consumes nothing";
    EXPECT_EQ(target.releases, 3);

    // Letter keys become lowercase character codes, Escape and the modifiers become small codes,
    // and an unmapped key gives 0.
    const struct {
        int key, code;
    } keys[] = {{Qt::Key_P, 'p'}, {Qt::Key_X, 'x'},      {Qt::Key_Y, 'y'},       {Qt::Key_Z, 'z'},
                {Qt::Key_Escape, 4}, {Qt::Key_Shift, 2}, {Qt::Key_Control, 1}, {Qt::Key_Alt, 3},
                {Qt::Key_A, 0}};
    for (const auto& k : keys)
        EXPECT_EQ(sylvWindowKey(k.key), k.code) << k.key;
}

TEST_F(ShownWindow, SlotsActOnTheWindowView)
{
    // 0x300 holds both shading bits. Turning shading off leaves only 0x100, and turning edges on
    // adds 0x2.
    view->display_flags = 0x300;
    window()->setViewShading(false);
    EXPECT_EQ(view->display_flags, 0x100u);
    window()->setViewEdges(true);
    EXPECT_EQ(view->display_flags, 0x102u);
    window()->setLockAxis(VIEW_LOCK_X);
    EXPECT_EQ(window()->lockAxis(), VIEW_LOCK_X);
}

TEST_F(ShownWindow, CloseHidesAndForgetsTheContext)
{
    // Closing hides the widget without deleting it: window() is still used below, and TearDown
    // deletes it.
    ViewCloseWindow(view);
    EXPECT_EQ(view->gl_ready, 0);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(ViewUpdate(view), 0) << "nothing is drawn without a ready context";
    EXPECT_EQ(view->mouse_mode, 0);
}

} // namespace
