// A user stepping through a big plant in the hierarchy: each selection binds
// the component page's Basic, Primitive and Material tabs to the component
// and lays the page out again. The model: 1,000 Simple components under a
// camera, their primitives cycling through the kinds whose tabs differ most
// (box, tube, torus, attractor, area). Runs on Qt's offscreen platform;
// items are bindings.
#include "bench/bench_files.h"
#include "bench/offscreen_widgets.h"
#include "devices/node_records.h"
#include "editors/component_editor.h"
#include "editors/data_editor.h"
#include "editors/gui_helpers.h"
#include "facade/animation_handles.h"
#include "facade/sv_global.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using bench_widgets::offscreen_app;

constexpr int kComponents = 1000;

// A page of the three shared tabs alone, as the Simple component's page.
class SharedTabsPage : public SVComponentEditor {
public:
    SharedTabsPage()
    {
        kind_index_ = COMP_SIMPLE;
        createTab({QStringLiteral("&Basic"), QStringLiteral("&Primitive"), QStringLiteral("&Material")});
        setCurrentList(0);
        createBasicWidgets();
        setCurrentList(1);
        createPrimitiveWidgets();
        setCurrentList(2);
        createMaterialWidgets();
    }
    void createWidgets() override {}
};

// The model as a file, read as the user opens it; its components in order.
std::vector<SD_Struct*> make_model()
{
    static const char* const kinds[] = {"Box", "Tube", "Torus", "Attractor", "Area"};
    SD_node_records_install();
    if (!svGlobal::initialize())
        return {};
    std::string text = "Version 0.93\nModel {\nStruct {\nName \"Root\"\nChildren {\n";
    for (int c = 0; c < kComponents; ++c)
        text += "  \"c" + std::to_string(c) + "\"\n";
    text += "}\nCamera {\n}\n}\n";
    for (int c = 0; c < kComponents; ++c)
        text += "Struct {\nName \"c" + std::to_string(c) + "\"\nPrimitive {\nType \"" + kinds[c % 5] +
                "\"\nTexture_Handler 2\n}\n}\n";
    text += "}\n";
    const bool read = bench_files::open_model_text(text, "tab_binding");
    std::vector<SD_Struct*> components;
    if (!read)
        return components;
    svStructIterator all(svGlobal::keySequence().currentKey().model());
    for (svStruct s = all.first(); s; s = all.next())
        if (s.name()[0] == 'c')
            components.push_back(s.pointer());
    return components;
}

void BM_BindTheSharedTabsToEachOfAThousandComponents(benchmark::State& state)
{
    const std::vector<SD_Struct*> components = offscreen_app() ? make_model() : std::vector<SD_Struct*>();
    if (components.size() != kComponents) {
        state.SkipWithError("no model");
        return;
    }
    SharedTabsPage page;
    page.resize(300, 600);
    bench_widgets::show_exposed(&page);
    // As the parameter editor window binds a page.
    SVDataEditor_disableNotify();
    size_t next = 0;
    for (auto _ : state) {
        page.edit(components[next]);
        next = (next + 1) % components.size();
    }
    SVDataEditor_enableNotify();
    state.SetItemsProcessed(state.iterations());
    if (page.boundNode() != components[(next + components.size() - 1) % components.size()])
        state.SkipWithError("the page is not bound to the last component");
}
BENCHMARK(BM_BindTheSharedTabsToEachOfAThousandComponents)->Iterations(kComponents)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
