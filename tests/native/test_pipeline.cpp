/*
 * Tests the checks on sheet names and sheet size, the numbering of parts in a finished workbook,
 * and the reading of picture files. The tests build SheetJob values in memory. The archive test
 * unzips what write_workbook returns and searches the part texts, while the random grid test plans
 * a layout, writes one worksheet and reads the row numbers back from its XML. The picture test
 * works on real files in a temporary directory. Small helpers in unnamed namespaces build jobs and
 * pictures and look up archive entries by name.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "check.h"
#include "writer/picture_files.h"
#include "writer/sheet_checks.h"
#include "writer/sheet_layout_plan.h"
#include "writer/workbook_pipeline.h"
#include "xml/worksheet_xml.h"
#include "zip_reader.h"

using namespace corvane;

TEST_CASE("validate_sheet_name accepts and refuses") {
    struct Case {
        std::string name;
        const char* error;  // nullptr: accepted
    };
    // The 31 limit counts characters, not bytes: these 40 bytes would be refused by a byte count
    // but must pass as 20 characters.
    const std::string cyrillic20 = [] {
        std::string s;
        for (int i = 0; i < 20; ++i) s += "\xD0\x96";  // 40 bytes, 20 characters
        return s;
    }();
    // Messages repeat the refused name byte for byte, control characters included. Tab, line feed
    // and carriage return pass while 0x1F does not, and U+FFFE is refused while its neighbour
    // U+FFFD passes. Markup characters such as & and < are allowed in a name.
    const Case cases[] = {
        {"", "Sheet name '' is empty"},
        {"Sheet1", nullptr},
        {"a\tb\nc\r", nullptr},
        {"a\x1f", "Sheet name 'a\x1f' contains invalid chars"},
        {"a\xEF\xBF\xBE", "Sheet name 'a\xEF\xBF\xBE' contains invalid chars"},
        {"a\xEF\xBF\xBD\x7F", nullptr},
        {std::string(31, 'x'), nullptr},
        {cyrillic20, nullptr},
        {"a&b<c>\"", nullptr},
        {std::string(32, 'x'), "Sheet name 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' exceeds 31 chars"},
        {"a/b", "Sheet name 'a/b' contains invalid chars"},
        {"it's", "Sheet name 'it's' contains invalid chars"},
        {"[x]", "Sheet name '[x]' contains invalid chars"},
        {"a:b", "Sheet name 'a:b' contains invalid chars"},
        {"a*b", "Sheet name 'a*b' contains invalid chars"},
        {"a?b", "Sheet name 'a?b' contains invalid chars"},
        {"a\\b", "Sheet name 'a\\b' contains invalid chars"},
        // Length is tested before the characters.
        {std::string(32, '/'), "Sheet name '////////////////////////////////' exceeds 31 chars"},
    };
    for (const auto& c : cases) {
        Status s = validate_sheet_name(c.name);
        if (!c.error) {
            CHECK(s.ok());
        } else {
            CHECK(!s.ok());
            // error() is read only after ok() has been ruled out, so a name wrongly accepted fails
            // the check above and goes no further.
            if (!s.ok()) {
                CHECK(s.error().kind == WriteError::Kind::Validation);
                CHECK_EQ(s.error().message, std::string(c.error));
            }
        }
    }
}

namespace {

// Holds one default batch, because a job with no batch at all is refused with "has no record
// batch".
ArrowTable empty_table() {
    ArrowTable t;
    t.batches.emplace_back();
    return t;
}

// Every picture gets the same four anchor numbers, so tests differ only in bytes, extension and
// path.
ImageSpec picture(std::string data, std::string extension) {
    return ImageSpec{std::move(data), std::move(extension), 0, 0, 2, 2};
}

// Returns a marker naming the part when it is absent. A failed comparison then shows which part
// was missing, and an absent part cannot pass for one with empty content.
std::string entry(const std::vector<native_test::ReadEntry>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return e.content;
    return "<missing " + name + ">";
}

bool has_entry(const std::vector<native_test::ReadEntry>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return true;
    return false;
}

// The largest r of a row element in a worksheet text; 0 without rows.
uint64_t last_written_row(const std::string& doc) {
    uint64_t last = 0;
    // The searched text is 8 characters long, so at + 8 is the first digit, and stoull stops at
    // the closing quote: <row r="12"> gives 12. Taking the maximum keeps the result independent of
    // the order of the rows.
    for (size_t at = doc.find("<row r=\""); at != std::string::npos; at = doc.find("<row r=\"", at + 1))
        last = std::max<uint64_t>(last, std::stoull(doc.substr(at + 8)));
    return last;
}

}  // namespace

TEST_CASE("pipeline: drawings, charts and media numbered over the workbook in sheet order") {
    // The three sheets hold no drawing, then one chart and two pictures, then two charts and one
    // picture. Numbered through the workbook, the charts are 1, then 2 and 3, and the pictures are
    // 1 and 2, then 3.
    std::vector<SheetJob> jobs(3);
    jobs[0].name = "plain";
    jobs[1].name = "two";
    jobs[1].options.charts.resize(1);
    // The length 3 is passed because the data begins with a zero byte, at which a plain C string
    // would end.
    jobs[1].options.images = {picture("first", "png"), picture(std::string("\0\x01\xff", 3), "jpg")};
    jobs[2].name = "three";
    jobs[2].options.charts.resize(2);
    // Covers a picture without bytes and an extension in capitals, which must reach the part name
    // unchanged as image3.PNG.
    jobs[2].options.images = {picture("", "PNG")};
    for (auto& job : jobs) job.data = empty_table();

    Result<ArchivePieces> archive = write_workbook(jobs, 1, std::nullopt);
    CHECK(archive.ok());
    if (!archive) return;
    bool ok = false;
    const auto entries = native_test::read_zip(archive->joined(), &ok);
    CHECK(ok);

    // The first sheet has no drawing, so the second sheet's is drawing1.
    CHECK(!has_entry(entries, "xl/worksheets/_rels/sheet1.xml.rels"));
    CHECK(entry(entries, "xl/worksheets/_rels/sheet2.xml.rels").find("Target=\"../drawings/drawing1.xml\"") !=
          std::string::npos);
    CHECK(entry(entries, "xl/worksheets/_rels/sheet3.xml.rels").find("Target=\"../drawings/drawing2.xml\"") !=
          std::string::npos);
    CHECK(!has_entry(entries, "xl/drawings/drawing3.xml"));

    const std::string rels1 = entry(entries, "xl/drawings/_rels/drawing1.xml.rels");
    CHECK(rels1.find("Id=\"rIdChart1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                     "chart\" Target=\"../charts/chart1.xml\"") != std::string::npos);
    CHECK(rels1.find("Id=\"rIdImage2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                     "image\" Target=\"../media/image2.jpg\"") != std::string::npos);
    // Relationship ids restart in every drawing; part numbers go on.
    const std::string rels2 = entry(entries, "xl/drawings/_rels/drawing2.xml.rels");
    CHECK(rels2.find("Id=\"rIdChart1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                     "chart\" Target=\"../charts/chart2.xml\"") != std::string::npos);
    CHECK(rels2.find("Id=\"rIdChart2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                     "chart\" Target=\"../charts/chart3.xml\"") != std::string::npos);
    CHECK(rels2.find("Id=\"rIdImage1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                     "image\" Target=\"../media/image3.PNG\"") != std::string::npos);
    const std::string drawing2 = entry(entries, "xl/drawings/drawing2.xml");
    // The shape id is 3 although the name says Image 1: the id is not the picture's own count, as
    // this drawing also holds two charts.
    CHECK(drawing2.find("<xdr:cNvPr id=\"3\" name=\"Image 1\"/>") != std::string::npos);

    for (const char* chart : {"xl/charts/chart1.xml", "xl/charts/chart2.xml", "xl/charts/chart3.xml"})
        CHECK(has_entry(entries, chart));
    CHECK(!has_entry(entries, "xl/charts/chart4.xml"));
    // Media bytes unchanged, empty included.
    CHECK_EQ(entry(entries, "xl/media/image1.png"), std::string("first"));
    CHECK_EQ(entry(entries, "xl/media/image2.jpg"), std::string("\0\x01\xff", 3));
    CHECK(has_entry(entries, "xl/media/image3.PNG"));
    CHECK_EQ(entry(entries, "xl/media/image3.PNG"), std::string());
}

TEST_CASE("sheet grid: the last row counted matches the rows the writer writes") {
    static const int64_t values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The fixed seed makes each run draw the same 3000 sheets, so a round number in a failure can
    // be reproduced.
    std::mt19937 rng(3);
    int mismatches = 0;
    for (int round = 0; round < 3000; ++round) {
        SheetJob job;
        job.name = "S";
        job.data.fields.push_back(ArrowField{"a", ArrowTypeId::Int64, TimeUnit::Second, {}});
        job.data.fields.push_back(ArrowField{"b", ArrowTypeId::Int64, TimeUnit::Second, {}});
        // One to three batches of zero to three rows.
        const int batches = 1 + static_cast<int>(rng() % 3);
        for (int b = 0; b < batches; ++b) {
            RecordBatch batch;
            batch.num_rows = static_cast<int64_t>(rng() % 4);
            for (int k = 0; k < 2; ++k) {
                ArrowColumn c;
                c.type = ArrowTypeId::Int64;
                c.length = batch.num_rows;
                // Both columns of every batch point at the one static array; its 8 values cover
                // the 3 rows a batch can have.
                c.values = values;
                batch.columns.push_back(c);
            }
            job.data.batches.push_back(std::move(batch));
        }
        SheetOptions& o = job.options;
        o.data_start_row = rng() % 6;
        o.write_header_row = rng() % 2;
        // The braces evaluate from left to right, so the row (1 to 7) is drawn before the second
        // number (0 or 1) and the sequence stays fixed.
        for (unsigned i = rng() % 3; i > 0; --i) o.header_content.push_back({1 + rng() % 7, rng() % 2, "h"});
        for (unsigned i = rng() % 4; i > 0; --i) {
            TableSpec t;
            t.name = "T";
            // There are at most 9 data rows, so starts from 1 to 14 can fall before, inside or
            // after the data. They are neither sorted nor kept distinct.
            t.start_row = 1 + rng() % 14;
            t.end_col = 1;
            o.tables.push_back(t);
        }
        const ColumnStyleMap columns;
        const CellStyleMap cells;
        const ConditionalDxfMap dxfs;
        const auto layout = plan_sheet_layout(job);
        CHECK(layout.ok());
        if (!layout.ok()) continue;
        auto doc = write_worksheet_xml(WorksheetInput{job.data, o, columns, cells, dxfs, layout.value()});
        if (!doc) {
            // Comparing with an empty text makes the check fail and show the writer's own message.
            CHECK_EQ(doc.error().message, std::string());
            continue;
        }
        const uint64_t written = last_written_row(std::string(doc->view()));
        const auto counted = static_cast<uint64_t>(last_sheet_row(job));
        // Only the first five mismatches are printed, but all are counted for the final check. The
        // round number is part of both texts so that a failure names its round.
        if (written != counted && ++mismatches <= 5)
            CHECK_EQ("round " + std::to_string(round) + ": " + std::to_string(counted),
                     "round " + std::to_string(round) + ": " + std::to_string(written));
    }
    CHECK_EQ(mismatches, 0);
}

TEST_CASE("sheet grid: table header rows push the data past the last row") {
    SheetJob job;
    job.name = "Data";
    job.data.fields.push_back(ArrowField{"a", ArrowTypeId::Int64, TimeUnit::Second, {}});
    RecordBatch batch;
    batch.num_rows = 2;
    batch.columns.resize(1);
    job.data.batches.push_back(batch);
    // With 1048576 rows the header lands on 1048574 and the two data rows on 1048575 and 1048576,
    // which just fits.
    job.options.data_start_row = kMaxSheetRows - 2;  // header, then data at the last two rows
    CHECK(check_sheet_grid(job).ok());
    TableSpec table;
    // The table's header takes row 1048576 and moves the second data row to 1048577.
    table.start_row = kMaxSheetRows;  // reached by the second data row: its header comes first
    job.options.tables.push_back(table);
    Status s = check_sheet_grid(job);
    CHECK(!s.ok());
    if (!s.ok())
        CHECK_EQ(s.error().message,
                 std::string("Sheet 'Data' would end at row 1048577, past the last row 1048576; split the data over "
                             "several sheets"));
    job.options.tables.back().start_row = kMaxSheetRows + 1;  // never reached: no header row
    CHECK(check_sheet_grid(job).ok());
}

namespace {

ImageSpec picture_file(const std::string& path) {
    ImageSpec image = picture("", "png");
    image.path = path;
    return image;
}

}  // namespace

// Files checked when the call was converted may have changed by the time
// they are read: whatever is no regular file by then is left out, without
// waiting on a pipe, and one file shown many times is read once.
TEST_CASE("picture files: read once per file, left out when no longer readable") {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/corvane-pictures-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string logo = dir + "/logo.png", fifo = dir + "/fifo.png";
    { std::ofstream(logo, std::ios::binary) << "LOGO"; }
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
    // test.
    CHECK(::mkfifo(fifo.c_str(), 0600) == 0);
    std::vector<SheetJob> jobs(2);
    jobs[0].options.images = {picture_file(logo), picture("DATA", "png"), picture_file(fifo)};
    // /dev/zero has no end, so reading it up to the end would never finish.
    jobs[1].options.images = {picture_file(dir + "/gone.png"), picture_file(logo), picture_file("/dev/zero")};
    const std::vector<PictureLeftOut> left_out = read_picture_files(jobs);
    // Entries come in sheet order and then picture order: the pipe, the missing file, the device.
    CHECK_EQ(left_out.size(), size_t{3});
    if (left_out.size() == 3) {
        CHECK_EQ(left_out[0].path, fifo);
        CHECK_EQ(left_out[0].reason, std::string("not a regular file"));
        CHECK_EQ(left_out[1].reason, std::string("No such file or directory"));
        CHECK_EQ(left_out[2].path, std::string("/dev/zero"));
    }
    CHECK_EQ(jobs[0].options.images.size(), size_t{2});
    CHECK_EQ(jobs[1].options.images.size(), size_t{1});
    CHECK_EQ(std::string(jobs[0].options.images[0].bytes()), std::string("LOGO"));
    CHECK_EQ(std::string(jobs[0].options.images[1].bytes()), std::string("DATA"));
    // The logo was second in its sheet and moved to index 0 when the missing file before it was
    // dropped. Both sheets must hold equal file_data.
    CHECK(jobs[0].options.images[0].file_data == jobs[1].options.images[0].file_data);
    std::filesystem::remove_all(dir);
}
