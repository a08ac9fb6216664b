#pragma once
// Point sets: what the curve editor and the control-point editors open over
// the parameter they edit, instead of touching model records directly.
// svVecPointStruct works on a flat curve (points sorted by x in the unit
// square), svPointStruct on a control-point set; one svPointStruct subclass
// per component record that owns such a set keeps that record's point count
// and dependent arrays in step with the points.
//
// Life: a set opened "in place" edits the model's own record, keeps one
// selection byte per point, a history of snapshots for undo and redo, and a
// backup of the state at opening for cancel (revert). Snapshots and the
// backup are sets "not in place": each owns a deep copy of the record and
// frees it with itself. Closing an in-place set leaves the model as edited.
// Every index is checked: one outside the list reads as null or false and is
// ignored when writing.
#include <cstdint>
#include <vector>

struct PointList;
struct SD_FlatCurve;
struct SD_ControlPoints;
struct SD_Horn;
struct SD_Tree;
struct SD_Leaf;
struct SD_Revo;
struct SD_Primitive;
struct SD_HyperPatch;

// One byte per point, 1 = selected. The grow step is kept with the flags and
// copied along with them.
struct svPointFlags {
    std::vector<uint8_t> bits;
    int grow = 1;
};

// Snapshots of one point-set class. cursor = snapshots up to and including
// the current state; a history that does not borrow its snapshots deletes
// them.
template <class Set>
struct svPointSetHistory {
    std::vector<Set*> snapshots;
    int cursor = 0;
    bool borrowed = false;
    int grow = 10;

    svPointSetHistory() { snapshots.reserve(10); }
    ~svPointSetHistory();
    svPointSetHistory(const svPointSetHistory&) = delete;
    svPointSetHistory& operator=(const svPointSetHistory&) = delete;
};

class svPointStruct;
class svVecPointStruct;
using svPointHistory = svPointSetHistory<svPointStruct>;
using svVecPointHistory = svPointSetHistory<svVecPointStruct>;

// What both point-set classes share: flags, history, backup and their life.
// Self is the point-set class, Record the edited record.
template <class Self, class Record>
class svPointSetBase {
public:
    svPointSetBase(const svPointSetBase&) = delete;
    svPointSetBase& operator=(const svPointSetBase&) = delete;

    float* point(int i) const;
    int count() const; // -1 without a point list
    void setSelected(int i, bool flag);
    void setAll(bool flag);
    bool isSelected(int i) const;
    int flagCount() const { return static_cast<int>(flags_.bits.size()); }
    int growStep() const { return flags_.grow; }
    const svPointFlags& flags() const { return flags_; }

    void saveUndoState();
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;

    bool inPlace() const { return in_place_; }
    // The points are those of the backup: a revert would change nothing.
    bool matchesBackup() const;
    const svPointSetHistory<Self>* history() const { return history_; }
    const Self* backup() const { return backup_; }

    // Rebinds to another record: the old one is freed when not in place,
    // the flags reset, and a history and backup made afresh when one exists.
    void bind(Record* set);

protected:
    svPointSetBase(Record* set, bool in_place);
    ~svPointSetBase();

    PointList* list() const;
    Self& self() { return *static_cast<Self*>(this); }
    // This set's points become a deep copy of other's; from another set the
    // flags and grow step come along.
    void copyPointsFrom(const Self& other);
    void clearFlags(int n);   // n cleared flags
    void resizeFlags(int n);  // n flags; the first ones kept, new ones cleared
    void insertFlag(int i, uint8_t v);
    void removeFlag(int i);   // out of range: the last one
    void revertToBackup();

    Record* set_ = nullptr;
    bool in_place_ = false;
    svPointFlags flags_;
    svPointSetHistory<Self>* history_ = nullptr;
    Self* backup_ = nullptr;

private:
    void openHistory();
    void closeHistory();
    Self* snapshot() const;
};

class svVecPointStruct final : public svPointSetBase<svVecPointStruct, SD_FlatCurve> {
public:
    svVecPointStruct(SD_FlatCurve* curve, bool in_place);
    ~svVecPointStruct() = default;

    virtual void assign(const svVecPointStruct& other);
    void revert() { revertToBackup(); }

    SD_FlatCurve* curve() const { return set_; }
    // Inserts (x, y, 0) by x; a new point comes selected, one replacing a
    // point of equal x keeps that point's flag.
    void insertPoint(float x, float y);
    void removePoint(int i);
    // Index of the removed point, negative when none lies within distance.
    int removeNearest(float x, float y, float distance);
    float evaluate(float x) const;
    void resize(int n);
    // End points keep their x; an interior point moves in x only while it
    // stays strictly between its neighbours; x and y stay in 0..1.
    void moveSelected(float dx, float dy);
    void movePoint(int i, float dx, float dy);

private:
    void moveOne(int i, float dx, float dy);
};

