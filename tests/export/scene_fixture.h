#pragma once
// The hand-built graph of the scene writers' golden files, and each
// writer's text over a graph as a string (definitions set, the tree
// numbered, written, definitions cleared, as the entry points do).
#include "export/koru_writer.h"
#include "export/pov_writer.h"
#include "export/rayshade_writer.h"
#include "generate/export_camera.h"
#include "runtime/matrix.h"
#include "runtime/primitive.h"
#include "tests/export/export_graph.h"
#include "tests/support/stream_text.h"

#include <string>

namespace export_test {

// A camera of the class below parent, with the defaults (no Camera record)
// and a 100 x 100 image.
inline cro_object* camera(cro_object* parent, cro_class_fn cls)
{
    return fixtures::add_child(parent, cls, SD_kamera_export_params_new(nullptr, 100, 100));
}

// A primitive shape below parent placed by the identity (enabled word 0:
// written as its definition).
inline cro_object* shape(cro_object* parent, cro_class_fn cls, void* param)
{
    cro_object* s = fixtures::add_child(parent, cls, param);
    M4_copy(s->matrix, M4_identity);
    s->flags |= CRO_FLAG_MATRIX_SET;
    return s;
}

// Numbered depth first from 1:
//  1 root            (no kind)
//  2   camera        of the given class
//  3   plain ring    one triangle, no surface or material
//  4   Trunk         surface "bark", material "wood": a grid of its own
//  5     ring a      closed, triangles to ring b across the seam
//  6       ring b    closed
//  7   Glass         material "None"
//  8     ring        one triangle at z = 2
//  9   Prune import
// 10     ring        one triangle at x = 9 (absent where Prune is honoured)
// 11   source        of the scene "Leaf"
// 12     ring        one triangle at z = 3
// 13   Register, 14 its Registration of "Leaf"
// 15   use of "Leaf" moved by (5, 0, 0)
// 16   holder        surface "gold"
// 17     Sphere      at the identity
inline cro_object* golden_tree(cro_class_fn camera_class)
{
    cro_object* root = cro_object_new(fixtures::holder_class, 2, nullptr);
    camera(root, camera_class);
    cro_object* plain = ring(root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(plain, 0), pt(plain, 1), pt(plain, 2));
    cro_object* trunk = component(root, "Trunk");
    GFX_get(trunk)->export_material = "bark";
    GFX_get(trunk)->material_name = "wood";
    seam_rings(trunk, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}}, {{0, 0, 1}, {1, 0, 1}, {0.5f, 1, 1}});
    cro_object* glass = component(root, "Glass");
    GFX_get(glass)->material_name = "None";
    cro_object* g = ring(glass, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}});
    tri(pt(g, 0), pt(g, 1), pt(g, 2));
    cro_object* prune = fixtures::add_child(root, prune_class);
    cro_object* hidden = ring(prune, {{9, 0, 0}, {9, 1, 0}, {9, 0, 1}});
    tri(pt(hidden, 0), pt(hidden, 1), pt(hidden, 2));
    RegistryRootSet(nullptr, root);
    cro_object* source = scene(root);
    RegistrationAttach(source, "Leaf");
    cro_object* leaf = ring(source, {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}});
    tri(pt(leaf, 0), pt(leaf, 1), pt(leaf, 2));
    cro_object* use = scene(root);
    translate(use, 5, 0, 0);
    RegistrationSetReference(use, "Leaf");
    cro_object* ball = gfx_holder(root);
    GFX_get(ball)->export_material = "gold";
    shape(ball, Sphere, PrimSphereParam(0.5, 4));
    return root;
}

inline std::string rayshade_text(cro_object* root)
{
    return sylvo_test::stream_text([&](FILE* f) {
        RayShadeDefinePrimitives(root);
        cro_number(root, 1);
        RayShadeWriteModel(root, f);
        RayShadeReleasePrimitives(root);
    });
}

inline std::string pov_text(cro_object* root, int style)
{
    return sylvo_test::stream_text([&](FILE* f) {
        PovSetMatrixStyle(style);
        PovDefinePrimitives(root);
        cro_number(root, 1);
        PovWriteModel(root, f);
        PovReleasePrimitives(root);
        PovSetMatrixStyle(3);
    });
}

inline std::string koru_text(cro_object* root)
{
    return sylvo_test::stream_text([&](FILE* f) {
        KoruDefinePrimitives(root);
        cro_number(root, 1);
        KoruWriteScene(root, f);
        KoruReleasePrimitives(root);
    });
}

} // namespace export_test
