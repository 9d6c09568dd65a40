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

// The stream counts input and output in 32 bits; larger ranges are fed in pieces.
constexpr size_t kMaxPiece = size_t{1} << 30;
constexpr size_t kMinOutputRoom = size_t{64} << 10;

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

// Whether the piece just fed in has been worked off completely.
bool piece_done(const isal_zstream& s, bool ends_stream) {
    if (s.avail_in != 0) return false;
    if (ends_stream) return s.internal_state.state == ZSTATE_END;
    // Output room left over means nothing is held back, the flush included.
    return s.avail_out != 0;
}

}  // namespace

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
    s.flush = final ? NO_FLUSH : FULL_FLUSH;

    // Text parts shrink several times over; start near that and grow on demand.
    out.reserve(out.size() + input.size() / 4 + 1024);

    auto* next = reinterpret_cast<uint8_t*>(const_cast<char*>(input.data()));
    size_t left = input.size();
    do {
        const size_t piece = std::min(left, kMaxPiece);
        s.next_in = next;
        s.avail_in = static_cast<uint32_t>(piece);
        s.end_of_stream = final && piece == left;
        next += piece;
        left -= piece;
        do {
            size_t room = std::max(out.capacity() - out.size(), kMinOutputRoom);
            room = std::min<size_t>(room, std::numeric_limits<uint32_t>::max());
            s.next_out = reinterpret_cast<uint8_t*>(out.grow_for(room));
            s.avail_out = static_cast<uint32_t>(room);
            if (isal_deflate(&s) != COMP_OK) throw std::runtime_error("Deflate compression failed");
            out.commit(room - s.avail_out);
        } while (!piece_done(s, final && left == 0));
    } while (left != 0);
}

}  // namespace corvane
