// Rows of children: slots made in one step, children created one after the
// other in order, the slots left empty given back.
#include "runtime/class_build.h"

#include "tests/runtime/plain_objects.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> g_made; // block numbers in the order their children were created

// A child that records its block's number; number 99 also appends a slot
// to its parent while it is created, as a class may.
int numbered_class(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, value, parent, "Base|Numbered", numbered_class, 0, nullptr);
    int number = 0;
    ClassParamTake(&number, param);
    g_made.push_back(number);
    if (number == 99)
        cro_children_add(parent, 1);
    return 0;
}

ClassChildSpec numbered(int number)
{
    return {numbered_class, 2, nullptr, ClassParamCopy(number)};
}

struct RowCase {
    const char* name;
    int reserved;
    std::vector<int> added;
    std::vector<int> made; // creation order
    int count; // slots after the row ends
};

} // namespace

TEST(ClassChildRow, ChildrenComeInOrderAndEmptySlotsGoBack)
{
    const RowCase cases[] = {
        {"all reserved slots filled", 4, {1, 2, 3, 4}, {1, 2, 3, 4}, 4},
        {"fewer than reserved", 5, {1, 2}, {1, 2}, 2},
        {"none", 3, {}, {}, 0},
        {"more than reserved are appended", 2, {1, 2, 3}, {1, 2, 3}, 3},
        {"a slot appended behind the row keeps the empty ones", 3, {99}, {99}, 4},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_made.clear();
        cro_object* parent = plain_objects::new_node(0);
        ClassChildRow row = ClassChildRowBegin(parent, c.reserved);
        const cro_child* slots = parent->children;
        for (size_t i = 0; i < c.added.size(); ++i) {
            cro_object* child = ClassChildRowAdd(&row, numbered(c.added[i]));
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(child->parent, parent);
            if (static_cast<int>(i) < c.reserved && c.added[i] != 99) {
                EXPECT_EQ(parent->children, slots) << "the reserved slots are not grown one by one";
            }
        }
        ClassChildRowEnd(&row);
        EXPECT_EQ(g_made, c.made);
        EXPECT_EQ(parent->child_count, c.count);
        for (int i = 0; i < parent->child_count && i < static_cast<int>(c.added.size()); ++i) {
            EXPECT_NE(parent->children[i].child, nullptr) << i;
        }
        // The children can still be walked and destroyed with their parent.
        int walked = 0;
        cro_walk(parent, [&](cro_object*) { return ++walked, true; }, [](cro_object*) {});
        EXPECT_EQ(walked, 1 + static_cast<int>(c.added.size()));
        cro_destroy(parent);
    }
}
