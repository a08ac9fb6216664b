#include "devices/quality.h"

#include "runtime/memory.h"

SD_QualityRecord* SD_quality_new()
{
    return static_cast<SD_QualityRecord*>(Mem_calloc(1, sizeof(SD_QualityRecord)));
}

SD_QualityRecord* SD_quality_copy(const SD_QualityRecord* record)
{
    if (!record)
        return nullptr;
    SD_QualityRecord* c = SD_quality_new();
    if (c)
        c->flags = record->flags;
    return c;
}

void SD_quality_free(SD_QualityRecord* record)
{
    // Nothing makes the lists yet: a record owns only itself.
    Mem_free(record);
}

void SD_quality_clear_refs(SD_QualityRecord* record)
{
    if (!record)
        return;
    record->qualities = nullptr;
    record->program = nullptr;
    record->events = nullptr;
    record->timers = nullptr;
}
