// Drawing parts and their relationships (exact texts), and the extension of
// a picture's media part.

#include <string>
#include <vector>

#include "check.h"
#include "core/image_extension.h"
#include "xml/drawing_xml.h"

using namespace corvane;

namespace {

// Copies the bytes, so the result stays valid when the buffer passed in is a temporary, as in the
// checks below.
std::string text(const ByteBuffer& b) { return std::string(b.view()); }

// Each corner is given as column, then row. The data range of the chart keeps its defaults, since
// the expected drawing text shows nothing of it.
ChartSpec chart_at(uint64_t from_col, uint64_t from_row, uint64_t to_col, uint64_t to_row) {
    ChartSpec c;
    c.from_col = from_col;
    c.from_row = from_row;
    c.to_col = to_col;
    c.to_row = to_row;
    return c;
}

ImageSpec image_at(uint64_t from_col, uint64_t from_row, uint64_t to_col, uint64_t to_row,
                   std::string extension = "png") {
    // The braces fill the fields by position, so this has to follow any change in their order; two
    // swapped numbers would still compile.
    return ImageSpec{"", std::move(extension), from_col, from_row, to_col, to_row};
}

const std::string kStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">\n";

// Opens the anchor without closing it: a chart_frame or picture comes next and kAnchorEnd ends it.
// The numbers appear as given, with nothing added, so (4, 1) becomes column 4 and row 1. Zero
// offsets put the corners of the object exactly on cell corners.
std::string anchor_cells(uint64_t fc, uint64_t fr, uint64_t tc, uint64_t tr) {
    auto cell = [](const char* tag, uint64_t col, uint64_t row) {
        return std::string("<xdr:") + tag + ">\n<xdr:col>" + std::to_string(col) +
               "</xdr:col>\n<xdr:colOff>0</xdr:colOff>\n<xdr:row>" + std::to_string(row) +
               "</xdr:row>\n<xdr:rowOff>0</xdr:rowOff>\n</xdr:" + tag + ">\n";
    };
    return "<xdr:twoCellAnchor>\n" + cell("from", fc, fr) + cell("to", tc, tr);
}

// The two numbers are independent. id is the object's number within the drawing, while k counts
// charts only and goes into both the name and rIdChart, which must match an Id in the
// relationships part. The second chart of a charts-only drawing, for example, has id 1002 but
// rIdChart2.
std::string chart_frame(int id, int k) {
    return "<xdr:graphicFrame macro=\"\">\n<xdr:nvGraphicFramePr>\n<xdr:cNvPr id=\"" + std::to_string(id) +
           "\" name=\"Chart " + std::to_string(k) +
           "\"/>\n<xdr:cNvGraphicFramePr/>\n</xdr:nvGraphicFramePr>\n"
           "<xdr:xfrm>\n<a:off x=\"0\" y=\"0\"/>\n<a:ext cx=\"0\" cy=\"0\"/>\n</xdr:xfrm>\n"
           "<a:graphic>\n<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">\n"
           "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rIdChart" +
           std::to_string(k) + "\"/>\n</a:graphicData>\n</a:graphic>\n</xdr:graphicFrame>\n";
}

// k counts pictures from 1 however many charts come before them: after two charts the first
// picture has id 3, but is named Image 1 and embeds rIdImage1.
std::string picture(int id, int k) {
    return "<xdr:pic>\n<xdr:nvPicPr>\n<xdr:cNvPr id=\"" + std::to_string(id) + "\" name=\"Image " +
           std::to_string(k) +
           "\"/>\n<xdr:cNvPicPr>\n<a:picLocks noChangeAspect=\"1\"/>\n</xdr:cNvPicPr>\n</xdr:nvPicPr>\n"
           "<xdr:blipFill>\n<a:blip xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
           "r:embed=\"rIdImage" +
           std::to_string(k) +
           "\"/>\n<a:stretch>\n<a:fillRect/>\n</a:stretch>\n</xdr:blipFill>\n"
           "<xdr:spPr>\n<a:xfrm>\n<a:off x=\"0\" y=\"0\"/>\n<a:ext cx=\"0\" cy=\"0\"/>\n</a:xfrm>\n"
           "<a:prstGeom prst=\"rect\">\n<a:avLst/>\n</a:prstGeom>\n</xdr:spPr>\n</xdr:pic>\n";
}

// Closes what anchor_cells opened; clientData has to be the last child of an anchor.
const std::string kAnchorEnd = "<xdr:clientData/>\n</xdr:twoCellAnchor>\n";

const std::string kRelsStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n";

}  // namespace

