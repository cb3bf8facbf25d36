#pragma once

#include <cstddef>

// Asks for huge pages behind a large buffer about to be filled: faulting in
// fresh memory 4 KiB at a time dominates the cost of large grid files, far
// more than the parsing. Buffers under 4 MiB are left alone. Measured
// without it: every 20 MB shape loads and saves 2 to 3 times as slowly, and
// the slowest misses a second.
void AdviseHugePages(void *data, std::size_t size);
