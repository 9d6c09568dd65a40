// Package-level parts (exact texts), Deflate and CRC, the ZIP layout read
// back field by field, the archive limits, and the file output.

#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "zip_reader.h"
#include "writer/deflate.h"
#include "writer/hardware_threads.h"
#include "writer/output_file.h"
#include "writer/package_writer.h"
#include "writer/zip_archive.h"
#include "xml/package_xml.h"

using namespace corvane;
using native_test::inflate;
using native_test::read_zip;

namespace {

// Copies the bytes into a string of its own, so the result stays valid after the temporary buffer
// passed in is gone.
std::string text(const ByteBuffer& b) { return std::string(b.view()); }

// Takes the prefix by value and appends to that copy: "S" and 7 give "S7".
std::string numbered(std::string prefix, size_t n) {
    prefix += std::to_string(n);
    return prefix;
}

// The defaults describe a plain sheet, so a test names just what it is about. Tables and charts
// are counts, while images holds one file extension per picture, in picture order.
SheetPackageInfo sheet(std::string name, uint64_t tables = 0, uint64_t charts = 0, bool drawing = false,
                       std::vector<std::string> images = {}) {
    return SheetPackageInfo{std::move(name), tables, charts, drawing, std::move(images), std::nullopt};
}

// No line break follows the declaration in these parts. The worksheet relationships part uses
// another form, spelled out in its own test.
const std::string kDecl = R"(<?xml version="1.0" encoding="UTF-8"?>)";
// Stops right after the two built-in Defaults, because the Defaults for image extensions belong
// between this text and kCtFixedOverrides.
const std::string kCtStart =
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)";
// Present whatever the sheets hold, even with no sheets at all; the numbered Overrides follow it.
const std::string kCtFixedOverrides =
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
    R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)";

// The number is the sheet's position counted from 1, and it has to match the part's file name.
std::string worksheet_override(int n) {
    return std::string(R"(<Override PartName="/xl/worksheets/sheet)") + std::to_string(n) +
           R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
}
// Here and in the chart and drawing helpers the number runs through the whole workbook and does
// not restart on each sheet.
std::string table_override(int n) {
    return std::string(R"(<Override PartName="/xl/tables/table)") + std::to_string(n) +
           R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/>)";
}
std::string chart_override(int n) {
    return std::string(R"(<Override PartName="/xl/charts/chart)") + std::to_string(n) +
           R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.drawingml.chart+xml"/>)";
}
std::string drawing_override(int n) {
    return std::string(R"(<Override PartName="/xl/drawings/drawing)") + std::to_string(n) +
           R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>)";
}

}  // namespace

// ---------------------------------------------------------------- package parts

TEST_CASE("package: one sheet, exact texts of the six fixed-layout parts") {
    const std::vector<SheetPackageInfo> one{sheet("Sheet1")};

    // Expected texts are compared whole, so a changed attribute order or an added space fails too.
    CHECK_EQ(text(write_content_types_xml(one)),
             kDecl + kCtStart + kCtFixedOverrides + worksheet_override(1) + "</Types>");

    CHECK_EQ(text(write_root_rels_xml()),
             kDecl +
                 R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                 R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
                 R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
                 R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
                 R"(</Relationships>)");

    // Both times are constants rather than the clock, so the same workbook gives the same bytes
    // whenever it is written.
    CHECK_EQ(text(write_core_xml()),
             kDecl +
                 R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
                 R"(<dc:creator>corvane</dc:creator><cp:lastModifiedBy>corvane</cp:lastModifiedBy>)"
                 R"(<dcterms:created xsi:type="dcterms:W3CDTF">2020-01-01T00:00:00Z</dcterms:created>)"
                 R"(<dcterms:modified xsi:type="dcterms:W3CDTF">2020-01-01T00:00:00Z</dcterms:modified>)"
                 R"(</cp:coreProperties>)");

    // The number of sheets appears twice, as the i4 value and as the size of the title vector, and
    // the two must agree.
    CHECK_EQ(text(write_app_xml(one)),
             kDecl +
                 R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
                 R"(<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>)"
                 R"(<HeadingPairs><vt:vector size="2" baseType="variant"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs>)"
                 R"(<TitlesOfParts><vt:vector size="1" baseType="lpstr"><vt:lpstr>Sheet1</vt:lpstr></vt:vector></TitlesOfParts>)"
                 R"(<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc><AppVersion>16.0300</AppVersion>)"
                 R"(</Properties>)");

    // The r:id values tie each sheet to an entry of the workbook relationships checked next, so
    // both parts must number the sheets alike.
    CHECK_EQ(text(write_workbook_xml(one)),
             kDecl +
                 R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                 R"(<fileVersion appName="xl" lastEdited="7" lowestEdited="7" rupBuild="22621"/>)"
                 R"(<workbookPr defaultThemeVersion="166925"/>)"
                 R"(<bookViews><workbookView xWindow="0" yWindow="0" windowWidth="28800" windowHeight="12600"/></bookViews>)"
                 R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>)"
                 R"(<calcPr calcId="191029"/></workbook>)");

    // The styles entry comes first in the text although its number is higher; its rId100 is what
    // styles_relationship_number gives for one sheet.
    CHECK_EQ(text(write_workbook_rels_xml(one)),
             kDecl +
                 R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                 R"(<Relationship Id="rId100" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
                 R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
                 R"(</Relationships>)");
}

