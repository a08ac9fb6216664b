#pragma once
// Views and small object trees for the view tests: a GLKamera class like
// the system's camera classes, plain objects of a chosen kind and matrix,
// and a fixture that starts and ends every test with the view module reset.
#include "runtime/matrix.h"
#include "runtime/object.h"
#include "tests/runtime/plain_objects.h"
#include "view/view_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace view_test {

inline int kamera_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(GLKamera)) : CRO_ALLOC_HEAP;
    obj->path = "Base|AG|GFX|CM|GLKamera|Test";
    obj->class_fn = kamera_class;
    obj->kind = CRO_KIND_GFX | CRO_KIND_CM;
    obj->parent = parent;
    obj->value = value;
    obj->destroy = KameraDestroy;
    KameraBaseInit(reinterpret_cast<GLKamera*>(obj));
    return 0;
}

inline GLKamera* new_view()
{
    return reinterpret_cast<GLKamera*>(cro_object_new(kamera_class, 2, nullptr));
}

using plain_objects::attach;
using plain_objects::new_node;
using plain_objects::node_class;
using plain_objects::translation;

class ViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ViewModuleReset();
        view = new_view();
    }
    void TearDown() override
    {
        cro_destroy(cro_root_get(&view->base));
        ViewModuleReset();
    }
    GLKamera* view = nullptr;
};

} // namespace view_test
