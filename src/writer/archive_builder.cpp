#include "writer/archive_builder.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "writer/deflate.h"

namespace corvane {

namespace {

// Offsets of the fields a local header gets once its entry is complete.
constexpr size_t kLocalCrcAt = 14;
constexpr size_t kLocalCompressedSizeAt = 18;
constexpr size_t kLocalUncompressedSizeAt = 22;
constexpr size_t kLocalPatchSize = kLocalUncompressedSizeAt + 4 - kLocalCrcAt;

// Compressing this much takes longer than starting a thread and handing the
// work over.
constexpr size_t kWorthAThread = size_t{64} << 10;

void put_u32(char* at, uint32_t v) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// The CRC and both sizes, as a local header holds them from kLocalCrcAt on.
void put_completed_fields(char* at, const ZipEntryRecord& record) {
    put_u32(at, record.crc);
    put_u32(at + kLocalCompressedSizeAt - kLocalCrcAt, record.compressed_size);
    put_u32(at + kLocalUncompressedSizeAt - kLocalCrcAt, record.uncompressed_size);
}

// Limits a caller raised past what the header fields can hold fall back to the fields.
ZipLimits within_format(const ZipLimits& asked) {
    const ZipLimits format;
    return {std::min(asked.max_entry_size, format.max_entry_size),
            std::min(asked.max_archive_size, format.max_archive_size),
            std::min(asked.max_entries, format.max_entries),
            std::min(asked.max_name_length, format.max_name_length)};
}

// One independently compressed range of an entry.
struct Piece {
    ByteBuffer compressed;
    uint32_t crc = 0;
    uint64_t size = 0;  // uncompressed
    bool ready = false;
};

struct Entry {
    std::string name;
    std::deque<Piece> pieces;  // in content order
    size_t appended = 0;       // pieces already in the archive
    size_t header_segment = 0; // where its local header is in the archive
    bool closed = false;
    uint64_t submitted = 0;    // uncompressed bytes handed in so far
    ZipEntryRecord record;     // grows as pieces are appended
    uint64_t compressed = 0;
};

// A completed local header whose bytes were already handed to the output.
struct HeaderPatch {
    uint64_t offset = 0;
    char bytes[kLocalPatchSize] = {};
};

struct Task {
    size_t entry = 0;
    size_t piece = 0;
    std::string_view input;
    ByteBuffer owned;  // a streamed chunk; `input` views into it
    bool final = false;
};

}  // namespace

// Everything the producers, the workers and finish() share, guarded by `mutex`.
struct ArchiveState {
    ArchiveState(const ZipLimits& l, size_t chunk) : limits(within_format(l)), chunk_bytes(chunk) {}

    const ZipLimits limits;
    const size_t chunk_bytes;
    size_t max_owned_in_flight = 2;

    std::mutex mutex;
    std::condition_variable work_ready;  // workers wait for tasks
    std::condition_variable progress;    // producers and finish() wait for workers

    std::deque<Entry> entries;  // deque: entries keep their address as more are declared
    std::deque<Task> tasks;
    size_t next_entry = 0;      // first entry not yet completely in the archive
    size_t owned_in_flight = 0; // streamed chunks queued or being compressed
    uint64_t directory_size = 0;
    ArchivePieces archive;
    std::vector<ZipEntryRecord> records;
    std::vector<ByteBuffer> free_chunks;   // emptied chunk buffers, handed back to producers
    std::optional<WriteError> error;       // the first limit exceeded
    std::exception_ptr failure;            // the first exception on a worker
    bool stopping = false;

    unsigned max_workers = 0;
    size_t idle_workers = 0;
    std::vector<std::thread> workers;
    std::unique_ptr<Deflater> own_deflater;  // without workers, for the producing thread
    bool own_deflater_busy = false;

    std::optional<ArchiveOutput> output;
    size_t taken = 0;                 // archive pieces handed to the output
    std::vector<HeaderPatch> patches; // for headers among them
    std::vector<ByteBuffer> written_out;  // written pieces, for the compressors to reuse
    bool draining = false;            // a thread is writing to the output

