#pragma once
// The rows of the parameter editor's shown page and their pop-up editors
// as a user opens them: the tab that holds the labelled row is brought to
// the front and its "Edit" button clicked. For the tests of app/ and of the
// editors, which drive the real main window.
#include "app/application_window.h"
#include "app/parameter_editor_window.h"
#include "editors/component_editor.h"
#include "editors/flat_curve_editor.h"
#include "editors/points_editor.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace sylvo_test {

// The row of the shown page whose label reads `label` (the label carries a
// "*" for the "Copy to all key frames" menu), with its tab in front; null
// when the page has none.
template <class Editor>
Editor* page_row(ApplicationWindow* window, const QString& label)
{
    auto* page = qobject_cast<SVComponentEditor*>(window->parameterEditor()->stack()->currentWidget());
    if (!page)
        return nullptr;
    for (Editor* e : page->findChildren<Editor*>())
        if (e->label()->text() == label + QStringLiteral("*")) {
            QTabWidget* tabs = page->tabWidget();
            for (int t = 0; t < tabs->count(); ++t)
                if (tabs->widget(t)->isAncestorOf(e))
                    tabs->setCurrentIndex(t);
            return e;
        }
    return nullptr;
}

// Clicks the points row's "Edit" and returns the pop-up shown, on screen;
// null when none opened.
inline QWidget* open_page_popup(ApplicationWindow* window, const QString& label)
{
    SVPointsEditor* row = page_row<SVPointsEditor>(window, label);
    if (!row) {
        QWidget* page = window->parameterEditor()->stack()->currentWidget();
        QStringList rows;
        for (SVPointsEditor* e : page ? page->findChildren<SVPointsEditor*>() : QList<SVPointsEditor*>())
            rows << e->label()->text();
        ADD_FAILURE() << label.toStdString() << " is not on the shown page "
                      << (page ? page->objectName().toStdString() : "(none)") << ", which has "
                      << rows.join(", ").toStdString();
        return nullptr;
    }
    QTest::mouseClick(row->editButton(), Qt::LeftButton);
    QWidget* shown = nullptr;
    for (QWidget* popup : {static_cast<QWidget*>(row->flatPopup()), static_cast<QWidget*>(row->splinePopup()),
                           static_cast<QWidget*>(row->patchPopup())})
        if (popup && popup->isVisible())
            shown = popup;
    if (shown) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
    }
    return shown;
}

// The pop-up's button of that object name ("qPBOK", "qPBCancel").
inline QPushButton* popup_button(QWidget* popup, const char* name)
{
    return popup ? popup->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
}

} // namespace sylvo_test
