#pragma once
// Collects the parts of one workbook and writes them as a ZIP archive to a
// file or to memory.

#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/write_error.h"
#include "xml/package_xml.h"
#include "xml/style_registry.h"

namespace corvane {

struct PartEntry {
    std::string path;
    ByteBuffer content;
};

class PackageWriter {
public:
    // Appends one part; the content is moved in.
    void add_part(std::string path, ByteBuffer content);

    // The seven package-level parts; a null registry means the fixed style sheet.
    void add_package_parts(const std::vector<SheetPackageInfo>& sheets,
                           const StyleRegistry* styles);

    // Compresses every part and writes the archive. The file is created (or
    // truncated) only once the archive is ready to be written.
    Status write_to_file(const std::string& path);
    Result<ByteBuffer> write_to_bytes();

    const std::vector<PartEntry>& parts() const { return parts_; }

private:
    std::vector<PartEntry> parts_;
};

}  // namespace corvane