TEST_CASE("package: sheet names are escaped in workbook and app properties") {
    // Between them the two names hold all five characters that XML escapes: ampersand, both angle
    // brackets, double quote and apostrophe.
    const std::vector<SheetPackageInfo> sheets{sheet("A&B"), sheet("<x>\"'")};
    const std::string wb = text(write_workbook_xml(sheets));
    CHECK(wb.find(R"(<sheets><sheet name="A&amp;B" sheetId="1" r:id="rId1"/>)"
                  R"(<sheet name="&lt;x&gt;&quot;&apos;" sheetId="2" r:id="rId2"/></sheets>)") !=
          std::string::npos);
    const std::string app = text(write_app_xml(sheets));
    // The count of sheets goes up with the list, not just the titles.
    CHECK(app.find(R"(<vt:i4>2</vt:i4>)") != std::string::npos);
    CHECK(app.find(R"(<vt:vector size="2" baseType="lpstr"><vt:lpstr>A&amp;B</vt:lpstr>)"
                   R"(<vt:lpstr>&lt;x&gt;&quot;&apos;</vt:lpstr></vt:vector>)") != std::string::npos);
}

// An empty list must still leave the enclosing elements in place, with a vector size of 0 that
// matches its missing entries.
TEST_CASE("package: no sheets still gives well-formed parts") {
    const std::vector<SheetPackageInfo> none;
    CHECK_EQ(text(write_content_types_xml(none)), kDecl + kCtStart + kCtFixedOverrides + "</Types>");
    CHECK(text(write_workbook_xml(none)).find("<sheets></sheets>") != std::string::npos);
    CHECK(text(write_app_xml(none)).find(R"(<vt:vector size="0" baseType="lpstr"></vt:vector>)") !=
          std::string::npos);
}

TEST_CASE("package: content types number tables, charts and drawings across sheets") {
    // Sheet 1: two tables, no drawing. Sheet 2: one table, two charts, a drawing.
    // Sheet 3: one chart and a drawing.
    const std::vector<SheetPackageInfo> sheets{sheet("a", 2), sheet("b", 1, 2, true), sheet("c", 0, 1, true)};
    // Overrides are grouped by kind, not by sheet. Sheet a takes tables 1 and 2 and sheet b table
    // 3; charts 1 and 2 belong to b and chart 3 to c; b has drawing 1 and c drawing 2.
    CHECK_EQ(text(write_content_types_xml(sheets)),
             kDecl + kCtStart + kCtFixedOverrides + worksheet_override(1) + worksheet_override(2) +
                 worksheet_override(3) + table_override(1) + table_override(2) + table_override(3) +
                 chart_override(1) + chart_override(2) + chart_override(3) + drawing_override(1) +
                 drawing_override(2) + "</Types>");

    // Drawing only on the second sheet: still drawing1.
    const std::vector<SheetPackageInfo> second{sheet("a"), sheet("b", 0, 0, true, {"png"})};
    const std::string ct = text(write_content_types_xml(second));
    // Including the closing tag in the search shows that nothing follows the drawing, so the png
    // picture brought a Default further up and no Override.
    CHECK(ct.find(drawing_override(1) + "</Types>") != std::string::npos);
    CHECK(ct.find("drawing2") == std::string::npos);
}

TEST_CASE("package: one image Default per extension whatever its case, in first-seen order") {
    // Readers compare extensions without regard to case: a second spelling,
    // and a picture that would take the package's own xml, get Overrides.
    const std::vector<SheetPackageInfo> sheets{sheet("a", 0, 0, true, {"png", "png"}),
                                               sheet("b", 0, 0, true, {"PNG", "jpeg", "png", "Xml", "JPEG"})};
    // Pictures are numbered across the sheets: a holds images 1 and 2, b holds images 3 to 7. The
    // lower-case png of images 1, 2 and 5 and the jpeg of image 4 are covered by Defaults, which
    // leaves 3, 6 and 7 to be named one by one.
    CHECK_EQ(text(write_content_types_xml(sheets)),
             kDecl + kCtStart + R"(<Default Extension="png" ContentType="image/png"/>)" +
                 R"(<Default Extension="jpeg" ContentType="image/jpeg"/>)" + kCtFixedOverrides +
                 worksheet_override(1) + worksheet_override(2) + drawing_override(1) + drawing_override(2) +
                 R"(<Override PartName="/xl/media/image3.PNG" ContentType="application/octet-stream"/>)" +
                 R"(<Override PartName="/xl/media/image6.Xml" ContentType="application/octet-stream"/>)" +
                 R"(<Override PartName="/xl/media/image7.JPEG" ContentType="application/octet-stream"/>)" +
                 "</Types>");

    // The first spelling keeps the Default, with the type its spelling gives.
    const std::string upper_first = text(write_content_types_xml({sheet("a", 0, 0, true, {"PNG", "png", "xml"})}));
    // The type lookup is exact about case while the search for an earlier Default is not, so "PNG"
    // claims the Default with the general binary type.
    CHECK(upper_first.find(R"(<Default Extension="PNG" ContentType="application/octet-stream"/>)") !=
          std::string::npos);
    // Without this Override a reader would apply the PNG Default to image 2 and take it for plain
    // binary data.
    CHECK(upper_first.find(R"(<Override PartName="/xl/media/image2.png" ContentType="image/png"/>)") !=
          std::string::npos);
    CHECK(upper_first.find(R"(<Override PartName="/xl/media/image3.xml" ContentType="application/octet-stream"/>)") !=
          std::string::npos);
    // A second Default for the same extension in another case would be a duplicate to readers.
    CHECK(upper_first.find("Extension=\"png\"") == std::string::npos);

    // A caller's extension is text like any other.
    const std::vector<SheetPackageInfo> odd{sheet("a", 0, 0, true, {"a&b'", "A&B'"})};
    // The second extension differs from the first in case alone, so it must be matched before
    // escaping or case can hide that, and it ends up as an Override.
    const std::string odd_text = text(write_content_types_xml(odd));
    CHECK(odd_text.find(R"(<Default Extension="a&amp;b&apos;" ContentType="application/octet-stream"/>)") !=
          std::string::npos);
    CHECK(odd_text.find(R"(<Override PartName="/xl/media/image2.A&amp;B&apos;" ContentType="application/octet-stream"/>)") !=
          std::string::npos);
}

