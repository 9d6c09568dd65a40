/*
 * Pins down the XML of conditional formatting at two levels. The first tests hand rules straight
 * to write_conditional_formatting through written and one, and compare the whole text. The later
 * ones build small jobs with styled and sheet_with_rules and run write_workbook; where the write
 * succeeds and its content matters, read_zip and part fetch the XML from the archive. The levels
 * meet in the map from a rule's position in its sheet to a dxf index: the direct tests supply it
 * by hand, the workbook tests observe the indices a full write assigns.
 */
#include <string>
#include <vector>

#include "check.h"
#include "writer/workbook_pipeline.h"
#include "xml/worksheet_conditional.h"
#include "zip_reader.h"

using namespace corvane;

namespace {

// Rows count from 1 but columns from 0, so (2, 1, 100, 1) is written as B2:B100. Fields not set
// here keep their defaults, and expected texts rely on that: an untouched rule is written with
// operator greaterThan and priority 1.
ConditionalRule rule_over(ConditionalRule::Kind kind, uint64_t start_row, uint64_t start_col,
                          uint64_t end_row, uint64_t end_col) {
    ConditionalRule r;
    r.kind = kind;
    r.start_row = start_row;
    r.start_col = start_col;
    r.end_row = end_row;
    r.end_col = end_col;
    return r;
}

std::string written(const std::vector<ConditionalRule>& rules, const ConditionalDxfMap& dxfs) {
    // The 64 does not bound the output; the texts compared below run well past it.
    ByteBuffer out(64);
    write_conditional_formatting(out, rules, dxfs);
    return std::string(out.view());
}

// A lone rule sits at position 0, so the map {{0, 12}} gives it dxfId 12, while the default empty
// map leaves the attribute out.
std::string one(const ConditionalRule& rule, const ConditionalDxfMap& dxfs = {}) {
    return written({rule}, dxfs);
}

// Kept at namespace scope because the job is returned and read after sheet_with_rules has ended,
// when a local array would be gone.
const int64_t kValues[] = {1, 2, 3};

SheetJob sheet_with_rules(std::string name, std::vector<ConditionalRule> rules) {
    SheetJob job;
    job.name = std::move(name);
    job.data.fields.push_back(ArrowField{"v", ArrowTypeId::Int64, TimeUnit::Second, {}});
    RecordBatch batch;
    // The batch's row count and the column's length both repeat the size of kValues, so the three
    // have to change together.
    batch.num_rows = 3;
    ArrowColumn column;
    column.type = ArrowTypeId::Int64;
    column.length = 3;
    column.values = kValues;
    batch.columns.push_back(column);
    job.data.batches.push_back(std::move(batch));
    job.options.conditional_formats = std::move(rules);
    return job;
}

// Sets the operands of several kinds at once: value for comparisons, rank for top 10, colours for
// bars and scales. A rule therefore stays complete when only its kind is changed afterwards, which
// the last test relies on.
ConditionalRule styled(ConditionalRule::Kind kind, CellStyleSpec style = {}) {
    ConditionalRule r = rule_over(kind, 2, 0, 4, 0);
    r.value = "1";
    r.rank = 1;
    r.color = r.min_color = r.max_color = "FF000000";
    r.style = std::move(style);
    return r;
}

std::string part(const std::vector<native_test::ReadEntry>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return e.content;
    // A marker text instead of an error lets the test go on; the searches for expected fragments
    // then find nothing and their checks fail, without reading past the list.
    return "<missing " + name + ">";
}

}  // namespace

