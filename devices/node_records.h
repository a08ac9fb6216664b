#pragma once
// Installs the operations through which component nodes (model/node.h)
// create, copy and free the records of this folder: mapping, device link,
// quality record, heap, switch set, name cell and help topics. The program
// calls it once at start-up, before any node or model table is made.
#include <cstring>

void SD_node_records_install();

// The record pointer that lies at node_offset inside a node of the array
// handed to the apply-to-selection operations.
template <class T>
T* SD_record_in_node(const void* node, int node_offset)
{
    T* record;
    std::memcpy(&record, static_cast<const char*>(node) + node_offset, sizeof(record));
    return record;
}

// fn(record) for the record at node_offset of every node of the array that
// has one and is not the source; 0 for a null source, null array or zero
// count, else 1.
template <class T, class Fn>
int SD_each_selected_record(const T* source, void* const* nodes, int node_offset, int count, Fn fn)
{
    if (!source || !nodes || count <= 0)
        return 0;
    for (int k = 0; k < count; ++k) {
        T* record = nodes[k] ? SD_record_in_node<T>(nodes[k], node_offset) : nullptr;
        if (record && record != source)
            fn(record);
    }
    return 1;
}
