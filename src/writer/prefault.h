#pragma once
// Fresh memory that is about to be written from end to end.

#include <cstddef>

namespace corvane {

// Asks the kernel to back the whole pages of [p, p + n) at once: one call
// instead of a fault every 4 KiB, which makes copying tens of megabytes into
// fresh memory about a quarter faster. A hint only: where the kernel cannot
// do it, the pages fault in as usual.
void prefault_for_writing(char* p, size_t n);

}  // namespace corvane
