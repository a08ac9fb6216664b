#pragma once
// Records for the curve and control-point editors, owned by a test and
// freed with it, and the mouse steps a user makes on those editors.
#include "model/compound_param.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/primitive.h"
#include "model/revo_record.h"
#include "model/tree_record.h"
#include "runtime/point_list.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <array>
#include <initializer_list>
#include <memory>

namespace editor_test {

using Pt = std::array<float, 3>;

inline PointList* list_of(std::initializer_list<Pt> pts)
{
    PointList* l = Points_new();
    for (const Pt& p : pts)
        Points_append(l, p.data());
    return l;
}

struct FlatCurve {
    SD_FlatCurve c{};
    explicit FlatCurve(std::initializer_list<Pt> pts) { c.points = list_of(pts); }
    ~FlatCurve() { SD_flatcurve_free(&c); }
    int count() const { return c.points ? c.points->count : -1; }
    const float* at(int i) const { return c.points->points[i]; }
};

template <class R, int (*Free)(R*)>
struct Freer {
    void operator()(R* r) const { Free(r); }
};
using HornPtr = std::unique_ptr<SD_Horn, Freer<SD_Horn, SD_horn_free>>;
using TreePtr = std::unique_ptr<SD_Tree, Freer<SD_Tree, SD_tree_free>>;
using LeafPtr = std::unique_ptr<SD_Leaf, Freer<SD_Leaf, SD_leaf_free>>;
using RevoPtr = std::unique_ptr<SD_Revo, Freer<SD_Revo, SD_revo_free>>;
using PatchPtr = std::unique_ptr<SD_HyperPatch, Freer<SD_HyperPatch, SD_hpatch_free>>;
using PrimPtr = std::unique_ptr<SD_Primitive, Freer<SD_Primitive, SD_primitive_free>>;

// Replaces the points of a control-point set (and its rest copy) with pts.
inline void set_points(SD_ControlPoints* s, std::initializer_list<Pt> pts)
{
    Points_free(s->points);
    Points_free(s->rest);
    s->points = list_of(pts);
    s->rest = list_of(pts);
}

// A primitive whose profile holds n points (the record's own default shape).
inline void make_profile(SD_Primitive* p, int n)
{
    p->points[0].value = n;
    SD_primitive_prepare_points(p);
}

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
