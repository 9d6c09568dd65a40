#pragma once
// The ZIP container: one local header and the compressed data per entry, the
// central directory and the end record. Every entry is Deflate-compressed,
// names are UTF-8, times are zero and the attributes those of a plain
// rw-r--r-- file, so that the same parts always give the same bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_buffer.h"
#include "core/write_error.h"

namespace corvane {

// The classic format counts in 32 and 16 bits; beyond these the archive is
// refused rather than written wrongly. Tests lower them.
struct ZipLimits {
    uint64_t max_entry_size = 0xFFFF'FFFF;    // compressed or uncompressed, per entry
    uint64_t max_archive_size = 0xFFFF'FFFF;  // the whole archive, so every offset fits too
    uint64_t max_entries = 0xFFFF;
    uint64_t max_name_length = 0xFFFF;        // bytes
};

// What the central directory repeats of a local header.
struct ZipEntryRecord {
    std::string_view name;
    uint32_t crc = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_header_offset = 0;
};

// A finished archive as the buffers it was laid out in, in order. Putting it
// together copies nothing: writing it to a file or into the caller's memory
// is the one copy its bytes see.
struct ArchivePieces {
    std::vector<ByteBuffer> pieces;
    uint64_t size = 0;

    // The whole archive in one string, for callers that want it so.
    std::string joined() const;
};

// Copies the archive into `to` (room for archive.size bytes), letting go of
// each piece once copied so a large archive is not held twice. A large
// archive is copied by two threads: the copy is mostly the system providing
// fresh pages, and that goes on in parallel.
void move_pieces_into(ArchivePieces& archive, char* to);

struct ZipInput {
    std::string_view name;
    std::string_view content;
};

inline constexpr uint16_t kZipVersionNeeded = 20;
inline constexpr uint16_t kZipVersionMadeBy = 0x033E;  // Unix, format version 6.2
inline constexpr uint16_t kZipFlagUtf8Names = 0x0800;
inline constexpr uint16_t kZipMethodDeflate = 8;
inline constexpr uint32_t kZipExternalAttributes = 0x81A4'0000;  // mode 0o100644 << 16
inline constexpr size_t kZipLocalHeaderSize = 30;
inline constexpr size_t kZipCentralHeaderSize = 46;
inline constexpr size_t kZipEndRecordSize = 22;

void append_local_header(ByteBuffer& out, const ZipEntryRecord& entry);
void append_central_header(ByteBuffer& out, const ZipEntryRecord& entry);
void append_end_record(ByteBuffer& out, uint16_t entry_count, uint32_t directory_size,
                       uint32_t directory_offset);

// Compresses the entries on up to `threads` workers and lays them out in the
// given order, whichever finishes first. Exceeding a limit gives an Io error,
// decided before the caller writes any of it.
Result<ArchivePieces> build_zip_archive(const std::vector<ZipInput>& entries, unsigned threads,
                                        const ZipLimits& limits = {});

}  // namespace corvane
