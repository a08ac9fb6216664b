// Worlds and universes: their slots, copies, and the directory trees they
// are saved as and restored from.
#include "installation/controller.h"
#include "installation/world.h"

#include "fuzz/world_files_harness.h"
#include "tests/installation/controller_fixture.h"
#include "tests/support/fuzz_corpus.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <sys/stat.h>

namespace {

using figure_test::ControllerTest;
using figure_test::named;
using sylvo_test::ReportCapture;

// Each test works on one figure made in SetUp and runs with the fixture's dir as the current
// directory, so relative paths such as "w.world" and mkdir("u") land where files_under and
// read_text look.
class WorldTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        figure = named(FIG_tsf_new, "skel_root");
    }
    void TearDown() override
    {
        // world_create makes the default world on its first call, so without resetting the
        // defaults here a later test would start with one already made.
        universe_default_reset();
        world_default_reset();
        ControllerTest::TearDown();
    }
    FIG_SubWorld* named_subworld(const char* name)
    {
        // A new subworld is nameless and world_subworld_set would name it after its index
        // ("subworld-7"); the file tests need the given name because names become directory and
        // file names.
        FIG_SubWorld* s = subworld_create(figure);
        s->name = name;
        return s;
    }
    // A controller of its own, stored in s.
    FIG_Controller* controller_in(FIG_SubWorld* s, const char* name, int id, float decay)
    {
        FIG_Controller* c = controller_new();
        c->name = name;
        c->id = id;
        c->decay = decay;
        // Derived from the id, so id 321 gives note 21 and id 300 gives 0.
        c->midi_note = id % 100;
        controller_add(s, c);
        return c;
    }
    // Every regular file under the directory, relative to it.
    std::set<std::string> files_under(const std::string& root)
    {
        std::set<std::string> out;
        // Paths are relative to dir, not root, so each keeps the root prefix ("u/w/w.world"); the
        // set makes the comparison independent of walk order, and directories are skipped.
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/" + root))
            if (e.is_regular_file())
                out.insert(std::filesystem::relative(e.path(), dir).string());
        return out;
    }
};

TEST_F(WorldTest, SlotsNamesAndNeighbours)
{
    // A null figure makes neither a world nor the default; the first real world also creates the
    // default, a separate object.
    EXPECT_EQ(world_create(nullptr), nullptr);
    EXPECT_EQ(world_default(), nullptr);
    FIG_World* world = world_create(figure);
    ASSERT_NE(world, nullptr);
    EXPECT_NE(world_default(), nullptr);
    EXPECT_NE(world_default(), world);

    // Outside 0..9 nothing is stored and the subworld stays nameless.
    FIG_SubWorld* loose = subworld_create(figure);
    // Valid slots are 0 to 9; 10 and -1 store nothing, set no world and give no name, so slot 0 is
    // still free.
    for (int index : {10, -1}) {
        world_subworld_set(world, loose, index);
        EXPECT_EQ(loose->world, nullptr);
        EXPECT_TRUE(loose->name.empty());
    }
    EXPECT_EQ(world_free_slot(world), 0);

    // A nameless subworld is named after the index it has when stored.
    loose->index = 7;
    // The name comes from the index held before the call, 7; only then is the index set to the
    // slot, 4.
    world_subworld_set(world, loose, 4);
    EXPECT_EQ(loose->name, "subworld-7");
    EXPECT_EQ(loose->index, 4);
    EXPECT_EQ(loose->world, world);
    EXPECT_EQ(world_next_subworld_of(world, loose), loose); // alone

    FIG_SubWorld* a = named_subworld("a");
    a->index = 1;
    world_subworld_add(world, a);
    FIG_SubWorld* b = named_subworld("b");
    // Now b holds slot 0 (the lowest free one), a slot 1 and subworld-7 slot 4, with 5 to 9 empty.
    EXPECT_EQ(world_subworld_add_free_slot(world, b), 0);
    EXPECT_EQ(world_subworld_find(world, "b"), b);
    EXPECT_EQ(world_subworld_find(world, "subworld-7"), loose);
    EXPECT_EQ(world_subworld_find(world, "c"), nullptr);
    // From slot 4 the search passes empty slots 5 to 9 and wraps to 0; stepping back from 0 wraps
    // to 4, and back from 4 finds 1.
    EXPECT_EQ(world_next_subworld_of(world, loose), b); // wraps past 9
    EXPECT_EQ(world_prev_subworld_of(world, b), loose);
    EXPECT_EQ(world_prev_subworld_of(world, loose), a);
    std::string order;
    // world_next_subworld takes no position, so the walk's place is kept between calls; slots go
    // upward and empty ones are skipped.
    for (FIG_SubWorld* s = world_first_subworld(world); s; s = world_next_subworld(world))
        order += s->name + " ";
    EXPECT_EQ(order, "b a subworld-7 ");

    // Moving a subworld empties its old slot; a slot taken by another frees it.
    world_subworld_set(world, a, 9);
    EXPECT_EQ(world_subworld(world, 1), nullptr);
    // b's old slot 0 is emptied too, and a is not used again after being displaced.
    world_subworld_set(world, b, 9); // frees a
    EXPECT_EQ(world_subworld(world, 9), b);
    EXPECT_EQ(world_subworld(world, 0), nullptr);
    world_subworld_remove(world, loose);
    EXPECT_EQ(world_subworld(world, 4), nullptr);

    // A subworld taken into another world leaves the first.
    FIG_World* other = world_create(figure);
    // Storing b in another world clears slot 9 of the first and repoints b->world.
    world_subworld_set(other, b, 2);
    EXPECT_EQ(world_subworld(world, 9), nullptr);
    EXPECT_EQ(b->world, other);
    world_free(other);
    world_free(world);
}

