// [Content_Types].xml: the content type of every part, by extension (Default)
// or by part name (Override).

#include <string_view>
#include <vector>

#include "xml/ooxml_names.h"
#include "xml/package_xml.h"
#include "xml/text.h"

namespace corvane {

std::string_view image_content_type(std::string_view extension) {
    if (extension == "png") return "image/png";
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "gif") return "image/gif";
    if (extension == "bmp") return "image/bmp";
    if (extension == "tif" || extension == "tiff") return "image/tiff";
    return "application/octet-stream";
}

namespace {

// Each extension once, in order of first appearance, so that the text does not
// depend on hashing or on the run.
std::vector<std::string_view> distinct_image_extensions(const std::vector<SheetPackageInfo>& sheets) {
    std::vector<std::string_view> seen;
    for (const auto& sheet : sheets)
        for (const auto& ext : sheet.image_extensions) {
            bool known = false;
            for (auto s : seen) known = known || s == ext;
            if (!known) seen.push_back(ext);
        }
    return seen;
}

void types_start(ByteBuffer& out) {
    out.lit("<Types xmlns=\"");
    out.lit(ooxml::kNsContentTypes);
    out.lit("\">");
}

void fixed_defaults(ByteBuffer& out) {
    out.lit("<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>");
    out.lit("<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
}

void image_default(ByteBuffer& out, std::string_view extension) {
    out.lit("<Default Extension=\"");
    xml_escape(out, extension);
    out.lit("\" ContentType=\"");
    out.append(image_content_type(extension));
    out.lit("\"/>");
}

void fixed_overrides(ByteBuffer& out) {
    out.lit("<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>");
    out.lit("<Override PartName=\"/xl/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>");
    out.lit("<Override PartName=\"/docProps/core.xml\" "
            "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>");
    out.lit("<Override PartName=\"/docProps/app.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>");
}

constexpr std::string_view kWorksheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr std::string_view kTableType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
constexpr std::string_view kChartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
constexpr std::string_view kDrawingType = "application/vnd.openxmlformats-officedocument.drawing+xml";

// The Override of the n-th part of a numbered kind, e.g. /xl/tables/table3.xml.
void numbered_override(ByteBuffer& out, std::string_view part_prefix, uint64_t n,
                       std::string_view content_type) {
    out.lit("<Override PartName=\"");
    out.append(part_prefix);
    append_uint(out, n);
    out.lit(".xml\" ContentType=\"");
    out.append(content_type);
    out.lit("\"/>");
}

}  // namespace

ByteBuffer write_content_types_xml(const std::vector<SheetPackageInfo>& sheets) {
    const auto extensions = distinct_image_extensions(sheets);
    uint64_t tables = 0, charts = 0;
    for (const auto& sheet : sheets) {
        tables += sheet.table_count;
        charts += sheet.chart_count;
    }
    ByteBuffer out(1000 + 150 * sheets.size() + 100 * (tables + charts + extensions.size()));

    out.lit(ooxml::kXmlDeclaration);
    types_start(out);
    fixed_defaults(out);
    for (auto ext : extensions) image_default(out, ext);
    fixed_overrides(out);
    for (uint64_t n = 1; n <= sheets.size(); ++n)
        numbered_override(out, "/xl/worksheets/sheet", n, kWorksheetType);
    for (uint64_t t = 1; t <= tables; ++t) numbered_override(out, "/xl/tables/table", t, kTableType);
    for (uint64_t c = 1; c <= charts; ++c) numbered_override(out, "/xl/charts/chart", c, kChartType);
    uint64_t drawing = 0;
    for (const auto& sheet : sheets)
        if (sheet.has_drawing) numbered_override(out, "/xl/drawings/drawing", ++drawing, kDrawingType);
    out.lit("</Types>");
    return out;
}

}  // namespace corvane
