#pragma once
// A ZIP archive assembled in memory while its entries are still being
// produced. Entries are declared in the order they are laid out: whole
// entries come with their content, streamed entries receive it chunk by
// chunk. Worker threads compress the pieces as they arrive, each piece on its
// own and ended with a full flush (the last piece of an entry with the final
// block), and the compressed pieces are appended in entry and piece order
// with their CRCs combined. The archive therefore never depends on which
// worker finishes first or on how many workers there are. The compressed
// pieces become the archive's own buffers, never copied into one; or, with an
// output attached, they are handed to it in order as soon as they are laid
// out, and let go of once written.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/byte_buffer.h"
#include "core/chunk_sink.h"
#include "core/write_error.h"
#include "writer/zip_archive.h"

namespace corvane {

struct ArchiveState;

// Where an archive goes while it is laid out: `append` receives its bytes in
// order, one call at a time; `overwrite` then corrects bytes already
// appended (a local header's CRC and sizes, known once its entry is complete).
struct ArchiveOutput {
    std::function<Status(std::string_view bytes)> append;
    std::function<Status(uint64_t offset, std::string_view bytes)> overwrite;
};

class ArchiveBuilder {
public:
    using EntryId = size_t;

    // `threads` compression workers; with fewer than two every piece is
    // compressed on the thread that hands it in. Whole entries larger than
    // `chunk_bytes` are compressed in ranges of that size.
    explicit ArchiveBuilder(unsigned threads, const ZipLimits& limits = {},
                            size_t chunk_bytes = kDefaultChunkBytes);
    ~ArchiveBuilder();  // stops and joins the workers, whatever state the archive is in
    ArchiveBuilder(const ArchiveBuilder&) = delete;
    ArchiveBuilder& operator=(const ArchiveBuilder&) = delete;

    // Sends the archive to `output` as it is laid out instead of keeping it.
    // Only before the first entry. The output's calls come from whichever
    // thread completes a piece, never two at once, and with no lock held.
    void stream_to(ArchiveOutput output);

    // Appends an entry with its whole content, which must stay valid and
    // unchanged until finish() returns or the builder is destroyed.
    Status add_entry(std::string_view name, std::string_view content);

    // Appends an entry whose content arrives through add_chunk.
    Result<EntryId> open_entry(std::string_view name);

    // The next piece of an open entry: its bytes are taken over and `chunk`
    // is left empty with room to fill again; `last` closes the entry. Waits
    // while too many pieces are queued, so that a fast producer cannot run
    // ahead of compression. Different threads may feed different entries.
    Status add_chunk(EntryId id, ByteBuffer& chunk, bool last);

    // A sink that feeds the entry `id`.
    ChunkSink sink(EntryId id);

    // Waits for every piece and lays out the central directory. Every opened
    // entry must have been closed. An exception raised on a worker (out of
    // memory) is rethrown here or from the call that notices it first. With
    // an output the whole archive has gone to it when this returns, and the
    // result holds no pieces, only the size.
    Result<ArchivePieces> finish();

private:
    std::unique_ptr<ArchiveState> state_;
};

// Messages of the classic format's limits, shared with build_zip_archive.
std::string too_many_entries_message(uint64_t count, const ZipLimits& limits);
std::string name_too_long_message(std::string_view name, const ZipLimits& limits);
std::string entry_too_large_message(std::string_view name, uint64_t size, const ZipLimits& limits);
std::string archive_too_large_message(uint64_t size, const ZipLimits& limits);

}  // namespace corvane
