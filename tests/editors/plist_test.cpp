// PList growth in steps of 16 and its misuse lines (through the report sink,
// on the error stream); PTree sharing and walks.
#include "editors/plist.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Distinct addresses for the lists and trees to hold; the tests compare pointers only and never
// read the ints. The highest index used is slot[16].
int slot[64];

// Runs body with the report sink captured and fails if anything reached the output stream. It
// returns the whole error output, so each expected line must be everything the call wrote there.
std::string errors_of(void (*body)(PList&), PList& list)
{
    sylvo_test::ReportCapture report;
    body(list);
    EXPECT_EQ(report.out(), "");
    return report.err();
}

} // namespace

TEST(PList, GrowsAndShrinksInStepsOf16)
{
    PList list;
    EXPECT_EQ(list.capacity(), 0);
    // append returns the new count; the first append takes the capacity from 0 to 16.
    EXPECT_EQ(list.append(&slot[0]), 1);
    EXPECT_EQ(list.capacity(), 16);
    // Appends indices 1 to 16, making 17 entries; the 17th passes 16 slots, so the capacity grows
    // to 32.
    for (int i = 1; i < 17; ++i)
        list.append(&slot[i]);
    EXPECT_EQ(list.count(), 17);
    EXPECT_EQ(list.capacity(), 32);
    // Removing index 0 shifts the rest down by one, leaving 16 entries that fit in 16 slots, so
    // the capacity shrinks back; get(0) and get(15) below confirm the shift.
    EXPECT_EQ(list.remove(0), &slot[0]);
    EXPECT_EQ(list.count(), 16);
    EXPECT_EQ(list.capacity(), 16);
    EXPECT_EQ(list.get(0), &slot[1]);
    EXPECT_EQ(list.get(15), &slot[16]);
    // clear empties the list but keeps one step of 16 slots rather than going back to 0.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 16) << "the last 16 slots stay";
}

TEST(PList, InsertFindAndUnique)
{
    PList list;
    list.append(&slot[0]);
    list.append(&slot[2]);
    // insert returns the new count and moves slot[2] up to index 2.
    EXPECT_EQ(list.insert(1, &slot[1]), 3);
    EXPECT_EQ(list.insert(3, &slot[3]), 4) << "insert at count appends";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.get(i), &slot[i]);
    EXPECT_EQ(list.find(&slot[2]), 2);
    EXPECT_EQ(list.find(&slot[9]), -1);
    // An element already present is not added again: appendUnique answers its index (1) and the
    // count stays 4; a new element is appended and the new count (5) returned.
    EXPECT_EQ(list.appendUnique(&slot[1]), 1);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.appendUnique(&slot[9]), 5);
}

TEST(PList, MisuseWritesItsLineAndChangesNothing)
{
    struct Case {
        const char* what;
        void (*body)(PList&);
        const char* line;
    };
    // Every case starts from three entries, so valid indexes are 0..2 for get and remove and 0..3
    // for insert, as the bracketed ranges in the expected lines show.
    const Case cases[] = {
        {"insert past count", [](PList& l) { EXPECT_EQ(l.insert(4, &slot[9]), -1); },
         "ERROR: PList::insert(), insert index 4 out of bounds [0..3]\n"},
        {"get -1", [](PList& l) { EXPECT_EQ(l.get(-1), nullptr); },
         "ERROR: PList::get(), get index -1 out of bounds [0..2]\n"},
        {"get count", [](PList& l) { EXPECT_EQ(l.get(3), nullptr); },
         "ERROR: PList::get(), get index 3 out of bounds [0..2]\n"},
        {"remove count", [](PList& l) { EXPECT_EQ(l.remove(3), nullptr); },
         "ERROR: PList::remove(), remove index 3 out of bounds [0..2]\n"},
    };
    for (const Case& c : cases) {
        PList list;
        for (int i = 0; i < 3; ++i)
            list.append(&slot[i]);
        EXPECT_EQ(errors_of(c.body, list), c.line) << c.what;
        // After each misuse the list is unchanged: the same count and the same entries in order.
        EXPECT_EQ(list.count(), 3) << c.what;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list.get(i), &slot[i]) << c.what;
    }
}

