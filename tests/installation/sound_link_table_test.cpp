// The sound-installation link's node table: which nodes get entries and
// under which link ids, how entries of gone nodes fade and are withdrawn,
// the weights, the positions from the camera auto-fit; and a whole session
// over UDP, decoded as the installation would.
#include "installation/sound_link_transport.h"
#include "installation/subworld_hooks.h"
#include "tests/generate/node_objects.h"
#include "tests/installation/sound_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/udp_listener.h"
#include "tests/view/view_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using sound_test::SoundTest;

// The time the link reads through its clock hook. SetUp puts it back at 1000, so a fade begun in a
// test's first frame starts at 1000, and later frames move time only by assigning this.
int g_now = 1000;
int clock_now()
{
    return g_now;
}

// Runs each test with the link's clock hooked to g_now, so every fade depends only on the times a
// test assigns, never on real time.
class LinkTable : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        g_now = 1000;
        SD_link_clock_set(clock_now);
    }
    // Writes the text as the link's configuration file in the scratch directory and reads it. 1
    // means the reading went through; 0 means it stopped at an unknown word.
    int configure(const std::string& text)
    {
        file(".velmaris.config", text);
        return SD_net_configure(".velmaris.config");
    }
    SD_LinkTable* table() { return SD_link_table(); }
    SD_LinkEntry* entry_of(const SD_Struct* n) { return SD_link_find(table(), n->link_id); }
    // Counts every entry whose state is anything but SD_LINK_FREE: new, announced, waiting for
    // deletion or held by a repeating node.
    int used_entries()
    {
        int count = 0;
        for (const SD_LinkEntry& e : table()->entries)
            count += e.state != SD_LINK_FREE;
        return count;
    }
};

TEST_F(LinkTable, NodesFromGene100GetEntriesWithTheirSoundSlots)
{
    // GENE 0 0.8 gives gene record 0 the weight 0.8, and the node with gene 100 maps onto that
    // record.
    ASSERT_EQ(configure("GENE 0 0.8\n"), 1);
    // Gene 99 lies below 100, so this node gets no entry and keeps link id 0.
    SD_Struct* low = add("Horn", "low", 99);
    SD_Struct* high = add("Horn", "high", 100, 0.6f);
    SD_Struct* far = add("Horn", "far", 160);
    sound_info(high, "Horn: Length", "pitch");
    at(high, "Horn: Length", 0.6f, 0.5f, 0.25f); // reaches 0.25 .. 0.75
    SD_link_update(model());
    EXPECT_EQ(used_entries(), 2);
    EXPECT_EQ(low->link_id, 0);
    const SD_LinkEntry* h = entry_of(high);
    ASSERT_NE(h, nullptr);
    // The entry's gene is the node's gene minus 100: 100 gives 0, and 160 gives 60.
    EXPECT_EQ(h->gene, 0);
    EXPECT_EQ(h->state, SD_LINK_NEW);
    EXPECT_FLOAT_EQ(h->gene_weight, 0.8f);
    // The value is the node's factor level of 0.6, not the follower's position.
    EXPECT_FLOAT_EQ(h->value, 0.6f);
    EXPECT_EQ(h->multiplied, 0);
    EXPECT_EQ(h->multiplicity, 1);
    ASSERT_EQ(h->slot_count, 1);
    EXPECT_STREQ(h->slots[0].label, "pitch");
    EXPECT_FLOAT_EQ(h->slots[0].begin, 0.25f);
    EXPECT_FLOAT_EQ(h->slots[0].width, 0.5f);
    // The slot value is the position within the reach: (0.6 - 0.25) / 0.5 = 0.7.
    EXPECT_NEAR(h->slots[0].value, 0.7f, 1e-6);
    // Gene 160 lies beyond the 50 gene records: it takes the default weight.
    const SD_LinkEntry* f = entry_of(far);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->gene, 60);
    EXPECT_FLOAT_EQ(f->gene_weight, 0.5f);
    EXPECT_EQ(f->slot_count, 0);
}

TEST_F(LinkTable, MoreThanFiveSoundParametersFillFiveSlots)
{
    SD_Struct* n = add("Horn", "busy", 100);
    for (int k = 0; k < 7; ++k)
        sound_info(n, "Horn: Length", ("s" + std::to_string(k)).c_str());
    SD_link_update(model());
    const SD_LinkEntry* e = entry_of(n);
    ASSERT_NE(e, nullptr);
    // Seven filters are added, but only SD_LINK_SLOTS are kept, the first ones in the order they
    // were added, so slot 4 holds s4.
    EXPECT_EQ(e->slot_count, SD_LINK_SLOTS);
    EXPECT_STREQ(e->slots[4].label, "s4");
}

