/*
 * Implements the point-set editors. A template base holds the edited record, one selection byte
 * per point, an undo history of snapshot sets and a backup set. Two concrete classes edit a flat
 * curve and a control-point set through the PointList routines. Each successful insert or remove
 * also changes the flag at the same index, so flags follow points. Undo, redo and revert hand a
 * snapshot or the backup to the derived assign, which copies its points back through
 * copyPointsFrom.
 */
#include "facade/point_sets.h"

#include "generate/state.h"
#include "model/compound_param.h"
#include "runtime/curve_eval.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The record kinds a point set can edit: where their list lies, and their
// deep copies for snapshots and backups.
PointList** points_slot(SD_FlatCurve* c) { return c ? &c->points : nullptr; }
// A null record gives a null slot. list() turns that into a null list, count() into -1, and
// copyPointsFrom into no change.
PointList** points_slot(SD_ControlPoints* s) { return s ? &s->points : nullptr; }

void free_record(SD_FlatCurve* c);
void free_record(SD_ControlPoints* s);

// A zero-filled record made a deep copy of r by copy(dst, src); null on failure.
template <class R, class Copy>
R* copy_record_with(const R* r, Copy copy)
{
    if (!r)
        return nullptr;
    auto* dup = static_cast<R*>(Mem_calloc(1, sizeof(R)));
    // A failed copy frees the half-filled record with the type's own free and then the block. A
    // failed allocation returns null without calling copy.
    if (dup && !copy(dup, r)) {
        free_record(dup);
        return nullptr;
    }
    return dup;
}

SD_FlatCurve* copy_record(const SD_FlatCurve* c)
{
    // SD_flatcurve_copy takes the source first, so the lambda gives it the (dst, src) shape that
    // SD_cpset_copy already has.
    return copy_record_with(c, [](SD_FlatCurve* dst, const SD_FlatCurve* src) { return SD_flatcurve_copy(src, dst); });
}

SD_ControlPoints* copy_record(const SD_ControlPoints* s) { return copy_record_with(s, SD_cpset_copy); }

void free_record(SD_FlatCurve* c)
{
    SD_flatcurve_free(c);
    Mem_free(c);
}

void free_record(SD_ControlPoints* s)
{
    SD_cpset_free(s);
    Mem_free(s);
}

// Limits v to lo..hi; a box given upside down gives hi.
float limit(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

} // namespace

// ---------------------------------------------------------------- history

template <class Set>
svPointSetHistory<Set>::~svPointSetHistory()
{
    if (!borrowed)
        for (Set* s : snapshots)
            delete s;
}

// ---------------------------------------------------------------- common part

template <class Self, class Record>
svPointSetBase<Self, Record>::svPointSetBase(Record* set, bool in_place) : set_(set), in_place_(in_place)
{
    // count() is -1 without a list, so the flags then start empty. For example, 5 points give 5
    // cleared flags and a grow step of 5; an empty set gets a grow step of 1.
    const int n = std::max(count(), 0);
    clearFlags(n);
    flags_.grow = n > 0 ? n : 1;
    // Only in-place sets open a history. The backup and the snapshots are built not in place, so
    // building them opens no histories of their own.
    if (in_place_)
        openHistory();
}

