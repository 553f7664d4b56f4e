// The core's side of the per-thread failure record (core_result.h): the
// calls that fail and the read path beneath them fill it.
#pragma once
#include <cstdint>

#include "core_result.h"

// At a qv_ entry point's start: nothing has failed yet in this call.
void clear_failure();
// Names the result of the failing call (the outermost naming wins); the
// sectors and the partition noted beneath it stay.
void note_result(int result);
// The sectors that failed, on device dev (the disk in the low 16 bits).
void note_failed_sectors(uint32_t dev, uint64_t first, uint32_t count);
void note_failed_partition(int disk, int part);
// At a qv_ entry point's return: notes a failing result and gives the
// value the interface returns for it.
int qv_answer(int result);
// The same for an entry point whose every failure is one interface value
// (failed's): the record keeps the cause.
int qv_answer_as(int result, int failed);
