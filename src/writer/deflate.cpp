#include "writer/deflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace corvane {

namespace {

// Level 1 is the fastest level that still searches for matches; its hash
// tables live in a caller-provided buffer.
constexpr uint32_t kLevel = 1;
constexpr uint32_t kLevelBufferSize = ISAL_DEF_LVL1_DEFAULT;

constexpr size_t kMaxPiece = size_t{1} << 30;
// Where the compressor runs out of output room shapes its blocks, so the room
// offered depends on the input alone, never on what a reused buffer happens
// to hold: enough for any range (Huffman coding grows bytes by at most an
// eighth, plus block headers and flush markers).
size_t output_room(size_t input_size) { return input_size + input_size / 8 + 1024; }
// Up to this many bytes with a flush requested are left to the finishing code.
constexpr size_t kHistoryStart = 16;

// CRC-32 polynomial in reflected form: bit 31 stands for x^0.
constexpr uint32_t kReflectedPoly = 0xEDB88320u;
constexpr uint32_t kXPow0 = 0x80000000u;
constexpr uint32_t kXPow8 = kXPow0 >> 8;

// a * b modulo the CRC polynomial, both in reflected form.
uint32_t multiply_mod_poly(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t bit = kXPow0; bit != 0; bit >>= 1) {
        if (a & bit) product ^= b;
        b = (b & 1) ? (b >> 1) ^ kReflectedPoly : b >> 1;  // b *= x
    }
    return product;
}

// x^(8 * bytes) modulo the polynomial: the shift a CRC undergoes when `bytes`
// more bytes follow.
uint32_t byte_shift(uint64_t bytes) {
    uint32_t result = kXPow0;
    uint32_t square = kXPow8;  // x^(8 * 2^k)
    for (; bytes != 0; bytes >>= 1) {
        if (bytes & 1) result = multiply_mod_poly(result, square);
        square = multiply_mod_poly(square, square);
    }
    return result;
}

// Whether the range just fed in has been worked off completely.
bool range_done(const isal_zstream& s, bool ends_stream) {
    if (s.avail_in != 0) return false;
    if (ends_stream) return s.internal_state.state == ZSTATE_END;
    // Output room left over means nothing is held back, the flush included.
    return s.avail_out != 0;
}

// Feeds `range` (at most kMaxPiece bytes) to the stream with `flush`, growing
// `out` until the stream has taken all of it.
void deflate_range(isal_zstream& s, std::string_view range, uint16_t flush, bool ends_stream,
                   ByteBuffer& out) {
    s.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(range.data()));
    s.avail_in = static_cast<uint32_t>(range.size());
    s.flush = flush;
    s.end_of_stream = ends_stream;
    const size_t room = std::min<size_t>(output_room(range.size()), std::numeric_limits<uint32_t>::max());
    do {
        s.next_out = reinterpret_cast<uint8_t*>(out.grow_for(room));
        s.avail_out = static_cast<uint32_t>(room);
        if (isal_deflate(&s) != COMP_OK) throw std::runtime_error("Deflate compression failed");
        out.commit(room - s.avail_out);
    } while (!range_done(s, ends_stream));
}

}  // namespace

size_t compress_room(size_t input_size) {
    // The first bytes go in on their own, then the rest (in pieces of at most
    // kMaxPiece, each offered its own room).
    return output_room(kHistoryStart) + output_room(input_size) + (input_size / kMaxPiece) * 1024;
}

uint32_t zip_crc32(std::string_view data, uint32_t crc) {
    return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b) {
    return multiply_mod_poly(byte_shift(length_b), crc_a) ^ crc_b;
}

Deflater::Deflater()
    : stream_(std::make_unique<isal_zstream>()),
      level_buffer_(std::make_unique_for_overwrite<uint8_t[]>(kLevelBufferSize)) {}

Deflater::~Deflater() = default;

void Deflater::compress(std::string_view input, bool final, ByteBuffer& out) {
    isal_zstream& s = *stream_;
    isal_deflate_init(&s);
    s.level = kLevel;
    s.level_buf = level_buffer_.get();
    s.level_buf_size = kLevelBufferSize;
    s.gzip_flag = IGZIP_DEFLATE;

    // The fast matcher of libisal 2.30 (every x86 variant) files the third
    // byte of a fresh history under a hash taken from the stream object's
    // address, so the same input could compress differently from run to run
    // or thread to thread. Feeding the first bytes on their own, ended with a
    // sync flush, lets the finishing code (which hashes correctly) start the
    // history, and the matcher never takes that path.
    const size_t head = std::min(input.size(), kHistoryStart);
    if (head < input.size()) {
        deflate_range(s, input.substr(0, head), SYNC_FLUSH, false, out);
        input.remove_prefix(head);
    }

    // The stream counts input and output in 32 bits; larger ranges are fed in
    // pieces that continue one another.
    while (input.size() > kMaxPiece) {
        deflate_range(s, input.substr(0, kMaxPiece), NO_FLUSH, false, out);
        input.remove_prefix(kMaxPiece);
    }
    deflate_range(s, input, final ? NO_FLUSH : FULL_FLUSH, final, out);
}

}  // namespace corvane