TEST_F(LinkTable, LinkIdsRunThroughTheRangeThenTheSearchStops)
{
    // INT_RANGE 1..253 hands out ids 1 .. 251; the first one given is 2.
    std::vector<SD_Struct*> nodes;
    // There are 252 nodes, one more than the 251 ids the range gives, so the search runs out on
    // the last one.
    for (int i = 0; i < 252; ++i)
        nodes.push_back(add("Simple", ("n" + std::to_string(i)).c_str(), 100));
    auto capture = std::make_unique<sylvo_test::ReportCapture>();
    SD_link_update(model());
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(nodes[static_cast<size_t>(i)]->link_id, i + 2) << i;
    EXPECT_EQ(nodes[250]->link_id, 1);
    EXPECT_EQ(nodes[251]->link_id, 0) << "every id is in use: the last node is left out";
    EXPECT_EQ(capture->out(), "link: every link id is in use, node 'n251' left out\n");
    EXPECT_EQ(used_entries(), 251);
    capture.reset(); // captures nest: the first one goes before the next is made
    capture = std::make_unique<sylvo_test::ReportCapture>();
    // A second update with the same shortage reports nothing more.
    SD_link_update(model());
    EXPECT_EQ(capture->out(), "") << "told once";
    // A node that goes frees its id for the one left out.
    SD_scene_delete_node(scene, nodes[0]);
    // An entry that was only updated, never announced, is freed as soon as its node goes. By the
    // second update the freed id 2 has gone to the node that was left out.
    SD_link_update(model());
    SD_link_update(model());
    EXPECT_EQ(nodes[251]->link_id, 2);
    EXPECT_EQ(used_entries(), 251);
}

TEST_F(LinkTable, EntriesOfGoneNodesAreWithdrawn)
{
    // FADE_TIME 0: an announced entry is marked for deletion in the first
    // frame without its node; a new one just becomes free.
    SD_Struct* announced = add("Horn", "announced", 101);
    // A step updates and then sends, so this node's INSERT goes out and its entry becomes
    // announced. The node added after it only passes through an update and stays new.
    SD_link_step(model());
    SD_Struct* fresh = add("Horn", "fresh", 102);
    SD_link_update(model());
    SD_LinkEntry* a = entry_of(announced);
    SD_LinkEntry* f = entry_of(fresh);
    ASSERT_TRUE(a && f);
    EXPECT_EQ(a->state, SD_LINK_ANNOUNCED);
    EXPECT_EQ(f->state, SD_LINK_NEW);
    SD_scene_delete_node(scene, announced);
    SD_scene_delete_node(scene, fresh);
    SD_link_update(model());
    EXPECT_EQ(a->state, SD_LINK_DELETE);
    EXPECT_EQ(a->node, nullptr);
    EXPECT_EQ(f->state, SD_LINK_FREE);
    // Only the announced entry waits for a DELETE message. The new one was never told to a peer
    // and needs none.
    EXPECT_EQ(table()->pending, 1);
    // Sending the pending DELETE frees the entry and leaves the table empty.
    SD_link_send(table());
    EXPECT_EQ(a->state, SD_LINK_FREE);
    EXPECT_EQ(used_entries(), 0);
}

