// The model view's menus in the real main window: each entry switches the
// view option it names, the axis locks exclude each other, the background
// colour is stored and saved, Ctrl+F fits.
#include "app/application_window.h"
#include "app/hierarchy_viewer.h"
#include "app/model_view_window.h"
#include "facade/sv_global.h"
#include "generate/state.h"
#include "tests/support/main_window_fixture.h"
#include "view/sylv_window.h"
#include "view/view_record.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

using sylvo_test::MainWindowTest;

namespace {

class ModelView : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        showWithExample();
        view = ViewWindowView();
        ASSERT_NE(view, nullptr);
    }

    // Keys reach a window's shortcuts while it is the active one. Tests share
    // one X server without a window manager, where another test's window
    // may hold the X focus, so the window is made active for Qt directly.
    // Then the user clicks into the view and types, to whatever has the
    // focus now.
    void typeIntoView(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QApplication::setActiveWindow(window);
        ASSERT_EQ(QApplication::activeWindow(), window);
        window->hierarchyViewer()->setFocus();
        sylvWindow* gl = window->modelView()->viewHolder()->findChild<sylvWindow*>();
        QTest::mouseClick(gl, Qt::LeftButton, Qt::NoModifier, gl->rect().center());
        EXPECT_EQ(QApplication::focusWidget(), gl) << "a click in the view gives it the keys";
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, key, modifiers);
    }

    QAction* entry(const char* slot) const
    {
        QAction* a = window->modelView()->entry(slot);
        EXPECT_NE(a, nullptr) << slot;
        return a;
    }

    GLKamera* view = nullptr;
};

} // namespace

TEST_F(ModelView, EachEntrySwitchesItsOption)
{
    // Textures are a setting of the whole program, which outlives the
    // window: the tests after this one find it as it was.
    struct TexturesKept {
        int was = SD_global->showTextures;
        ~TexturesKept() { SD_global->showTextures = was; }
    } textures_kept;
    struct Case {
        const char* slot;
        bool initially;
        std::function<bool(GLKamera*)> shown;
    };
    auto bit = [](uint32_t b) { return [b](GLKamera* v) { return (v->display_flags & b) != 0; }; };
    const Case cases[] = {
        {"shadingWireframe", false, bit(VIEW_SHOW_EDGES)},
        {"shadingShading", true, bit(VIEW_SHOW_FACES)},
        {"shadingGouraud", true, bit(VIEW_SHADE_SMOOTH)},
        {"displayShowHideVertices", false, bit(VIEW_SHOW_POINTS)},
        {"displayShowHideNormals", false, bit(VIEW_SHOW_NORMALS)},
        {"displayShowHideLocalAxis", false, bit(VIEW_SHOW_FRAMES)},
        {"displayShowHideWorldAxis", true, [](GLKamera* v) { return v->show_axes != 0; }},
        {"displayShowHideSplines", false, bit(VIEW_SHOW_PATHS)},
        {"displayShowHideAttractors", false, bit(VIEW_SHOW_ATTRACTORS)},
        {"displayShowHideTextures", true, [](GLKamera*) { return SD_global->showTextures != 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        QAction* action = entry(c.slot);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isCheckable());
        EXPECT_EQ(action->isChecked(), c.initially);
        for (bool expected : {!c.initially, c.initially}) {
            action->trigger();
            EXPECT_EQ(action->isChecked(), expected);
            EXPECT_EQ(c.shown(view), expected);
        }
    }
    // Gouraud off is flat shading, not none.
    entry("shadingGouraud")->trigger();
    EXPECT_NE(view->display_flags & VIEW_SHADE_FLAT, 0u);
    // Textures are chosen while building: switching them asks for a rebuild.
    svGlobal::doWork();
    entry("displayShowHideTextures")->trigger();
    EXPECT_TRUE(svGlobal::needsUpdate());
}

TEST_F(ModelView, ALockReleasesTheOtherAxes)
{
    QAction* x = entry("cameraLockX");
    QAction* y = entry("cameraLockY");
    QAction* z = entry("cameraLockZ");
    x->trigger();
    EXPECT_EQ(svGlobal::viewWidget().lockAxis(), VIEW_LOCK_X);
    y->trigger();
    EXPECT_FALSE(x->isChecked());
    EXPECT_TRUE(y->isChecked());
    EXPECT_FALSE(z->isChecked());
    EXPECT_EQ(svGlobal::viewWidget().lockAxis(), VIEW_LOCK_Y);
    y->trigger();
    EXPECT_FALSE(y->isChecked());
    EXPECT_EQ(svGlobal::viewWidget().lockAxis(), 0);
    // Alt+1, Alt+2 and Alt+3 lock from the keyboard.
    const struct {
        Qt::Key key;
        QAction* entry;
        int lock;
    } keys[] = {{Qt::Key_1, x, VIEW_LOCK_X}, {Qt::Key_2, y, VIEW_LOCK_Y}, {Qt::Key_3, z, VIEW_LOCK_Z}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.entry->text().toStdString());
        typeIntoView(k.key, Qt::AltModifier);
        for (QAction* a : {x, y, z})
            EXPECT_EQ(a->isChecked(), a == k.entry);
        EXPECT_EQ(svGlobal::viewWidget().lockAxis(), k.lock);
    }
}