TEST_CASE("conditional: exact text of every rule kind") {
    using K = ConditionalRule::Kind;
    const std::string open = "<conditionalFormatting sqref=\"B2:B100\">";
    const std::string close = "</conditionalFormatting>";

    ConditionalRule cell = rule_over(K::CellValue, 2, 1, 100, 1);
    cell.op = ComparisonOperator::GreaterThanOrEqual;
    cell.value = "50";
    // Index 0 is a real dxf and has to be written. It must not be confused with having no entry in
    // the map, which the next check covers.
    CHECK_EQ(one(cell, {{0, 0}}),
             open + "<cfRule type=\"cellIs\" dxfId=\"0\" operator=\"greaterThanOrEqual\" priority=\"1\">"
                    "<formula>50</formula></cfRule>" + close);
    CHECK_EQ(one(cell),
             open + "<cfRule type=\"cellIs\" operator=\"greaterThanOrEqual\" priority=\"1\">"
                    "<formula>50</formula></cfRule>" + close);

    // Text constants keep their quotes, escaped; every operator has its name.
    const std::pair<ComparisonOperator, const char*> operators[] = {
        {ComparisonOperator::GreaterThan, "greaterThan"}, {ComparisonOperator::LessThan, "lessThan"},
        {ComparisonOperator::Equal, "equal"},             {ComparisonOperator::NotEqual, "notEqual"},
        {ComparisonOperator::LessThanOrEqual, "lessThanOrEqual"},
    };
    for (const auto& [op, name] : operators) {
        cell.op = op;
        cell.value = "\"a<b\"";
        cell.value2 = "9";  // not used by an operator of one bound
        // A priority that is set is written as it stands; the checks above left it alone and got
        // 1.
        cell.priority = 7;
        CHECK_EQ(one(cell, {{0, 12}}),
                 open + "<cfRule type=\"cellIs\" dxfId=\"12\" operator=\"" + name +
                     "\" priority=\"7\"><formula>&quot;a&lt;b&quot;</formula></cfRule>" + close);
    }
    // A range takes its lower bound, then its upper.
    for (const auto& [op, name] : {std::pair{ComparisonOperator::Between, "between"},
                                   std::pair{ComparisonOperator::NotBetween, "notBetween"}}) {
        // value still holds the quoted text and value2 the 9 from the loop above. The same rule
        // that gave one formula there must now give two, in the order value, value2.
        cell.op = op;
        CHECK_EQ(one(cell, {{0, 12}}),
                 open + "<cfRule type=\"cellIs\" dxfId=\"12\" operator=\"" + name +
                     "\" priority=\"7\"><formula>&quot;a&lt;b&quot;</formula><formula>9</formula></cfRule>" + close);
    }

    ConditionalRule top = rule_over(K::Top10, 2, 1, 100, 1);
    top.rank = 5;
    top.bottom = true;
    CHECK_EQ(one(top, {{0, 3}}),
             open + "<cfRule type=\"top10\" dxfId=\"3\" priority=\"1\" rank=\"5\" bottom=\"1\"/>" + close);
    // A false flag leaves the bottom attribute out altogether, rather than writing it as 0.
    top.bottom = false;
    CHECK_EQ(one(top), open + "<cfRule type=\"top10\" priority=\"1\" rank=\"5\"/>" + close);

    ConditionalRule scale = rule_over(K::ColorScale, 2, 1, 100, 1);
    scale.min_color = "FFF8696B";
    scale.max_color = "FF63BE7B";
    CHECK_EQ(one(scale),
             open + "<cfRule type=\"colorScale\" priority=\"1\"><colorScale><cfvo type=\"min\"/>"
                    "<cfvo type=\"max\"/><color rgb=\"FFF8696B\"/><color rgb=\"FF63BE7B\"/>"
                    "</colorScale></cfRule>" + close);
    // A middle colour adds a third point at the 50th percentile. The cfvo elements all come before
    // the colours, and the two lists run in the same order, so the new entry has to land in the
    // middle of both.
    scale.mid_color = "FFFFEB84";
    CHECK_EQ(one(scale),
             open + "<cfRule type=\"colorScale\" priority=\"1\"><colorScale><cfvo type=\"min\"/>"
                    "<cfvo type=\"percentile\" val=\"50\"/><cfvo type=\"max\"/><color rgb=\"FFF8696B\"/>"
                    "<color rgb=\"FFFFEB84\"/><color rgb=\"FF63BE7B\"/></colorScale></cfRule>" + close);

    ConditionalRule bar = rule_over(K::DataBar, 2, 1, 100, 1);
    bar.color = "FF638EC6";
    CHECK_EQ(one(bar),
             open + "<cfRule type=\"dataBar\" priority=\"1\"><dataBar><cfvo type=\"min\"/>"
                    "<cfvo type=\"max\"/><color rgb=\"FF638EC6\"/></dataBar></cfRule>" + close);
    // Only hiding the value is written out; with the default, as in the check above, the dataBar
    // element has no showValue.
    bar.show_value = false;
    CHECK_EQ(one(bar),
             open + "<cfRule type=\"dataBar\" priority=\"1\"><dataBar showValue=\"0\"><cfvo type=\"min\"/>"
                    "<cfvo type=\"max\"/><color rgb=\"FF638EC6\"/></dataBar></cfRule>" + close);
}