    bool halted() const { return error || failure; }

    Status status() const {
        if (failure) std::rethrow_exception(failure);
        if (error) return *error;
        return {};
    }

    void fail(WriteError e) {
        if (!error) error = std::move(e);
        tasks.clear();
        progress.notify_all();
    }

    ByteBuffer take(std::vector<ByteBuffer>& pool) {
        if (pool.empty()) return ByteBuffer{};
        ByteBuffer b = std::move(pool.back());
        pool.pop_back();
        return b;
    }

    // Moves every compressed piece that is next in line into the archive.
    void append_ready() {
        while (next_entry < entries.size() && !halted()) {
            Entry& e = entries[next_entry];
            while (e.appended < e.pieces.size() && e.pieces[e.appended].ready) {
                if (!append_piece(e, e.pieces[e.appended])) return;
                ++e.appended;
            }
            if (!e.closed || e.appended < e.pieces.size()) return;
            complete_header(e);
            records.push_back(e.record);
            e.pieces.clear();
            ++next_entry;
        }
    }

    // Fills in the local header's CRC and sizes: in its buffer while the
    // output has not taken it yet, else as a correction of the output.
    void complete_header(const Entry& e) {
        if (e.header_segment >= taken) {
            put_completed_fields(archive.pieces[e.header_segment].data() + kLocalCrcAt, e.record);
            return;
        }
        HeaderPatch& patch = patches.emplace_back();
        patch.offset = e.record.local_header_offset + kLocalCrcAt;
        put_completed_fields(patch.bytes, e.record);
    }

    // Hands every piece laid out so far to the output, then the header
    // corrections, until nothing is left; the lock is let go while writing.
    // One thread at a time: whoever comes while another drains leaves the
    // new pieces to it. A piece's buffer keeps its address when the list of
    // pieces grows, so it can be written while others are appended.
    void drain(std::unique_lock<std::mutex>& lock) {
        if (!output || draining) return;
        draining = true;
        struct Done {
            ArchiveState& s;
            ~Done() {  // runs with the lock held again
                s.draining = false;
                s.progress.notify_all();
            }
        } done{*this};
        std::vector<std::string_view> batch;
        std::vector<ByteBuffer> written;  // freed while the lock is let go, or reused
        std::vector<HeaderPatch> corrections;
        while (!halted()) {
            Status status;
            if (taken < archive.pieces.size()) {
                const size_t from = std::exchange(taken, archive.pieces.size());
                batch.clear();
                for (size_t i = from; i < taken; ++i) batch.push_back(archive.pieces[i].view());
                status = unlocked(lock, [&]() -> Status {
                    written.clear();
                    for (std::string_view bytes : batch)
                        if (Status st = output->append(bytes); !st) return st;
                    return {};
                });
                for (size_t i = from; i < taken; ++i) {
                    // The compressors' output buffers come back to them: their
                    // pages need not be supplied again by the system.
                    ByteBuffer& piece = archive.pieces[i];
                    if (piece.capacity() >= chunk_bytes && written_out.size() < max_owned_in_flight) {
                        piece.clear();
                        written_out.push_back(std::move(piece));
                    } else {
                        written.push_back(std::move(piece));
                    }
                }
            } else if (!patches.empty()) {
                corrections = std::exchange(patches, {});
                status = unlocked(lock, [&]() -> Status {
                    for (const HeaderPatch& p : corrections)
                        if (Status st = output->overwrite(p.offset, {p.bytes, kLocalPatchSize}); !st) return st;
                    return {};
                });
            } else {
                return;
            }
            if (!status) fail(status.error());
        }
    }

    // Runs `work` with the lock let go, and has it back on every way out.
    template <class Work>
    static Status unlocked(std::unique_lock<std::mutex>& lock, Work&& work) {
        lock.unlock();
        try {
            Status status = work();
            lock.lock();
            return status;
        } catch (...) {
            lock.lock();
            throw;
        }
    }

