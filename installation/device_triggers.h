#pragma once
// Device triggers of a model: the model's SubTrigger filter list names, per
// entry, a device and a node; applying the triggers writes each device's
// current value into the named node's transform, so that a tracker or
// another device moves or turns a node.
//
// By device type: 1 (a matrix) sets the rotation part of the transform's
// matrix from the matrix's upper-left 3x3; 2 (a vector) sets rotate x, y, z
// to (offset + value) * scale per axis and refreshes the transform; 4 the
// same for x and y; 8 sets rotate z from the vector's first value as a
// normalised position; 16 (a matrix) replaces the whole matrix, its
// translation becoming (translation + offset) * scale per axis. Types 1 and
// 16 leave the transform's parameters alone and only mark the matrix as not
// the identity.
struct SD_Device;
struct SD_Filter;
struct SD_Struct;
struct SD_StructTable;
struct GLKamera;

// Every entry with a device and a node name, through the device's type
// (1, 2, 4 or 16 only: type 8 is applied only when called directly);
// "trigger_info_ptr unfdefined !!!" when the model has no trigger list.
// Entries whose node is not in the model are skipped; so are ids the
// figure devices claim.
void SD_model_apply_triggers(SD_StructTable* model);
// The same for every entry with a device, then the node's trigger state
// is cleared; afterwards the view's display flags 1 and 2 and mode flags
// 0x30 are cleared and display flag 4 set. Returns the view (null without
// one, and without a trigger list, which changes nothing).
GLKamera* SD_model_rearm_triggers(SD_StructTable* model);
// 1 when the device's type is handled (the transform then changed), else 0.
int SD_apply_device(SD_Struct* node, const SD_Device* device, const SD_Filter* entry);
