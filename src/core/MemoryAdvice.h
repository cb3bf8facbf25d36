#pragma once

#include <cstddef>

// Asks the system to back a large buffer that is about to be filled with
// huge pages. Touching fresh memory page by page is the main cost of reading
// and writing large grid files (each 4 KiB page faults once); with 2 MiB
// pages that cost nearly vanishes. Only the 2 MiB-aligned part of the buffer
// is advised, buffers under 4 MiB are left alone, and where the system
// cannot do it nothing changes.
void AdviseHugePages(void *data, std::size_t size);
