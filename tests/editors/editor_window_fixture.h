#pragma once
// Data editors as a user meets them: in the parameter editor's dock of the
// real main window, over a copy of examples/simple.svr, with the window's
// undo bracket behind them. The fixture counts the remember and notify calls
// that reach the window, and saves and reopens the model so that a test can
// compare what was written with what a widget shows.
#include "app/application_window.h"
#include "app/drag_window.h"
#include "editors/component_helpers.h"
#include "editors/data_editor.h"
#include "editors/editor_hooks.h"
#include "facade/animation_handles.h"
#include "facade/sv_global.h"
#include "model/node.h"
#include "tests/support/main_window_fixture.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <string>

namespace editor_test {

// A user's typing into a field: everything selected, replaced, Return.
inline void typeInto(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The node of that name in key `key` of the current key sequence.
inline SD_Struct* nodeInKey(int key, const char* name)
{
    svNodeKeyIterator keys(svGlobal::keySequence().pointer(), name);
    SD_Struct* node = keys.first();
    for (int k = 0; node && k < key; ++k)
        node = keys.next();
    return node;
}

class EditorWindowTest : public sylvo_test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        showWithExample();
        if (HasFatalFailure())
            return;
        const EditorHooks window_hooks = editorHooks();
        ASSERT_TRUE(window_hooks.remember && window_hooks.notify) << "the window installs the editors' hooks";
        EditorHooks counted = window_hooks;
        counted.remember = [this, window_hooks] {
            ++remembers;
            window_hooks.remember();
        };
        counted.notify = [this, window_hooks] {
            ++notifies;
            window_hooks.notify();
        };
        installEditorHooks(counted);
        int column = 0, row = 0;
        DragWindow* dock = window->findDockWindow("qParameterEditor", &column, &row);
        ASSERT_NE(dock, nullptr);
        host = dock->content();
        layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
    }
    void TearDown() override
    {
        SVDataEditor_enableNotify();
        MainWindowTest::TearDown();
    }

    // Puts an editor into the dock, shown.
    template <class Editor>
    Editor* place(Editor* editor)
    {
        editor->setParent(host);
        layout->addWidget(editor);
        editor->show();
        return editor;
    }

    // The box of the example in the current key.
    SD_Struct* box() const { return findComponent("box"); }

    // Binding as the parameter editor window does it: notify switch off.
    template <class Bind>
    static void bindQuietly(Bind&& bind)
    {
        SVDataEditor_disableNotify();
        bind();
        SVDataEditor_enableNotify();
    }

    // Saves the animation and opens the file again, as a user checks a
    // change; the editors still show what they showed, bound to nothing
    // that lives.
    void saveAndReopen()
    {
        const std::string path = scratchFile("saved.svr");
        ASSERT_TRUE(svGlobal::saveQueue(path.c_str()));
        ASSERT_TRUE(window->openFile(path.c_str()));
    }

    // The counts start again (after a set-up that went through the bracket).
    void resetCounts()
    {
        remembers = 0;
        notifies = 0;
    }

    QWidget* host = nullptr;
    QVBoxLayout* layout = nullptr;
    int remembers = 0;
    int notifies = 0;
};

} // namespace editor_test