TEST_F(WorldTest, CopiesTakeEveryFieldAndReownTheirSubworlds)
{
    FIG_Universe* universe = universe_create(figure);
    universe_first_word_set(universe, 4);
    universe_index_word_set(universe, 5);
    FIG_World* world = world_create(figure);
    world->name = "w";
    universe_world_set(universe, world, 6);
    FIG_SubWorld* s = named_subworld("s");
    controller_in(s, "c", 300, 0.5f);
    world_subworld_set(world, s, 2);

    // The copy is deep: world, subworld and controller are new objects whose universe, world and
    // subworld pointers name the copies, while the two words, names and decay carry over.
    FIG_Universe* copy = universe_copy(universe);
    EXPECT_EQ(universe_first_word(copy), 4);
    EXPECT_EQ(universe_index_word(copy), 5);
    FIG_World* w = universe_world(copy, 6);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w, world);
    EXPECT_EQ(w->name, "w");
    EXPECT_EQ(w->universe, copy);
    FIG_SubWorld* sc = world_subworld(w, 2);
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->world, w);
    EXPECT_EQ(sc->name, "s");
    FIG_Controller* c = subworld_controller(sc, 300);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->subworld, sc);
    EXPECT_FLOAT_EQ(c->decay, 0.5f);
    // The source keeps a controller of its own.
    EXPECT_NE(subworld_controller(s, 300), c);
    EXPECT_EQ(subworld_controller(s, 300)->subworld, s);
    EXPECT_EQ(world->universe, universe);

    EXPECT_EQ(universe_world_find(copy, "w"), w);
    // Only slot 6 is taken in the copy, so the lowest free slot is 0.
    EXPECT_EQ(universe_free_slot(copy), 0);
    universe_free(copy);
    universe_free(universe);
    EXPECT_EQ(universe_create(nullptr), nullptr);
}

