// The interface a host application drives the core through, without a
// window: the examples loaded, updated and exported through a handle that
// collects triangles, parameter writes by name, and the handles' misuse.
// The tests share one process, as the calls of one host program do.
#include "installation/host_interface.h"

#include "devices/mapping.h"
#include "export/export_run.h"
#include "installation/sound_link.h"
#include "installation/sound_link_transport.h"
#include "generate/state.h"
#include "model/key.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/unit.h"
#include "tests/runtime/mesh_files.h"
#include "tests/support/assimp_info.h"
#include "tests/support/gl_context.h"
#include "tests/support/paths.h"
#include "tests/support/program_run.h"
#include "tests/support/report_capture.h"
#include "tests/support/udp_listener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Counted by a plain callback that gets only vertex pointers and no user data, so the count lives
// in a global that is reset before each export run.
int g_triangles = 0;
void count_face(const int*, const int*, const int*)
{
    ++g_triangles;
}

class HostInterface : public testing::Test {
protected:
    void SetUp() override
    {
        // Static: one offscreen context is made on the first SetUp and kept for the whole process,
        // while SV_plugin_init runs before every test.
        static sylvo_test::OffscreenGL gl; // the host's GL context
        ASSERT_TRUE(gl.ok());
        ASSERT_EQ(SV_plugin_init(), 1);
    }
    // Triangles of the graph as the export hands them over.
    int exported_triangles()
    {
        SV_PluginExport* e = SV_plugin_export_new();
        EXPECT_NE(e, nullptr);
        // Indexed vertices and full faces are asked for, and count_face is called once per face
        // handed over.
        SV_plugin_export_flags(e, EXPORT_VERTEX, EXPORT_V_INDEX);
        SV_plugin_export_flags(e, EXPORT_FACE, EXPORT_F_FULL);
        SV_plugin_export_callback(e, EXPORT_FACE, ExportCallback(count_face));
        g_triangles = 0;
        EXPECT_EQ(SV_plugin_export_run(e), 1);
        SV_plugin_export_free(e);
        return g_triangles;
    }
    void update(SV_PluginQueue* q, float t)
    {
        // t is placed in the frame's last field, and SV_plugin_update builds the graph for that
        // time.
        SV_PluginFrame f {{0, 0}, 1.0f, t};
        SV_plugin_update(&f, q);
    }
    // The faces `sylvo -obj` writes for the file, as assimp reads them.
    static int obj_faces(const std::string& example)
    {
        const std::string dir = sylvo_test::scratch_dir();
        const std::string path = dir + "/" + example;
        std::filesystem::copy_file(sylvo_test::source_path("examples/" + example), path);
        // Runs the program with -obj on a scratch copy of the example, which writes path + ".obj"
        // next to it for assimp to count.
        const sylvo_test::ProgramRun r = sylvo_test::run_sylvo({"-obj", QString::fromStdString(path)}, false);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        const sylvo_test::AssimpReport seen = sylvo_test::assimp_info(path + ".obj", {"-r"});
        EXPECT_TRUE(seen.ok) << seen.output;
        return seen.faces;
    }
};

TEST_F(HostInterface, ExamplesExportTheFacesTheProgramWrites)
{
    for (const char* example : {"simple.svr", "horn.svr", "hydra.svr", "tree1.svr", "wreath.svr"}) {
        SCOPED_TRACE(example);
        SV_PluginQueue* q = SV_plugin_load(sylvo_test::source_path(std::string("examples/") + example).c_str());
        ASSERT_NE(q, nullptr);
        update(q, 0.7f); // somewhere else first: the update at 0 must rebuild
        update(q, 0.0f);
        const int faces = exported_triangles();
        EXPECT_GT(faces, 0);
        EXPECT_EQ(faces, obj_faces(example));
        SV_plugin_free(q);
    }
}

