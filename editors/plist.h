#pragma once
// The user interface's growable list of untyped pointers (PList) and its
// tree of named nodes (PTree).
//
// A PList holds pointers it does not own, in insertion order (insert places
// one where asked). Its buffer grows and shrinks in steps of 16 slots; with
// capacity 0 it has no buffer. Misuse (an index out of range, a missing
// buffer) is reported as one "ERROR: PList::..." line on the error stream
// and answered with null, -1 or no change: callers carry on.
//
// A PTree node owns a copy of its name and its list of children, never the
// children themselves: a node may be added under several parents (its
// parent count says how often), so whoever builds a tree deletes every node
// exactly once. The data pointer is the caller's.

class PList {
public:
    PList() = default;
    ~PList();
    PList(const PList&) = delete;
    PList& operator=(const PList&) = delete;

    int append(void* p);
    int append(const void* p) { return append(const_cast<void*>(p)); }
    int appendUnique(void* p);
    // Returns the new count, or -1 when nothing was inserted.
    int insert(int index, void* p);
    int insert(int index, const void* p) { return insert(index, const_cast<void*>(p)); }
    void* remove(int index);
    void clear();
    void* get(int index) const;
    int count() const { return count_; }
    int capacity() const { return capacity_; }
    int find(const void* p) const;
    void print() const;

private:
    bool grow();
    void** buffer_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
};

class PTree {
public:
    PTree(const char* name, void* data);
    ~PTree();
    PTree(const PTree&) = delete;
    PTree& operator=(const PTree&) = delete;

    const char* name() const { return name_; }
    void setName(const char* text);
    void* data() const { return data_; }
    void setData(void* p) { data_ = p; }
    int userValue() const { return user_value_; }
    void setUserValue(int v) { user_value_ = v; }
    int parentCount() const { return parent_count_; }

    int childCount() const { return children_->count(); }
    PTree* child(int index) const { return static_cast<PTree*>(children_->get(index)); }
    void addChild(PTree* node);
    PTree* removeChild(int index) { return static_cast<PTree*>(children_->remove(index)); }
    void removeAllChildren();
    bool hasChild(const PTree* node) const;

    // The node itself, or the first child (in order) through which `node`,
    // a node with `data` or a node named `text` is reached; null when none.
    const PTree* find(const PTree* node) const;
    const PTree* findByData(const void* data) const;
    const PTree* findByName(const char* text) const;
    // With level 0: how many nodes lie exactly `depth` levels below.
    int countAtDepth(int depth, int level) const;
    void print(int indent) const;

private:
    int parent_count_ = 0;
    char* name_ = nullptr;
    void* data_ = nullptr;
    PList* children_;
    int user_value_ = 0;
};
