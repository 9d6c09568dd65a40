#include "writer/zip_archive.h"

#include <algorithm>
#include <optional>
#include <string>

#include "writer/parallel_deflate.h"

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

std::string too_many_entries(uint64_t count, const ZipLimits& limits) {
    return "archive would hold " + std::to_string(count) + " entries, more than the " +
           std::to_string(limits.max_entries) + " a ZIP file without ZIP64 records can list";
}

std::string name_too_long(std::string_view name, const ZipLimits& limits) {
    return "entry name of " + std::to_string(name.size()) + " bytes is longer than the " +
           std::to_string(limits.max_name_length) + " bytes a ZIP header can hold";
}

std::string entry_too_large(std::string_view name, uint64_t size, const ZipLimits& limits) {
    return "entry " + std::string(name) + " is " + std::to_string(size) + " bytes, more than the " +
           std::to_string(limits.max_entry_size) + " a ZIP file without ZIP64 records can hold";
}

std::string archive_too_large(uint64_t size, const ZipLimits& limits) {
    return "archive would be at least " + std::to_string(size) + " bytes, more than the " +
           std::to_string(limits.max_archive_size) + " a ZIP file without ZIP64 records can address";
}

// Limits a caller raised past what the header fields can hold fall back to the fields.
ZipLimits within_format(const ZipLimits& asked) {
    const ZipLimits format;
    return {std::min(asked.max_entry_size, format.max_entry_size),
            std::min(asked.max_archive_size, format.max_archive_size),
            std::min(asked.max_entries, format.max_entries),
            std::min(asked.max_name_length, format.max_name_length)};
}

// What can be refused from the inputs alone, before any compression.
Status check_inputs(const std::vector<ZipInput>& entries, const ZipLimits& limits) {
    if (entries.size() > limits.max_entries)
        return WriteError::io(too_many_entries(entries.size(), limits));
    for (const auto& e : entries) {
        if (e.name.size() > limits.max_name_length) return WriteError::io(name_too_long(e.name, limits));
        if (e.content.size() > limits.max_entry_size)
            return WriteError::io(entry_too_large(e.name, e.content.size(), limits));
    }
    return {};
}

}  // namespace

void append_local_header(ByteBuffer& out, const ZipEntryRecord& entry) {
    put_u32(out, 0x04034B50);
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
    out.append(entry.name);
}

void append_central_header(ByteBuffer& out, const ZipEntryRecord& entry) {
    put_u32(out, 0x02014B50);
    put_u16(out, kZipVersionMadeBy);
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

Result<ByteBuffer> build_zip_archive(const std::vector<ZipInput>& entries, unsigned threads,
                                     const ZipLimits& asked_limits) {
    const ZipLimits limits = within_format(asked_limits);
    if (Status s = check_inputs(entries, limits); !s) return s.error();

    // The central directory's size is known from the names alone.
    uint64_t directory_size = 0;
    uint64_t content_size = 0;
    for (const auto& e : entries) {
        directory_size += kZipCentralHeaderSize + e.name.size();
        content_size += e.content.size();
    }

    ByteBuffer out(content_size / 8 + directory_size + 4096);
    std::vector<ZipEntryRecord> records;
    records.reserve(entries.size());
    std::optional<WriteError> refused;

    // Refuses as soon as the entries written so far plus the directory and
    // end record cannot fit, so no oversized archive is ever assembled.
    auto place = [&](size_t i, CompressedEntry&& c) {
        if (c.data.size() > limits.max_entry_size) {
            refused = WriteError::io(entry_too_large(entries[i].name, c.data.size(), limits));
            return false;
        }
        const uint64_t offset = out.size();
        const uint64_t end = offset + kZipLocalHeaderSize + entries[i].name.size() + c.data.size();
        if (end + directory_size + kZipEndRecordSize > limits.max_archive_size) {
            refused = WriteError::io(archive_too_large(end + directory_size + kZipEndRecordSize, limits));
            return false;
        }
        ZipEntryRecord record{entries[i].name, c.crc, static_cast<uint32_t>(c.data.size()),
                              static_cast<uint32_t>(c.uncompressed_size), static_cast<uint32_t>(offset)};
        append_local_header(out, record);
        out.append(c.data.view());
        records.push_back(record);
        return true;
    };

    std::vector<std::string_view> contents;
    contents.reserve(entries.size());
    for (const auto& e : entries) contents.push_back(e.content);
    if (!compress_in_order(contents, threads, place)) return *refused;

    const uint64_t directory_offset = out.size();
    for (const auto& record : records) append_central_header(out, record);
    append_end_record(out, static_cast<uint16_t>(records.size()), static_cast<uint32_t>(directory_size),
                      static_cast<uint32_t>(directory_offset));
    if (out.size() > limits.max_archive_size) return WriteError::io(archive_too_large(out.size(), limits));
    return out;
}

}  // namespace corvane
