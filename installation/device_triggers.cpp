/*
 * Applies a model's trigger list to its nodes. Each entry is first offered to the node's own
 * device handling, and only when that declines is the device looked up in the table. For a
 * triggered type, SD_apply_device then writes the device's value into the node's transform. The
 * two passes filter differently: the apply pass skips entries without a node name, while the rearm
 * pass also clears each node's trigger state and then resets the view's flags.
 */
#include "installation/device_triggers.h"
#include "installation/puppet_display.h"

#include "devices/device.h"
#include "devices/filter.h"
#include "devices/name_cell.h"
#include "generate/state.h"
#include "model/compound_param.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param.h"
#include "model/param_follow.h"
#include "report/report.h"
#include "view/view_record.h"

namespace {

// The test is a bit mask, so a type such as 3 also passes it, then reaches the default case of
// SD_apply_device and changes nothing; type 8 never passes.
constexpr int kTriggeredTypes = 0x17; // 1, 2, 4 and 16

// Null for a null model or one without a sub-trigger block, and both callers stop there.
SD_FilterList* trigger_list(const SD_StructTable* model)
{
    return model && model->sub_trigger ? model->sub_trigger->filters : nullptr;
}

// The node's own handling first (figure devices), then the device table's.
void apply_entry(SD_Struct* node, const SD_Filter* entry)
{
    // A node that handles the entry itself keeps the device table out, so its transform is not
    // written a second time.
    if (SD_node_apply_device(node, entry))
        return;
    const SD_Device* device = SD_device_get(entry->Device);
    if (device && (device->type & kTriggeredTypes))
        SD_apply_device(node, device, entry);
}

void rotation_from(SD_Transform* t, const float* m)
{
    // Only the upper-left 3x3 is copied, with a row stride of 4, so indices 3, 7, 11 and 12 to 15
    // keep their values.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            t->matrix[row * 4 + col] = m[row * 4 + col];
    t->not_identity = 1;
}

void placement_from(SD_Transform* t, const float* m, const SD_Filter* e)
{
    for (int k = 0; k < 16; ++k)
        t->matrix[k] = m[k];
    // The offset is added before scaling: a stored 2.0 with Offset_X 1.0 and Scale_X 0.5 gives (2
    // + 1) * 0.5 = 1.5.
    t->matrix[12] = (t->matrix[12] + e->Offset_X) * e->Scale_X;
    t->matrix[13] = (t->matrix[13] + e->Offset_Y) * e->Scale_Y;
    t->matrix[14] = (t->matrix[14] + e->Offset_Z) * e->Scale_Z;
    t->not_identity = 1;
}

void rotate_from(SD_Transform* t, const float* v, const SD_Filter* e, int axes)
{
    SD_fvalue_set(&t->rotate.x, (e->Offset_X + v[0]) * e->Scale_X);
    SD_fvalue_set(&t->rotate.y, (e->Offset_Y + v[1]) * e->Scale_Y);
    // With 2 axes rotate z keeps its value, and only v[0] and v[1] are read.
    if (axes == 3)
        SD_fvalue_set(&t->rotate.z, (e->Offset_Z + v[2]) * e->Scale_Z);
    // The matrix is rebuilt from the rotate values here, whereas types 1 and 16 write the matrix
    // directly.
    SD_transform_refresh(t);
}

} // namespace

int SD_apply_device(SD_Struct* node, const SD_Device* device, const SD_Filter* entry)
{
    // Any missing piece gives 0 with the transform untouched; type_data is read as floats, up to
    // 16 for the matrix types and up to 3 for the vectors.
    if (!node || !node->transform || !device || !device->type_data || !entry)
        return 0;
    SD_Transform* t = node->transform;
    const float* data = device->type_data;
    switch (device->type) {
    case 1: rotation_from(t, data); return 1;
    case 2: rotate_from(t, data, entry, 3); return 1;
    case 4: rotate_from(t, data, entry, 2); return 1;
    case 8:
        SD_fvalue_set_normalised(&t->rotate.z, data[0]);
        SD_transform_refresh(t);
        return 1;
    case 16: placement_from(t, data, entry); return 1;
    default: return 0;
    }
}

void SD_model_apply_triggers(SD_StructTable* model)
{
    SD_FilterList* list = trigger_list(model);
    if (!list) {
        Report_out("trigger_info_ptr unfdefined !!!\n");
        return;
    }
    for (int i = 0; i < list->count; ++i) {
        const SD_Filter* entry = &list->filters[i];
        // Device id 0 marks an entry without a device, and an empty node name is skipped before
        // any lookup.
        if (entry->Device == 0 || !entry->StructName[0])
            continue;
        if (SD_Struct* node = SD_nodes_find(model, entry->StructName))
            apply_entry(node, entry);
    }
}

GLKamera* SD_model_rearm_triggers(SD_StructTable* model)
{
    SD_FilterList* list = trigger_list(model);
    if (!list)
        return nullptr;
    for (int i = 0; i < list->count; ++i) {
        const SD_Filter* entry = &list->filters[i];
        if (entry->Device == 0)
            continue;
        SD_Struct* node = SD_nodes_find(model, entry->StructName);
        if (!node)
            continue;
        apply_entry(node, entry);
        // The trigger state is cleared only after the apply, for each entry whose node was found.
        SD_node_clear_trigger(node);
    }
    GLKamera* view = SD_global ? SD_global->view : nullptr;
    if (view) {
        // Bits 0 and 1 of the display flags are cleared and bit 2 set, so 0x13 becomes 0x14.
        view->display_flags = (view->display_flags & ~3u) | 4u;
        view->mode_flags &= ~0x30;
    }
    return view;
}
