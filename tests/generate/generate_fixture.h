#pragma once
// Generation needs a Qt application (the view object is a widget's), the node records, the start-up tables, the state record
// and the start object (made once per process, as the program does). A test
// builds a small scene in code, makes it current and either rebuilds single
// nodes below a parent of its own or runs whole frames below RootBase.
#include "devices/bit_set.h"
#include "devices/node_records.h"
#include "generate/frame_steps.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "model/camera_record.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/primitive.h"
#include "model/start_tables.h"
#include "runtime/class_build.h"
#include "runtime/formula.h"
#include "runtime/gfx.h"
#include "runtime/point_list.h"
#include "runtime/scene_registry.h"
#include "tests/generate/state_settings.h"
#include "tests/support/gl_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sylvo_test {

inline void generate_start()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The program's Qt application and a current GL context, for the view
    // object and the frames that draw.
    static OffscreenGL gl;
    SD_node_records_install();
    SD_tables_create();
    SD_state_create();
    SD_init(1);
}

// A plain heap object that single rebuilds put their objects below.
inline int TestParent(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, value, parent, "Base|TestParent", TestParent, 0, nullptr);
    return 0;
}

// The objects of a subtree as text, one line each: indentation by depth,
// class path, iteration value of node objects ("-" for others), flag word,
// and the placement matrix with 5 decimals. The internals of shape objects
// (kind Primitive) are the runtime's and are left out.
inline void graph_dump_into(std::string& out, cro_object* obj, int depth)
{
    char line[512];
    const SD_NodeObject* n = SD_node_object(obj);
    std::string value = n ? std::to_string(n->value) : "-";
    std::snprintf(line, sizeof line, "%*s%s v%s f%x m", depth * 2, "", obj->path ? obj->path : "?", value.c_str(),
                  static_cast<unsigned>(obj->user));
    out += line;
    for (float f : obj->matrix) {
        double v = std::round(static_cast<double>(f) * 1e5) / 1e5;
        if (v == 0)
            v = 0; // no "-0"
        std::snprintf(line, sizeof line, " %g", v);
        out += line;
    }
    out += "\n";
    if (obj->kind & CRO_KIND_PRIMITIVE)
        return;
    for (int i = 0; i < obj->child_count; ++i)
        if (cro_object* c = obj->children[i].child)
            graph_dump_into(out, c, depth + 1);
}

inline std::string graph_dump(cro_object* obj)
{
    std::string out;
    graph_dump_into(out, obj, 0);
    return out;
}

// The children of obj (below RootBase: the graph) as one dump.
inline std::string children_dump(cro_object* obj)
{
    std::string out;
    for (int i = 0; i < obj->child_count; ++i)
        if (cro_object* c = obj->children[i].child)
            graph_dump_into(out, c, 0);
    return out;
}

class GenerateTest : public testing::Test {
protected:
    void SetUp() override
    {
        generate_start();
        settings = std::make_unique<StateSettings>();
        scene = SD_scene_new();
        ASSERT_NE(scene, nullptr);
        root = SD_scene_add_root(scene);
        ASSERT_NE(root, nullptr);
        SD_set_scene(scene);
        SF_scene_time = 0;
        parent = cro_object_create(TestParent);
    }

    void TearDown() override
    {
        RegistryClear(parent);
        cro_destroy(parent);
        SD_set_scene(nullptr);
        SD_mark_changed();
        SD_frame_run();
        SD_scene_free(scene);
        settings.reset();
    }

    SD_Struct* add(const char* name, const char* type = "Simple")
    {
        SD_Struct* n = SD_scene_create_node(scene, type, name);
        EXPECT_NE(n, nullptr) << name;
        return n;
    }

    static void set_primitive(SD_Struct* n, const char* kind) { ASSERT_EQ(SD_primitive_set_type(n->primitive, kind), 1); }

    static void translate(SD_Struct* n, float x, float y, float z)
    {
        n->transform->translate.x.value = x;
        n->transform->translate.y.value = y;
        n->transform->translate.z.value = z;
        SD_transform_update(n->transform);
    }

    static void scale(SD_Struct* n, float x, float y, float z)
    {
        n->transform->scale.x.value = x;
        n->transform->scale.y.value = y;
        n->transform->scale.z.value = z;
        SD_transform_update(n->transform);
    }

    // A curve parameter's points become the (x, y) pairs.
    static void set_curve(SD_FlatCurve& c, const std::vector<std::pair<float, float>>& points)
    {
        Points_free(c.points);
        c.points = Points_new();
        for (auto [x, y] : points) {
            const float p[3] = {x, y, 0};
            Points_append(c.points, p);
        }
    }

    // Builds node below the test parent as the rebuild of a parent would.
    int rebuild(SD_Struct* n, int value = 1) { return SD::Rebuild(parent, n, n->reference, value, -1); }

    // The objects below the test parent.
    std::string dump() { return children_dump(parent); }

    // Rebuilds the current model as a frame does.
    static void frame()
    {
        SD_mark_changed();
        SD_frame_run();
    }

    static cro_object* rootBase() { return SD_global->rootBase; }

    // The whole graph below RootBase.
    static std::string graph_dump_all() { return children_dump(SD_global->rootBase); }

    std::unique_ptr<StateSettings> settings;
    SD_Scene* scene = nullptr;
    SD_Struct* root = nullptr;
    cro_object* parent = nullptr;
};

} // namespace sylvo_test
