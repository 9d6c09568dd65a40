// [Content_Types].xml: the content type of every part, by extension (Default)
// or by part name (Override).

#include <string_view>
#include <vector>

#include "xml/ooxml_names.h"
#include "xml/package_xml.h"
#include "xml/text.h"

namespace corvane {

// Compares exact lower-case spellings; whatever matches none gets the general binary type.
// Defaults and media_override both ask here, so a picture's type is the same by either route.
std::string_view image_content_type(std::string_view extension) {
    if (extension == "png") return "image/png";
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "gif") return "image/gif";
    if (extension == "bmp") return "image/bmp";
    if (extension == "tif" || extension == "tiff") return "image/tiff";
    return "application/octet-stream";
}

namespace {

constexpr std::string_view kRelationshipsType = "application/vnd.openxmlformats-package.relationships+xml";
constexpr std::string_view kXmlType = "application/xml";

// Folds only A to Z, by hand, so the result does not depend on the locale. The size check comes
// first because the loop indexes both views with the length of `a`.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Owns no text: a picture's extension is a view into the strings of `sheets`, which must outlive
// it.
struct ContentTypeDefault {
    std::string_view extension;
    std::string_view content_type;
};

// What the pictures add. Package readers compare extensions without regard
// to case, so an extension has one Default whatever its spelling: the first
// spelling gets it ("rels" and "xml" belong to the package), in order of first
// appearance so that the text does not depend on the run. A picture whose
// extension is spelled otherwise, or whose type differs from its Default's,
// gets an Override of its media part instead.
struct ImageContentTypes {
    std::vector<ContentTypeDefault> defaults;  // the package's two first
    std::vector<std::pair<uint64_t, std::string_view>> overrides;  // image number, extension
};

// For the pictures png, PNG, jpg the defaults become rels, xml, png, jpg, and the only override is
// number 2 with "PNG", which matches png except in spelling.
ImageContentTypes image_content_types(const std::vector<SheetPackageInfo>& sheets) {
    ImageContentTypes types;
    types.defaults = {{"rels", kRelationshipsType}, {"xml", kXmlType}};
    uint64_t image_number = 0;
    for (const auto& sheet : sheets)
        for (const std::string& ext : sheet.image_extensions) {
            // Counts every picture, also those that need no override, and runs on across sheets,
            // because the number is part of the media part's name.
            ++image_number;
            const std::string_view type = image_content_type(ext);
            // Looked up afresh for each picture: adding a default may move the vector's elements,
            // so a pointer into it must not be kept past the push_back below.
            const ContentTypeDefault* known = nullptr;
            for (const auto& d : types.defaults)
                if (same_ignoring_ascii_case(d.extension, ext)) known = &d;
            // A picture with the extension "xml" shows the type test at work: the spelling equals
            // the package's own default, but application/xml is not the picture's type, so it gets
            // an override.
            if (!known)
                types.defaults.push_back({ext, type});
            else if (known->extension != ext || known->content_type != type)
                types.overrides.emplace_back(image_number, ext);
        }
    return types;
}

// Leaves Types open; write_content_types_xml writes the end tag after the last override.
void types_start(ByteBuffer& out) {
    out.lit("<Types xmlns=\"");
    out.lit(ooxml::kNsContentTypes);
    out.lit("\">");
}

// Only the extension is escaped, since it can come from a picture; the content types are constants
// of this unit that hold no markup characters.
void content_type_default(ByteBuffer& out, const ContentTypeDefault& d) {
    out.lit("<Default Extension=\"");
    xml_escape(out, d.extension);
    out.lit("\" ContentType=\"");
    out.append(d.content_type);
    out.lit("\"/>");
}

// These parts end in .xml, so without an override the "xml" default would make each of them plain
// application/xml. The same holds for the numbered parts.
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
    // The prefix and type go out unescaped, so callers must pass text that is already valid in an
    // attribute, as the constants here are.
    out.lit("<Override PartName=\"");
    out.append(part_prefix);
    append_uint(out, n);
    out.lit(".xml\" ContentType=\"");
    out.append(content_type);
    out.lit("\"/>");
}

// Writes the extension in the picture's own spelling, since the override has to name the part and
// not its default.
void media_override(ByteBuffer& out, uint64_t image_number, std::string_view extension) {
    out.lit("<Override PartName=\"/xl/media/image");
    append_uint(out, image_number);
    out.push_back('.');
    xml_escape(out, extension);
    out.lit("\" ContentType=\"");
    out.append(image_content_type(extension));
    out.lit("\"/>");
}

}  // namespace

ByteBuffer write_content_types_xml(const std::vector<SheetPackageInfo>& sheets) {
    const ImageContentTypes images = image_content_types(sheets);
    // Tables and charts are numbered through the whole workbook, so totals are enough: sheets with
    // 2 and 1 tables give table1 to table3.
    uint64_t tables = 0, charts = 0;
    for (const auto& sheet : sheets) {
        tables += sheet.table_count;
        charts += sheet.chart_count;
    }
    // Estimates the length from the number of parts: 2 sheets, 3 tables, no charts, 3 defaults and
    // no overrides give 1000 + 300 + 600 = 1900.
    ByteBuffer out(1000 + 150 * sheets.size() + 100 * (tables + charts + images.defaults.size()) +
                   150 * images.overrides.size());

    out.lit(ooxml::kXmlDeclaration);
    types_start(out);
    for (const auto& d : images.defaults) content_type_default(out, d);
    fixed_overrides(out);
    for (uint64_t n = 1; n <= sheets.size(); ++n)
        numbered_override(out, "/xl/worksheets/sheet", n, kWorksheetType);
    for (uint64_t t = 1; t <= tables; ++t) numbered_override(out, "/xl/tables/table", t, kTableType);
    for (uint64_t c = 1; c <= charts; ++c) numbered_override(out, "/xl/charts/chart", c, kChartType);
    // Counts only the sheets that have a drawing, so its number can differ from the sheet's: with
    // drawings on sheets 1 and 3, the third sheet's part is drawing2.
    uint64_t drawing = 0;
    for (const auto& sheet : sheets)
        if (sheet.has_drawing) numbered_override(out, "/xl/drawings/drawing", ++drawing, kDrawingType);
    for (const auto& [number, ext] : images.overrides) media_override(out, number, ext);
    out.lit("</Types>");
    return out;
}

}  // namespace corvane
