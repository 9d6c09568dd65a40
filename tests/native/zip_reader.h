#pragma once
// A strict reader of the archives the ZIP output writes: through the end record
// and the central directory, every fixed field of every header checked against
// the expected constants, local headers against central ones, each entry
// inflated and CRC-checked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace native_test {

struct ReadEntry {
    std::string name;
    std::string content;
    std::string compressed;
};

uint16_t u16(std::string_view b, size_t at);
uint32_t u32(std::string_view b, size_t at);

// Raw Deflate to at most expected_size (+ slack) bytes; *ok when the stream is complete.
std::string inflate(std::string_view compressed, size_t expected_size, bool* ok);

// The entries in directory order; *ok once the whole archive was walked.
std::vector<ReadEntry> read_zip(std::string_view zip, bool* ok);

}  // namespace native_test
