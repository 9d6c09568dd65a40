#pragma once
// Raw Deflate at the fastest level and the CRC-32 that ZIP entries carry.
//
// A byte range can be compressed on its own and ended with a full flush, so a
// large input can be cut into ranges that are compressed independently (on
// different threads) and concatenated into one valid stream: every range but
// the last with final = false, the last with final = true. Their CRCs join
// with crc32_combine.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/byte_buffer.h"

struct isal_zstream;

namespace corvane {

// CRC-32 (ZIP/gzip polynomial) of `data`, continuing from `crc` (0 to start).
uint32_t zip_crc32(std::string_view data, uint32_t crc = 0);

// CRC-32 of A followed by B, from crc(A), crc(B) and the length of B.
uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b);

// Bytes of room that compress() may ask of `out` for an input of this size,
// beyond what `out` already holds. Reserving it first means the buffer is
// never moved while compressing.
size_t compress_room(size_t input_size);

// One compressor with its working memory; reuse it for many ranges, one range
// at a time (one per thread).
class Deflater {
public:
    Deflater();
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Appends the raw Deflate form of `input` to `out`. With `final` the output
    // ends the stream; without it, it ends byte-aligned after a full flush and
    // refers to nothing outside `input`, ready to be followed by another range.
    void compress(std::string_view input, bool final, ByteBuffer& out);

private:
    std::unique_ptr<isal_zstream> stream_;
    std::unique_ptr<uint8_t[]> level_buffer_;
};

}  // namespace corvane