TEST_CASE("conditional: one element per rule in list order, dxfs by position") {
    using K = ConditionalRule::Kind;
    // A single cell is still written as a range with both ends, A3:A3.
    ConditionalRule a = rule_over(K::CellValue, 3, 0, 3, 0);
    a.value = "1";
    a.priority = 2;
    // Columns 26 and 27 are the first with two letters, AA and AB, since Z is 25.
    ConditionalRule b = rule_over(K::DataBar, 1, 26, 9, 27);
    b.color = "FF000000";
    ConditionalRule c = a;  // same range and priority: written again, not merged
    // Keys are positions in this sheet's list: b has none, c is at 2.
    const std::string doc = written({a, b, c}, {{0, 4}, {2, 5}});
    CHECK_EQ(doc,
             std::string("<conditionalFormatting sqref=\"A3:A3\"><cfRule type=\"cellIs\" dxfId=\"4\" "
                         "operator=\"greaterThan\" priority=\"2\"><formula>1</formula></cfRule>"
                         "</conditionalFormatting>"
                         "<conditionalFormatting sqref=\"AA1:AB9\"><cfRule type=\"dataBar\" priority=\"1\">"
                         "<dataBar><cfvo type=\"min\"/><cfvo type=\"max\"/><color rgb=\"FF000000\"/>"
                         "</dataBar></cfRule></conditionalFormatting>"
                         "<conditionalFormatting sqref=\"A3:A3\"><cfRule type=\"cellIs\" dxfId=\"5\" "
                         "operator=\"greaterThan\" priority=\"2\"><formula>1</formula></cfRule>"
                         "</conditionalFormatting>"));
    // An empty list gives no text at all, not an empty element.
    CHECK_EQ(written({}, {}), std::string());
}

TEST_CASE("conditional: differential formats are numbered across the workbook") {
    using K = ConditionalRule::Kind;
    CellStyleSpec italic;
    italic.font = FontSpec{};
    italic.font->italic = true;
    std::vector<SheetJob> jobs;
    // Data bars and colour scales take no dxf even when they carry a style. The cell rule at
    // position 1 of this sheet therefore gets index 0, and on the next sheet the top 10 rule gets
    // 1 and the cell rule 2.
    jobs.push_back(sheet_with_rules("One", {styled(K::DataBar), styled(K::CellValue, italic)}));
    jobs.push_back(sheet_with_rules("Two", {styled(K::ColorScale), styled(K::Top10), styled(K::CellValue)}));
    auto archive = write_workbook(jobs, 1, std::nullopt);
    CHECK(archive.ok());
    // A failed write has no archive to unzip, so the test ends here.
    if (!archive.ok()) return;
    bool ok = false;
    const auto entries = native_test::read_zip(archive->joined(), &ok);
    CHECK(ok);
    // The map keys restart at each sheet's first rule; the dxf indices go on.
    const std::string one = part(entries, "xl/worksheets/sheet1.xml");
    const std::string two = part(entries, "xl/worksheets/sheet2.xml");
    CHECK(one.find("<cfRule type=\"cellIs\" dxfId=\"0\"") != std::string::npos);
    CHECK(two.find("<cfRule type=\"top10\" dxfId=\"1\"") != std::string::npos);
    CHECK(two.find("<cfRule type=\"cellIs\" dxfId=\"2\"") != std::string::npos);
    // Index 0 belongs to the first sheet; finding it here would mean the numbering had started
    // again.
    CHECK(two.find("dxfId=\"0\"") == std::string::npos);
    const std::string styles = part(entries, "xl/styles.xml");
    // A dxfId is a position in this list. The two rules with an empty style therefore each keep an
    // element of their own, although their content is the same; merging them would leave index 2
    // pointing past the end.
    CHECK(styles.find("<dxfs count=\"3\">\n"
                      "  <dxf><font><i/></font></dxf>\n"
                      "  <dxf></dxf>\n"
                      "  <dxf></dxf>\n"
                      "</dxfs>") != std::string::npos);
}

TEST_CASE("conditional: a rule style that cannot be registered fails the write") {
    CellStyleSpec words;
    words.number_format = CustomFormat{"abc"};
    std::vector<SheetJob> jobs;
    jobs.push_back(sheet_with_rules("S", {styled(ConditionalRule::Kind::Top10, words)}));
    auto archive = write_workbook(jobs, 1, std::nullopt);
    CHECK(!archive.ok());
    if (!archive.ok()) {
        CHECK(archive.error().kind == WriteError::Kind::Validation);
        // Searching backwards from position 0 can match only at the start, so the message may go
        // on after this text.
        CHECK(archive.error().message.rfind("Invalid format code: 'abc'.", 0) == 0);
    }
    // A colour scale's style is not registered at all.
    jobs[0].options.conditional_formats[0].kind = ConditionalRule::Kind::ColorScale;
    CHECK(write_workbook(jobs, 1, std::nullopt).ok());
}