    bool append_piece(Entry& e, Piece& p) {
        const uint64_t compressed = e.compressed + p.compressed.size();
        if (compressed > limits.max_entry_size) {
            fail(WriteError::io(entry_too_large_message(e.name, compressed, limits)));
            return false;
        }
        const bool first = e.appended == 0;
        const uint64_t start = archive.size;
        const uint64_t end = start + (first ? kZipLocalHeaderSize + e.name.size() : 0) + p.compressed.size();
        if (end + directory_size + kZipEndRecordSize > limits.max_archive_size) {
            fail(WriteError::io(archive_too_large_message(end + directory_size + kZipEndRecordSize, limits)));
            return false;
        }
        if (first) {
            e.record = ZipEntryRecord{e.name, 0, 0, 0, static_cast<uint32_t>(start)};
            ByteBuffer header(kZipLocalHeaderSize + e.name.size());
            append_local_header(header, e.record);  // sizes and CRC patched in at the end
            e.header_segment = archive.pieces.size();
            archive.pieces.push_back(std::move(header));
        }
        archive.pieces.push_back(std::move(p.compressed));
        archive.size = end;
        e.compressed = compressed;
        e.record.crc = crc32_combine(e.record.crc, p.crc, p.size);
        e.record.compressed_size = static_cast<uint32_t>(compressed);
        e.record.uncompressed_size = static_cast<uint32_t>(e.record.uncompressed_size + p.size);
        return true;
    }

    // Runs one task with the lock released and files its result.
    void run(Task& task, Deflater& deflater, std::unique_lock<std::mutex>& lock) {
        ByteBuffer out = take(written_out);
        lock.unlock();
        uint32_t crc = 0;
        try {
            // All the room at once, so the buffer never moves while it is
            // filled; for a chunk, room for the largest usual chunk, so that
            // the buffer can be reused for the next one as it is.
            const size_t usual_chunk = chunk_bytes + chunk_bytes / 4;
            const bool chunk = task.input.size() >= chunk_bytes / 2;
            out.reserve(compress_room(chunk ? std::max(task.input.size(), usual_chunk) : task.input.size()));
            crc = zip_crc32(task.input);
            deflater.compress(task.input, task.final, out);
            // A piece kept until the archive is written out is kept without
            // the room the compressor was offered, several times what it
            // used; one written as it goes is soon reused instead.
            if (!output) out.shrink_to_fit();
        } catch (...) {
            lock.lock();  // callers hold the lock on every way out
            throw;
        }
        lock.lock();
        Entry& e = entries[task.entry];
        // Written as it goes, but it has to wait for earlier pieces first.
        if (output && (task.entry != next_entry || task.piece != e.appended)) out.shrink_to_fit();
        Piece& p = e.pieces[task.piece];
        p.compressed = std::move(out);
        p.crc = crc;
        p.size = task.input.size();
        p.ready = true;
        if (task.owned.capacity() != 0) {
            task.owned.clear();
            free_chunks.push_back(std::move(task.owned));
            --owned_in_flight;
        }
        append_ready();
        progress.notify_all();
        drain(lock);
    }

    void worker_loop() {
        std::unique_lock lock(mutex);
        try {
            Deflater deflater;
            for (;;) {
                ++idle_workers;
                work_ready.wait(lock, [&] { return stopping || !tasks.empty(); });
                --idle_workers;
                if (stopping) return;
                Task task = std::move(tasks.front());
                tasks.pop_front();
                run(task, deflater, lock);
            }
        } catch (...) {
            // Escaping a thread function would end the process; hand it over.
            if (!lock.owns_lock()) lock.lock();
            if (!failure) failure = std::current_exception();
            tasks.clear();
            progress.notify_all();
        }
    }

    // Workers start only when there is work nobody is free to take, so a
    // small archive costs no threads.
    void add_worker_if_all_busy() {
        if (idle_workers > 0 || workers.size() >= max_workers) return;
        try {
            workers.emplace_back([this] { worker_loop(); });
        } catch (const std::system_error&) {
            max_workers = static_cast<unsigned>(workers.size());  // the system allows no more
        }
    }