TEST_F(LinkTable, FadingNodesFadeTheirValueAndAreWithdrawnAfterTheFadeTime)
{
    // The fade lasts 100 clock units, and each node's factor of 0.2 is the floor a fading value
    // stops at.
    ASSERT_EQ(configure("FADE_TIME 100\n"), 1);
    SD_Struct* n = add("Horn", "fading", 100, 0.2f);
    SD_Struct* steady = add("Horn", "steady", 101, 0.2f);
    n->mutation->state = 5; // playing and fading out
    SD_link_step(model());
    SD_LinkEntry* e = entry_of(n);
    SD_LinkEntry* s = entry_of(steady);
    ASSERT_TRUE(e && s);
    EXPECT_EQ(e->fade_start, 1000);
    EXPECT_FLOAT_EQ(e->value, 1.0f) << "the fade starts from full, above the factor";
    g_now = 1050;
    SD_link_step(model());
    EXPECT_FLOAT_EQ(e->value, 0.5f) << "1 - 50 / 100, above the factor";
    g_now = 1095;
    SD_link_step(model());
    EXPECT_FLOAT_EQ(e->value, 0.2f) << "the factor once the fade has fallen below it";
    // Gone within the fade time the entry waits; a node that was not fading
    // goes at once.
    SD_scene_delete_node(scene, n);
    SD_scene_delete_node(scene, steady);
    // At 1095 the fading node has used 95 of its 100 units, so its entry stays announced and is
    // marked changed. The node that was not fading is marked for deletion at once.
    SD_link_update(model());
    EXPECT_EQ(e->state, SD_LINK_ANNOUNCED);
    EXPECT_EQ(e->changed, 1);
    EXPECT_EQ(s->state, SD_LINK_DELETE);
    // 1101 is past 1000 + 100, so the fading entry is now marked for deletion too.
    g_now = 1101;
    SD_link_update(model());
    EXPECT_EQ(e->state, SD_LINK_DELETE);
}

TEST_F(LinkTable, AFadeStartsFromFullInItsFirstFrame)
{
    // The fade byte of each DYNAMIC message a peer gets: gene weight 1 times
    // the faded value, as a float field 1 + trunc(v * 252).
    sylvo_test::UdpListener peer;
    ASSERT_TRUE(peer.ok());
    SD_link_reset(); // the tables, before the transport opens
    ASSERT_EQ(configure("FADE_TIME 400\nGENE 0 1\nFLOAT_RANGE 1 253\nUDP \"127.0.0.1\" " +
                        std::to_string(peer.port()) + " BINARY\n"),
              1);
    ASSERT_EQ(SD_link_transport_open(), 1);
    SD_Struct* n = add("Horn", "fading", 100, 1.0f);
    // Each frame sets the clock, the mutation state and the factor. It then checks the entry's
    // value and the fade byte of the DYNAMIC sent in that step.
    const struct {
        int now, state;
        float level; // the node's own factor: it drops when the fade starts
        float value;
        int fade_byte;
    } frames[] = {
        {1000, 1, 1.0f, 1.0f, 253},  {1100, 5, 0.0f, 1.0f, 253}, {1200, 5, 0.0f, 0.75f, 190},
        {1300, 5, 0.0f, 0.5f, 127},  {1400, 5, 0.0f, 0.25f, 64}, {1500, 5, 0.0f, 0.0f, 1},
        {1600, 5, 0.5f, 0.5f, 127},
    };
    // The fade starts at 1100, the first frame in state 5, and runs for 400 units. At 1200 it is 1
    // - 100 / 400 = 0.75, giving 1 + trunc(0.75 * 252) = 190. At 1600 the fade is past its end, so
    // the factor of 0.5 gives 127.
    for (const auto& f : frames) {
        SCOPED_TRACE(f.now);
        g_now = f.now;
        n->mutation->state = f.state;
        n->mutation->level = f.level;
        SD_link_step(model());
        EXPECT_FLOAT_EQ(entry_of(n)->value, f.value);
        const std::vector<std::string> got = peer.receive();
        ASSERT_FALSE(got.empty());
        // The DYNAMIC comes last among the step's messages; in the first frame an INSERT comes
        // before it.
        const std::string& dynamic = got.back();
        ASSERT_EQ(dynamic.size(), 23u);
        // Byte 1 is the message kind, 4 for DYNAMIC, and byte 4 carries the fade.
        EXPECT_EQ(static_cast<unsigned char>(dynamic[1]), 4);
        EXPECT_EQ(static_cast<unsigned char>(dynamic[4]), f.fade_byte);
    }
}