class svPointStruct : public svPointSetBase<svPointStruct, SD_ControlPoints> {
public:
    svPointStruct(SD_ControlPoints* set, bool in_place);

    virtual void assign(const svPointStruct& other);
    virtual ~svPointStruct();
    virtual bool resize(int n);
    // i must lie in 0..count; the new point is not selected.
    virtual bool insertPoint(int i, float x, float y, float z);
    virtual bool removePoint(int i);
    virtual void reset();
    // Called by the editors after every move; keeps the owner in step.
    virtual void changed();
    virtual void revert();
    // The spline through the points at t in 0..1, weighted by the set's
    // curve parameter.
    virtual void sample(float* out, float t) const;

    // Adds the offset to every selected point, then clamps to the bounds
    // box unless every min equals its max.
    void moveSelected(float dx, float dy, float dz);
    void movePoint(int i, float dx, float dy, float dz);
    void setBounds(float min_x, float min_y, float min_z, float max_x, float max_y, float max_z);
    SD_ControlPoints* controlPoints() const { return set_; }

protected:
    void moveOne(int i, const float* d);
    float bounds_[6] = {0, 0, 0, 0, 0, 0}; // min x, y, z, max x, y, z
};

// The sets of the knot and shape records: the record's count value follows
// the point count, resize goes through the record's own resize.
class svRecordKnotPointStruct : public svPointStruct {
public:
    bool resize(int n) override;
    void changed() override;

protected:
    svRecordKnotPointStruct(SD_ControlPoints* set, int32_t* count_value, int (*resize_record)(void*),
                            void* record);
    // Fresh lists of three points as the record's default spline; a snapshot.
    void resetSpline();
    // n points, both lists filled by at(t) with t from 0 to 1; a snapshot.
    void resetOutline(int n, void (*at)(double t, float* p));
    void* owner_;
    int32_t* count_value_;
    int (*resize_record_)(void*);
};

class svHornKnotPointStruct : public svRecordKnotPointStruct {
public:
    explicit svHornKnotPointStruct(SD_Horn* horn);
    void reset() override;
    SD_Horn* record() const { return static_cast<SD_Horn*>(owner_); }
};

class svHornShapeKnotPointStruct : public svRecordKnotPointStruct {
public:
    explicit svHornShapeKnotPointStruct(SD_Horn* horn);
    void reset() override;
    SD_Horn* record() const { return static_cast<SD_Horn*>(owner_); }
};

class svTreeKnotPointStruct : public svRecordKnotPointStruct {
public:
    explicit svTreeKnotPointStruct(SD_Tree* tree);
    void reset() override;
    SD_Tree* record() const { return static_cast<SD_Tree*>(owner_); }
};

class svLeafShapeKnotPointStruct : public svRecordKnotPointStruct {
public:
    explicit svLeafShapeKnotPointStruct(SD_Leaf* leaf);
    void reset() override;
    SD_Leaf* record() const { return static_cast<SD_Leaf*>(owner_); }
};

class svRevoShapeKnotPointStruct : public svRecordKnotPointStruct {
public:
    explicit svRevoShapeKnotPointStruct(SD_Revo* revo);
    void reset() override;
    SD_Revo* record() const { return static_cast<SD_Revo*>(owner_); }
};

// A primitive's "Profil" points. The view holds the profile only: the
// reduced copy beside it is remade by the quality pass at any time.
class svProfilPointStruct : public svPointStruct {
public:
    explicit svProfilPointStruct(SD_Primitive* primitive);
    ~svProfilPointStruct() override;
    bool resize(int n) override;
    void reset() override;
    void changed() override;
    SD_Primitive* record() const { return primitive_; }

private:
    void rebind();
    SD_Primitive* primitive_;
    SD_ControlPoints* view_; // owned, zero-filled
};

// The lattice of a HyperPatch: points = the lattice, rest = its offsets.
class svHPatchPointStruct : public svPointStruct {
public:
    explicit svHPatchPointStruct(SD_HyperPatch* patch);
    ~svHPatchPointStruct() override;
    void assign(const svPointStruct& other) override;
    void reset() override;
    void revert() override;

    int gridSize() const;
    // A regular lattice of (n + 1)^3 points, flags cleared; false (nothing
    // changed) for a size the lattice cannot take.
    bool setDimension(int n);
    float* point(int i, int j, int k) const;
    using svPointStruct::point;
    SD_HyperPatch* record() const { return patch_; }

private:
    void rebind();
    SD_HyperPatch* patch_;
    SD_ControlPoints* view_; // owned, zero-filled
    int grid_at_open_;
};