// Writes reach a parameter only through its node name, its entry name and its key index, and only
// when the call's kind (float, int or range) fits the entry.
TEST_F(HostInterface, ParametersAreWrittenByKindOnly)
{
    SV_PluginQueue* q = SV_plugin_load(sylvo_test::source_path("examples/hydra.svr").c_str());
    ASSERT_NE(q, nullptr);
    SD_Entity* entity = SD_unit_first_entity(SD_unitlist_at(q->queue, 0));
    SD_Struct* tip = SD_scene_find_node(SD_keyseq_key_at(entity->seq, 0)->scene, "tip");
    ASSERT_NE(tip, nullptr);
    const auto access = [tip](const char* name) { return SD_mapping_find_access(tip->mapping, name); };
    EXPECT_EQ(SV_plugin_set_float(q, "tip", "Transform:  TrX", 0, 2.5f), 1);
    EXPECT_EQ(SD_access_fvalue_addr(tip, access("Transform:  TrX"))->value, 2.5f);
    EXPECT_EQ(SV_plugin_set_int(q, "tip", "Primitiv:   Points", 0, 7), 1);
    EXPECT_EQ(SD_access_ivalue_addr(tip, access("Primitiv:   Points"))->value, 7);
    EXPECT_EQ(SV_plugin_set_range(q, "tip", "Primitiv:   Displace", 0, 0.125f, 0.75f), 1);
    const Range* r = SD_access_range_addr(tip, access("Primitiv:   Displace"));
    EXPECT_EQ(r->begin, 0.125f);
    EXPECT_EQ(r->end, 0.75f);
    // An entry of another kind, and every missing step, refuse.
    struct Refused {
        SV_PluginQueue* handle;
        const char *node, *param;
        int key;
    };
    const Refused refused[] = {
        {q, "tip", "Primitiv:   Points", 0}, // an int-only entry takes no float
        {q, "tip", "Primitiv:   Displace", 0},
        {q, "tip", "No Such Parameter", 0},
        {q, "nobody", "Transform:  TrX", 0},
        {q, "tip", "Transform:  TrX", 99},
        {q, nullptr, "Transform:  TrX", 0},
        {q, "tip", nullptr, 0},
        {nullptr, "tip", "Transform:  TrX", 0},
    };
    for (const Refused& c : refused)
        EXPECT_EQ(SV_plugin_set_float(c.handle, c.node, c.param, c.key, 9.0f), 0) << (c.param ? c.param : "null");
    EXPECT_EQ(SD_access_ivalue_addr(tip, access("Primitiv:   Points"))->value, 7);
    EXPECT_EQ(SV_plugin_set_int(q, "tip", "Transform:  TrX", 0, 3), 0);
    EXPECT_EQ(SV_plugin_set_range(q, "tip", "Transform:  TrX", 0, 0, 1), 0);
    // Frames of the queue and of each unit's sequence.
    SV_plugin_set_frames(q, 40);
    EXPECT_EQ(SV_plugin_frames(q), 40);
    EXPECT_EQ(entity->seq->frames.value, 40);
    EXPECT_EQ(SV_plugin_frames(nullptr), 1);
    SV_plugin_free(q);
}

TEST_F(HostInterface, AnEmptyQueueAtTimeZeroRunsOneFrame)
{
    // A queue wrapping a fresh, empty unit list: time 0 passes quietly, while 0.5 reports that no
    // unit could be set.
    SV_PluginQueue empty {SD_unitlist_alloc()};
    ASSERT_NE(empty.queue, nullptr);
    sylvo_test::ReportCapture capture;
    update(&empty, 0.0f);
    EXPECT_EQ(capture.err(), "") << "time 0: an ordinary frame";
    update(&empty, 0.5f);
    EXPECT_EQ(capture.err(), "error setting unit !!!\n");
    SV_plugin_update(nullptr, &empty);
    SV_plugin_update(nullptr, nullptr);
    // The update left the core showing this list, so the pointer is cleared before the list is
    // freed.
    SD_global->queue = nullptr;
    SD_unitlist_free(empty.queue);
    EXPECT_EQ(SV_plugin_load(nullptr), nullptr);
    EXPECT_EQ(SV_plugin_load("/no/such/file.svr"), nullptr);
    SV_plugin_free(nullptr);
}

TEST_F(HostInterface, TwoActiveUnitsBothReachTheGraph)
{
    SV_PluginQueue* q = SV_plugin_load(sylvo_test::source_path("examples/hydra.svr").c_str());
    ASSERT_NE(q, nullptr);
    update(q, 0.0f);
    const int one = exported_triangles();
    ASSERT_GT(one, 0);
    // A copy of the first unit makes two active units at time 0, and both add their triangles to
    // the graph.
    SD_unitlist_add_unit(q->queue, SD_unit_copy(SD_unitlist_at(q->queue, 0)));
    update(q, 0.0f);
    EXPECT_EQ(exported_triangles(), 2 * one);
    // A unit that is not Active, or whose span misses the time, adds nothing.
    SD_Unit* second = SD_unitlist_at(q->queue, 1);
    second->flags &= static_cast<uint16_t>(~SD_UNIT_ACTIVE);
    update(q, 0.0f);
    EXPECT_EQ(exported_triangles(), one);
    second->flags |= SD_UNIT_ACTIVE;
    // The unit is active again, but its start of 0.5 lies after the time 0.25.
    second->start = 0.5f;
    update(q, 0.25f);
    EXPECT_EQ(exported_triangles(), one);
    SV_plugin_free(q);
}