    // Queues a task, or runs it right here when there are no workers. Until
    // a piece worth a thread comes along, pieces are compressed right here:
    // a small workbook then costs no thread at all.
    void submit(Task task, std::unique_lock<std::mutex>& lock) {
        if (!workers.empty() || task.input.size() >= kWorthAThread) add_worker_if_all_busy();
        if (workers.empty()) {
            // Producers feeding other entries may get here at the same time;
            // the lock is let go while compressing, so only one uses the spare.
            if (own_deflater_busy) {
                Deflater deflater;
                run(task, deflater, lock);
                return;
            }
            if (!own_deflater) own_deflater = std::make_unique<Deflater>();
            own_deflater_busy = true;
            struct Release {
                bool& busy;
                ~Release() { busy = false; }  // runs with the lock held again
            } release{own_deflater_busy};
            run(task, *own_deflater, lock);
            return;
        }
        tasks.push_back(std::move(task));
        work_ready.notify_one();
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        work_ready.notify_all();
        for (auto& t : workers)
            if (t.joinable()) t.join();
        workers.clear();
    }

    // A refusal ends the whole archive: nothing more is accepted.
    Status refuse(WriteError e) {
        fail(e);
        return e;
    }

    Status declare(std::string_view name) {
        if (entries.size() + 1 > limits.max_entries)
            return refuse(WriteError::io(too_many_entries_message(entries.size() + 1, limits)));
        if (name.size() > limits.max_name_length)
            return refuse(WriteError::io(name_too_long_message(name, limits)));
        entries.emplace_back().name = std::string(name);
        directory_size += kZipCentralHeaderSize + name.size();
        return {};
    }

    Status count_bytes(Entry& e, uint64_t more) {
        e.submitted += more;
        if (e.submitted > limits.max_entry_size)
            return refuse(WriteError::io(entry_too_large_message(e.name, e.submitted, limits)));
        return {};
    }

