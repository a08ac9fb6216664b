#pragma once
// The main window on screen with a small family of components loaded, the
// hierarchy column widened so that the whole tree is visible, and the
// points a user clicks computed from the viewer's grid: an icon's middle,
// the band above an icon where the link into it ends, and empty space.
//
// The family (file order; the layout puts it on the grid as drawn):
//
//   Root (camera)                       lonely
//    └ trunk
//       ├ branch (Horn)    ├ shared    ┆ leafy (leaf link, Reference)
//       │  ├ twig  ├ shared
//
//   (0,0) Root   (4,0) lonely   (0,1) trunk   (0,2) branch   (2,2) shared
//   (3,2) leafy  (0,3) twig     (1,3) shared
#include "app/application_window.h"
#include "app/hierarchy_viewer.h"
#include "app/hierarchy_window.h"
#include "editors/component_helpers.h"
#include "editors/plist.h"
#include "facade/animation_handles.h"
#include "facade/sv_global.h"
#include "model/node.h"
#include "tests/support/hierarchy_cells.h"
#include "tests/support/main_window_fixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace sylvo_test {

inline const char* const kFamilyModel = R"(Version 0.93

Model {

Struct {
Name "Root"
Children {
  "trunk"
}
Camera {
}
}

Struct {
Name "trunk"
Children {
  "branch"
  "shared"
}
Leafs {
  "leafy"
}
}

Struct {
Name "branch"
Children {
  "twig"
  "shared"
}
Horn {
}
}

Struct {
Name "twig"
}

Struct {
Name "shared"
}

Struct {
Name "leafy"
Reference
}

Struct {
Name "lonely"
}
}
)";

class HierarchyTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        window->resize(1200, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The hierarchy column wide and tall enough for the family.
        window->findChild<QSplitter*>(QStringLiteral("qTopSplit"))->setSizes({600, 400, 200});
        window->findChild<QSplitter*>(QStringLiteral("qSubSplit0"))->setSizes({650, 200});
        viewer = window->hierarchyViewer();
        family = writeModel("family.svr", kFamilyModel);
        ASSERT_TRUE(window->openFile(family.c_str()));
        settle();
    }

    std::string writeModel(const char* name, const std::string& text) const
    {
        const std::string path = scratchFile(name);
        std::ofstream(path) << text;
        return path;
    }

    // Lets the layouts and the first paint happen, then paints the tree.
    void settle()
    {
        QApplication::processEvents();
        viewer->repaint();
    }

    // Lets the refresh tick turn the edits reported so far into one change,
    // so that the next edit takes an undo step of its own.
    void endBurst()
    {
        if (!timers_) {
            window->startTimers();
            timers_ = true;
        }
        ASSERT_TRUE(wait_for([&] { return window->refreshState() == 0; }));
    }

    // The nth cell (in column order, then row order) that shows a component.
    bool cellOf(const char* name, int* column, int* row, int nth = 0) const
    {
        return sylvo_test::hierarchy_cell_of(viewer, name, column, row, nth);
    }

    QPoint icon(const char* name, int nth = 0) const { return sylvo_test::hierarchy_icon(viewer, name, nth); }

    // In the 35 pixels above the icon, where the link into it ends.
    QPoint band(const char* name, int nth = 0) const
    {
        int c = -1, r = -1;
        EXPECT_TRUE(cellOf(name, &c, &r, nth)) << name << " is not on the grid";
        return HierarchyViewer::cellTopLeft(c, r) + QPoint(11, -10);
    }

    // A cell's icon place that the family leaves empty.
    static QPoint emptySpace() { return HierarchyViewer::cellTopLeft(3, 4) + QPoint(11, 11); }

    void click(const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(viewer, button, Qt::NoModifier, at);
    }

    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mousePress(viewer, Qt::LeftButton, keys, from);
        QTest::mouseMove(viewer, (from + to) / 2);
        QTest::mouseMove(viewer, to);
        QTest::mouseRelease(viewer, Qt::LeftButton, keys, to);
    }

    // A drop as the toolkit delivers it at the end of a drag.
    void drop(const QPoint& at, QMimeData* mime)
    {
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewer, &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewer, &event);
    }

    void dropText(const QPoint& at, const QString& text)
    {
        QMimeData mime;
        mime.setText(text);
        drop(at, &mime);
    }

    // The link's kind as the facade reports it; 0 when there is none.
    static int linkKind(const char* parent, const char* child)
    {
        SD_Struct* p = findComponent(parent);
        if (!p)
            return 0;
        svLinkIterator links(p);
        for (svLink l = links.first(); l.name; l = links.next())
            if (l == child)
                return l.kind;
        return 0;
    }

    static int componentCount()
    {
        int n = 0;
        svStructIterator all(svGlobal::keySequence().currentKey().model());
        for (svStruct s = all.first(); s; s = all.next())
            ++n;
        return n;
    }

    static std::string selectedName(const HierarchyViewer* v)
    {
        SD_Struct* s = v->currentComponent();
        return s ? s->name : "";
    }

    HierarchyViewer* viewer = nullptr;
    std::string family;

private:
    bool timers_ = false;
};

} // namespace sylvo_test
