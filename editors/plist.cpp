/*
 * Implements PList as a realloc-grown array of pointers, and PTree as a named node whose children
 * sit in a PList. Misuse is reported through Report_err and answered with a neutral result instead
 * of stopping. Capacity rises only in grow and falls only in remove. PTree's searches go
 * depth-first over the children in order and stop at the first match. A node frees its name and
 * its child list, but never the child nodes.
 */
#include "editors/plist.h"
#include "report/report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Slots added per grow. remove shrinks the buffer only when the count falls to exactly one step
// below capacity.
constexpr int kStep = 16;

char* copy_text(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

} // namespace

PList::~PList()
{
    std::free(buffer_);
}

// Makes room for one more pointer; false leaves the list as it was.
bool PList::grow()
{
    if (count_ < capacity_)
        return true;
    // realloc of a null buffer_ allocates, so the first append makes 16 slots. On failure the old
    // buffer and capacity stay.
    void** bigger = static_cast<void**>(std::realloc(buffer_, sizeof(void*) * (capacity_ + kStep)));
    if (!bigger)
        return false;
    buffer_ = bigger;
    capacity_ += kStep;
    return true;
}

int PList::append(void* p)
{
    // On success this returns the new count, e.g. 1 after the first append; on failure it returns
    // the count as it was.
    if (!grow() || !buffer_) {
        Report_err("ERROR: PList::append(), buffer NULL\n");
        return count_;
    }
    buffer_[count_++] = p;
    return count_;
}

// An existing pointer gives back its index, e.g. 0 for the first entry. A fresh append gives back
// the new count, which is its index plus one.
int PList::appendUnique(void* p)
{
    for (int i = 0; i < count_; ++i)
        if (buffer_[i] == p)
            return i;
    return append(p);
}

int PList::insert(int index, void* p)
{
    if (index < 0 || index > count_) {
        Report_err("ERROR: PList::insert(), insert index %d out of bounds [0..%d]\n", index, count_);
        return -1;
    }
    if (!grow() || !buffer_) {
        Report_err("ERROR: PList::insert, buffer NULL\n");
        return -1;
    }
    // Moves count_ - index pointers one slot up; with index == count_ nothing moves, and p goes at
    // the end.
    std::memmove(buffer_ + index + 1, buffer_ + index, sizeof(void*) * (count_ - index));
    buffer_[index] = p;
    return ++count_;
}

void* PList::remove(int index)
{
    if (!buffer_) {
        Report_err("ERROR: PList::remove(), buffer NULL\n");
        return nullptr;
    }
    if (index < 0 || index >= count_) {
        Report_err("ERROR: PList::remove(), remove index %d out of bounds [0..%d]\n", index, count_ - 1);
        return nullptr;
    }
    void* removed = buffer_[index];
    std::memmove(buffer_ + index, buffer_ + index + 1, sizeof(void*) * (count_ - index - 1));
    --count_;
    // The last 16 slots stay, so an emptied list keeps its buffer.
    if (count_ > 0 && count_ == capacity_ - kStep) {
        void** smaller = static_cast<void**>(std::realloc(buffer_, sizeof(void*) * count_));
        if (smaller) {
            buffer_ = smaller;
            capacity_ = count_;
        }
    }
    return removed;
}

void PList::clear()
{
    // Removes from the front one at a time, each remove moving the rest down one slot.
    while (count_ > 0)
        remove(0);
}

void* PList::get(int index) const
{
    if (!buffer_) {
        Report_err("ERROR: PList::get(), buffer NULL\n");
        return nullptr;
    }
    if (index < 0 || index >= count_) {
        Report_err("ERROR: PList::get(), get index %d out of bounds [0..%d]\n", index, count_ - 1);
        return nullptr;
    }
    return buffer_[index];
}

int PList::find(const void* p) const
{
    if (!buffer_) {
        Report_err("ERROR: PList::find(), buffer NULL\n");
        return -1;
    }
    for (int i = 0; i < count_; ++i)
        if (buffer_[i] == p)
            return i;
    return -1;
}

void PList::print() const
{
    if (!buffer_) {
        Report_err("ERROR: PList::print(), buffer NULL\n");
        return;
    }
    for (int i = 0; i < count_; ++i)
        std::printf("%d: %p\n", i, buffer_[i]);
}

PTree::PTree(const char* name, void* data)
    : name_(copy_text(name)), data_(data), children_(new PList)
{
}

PTree::~PTree()
{
    delete children_;
    std::free(name_);
}

void PTree::setName(const char* text)
{
    std::free(name_);
    name_ = copy_text(text);
}

void PTree::addChild(PTree* node)
{
    if (!node) {
        Report_err("ERROR: PTree::addChild(), NULL PTree passed\n");
        return;
    }
    // The parent count rises on every add, even when the node is already a child here; duplicates
    // are allowed.
    ++node->parent_count_;
    children_->append(node);
}

void PTree::removeAllChildren()
{
    // Only the list entries go: the nodes are not deleted, and their parent counts stay as they
    // were.
    while (children_->count() > 0)
        children_->remove(0);
}

bool PTree::hasChild(const PTree* node) const
{
    if (!node) {
        Report_err("ERROR: PTree::hasChild(), NULL PTree passed\n");
        return false;
    }
    for (int i = 0; i < childCount(); ++i)
        if (child(i) == node)
            return true;
    return false;
}

// The walks answer with the direct child through which a match is reached,
// which is what the hierarchy viewer needs to open the right branch.
const PTree* PTree::find(const PTree* node) const
{
    if (!node) {
        Report_err("ERROR: PTree::find(), NULL PTree passed\n");
        return nullptr;
    }
    if (node == this)
        return this;
    for (int i = 0; i < childCount(); ++i)
        if (child(i)->find(node))
            return child(i);
    return nullptr;
}

const PTree* PTree::findByData(const void* data) const
{
    if (data_ == data)
        return this;
    for (int i = 0; i < childCount(); ++i)
        if (child(i)->findByData(data))
            return child(i);
    return nullptr;
}

const PTree* PTree::findByName(const char* text) const
{
    // A null text or an unnamed node never matches, but the search still descends into the
    // children.
    if (text && name_ && std::strcmp(name_, text) == 0)
        return this;
    for (int i = 0; i < childCount(); ++i)
        if (child(i)->findByName(text))
            return child(i);
    return nullptr;
}

// Example: countAtDepth(2, 0) on a root with two children, each with three children, gives 6. A
// node under two parents is counted once per path.
int PTree::countAtDepth(int depth, int level) const
{
    if (level == depth)
        return 1;
    if (level > depth)
        return 0;
    int sum = 0;
    for (int i = 0; i < childCount(); ++i)
        sum += child(i)->countAtDepth(depth, level + 1);
    return sum;
}

void PTree::print(int indent) const
{
    for (int i = 0; i < indent; ++i)
        std::printf("  ");
    // An unnamed node prints as "[]".
    std::printf("[%s] %p (%d)\n", name_ ? name_ : "", data_, childCount());
    for (int i = 0; i < childCount(); ++i)
        child(i)->print(indent + 1);
}
