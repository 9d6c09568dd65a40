#pragma once
// Collects the parts of one workbook and writes them as a ZIP archive to a
// file or to memory.

#include <functional>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/chunk_sink.h"
#include "core/write_error.h"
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
    // Appends one part; the content is moved in.
    void add_part(std::string path, ByteBuffer content);

    // Appends a part whose text is produced only while the archive is
    // written, so that a large part is compressed as it is generated and
    // never held whole. A failure of the writer fails the write.
    void add_streamed_part(std::string path, PartWriter writer);

    // The seven package-level parts; a null registry means the fixed style sheet.
    void add_package_parts(const std::vector<SheetPackageInfo>& sheets,
                           const StyleRegistry* styles);

    // Compresses every part and writes the archive. The file is created (or
    // truncated) only once the whole archive is ready in memory.
    Status write_to_file(const std::string& path);
    Result<ByteBuffer> write_to_bytes();

    const std::vector<PartEntry>& parts() const { return parts_; }

private:
    std::vector<PartEntry> parts_;
};

}  // namespace corvane