TEST_F(LinkTable, WeightsFollowAgeMultiplicityAndGene)
{
    // Defaults: OPTICAL_WEIGHT_MIN 0.4, STATIC_WEIGHT 0.7,
    // MULTIPLICATION_WEIGHT 0.4, AGE_RANGE 8, gene weight 0.5.
    SD_Struct* oldest = add("Horn", "oldest", 100);
    // An age counts the updates since the node appeared: the oldest sees 4 + 4 + 1 = 9, the middle
    // one 4 + 1 = 5 and the newest 1.
    for (int f = 0; f < 4; ++f)
        SD_link_update(model());
    SD_Struct* middle = add("Horn", "middle", 100);
    for (int f = 0; f < 4; ++f)
        SD_link_update(model());
    SD_Struct* newest = add("Horn", "newest", 100);
    SD_link_update(model());
    // Ages 9, 5 and 1: age factors 1, 0.5 and 0; base 0.7 + 0.4 * 1.
    const double scaled = 1.1 * 0.5;
    struct Want {
        SD_Struct* node;
        int age;
        double factor, weight;
    };
    const Want want[] = {
        {oldest, 9, 1.0, 0.4 + scaled * 0.6},
        {middle, 5, 0.5, 0.4 + std::sqrt(scaled) * 0.6},
        {newest, 1, 0.0, 1.0},
    };
    for (const Want& w : want) {
        const SD_LinkEntry* e = entry_of(w.node);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->age, w.age) << w.node->name;
        EXPECT_NEAR(e->age_factor, w.factor, 1e-6) << w.node->name;
        EXPECT_NEAR(e->weight, w.weight, 1e-6) << w.node->name;
    }
    // A tenth update would give 9 / 8, yet the factor stays at 1.
    SD_link_update(model());
    EXPECT_FLOAT_EQ(entry_of(oldest)->age_factor, 1.0f) << "beyond AGE_RANGE";
}

TEST_F(LinkTable, ARepeatingNodeAloneWeighsOne)
{
    // A node that repeats its children has no multiplicity of its own: the
    // largest multiplicity is 0, and the ratio of multiplicities is 0.
    SD_Struct* hydra = add("Hydra", "many", 100);
    // Byte count taken before the node's first update, to show later that sending adds nothing for
    // it.
    const long sent = SD_link_bytes_sent();
    SD_link_update(model());
    const SD_LinkEntry* e = entry_of(hydra);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->state, SD_LINK_MULTIPLIER);
    EXPECT_EQ(e->multiplicity, 0);
    EXPECT_FLOAT_EQ(e->weight, 1.0f);
    SD_link_send(table());
    EXPECT_EQ(SD_link_bytes_sent(), sent) << "a repeating node is not announced";
}

TEST_F(LinkTable, PositionsComeFromTheAutofit)
{
    // Builds a tree with the view attached under the top and a separate scene root, so the
    // auto-fit has a camera and the stone's components to fit.
    cro_object* top = plain_objects::new_node(0);
    GLKamera* view = view_test::new_view();
    plain_objects::attach(top, &view->base);
    cro_object* scene_root = plain_objects::attach(top, plain_objects::new_node(0));
    view->zoom = 600;
    view->fit_factor = 1.1f;
    SD_Struct* stone = add("Simple", "stone", 100);
    SD_Struct* pebble = add("Simple", "pebble", 101);
    // Puts two components of the stone under the scene root; the pebble gets none.
    node_objects::component_at(scene_root, stone, 2, 10, -3);
    node_objects::component_at(scene_root, stone, 1, 2, 3);
    SD_camera_autofit(view, 1.0);
    float want[9], distances[3];
    // These are the positions and distances the auto-fit stored under the name stone, which the
    // entry should hold unchanged.
    ASSERT_EQ(SD_named_position_get_distances("stone", want, distances), 1);
    SD_link_update(model());
    const SD_LinkEntry* e = entry_of(stone);
    ASSERT_NE(e, nullptr);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(e->positions[k / 3][k % 3], want[k]) << k;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(e->reverb[k], distances[k]) << k;
    float out[9];
    ASSERT_EQ(SD_link_entry_positions(out, stone->link_id), 1);
    // The flat copy keeps the same order, so index 3 is row 1, column 0.
    EXPECT_EQ(out[3], want[3]);
    // A node the auto-fit did not place keeps zeros.
    const SD_LinkEntry* p = entry_of(pebble);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->positions[0][0], 0.0f);
    // No node holds link id 250 here, so there is nothing to copy and the call returns 0.
    EXPECT_EQ(SD_link_entry_positions(out, 250), 0);
    cro_destroy(top);
}

