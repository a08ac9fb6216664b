/*
 * Installs this layer's handlers for node records (mapping, device link, quality, heap, bit set,
 * name cell and help paths) into the model through one ops table, then sets the script and formula
 * reference resolvers.
 */
#include "devices/node_records.h"

#include "devices/bit_set.h"
#include "devices/device_link.h"
#include "devices/heap.h"
#include "devices/help_paths.h"
#include "devices/mapping.h"
#include "devices/name_cell.h"
#include "devices/quality.h"
#include "devices/rules.h"
#include "model/node.h"
#include "model/script_eval.h"
#include "runtime/formula.h"

void SD_node_records_install()
{
    // Static, so the pointer handed over stays valid after return; entries are positional and must
    // follow the field order of SD_NodeRecordOps.
    static const SD_NodeRecordOps ops = {
        SD_node_mapping_create,
        SD_mapping_copy,
        SD_mapping_free,
        SD_mapping_apply_selection,
        SD_mapping_filter_names,
        SD_devlink_new,
        SD_devlink_copy,
        SD_devlink_free,
        SD_devlink_apply_selection,
        SD_devlink_set_kind,
        SD_quality_new,
        SD_quality_copy,
        SD_quality_free,
        SD_heap_new,
        SD_heap_free,
        SD_heap_clear,
        SD_bitset_copy,
        SD_bitset_free,
        SD_namecell_new,
        SD_namecell_copy,
        SD_namecell_free,
        SD_namecell_filter_names,
        SD_node_set_help_paths,
        SD_mapping_each_param,
        SD_quality_clear_refs,
        SD_filters_resolve_devices,
        SD_help_paths_common,
    };
    SD_node_record_ops_set(&ops);
    SD_script_ref_resolver_set(SD_mapping_script_ref);
    SF_ref_resolver_set(SD_formula_var_value);
}
