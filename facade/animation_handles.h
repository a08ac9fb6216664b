#pragma once
// Handles over the animation records (queue, unit, entity, key sequence,
// key), a model and its nodes, and cursors over keys, nodes and links. The
// user interface edits the model only through these: every structural edit
// of svKeySequence runs in all keys of its sequence at once, so that the
// key frames keep the same set of nodes, and reports "structure changed"
// (SD_flag_structure plus SD_mark_changed).
//
// Handles own nothing and are copied by value; cursors copy a node name of
// their own where they need one.
#include "facade/handle.h"

#include <string>

struct SD_Entity;
struct SD_Key;
struct SD_KeySequence;
struct SD_NameList;
struct SD_Struct;
struct SD_StructTable;
struct SD_Unit;
struct SD_UnitList;
struct SD_ControlPoints;
struct SD_FlatCurve;
struct PointList;
struct Range;

// Link kinds of the facade: 1 children, 16 leafs, 512 the node's own type
// list, resolved by the parent's type to 2 Horn, 4 Tree, 8 MetaMesh, 256
// Prune.
enum {
    SV_LINK_CHILDREN = 1,
    SV_LINK_LEAFS = 16,
    SV_LINK_TYPE = 512,
};

class svStruct : public svHandle<SD_Struct> {
public:
    using svHandle::svHandle;
    const char* name() const;
    // The node alone as a model file: no name lists, no "Model" wrapper.
    bool saveTree(const char* path) const;
};

class svModel : public svHandle<SD_StructTable> {
public:
    using svHandle::svHandle;
    svStruct root() const;
};

class svKey : public svHandle<SD_Key> {
public:
    using svHandle::svHandle;
    svModel model() const;
    float time() const;
};

class svEntity : public svHandle<SD_Entity> {
public:
    using svHandle::svHandle;
    // Deep copy appended to the current unit; null on failure.
    svEntity duplicate() const;
};

class svKeySequence : public svHandle<SD_KeySequence> {
public:
    using svHandle::svHandle;

    // Nodes, in every key.
    const char* addStruct(const char* type) const;
    bool copyStruct(const char* name, bool keepLinks) const;
    bool copyStructTree(const char* name) const;
    bool deleteStruct(const char* name) const;
    bool renameStruct(const char* oldName, const char* newName) const;
    bool isHidden(const char* name) const;
    bool isReference(const char* name) const;
    bool isGroup(const char* name) const;
    bool setHidden(const char* name, bool on) const;
    bool setReference(const char* name, bool on) const;
    bool setGroup(const char* name, bool on) const;
    bool addLink(const char* parent, const char* child, int kind) const;
    bool removeLink(const char* parent, const char* child, int kind) const;
    bool changeLink(const char* parent, const char* child, int oldKind, int newKind) const;
    // Whether the parent has a list for links of that kind: a multiple
    // link needs a parent whose type keeps its own list.
    bool takesLink(const char* parent, int kind) const;
    svStruct findStruct(const char* name) const;
    bool propagateStruct(SD_Struct* node) const;

    // Keys.
    bool selectKey(svKey key) const;
    bool selectKey(SD_Key* key) const;
    bool selectKeyAt(int index) const;
    svKey currentKey() const;
    svKey keyAt(int index) const;
    svModel firstModel() const;
    svKey insertKey(svKey source) const;
    svKey copyKey(svKey source) const;
    svKey insertInterpolatedKey(float time) const;
    void removeKey(int index) const;
    void removeKeyAt(const int& index) const;
    void setKeyTimeScaled(SD_Key* key, float time, bool before) const;
    void setKeyTimeScaled(svKey key, float time, bool before) const;
    void setKeyTime(svKey key, float time, bool notify) const;
    int keyCount() const;
    int frames() const;
    void setFrames(int n) const;

    // Files.
    static svKeySequence readFile(const char* path);
    bool writeFile(const char* path) const;
    bool insertFile(const char* path) const;

