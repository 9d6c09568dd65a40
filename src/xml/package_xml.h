#pragma once
// The package-level parts: [Content_Types].xml, _rels/.rels, docProps/core.xml,
// docProps/app.xml, xl/workbook.xml, xl/_rels/workbook.xml.rels, and the
// worksheet relationships part. One source file per part.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_buffer.h"
#include "core/cell_range.h"
#include "core/sheet_options.h"

namespace corvane {

struct SheetPackageInfo {
    std::string name;
    uint64_t table_count = 0;
    uint64_t chart_count = 0;
    bool has_drawing = false;
    // The extension of each media part stored with this sheet, in part-number
    // order: a picture whose bytes an earlier one already stored adds none.
    std::vector<std::string> image_extensions;
    // The range of the sheet's own filter, which the workbook names for
    // readers that find a sheet's filter by that name.
    std::optional<CellRange> filter;
};

// Content type of a media part by its file extension (exact, case-sensitive).
std::string_view image_content_type(std::string_view extension);

ByteBuffer write_content_types_xml(const std::vector<SheetPackageInfo>& sheets);
ByteBuffer write_root_rels_xml();
ByteBuffer write_core_xml();
ByteBuffer write_app_xml(const std::vector<SheetPackageInfo>& sheets);
ByteBuffer write_workbook_xml(const std::vector<SheetPackageInfo>& sheets);
ByteBuffer write_workbook_rels_xml(const std::vector<SheetPackageInfo>& sheets);

// Number n of the styles relationship "rId{n}" in the workbook relationships:
// 100 while that cannot clash with a worksheet's "rId1".."rId{N}", else N + 1.
uint64_t styles_relationship_number(uint64_t sheet_count);

// xl/worksheets/_rels/sheet{n}.xml.rels: hyperlinks rId1.., tables rIdTable1..
// (targets numbered from first_table_number), then the drawing when present.
ByteBuffer write_sheet_rels_xml(const CellTextList<Hyperlink>& hyperlinks,
                                uint64_t first_table_number, uint64_t table_count,
                                std::optional<uint64_t> drawing_number);

}  // namespace corvane
