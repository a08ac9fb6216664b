/*
 * Tests the name list, a slot array of named entries with flags, in which removal leaves a null
 * hole that the next add fills. Because of this, used counts the slots ever filled while count
 * counts the live entries. make_list builds a list through add, and names_of walks it with first
 * and next, which skip holes, so contents are compared in slot order. The tests cover growth by
 * four slots, copying, which closes holes, unique and duplicate adds, flags and renames on
 * matches, the 29-character name limit, and null arguments.
 */
#include "model/name_list.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct ListDeleter {
    void operator()(SD_NameList* l) const { SD_namelist_free(l); }
};
using ListPtr = std::unique_ptr<SD_NameList, ListDeleter>;

// Each add is expected to return 1; a failed add is reported, but the list is still returned so
// later checks show what was stored.
ListPtr make_list(const std::vector<std::string>& names)
{
    ListPtr list(SD_namelist_new());
    for (const auto& n : names)
        EXPECT_EQ(SD_namelist_add(list.get(), n.c_str()), 1);
    return list;
}

std::vector<std::string> names_of(SD_NameList* list)
{
    std::vector<std::string> out;
    // next takes only the list, so the walk position is not held by the caller; the loop ends at
    // the first null, which comes once no live entry is left.
    for (const char* n = SD_namelist_first(list); n; n = SD_namelist_next(list))
        out.push_back(n);
    return out;
}

} // namespace

TEST(NameList, RemovalLeavesHoleThatNextAdditionFills)
{
    ListPtr list = make_list({"a", "b", "c"});
    EXPECT_EQ(SD_namelist_remove(list.get(), "b"), 0); // reports 0 even when it removed
    EXPECT_EQ(list->used, 3);
    EXPECT_EQ(list->slots[1], nullptr);
    EXPECT_EQ(SD_namelist_count(list.get()), 2);
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), names_of(list.get()));

    // The new name goes into the hole at slot 1 instead of slot 3, so used stays 3, capacity stays
    // 4, and the order becomes a, d, c.
    ASSERT_EQ(SD_namelist_add(list.get(), "d"), 1);
    ASSERT_NE(list->slots[1], nullptr);
    EXPECT_STREQ(list->slots[1]->name, "d");
    EXPECT_EQ(list->used, 3);
    EXPECT_EQ(list->capacity, 4);
    EXPECT_EQ((std::vector<std::string>{"a", "d", "c"}), names_of(list.get()));
}

TEST(NameList, GrowsByFourSlotsKeepingOrder)
{
    ListPtr list(SD_namelist_new());
    struct Step {
        const char* name;
        int capacity;
        int used;
    };
    const Step steps[] = {
        {"n1", 4, 1}, {"n2", 4, 2}, {"n3", 4, 3}, {"n4", 4, 4}, {"n5", 8, 5},
        {"n6", 8, 6}, {"n7", 8, 7}, {"n8", 8, 8}, {"n9", 12, 9},
    };
    // Capacity is 4 after the first add, 8 at the fifth and 12 at the ninth: it grows by four each
    // time used reaches capacity, and earlier names keep their slots.
    for (const auto& s : steps) {
        ASSERT_EQ(SD_namelist_add(list.get(), s.name), 1) << s.name;
        EXPECT_EQ(list->capacity, s.capacity) << s.name;
        EXPECT_EQ(list->used, s.used) << s.name;
    }
    EXPECT_EQ((std::vector<std::string>{"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"}),
              names_of(list.get()));
    // nth is zero-based over slots, so index 4 is n5; 9 is past used and -1 is below zero, and
    // both give null.
    EXPECT_STREQ(SD_namelist_nth(list.get(), 4)->name, "n5");
    EXPECT_EQ(SD_namelist_nth(list.get(), 9), nullptr);
    EXPECT_EQ(SD_namelist_nth(list.get(), -1), nullptr);
}

