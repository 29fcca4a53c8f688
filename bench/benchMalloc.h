// Pins glibc's allocator for the benchmarks: no heap trimming and no mmap for large
// blocks, so that no case pays page faults for memory it frees and takes again. The
// settings are shown in the benchmark context ("malloc").
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace benchmalloc {

inline bool pin() {
    const int trim = 1 << 30;       // M_TRIM_THRESHOLD: never give the heap top back
    const int mmapAt = 32 << 20;    // M_MMAP_THRESHOLD: its largest value; blocks below come from the heap
    const bool ok = mallopt(M_TRIM_THRESHOLD, trim) == 1 && mallopt(M_MMAP_THRESHOLD, mmapAt) == 1;
    benchmark::AddCustomContext("malloc", ok ? "M_TRIM_THRESHOLD=1073741824 M_MMAP_THRESHOLD=33554432"
                                             : "mallopt failed: glibc defaults");
    return ok;
}

// Set before main, so that every case runs under the same settings.
static const bool pinned = pin();

}  // namespace benchmalloc
