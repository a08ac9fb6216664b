#pragma once
// Where the hierarchy viewer draws a component: the grid cell and the
// middle of its icon, as a user aims a click at it.
#include "app/hierarchy_viewer.h"
#include "editors/plist.h"

#include <QPoint>
#include <gtest/gtest.h>

#include <cstring>

namespace sylvo_test {

// The nth cell (in column order, then row order) that shows a component.
inline bool hierarchy_cell_of(const HierarchyViewer* viewer, const char* name, int* column, int* row, int nth = 0)
{
    for (int r = 0; r < HierarchyViewer::kGridSize; ++r)
        for (int c = 0; c < HierarchyViewer::kGridSize; ++c)
            if (const PTree* n = viewer->cellAt(c, r))
                if (std::strcmp(n->name(), name) == 0 && nth-- == 0) {
                    *column = c;
                    *row = r;
                    return true;
                }
    return false;
}

// The middle of the component's icon in the viewer.
inline QPoint hierarchy_icon(const HierarchyViewer* viewer, const char* name, int nth = 0)
{
    int c = -1, r = -1;
    EXPECT_TRUE(hierarchy_cell_of(viewer, name, &c, &r, nth)) << name << " is not on the grid";
    return HierarchyViewer::cellTopLeft(c, r) + QPoint(11, 11);
}

} // namespace sylvo_test