TEST_F(WorldTest, RestoredSubworldsTakeTheirSlotsAndTheNamesOfTheirLines)
{
    // A .world file lists one subworld name per line; each name is read from name/name.subworld
    // beside it and stored in the slot of its line, 0 for a and 1 for b.
    file("w.world", "a\nb\n");
    ASSERT_EQ(mkdir("a", 0700), 0);
    ASSERT_EQ(mkdir("b", 0700), 0);
    file("a/a.subworld", "");
    file("b/b.subworld", "");
    FIG_World* world = world_create(figure);
    ReportCapture report;
    EXPECT_EQ(world_read_file("w.world", world), 1);
    EXPECT_EQ(report.out(), "RESTORING SUBWORLDS a\nRESTORING SUBWORLDS b\n");
    for (int i : {0, 1}) {
        FIG_SubWorld* s = world_subworld(world, i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name, i == 0 ? "a" : "b");
        EXPECT_EQ(s->index, i);
        EXPECT_EQ(s->world, world);
    }
    EXPECT_EQ(world_subworld(world, 2), nullptr);
    world_free(world);
}

TEST_F(WorldTest, ADefaultWorldSubworldIsCopiedWithItsControllers)
{
    FIG_World* world = world_create(figure);
    FIG_SubWorld* shared = named_subworld("shared");
    controller_in(shared, "kept", 300, 0.25f);
    // The default world's slot 5 holds "shared", so a world file naming it copies that subworld
    // with its controllers, and the copy takes slot 5 rather than slot 0 from its line.
    world_subworld_set(world_default(), shared, 5);

    file("w.world", "shared\n");
    ASSERT_EQ(mkdir("shared", 0700), 0);
    file("shared/shared.subworld", "kept\n");
    file("shared/kept.ctrl", "name\tkept\nid\t300\nthreshold\t0.5\n");
    ReportCapture report;
    EXPECT_EQ(world_read_file("w.world", world), 1);
    FIG_SubWorld* s = world_subworld(world, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s, shared);
    EXPECT_EQ(s->name, "shared");
    FIG_Controller* c = subworld_controller(s, 300);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->decay, 0.25f);    // from the default's controller
    EXPECT_FLOAT_EQ(c->threshold, 0.5f); // from its file
    EXPECT_EQ(c->subworld, s);
    EXPECT_NE(report.err().find("FOUND kept\n"), std::string::npos);
    // The default world keeps its own subworld; only the copy was changed.
    EXPECT_EQ(world_subworld(world_default(), 5), shared);

    // Read again, the subworld is found by name and its controller re-read.
    file("shared/kept.ctrl", "name\tkept\nid\t300\nthreshold\t0.75\n");
    // The world now already holds a subworld named shared, so that object is reused in place and
    // only its controller file is applied again.
    EXPECT_EQ(world_read_file("w.world", world), 1);
    EXPECT_EQ(world_subworld(world, 5), s);
    EXPECT_FLOAT_EQ(subworld_controller(s, 300)->threshold, 0.75f);
    EXPECT_NE(report.err().find("FOUND shared\n"), std::string::npos);
    world_free(world);
}

TEST_F(WorldTest, AUniverseSavesAsATreeAndRestoresItsControllers)
{
    FIG_Universe* universe = universe_create(figure);
    FIG_World* world = world_create(figure);
    world->name = "w";
    universe_world_set(universe, world, 0);
    FIG_SubWorld* s = named_subworld("s");
    FIG_Controller* c = controller_in(s, "c", 321, 0.125f);
    c->threshold = 0.25f;
    // Every field compared after the read is set here; midi_note comes from controller_in as 321 %
    // 100 = 21.
    c->type = 0x181;
    c->midi_channel = 3;
    c->min = -2;
    c->max = 4;
    world_subworld_set(world, s, 0);

    ASSERT_EQ(mkdir("u", 0700), 0);
    // Below the universe file's directory each world gets a directory named after it, each
    // subworld one inside that, and each controller a name.ctrl beside its subworld file.
    ASSERT_EQ(universe_write_file("u/u.universe", universe), 1);
    const std::set<std::string> want = {"u/u.universe", "u/w/w.world", "u/w/s/s.subworld", "u/w/s/c.ctrl"};
    EXPECT_EQ(files_under("u"), want);
    // A subworld file lists its controllers' names, one per line.
    EXPECT_EQ(figure_test::read_text(dir + "/u/w/s/s.subworld"), "c\n");

    FIG_Universe* back = universe_create(figure);
    {
        ReportCapture report;
        ASSERT_EQ(universe_read_file("u/u.universe", back), 1);
        // Each world is announced before the subworlds it restores.
        EXPECT_EQ(report.out(), "RESTORING WORLDS w\nRESTORING SUBWORLDS s\n");
    }
    FIG_World* w = universe_world(back, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->name, "w");
    FIG_SubWorld* sb = world_subworld(w, 0);
    ASSERT_NE(sb, nullptr);
    const FIG_Controller* r = subworld_controller(sb, 321);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->name, "c");
    EXPECT_FLOAT_EQ(r->decay, c->decay);
    EXPECT_FLOAT_EQ(r->threshold, c->threshold);
    EXPECT_FLOAT_EQ(r->min, c->min);
    EXPECT_FLOAT_EQ(r->max, c->max);
    EXPECT_EQ(r->type, c->type);
    EXPECT_EQ(r->midi_channel, c->midi_channel);
    EXPECT_EQ(r->midi_note, c->midi_note);
    EXPECT_EQ(r->subworld, sb);
    universe_free(back);
    universe_free(universe);
}

