// The heap of the whole process as malloc sees it, whoever allocates (a
// library's own malloc calls, operator new, the C library): the bytes in use
// and their high-water mark, so that two loaders are weighed alike.
#pragma once

#include <cstdint>

namespace zorvi::bench {

std::int64_t HeapInUse();
std::int64_t HeapPeak();
// Starts a new high-water mark at what is in use now.
void ResetHeapPeak();

}  // namespace zorvi::bench