TEST(PList, WithoutBufferEveryReaderSaysSo)
{
    struct Case {
        void (*body)(PList&);
        const char* line;
    };
    // A fresh PList has capacity 0 and no buffer, so each reader reports "buffer NULL" instead of
    // checking an index; find still answers -1.
    const Case cases[] = {
        {[](PList& l) { EXPECT_EQ(l.get(0), nullptr); }, "ERROR: PList::get(), buffer NULL\n"},
        {[](PList& l) { EXPECT_EQ(l.remove(0), nullptr); }, "ERROR: PList::remove(), buffer NULL\n"},
        {[](PList& l) { EXPECT_EQ(l.find(&slot[0]), -1); }, "ERROR: PList::find(), buffer NULL\n"},
        {[](PList& l) { l.print(); }, "ERROR: PList::print(), buffer NULL\n"},
    };
    for (const Case& c : cases) {
        PList list;
        EXPECT_EQ(errors_of(c.body, list), c.line);
    }
}

TEST(PTree, SharedChildOutlivesEitherParent)
{
    // The child is deleted only after both parents, so deleting a parent must leave its children
    // alive and still reachable from the other parent.
    PTree* child = new PTree("leaf", &slot[0]);
    PTree* a = new PTree("a", nullptr);
    PTree* b = new PTree("b", nullptr);
    a->addChild(child);
    b->addChild(child);
    // Each addChild adds one to the child's parent count.
    EXPECT_EQ(child->parentCount(), 2);
    delete a;
    EXPECT_EQ(b->child(0), child);
    EXPECT_STREQ(b->child(0)->name(), "leaf");
    delete b;
    delete child;
}

TEST(PTree, WalksAnswerWithTheChildThatLeadsThere)
{
    // The tree is root -> left, right and right -> deep, each node holding its own slot as data.
    PTree root("root", &slot[0]), left("left", &slot[1]), right("right", &slot[2]), deep("deep", &slot[3]);
    root.addChild(&left);
    root.addChild(&right);
    right.addChild(&deep);

    EXPECT_EQ(root.find(&root), &root);
    // A search answers with the root's direct child on the path to the match (right for deep), and
    // with the root itself when the root is the match.
    EXPECT_EQ(root.find(&deep), &right) << "the grandchild is reached through right";
    EXPECT_EQ(root.findByData(&slot[3]), &right);
    EXPECT_EQ(root.findByName("left"), &left);
    EXPECT_EQ(root.findByName("none"), nullptr);
    EXPECT_TRUE(root.hasChild(&right));
    EXPECT_FALSE(root.hasChild(&deep));
    // countAtDepth(d, 0) counts nodes d levels below the root: 1 at depth 0, 2 at depth 1 (left,
    // right) and 1 at depth 2 (deep).
    EXPECT_EQ(root.countAtDepth(0, 0), 1);
    EXPECT_EQ(root.countAtDepth(1, 0), 2);
    EXPECT_EQ(root.countAtDepth(2, 0), 1);

    // Each null argument writes one line to stderr, in call order; addChild(nullptr) adds nothing,
    // as the unchanged child count shows.
    testing::internal::CaptureStderr();
    EXPECT_EQ(root.find(nullptr), nullptr);
    EXPECT_FALSE(root.hasChild(nullptr));
    root.addChild(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: PTree::find(), NULL PTree passed\n"
              "ERROR: PTree::hasChild(), NULL PTree passed\n"
              "ERROR: PTree::addChild(), NULL PTree passed\n");
    EXPECT_EQ(root.childCount(), 2);

    root.setName("renamed");
    EXPECT_STREQ(root.name(), "renamed");
    // removeChild answers the removed child, and left's parent count stays at 1 afterwards.
    EXPECT_EQ(root.removeChild(0), &left);
    EXPECT_EQ(left.parentCount(), 1) << "removal keeps the parent count";
    root.removeAllChildren();
    EXPECT_EQ(root.childCount(), 0);
}