TEST_CASE("package: image content types") {
    // The lookup is an exact match: other case, a trailing space, an empty extension and an
    // unlisted one fall back to application/octet-stream.
    const struct {
        const char* ext;
        const char* type;
    } cases[] = {
        {"png", "image/png"},   {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},   {"bmp", "image/bmp"},  {"tif", "image/tiff"},
        {"tiff", "image/tiff"}, {"PNG", "application/octet-stream"},
        {"Jpg", "application/octet-stream"},           {"", "application/octet-stream"},
        {"webp", "application/octet-stream"},          {"png ", "application/octet-stream"},
    };
    for (const auto& c : cases) CHECK_EQ(std::string(image_content_type(c.ext)), std::string(c.type));
}

TEST_CASE("package: styles relationship id never collides with a worksheet id") {
    // The values fit the larger of 100 and count + 1: up to 99 sheets the number stays at 100, and
    // with 100 sheets, where rId100 belongs to a worksheet, it moves on to 101.
    CHECK_EQ(styles_relationship_number(0), 100u);
    CHECK_EQ(styles_relationship_number(1), 100u);
    CHECK_EQ(styles_relationship_number(99), 100u);
    CHECK_EQ(styles_relationship_number(100), 101u);
    CHECK_EQ(styles_relationship_number(250), 251u);

    // The counts lie on both sides of the step, since a clash would show first where worksheet ids
    // reach 100.
    for (size_t count : {99, 100, 101, 150}) {
        std::vector<SheetPackageInfo> sheets;
        for (size_t i = 0; i < count; ++i) sheets.push_back(sheet(numbered("S", i)));
        const std::string rels = text(write_workbook_rels_xml(sheets));
        std::set<std::string> ids;
        size_t entries = 0;
        // Each hit is the start of Id=", four characters long, so the value begins at at + 4 and
        // runs to the next quote. For Id="rId7" at position 0 that is 4 characters from position
        // 4.
        for (size_t at = rels.find("Id=\""); at != std::string::npos; at = rels.find("Id=\"", at + 1)) {
            ++entries;
            ids.insert(rels.substr(at + 4, rels.find('"', at + 4) - at - 4));
        }
        // One entry per sheet plus the styles entry. The set drops repeated ids, so the same
        // number in both checks means that no id occurs twice.
        CHECK_EQ(entries, count + 1);
        CHECK_EQ(ids.size(), count + 1);
        // The workbook's r:id values point at worksheet relationships, never the styles one.
        const std::string wb = text(write_workbook_xml(sheets));
        // The closing quote is part of the search, so that rId10 would not be found inside rId100.
        CHECK(wb.find(std::string("r:id=\"rId") + std::to_string(styles_relationship_number(count)) + "\"") ==
              std::string::npos);
    }
}

TEST_CASE("package: worksheet relationships part") {
    // Unlike the package-level parts, this one has standalone in its declaration and a line break
    // after each element.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n";
    const std::string hyperlink_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
    const std::string table_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
    const std::string drawing_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";

    // An address is percent-encoded where URIs require it; a link into the
    // workbook has no relationship and the others keep their numbers.
    CellTextList<Hyperlink> links{{1, 0, "https://example.com/?a=1&b=<2>", std::nullopt},
                                  {2, 0, "#Sheet2!A1", std::nullopt},
                                  {3, 0, "", "empty url still gets an entry"}};
    // After the links come the number of the first table, how many tables there are and the
    // drawing's number, so 1 and 0 write no table. The ampersand is legal in an address and is
    // escaped just for XML, while the angle brackets are percent-encoded. Link 2 starts with '#'
    // and is skipped, yet the third link stays rId3, the number that counts its place in the list.
    CHECK_EQ(text(write_sheet_rels_xml(links, 1, 0, std::nullopt)),
             head + "<Relationship Id=\"rId1\" Type=\"" + hyperlink_type +
                 "\" Target=\"https://example.com/?a=1&amp;b=%3C2%3E\" TargetMode=\"External\"/>\n" +
                 "<Relationship Id=\"rId3\" Type=\"" + hyperlink_type +
                 "\" Target=\"\" TargetMode=\"External\"/>\n</Relationships>");

    // Tables numbered on from the workbook's counter, the drawing by its number.
    CHECK_EQ(text(write_sheet_rels_xml({}, 3, 2, 2)),
             head + "<Relationship Id=\"rIdTable1\" Type=\"" + table_type +
                 "\" Target=\"../tables/table3.xml\"/>\n" + "<Relationship Id=\"rIdTable2\" Type=\"" +
                 table_type + "\" Target=\"../tables/table4.xml\"/>\n" +
                 "<Relationship Id=\"rIdDraw1\" Type=\"" + drawing_type +
                 "\" Target=\"../drawings/drawing2.xml\"/>\n</Relationships>");

    // All three kinds: hyperlinks, then tables, then the drawing.
    const std::string all = text(write_sheet_rels_xml(links, 1, 1, 1));
    // rId3 is the last hyperlink, so finding it ahead of the table puts the whole hyperlink group
    // first.
    const size_t h = all.find("Id=\"rId3\""), t = all.find("Id=\"rIdTable1\""), d = all.find("Id=\"rIdDraw1\"");
    // Needed before the order check: npos is the largest size_t, so a missing drawing would
    // otherwise pass as coming last.
    CHECK(h != std::string::npos && t != std::string::npos && d != std::string::npos);
    CHECK(h < t && t < d);
    CHECK(all.find("../drawings/drawing1.xml") != std::string::npos);
    CHECK(all.ends_with("/>\n</Relationships>"));
}

// ---------------------------------------------------------------- Deflate and CRC

