// Requests past a hard limit are refused for their node, with one message
// that names the node and the limit, and the rest of the model builds:
// distributor counts past the children an object holds, children past that
// count below one object, shapes past the scene's triangle budget.
#include "generate/hydra_wreath.h"
#include "generate/phiball.h"
#include "generate_fixture.h"
#include "distributor_support.h"
#include "model/value_records.h"

#include "../support/report_capture.h"

#include <limits>

using namespace sylvo_test;

namespace {

struct Kind {
    const char* type;
    const char* child_path;
    int copies_of_three; // copies a Number of 3 makes
};

// Class paths of the shapes, before their name.
const char* const kPrimitive = "Base|AG|GFX|CM|Points|Tube|Primitive|";

const Kind kKinds[] = {
    {"Hydra", "Base|AG|GFX|EMB|HydraChild", 3},
    {"Wreath", "Base|AG|GFX|EMB|WreathChild", 3},
    {"PhiBall", "Base|AG|GFX|EMB|PhiBallChild", 3},
};

class RefusalTest : public GenerateTest {
protected:
    // A distributor of the kind with a box primitive, scale 1 and the count.
    SD_Struct* distributor(const Kind& k, const std::string& name, double number)
    {
        SD_Struct* n = add(name.c_str(), k.type);
        set_primitive(n, "Box");
        FValue* count = nullptr;
        if (std::string(k.type) == "Hydra") {
            auto* h = static_cast<SD_Hydra*>(n->type_record);
            h->scale[0].begin = h->scale[0].end = 1;
            h->scale[0].func = nullptr;
            count = &h->number[0];
        } else if (std::string(k.type) == "Wreath") {
            count = &static_cast<SD_Wreath*>(n->type_record)->number[0];
        } else {
            auto* p = static_cast<SD_PhiBall*>(n->type_record);
            p->scale[0].begin = p->scale[0].end = 1;
            p->scale[0].func = nullptr;
            count = &p->number[0];
        }
        count->value = static_cast<float>(number);
        return n;
    }
    // A new rebuild: refusals are told again.
    void begin()
    {
        SD_flag_rebuild = 1;
        SD_graph_begin(rootBase());
        cro_children_destroy(parent);
    }
};

} // namespace

TEST_F(RefusalTest, DistributorCountsPastTheSlotsOfAnObjectAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Count {
        double number;
        const char* shown; // in the message; null: no message
    };
    const Count counts[] = {{65536, "65536"}, {1e6, "1e+06"}, {2147483648.0, "2.14748e+09"}, {inf, "inf"},
                            {3, nullptr},     {nan, nullptr}};
    for (const Kind& k : kKinds) {
        for (const Count& c : counts) {
            SCOPED_TRACE(std::string(k.type) + " " + std::to_string(c.number));
            begin();
            const std::string name = std::string(k.type) + std::to_string(static_cast<int>(&c - counts));
            SD_Struct* n = distributor(k, name, c.number);
            SD_Struct* other = add((name + "_other").c_str());
            set_primitive(other, "Box");
            ReportCapture report;
            ASSERT_NE(rebuild(n), 0);
            ASSERT_NE(rebuild(other), 0);
            const size_t copies = objects_of(parent, k.child_path).size();
            if (c.shown) {
                EXPECT_EQ(report.err(), std::string(k.type) + " '" + name + "': " + c.shown +
                                            " copies, more than 65535, not built !!!\n");
                EXPECT_EQ(copies, 0u);
            } else {
                EXPECT_EQ(report.err(), "");
                // NaN counts as below 1: a Hydra still makes its one copy.
                const size_t expected = c.number == 3 ? static_cast<size_t>(k.copies_of_three)
                                                      : std::string(k.type) == "Hydra" ? 1u : 0u;
                EXPECT_EQ(copies, expected);
            }
            EXPECT_EQ(objects_of(parent, "Base|SBox").size(), copies + 1) << "the other node is built";
        }
    }
}

// A refused node is told once per rebuild, however often it is reached.
TEST_F(RefusalTest, ARefusalIsToldOncePerRebuild)
{
    SD_Struct* n = distributor(kKinds[0], "Many", 1e6);
    for (int round = 0; round < 2; ++round) {
        begin();
        ReportCapture report;
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(rebuild(n), 0);
        EXPECT_EQ(report.err(), "Hydra 'Many': 1e+06 copies, more than 65535, not built !!!\n");
    }
}

// An object that holds as many children as it can takes no more: the
// child is refused for the node the object belongs to, its block freed,
// and the program goes on.
TEST_F(RefusalTest, ChildrenPastTheSlotsOfOneObjectAreRefused)
{
    SD_Struct* p = add("Crowd");
    begin();
    ASSERT_NE(rebuild(p), 0);
    cro_object* crowd = parent->children[0].child;
    cro_children_add(crowd, CRO_MAX_CHILDREN - crowd->child_count);
    ReportCapture report;
    EXPECT_EQ(SD_child_add(crowd, TestParent, ClassParamCopy(1)), nullptr);
    EXPECT_EQ(report.err(), "'Crowd': more than 65535 objects below one, the rest not built !!!\n");
    EXPECT_EQ(crowd->child_count, CRO_MAX_CHILDREN);
}

// Shapes are planned against the scene's triangle budget before they are
// built: the ones that would pass it are refused by name, smaller ones
// that still fit are built.
TEST_F(RefusalTest, ShapesPastTheTriangleBudgetAreRefused)
{
    EXPECT_EQ(SD_triangle_budget(), SD_TRIANGLE_BUDGET_DEFAULT);
    // About 100 bytes a triangle while converting: at 20 million the
    // program stays well inside a desktop's 4 GB.
    EXPECT_EQ(SD_TRIANGLE_BUDGET_DEFAULT, 20000000);
    SD_triangle_budget_set(20000);
    struct Shape {
        const char* name;
        const char* kind;
        float resolution;
        bool built;
    };
    // Planned in order: the first box fits, the second would pass the
    // budget, the square after it still fits.
    const Shape shapes[] = {
        {"Box30", "Box", 30, true}, {"Box40", "Box", 40, false}, {"Square5", "Square", 5, true},
        {"Big", "Box", 1e6, false},
    };
    begin();
    ReportCapture report;
    for (const Shape& s : shapes) {
        SD_Struct* n = add(s.name);
        set_primitive(n, s.kind);
        n->primitive->resolution[0].value = s.resolution;
        ASSERT_NE(rebuild(n), 0);
    }
    const std::string err = report.err();
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        const bool told = err.find(std::string("'") + s.name + "': about ") != std::string::npos;
        EXPECT_EQ(told, !s.built);
    }
    EXPECT_NE(err.find("more triangles would pass the scene's limit of 20000, not built !!!\n"), std::string::npos)
        << err;
    EXPECT_EQ(objects_of(parent, kPrimitive + std::string("Box")).size() +
                  objects_of(parent, kPrimitive + std::string("Square")).size(),
              2u);
    SD_triangle_budget_set(SD_TRIANGLE_BUDGET_DEFAULT);
}