TEST_CASE("drawing: chart frames first, then pictures, one id counter over both") {
    // The to cell above and left of the from cell is written as given.
    const std::vector<ChartSpec> charts{chart_at(4, 1, 12, 16), chart_at(0, 20, 8, 35)};
    const std::vector<ImageSpec> images{image_at(10, 2, 3, 1), image_at(0, 0, 1, 1), image_at(5, 5, 6, 9)};
    // The charts take ids 1 and 2 and the pictures go on with 3 to 5. The comparison covers the
    // whole text, so line breaks count too, including the lack of one after the closing tag.
    CHECK_EQ(text(write_drawing_xml(charts, images)),
             kStart + anchor_cells(4, 1, 12, 16) + chart_frame(1, 1) + kAnchorEnd + anchor_cells(0, 20, 8, 35) +
                 chart_frame(2, 2) + kAnchorEnd + anchor_cells(10, 2, 3, 1) + picture(3, 1) + kAnchorEnd +
                 anchor_cells(0, 0, 1, 1) + picture(4, 2) + kAnchorEnd + anchor_cells(5, 5, 6, 9) +
                 picture(5, 3) + kAnchorEnd + "</xdr:wsDr>");
}

TEST_CASE("drawing: pictures alone count their ids from 1") {
    // The largest value has to come out with all its 20 digits, so it must not be narrowed or made
    // signed on the way to the text. Pairing it with 0 in each corner also exposes a swapped row
    // and column.
    const uint64_t big = UINT64_MAX;
    CHECK_EQ(text(write_drawing_xml({}, {image_at(big, 0, 0, big)})),
             kStart + anchor_cells(big, 0, 0, big) + picture(1, 1) + kAnchorEnd + "</xdr:wsDr>");
}

TEST_CASE("drawing: the charts-only drawing numbers its objects from 1001") {
    // Only the object ids start higher; names and relationship ids still begin at 1, as in an
    // ordinary drawing.
    CHECK_EQ(text(write_charts_only_drawing_xml({chart_at(1, 2, 3, 4), chart_at(5, 6, 7, 8)})),
             kStart + anchor_cells(1, 2, 3, 4) + chart_frame(1001, 1) + kAnchorEnd + anchor_cells(5, 6, 7, 8) +
                 chart_frame(1002, 2) + kAnchorEnd + "</xdr:wsDr>");
}

TEST_CASE("drawing relationships: local ids, workbook-wide part numbers") {
    // The & and ' of the second extension are legal in a part name, as the last test shows, so
    // they are kept and have to be escaped for the XML attribute.
    const std::vector<ImageSpec> images{image_at(0, 0, 1, 1, "png"), image_at(0, 0, 1, 1, "a&b'")};
    // Chart parts are numbered in sequence from the first number given, so two charts from 4 are
    // chart4 and chart5. Pictures take their numbers from the list instead, one for each image in
    // order: 7, then 8.
    CHECK_EQ(text(write_drawing_rels_xml(2, images, 4, {7, 8})),
             kRelsStart +
                 "<Relationship Id=\"rIdChart1\" "
                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart\" "
                 "Target=\"../charts/chart4.xml\"/>\n"
                 "<Relationship Id=\"rIdChart2\" "
                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart\" "
                 "Target=\"../charts/chart5.xml\"/>\n"
                 "<Relationship Id=\"rIdImage1\" "
                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                 "Target=\"../media/image7.png\"/>\n"
                 "<Relationship Id=\"rIdImage2\" "
                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                 "Target=\"../media/image8.a&amp;b&apos;\"/>\n"
                 "</Relationships>");
    // Without charts the first part number is not used, and the root element is written with
    // nothing in it.
    CHECK_EQ(text(write_drawing_rels_xml(0, {}, 1, {})), kRelsStart + "</Relationships>");
}

TEST_CASE("image extension: from the last component of a path") {
    // Only the text after the last slash counts, so the dot in dir.d gives nothing. A dot that
    // begins the name does not start an extension, but a later one does: .hidden has none, .x.gif
    // has gif and ..png has png. The case of the letters is kept.
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"photo.png", "png"},        {"dir.d/photo.JPG", "JPG"},  {"a/b/archive.tar.gz", "gz"},
        {"dir.d/photo", ""},         {"dir/.hidden", ""},         {"dir/..", ""},
        {"dir/.", ""},               {"photo.", ""},              {"dir/", ""},
        {"..png", "png"},            {".x.gif", "gif"},           {"", ""},
        {"pic.b\xC3\xA9", "b\xC3\xA9"},
    };
    // Both sides become strings, so contents are compared and not pointers. Bytes beyond ASCII
    // come through here unchanged; refusing them is left to media_extension.
    for (const auto& c : cases) CHECK_EQ(std::string(path_extension(c.path)), std::string(c.extension));
}

TEST_CASE("image extension: only texts a part name can end with are kept") {
    // Accepted texts come back unchanged, so PNG is not folded to lower case.
    for (const char* usable : {"png", "PNG", "jpeg", "tif", "x-y_z~", "a&b'", "7z", "c++", "a:b@(c)!$*,="})
        CHECK_EQ(media_extension(usable), std::string(usable));
    // Empty, a second dot, another folder, escapes and anything beyond ASCII
    // would name a part readers refuse or a part elsewhere.
    for (const char* refused : {"", "tar.gz", "png/../../x", "a\\b", "p g", "%41", "b\xC3\xA9", "a#b", "a?b",
                                "a;b", "a\"b", "<x>"})
        CHECK_EQ(media_extension(refused), std::string("png"));
}