namespace {


// Markup that repeats with numbers that change, so it compresses well without being trivial. Row 1
// holds 7919 and row 2 holds 15838 - 10007 = 5831, the same in every run.
std::string sample_xml(size_t rows) {
    std::string s;
    for (size_t r = 1; r <= rows; ++r)
        s += std::string("<row r=\"") + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
             std::to_string(r * 7919 % 10007) + "</v></c></row>";
    return s;
}

// The generator's sequence for a given seed is fixed by the C++ standard, so a failure can be
// repeated. The cast keeps the low eight bits of each number.
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

}  // namespace

TEST_CASE("deflate: CRC-32 check value and combination") {
    // CBF43926 is the published check value of this CRC for the nine digits.
    CHECK_EQ(zip_crc32("123456789"), 0xCBF43926u);
    CHECK_EQ(zip_crc32(""), 0u);
    // The second argument is the CRC of what came before, so data can be fed in pieces.
    CHECK_EQ(zip_crc32("56789", zip_crc32("1234")), 0xCBF43926u);

    const std::string data = sample_xml(2000) + random_bytes(3000, 7);
    const uint32_t whole = zip_crc32(data);
    // The cuts at 0 and at the full size leave one side empty, which must act as a neutral
    // element.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{1000}, data.size() / 2, data.size() - 1, data.size()}) {
        const std::string_view a(data.data(), cut), b(data.data() + cut, data.size() - cut);
        // Just the second length is passed: the first CRC has to be carried over as many bytes as
        // the second part holds.
        CHECK_EQ(crc32_combine(zip_crc32(a), zip_crc32(b), b.size()), whole);
    }
}

TEST_CASE("deflate: round trip of text, binary and empty input") {
    // One object compresses all the inputs here, so nothing may carry over from one stream to the
    // next.
    Deflater deflater;
    for (const std::string& input : {sample_xml(5000), random_bytes(100000, 1), std::string()}) {
        ByteBuffer out;
        deflater.compress(input, true, out);
        bool ok = false;
        // The flag starts as false, so the check after this passes only if inflate itself reports
        // success.
        CHECK_EQ(inflate(out.view(), input.size(), &ok), input);
        CHECK(ok);
    }
    // Text shrinks: level 1 still finds matches.
    const std::string xml = sample_xml(5000);
    ByteBuffer out;
    deflater.compress(xml, true, out);
    // Asks for less than a third of the input size, loose enough to leave room for changes in the
    // matcher.
    CHECK(out.size() * 3 < xml.size());
}

TEST_CASE("deflate: independently compressed ranges join into one stream") {
    const std::string input = sample_xml(20000) + random_bytes(50000, 3) + sample_xml(3000);
    // The cuts pay no heed to row boundaries, and the repeated 70001 puts an empty range in the
    // middle, which must add nothing that ends or breaks the stream.
    const size_t cuts[] = {0, 70001, 70001, 200000, input.size()};  // includes an empty range
    ByteBuffer joined;
    uint32_t crc = 0;
    for (size_t k = 0; k + 1 < std::size(cuts); ++k) {
        const std::string_view range(input.data() + cuts[k], cuts[k + 1] - cuts[k]);
        Deflater own;  // as if on another thread
        ByteBuffer part;
        // Five cuts make four ranges, and the final flag is set just for k = 3, where k + 2 is 5.
        // If an earlier range were marked final, a reader would stop there and lose the rest.
        own.compress(range, k + 2 == std::size(cuts), part);
        joined.append(part.view());
        // Starting from 0, the CRC of no data, each step extends the sum by one range, so the
        // ranges' CRCs can be worked out apart and joined in order.
        crc = crc32_combine(crc, zip_crc32(range), range.size());
    }
    bool ok = false;
    CHECK_EQ(inflate(joined.view(), input.size(), &ok), input);
    CHECK(ok);
    CHECK_EQ(crc, zip_crc32(input));
}

TEST_CASE("deflate: the same input gives the same bytes whichever compressor object runs it") {
    // Each object keeps its compressor state at another address; the output
    // must not depend on it. A matcher once filed the third byte of a fresh
    // history under a hash of that address, which shows when those bytes
    // recur: here bytes 2..5 are a quote and a number that comes back later.
    std::vector<std::unique_ptr<Deflater>> deflaters;
    // All 48 objects live at the same time, so no two share an address; creating them one after
    // another could reuse the same memory and hide a dependence on it.
    for (int i = 0; i < 48; ++i) deflaters.push_back(std::make_unique<Deflater>());
    for (int k = 0; k < 60; ++k) {
        const std::string word = std::to_string(10007 * (k + 3));
        // For k = 0 the number is 30021 and the text starts with x="30021", so the quote and first
        // digits come back right after v=.
        const std::string input = "x=\"" + word + "\"/><y v=\"" + word + "\"/><z r=\"" + std::to_string(k) + "\"/>";
        // Even rounds end the stream and odd ones leave it open, so both ways of finishing a block
        // are compared.
        const bool final = k % 2 == 0;
        ByteBuffer first;
        deflaters[0]->compress(input, final, first);
        for (size_t d = 1; d < deflaters.size(); ++d) {
            ByteBuffer out;
            deflaters[d]->compress(input, final, out);
            CHECK(out.view() == first.view());
        }
        // An open stream has no final block, so just the even rounds can be unpacked on their own.
        if (final) {
            bool ok = false;
            CHECK_EQ(inflate(first.view(), input.size(), &ok), input);
            CHECK(ok);
        }
    }
}