TEST_F(ModelView, TheBackgroundColourIsStoredAndSaved)
{
    boxes->colour(QColor(255, 128, 0));
    entry("cameraBackgroundColor")->trigger();
    const float* rgb = svGlobal::background();
    EXPECT_FLOAT_EQ(rgb[0], 1.0f);
    EXPECT_NEAR(rgb[1], 0.50196f, 0.00001f);
    EXPECT_FLOAT_EQ(rgb[2], 0.0f);
    EXPECT_EQ(window->modelView()->getSylVoBackgroundColor(), QColor(255, 128, 0));
    EXPECT_TRUE(window->modified());
    // A rebuild keeps it: the colour is the model's.
    svGlobal::modelChanged();
    svGlobal::doWork();
    EXPECT_EQ(window->modelView()->getSylVoBackgroundColor(), QColor(255, 128, 0));

    const std::string saved = scratchFile("coloured.svr");
    ASSERT_EQ(window->saveFile(saved.c_str(), ".svr", true, SAVE_MODEL), SAVE_WRITTEN);
    std::ifstream in(saved);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\nBackground 255, 128, 0\n"), std::string::npos);

    // A cancelled dialog changes nothing.
    window->markModified();
    ASSERT_TRUE(window->openFile(saved.c_str()));
    boxes->press("Cancel");
    entry("cameraBackgroundColor")->trigger();
    EXPECT_EQ(window->modelView()->getSylVoBackgroundColor(), QColor(255, 128, 0));
    EXPECT_FALSE(window->modified());
}

TEST_F(ModelView, ControlFFitsTheModel)
{
    auto camera = [this] {
        return std::vector<float>{view->camera_offset[0], view->camera_offset[1], view->camera_offset[2],
                                  view->pivot_offset[0], view->pivot_offset[1], view->pivot_offset[2]};
    };
    svGlobal::cameraReset();
    svGlobal::cameraFit();
    const std::vector<float> fitted = camera();
    svGlobal::cameraReset();
    ASSERT_NE(camera(), fitted) << "the reset view differs from the fitted one";

    typeIntoView(Qt::Key_F, Qt::ControlModifier);
    const std::vector<float> now = camera();
    ASSERT_EQ(now.size(), fitted.size());
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_NEAR(now[i], fitted[i], 1e-4f) << i;
}

// Pulled out of the main window, the view still takes its own keys and the
// menu's after a click into it.
TEST_F(ModelView, KeysWorkInTheFloatingView)
{
    ModelViewWindow* floating = window->modelView();
    floating->toggleAt(40, 40);
    ASSERT_EQ(floating->dockState(), 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
    QApplication::setActiveWindow(floating);
    ASSERT_EQ(QApplication::activeWindow(), floating);
    sylvWindow* gl = floating->viewHolder()->findChild<sylvWindow*>();
    QTest::mouseClick(gl, Qt::LeftButton, Qt::NoModifier, gl->rect().center());
    ASSERT_EQ(QApplication::focusWidget(), gl);

    QTest::keyClick(gl, Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(svGlobal::viewWidget().lockAxis(), VIEW_LOCK_Y) << "Alt+2, the view's own";
    window->markModified();
    QTest::keyClick(gl, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(window->statusText(), "File saved.") << "Ctrl+S, the main window's";
    EXPECT_FALSE(window->modified());
    floating->toggleAt(0, 0);
    EXPECT_EQ(floating->dockState(), 0);
}
