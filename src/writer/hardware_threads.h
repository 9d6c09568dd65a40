#pragma once
// How many threads this process can usefully run at once: the CPUs it may be
// scheduled on, capped by a cgroup v2 CPU quota (containers), at least 1.

#include <optional>
#include <string_view>

namespace corvane {

unsigned available_parallelism();

// The whole CPUs a cgroup v2 cpu.max text ("{quota} {period}" or "max {period}")
// grants, at least 1; nothing when it sets no limit or cannot be read.
std::optional<unsigned> cpu_max_limit(std::string_view cpu_max);

}  // namespace corvane