TEST_F(WorldTest, WorldAndSubworldNamesSurviveARoundTrip)
{
    // A universe of two worlds, read back and written again under another
    // directory: the same tree with the same names.
    FIG_Universe* universe = universe_create(figure);
    const struct {
        const char* world;
        const char* subworlds[2];
    } tree[] = {{"forest", {"clearing", "canopy"}}, {"river", {"ford", nullptr}}};
    for (int w = 0; w < 2; ++w) {
        FIG_World* world = world_create(figure);
        world->name = tree[w].world;
        universe_world_set(universe, world, w);
        for (int k = 0; k < 2; ++k)
            if (tree[w].subworlds[k])
                world_subworld_set(world, named_subworld(tree[w].subworlds[k]), k);
    }
    controller_in(world_subworld(universe_world(universe, 0), 1), "c", 321, 0.5f);
    ASSERT_EQ(mkdir("u", 0700), 0);
    ASSERT_EQ(universe_write_file("u/u.universe", universe), 1);
    FIG_Universe* back = universe_create(figure);
    {
        ReportCapture quiet;
        ASSERT_EQ(universe_read_file("u/u.universe", back), 1);
    }
    for (int w = 0; w < 2; ++w) {
        const FIG_World* world = universe_world(back, w);
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(world->name, tree[w].world);
        for (int k = 0; k < 2; ++k) {
            const FIG_SubWorld* sub = world_subworld(world, k);
            // River's slot 1 is empty, so a missing subworld and a null expected name both compare
            // as "(none)" instead of dereferencing null.
            EXPECT_EQ(sub ? sub->name : "(none)", tree[w].subworlds[k] ? tree[w].subworlds[k] : "(none)");
        }
    }
    ASSERT_EQ(mkdir("again", 0700), 0);
    // Writing the restored universe must give the first tree again, including the controller file
    // under canopy, the only subworld given one.
    ASSERT_EQ(universe_write_file("again/u.universe", back), 1);
    const std::set<std::string> want = {"again/u.universe",           "again/forest/forest.world",
                                        "again/forest/clearing/clearing.subworld",
                                        "again/forest/canopy/canopy.subworld", "again/forest/canopy/c.ctrl",
                                        "again/river/river.world",     "again/river/ford/ford.subworld"};
    EXPECT_EQ(files_under("again"), want);
    // The universe file lists world names in slot order.
    EXPECT_EQ(figure_test::read_text(dir + "/again/u.universe"), "forest\nriver\n");
    universe_free(back);
    universe_free(universe);
}