template <class Self, class Record>
svPointSetBase<Self, Record>::~svPointSetBase()
{
    if (!in_place_)
        free_record(set_);
    closeHistory();
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::openHistory()
{
    history_ = new svPointSetHistory<Self>;
    // The backup keeps the opening selection, which revert brings back along with the points.
    backup_ = new Self(copy_record(set_), false);
    backup_->flags_ = flags_;
    // An empty set starts with cursor 0. Otherwise the opening state becomes snapshot 0, which
    // undo never goes below.
    if (count() > 0)
        saveUndoState();
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::closeHistory()
{
    delete history_;
    delete backup_;
    history_ = nullptr;
    backup_ = nullptr;
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::bind(Record* set)
{
    if (!in_place_)
        free_record(set_);
    set_ = set;
    clearFlags(std::max(count(), 0));
    // History and backup are rebuilt, so neither keeps the old record's points for undo or revert.
    if (history_) {
        closeHistory();
        openHistory();
    }
}

template <class Self, class Record>
PointList* svPointSetBase<Self, Record>::list() const
{
    PointList** slot = points_slot(set_);
    return slot ? *slot : nullptr;
}

template <class Self, class Record>
float* svPointSetBase<Self, Record>::point(int i) const
{
    PointList* l = list();
    return l && l->points && i >= 0 && i < l->count ? l->points[i] : nullptr;
}

template <class Self, class Record>
int svPointSetBase<Self, Record>::count() const
{
    PointList* l = list();
    return l ? l->count : -1;
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::setSelected(int i, bool flag)
{
    if (i >= 0 && i < flagCount())
        flags_.bits[static_cast<size_t>(i)] = flag ? 1 : 0;
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::setAll(bool flag)
{
    std::fill(flags_.bits.begin(), flags_.bits.end(), static_cast<uint8_t>(flag ? 1 : 0));
}

template <class Self, class Record>
bool svPointSetBase<Self, Record>::isSelected(int i) const
{
    return i >= 0 && i < flagCount() && flags_.bits[static_cast<size_t>(i)] != 0;
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::clearFlags(int n)
{
    flags_.bits.assign(static_cast<size_t>(std::max(n, 0)), 0);
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::resizeFlags(int n)
{
    flags_.bits.resize(static_cast<size_t>(std::max(n, 0)), 0);
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::insertFlag(int i, uint8_t v)
{
    // The index is clamped into 0..flagCount: with 3 flags, an i of 7 appends at 3 and an i of -2
    // inserts at 0.
    const int at = std::clamp(i, 0, flagCount());
    flags_.bits.insert(flags_.bits.begin() + at, v);
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::removeFlag(int i)
{
    // Without this check, the fallback below would erase at index -1 on an empty vector.
    if (flags_.bits.empty())
        return;
    if (i < 0 || i >= flagCount())
        i = flagCount() - 1;
    flags_.bits.erase(flags_.bits.begin() + i);
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::copyPointsFrom(const Self& other)
{
    if (&other == this)
        return;
    PointList** mine = points_slot(set_);
    if (!mine)
        return;
    const PointList* theirs = other.list();
    PointList* copy = theirs ? Points_copy(theirs) : nullptr;
    if (theirs && !copy)
        return;
    if (*mine && copy) {
        // Keep the list record itself: views of a component record point at it.
        std::swap(**mine, *copy);
        // After the swap, copy holds the old points, so freeing it frees those.
        Points_free(copy);
    } else {
        // Reached when this set had no list or other has none: the old list goes, and the slot
        // takes the copy, which is null when other had no list.
        Points_free(*mine);
        *mine = copy;
    }
    flags_ = other.flags_;
}

template <class Self, class Record>
Self* svPointSetBase<Self, Record>::snapshot() const
{
    Record* copy = copy_record(set_);
    // A null record still yields a snapshot over null; only a failed copy of a real record returns
    // null.
    if (set_ && !copy)
        return nullptr;
    Self* s = new Self(copy, false);
    s->flags_ = flags_;
    return s;
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::saveUndoState()
{
    if (!history_)
        return;
    auto& h = *history_;
    // Saving after undos drops the redo branch. For example, with 4 snapshots and cursor 2,
    // snapshots 3 and 4 are deleted, the new one is pushed and cursor becomes 3.
    if (!h.borrowed)
        while (static_cast<int>(h.snapshots.size()) > h.cursor) {
            delete h.snapshots.back();
            h.snapshots.pop_back();
        }
    h.snapshots.resize(static_cast<size_t>(h.cursor));
    Self* s = snapshot();
    if (!s)
        return;
    h.snapshots.push_back(s);
    h.cursor = static_cast<int>(h.snapshots.size());
}

template <class Self, class Record>
bool svPointSetBase<Self, Record>::canUndo() const
{
    return history_ && history_->cursor > 1;
}

template <class Self, class Record>
bool svPointSetBase<Self, Record>::canRedo() const
{
    return history_ && history_->cursor < static_cast<int>(history_->snapshots.size());
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::undo()
{
    if (!canUndo())
        return;
    --history_->cursor;
    // For example, cursor 3 drops to 2 and snapshots[1] is restored.
    self().assign(*history_->snapshots[static_cast<size_t>(history_->cursor - 1)]);
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::redo()
{
    if (!canRedo())
        return;
    // For example, at cursor 2 of 3 snapshots, snapshots[2] is restored and cursor becomes 3.
    self().assign(*history_->snapshots[static_cast<size_t>(history_->cursor)]);
    ++history_->cursor;
}

template <class Self, class Record>
bool svPointSetBase<Self, Record>::matchesBackup() const
{
    // A set without a backup, which is any set not in place, counts as unchanged.
    if (!backup_)
        return true;
    const PointList* mine = list();
    const PointList* theirs = backup_->list();
    if (!mine || !theirs)
        return mine == theirs;
    // Counts are compared first, then the raw bytes of the points. Flags are not compared, so a
    // changed selection alone still matches.
    return mine->count == theirs->count &&
           (mine->count <= 0 ||
            std::memcmp(mine->points, theirs->points, sizeof(V3) * static_cast<size_t>(mine->count)) == 0);
}

template <class Self, class Record>
void svPointSetBase<Self, Record>::revertToBackup()
{
    // Goes through the derived assign, so svPointStruct also runs changed(); the history is left
    // as it is.
    if (backup_)
        self().assign(*backup_);
}

// ---------------------------------------------------------------- flat curves

svVecPointStruct::svVecPointStruct(SD_FlatCurve* curve, bool in_place) : svPointSetBase(curve, in_place) {}

void svVecPointStruct::assign(const svVecPointStruct& other) { copyPointsFrom(other); }

void svVecPointStruct::insertPoint(float x, float y)
{
    const float p[3] = {x, y, 0};
    // A negative result means nothing was inserted and the flags stay as they are.
    const int r = Points_insert_sorted(list(), p);
    if (r >= 0)
        insertFlag(r, 1);
}

void svVecPointStruct::removePoint(int i)
{
    if (Points_remove_at(list(), i))
        removeFlag(i);
}

int svVecPointStruct::removeNearest(float x, float y, float distance)
{
    const float p[3] = {x, y, 0};
    const int r = Points_remove_nearest(list(), p, distance);
    if (r >= 0)
        removeFlag(r);
    return r;
}

float svVecPointStruct::evaluate(float x) const { return Points_curve_eval(list(), x); }

void svVecPointStruct::resize(int n)
{
    // Only on a successful resample do the flags change: the first entries are kept and new ones
    // are cleared.
    if (Points_resample(list(), n, 0))
        resizeFlags(n);
}

void svVecPointStruct::moveOne(int i, float dx, float dy)
{
    PointList* l = list();
    float* p = point(i);
    if (!p)
        return;
    // Worked case: with neighbours at x 0.2 and 0.4 and a point at 0.3, dx 0.05 moves it to 0.35.
    // A dx of 0.15 would reach 0.45, so x stays at 0.3, while dy still applies.
    if (i > 0 && i < l->count - 1) {
        const float x = p[0] + dx;
        if (x > l->points[i - 1][0] && x < l->points[i + 1][0])
            p[0] = x;
    }
    p[1] += dy;
    p[0] = limit(p[0], 0, 1);
    p[1] = limit(p[1], 0, 1);
}

void svVecPointStruct::moveSelected(float dx, float dy)
{
    for (int i = 0; i < count(); ++i)
        if (isSelected(i))
            moveOne(i, dx, dy);
}

void svVecPointStruct::movePoint(int i, float dx, float dy) { moveOne(i, dx, dy); }

// ---------------------------------------------------------------- control points

svPointStruct::svPointStruct(SD_ControlPoints* set, bool in_place) : svPointSetBase(set, in_place) {}

svPointStruct::~svPointStruct() = default;

void svPointStruct::assign(const svPointStruct& other)
{
    copyPointsFrom(other);
    // Assigning counts as an edit, so undo, redo and revert all reach changed() and keep the owner
    // in step.
    changed();
}

bool svPointStruct::resize(int n)
{
    if (!Points_resample(list(), n, 0))
        return false;
    // Unlike the flat curve, every flag is cleared after a resize.
    clearFlags(n);
    return true;
}

bool svPointStruct::insertPoint(int i, float x, float y, float z)
{
    PointList* l = list();
    if (!l || i < 0 || i > l->count)
        return false;
    const float p[3] = {x, y, z};
    // Append grows the list by ten slots when full; then the tail moves up.
    if (!Points_append(l, p))
        return false;
    // Append has already raised count. For example, count 3 becomes 4; with i 1, points 1..2 move
    // to 2..3 and p lands at 1. With i equal to the old count nothing moves, and p overwrites the
    // appended copy.
    std::memmove(l->points[i + 1], l->points[i], sizeof(float) * 3 * static_cast<size_t>(l->count - 1 - i));
    std::memcpy(l->points[i], p, sizeof p);
    insertFlag(i, 0);
    changed();
    return true;
}

bool svPointStruct::removePoint(int i)
{
    if (!Points_remove_at(list(), i))
        return false;
    removeFlag(i);
    changed();
    return true;
}

void svPointStruct::reset() { saveUndoState(); }

void svPointStruct::changed() {}

void svPointStruct::revert() { revertToBackup(); }

void svPointStruct::sample(float* out, float t) const
{
    // The weight comes from the set's curve value; it is 0 without a record.
    const float k = set_ ? static_cast<float>(SD_distance_weight(set_->curve.value)) : 0.0f;
    Points_eval_full(list(), t, k, out);
}

void svPointStruct::moveOne(int i, const float* d)
{
    float* p = point(i);
    if (!p)
        return;
    // One differing axis turns clamping on for all three. With x in 0..1 and y and z both 0..0, y
    // and z are pinned to 0.
    const bool clamp = bounds_[0] != bounds_[3] || bounds_[1] != bounds_[4] || bounds_[2] != bounds_[5];
    for (int c = 0; c < 3; ++c) {
        p[c] += d[c];
        if (clamp)
            p[c] = limit(p[c], bounds_[c], bounds_[c + 3]);
    }
}

void svPointStruct::moveSelected(float dx, float dy, float dz)
{
    const float d[3] = {dx, dy, dz};
    for (int i = 0; i < count(); ++i)
        if (isSelected(i))
            moveOne(i, d);
}

void svPointStruct::movePoint(int i, float dx, float dy, float dz)
{
    const float d[3] = {dx, dy, dz};
    moveOne(i, d);
}

void svPointStruct::setBounds(float min_x, float min_y, float min_z, float max_x, float max_y, float max_z)
{
    const float b[6] = {min_x, min_y, min_z, max_x, max_y, max_z};
    std::memcpy(bounds_, b, sizeof b);
}

// The template members are defined only here, so these instantiations provide the code other files
// link against.
template struct svPointSetHistory<svPointStruct>;
template struct svPointSetHistory<svVecPointStruct>;
template class svPointSetBase<svPointStruct, SD_ControlPoints>;
template class svPointSetBase<svVecPointStruct, SD_FlatCurve>;
