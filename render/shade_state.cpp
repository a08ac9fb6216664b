/*
 * Holds the engine's global record and the table of shading states. Shade_parallel_setup builds
 * the table once and reuses it on later calls; Shade_parallel_free releases each state's lists,
 * the table and the emission lists, then restores the starting values so the next setup builds
 * anew. Triangle and vertex arrays set here are read by the shadow code.
 */
#include "render/shade_state.h"

#include "image/image.h"
#include "render/shade_emission.h"
#include "render/shade_projection.h"
#include "render/shade_report.h"

#include <cstdlib>

ShadeEngine Shade_engine = {-1, 0, nullptr, nullptr, nullptr, IMAGE_PPM, nullptr, nullptr};

ShadeStateTable* Shade_parallel_setup()
{
    ShadeEngine& e = Shade_engine;
    if (!e.states) {
        auto* table = static_cast<ShadeStateTable*>(std::calloc(1, sizeof(ShadeStateTable)));
        // One state for each worker plus one, or two without workers; all start zeroed.
        const int count = e.workers > 0 ? e.workers + 1 : 2;
        auto** states = static_cast<ShadeState**>(std::calloc(static_cast<size_t>(count), sizeof(ShadeState*)));
        bool ok = table && states;
        for (int i = 0; ok && i < count; ++i)
            ok = (states[i] = static_cast<ShadeState*>(std::calloc(1, sizeof(ShadeState)))) != nullptr;
        // On any failed allocation everything made so far is freed and null is returned, leaving
        // no table.
        if (!ok) {
            for (int i = 0; states && i < count; ++i)
                std::free(states[i]);
            std::free(states);
            std::free(table);
            return nullptr;
        }
        table->count = count;
        table->states = states;
        e.states = table;
    }
    e.setup_mark = 0;
    return e.states;
}

ShadeState* Shade_state_first()
{
    return Shade_engine.states ? Shade_engine.states->states[0] : nullptr;
}

void Shade_engine_arrays_set(ShadeTriangleList* triangles, ShadeVertexList* vertices)
{
    Shade_engine.triangles = triangles;
    Shade_engine.vertices = vertices;
}

int Shade_triangles_check(const ShadeTriangleList* triangles, const ShadeVertexList* vertices)
{
    const int n = vertices ? vertices->count : 0;
    // Triangle 0 is skipped; the first vertex index outside 0..n-1 is reported and ends the check.
    for (int t = 1; triangles && t < triangles->count; ++t)
        for (int index : triangles->items[t].vertex)
            if (index < 0 || index >= n) {
                Shade_error("triangle %d names vertex %d of %d !!!\n", t, index, n);
                return 0;
            }
    return 1;
}

void Shade_parallel_free()
{
    ShadeEngine& e = Shade_engine;
    if (e.states) {
        for (int i = 0; i < e.states->count; ++i) {
            Shade_proj_list_free(e.states->states[i]->soft_shadows);
            Shade_vertex_order_free(e.states->states[i]->hits);
            Shade_vertex_order_free(e.states->states[i]->order);
            std::free(e.states->states[i]);
        }
        std::free(e.states->states);
        std::free(e.states);
    }
    Shade_emission_lists_free();
    e = {-1, 0, nullptr, nullptr, nullptr, IMAGE_PPM, nullptr, nullptr};
}
