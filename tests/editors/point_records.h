#pragma once
// The records of the point sets' tests for the curve and control-point
// editors, and the mouse steps a user makes on those editors.
#include "tests/support/point_records.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>


namespace editor_test {

using sylvo_test::CpSet;
using sylvo_test::Curve;
using sylvo_test::HornPtr;
using sylvo_test::LeafPtr;
using sylvo_test::list_of;
using sylvo_test::make_profile;
using sylvo_test::PatchPtr;
using sylvo_test::points_of;
using sylvo_test::PrimPtr;
using sylvo_test::Pt;
using sylvo_test::RevoPtr;
using sylvo_test::set_points;
using sylvo_test::TreePtr;

// A mouse move with these buttons held (QTest's moves carry no buttons).
inline void move_with(QWidget* w, QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
{
    QMouseEvent e(QEvent::MouseMove, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::NoButton, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// Press at `from`, move in `steps` to `to` with the left button, release.
inline void drag(QWidget* w, QPoint from, QPoint to, int steps = 4, Qt::KeyboardModifiers mods = {})
{
    QTest::mousePress(w, Qt::LeftButton, mods, from);
    for (int i = 1; i <= steps; ++i)
        move_with(w, from + (to - from) * i / steps, Qt::LeftButton, mods);
    QTest::mouseRelease(w, Qt::LeftButton, mods, to);
}

} // namespace editor_test