TEST(NameList, CopyClosesHolesAndEmptyListCounts)
{
    ListPtr list = make_list({"a", "b", "c", "d"});
    SD_namelist_set_flag(list.get(), "c", 0);
    SD_namelist_remove(list.get(), "b");
    // The source is a, hole, c with flag 0, d; the copy closes the hole (used 3) and keeps each
    // entry's flag.
    ListPtr copy(SD_namelist_copy(list.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->used, 3);
    EXPECT_EQ((std::vector<std::string>{"a", "c", "d"}), names_of(copy.get()));
    EXPECT_EQ(SD_namelist_flag(copy.get(), "c"), 0);
    EXPECT_EQ(SD_namelist_flag(copy.get(), "a"), 1);

    for (const char* n : {"a", "c", "d"})
        SD_namelist_remove(list.get(), n);
    EXPECT_EQ(SD_namelist_count(list.get()), 0);
    EXPECT_EQ(SD_namelist_is_empty(list.get()), 1);
    // With every entry removed, count is 0 and is_empty is 1 while used is still 4, so emptiness
    // is judged by live entries and not by used.
    EXPECT_EQ(list->used, 4);
    EXPECT_EQ(SD_namelist_first(list.get()), nullptr);

    ListPtr empty(SD_namelist_new());
    EXPECT_EQ(SD_namelist_is_empty(empty.get()), 1);
    ListPtr empty_copy(SD_namelist_copy(empty.get()));
    ASSERT_TRUE(empty_copy);
    // Copying a list that never got slots leaves the copy's slot array null.
    EXPECT_EQ(empty_copy->slots, nullptr);
}

TEST(NameList, UniqueAddAndDuplicates)
{
    ListPtr list = make_list({"x"});
    // add_unique returns null for a name already present and adds nothing, so used stays 1.
    EXPECT_EQ(SD_namelist_add_unique(list.get(), "x"), nullptr);
    EXPECT_EQ(list->used, 1);
    SD_NameEntry* y = SD_namelist_add_unique(list.get(), "y");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(SD_nameentry_flag(y), 1);
    // Plain add allows duplicates; remove takes every copy, remove_entry only one.
    EXPECT_EQ(SD_namelist_add(list.get(), "x"), 1);
    EXPECT_EQ(SD_namelist_count(list.get()), 3);
    // remove_entry matches by entry pointer: the first call takes y and returns 1; the second
    // finds nothing and returns 0.
    EXPECT_EQ(SD_namelist_remove_entry(list.get(), y), 1);
    EXPECT_EQ(SD_namelist_remove_entry(list.get(), y), 0);
    SD_namelist_remove(list.get(), "x");
    EXPECT_EQ(SD_namelist_count(list.get()), 0);
    EXPECT_EQ(SD_namelist_contains(list.get(), "x"), 0);
}

TEST(NameList, RenameAndFlagsActOnMatches)
{
    ListPtr list = make_list({"a", "b", "a"});
    // set_flag returns 1 when a name matched and 0 for "zz"; the flag of a missing name reads as
    // 0.
    EXPECT_EQ(SD_namelist_set_flag(list.get(), "a", 0), 1);
    EXPECT_EQ(SD_namelist_set_flag(list.get(), "zz", 0), 0);
    EXPECT_EQ(SD_namelist_flag(list.get(), "zz"), 0);
    EXPECT_EQ(list->slots[0]->flag, 0);
    EXPECT_EQ(list->slots[2]->flag, 1); // only the first match
    // Unlike set_flag, rename changes every match, so both a entries become c.
    EXPECT_EQ(SD_namelist_rename(list.get(), "a", "c"), 1);
    EXPECT_EQ((std::vector<std::string>{"c", "b", "c"}), names_of(list.get()));
}

// Names go into 30-byte fields: 29 characters fit, 30 or more are refused by
// every setter and leave the list or entry as it was.
TEST(NameList, OverlongNamesAreRefusedEverywhere)
{
    const std::string fits(29, 'n');
    const std::string too_long(30, 'n');
    const std::string far_too_long(4000, 'n');

    // Both the 30-character and the 4000-character names go through every setter in a fresh list,
    // and each setter must refuse them.
    for (const std::string* bad : {&too_long, &far_too_long}) {
        SCOPED_TRACE(bad->size());
        ListPtr list = make_list({"a"});
        EXPECT_EQ(SD_namelist_add(list.get(), bad->c_str()), 0);
        EXPECT_EQ(SD_namelist_add_unique(list.get(), bad->c_str()), nullptr);
        EXPECT_EQ(SD_nameentry_new(bad->c_str()), nullptr);
        EXPECT_EQ(SD_namelist_rename(list.get(), "a", bad->c_str()), 0);
        EXPECT_EQ((std::vector<std::string>{"a"}), names_of(list.get()));

        SD_NameEntry* e = SD_nameentry_new("keep");
        EXPECT_EQ(SD_nameentry_set_name(e, bad->c_str()), 0);
        EXPECT_STREQ(e->name, "keep");
        // buf is the size of a name field; name_copy refuses the name and leaves "old" in place.
        char buf[SD_NAME_SIZE] = "old";
        EXPECT_EQ(SD_name_copy(buf, bad->c_str()), 0);
        EXPECT_STREQ(buf, "old");
        SD_nameentry_free(e);
    }

    ListPtr list = make_list({fits});
    EXPECT_EQ(SD_namelist_contains(list.get(), fits.c_str()), 1);
    // A null name gives an entry with an empty name, and set_name with null also empties the name
    // and returns 1.
    SD_NameEntry* e = SD_nameentry_new(nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "");
    EXPECT_EQ(SD_nameentry_set_name(e, fits.c_str()), 1);
    EXPECT_EQ(std::string(e->name), fits);
    EXPECT_EQ(SD_nameentry_set_name(e, nullptr), 1);
    EXPECT_STREQ(e->name, "");
    SD_nameentry_free(e);
}

TEST(NameList, NullArgumentsAreHarmless)
{
    EXPECT_EQ(SD_namelist_append(nullptr, nullptr), 0);
    EXPECT_EQ(SD_namelist_add(nullptr, "a"), 0);
    EXPECT_EQ(SD_namelist_add_unique(nullptr, "a"), nullptr);
    EXPECT_EQ(SD_namelist_remove(nullptr, "a"), 0);
    EXPECT_EQ(SD_namelist_remove_entry(nullptr, nullptr), 0);
    EXPECT_EQ(SD_namelist_set_flag(nullptr, "a", 1), 0);
    EXPECT_EQ(SD_nameentry_set_name(nullptr, "a"), 0);
    SD_namelist_free(nullptr);
    SD_nameentry_free(nullptr);
    ListPtr list(SD_namelist_new());
    // A real list still refuses a null name from both add and append.
    EXPECT_EQ(SD_namelist_add(list.get(), nullptr), 0);
    EXPECT_EQ(SD_namelist_append(list.get(), nullptr), 0);
}
