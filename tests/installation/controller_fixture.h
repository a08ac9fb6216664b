#pragma once
// Controller tests run in a scratch directory with the default subworld
// and the program-wide settings made fresh, over a small figure of named
// joints with known ranges.
#include "installation/controller.h"
#include "installation/controller_sets.h"
#include "installation/subworld.h"

#include "tests/installation/figure_fixture.h"

#include <initializer_list>

namespace figure_test {

class ControllerTest : public InScratch {
protected:
    void SetUp() override
    {
        InScratch::SetUp();
        subworld_default_reset();
    }
    void TearDown() override
    {
        subworld_free(subworld);
        subworld_default_reset();
        FIG_node_delete(figure);
        InScratch::TearDown();
    }

    struct JointRange {
        int id;
        double min, max;
    };
    // A TSF root "skel_root" holding a chain of joints "j<id>" with the
    // given ranges, and a subworld for it.
    void figure_with(std::initializer_list<JointRange> joints)
    {
        figure = named(FIG_tsf_new, "skel_root");
        FIG_Node* at = figure;
        for (const JointRange& j : joints) {
            const std::string name = "j" + std::to_string(j.id);
            FIG_Node* n = named(FIG_joint_new, name.c_str(), at);
            FIG_node_id_set(n, j.id);
            FIG_joint_min_set(n, j.min);
            FIG_joint_max_set(n, j.max);
            FIG_tsf_length_set(n, 1);
            at = n;
        }
        FIG_tree_update_matrices(figure);
        subworld = subworld_create(figure);
    }
    // A controller made from the template of that id in a set, stored
    // reset and enabled.
    FIG_Controller* registered(FIG_TemplateSet set, int id)
    {
        int n = 0;
        const FIG_ControllerTemplate* t = controller_templates(set, &n);
        for (int i = 0; i < n; ++i)
            if (t[i].id == id) {
                FIG_Controller* c = controller_from_template(&t[i]);
                controller_add_reset(subworld, c);
                c->is_enabled = 1;
                return c;
            }
        return nullptr;
    }

    FIG_Node* figure = nullptr;
    FIG_SubWorld* subworld = nullptr;
};

} // namespace figure_test
