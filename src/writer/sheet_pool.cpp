/*
 * Worker threads draw sheet indices from one shared counter until it reaches count, so no index
 * goes to two workers. The first exception a task throws is kept under a mutex and rethrown on the
 * calling thread once the workers have been joined.
 */
#include "writer/sheet_pool.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace corvane {

std::optional<std::error_code> run_sheet_tasks(size_t count, unsigned threads,
                                           const std::function<void(size_t)>& task) {
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                task(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failure_mutex);
                if (!failure) failure = std::current_exception();
                next.store(count);  // abandon the remaining sheets
            }
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(threads);
    std::optional<std::error_code> start_error;
    try {
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    } catch (const std::system_error& e) {
        start_error = e.code();
        // Threads already started must still be joined, because destroying a joinable std::thread
        // ends the program; the full counter lets them stop after their current task.
        next.store(count);
    }
    for (auto& t : pool) t.join();
    if (start_error) return start_error;
    if (failure) std::rethrow_exception(failure);
    return std::nullopt;
}

}  // namespace corvane