TEST_F(WorldTest, AWorldPathWithoutADirectoryWritesHere)
{
    FIG_World* world = world_create(figure);
    FIG_SubWorld* s = named_subworld("s");
    controller_in(s, "c", 300, 0.5f);
    world_subworld_set(world, s, 3);
    // FIG_path_directory("w.world") is empty, so the subworld directory s is made in the current
    // directory, dir.
    ASSERT_EQ(world_write_file("w.world", world), 1);
    const std::set<std::string> want = {"s/s.subworld", "s/c.ctrl"};
    EXPECT_EQ(files_under("s"), want);
    EXPECT_EQ(figure_test::read_text(dir + "/w.world"), "s\n");
    // Writing again over the existing directories works the same.
    EXPECT_EQ(world_write_file("w.world", world), 1);
    world_free(world);
}

TEST_F(WorldTest, NamesThatWouldLeaveTheTreeAreRefused)
{
    ASSERT_EQ(mkdir("in", 0700), 0);
    // Inside in, an escaping name would write into dir or above it, where the closing files_under
    // and stat checks look.
    ASSERT_EQ(chdir("in"), 0);
    FIG_World* world = world_create(figure);
    // Read: the line fails like a file that does not open, and no later
    // line reads its files.
    ASSERT_EQ(mkdir("ok", 0700), 0);
    // file() paths are relative to the fixture's dir, not the current directory, hence the in/
    // prefix after the chdir.
    file("in/ok/ok.subworld", "");
    // Each name starts with a dot or holds a slash and is refused; as the first line it also stops
    // "ok" on the second line from being read, so slot 0 stays empty.
    for (const char* bad : {"..", "../up", ".hidden", "a/b"}) {
        file("in/w.world", std::string(bad) + "\nok\n");
        ReportCapture report;
        EXPECT_EQ(world_read_file("w.world", world), 0) << bad;
        EXPECT_EQ(world_subworld(world, 0), nullptr) << bad;
        EXPECT_NE(report.err().find("can't use subworld name"), std::string::npos) << bad;
    }

    // Write: the subworld is left out, the others are written.
    for (const char* bad : {"../up", ".", "..", "x/../../up"}) {
        FIG_SubWorld* s = named_subworld(bad);
        controller_in(s, "c", 300, 0.5f);
        // Each round replaces the subworlds in slots 1 and 2, so w.world lists only fine, and the
        // write returns 0 because one was left out.
        world_subworld_set(world, s, 1);
        world_subworld_set(world, named_subworld("fine"), 2);
        ReportCapture report;
        EXPECT_EQ(world_write_file("w.world", world), 0) << bad;
        EXPECT_EQ(figure_test::read_text(dir + "/in/w.world"), "fine\n") << bad;
    }
    // A controller with such a name is left out of its subworld file.
    FIG_SubWorld* s = named_subworld("fine");
    controller_in(s, "../up", 300, 0.5f);
    controller_in(s, "good", 301, 0.5f);
    // Slot 2 now holds this subworld; its "../up" controller is skipped and "good" written, still
    // making the write return 0.
    world_subworld_set(world, s, 2);
    {
        ReportCapture report;
        EXPECT_EQ(world_write_file("w.world", world), 0);
        EXPECT_NE(report.err().find("can't use controller name '../up'"), std::string::npos);
    }
    EXPECT_EQ(figure_test::read_text(dir + "/in/fine/fine.subworld"), "good\n");
    // The same name in a subworld file fails its read.
    file("in/fine/fine.subworld", "../up\ngood\n");
    FIG_SubWorld* read = subworld_create(figure);
    {
        ReportCapture report;
        // The refused first line fails the read, so "good" on the next line is never added.
        EXPECT_EQ(subworld_read_file("fine/fine.subworld", read), 0);
    }
    EXPECT_EQ(controller_find_by_name(read, "good"), nullptr);
    subworld_free(read);
    world_free(world);

    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Only names that passed made files: no c.ctrl for the refused subworlds and nothing for the
    // "../up" controller.
    const std::set<std::string> want = {"in/w.world", "in/ok/ok.subworld", "in/fine/fine.subworld",
                                        "in/fine/good.ctrl"};
    EXPECT_EQ(files_under("."), want);
    struct stat st;
    EXPECT_NE(stat((dir + "/../up").c_str(), &st), 0);
}

