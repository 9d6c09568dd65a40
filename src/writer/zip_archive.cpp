#include "writer/zip_archive.h"

#include <cstring>
#include <optional>
#include <thread>

#include "writer/archive_builder.h"
#include "writer/hardware_threads.h"

namespace corvane {

namespace {

void put_u16(ByteBuffer& out, uint16_t v) {
    char* p = out.grow_for(2);
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
    out.commit(2);
}

void put_u32(ByteBuffer& out, uint32_t v) {
    char* p = out.grow_for(4);
    for (int k = 0; k < 4; ++k) p[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    out.commit(4);
}

// The run of fields that the local header and the central directory header
// share, from "version needed to extract" to the extra field length.
void put_entry_fields(ByteBuffer& out, const ZipEntryRecord& entry) {
    put_u16(out, kZipVersionNeeded);
    put_u16(out, kZipFlagUtf8Names);
    put_u16(out, kZipMethodDeflate);
    put_u16(out, 0);  // modification time
    put_u16(out, 0);  // modification date
    put_u32(out, entry.crc);
    put_u32(out, entry.compressed_size);
    put_u32(out, entry.uncompressed_size);
    put_u16(out, static_cast<uint16_t>(entry.name.size()));
    put_u16(out, 0);  // extra field length
}

}  // namespace

void append_local_header(ByteBuffer& out, const ZipEntryRecord& entry) {
    put_u32(out, 0x04034B50);
    put_entry_fields(out, entry);
    out.append(entry.name);
}

void append_central_header(ByteBuffer& out, const ZipEntryRecord& entry) {
    put_u32(out, 0x02014B50);
    put_u16(out, kZipVersionMadeBy);
    put_entry_fields(out, entry);
    put_u16(out, 0);  // comment length
    put_u16(out, 0);  // disk number start
    put_u16(out, 0);  // internal attributes
    put_u32(out, kZipExternalAttributes);
    put_u32(out, entry.local_header_offset);
    out.append(entry.name);
}

void append_end_record(ByteBuffer& out, uint16_t entry_count, uint32_t directory_size,
                       uint32_t directory_offset) {
    put_u32(out, 0x06054B50);
    put_u16(out, 0);  // number of this disk
    put_u16(out, 0);  // disk where the central directory starts
    put_u16(out, entry_count);
    put_u16(out, entry_count);
    put_u32(out, directory_size);
    put_u32(out, directory_offset);
    put_u16(out, 0);  // comment length
}

namespace {

void move_pieces(std::vector<ByteBuffer>::iterator begin, std::vector<ByteBuffer>::iterator end, char* to) {
    for (auto it = begin; it != end; ++it) {
        if (!it->empty()) std::memcpy(to, it->data(), it->size());
        to += it->size();
        *it = ByteBuffer{};
    }
}

// Below this a second thread costs more than it saves.
constexpr uint64_t kWorthTwoCopiers = uint64_t{8} << 20;

}  // namespace

void move_pieces_into(ArchivePieces& archive, char* to) {
    auto& pieces = archive.pieces;
    if (archive.size < kWorthTwoCopiers || available_parallelism() < 2) {
        move_pieces(pieces.begin(), pieces.end(), to);
        return;
    }
    // The second thread takes the pieces from the middle byte on.
    auto middle = pieces.begin();
    uint64_t offset = 0;
    while (middle != pieces.end() && offset < archive.size / 2) offset += (middle++)->size();
    std::optional<std::thread> helper;
    try {
        helper.emplace(move_pieces, middle, pieces.end(), to + offset);
    } catch (...) {
        move_pieces(middle, pieces.end(), to + offset);  // no thread to be had
    }
    move_pieces(pieces.begin(), middle, to);
    if (helper) helper->join();
}

std::string ArchivePieces::joined() const {
    std::string all;
    all.reserve(size);
    for (const auto& piece : pieces) all.append(piece.view());
    return all;
}

Result<ArchivePieces> build_zip_archive(const std::vector<ZipInput>& entries, unsigned threads,
                                        const ZipLimits& limits) {
    ArchiveBuilder builder(threads, limits);
    for (const auto& e : entries)
        if (Status s = builder.add_entry(e.name, e.content); !s) return s.error();
    return builder.finish();
}

}  // namespace corvane
