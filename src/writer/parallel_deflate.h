#pragma once
// Compression of many inputs on worker threads, handed back in input order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/byte_buffer.h"
#include "writer/deflate.h"

namespace corvane {

struct CompressedEntry {
    uint32_t crc = 0;
    uint64_t uncompressed_size = 0;
    ByteBuffer data;  // one complete raw Deflate stream
};

// Compresses `input` into one complete stream with its CRC.
CompressedEntry compress_entry(Deflater& deflater, std::string_view input);

// The work done for one input; compress_entry unless a caller needs another.
using EntryCompressor = std::function<CompressedEntry(Deflater&, std::string_view)>;

// Receives entry i; returning false stops the remaining work.
using CompressedSink = std::function<bool(size_t index, CompressedEntry&& entry)>;

// Compresses every input on up to `threads` workers and passes each result to
// `sink` on the calling thread, strictly in input order, as soon as it and
// every earlier one are ready, whichever worker finishes first. All workers
// have been joined when this returns or throws; an exception raised in a
// worker (out of memory) or by `sink` is rethrown here. Returns false when
// `sink` stopped the work.
bool compress_in_order(const std::vector<std::string_view>& inputs, unsigned threads,
                       const CompressedSink& sink,
                       const EntryCompressor& compress = compress_entry);

}  // namespace corvane
