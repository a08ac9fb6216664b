// The per-node records of this folder: heap, switch set, device link, name
// cells, quality record, empty mappings and help topics.
#include "devices/bit_set.h"
#include "devices/device_link.h"
#include "devices/filter.h"
#include "devices/heap.h"
#include "devices/help_paths.h"
#include "devices/mapping.h"
#include "devices/name_cell.h"
#include "devices/quality.h"
#include "model/horn_record.h"
#include "model/primitive.h"
#include "model/value_records.h"
#include "runtime/text_reader.h"
#include "tests/devices/node_fixture.h"
#include "tests/support/stream_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

using sylvo_test::NodeTest;
using sylvo_test::stream_text;

// Returns nullptr when the reader cannot be opened. Otherwise it gives whatever SD_heap_read
// returns and always closes the reader.
SD_Heap* read_heap(const std::string& text)
{
    std::string padded = text + "\n\n"; // the reader ends at the last line break
    if (!Text_string_open(padded.c_str()))
        return nullptr;
    SD_Heap* h = SD_heap_read();
    Text_string_close();
    return h;
}

// Captures what SD_heap_write puts on the stream as a string.
std::string heap_text(const SD_Heap* h)
{
    return stream_text([&](FILE* f) { SD_heap_write(h, f); });
}

TEST(Heap, ReadAndWriteBack)
{
    // A brace group inside an entry becomes that entry's subtree, so {5 6} hangs under the entry
    // with key 3.
    SD_Heap* h = read_heap("{1 2} {3 4 {5 6}}");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->count, 2);
    EXPECT_FLOAT_EQ(h->entries[0].key, 1);
    EXPECT_FLOAT_EQ(h->entries[0].value, 2);
    EXPECT_EQ(h->entries[0].subtree, nullptr);
    EXPECT_FLOAT_EQ(h->entries[1].key, 3);
    EXPECT_FLOAT_EQ(h->entries[1].value, 4);
    ASSERT_NE(h->entries[1].subtree, nullptr);
    ASSERT_EQ(h->entries[1].subtree->count, 1);
    EXPECT_FLOAT_EQ(h->entries[1].subtree->entries[0].key, 5);
    EXPECT_FLOAT_EQ(h->entries[1].subtree->entries[0].value, 6);
    const std::string written = heap_text(h);
    // Each entry goes on its own line, and an entry with a sub-heap ends its line before the
    // sub-heap, closing with "}" on a line of its own.
    EXPECT_EQ(written, "{1 2}\n{3 4\n{5 6}\n}\n");
    SD_Heap* again = read_heap(written);
    // Reading the written text and writing it again gives the same text.
    EXPECT_EQ(heap_text(again), written);
    SD_heap_free(again);
    SD_heap_free(h);
    EXPECT_EQ(heap_text(nullptr), "");
}

