#pragma once
// MetaMesh: a base object that joins the meta-balls rebuilt below it into
// one mesh of edge tubes (runtime/meta_mesh.h, built by the post-build
// pass) and, when its Knots list names components, rebuilds them at every
// knot of the mesh, each with instance number 1.
//
// Life: one rebuild. The base object points at its node's Knots list,
// which outlives the graph.
#include "generate/rebuild.h"
#include "runtime/meta_mesh.h"

struct SD_Struct;
struct SD_NameList;

struct MetaMeshBaseObject {
    MetaMeshObject mesh; // the meta-mesh head comes first
    SD_BuildParams p;    // node, instance number, frame
    SD_NameList* knots;
};

int MetaMeshBase(cro_object* obj, int value, cro_object* parent, void* param);
// The class of the object the mesh hangs at every knot: rebuilds the
// components of the nearest MetaMesh's Knots list below itself.
int MetaMeshKnot(cro_object* obj, int value, cro_object* parent, void* param);