// The installation's side: the node table rebuilt from the messages alone.
struct Decoded {
    int gene;
    int slot0;
};
// Rebuilds the peer's node table from the messages alone and records the last rule broken in
// fault. Each message starts with 254; byte 1 is its kind and byte 2 its PID.
struct Decoder {
    std::map<int, Decoded> table; // by PID byte
    int inserts = 0, deletes = 0, dynamics = 0;
    std::string fault;
    void take(const std::string& d)
    {
        const auto b = [&](size_t i) { return static_cast<unsigned char>(d[i]); };
        if (d.size() < 3 || b(0) != 254) {
            fault = "no start byte";
            return;
        }
        const int kind = b(1), pid = b(2);
        // 254 marks only a message's start. With the ranges used here, fields stay within 1..253,
        // and unused slots are sent as 255. A 254 after byte 0 therefore means the stream is out
        // of step.
        for (size_t i = 1; i < d.size(); ++i)
            if (b(i) == 254)
                fault = "254 inside a message";
        if (kind == 2 && d.size() == 6) {
            if (table.count(pid))
                fault = "INSERT of a PID in use";
            // An INSERT is 6 bytes. Its gene byte is the gene plus one, so 4 decodes to 3. slot0
            // holds 255 until a DYNAMIC gives it a value.
            table[pid] = {b(3) - 1, 255};
            ++inserts;
        } else if (kind == 3 && d.size() == 3) {
            if (!table.erase(pid))
                fault = "DELETE of an unknown PID";
            ++deletes;
        } else if (kind == 4 && d.size() == 23) {
            auto at = table.find(pid);
            if (at == table.end())
                fault = "DYNAMIC of an unknown PID";
            else
                at->second.slot0 = b(5);
            ++dynamics;
        } else {
            fault = "unknown message";
        }
    }
};

TEST_F(LinkTable, AWholeSessionOverUdpRebuildsTheTableAtThePeer)
{
    sylvo_test::UdpListener peer;
    ASSERT_TRUE(peer.ok());
    file(".velmaris.config",
         "UDP \"127.0.0.1\" " + std::to_string(peer.port()) + " BINARY\nFLOAT_RANGE 1 253\n");
    // Installs the hooks so that SD_link_init reads the configuration and opens the transport the
    // way the core's start-up entry does.
    SD_subworld_hooks_install();
    sylvo_test::ReportCapture capture;
    ASSERT_EQ(SD_link_init(), 1);
    SD_Struct* present[6] = {};
    Decoder decoder;
    // Runs 50 frames in which nodes come and go. After each frame the peer's decoded table must
    // match the nodes present.
    for (int frame = 0; frame < 50; ++frame) {
        SCOPED_TRACE(frame);
        // Node i comes and goes with a period of its own.
        for (int i = 0; i < 6; ++i) {
            // Node i is present for i + 2 frames, then absent for as many. The + i shifts its
            // phase: node 0 starts present and node 1 starts absent.
            const bool wanted = (frame / (i + 2) + i) % 2 == 0;
            if (wanted && !present[i]) {
                present[i] = add("Horn", ("n" + std::to_string(i)).c_str(), 100 + i);
                sound_info(present[i], "Horn: Length", "pitch");
            } else if (!wanted && present[i]) {
                SD_scene_delete_node(scene, present[i]);
                present[i] = nullptr;
            }
            if (present[i])
                at(present[i], "Horn: Length", static_cast<float>(frame) / 50.0f);
        }
        // Runs one whole frame of the link: the table is updated and its messages go to the peer.
        SD_link_frame(model());
        for (const std::string& d : peer.receive())
            decoder.take(d);
        ASSERT_EQ(decoder.fault, "");
        // Keyed as the peer sees them: the encoded PID, with the gene minus 100, and the slot
        // value as it should arrive while the follower is at frame / 50.
        std::map<int, Decoded> want;
        for (SD_Struct* n : present)
            if (n)
                want[SD_link_encode_pid(n->link_id)] = {n->gene_id - 100,
                                                        SD_link_encode_float(static_cast<float>(frame) / 50.0f)};
        ASSERT_EQ(decoder.table.size(), want.size());
        for (const auto& [pid, w] : want) {
            ASSERT_TRUE(decoder.table.count(pid)) << pid;
            EXPECT_EQ(decoder.table[pid].gene, w.gene) << pid;
            // The Sound Info value reaches the slot through float arithmetic: within one step.
            EXPECT_NEAR(decoder.table[pid].slot0, w.slot0, 1) << pid;
        }
    }
    // Every node toggles several times within the 50 frames, so deletes pass six.
    EXPECT_GT(decoder.deletes, 6);
    EXPECT_GT(decoder.inserts, decoder.deletes);
    // Each inserted node is followed by at least one DYNAMIC.
    EXPECT_GE(decoder.dynamics, decoder.inserts);
    // A stopped link sends nothing more.
    SD_link_stop();
    SD_link_frame(model());
    EXPECT_TRUE(peer.receive().empty());
}

} // namespace
