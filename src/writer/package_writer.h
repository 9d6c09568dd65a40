#pragma once
// Collects the parts of one workbook and writes them as a ZIP archive to a
// file or to memory.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/chunk_sink.h"
#include "core/write_error.h"
#include "writer/zip_archive.h"
#include "xml/package_xml.h"
#include "xml/style_registry.h"

namespace corvane {

// Produces a part's text through a sink, piece by piece, when the archive is written.
using PartWriter = std::function<Status(const ChunkSink& sink)>;

struct PartEntry {
    std::string path;
    ByteBuffer content;
    PartWriter writer;  // set for a streamed part; its content then stays empty
};

class PackageWriter {
public:
    // With `streamed_part_threads` of 2 or more and at least two streamed
    // parts, the streamed parts are produced side by side on a pool of that
    // many threads (never more than there are such parts); otherwise one
    // after another. The archive is the same either way.
    explicit PackageWriter(uint64_t streamed_part_threads = 1)
        : streamed_part_threads_(streamed_part_threads) {}

    // Appends one part; the content is moved in.
    void add_part(std::string path, ByteBuffer content);

    // Appends a part whose text is produced only while the archive is
    // written, so that a large part is compressed as it is generated and
    // never held whole. A failure of the writer fails the write; when
    // several fail side by side, the first of them in submission order
    // is reported.
    void add_streamed_part(std::string path, PartWriter writer);

    // The seven package-level parts; a null registry means the fixed style sheet.
    void add_package_parts(const std::vector<SheetPackageInfo>& sheets,
                           const StyleRegistry* styles);

    // Compresses every part and writes the archive. A regular file (new or
    // existing) is replaced whole by a temporary file written while the parts
    // are compressed; on failure the path is left as it was (see output_file.h).
    Status write_to_file(const std::string& path);
    Result<ArchivePieces> write_to_bytes();

    const std::vector<PartEntry>& parts() const { return parts_; }

private:
    uint64_t streamed_part_threads_;
    std::vector<PartEntry> parts_;
};

}  // namespace corvane
