#pragma once
// Records of the point sets' tests (flat curves, control-point sets and the
// component records that hold them), owned by a test and freed with it.
// Header only: the test programs that use it link the model through their
// own folder's library.
#include "model/compound_param.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/primitive.h"
#include "model/revo_record.h"
#include "model/tree_record.h"
#include "runtime/point_list.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

namespace sylvo_test {

using Pt = std::array<float, 3>;

inline PointList* list_of(std::initializer_list<Pt> pts)
{
    PointList* l = Points_new();
    for (const Pt& p : pts)
        Points_append(l, p.data());
    return l;
}

inline std::vector<Pt> points_of(const PointList* l)
{
    std::vector<Pt> out;
    for (int i = 0; l && i < l->count; ++i)
        out.push_back({l->points[i][0], l->points[i][1], l->points[i][2]});
    return out;
}

// A flat curve and a control-point set owned by the test.
struct Curve {
    SD_FlatCurve c{};
    explicit Curve(std::initializer_list<Pt> pts) { c.points = list_of(pts); }
    ~Curve() { SD_flatcurve_free(&c); }
    int count() const { return c.points ? c.points->count : -1; }
    const float* at(int i) const { return c.points->points[i]; }
};

struct CpSet {
    SD_ControlPoints s{};
    explicit CpSet(std::initializer_list<Pt> pts)
    {
        s.points = list_of(pts);
        s.rest = Points_copy(s.points);
    }
    ~CpSet() { SD_cpset_free(&s); }
    int count() const { return s.points ? s.points->count : -1; }
    const float* at(int i) const { return s.points->points[i]; }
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

// Replaces the points of a record's control-point set (and its rest copy).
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

} // namespace sylvo_test
