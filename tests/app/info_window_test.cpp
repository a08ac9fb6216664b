// The info window, built through its own constructor (the program opens
// none): it polls the core's polygon counts only while shown, refreshes
// them when shown, and its resolution editor changes the model.
#include "app/info_window.h"
#include "editors/line_edit.h"
#include "editors/number_editor.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/qt_widget_app.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimerEvent>

using namespace sylvo_test;

TEST_F(MainWindowTest, InfoWindowPollsOnlyWhileShownAndItsResolutionRebuilds)
{
    // A tree, whose polygons follow the resolution.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(window->openFile(copyExamples({"tree6.svr"}).c_str()));
    window->startTimers();
    int displayed = 0, generated = 0;
    ASSERT_TRUE(wait_for([&] {
        svGlobal::polygonCounts(&displayed, &generated);
        return displayed > 0;
    }));

    InfoWindow info;
    EXPECT_EQ(info.windowTitle(), "Polygon Reduction");
    EXPECT_EQ(info.size(), QSize(400, 100));
    EXPECT_EQ(info.displayedLabel()->text(), "0");
    EXPECT_EQ(info.generatedLabel()->text(), "0");
    EXPECT_DOUBLE_EQ(info.resolutionEditor()->value(), 1.0);
    EXPECT_DOUBLE_EQ(info.resolutionEditor()->max(), 1.0);
    EXPECT_FALSE(svGlobal::needsUpdate()) << "building the panel changes nothing";
    QApplication::processEvents();

    // Hidden: its timer reads nothing.
    QTimerEvent tick(info.refreshTimer());
    QApplication::sendEvent(&info, &tick);
    EXPECT_EQ(info.generatedLabel()->text(), "0");

    info.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&info));
    EXPECT_EQ(info.displayedLabel()->text(), QString::number(displayed)) << "showing refreshes at once";
    EXPECT_EQ(info.generatedLabel()->text(), QString::number(generated));

    // 0.5 typed into the editor: the model is marked changed, and the next
    // work step of the main window rebuilds it with fewer polygons.
    QSignalSpy changed(window, &ApplicationWindow::modelChanged);
    LineEdit* field = info.resolutionEditor()->textField();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("0.5"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FLOAT_EQ(svGlobal::globalResolution(), 0.5f);
    EXPECT_TRUE(svGlobal::needsUpdate());
    ASSERT_TRUE(changed.wait(2000));
    int fewer = 0, fewer_generated = 0;
    svGlobal::polygonCounts(&fewer, &fewer_generated);
    EXPECT_LT(fewer_generated, generated);

    // Visible: the timer refreshes the counts.
    QApplication::sendEvent(&info, &tick);
    EXPECT_EQ(info.generatedLabel()->text(), QString::number(fewer_generated));
    svGlobal::setGlobalResolution(1.0f);
}
