#pragma once
// Picks an entry of a combo box as a user does: the list opened, the entry
// clicked. What the entry starts (a modal dialog) runs inside the click.
//
// The window is made active first, as the user's click on the box makes
// it. Without a window manager, a dialog closed just before leaves the
// note that the application went inactive on its way; come late (under
// load), it closes the open list before the click lands, and the click
// then picks nothing. The user would open the list again: so does this,
// until the click has picked the entry.
#include "tests/support/qt_widget_app.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace sylvo_test {

inline void choose_entry(QComboBox* chooser, int index)
{
    ASSERT_NE(chooser, nullptr);
    QSignalSpy picked(chooser, &QComboBox::activated);
    for (int attempt = 0; attempt < 5; ++attempt) {
        chooser->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(chooser->window(), kWaitMillis));
        chooser->showPopup();
        QAbstractItemView* list = chooser->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window(), kWaitMillis));
        const QModelIndex item = list->model()->index(index, 0);
        list->scrollTo(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
        if (!picked.isEmpty()) {
            EXPECT_EQ(picked.first().value(0).toInt(), index);
            return;
        }
        chooser->hidePopup();
    }
    ADD_FAILURE() << "the list closed before each click on entry " << index;
}

} // namespace sylvo_test