TEST_CASE("deflate: the same input gives the same bytes whatever buffer receives them") {
    // Output buffers are reused, so they arrive with any capacity; where the
    // compressor runs out of room changes its blocks, so the room it gets must
    // not come from the buffer. Rows of text that hardly compresses show it
    // (the second seed did with room taken from the buffer).
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        std::string input;
        // Rows are added until the text reaches 1 MiB, so the last one may run past it. With seed
        // 1 the first row is number 3002 and holds the value 3000; other seeds begin at other
        // numbers.
        for (unsigned r = 2 + seed * 1000; input.size() < (size_t{1} << 20); ++r) {
            const std::string n = std::to_string(r);
            input += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(r - 2) + "</v></c><c r=\"B" + n +
                     "\" t=\"inlineStr\"><is><t>";
            for (int k = 0; k < 800; ++k)
                input += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[rng() % 64];
            input += "</t></is></c></row>";
        }
        Deflater deflater;
        ByteBuffer first;
        deflater.compress(input, false, first);
        // The 64 symbols carry 6 bits per character, so the 800 random characters of a row need
        // about 600 bytes and the output passes 700,000 bytes. The two smaller buffers therefore
        // have to grow on the way, while the largest begins with far more room.
        for (const size_t capacity : {size_t{300000}, size_t{500000}, size_t{1000000}}) {
            ByteBuffer out(capacity);
            // Six bytes already in the buffer show that compress appends behind what is there; the
            // comparison below skips them.
            out.append("prefix");
            deflater.compress(input, false, out);
            CHECK(out.view().substr(6) == first.view());
        }
    }
}

// ---------------------------------------------------------------- ZIP layout

namespace {


struct NamedContent {
    std::string name;
    std::string content;
};

// Mixes a large part, data that does not shrink, an empty entry and a name outside ASCII with
// twenty small ones, so the work is uneven between threads.
std::vector<NamedContent> sample_entries() {
    std::vector<NamedContent> e;
    e.push_back({"[Content_Types].xml", sample_xml(10)});
    e.push_back({"xl/worksheets/sheet1.xml", sample_xml(30000)});
    e.push_back({"xl/media/image1.png", random_bytes(20000, 9)});
    e.push_back({"empty.xml", ""});
    e.push_back({"xl/na\xC3\xAFve/\xE6\x97\xA5\xE6\x9C\xAC.xml", "utf-8 name"});
    // Lengths go up in steps of 37, from 0 for small0 to 703 for small19.
    for (int i = 0; i < 20; ++i) e.push_back({std::string("small") + std::to_string(i), std::string(i * 37, 'x')});
    return e;
}

// Keeps the order of the list, which the archive has to keep as well.
std::vector<ZipInput> inputs_of(const std::vector<NamedContent>& e) {
    std::vector<ZipInput> in;
    for (const auto& x : e) in.push_back({x.name, x.content});
    return in;
}

}  // namespace

TEST_CASE("zip: every header field, in submission order, contents intact") {
    const auto entries = sample_entries();
    for (unsigned threads : {1u, 4u}) {
        auto zip = build_zip_archive(inputs_of(entries), threads);
        CHECK(zip.ok());
        // Moves on to the next thread count instead of reading an archive that was not built.
        if (!zip.ok()) continue;
        bool ok = false;
        const auto back = read_zip(zip->joined(), &ok);
        CHECK(ok);
        CHECK_EQ(back.size(), entries.size());
        // Stops at the shorter list, so a wrong entry count is reported by the check above and
        // does not lead to reading past the end.
        for (size_t i = 0; i < std::min(back.size(), entries.size()); ++i) {
            CHECK_EQ(back[i].name, entries[i].name);
            CHECK(back[i].content == entries[i].content);
        }
    }
}

TEST_CASE("zip: output does not depend on the number of workers") {
    const auto entries = sample_entries();
    auto one = build_zip_archive(inputs_of(entries), 1);
    auto many = build_zip_archive(inputs_of(entries), 8);
    CHECK(one.ok() && many.ok());
    if (!one.ok() || !many.ok()) return;
    // The whole archive is compared, headers included, so the order in which threads finish must
    // not show in offsets or entries either.
    CHECK(one->joined() == many->joined());
}

TEST_CASE("zip: an empty archive is just the end record") {
    auto zip = build_zip_archive({}, 4);
    CHECK(zip.ok());
    if (!zip.ok()) return;
    // A ZIP end record without a comment takes 22 bytes, and with no entries nothing comes before
    // it.
    CHECK_EQ(zip->size, size_t{22});
    bool ok = false;
    CHECK(read_zip(zip->joined(), &ok).empty());
    CHECK(ok);
}

TEST_CASE("zip: an archive moved into one block keeps every byte in order, large or small") {
    // Large enough to be copied by two threads; pieces of uneven sizes, some
    // empty, so that the split falls inside the list rather than at its ends.
    for (const size_t total_pieces : {size_t{3}, size_t{41}}) {
        ArchivePieces archive;
        for (size_t i = 0; i < total_pieces; ++i) {
            // Piece 0 has 1 byte, piece 1 has 2 * 60000 + 1 = 120001, and pieces 3, 10, 17 and so
            // on are empty. Three pieces come to 360003 bytes; 41 give many megabytes.
            const size_t n = i % 7 == 3 ? 0 : (i * 7919 % 13) * 60000 + 1;
            ByteBuffer piece(n);
            // The letters start one further on for each piece, so that pieces copied to the wrong
            // place change the result.
            for (size_t k = 0; k < n; ++k) piece.push_back(static_cast<char>('a' + (i + k) % 26));
            // The size must equal the sum of the pieces, because the target block below is
            // allocated from it.
            archive.size += n;
            archive.pieces.push_back(std::move(piece));
        }
        // Has to be taken first: moving the pieces releases their memory and leaves nothing to
        // compare with.
        const std::string expected = archive.joined();
        std::string moved(archive.size, '\0');
        move_pieces_into(archive, moved.data());
        CHECK(moved == expected);
        // A capacity of 0 means each piece gave its memory back, not merely that it was emptied.
        for (const auto& piece : archive.pieces) CHECK(piece.capacity() == 0);
    }
}

