#include "writer/parallel_deflate.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace corvane {

namespace {

// What the workers and the collecting thread share. Workers claim inputs by
// index and park each result in its slot; the collector takes the slots in
// order.
struct Workshop {
    Workshop(const std::vector<std::string_view>& in, const EntryCompressor& work)
        : inputs(in), compress(work), results(in.size()) {}

    const std::vector<std::string_view>& inputs;
    const EntryCompressor& compress;
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::optional<CompressedEntry>> results;  // guarded by mutex
    std::exception_ptr failure;                           // guarded by mutex; the first one
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
};

void worker_loop(Workshop& shop) {
    try {
        Deflater deflater;
        while (!shop.stop.load(std::memory_order_relaxed)) {
            const size_t i = shop.next.fetch_add(1, std::memory_order_relaxed);
            if (i >= shop.inputs.size()) break;
            CompressedEntry entry = shop.compress(deflater, shop.inputs[i]);
            {
                std::lock_guard lock(shop.mutex);
                shop.results[i].emplace(std::move(entry));
            }
            shop.ready.notify_one();
        }
    } catch (...) {
        // Escaping a thread function would end the process; hand it to the collector.
        {
            std::lock_guard lock(shop.mutex);
            if (!shop.failure) shop.failure = std::current_exception();
        }
        shop.stop = true;
        shop.ready.notify_one();
    }
}

// Joins every started worker on every way out, after telling them to stop.
struct WorkerThreads {
    Workshop& shop;
    std::vector<std::thread> threads;

    ~WorkerThreads() { join(); }
    void join() {
        shop.stop = true;
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
};

// Starts up to `count` workers; a system refusing more threads leaves fewer.
void start_workers(WorkerThreads& workers, unsigned count) {
    workers.threads.reserve(count);
    for (unsigned k = 0; k < count; ++k) {
        try {
            workers.threads.emplace_back(worker_loop, std::ref(workers.shop));
        } catch (const std::system_error&) {
            return;
        }
    }
}

bool compress_serially(const std::vector<std::string_view>& inputs, const CompressedSink& sink,
                       const EntryCompressor& compress) {
    Deflater deflater;
    for (size_t i = 0; i < inputs.size(); ++i)
        if (!sink(i, compress(deflater, inputs[i]))) return false;
    return true;
}

}  // namespace

CompressedEntry compress_entry(Deflater& deflater, std::string_view input) {
    CompressedEntry entry;
    entry.crc = zip_crc32(input);
    entry.uncompressed_size = input.size();
    deflater.compress(input, true, entry.data);
    return entry;
}

bool compress_in_order(const std::vector<std::string_view>& inputs, unsigned threads,
                       const CompressedSink& sink, const EntryCompressor& compress) {
    const size_t count = std::min<size_t>(threads, inputs.size());
    if (count <= 1) return compress_serially(inputs, sink, compress);

    Workshop shop(inputs, compress);
    WorkerThreads workers{shop, {}};
    start_workers(workers, static_cast<unsigned>(count));
    if (workers.threads.empty()) return compress_serially(inputs, sink, compress);

    for (size_t i = 0; i < inputs.size(); ++i) {
        CompressedEntry entry;
        {
            std::unique_lock lock(shop.mutex);
            shop.ready.wait(lock, [&] { return shop.failure || shop.results[i].has_value(); });
            if (shop.failure) break;
            entry = std::move(*shop.results[i]);
            shop.results[i].reset();
        }
        if (!sink(i, std::move(entry))) return false;
    }
    workers.join();
    if (shop.failure) std::rethrow_exception(shop.failure);
    return true;
}

}  // namespace corvane