TEST_F(HostInterface, FreeingTheShownQueueLeavesNothingBehind)
{
    SV_PluginQueue* a = SV_plugin_load(sylvo_test::source_path("examples/horn.svr").c_str());
    SV_PluginQueue* b = SV_plugin_load(sylvo_test::source_path("examples/hydra.svr").c_str());
    ASSERT_TRUE(a && b);
    update(a, 0.0f);
    ASSERT_GT(exported_triangles(), 0);
    // Freeing the queue the core was showing leaves SD_global->queue set until SV_plugin_clear;
    // after the last free and clear, the export finds no triangles.
    SV_plugin_free(a); // the core was showing it
    EXPECT_NE(SD_global->queue, nullptr);
    SV_plugin_clear();
    update(b, 0.3f);
    EXPECT_GT(exported_triangles(), 0);
    SV_plugin_free(b);
    SV_plugin_clear();
    EXPECT_EQ(exported_triangles(), 0);
}

TEST_F(HostInterface, TheSoundLinkKeepsANodesIdAcrossUpdates)
{
    // The link stepped after each update of the core, as a host runs it,
    // to a peer on the loopback interface.
    struct LinkBack {
        // Clears the link when the test ends, even after a failed ASSERT.
        ~LinkBack() { SD_link_clear(); }
    } link_back;
    sylvo_test::UdpListener peer;
    ASSERT_TRUE(peer.ok());
    const std::string dir = sylvo_test::scratch_dir();
    // Floats ranged 1 to 253, sent as binary UDP to the listener's port on loopback.
    const std::string config = sylvo_test::write_file(
        dir, "link.config", "FLOAT_RANGE 1 253\nUDP \"127.0.0.1\" " + std::to_string(peer.port()) + " BINARY\n");
    SD_link_reset();
    ASSERT_EQ(SD_net_configure(config.c_str()), 1);
    ASSERT_EQ(SD_link_transport_open(), 1);
    SV_PluginQueue* q = SV_plugin_load(sylvo_test::source_path("examples/hydra.svr").c_str());
    ASSERT_NE(q, nullptr);
    SD_Entity* entity = SD_unit_first_entity(SD_unitlist_at(q->queue, 0));
    // The tip node gets gene id 100 in every key, so it keeps the same identity across keys.
    for (int k = 0; k < SD_keyseq_key_count(entity->seq); ++k)
        SD_scene_find_node(SD_keyseq_key_at(entity->seq, k)->scene, "tip")->gene_id = 100;
    // Per frame: the kinds of the messages that arrived, and the link ids they name.
    const struct {
        float t;
        std::vector<int> kinds; // 2 INSERT, 3 DELETE, 4 DYNAMIC
    } frames[] = {{0.0f, {2, 4}}, {0.0f, {4}}, {0.25f, {4}}, {0.5f, {4}}, {0.5f, {4}}};
    int pid = -1;
    for (const auto& f : frames) {
        SCOPED_TRACE(f.t);
        update(q, f.t);
        SD_link_step(SD_global->model);
        std::vector<int> kinds;
        for (const std::string& m : peer.receive()) {
            ASSERT_GE(m.size(), 3u);
            // Byte 1 holds the message kind and byte 2 the link id. The first message sets pid,
            // and every later message must carry the same id.
            kinds.push_back(static_cast<unsigned char>(m[1]));
            if (pid < 0)
                pid = static_cast<unsigned char>(m[2]);
            EXPECT_EQ(static_cast<unsigned char>(m[2]), pid) << "the node keeps its link id";
        }
        EXPECT_EQ(kinds, f.kinds);
    }
    SV_plugin_free(q);
}

TEST_F(HostInterface, ExportOptions)
{
    SV_PluginExport* e = SV_plugin_export_new();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->factor, 1.0f);
    EXPECT_EQ(SV_plugin_export_set(e, SV_EXPORT_OPTION_INT, 5), 1);
    EXPECT_EQ(e->value, 5);
    const float half = 0.5f;
    int32_t bits = 0;
    // The float option takes the float's bit pattern inside an int32, copied with memcpy.
    std::memcpy(&bits, &half, sizeof bits);
    EXPECT_EQ(SV_plugin_export_set(e, SV_EXPORT_OPTION_FLOAT, bits), 1);
    EXPECT_EQ(e->factor, 0.5f);
    EXPECT_EQ(SV_plugin_export_set(e, SV_EXPORT_OPTION_REAL, bits), 1);
    // Option 3 and a null export are refused with 0.
    EXPECT_EQ(SV_plugin_export_set(e, 3, 1), 0);
    EXPECT_EQ(SV_plugin_export_set(nullptr, SV_EXPORT_OPTION_INT, 1), 0);
    SV_plugin_export_free(e);
    SV_plugin_export_free(nullptr);
    EXPECT_EQ(SV_plugin_export_run(nullptr), 0);
}

} // namespace
