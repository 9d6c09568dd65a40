/*
 * Works out a thread count from the scheduler's affinity mask and from the CPU quotas the kernel
 * exposes as text under /proc and the cgroup v2 mount. The count starts from the mask, falls back
 * to the standard library's figure and then to 1, and a quota can only lower it. To find the
 * quota, the mount table and the process's own cgroup path are combined into a directory, and
 * cpu.max is read there and in each parent up to the mount point. Text that cannot be read or
 * parsed counts as no limit, not as an error.
 */
#include "writer/hardware_threads.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace corvane {

namespace {

// An empty file gives an empty string; only a failed open gives nothing.
std::optional<std::string> read_text_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// The whole text must be digits: empty text, trailing characters and values beyond 64 bits all
// give nothing.
std::optional<uint64_t> parse_u64(std::string_view text) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// CPUs in the affinity mask; the mask is sized to the CPU count the system
// may report, which can exceed the fixed cpu_set_t.
unsigned affinity_cpu_count() {
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) return 0;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const bool ok = sched_getaffinity(0, bytes, set) == 0;
        const int count = ok ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (ok) return static_cast<unsigned>(count);
        // EINVAL means the mask is smaller than the kernel's, so the next round doubles it; on
        // other errors a larger mask would not help, and 0 sends the caller to its fallback.
        if (errno != EINVAL) return 0;
    }
    return 0;
}

// The fields are views into `text`, which must outlive them. Empty fields are kept: "a b " split
// at spaces gives "a", "b" and "".
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string_view::npos) end = text.size();
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

struct Cgroup2Mount {
    std::string root;         // the cgroup this mount shows as its top
    std::string mount_point;  // where it is mounted
};

std::optional<Cgroup2Mount> find_cgroup2_mount() {
    auto text = read_text_file("/proc/self/mountinfo");
    if (!text) return std::nullopt;
    for (auto line : split(*text, '\n')) {
        // "{id} {parent} {dev} {root} {mount point} {options} ... - {fs type} ..."
        const size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) continue;
        auto after = split(line.substr(dash + 3), ' ');
        if (after.empty() || after[0] != "cgroup2") continue;
        auto before = split(line.substr(0, dash), ' ');
        if (before.size() < 5) continue;
        // Copied into strings because the views point into `text`, which ends with this function.
        return Cgroup2Mount{std::string(before[3]), std::string(before[4])};
    }
    return std::nullopt;
}

// This process's cgroup v2 path (the "0::" line), relative to the hierarchy root.
std::optional<std::string> own_cgroup2_path() {
    auto text = read_text_file("/proc/self/cgroup");
    if (!text) return std::nullopt;
    for (auto line : split(*text, '\n'))
        if (line.starts_with("0::")) return std::string(line.substr(3));
    return std::nullopt;
}

// The tightest cpu.max between the process's cgroup and the top of the mount.
std::optional<unsigned> cgroup2_cpu_limit() {
    auto mount = find_cgroup2_mount();
    auto path = own_cgroup2_path();
    if (!mount || !path) return std::nullopt;
    std::string relative = *path;
    // The mount may show only a subtree: with root "/a" and path "/a/b", the directory to look in
    // is "/b" below the mount point.
    if (mount->root != "/") {
        if (!relative.starts_with(mount->root)) return std::nullopt;
        relative.erase(0, mount->root.size());
    }
    std::optional<unsigned> limit;
    while (true) {
        while (relative.size() > 1 && relative.back() == '/') relative.pop_back();
        if (relative == "/") relative.clear();
        // A level without a readable cpu.max is passed over; a parent's quota also binds its
        // children, so the walk goes on and keeps the minimum.
        if (auto text = read_text_file(mount->mount_point + relative + "/cpu.max"))
            if (auto cpus = cpu_max_limit(*text)) limit = limit ? std::min(*limit, *cpus) : *cpus;
        if (relative.empty()) break;
        // Steps to the parent: "/a/b" becomes "/a", then the empty string, which stands for the
        // mount point itself and is the last level read.
        relative.erase(relative.rfind('/'));
    }
    return limit;
}

}  // namespace

std::optional<unsigned> cpu_max_limit(std::string_view cpu_max) {
    while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' ')) cpu_max.remove_suffix(1);
    auto fields = split(cpu_max, ' ');
    if (fields.size() != 2 || fields[0] == "max") return std::nullopt;
    auto quota = parse_u64(fields[0]);
    auto period = parse_u64(fields[1]);
    if (!quota || !period || *period == 0) return std::nullopt;
    // Rounds down, but never to 0: 250000 over 100000 gives 2, 50000 over 100000 gives 1.
    const uint64_t cpus = std::max<uint64_t>(*quota / *period, 1);
    // Capped before narrowing, so that a huge quota cannot wrap to a small count.
    return static_cast<unsigned>(std::min<uint64_t>(cpus, 1u << 20));
}

unsigned available_parallelism() {
    unsigned count = affinity_cpu_count();
    if (count == 0) count = std::thread::hardware_concurrency();
    if (count == 0) count = 1;
    if (auto quota = cgroup2_cpu_limit()) count = std::min(count, *quota);
    return count;
}

}  // namespace corvane