    bool all_closed() const {
        for (size_t i = next_entry; i < entries.size(); ++i)
            if (!entries[i].closed) return false;
        return true;
    }
};

std::string too_many_entries_message(uint64_t count, const ZipLimits& limits) {
    return "archive would hold " + std::to_string(count) + " entries, more than the " +
           std::to_string(limits.max_entries) + " a ZIP file without ZIP64 records can list";
}

std::string name_too_long_message(std::string_view name, const ZipLimits& limits) {
    return "entry name of " + std::to_string(name.size()) + " bytes is longer than the " +
           std::to_string(limits.max_name_length) + " bytes a ZIP header can hold";
}

std::string entry_too_large_message(std::string_view name, uint64_t size, const ZipLimits& limits) {
    return "entry " + std::string(name) + " is " + std::to_string(size) + " bytes, more than the " +
           std::to_string(limits.max_entry_size) + " a ZIP file without ZIP64 records can hold";
}

std::string archive_too_large_message(uint64_t size, const ZipLimits& limits) {
    return "archive would be at least " + std::to_string(size) + " bytes, more than the " +
           std::to_string(limits.max_archive_size) + " a ZIP file without ZIP64 records can address";
}

ArchiveBuilder::ArchiveBuilder(unsigned threads, const ZipLimits& limits, size_t chunk_bytes)
    : state_(std::make_unique<ArchiveState>(limits, std::max<size_t>(chunk_bytes, 1))) {
    ArchiveState& s = *state_;
    s.max_workers = threads < 2 ? 0 : threads;
    // Two chunks per worker keep every worker busy while the producer fills the next.
    s.max_owned_in_flight = 2 * size_t{s.max_workers} + 1;
}

ArchiveBuilder::~ArchiveBuilder() { state_->stop(); }

void ArchiveBuilder::stream_to(ArchiveOutput output) {
    std::lock_guard lock(state_->mutex);
    state_->output = std::move(output);
}

Status ArchiveBuilder::add_entry(std::string_view name, std::string_view content) {
    ArchiveState& s = *state_;
    std::unique_lock lock(s.mutex);
    if (Status st = s.status(); !st) return st;
    if (Status st = s.declare(name); !st) return st;
    const size_t id = s.entries.size() - 1;
    Entry& e = s.entries[id];
    if (Status st = s.count_bytes(e, content.size()); !st) return st;
    size_t at = 0;
    do {
        const size_t n = std::min(s.chunk_bytes, content.size() - at);
        const bool last = at + n == content.size();
        e.closed = last;
        e.pieces.emplace_back();
        Task task{id, e.pieces.size() - 1, content.substr(at, n), ByteBuffer{}, last};
        at += n;
        s.submit(std::move(task), lock);
        if (Status st = s.status(); !st) return st;
    } while (at < content.size());
    return {};
}

Result<ArchiveBuilder::EntryId> ArchiveBuilder::open_entry(std::string_view name) {
    ArchiveState& s = *state_;
    std::unique_lock lock(s.mutex);
    if (Status st = s.status(); !st) return st.error();
    if (Status st = s.declare(name); !st) return st.error();
    return s.entries.size() - 1;
}

Status ArchiveBuilder::add_chunk(EntryId id, ByteBuffer& chunk, bool last) {
    ArchiveState& s = *state_;
    std::unique_lock lock(s.mutex);
    s.progress.wait(lock, [&] {
        return s.halted() || s.owned_in_flight < s.max_owned_in_flight;
    });
    if (Status st = s.status(); !st) return st;
    Entry& e = s.entries.at(id);
    if (Status st = s.count_bytes(e, chunk.size()); !st) return st;
    e.closed = last;
    e.pieces.emplace_back();
    // The producer fills the buffer it gets back: a recycled one, else one
    // with room for a chunk; after the last chunk it needs none.
    ByteBuffer refill = last ? ByteBuffer{} : s.take(s.free_chunks);
    if (!last && refill.capacity() == 0) refill.reserve(s.chunk_bytes + s.chunk_bytes / 4);
    Task task{id, e.pieces.size() - 1, {}, std::exchange(chunk, std::move(refill)), last};
    task.input = task.owned.view();
    if (task.owned.capacity() != 0) ++s.owned_in_flight;
    s.submit(std::move(task), lock);
    return s.status();
}

ChunkSink ArchiveBuilder::sink(EntryId id) {
    return [this, id](ByteBuffer& chunk, bool last) { return add_chunk(id, chunk, last); };
}

Result<ArchivePieces> ArchiveBuilder::finish() {
    ArchiveState& s = *state_;
    {
        std::unique_lock lock(s.mutex);
        if (!s.halted() && !s.all_closed()) s.fail(WriteError::io("an archive entry was left unfinished"));
        s.progress.wait(lock, [&] {
            return s.halted() || (s.next_entry == s.entries.size() && !s.draining);
        });
    }
    s.stop();
    if (s.output) {
        // Only this thread is left: whatever a worker did not write yet goes now.
        std::unique_lock lock(s.mutex);
        s.drain(lock);
    }
    if (Status st = s.status(); !st) return st.error();

    const uint64_t directory_offset = s.archive.size;
    const uint64_t total = directory_offset + s.directory_size + kZipEndRecordSize;
    if (total > s.limits.max_archive_size)
        return WriteError::io(archive_too_large_message(total, s.limits));
    ByteBuffer directory(s.directory_size + kZipEndRecordSize);
    for (const auto& record : s.records) append_central_header(directory, record);
    append_end_record(directory, static_cast<uint16_t>(s.records.size()),
                      static_cast<uint32_t>(s.directory_size), static_cast<uint32_t>(directory_offset));
    s.archive.size = total;
    if (s.output) {
        if (Status st = s.output->append(directory.view()); !st) return st.error();
        return ArchivePieces{{}, total};
    }
    s.archive.pieces.push_back(std::move(directory));
    return std::move(s.archive);
}

}  // namespace corvane