    // Carrying one edited parameter of node to other keys: mode 0 the keys
    // from key on, 1 the keys before key; a null key or mode 2 means the
    // first key with mode 0.
    // The point-set forms take one of node's control-point sets and carry
    // it with its count (the profile: the primitive's point count); a set
    // that is none of node's changes nothing, says so on the error stream
    // and gives false.
    bool copyParameterToKeys(SD_Struct* node, void* parameter, int kind, svKey key, int mode) const;
    void copyNumberToKeys(SD_Struct* node, void* value, svKey key, int mode) const;
    void copyCurveToKeys(SD_Struct* node, void* number, svKey key, int mode) const;
    void copyRangeToKeys(SD_Struct* node, Range* range, svKey key, int mode) const;
    void copyCurveValueToKeys(SD_Struct* node, SD_FlatCurve* curve, svKey key, int mode) const;
    void copyPointsToKeys(SD_Struct* node, PointList** points, svKey key, int mode) const;
    bool copyProfileToKeys(SD_Struct* node, SD_ControlPoints* points, svKey key, int mode) const;
    bool copyHornKnotsToKeys(SD_Struct* node, SD_ControlPoints* points, svKey key, int mode) const;
    bool copyTreeKnotsToKeys(SD_Struct* node, SD_ControlPoints* points, svKey key, int mode) const;
    bool copyPointSetToKeys(SD_Struct* node, SD_ControlPoints* points, svKey key, int mode) const;
    bool copyLeafShapeKnotsToKeys(SD_Struct* node, SD_ControlPoints* points, svKey key, int mode) const;
    bool copyRevoShapeKnotsToKeys(SD_Struct* node, SD_ControlPoints* points, svKey key, int mode) const;

private:
    bool copyControlPointsToKeys(SD_Struct* node, SD_ControlPoints* points, int kind, svKey key, int mode) const;
    bool setFlag(const char* name, int which, bool on) const;
    bool flag(const char* name, int which) const;
};

class svUnit : public svHandle<SD_Unit> {
public:
    using svHandle::svHandle;
    static svUnit readFile(const char* path);
    bool writeFile(const char* path) const;
    svEntity findEntity(const char* name) const;
    int frames() const;
    void setFrames(int n) const;
};

class svQueue : public svHandle<SD_UnitList> {
public:
    using svHandle::svHandle;
    static svQueue readFile(const char* path);
    bool writeFile(const char* path) const;
    bool select(SD_Unit* unit) const;
    bool select(svUnit unit) const;
    bool selectAt(int index) const;
    svUnit current() const;
    svUnit unitAt(int index) const;
    int count() const;
    int frames() const;
    void setFrames(int n) const;
    void setResolution(float factor) const;
    float resolution() const;
};

// The name an animation read from a file takes: the part after the last
// "/", without a final ".gz" and then without the last extension.
std::string svFileBaseName(const char* path);

// One link of a node: the name inside the node's list and its kind.
struct svLink {
    const char* name = nullptr;
    int kind = SV_LINK_CHILDREN;
    bool operator==(const char* text) const;
};

class svKeyIterator {
public:
    explicit svKeyIterator(SD_KeySequence* seq) : seq_(seq) {}
    explicit svKeyIterator(svKeySequence seq) : seq_(seq.pointer()) {}
    svKey first();
    svKey next();

private:
    SD_KeySequence* seq_;
    int cursor_ = -1;
};

class svStructIterator {
public:
    explicit svStructIterator(SD_StructTable* model) : model_(model) {}
    explicit svStructIterator(svModel model) : model_(model.pointer()) {}
    svStruct first();
    svStruct next();

private:
    SD_StructTable* model_;
    int cursor_ = -1;
};

class svLinkIterator {
public:
    explicit svLinkIterator(SD_Struct* node);
    explicit svLinkIterator(svStruct node) : svLinkIterator(node.pointer()) {}
    svLink first();
    svLink next();
    // The list a kind addresses: the type list for 2, 4, 8, 256 and 512,
    // the leafs for 16, the children otherwise.
    SD_NameList* list(int kind) const;

private:
    SD_NameList* lists_[3];
    int cursor_ = -1;
    int phase_ = 0;
};

// The same-named node in each key of a sequence, in key order; stops at the
// first key that lacks it.
class svNodeKeyIterator {
public:
    svNodeKeyIterator(SD_KeySequence* seq, const char* name);
    SD_Struct* first();
    SD_Struct* next();

private:
    SD_KeySequence* seq_;
    std::string name_;
    int cursor_ = -1;
};
