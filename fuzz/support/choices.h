#pragma once

#include <fuzzer/FuzzedDataProvider.h>

namespace fuzz {

// True about once in n + 1 calls, and never once the fuzz bytes are used
// up, so that a short input describes a plain case.
inline bool rarely(FuzzedDataProvider& in, int n) { return in.ConsumeIntegralInRange<int>(0, n) == n; }

}  // namespace fuzz
