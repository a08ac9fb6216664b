// Ages of embedded children: entries made along the path of age-marked
// ancestors, times that follow ftime down, first values kept, and no
// entries outside the queue mode.
#include "devices/heap.h"
#include "generate/embedded_age.h"
#include "generate_fixture.h"
#include "runtime/gfx.h"

using namespace sylvo_test;

namespace {

// Follows the class-function protocol. With no object, a value of 0 asks for the size to allocate
// and any other value asks for the allocation kind. With an object, it sets up the header with the
// test path and GFX teardown.
int AgedObject(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(EMB_Object)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|EMB|TestAged", AgedObject, CRO_KIND_GFX, nullptr);
    obj->destroy = GFX_destroy;
    GFX_init(obj);
    return 0;
}

// Each test runs in queue mode with busy cleared, the only state in which lookups make entries.
// TearDown restores both flags, frees the heap and resets the scene time.
class EmbeddedAgeTest : public GenerateTest {
protected:
    void SetUp() override
    {
        GenerateTest::SetUp();
        heap = SD_heap_new();
        saved_queue = SD_global->queueMode;
        saved_busy = SD_global->busy;
        SD_global->queueMode = 1;
        SD_global->busy = 0;
    }
    void TearDown() override
    {
        SD_global->queueMode = saved_queue;
        SD_global->busy = saved_busy;
        SD_heap_free(heap);
        SF_scene_time = 0;
        GenerateTest::TearDown();
    }
    // A child of obj, age-marked with number unless it is 0.
    cro_object* child(cro_object* obj, int number, double time)
    {
        // The scene time is set before the child is made. Entries later take the time of the
        // age-marked owner: 0.25 from the branch, not 0.5 from the child.
        SF_scene_time = time;
        cro_object* c = SD_child_add(obj, AgedObject, nullptr);
        if (number)
            emb_age_mark(c, number);
        return c;
    }
    SD_Heap* heap = nullptr;
    int saved_queue = 0;
    int saved_busy = 0;
};

TEST_F(EmbeddedAgeTest, FirstLookupFillsTheEntriesUpToTheNumber)
{
    cro_object* branch = child(parent, 3, 0.25);
    cro_object* inside = child(branch, 0, 0.5);
    EXPECT_EQ(emb_age_owner(inside), branch);
    EXPECT_EQ(emb_age_owner(branch), nullptr);
    // The owner's number 3 fills entries 0 to 2, and the lookup returns the last one.
    SD_HeapEntry* e = emb_age_lookup(inside, heap);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(heap->count, 3);
    EXPECT_EQ(e, &heap->entries[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(heap->entries[i].value, -1);
        EXPECT_FLOAT_EQ(heap->entries[i].key, 0.25f);
    }
    // A later child 2 finds its entry as made.
    cro_object* second = child(parent, 2, 0.75);
    SD_HeapEntry* e2 = emb_age_lookup(child(second, 0, 0.75), heap);
    // The number 2 maps to the existing second entry, so the count stays 3 and the key keeps its
    // first time.
    EXPECT_EQ(e2, &heap->entries[1]);
    EXPECT_FLOAT_EQ(e2->key, 0.25f);
    EXPECT_EQ(heap->count, 3);
}

TEST_F(EmbeddedAgeTest, EntryTimeFollowsFtimeDown)
{
    cro_object* branch = child(parent, 1, 0.5);
    SD_HeapEntry* e = emb_age_lookup(child(branch, 0, 0.5), heap);
    ASSERT_NE(e, nullptr);
    struct Step {
        double ftime;
        double age;
        float entry_time;
    };
    // When ftime is at or after the entry time, the age is their difference. When ftime drops
    // below it, the entry time follows down and the age is 0. So 0.3 resets the entry to 0.3, and
    // 0.6 then gives 0.3.
    const Step steps[] = {{0.5, 0, 0.5f}, {0.7, 0.2, 0.5f}, {0.3, 0, 0.3f}, {0.6, 0.3, 0.3f}};
    for (const Step& s : steps) {
        SF_scene_time = s.ftime;
        EXPECT_NEAR(emb_age_since(nullptr, e), s.age, 1e-6) << s.ftime;
        EXPECT_FLOAT_EQ(e->key, s.entry_time);
    }
    // The first value given is stored; the later 9 is ignored.
    EXPECT_EQ(emb_age_first(nullptr, e, 4), 4);
    EXPECT_EQ(emb_age_first(nullptr, e, 9), 4);
}

TEST_F(EmbeddedAgeTest, NestedChildrenUseTheSubHeapOfTheirAncestor)
{
    cro_object* outer = child(parent, 2, 0.1);
    // The unmarked middle child is skipped, so inner's entries are kept in a sub-heap under
    // outer's second entry.
    cro_object* middle = child(outer, 0, 0.1); // not marked: passed over
    cro_object* inner = child(middle, 2, 0.2);
    SD_HeapEntry* e = emb_age_lookup(child(inner, 0, 0.2), heap);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(heap->count, 2);
    SD_Heap* sub = heap->entries[1].subtree;
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->count, 2);
    EXPECT_EQ(e, &sub->entries[1]);
    EXPECT_FLOAT_EQ(e->key, 0.2f);
    EXPECT_FLOAT_EQ(heap->entries[1].key, 0.1f);
    EXPECT_EQ(heap->entries[0].subtree, nullptr);
}

TEST_F(EmbeddedAgeTest, NoEntryOutsideQueueModeWhileBusyOrWithoutOwner)
{
    cro_object* branch = child(parent, 1, 0.4);
    cro_object* inside = child(branch, 0, 0.4);
    // A child with no age-marked ancestor gets no entry.
    EXPECT_EQ(emb_age_lookup(child(parent, 0, 0.4), heap), nullptr);
    SD_global->busy = 1;
    EXPECT_EQ(emb_age_lookup(inside, heap), nullptr);
    SD_global->busy = 0;
    SD_global->queueMode = 0;
    EXPECT_EQ(emb_age_lookup(inside, heap), nullptr);
    EXPECT_EQ(heap->count, 0);
    SF_scene_time = 0.6;
    // With no entry, the age is the whole scene time and the first value is the one passed in.
    EXPECT_DOUBLE_EQ(emb_age_since(nullptr, nullptr), 0.6);
    EXPECT_EQ(emb_age_first(nullptr, nullptr, 5), 5);
}

} // namespace
