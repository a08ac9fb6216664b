// The selection chain from a unit down to the Root node, numbered units and
// the quality factor stored into every key of an animation.
#include "generate_fixture.h"

#include "generate/quality.h"
#include "model/key.h"
#include "model/unit.h"

using namespace sylvo_test;

namespace {

// Fixture owning a unit queue; TearDown clears every selection pointer in the global state and
// restores the fixture's scene before freeing the queue.
class SelectionTest : public GenerateTest {
protected:
    void SetUp() override
    {
        GenerateTest::SetUp();
        queue = SD_unitlist_new();
        ASSERT_NE(queue, nullptr);
    }
    void TearDown() override
    {
        svGlobalState* s = SD_global;
        s->queue = nullptr;
        s->unit = nullptr;
        s->entity = nullptr;
        s->keySequence = nullptr;
        s->numberedUnit = nullptr;
        SD_set_scene(scene);
        SD_unitlist_free(queue);
        GenerateTest::TearDown();
    }
    SD_UnitList* queue = nullptr;
};

} // namespace

TEST_F(SelectionTest, UnitSelectsItsEntitySequenceKeyAndRoot)
{
    SD_Unit* unit = SD_unitlist_first(queue);
    ASSERT_NE(unit, nullptr);
    SD_Entity* entity = SD_unit_first_entity(unit);
    ASSERT_NE(entity, nullptr);
    // The key is the sequence's current one, or its first when none is current.
    SD_Key* key = SD_keyseq_current_key(entity->seq);
    if (!key)
        key = SD_keyseq_first_key(entity->seq);
    ASSERT_NE(key, nullptr);

    // Selecting the unit selects its first entity, that entity's key sequence, the key's scene and
    // that scene's model, and a root node named Root.
    SD_set_unit(unit);
    svGlobalState* s = SD_global;
    EXPECT_EQ(s->unit, unit);
    EXPECT_EQ(s->entity, entity);
    EXPECT_EQ(SD_unit_selected_entity(unit), entity);
    EXPECT_EQ(s->keySequence, entity->seq);
    EXPECT_EQ(s->scene, key->scene);
    EXPECT_EQ(s->model, key->scene->model);
    ASSERT_NE(s->root, nullptr);
    EXPECT_STREQ(s->root->name, "Root");
}

TEST_F(SelectionTest, ChainStopsWithoutEntityOrKey)
{
    SD_Unit* empty = SD_unit_new();
    ASSERT_NE(empty, nullptr);
    // A unit without entities leaves the selected unit null and the scene unchanged.
    SD_set_unit(empty);
    EXPECT_EQ(SD_global->unit, nullptr) << "a unit without entities changes nothing";
    EXPECT_EQ(SD_global->scene, scene);
    SD_unit_free(empty);

    SD_KeySequence* no_keys = SD_keyseq_new();
    ASSERT_NE(no_keys, nullptr);
    // A sequence without keys returns 0, selects no sequence and leaves the scene as it was.
    EXPECT_EQ(SD_set_keyseq(no_keys), 0);
    EXPECT_EQ(SD_global->keySequence, nullptr);
    EXPECT_EQ(SD_global->scene, scene);
    SD_keyseq_free(no_keys);
}

TEST_F(SelectionTest, NumberedUnitsComeFromTheQueue)
{
    SD_Unit* second = SD_unit_create_default();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(SD_unitlist_add_unit(queue, second), 1);
    SD_global->queue = queue;
    // Unit numbers count from 1 through the queue; 7 lies beyond it, selecting no unit while
    // unitNumber still keeps 7. The last call selects unit 1 again.
    SD_select_unit_number(2);
    EXPECT_EQ(SD_global->numberedUnit, second);
    SD_select_unit_number(1);
    EXPECT_EQ(SD_global->numberedUnit, SD_unitlist_at(queue, 0));
    SD_select_unit_number(7);
    EXPECT_EQ(SD_global->numberedUnit, nullptr);
    EXPECT_EQ(SD_global->unitNumber, 7);
    SD_select_unit_number(1);
}

TEST_F(SelectionTest, QualityFactorGoesIntoEveryKey)
{
    SD_Unit* second = SD_unit_create_default();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(SD_unitlist_add_unit(queue, second), 1);
    // 0.25 is written to the model quality of each key's scene in every unit of the queue; the
    // count shows at least four keys were checked.
    SD_unitlist_apply(queue, 0.25);
    int keys = 0;
    for (int u = 0; u < queue->count; ++u)
        for (int e = 0; e < queue->units[u]->count; ++e) {
            SD_KeySequence* seq = queue->units[u]->entities[e]->seq;
            for (int k = 0; k < seq->count; ++k, ++keys)
                EXPECT_FLOAT_EQ(seq->keys[k]->scene->model->quality, 0.25f);
        }
    EXPECT_GE(keys, 4);
    SD_unitlist_apply(nullptr, 0.5); // nothing to do
}
