// Reads an archive back field by field, for the tests of the ZIP output.

#include "zip_reader.h"

#include <isa-l/igzip_lib.h>

#include <memory>

#include "check.h"
#include "writer/deflate.h"

namespace native_test {

using corvane::zip_crc32;

// Decodes in one stateless call, so the whole stream and an output buffer large enough for all of
// it must be in memory up front.
std::string inflate(std::string_view compressed, size_t expected_size, bool* ok) {
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    // The slack lets a stream that runs slightly long still finish and show its real length: with
    // 100 expected, 110 decoded bytes give a size of 110, while more than 164 overflow and clear
    // *ok.
    std::string out(expected_size + 64, '\0');
    state->next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(compressed.data()));
    state->avail_in = static_cast<uint32_t>(compressed.size());
    state->next_out = reinterpret_cast<uint8_t*>(out.data());
    state->avail_out = static_cast<uint32_t>(out.size());
    const int rc = isal_inflate_stateless(state.get());
    *ok = rc == ISAL_DECOMP_OK;
    out.resize(state->total_out);
    return out;
}

// Little-endian, so bytes 3E 03 give 0x033E. Going through uint8_t stops a byte of 0x80 or more
// from sign-extending over the other half. The caller must keep at + 1 inside the view.
uint16_t u16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t u32(std::string_view b, size_t at) {
    // The upper half is widened before the shift, which would otherwise run in signed int. Bytes
    // 50 4B 05 06 give 0x0605 << 16 | 0x4B50 = 0x06054B50.
    return static_cast<uint32_t>(u16(b, at)) | static_cast<uint32_t>(u16(b, at + 2)) << 16;
}

// Reads the archive back through its end record and central directory, checks
// every fixed field of every header against the expected constants and the
// local header against the central one, inflates and CRC-checks each entry.
std::vector<ReadEntry> read_zip(std::string_view zip, bool* ok) {
    std::vector<ReadEntry> entries;
    *ok = false;
    if (zip.size() < 22) return entries;
    // The end record is taken as the last 22 bytes, with no backward search; this holds only for
    // an archive without a trailing comment, hence the zero length expected at eocd + 20.
    const size_t eocd = zip.size() - 22;
    CHECK_EQ(u32(zip, eocd), 0x06054B50u);
    CHECK_EQ(u16(zip, eocd + 4), 0);
    CHECK_EQ(u16(zip, eocd + 6), 0);
    const uint16_t count = u16(zip, eocd + 8);
    CHECK_EQ(u16(zip, eocd + 10), count);
    const uint32_t dir_size = u32(zip, eocd + 12);
    const uint32_t dir_offset = u32(zip, eocd + 16);
    CHECK_EQ(u16(zip, eocd + 20), 0);
    // Summed in 64 bits so that a large offset and size cannot wrap round to a matching value.
    CHECK_EQ(uint64_t{dir_offset} + dir_size, uint64_t{eocd});

    size_t at = dir_offset;
    size_t expected_local = 0;  // entries follow each other with nothing between
    for (uint16_t i = 0; i < count; ++i) {
        CHECK_EQ(u32(zip, at), 0x02014B50u);
        CHECK_EQ(u16(zip, at + 4), 0x033E);
        CHECK_EQ(u16(zip, at + 6), 20);
        CHECK_EQ(u16(zip, at + 8), 0x0800);
        CHECK_EQ(u16(zip, at + 10), 8);
        CHECK_EQ(u16(zip, at + 12), 0);
        CHECK_EQ(u16(zip, at + 14), 0);
        const uint32_t crc = u32(zip, at + 16);
        const uint32_t csize = u32(zip, at + 20);
        const uint32_t usize = u32(zip, at + 24);
        const uint16_t name_len = u16(zip, at + 28);
        CHECK_EQ(u16(zip, at + 30), 0);
        CHECK_EQ(u16(zip, at + 32), 0);
        CHECK_EQ(u16(zip, at + 34), 0);
        CHECK_EQ(u16(zip, at + 36), 0);
        CHECK_EQ(u32(zip, at + 38), 0x81A40000u);
        const uint32_t local = u32(zip, at + 42);
        const std::string name(zip.substr(at + 46, name_len));
        // Only the name is added to the fixed 46 bytes because the extra field and comment lengths
        // were checked to be zero; a 5-byte name advances by 51.
        at += 46 + name_len;

        CHECK_EQ(size_t{local}, expected_local);
        CHECK_EQ(u32(zip, local), 0x04034B50u);
        CHECK_EQ(u16(zip, local + 4), 20);
        CHECK_EQ(u16(zip, local + 6), 0x0800);
        CHECK_EQ(u16(zip, local + 8), 8);
        CHECK_EQ(u16(zip, local + 10), 0);
        CHECK_EQ(u16(zip, local + 12), 0);
        CHECK_EQ(u32(zip, local + 14), crc);
        CHECK_EQ(u32(zip, local + 18), csize);
        CHECK_EQ(u32(zip, local + 22), usize);
        CHECK_EQ(u16(zip, local + 26), name_len);
        CHECK_EQ(u16(zip, local + 28), 0);
        CHECK_EQ(std::string(zip.substr(local + 30, name_len)), name);
        const std::string_view data = zip.substr(local + 30 + name_len, csize);
        // A first entry with a 5-byte name and 20 compressed bytes puts the next local header at 0
        // + 30 + 5 + 20 = 55.
        expected_local = local + 30 + name_len + csize;

        bool inflated = false;
        std::string content = inflate(data, usize, &inflated);
        CHECK(inflated);
        CHECK_EQ(content.size(), size_t{usize});
        CHECK_EQ(zip_crc32(content), crc);
        entries.push_back({name, std::move(content), std::string(data)});
    }
    // The last entry's data must end where the directory starts; with no entries, both are 0.
    CHECK_EQ(expected_local, size_t{dir_offset});
    CHECK_EQ(at, eocd);
    *ok = true;
    return entries;
}

}  // namespace native_test
