#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "zip_reader.h"
#include "writer/workbook_pipeline.h"

using namespace corvane;

TEST_CASE("validate_sheet_name accepts and refuses") {
    struct Case {
        std::string name;
        const char* error;  // nullptr: accepted
    };
    const std::string cyrillic20 = [] {
        std::string s;
        for (int i = 0; i < 20; ++i) s += "\xD0\x96";  // 40 bytes, 20 characters
        return s;
    }();
    const Case cases[] = {
        {"", nullptr},
        {"Sheet1", nullptr},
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
            if (!s.ok()) {
                CHECK(s.error().kind == WriteError::Kind::Validation);
                CHECK_EQ(s.error().message, std::string(c.error));
            }
        }
    }
}

namespace {

ArrowTable empty_table() {
    ArrowTable t;
    t.batches.emplace_back();
    return t;
}

ImageSpec picture(std::string data, std::string extension) {
    return ImageSpec{std::move(data), std::move(extension), 0, 0, 2, 2};
}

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

}  // namespace

TEST_CASE("pipeline: drawings, charts and media numbered over the workbook in sheet order") {
    std::vector<SheetJob> jobs(3);
    jobs[0].name = "plain";
    jobs[1].name = "two";
    jobs[1].options.charts.resize(1);
    jobs[1].options.images = {picture("first", "png"), picture(std::string("\0\x01\xff", 3), "jpg")};
    jobs[2].name = "three";
    jobs[2].options.charts.resize(2);
    jobs[2].options.images = {picture("", "PNG")};
    for (auto& job : jobs) job.data = empty_table();

    Result<ByteBuffer> archive = write_workbook(jobs, 1, std::nullopt);
    CHECK(archive.ok());
    if (!archive) return;
    bool ok = false;
    const auto entries = native_test::read_zip(archive->view(), &ok);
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