TEST(Heap, BadInputGivesNull)
{
    // ok says whether the read should succeed. A failing read prints a message starting with "Line
    // " and a successful one prints nothing.
    struct Case {
        std::string text;
        bool ok;
    } const cases[] = {
        {"", true},                        // no entries: an empty heap
        {"{1 2", false},                   // missing "}"
        {"{1 2 {3 4}", false},             // missing outer "}"
        // One level of braces for the entries, one more per sub-heap.
        {std::string(SD_HEAP_MAX_DEPTH + 2, '{') + "1 2" + std::string(SD_HEAP_MAX_DEPTH + 2, '}'), false},
        {std::string(SD_HEAP_MAX_DEPTH + 1, '{') + "1 2" + std::string(SD_HEAP_MAX_DEPTH + 1, '}'), true},
        {std::string(100000, '{'), false},
        {"{1 2 {3 4 {5 6}}}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStdout();
        SD_Heap* h = read_heap(c.text);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(h != nullptr, c.ok);
        // Success and silence go together.
        EXPECT_EQ(said.empty(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(said.rfind("Line ", 0), 0u) << said;
        }
        SD_heap_free(h);
    }
}

TEST(Heap, SetGrowsAndClearKeepsStorage)
{
    SD_Heap* h = SD_heap_new();
    // Index 0 is refused with nullptr. Indices start at 1: index 2 below reaches entries[1].
    EXPECT_EQ(SD_heap_set(h, 1, 0), nullptr);
    // Setting index 3 on an empty heap fills entries 1..3 with this key and value -1.
    SD_HeapEntry* e = SD_heap_set(h, 0.5f, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(h->count, 3);
    EXPECT_EQ(h->capacity, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(h->entries[i].key, 0.5f);
        EXPECT_FLOAT_EQ(h->entries[i].value, -1);
    }
    SD_heap_set(h, 1, 4);
    // Growing to 4 entries gives room for 9.
    EXPECT_EQ(h->capacity, 9);
    h->entries[1].value = 7;
    EXPECT_FLOAT_EQ(SD_heap_set(h, 9, 2)->value, 7); // existing entries are left as they are
    h->entries[0].subtree = SD_heap_new();
    SD_heap_set(h->entries[0].subtree, 1, 2);
    SD_heap_clear(h);
    EXPECT_EQ(h->count, 0);
    // Clearing also empties sub-heaps, while their storage and the capacity stay.
    EXPECT_EQ(h->entries[0].subtree->count, 0);
    EXPECT_EQ(h->capacity, 9);
    // With no entries, reading index 1 gives -1.
    EXPECT_FLOAT_EQ(SD_heap_value(h, 1), -1);
    SD_heap_set(h, 2, 2);
    // Store only writes an existing index: 2 exists once the heap holds two entries, 3 does not.
    EXPECT_EQ(SD_heap_store(h, 2, 3), 1);
    EXPECT_EQ(SD_heap_store(h, 3, 3), 0);
    EXPECT_FLOAT_EQ(SD_heap_value(h, 2), 3);
    // The test pins the result at 3, the value index 2 held, and highest at 2.
    EXPECT_FLOAT_EQ(SD_heap_set_diff(h, 5, 2), 3);
    EXPECT_EQ(h->highest, 2);
    SD_Heap* copy = SD_heap_copy(h);
    EXPECT_EQ(heap_text(copy), heap_text(h));
    // A copy has room for exactly its entries.
    EXPECT_EQ(copy->capacity, copy->count);
    SD_heap_free(copy);
    EXPECT_EQ(SD_heap_resize(h, 0), 1);
    EXPECT_EQ(h->count, 0);
    SD_heap_free(h);
    SD_heap_free(nullptr);
}

TEST(BitSet, WordCountsAndBits)
{
    // Two words per started block of 16 bits. For example, 17 bits is two blocks, so 4 words; 33
    // bits is three blocks, so 6 words.
    struct Case {
        int bits;
        int words;
    } const cases[] = {{1, 2}, {16, 2}, {17, 4}, {32, 4}, {33, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        SD_BitSet* s = SD_bitset_new(c.bits);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->count, c.words);
        EXPECT_EQ(s->capacity, c.words);
        const std::string text = stream_text([&](FILE* f) { SD_bitset_write(s, f); });
        // A new set starts all on, and every word, spare ones included, is written as 0xffff.
        std::string expected = "Switch " + std::to_string(c.bits) + " {\n";
        for (int i = 0; i < c.words; ++i)
            expected += "0xffff,";
        EXPECT_EQ(text, expected + "}\n");
        for (int i = 1; i <= c.bits; ++i)
            EXPECT_EQ(SD_bitset_test(s, i), 1);
        SD_bitset_clear(s);
        for (int i = 1; i <= c.bits; ++i)
            EXPECT_EQ(SD_bitset_test(s, i), 0);
        // Outside 1..n every switch reads on.
        EXPECT_EQ(SD_bitset_test(s, 0), 1);
        EXPECT_EQ(SD_bitset_test(s, -3), 1);
        EXPECT_EQ(SD_bitset_test(s, c.bits + 1), 1);
        // Setting a switch outside 1..n is refused.
        EXPECT_EQ(SD_bitset_set(s, c.bits + 1, 1), 0);
        SD_bitset_free(s);
    }
    EXPECT_EQ(SD_bitset_test(nullptr, 5), 1);
    // Sizes of 0 or above SD_BITSET_MAX_BITS give no set.
    EXPECT_EQ(SD_bitset_new(0), nullptr);
    EXPECT_EQ(SD_bitset_new(SD_BITSET_MAX_BITS + 1), nullptr);
}

TEST(BitSet, CopiesAreIndependent)
{
    SD_BitSet* a = SD_bitset_new(20);
    SD_BitSet* b = SD_bitset_copy(a);
    EXPECT_EQ(SD_bitset_set(b, 18, 0), 1);
    EXPECT_EQ(SD_bitset_test(a, 18), 1);
    EXPECT_EQ(SD_bitset_test(b, 18), 0);
    // Invert flips every switch, so 18 is on again and 1 goes off.
    EXPECT_EQ(SD_bitset_invert(b), 1);
    EXPECT_EQ(SD_bitset_test(b, 18), 1);
    EXPECT_EQ(SD_bitset_test(b, 1), 0);
    EXPECT_EQ(SD_bitset_copy(nullptr), nullptr);
    EXPECT_EQ(SD_bitset_fill(nullptr), 0);
    SD_bitset_free(a);
    SD_bitset_free(b);
}

TEST(BitSet, ReadingTheSwitchBlock)
{
    // bits is the size the read set must have; 0 means the read must leave nullptr.
    struct Case {
        const char* text; // what follows "Switch"
        int ok;
        int bits; // 0: no set
    } const cases[] = {
        {"17 {\n0xffff,0x1,0x0,0x0,}", 1, 17},
        {"3 {0x5 0x0}", 1, 3},        // commas are optional
        {"0 {}", 1, 0},               // no set
        {"-1 {}", 0, 0},
        {"1048577 {}", 0, 0},         // above the limit
        {"2 0x1,0x1}", 0, 0},         // no "{"
        {"17 {0x1,0x2}", 0, 0},       // too few words
        {"1 {0x1,0x2", 0, 0},         // no "}"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = std::string(c.text) + "\n\n";
        ASSERT_EQ(Text_string_open(text.c_str()), 1);
        // A non-null placeholder, so each case shows that the read overwrites s, with nullptr on
        // failure and for "0 {}".
        SD_BitSet* s = reinterpret_cast<SD_BitSet*>(1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(SD_bitset_read(&s), c.ok);
        const std::string said = testing::internal::GetCapturedStdout();
        Text_string_close();
        if (!c.ok) {
            EXPECT_EQ(said.rfind("Line ", 0), 0u) << said;
        }
        if (c.bits) {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->bits, c.bits);
        } else {
            EXPECT_EQ(s, nullptr);
        }
        SD_bitset_free(s);
    }
    SD_BitSet* s = nullptr;
    // In 0x8001 the low bit sets switch 1 and the high bit sets switch 16. Switch 17 lies in a
    // later word, which is 0.
    ASSERT_EQ(Text_string_open("17 {0x8001,0x0,0x0,0x0}\n\n"), 1);
    ASSERT_EQ(SD_bitset_read(&s), 1);
    Text_string_close();
    EXPECT_EQ(SD_bitset_test(s, 1), 1);
    EXPECT_EQ(SD_bitset_test(s, 2), 0);
    EXPECT_EQ(SD_bitset_test(s, 16), 1);
    EXPECT_EQ(SD_bitset_test(s, 17), 0);
    SD_bitset_free(s);
}

// The link callback's calls, as "node:argument".
std::string g_calls;
// Logs "name:argument@frame ". The argument is read as text when the link kind has SD_DEVLINK_TEXT
// and as an int32_t otherwise. Returns 1.
int record_call(SD_Struct* node, SD_DeviceLink* link, const void* argument, float frame)
{
    g_calls += std::string(node->name) + ":";
    g_calls += (link->kind & SD_DEVLINK_TEXT) ? std::string(static_cast<const char*>(argument))
                                              : std::to_string(*static_cast<const int32_t*>(argument));
    g_calls += "@" + std::to_string(int(frame)) + " ";
    return 1;
}

TEST_F(NodeTest, DeviceLinksRunActiveLinksOnly)
{
    SD_Scene* scene = SD_scene_new();
    SD_Struct* a = SD_scene_create_node(scene, "Simple", "a");
    SD_Struct* b = SD_scene_create_node(scene, "Simple", "b");
    SD_Struct* c = SD_scene_create_node(scene, "Simple", "c");
    // Active with a callback but no argument kind: the number (0).
    SD_devlink_set_callback(a->device_link, record_call);
    SD_devlink_set_active(a->device_link, 1);
    // Text then number: the number.
    SD_devlink_set_callback(b->device_link, record_call);
    SD_devlink_set_active(b->device_link, 1);
    SD_devlink_set_text(b->device_link, "hello");
    SD_devlink_set_number(b->device_link, 42);
    // Inactive.
    SD_devlink_set_callback(c->device_link, record_call);
    g_calls.clear();
    // c is never called since it is not active. a comes before b, matching their order of
    // creation. The frame 3 reaches the callback.
    EXPECT_EQ(SD_devlinks_run(scene->model, 3), 1);
    EXPECT_EQ(g_calls, "a:0@3 b:42@3 ");
    // A copied node's link calls the same callback.
    SD_Struct* copy = SD_node_copy(b);
    EXPECT_EQ(copy->device_link->callback, record_call);
    SD_devlink_set_text(copy->device_link, std::string(40, 't').c_str());
    // A 40-character text is cut to 30.
    EXPECT_EQ(std::strlen(SD_devlink_text(copy->device_link)), 30u);
    EXPECT_EQ(SD_devlink_number(nullptr), -1);
    // Apply to selection: every other node gets the source's settings.
    SD_Struct* nodes[] = {b, c};
    // The selection is an array of node pointers plus the byte offset of the device_link field
    // within each node. The source's own node, b, is in the array too.
    EXPECT_EQ(SD_devlink_apply_selection(b->device_link, reinterpret_cast<void* const*>(nodes),
                                         int(offsetof(SD_Struct, device_link)), 2),
              1);
    EXPECT_EQ(c->device_link->number, 42);
    EXPECT_EQ(c->device_link->active, 1);
    // No source gives 0.
    EXPECT_EQ(SD_devlink_apply_selection(nullptr, reinterpret_cast<void* const*>(nodes), 0, 2), 0);
    SD_node_free(copy);
    SD_scene_free(scene);
    // Running with no table still returns 1.
    EXPECT_EQ(SD_devlinks_run(nullptr, 0), 1);
}

TEST(NameCell, CopyFreeAndRename)
{
    SD_NameCell* empty = SD_namecell_new();
    SD_NameCell* empty_copy = SD_namecell_copy(empty);
    ASSERT_NE(empty_copy, nullptr);
    // Copying a cell with no filters leaves the copy without a list.
    EXPECT_EQ(empty_copy->filters, nullptr);
    SD_namecell_free(empty_copy);
    empty->filters = SD_filterlist_new();
    SD_Filter* used = SD_filterlist_add(empty->filters);
    used->Device = 2;
    std::strcpy(used->StructName, "old");
    SD_Filter* other = SD_filterlist_add(empty->filters);
    other->Device = 2;
    std::strcpy(other->StructName, "older");
    SD_NameCell* copy = SD_namecell_copy(empty);
    ASSERT_NE(copy, nullptr);
    // The copy gets its own filter list, so renaming in it leaves the source unchanged.
    ASSERT_NE(copy->filters, empty->filters);
    // Only an exact name match is renamed: "older" keeps its name.
    SD_namecell_filter_names(copy, "old", "new");
    EXPECT_STREQ(copy->filters->filters[0].StructName, "new");
    EXPECT_STREQ(copy->filters->filters[1].StructName, "older");
    EXPECT_STREQ(empty->filters->filters[0].StructName, "old");
    SD_namecell_free(copy);
    SD_namecell_free(empty);
    SD_namecell_free(nullptr);
}

TEST(NameCell, DeviceIdsOfAFilterList)
{
    SD_FilterList* list = SD_filterlist_new();
    for (int d : {5, 3, 5, 0, 7, 3}) {
        SD_Filter* f = SD_filterlist_add(list);
        f->Device = static_cast<int16_t>(d ? d : 9);
        if (!d)
            f->Device = 0; // a free slot in the middle
    }
    // Distinct non-zero device ids, in first-seen order, with the free slot left out.
    SD_DeviceIds* ids = SD_filterlist_device_ids(list);
    ASSERT_NE(ids, nullptr);
    std::vector<int> got(ids->items, ids->items + ids->count);
    EXPECT_EQ(got, (std::vector<int>{5, 3, 7}));
    // The test pins room for 10 ids.
    EXPECT_EQ(ids->capacity, 10);
    SD_device_ids_free(ids);
    // With no list, the result is still an empty non-null set.
    SD_DeviceIds* none = SD_filterlist_device_ids(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count, 0);
    SD_device_ids_free(none);
    SD_filterlist_free(list);
}

TEST(Quality, CopiesFlagsAndClearsReferences)
{
    SD_QualityRecord* q = SD_quality_new();
    q->flags = 2;
    SD_QualityRecord* c = SD_quality_copy(q);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->flags, 2);
    EXPECT_EQ(c->events, nullptr);
    // events points into q itself, so it must be cleared before SD_quality_free is called.
    q->events = reinterpret_cast<SD_EventTable*>(&q->flags); // not owned here
    SD_quality_clear_refs(q);
    EXPECT_EQ(q->events, nullptr);
    SD_quality_clear_refs(nullptr);
    SD_quality_free(c);
    SD_quality_free(q);
}

TEST_F(NodeTest, MappingsCopyDeepAndTakeSelections)
{
    SD_Struct* a = SD_node_create("Horn", "a");
    SD_Struct* b = SD_node_create("Horn", "b");
    SD_Mapping* m = a->mapping;
    // A new Horn's control-point list is named "controlpoint".
    EXPECT_STREQ(m->controlpoints->name, "controlpoint");
    // An entry with a filter naming node "x".
    m->fvalues->entries[0].filters = SD_filterlist_new();
    SD_Filter* f = SD_filterlist_add(m->fvalues->entries[0].filters);
    f->Device = 1;
    std::strcpy(f->StructName, "x");
    std::strcpy(m->label, "lbl");
    m->selection3 = 3;
    SD_Mapping* copy = SD_mapping_copy(m);
    ASSERT_NE(copy, nullptr);
    // The copy's filter list is its own, so the rename below changes only a's mapping.
    ASSERT_NE(copy->fvalues->entries[0].filters, m->fvalues->entries[0].filters);
    SD_mapping_filter_names(a, "x", "y");
    EXPECT_STREQ(m->fvalues->entries[0].filters->filters[0].StructName, "y");
    EXPECT_STREQ(copy->fvalues->entries[0].filters->filters[0].StructName, "x");
    SD_Struct* nodes[] = {a, b};
    EXPECT_EQ(SD_mapping_apply_selection(m, reinterpret_cast<void* const*>(nodes), int(offsetof(SD_Struct, mapping)),
                                         2),
              1);
    // Label and selection3 go to every other selected node, but filter lists do not: b's entry
    // stays without one.
    EXPECT_STREQ(b->mapping->label, "lbl");
    EXPECT_EQ(b->mapping->selection3, 3);
    EXPECT_EQ(b->mapping->fvalues->entries[0].filters, nullptr);
    SD_mapping_free(copy);
    SD_node_free(a);
    SD_node_free(b);
}

// A help table of our own: every path is a topic.
std::map<std::string, int>* g_topics = nullptr;
// The map entry's address serves as the topic handle; a missing path gives nullptr. g_topics must
// be set before use.
const SD_HelpTopic* lookup_topic(const char* path)
{
    auto it = g_topics->find(path);
    return it == g_topics->end() ? nullptr : reinterpret_cast<const SD_HelpTopic*>(&it->second);
}

TEST_F(NodeTest, HelpTopicsOfANewNode)
{
    SD_Struct* plain = SD_node_create("Horn", "plain");
    // With no lookup installed, every help field stays nullptr.
    EXPECT_EQ(plain->recursion[0].help, nullptr); // no help table read
    EXPECT_EQ(static_cast<SD_Horn*>(plain->type_record)->length[0].help, nullptr);
    SD_node_free(plain);

    std::map<std::string, int> topics;
    for (const char* p : {"stuff/rec", "stuff/photo", "horn/dense", "horn/length", "stuff/points",
                          "stuff/displace", "phiball/up", "camera/zoom"})
        topics[p] = 1;
    g_topics = &topics;
    // Nodes created after this call look up their help by path through lookup_topic.
    SD_help_lookup_set(lookup_topic);
    SD_Struct* h = SD_node_create("Horn", "h");
    auto* horn = static_cast<SD_Horn*>(h->type_record);
    auto topic = [&](const char* p) { return reinterpret_cast<const SD_HelpTopic*>(&topics[p]); };
    EXPECT_EQ(h->recursion[0].help, topic("stuff/rec"));
    EXPECT_EQ(h->photo[0].help, topic("stuff/photo"));
    EXPECT_EQ(horn->tr[0].r[2].help, topic("horn/dense")); // TrZ shows the Dense topic
    EXPECT_EQ(horn->dense[0].help, topic("horn/dense"));
    EXPECT_EQ(horn->length[0].help, topic("horn/length"));
    // Fields whose path is absent from the table stay nullptr.
    EXPECT_EQ(horn->segments[0].help, nullptr); // no such topic
    EXPECT_EQ(h->primitive->points[0].help, topic("stuff/points"));
    EXPECT_EQ(h->primitive->displace.help, topic("stuff/displace"));
    SD_Struct* p = SD_node_create("PhiBall", "p");
    EXPECT_EQ(static_cast<SD_PhiBall*>(p->type_record)->trans[0].help, topic("phiball/up"));
    SD_Struct* i = SD_node_create("Instance", "i");
    EXPECT_EQ(static_cast<SD_Instance*>(i->type_record)->life[0].help, nullptr);
    // Setting a value's help with a null path gives nullptr.
    EXPECT_EQ(SD_fvalue_help_set(&h->photo[0], nullptr), nullptr);
    // The lookup is removed again before leaving, and the help setters are also called with null
    // arguments.
    SD_help_lookup_set(nullptr);
    SD_help_paths_by_type(nullptr);
    SD_help_paths_common(nullptr);
    SD_node_set_help_paths(nullptr);
    SD_node_free(h);
    SD_node_free(p);
    SD_node_free(i);
}

} // namespace

// A copied mapping holds every list as the source does: the entries byte for
// byte apart from their filter lists, which are the copy's own; a list with
// no entries keeps one zeroed entry; room for exactly the entries it has.
TEST_F(NodeTest, MappingCopiesHoldEveryEntry)
{
    // Codes 1..18 cover every kind. Every third entry of each list gets a filter list with a
    // Device of its own, so copied filters can be told apart.
    for (int code = 1; code <= 18; ++code) {
        const SD_TypeKind* kind = SD_type_kind(code);
        SCOPED_TRACE(kind->name);
        SD_Struct* n = SD_node_create(kind->name, "n");
        ASSERT_NE(n, nullptr);
        SD_Mapping* m = n->mapping;
        SD_AccessList* lists[] = {m->ivalues, m->fvalues, m->ranges, m->controlpoints};
        for (SD_AccessList* l : lists)
            for (int32_t i = 0; i < l->count; i += 3) {
                l->entries[i].filters = SD_filterlist_new();
                SD_Filter* f = SD_filterlist_add(l->entries[i].filters);
                f->Device = 1 + i;
                std::strcpy(f->StructName, "x");
            }
        // Emptied: the entry that stays is zero.
        for (int32_t i = 0; i < m->controlpoints->count; ++i)
            SD_filterlist_free(m->controlpoints->entries[i].filters);
        // The control-point list is made empty by hand: its filters are freed, count becomes 0,
        // and the one remaining entry is zeroed.
        m->controlpoints->count = 0;
        std::memset(static_cast<void*>(m->controlpoints->entries), 0, sizeof(SD_Access));
        SD_Mapping* c = SD_mapping_copy(m);
        ASSERT_NE(c, nullptr);
        SD_AccessList* copies[] = {c->ivalues, c->fvalues, c->ranges, c->controlpoints};
        for (int k = 0; k < 4; ++k) {
            const SD_AccessList *l = lists[k], *lc = copies[k];
            EXPECT_EQ(lc->count, l->count);
            // An empty list still has room for one entry.
            EXPECT_EQ(lc->capacity, l->count > 0 ? l->count : 1);
            EXPECT_EQ(std::memcmp(lc->name, l->name, sizeof l->name), 0);
            for (int32_t i = 0; i < lc->capacity; ++i) {
                // For an empty source, the copy's single entry is compared against a zeroed
                // SD_Access.
                SD_Access a = l->count > 0 ? l->entries[i] : SD_Access{}, b = lc->entries[i];
                ASSERT_EQ(a.filters == nullptr, b.filters == nullptr) << k << " " << i;
                if (a.filters) {
                    EXPECT_NE(a.filters, b.filters);
                    ASSERT_EQ(b.filters->count, a.filters->count);
                    EXPECT_EQ(b.filters->filters[0].Device, a.filters->filters[0].Device);
                    EXPECT_STREQ(b.filters->filters[0].StructName, a.filters->filters[0].StructName);
                }
                // The filter pointers are nulled in the local copies a and b, so memcmp compares
                // only the remaining bytes.
                a.filters = b.filters = nullptr;
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << k << " " << i;
            }
        }
        EXPECT_EQ(std::memcmp(c->label, m->label, sizeof m->label), 0);
        SD_mapping_free(c);
        SD_node_free(n);
    }
}
