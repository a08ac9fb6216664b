// The hooks between the editors and the main window: a window installs them
// for its life only, and editors without hooks still edit.
#include "app/application_window.h"
#include "editors/editor_hooks.h"
#include "editors/number_editor.h"
#include "facade/sv_global.h"
#include "model/param.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

// Two checks on the global hook set that editorHooks() returns. One builds and deletes an
// ApplicationWindow and looks at all three hooks in between and afterwards. The other empties the
// set with installEditorHooks and binds a number editor straight to a local FValue, with no model
// node behind it. It then installs a counting set, which shows that a single setVal calls remember
// and notify once each.
TEST(EditorHooks, AWindowInstallsThemForItsLifeOnly)
{
    ASSERT_NE(sylvo_test::qt_app(), nullptr);
    // Stdout is captured across initialization and window construction only to keep their printing
    // out of the test output; the captured text is discarded.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(svGlobal::initialize());
    auto* window = new ApplicationWindow();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(editorHooks().remember);
    EXPECT_TRUE(editorHooks().notify);
    EXPECT_TRUE(editorHooks().repaintHierarchy);
    delete window;
    EXPECT_FALSE(editorHooks().remember) << "no hook may outlive its window";
    EXPECT_FALSE(editorHooks().notify);
    EXPECT_FALSE(editorHooks().repaintHierarchy);
}

TEST(EditorHooks, WithoutHooksAnEditStillWrites)
{
    ASSERT_NE(sylvo_test::qt_app(), nullptr);
    // The hooks are emptied first, so nothing an earlier test installed takes part in the first
    // edit.
    installEditorHooks({});
    FValue value = SD_fvalue_default(1.0f, 0.0f, 2.0f);
    SVNumberEditor editor("Value");
    editor.bindFloat(nullptr, &value);
    editor.setVal(1.5);
    EXPECT_FLOAT_EQ(value.value, 1.5f);

    int calls = 0;
    EditorHooks counting;
    counting.remember = [&] { ++calls; };
    counting.notify = [&] { ++calls; };
    installEditorHooks(counting);
    editor.setVal(0.5);
    EXPECT_EQ(calls, 2) << "remember and notify";
    // The set is emptied again because the counting lambdas hold a reference to the local calls
    // and must not stay installed after the test returns.
    installEditorHooks({});
}