TEST_F(WorldTest, AFailedReadKeepsWhatCameBeforeAndReadsNoMore)
{
    FIG_World* world = world_create(figure);
    {
        ReportCapture report;
        EXPECT_EQ(world_read_file("missing.world", world), 0);
        // A missing file prints "Unable to open" on stdout and returns 0; the universe read fails
        // the same way with a null universe.
        EXPECT_EQ(universe_read_file("missing.universe", nullptr), 0);
        EXPECT_EQ(report.out(), "Unable to open world missing.world\nUnable to open universe missing.universe\n");
    }
    file("w.world", "a\ngone\nb\n");
    for (const char* name : {"a", "b"}) {
        ASSERT_EQ(mkdir(name, 0700), 0);
        file(std::string(name) + "/" + name + ".subworld", "");
    }
    ReportCapture report;
    // Line "gone" has no files, so the read returns 0: a, read before it, stays in slot 0, while b
    // is still announced but nothing is stored for it, leaving slots 1 and 2 empty.
    EXPECT_EQ(world_read_file("w.world", world), 0);
    EXPECT_NE(report.out().find("Unable to open subworld gone/gone.subworld\n"), std::string::npos);
    EXPECT_NE(report.out().find("RESTORING SUBWORLDS b\n"), std::string::npos);
    EXPECT_NE(world_subworld(world, 0), nullptr);
    EXPECT_EQ(world_subworld(world, 1), nullptr);
    EXPECT_EQ(world_subworld(world, 2), nullptr);

    // A controller whose file is missing fails the subworld and stops the
    // files after it; controllers before it are kept.
    ASSERT_EQ(mkdir("s", 0700), 0);
    file("s/s.subworld", "one\nmissing\ntwo\n");
    file("s/one.ctrl", "name\tone\nid\t301\n");
    file("s/two.ctrl", "name\ttwo\nid\t302\n");
    FIG_SubWorld* s = subworld_create(figure);
    // One (id 301) is kept, two (302) is never read, and the missing name leaves no controller
    // with id 0.
    EXPECT_EQ(subworld_read_file("s/s.subworld", s), 0);
    EXPECT_NE(subworld_controller(s, 301), nullptr);
    EXPECT_EQ(subworld_controller(s, 302), nullptr);
    EXPECT_EQ(subworld_controller(s, 0), nullptr);
    // report was made before the world read, so its stderr also holds this subworld read's
    // message.
    EXPECT_NE(report.err().find("CTRL s/missing.ctrl NOT FOUND\n"), std::string::npos);
    subworld_free(s);
    world_free(world);
}

TEST_F(WorldTest, DirectoriesAreMadeWithoutAShell)
{
    file("plain", "x");
    const struct {
        const char* path;
        int result;
    } cases[] = {{"made", 1}, {"made", 1}, {"made/deeper", 1}, {"plain", 0}, {"none/deeper", 0}, {"$(touch x)", 1}};
    for (const auto& c : cases) {
        ReportCapture report;
        EXPECT_EQ(SD_system_mkdir(c.path), c.result) << c.path;
        EXPECT_EQ(report.err().empty(), c.result == 1) << c.path;
    }
    struct stat st;
    EXPECT_EQ(stat("$(touch x)", &st), 0);
    // A directory with that literal name exists and no file x appeared, so the name was never run
    // as a command.
    EXPECT_NE(stat("x", &st), 0);
    // The directory part keeps its trailing slash and is empty for a bare file name.
    EXPECT_EQ(FIG_path_directory("u/w/w.world"), "u/w/");
    EXPECT_EQ(FIG_path_directory("w.world"), "");
}

TEST_F(WorldTest, TheKeptFuzzCorpusRestoresCleanly)
{
    // The result must be above zero, so a run that replays nothing fails.
    EXPECT_GT(sylvo_test::replay_corpus_quietly("world_files", world_files_fuzz_one), 0);
}

} // namespace