TEST_CASE("zip: limits refuse at the boundary, with an Io error") {
    const std::string compressible(1000, 'a');
    const std::string incompressible = random_bytes(1000, 5);
    // Looks at ok() first, so the error is read just when there is one. A fragment is matched so
    // that the rest of the message stays free.
    auto refused = [](const Result<ArchivePieces>& r, const char* fragment) {
        return !r.ok() && r.error().kind == WriteError::Kind::Io &&
               r.error().message.find(fragment) != std::string::npos;
    };

    // Entry count.
    ZipLimits three;
    three.max_entries = 3;
    std::vector<ZipInput> in{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    // Three entries meet the limit of three exactly and pass; the fourth one added below is
    // refused.
    CHECK(build_zip_archive(in, 2, three).ok());
    in.push_back({"d", "4"});
    CHECK(refused(build_zip_archive(in, 2, three), "4 entries"));

    // Uncompressed size: exactly the limit passes, one byte more does not.
    ZipLimits size_limit;
    size_limit.max_entry_size = 1000;
    CHECK(build_zip_archive({{"x", compressible}}, 2, size_limit).ok());
    const std::string over(1001, 'a');
    // The entry ahead of it is fine, so the message must name the one at fault and not simply the
    // first.
    CHECK(refused(build_zip_archive({{"ok", "small"}, {"x", over}}, 2, size_limit), "entry x is 1001 bytes"));

    // Compressed size: random bytes grow a little under Deflate.
    CHECK(refused(build_zip_archive({{"r", incompressible}}, 2, size_limit), "entry r is 10"));

    // Whole archive: its exact size passes, one byte less is refused.
    auto full = build_zip_archive({{"a", compressible}, {"b", incompressible}}, 2);
    CHECK(full.ok());
    if (full.ok()) {
        ZipLimits archive_limit;
        archive_limit.max_archive_size = full->size;
        auto exact = build_zip_archive({{"a", compressible}, {"b", incompressible}}, 2, archive_limit);
        CHECK(exact.ok());
        // A limit that is not exceeded must leave the bytes unchanged.
        if (exact.ok()) CHECK(exact->joined() == full->joined());
        archive_limit.max_archive_size = full->size - 1;
        CHECK(refused(build_zip_archive({{"a", compressible}, {"b", incompressible}}, 2, archive_limit),
                      "archive would be at least"));
    }

    // Names longer than the 16-bit length field.
    ZipLimits name_limit;
    name_limit.max_name_length = 4;
    CHECK(build_zip_archive({{"abcd", ""}}, 1, name_limit).ok());
    CHECK(refused(build_zip_archive({{"abcde", ""}}, 1, name_limit), "entry name of 5 bytes"));
    const std::string huge_name(70000, 'n');
    // Uses the default limits: 70000 is more than the 65535 that a 16-bit length can hold.
    CHECK(refused(build_zip_archive({{huge_name, ""}}, 1), "entry name of 70000 bytes"));
}

// ---------------------------------------------------------------- parallel compression

TEST_CASE("parallel: cgroup cpu.max quota and the thread count") {
    // The word max in place of a quota means no limit, which is reported as an empty optional, the
    // same as text that cannot be read.
    CHECK(!cpu_max_limit("max 100000").has_value());
    CHECK(!cpu_max_limit("max 100000\n").has_value());
    CHECK(!cpu_max_limit("").has_value());
    CHECK(!cpu_max_limit("abc 100000").has_value());
    // A period of 0 has to be turned away before the quota is divided by it.
    CHECK(!cpu_max_limit("100000 0").has_value());
    CHECK(cpu_max_limit("200000 100000\n") == std::optional<unsigned>(2));
    // Quota over period is 2.5 here and is rounded down to 2.
    CHECK(cpu_max_limit("250000 100000") == std::optional<unsigned>(2));
    // Half a processor would round down to 0, so the result is held at 1 or more.
    CHECK(cpu_max_limit("50000 100000") == std::optional<unsigned>(1));
    CHECK(cpu_max_limit("800000 100000") == std::optional<unsigned>(8));
    const unsigned n = available_parallelism();
    CHECK(n >= 1);
    // The standard lets hardware_concurrency return 0 when the number is unknown; in that case
    // there is no upper bound to test.
    CHECK(n <= std::max(1u, std::thread::hardware_concurrency()) || std::thread::hardware_concurrency() == 0);
}

// ---------------------------------------------------------------- PackageWriter

namespace {

// Ties a fresh directory to a scope: the constructor makes it and the destructor deletes it with
// all it holds, so tests never see each other's files.
struct TempDir {
    std::string path;
    TempDir() {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the six X
        // characters in place.
        char tmpl[] = "/tmp/corvane-package-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        // A failed removal is just reported, since a destructor is no place to throw from.
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
    }
};

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so compare with known content rather than rely on this to detect a missing file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Uses lstat, so a symbolic link counts as present even when it points at nothing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

ByteBuffer buffer(std::string_view s) {
    ByteBuffer b;
    b.append(s);
    return b;
}

// A package writer holding some parts, without the style sheet.
PackageWriter small_package() {
    // Seeds and row counts are fixed, so two calls give packages with the same content, which the
    // comparison of file and bytes below depends on.
    PackageWriter w;
    w.add_part("[Content_Types].xml", write_content_types_xml({sheet("Sheet1")}));
    w.add_part("xl/worksheets/sheet1.xml", buffer(sample_xml(3000)));
    w.add_part("xl/media/image1.png", buffer(random_bytes(5000, 2)));
    return w;
}

}  // namespace

TEST_CASE("package writer: the seven package parts in order") {
    PackageWriter w;
    // A part added beforehand shows that add_package_parts appends its seven and keeps what is
    // already there.
    w.add_part("xl/worksheets/sheet1.xml", buffer("<worksheet/>"));
    w.add_package_parts({sheet("Sheet1")}, nullptr);
    const char* expected[] = {"xl/worksheets/sheet1.xml",   "[Content_Types].xml", "_rels/.rels",
                              "docProps/core.xml",          "docProps/app.xml",    "xl/workbook.xml",
                              "xl/_rels/workbook.xml.rels", "xl/styles.xml"};
    // One part of the caller's and seven package parts make eight.
    CHECK_EQ(w.parts().size(), std::size(expected));
    for (size_t i = 0; i < std::min(w.parts().size(), std::size(expected)); ++i)
        CHECK_EQ(w.parts()[i].path, std::string(expected[i]));
    // Without a registry the style sheet is the fixed one.
    const StyleRegistry fixed;
    CHECK(w.parts().back().content.view() == write_styles_xml(fixed).view());
}

TEST_CASE("package writer: file and bytes are identical; file mode and consumption") {
    TempDir dir;
    const std::string path = dir.path + "/book.xlsx";
    PackageWriter to_file = small_package();
    PackageWriter to_bytes = small_package();
    // Writing uses up the parts, as the check on parts() shows, so each output in this test needs
    // a writer of its own.
    const Status written = to_file.write_to_file(path);
    CHECK(written.ok());
    CHECK(to_file.parts().empty());
    auto bytes = to_bytes.write_to_bytes();
    CHECK(bytes.ok());
    CHECK(to_bytes.parts().empty());
    if (bytes.ok()) CHECK(read_file(path) == std::string(bytes->joined()));

    // The umask can be read just by setting it, so it is changed for a moment and put back at
    // once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st {};
    CHECK(::stat(path.c_str(), &st) == 0);
    // The mode of an ordinary new file: with a umask of 022 this is 0644. A file made by way of a
    // private temporary would show a tighter mode here.
    CHECK_EQ(st.st_mode & 0777, 0666 & ~mask);

    // An existing file is truncated, not appended to.
    PackageWriter again = small_package();
    // The file already holds the same archive, so appending would double its length and fail the
    // comparison.
    CHECK(again.write_to_file(path).ok());
    if (bytes.ok()) CHECK(read_file(path) == std::string(bytes->joined()));
}

TEST_CASE("package writer: a missing directory fails with the OS text and creates nothing") {
    TempDir dir;
    const std::string missing = dir.path + "/no/such/dir";
    PackageWriter w = small_package();
    const Status s = w.write_to_file(missing + "/book.xlsx");
    CHECK(!s.ok());
    CHECK(s.error().kind == WriteError::Kind::Io);
    // The message is the bare system text; text() puts the kind in front of it.
    CHECK_EQ(s.error().message, std::string("No such file or directory"));
    CHECK_EQ(s.error().text(), std::string("IO error: No such file or directory"));
    CHECK_EQ(s.error().system_errno, ENOENT);
    CHECK_EQ(s.error().path, missing + "/book.xlsx");
    // Looks at the topmost missing directory, so it would notice if any of the parents had been
    // made on the way.
    CHECK(!exists(dir.path + "/no"));

    PackageWriter to_dir = small_package();
    const Status d = to_dir.write_to_file(dir.path);
    CHECK(!d.ok());
    CHECK_EQ(d.error().message, std::string("Is a directory"));
    CHECK_EQ(d.error().system_errno, EISDIR);

    PackageWriter nul = small_package();
    // The length of 9 keeps the NUL and what follows it; built from the literal alone, the string
    // would end after "/a".
    const Status n = nul.write_to_file(dir.path + std::string("/a\0b.xlsx", 9));
    CHECK(!n.ok());
    CHECK_EQ(n.error().message, std::string("file name contained an unexpected NUL byte"));
    // The system would cut the name at the NUL, so a file called "a" is what a late check would
    // leave behind.
    CHECK(!exists(dir.path + "/a"));
}

TEST_CASE("package writer: a write that fails part-way removes the partial file") {
    TempDir dir;
    const std::string path = dir.path + "/partial.xlsx";
    // Empties the output buffer before the fork, so that no pending text is copied into the child
    // and printed twice.
    std::fflush(stdout);
    const pid_t child = ::fork();
    // The limit is set in a child process because it would otherwise hold for every later file of
    // the test program. With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of
    // ending the process.
    if (child == 0) {
        // A file-size limit makes the write fail after the file was created.
        ::signal(SIGXFSZ, SIG_IGN);
        // The random image alone takes about 5000 bytes, so a limit of 1000 is sure to be hit.
        struct rlimit limit {1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        PackageWriter w = small_package();
        const Status s = w.write_to_file(path);
        // The outcome travels as an exit code, since anything the child recorded in memory would
        // be lost to the parent.
        const bool expected = !s.ok() && s.error().system_errno == EFBIG && s.error().path == path;
        ::_exit(expected ? 0 : 1);
    }
    int status = 0;
    // Tests child > 0 first: after a failed fork, waitpid with -1 would wait for any child at all.
    CHECK(child > 0 && ::waitpid(child, &status, 0) == child);
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    CHECK(!exists(path));
}

namespace {

// The stream is a temporary, closed at the end of the statement, so the text is in the file when
// the function returns. An existing file is overwritten.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A package whose worksheet writer fails after handing over `chunks` chunks
// of about 200 KB of text.
PackageWriter package_failing_after(int chunks) {
    PackageWriter w = small_package();
    // Count and text are captured by value, so the callback can run after this function has
    // returned.
    w.add_streamed_part("xl/worksheets/sheet2.xml", [chunks, text = sample_xml(5000)](const ChunkSink& sink) -> Status {
        ByteBuffer chunk;
        for (int i = 0; i < chunks; ++i) {
            chunk.append(text);
            // An error from the sink is passed on at once and takes precedence over the validation
            // error below.
            if (Status s = sink(chunk, false); !s) return s;
        }
        return WriteError::validation("Date out of range");
    });
    return w;
}

}  // namespace

TEST_CASE("package writer: a generation failure removes a new file and leaves an existing one alone") {
    TempDir dir;
    const std::string fresh = dir.path + "/new.xlsx";
    // Twelve chunks come to more than 2 MB, so plenty of output has been handed over before the
    // failure arrives.
    PackageWriter w = package_failing_after(12);
    const Status s = w.write_to_file(fresh);
    CHECK(!s.ok());
    // The error of the worksheet writer must come through with its own kind, not turned into an IO
    // error.
    CHECK_EQ(s.error().text(), std::string("Validation error: Date out of range"));
    CHECK(!exists(fresh));

    const std::string existing = dir.path + "/old.xlsx";
    write_text(existing, "an older workbook");
    PackageWriter again = package_failing_after(12);
    CHECK(!again.write_to_file(existing).ok());
    // Reading the content back shows that the old file was neither truncated nor replaced by the
    // failed attempt.
    CHECK_EQ(read_file(existing), std::string("an older workbook"));
}

// Counts names in this one directory without going deeper. Hidden files are included and "." and
// ".." are not, so a leftover temporary file shows up.
size_t entries_in(const std::string& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

TEST_CASE("output target: links followed to where they end, directories and loops refused") {
    TempDir dir;
    const std::string file = dir.path + "/book.xlsx";
    write_text(file, "old");
    // A relative link is resolved from the directory it lies in, not from the working directory;
    // link2 then adds an absolute hop, so two links have to be followed.
    CHECK(::symlink("book.xlsx", (dir.path + "/link1").c_str()) == 0);
    CHECK(::symlink((dir.path + "/link1").c_str(), (dir.path + "/link2").c_str()) == 0);
    auto t = resolve_output_target(dir.path + "/link2");
    CHECK(t.ok());
    if (t) {
        CHECK_EQ(t->resolved, file);
        CHECK(t->exists && t->replaceable());
    }
    CHECK(::symlink("nowhere.xlsx", (dir.path + "/dangling").c_str()) == 0);
    t = resolve_output_target(dir.path + "/dangling");
    // A link to a missing file is no error: the result is the place where the file would be
    // created, with exists unset.
    CHECK(t.ok() && !t->exists && t->resolved == dir.path + "/nowhere.xlsx");
    CHECK(::symlink("loop", (dir.path + "/loop").c_str()) == 0);
    t = resolve_output_target(dir.path + "/loop");
    // The error carries the path the caller gave, not some step reached while following links.
    CHECK(!t.ok() && t.error().system_errno == ELOOP && t.error().path == dir.path + "/loop");
    t = resolve_output_target(dir.path);
    CHECK(!t.ok() && t.error().system_errno == EISDIR);
    t = resolve_output_target("/dev/null");
    // A device exists but must be written to directly, as renaming a file over it would put a
    // regular file in its place.
    CHECK(t.ok() && t->exists && !t->replaceable());
}

TEST_CASE("replacement file: renamed over the target when committed, removed otherwise") {
    TempDir dir;
    const std::string path = dir.path + "/book.xlsx";
    write_text(path, "old");
    // A mode that a usual umask would not produce, so the check at the end can tell that it was
    // carried over to the new file.
    CHECK(::chmod(path.c_str(), 0640) == 0);
    auto target = resolve_output_target(path);
    CHECK(target.ok());
    if (!target) return;
    {
        auto file = ReplacementFile::create(*target);
        CHECK(file.ok());
        if (file) CHECK((*file)->output().append("partial").ok());
        // The old file and the temporary one lie side by side. Leaving this scope without a commit
        // must remove the temporary and keep the target.
        CHECK_EQ(entries_in(dir.path), size_t{2});
    }
    CHECK_EQ(read_file(path), std::string("old"));
    CHECK_EQ(entries_in(dir.path), size_t{1});
    {
        auto file = ReplacementFile::create(*target);
        CHECK(file.ok());
        if (!file) return;
        const std::string temp = (*file)->temporary_path();
        // The temporary lies in the target's own directory because a rename cannot cross file
        // systems, and its leading dot keeps it hidden.
        CHECK(temp.starts_with(dir.path + "/.book.xlsx.") && temp.ends_with(".tmp"));
        const ArchiveOutput out = (*file)->output();
        CHECK(out.append("hello world").ok());
        // Replaces the five bytes from offset 6, turning "hello world" into "hello WORLD". The
        // append after it must still land at the end, so overwriting may not move the append
        // position.
        CHECK(out.overwrite(6, "WORLD").ok());
        CHECK(out.append("!").ok());
        // Until the commit, readers of the target go on seeing the old content.
        CHECK_EQ(read_file(path), std::string("old"));
        CHECK((*file)->commit().ok());
    }
    CHECK_EQ(read_file(path), std::string("hello WORLD!"));
    // The rename used up the temporary name, so one file is left.
    CHECK_EQ(entries_in(dir.path), size_t{1});
    struct stat info {};
    CHECK(::stat(path.c_str(), &info) == 0 && (info.st_mode & 07777) == 0640);

    // Someone else put a file in its place while it was written: theirs stays.
    {
        auto file = ReplacementFile::create(*target);
        CHECK(file.ok());
        if (!file) return;
        write_text(dir.path + "/other", "theirs");
        // Puts a different file under the temporary name. The destructor therefore cannot go by
        // name alone and has to notice that the file there is no longer the one it created.
        CHECK(::rename((dir.path + "/other").c_str(), (*file)->temporary_path().c_str()) == 0);
    }
    // The target and the foreign file remain; "other" was renamed, so it does not count as a
    // third.
    CHECK_EQ(entries_in(dir.path), size_t{2});
}
