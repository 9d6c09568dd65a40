// Several sheets and the legacy form: the legacy worksheet writer and its
// check, sheet names compared without regard to letter case, the sheet
// checks of the pipeline, and streamed parts written side by side.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "check.h"
#include "zip_reader.h"
#include "writer/package_writer.h"
#include "writer/sheet_checks.h"
#include "writer/workbook_pipeline.h"
#include "xml/legacy_worksheet_xml.h"
#include "xml/unicode_case_fold.h"

using namespace corvane;

namespace {

// The fixed opening of a legacy worksheet; the exact-text tests put it before their expected body.
constexpr const char* kRoot =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";

// Records what the writer handed to its sink: pieces[i] and last[i] come from the same call.
struct Chunks {
    std::vector<std::string> pieces;
    std::vector<bool> last;
    std::string joined() const {
        std::string s;
        for (const auto& p : pieces) s += p;
        return s;
    }
};

// Runs the legacy writer into memory and checks that it succeeded. A small chunk_bytes forces many
// chunks, while the default leaves small sheets in one.
Chunks legacy_text(const std::vector<LegacyColumn>& columns, bool charts,
                   size_t chunk_bytes = kDefaultChunkBytes) {
    Chunks c;
    // The sink copies the text out and then empties the buffer, so the writer gets it back ready
    // for the next chunk.
    ChunkSink sink = [&](ByteBuffer& chunk, bool last) -> Status {
        c.pieces.emplace_back(chunk.view());
        c.last.push_back(last);
        chunk.clear();
        return {};
    };
    CHECK(write_legacy_worksheet_xml(columns, charts, sink, chunk_bytes).ok());
    return c;
}

LegacyColumn column(std::string name, std::vector<LegacyCell> cells) {
    return LegacyColumn{std::move(name), std::move(cells)};
}

// The cell in data row i and column j holds i * 10 + j, both counted from 0, so an expected value
// can be worked out from its position.
std::vector<LegacyColumn> numbers(size_t columns, size_t rows) {
    std::vector<LegacyColumn> out;
    for (size_t j = 0; j < columns; ++j) {
        LegacyColumn c{"c" + std::to_string(j), {}};
        for (size_t i = 0; i < rows; ++i) c.cells.emplace_back(double(i * 10 + j));
        out.push_back(std::move(c));
    }
    return out;
}

// Setting legacy_columns, even to an empty list, is what gives the job the legacy form; its Arrow
// data stays untouched.
SheetJob legacy_job(std::string name, std::vector<LegacyColumn> columns) {
    SheetJob job;
    job.name = std::move(name);
    job.legacy_columns = std::move(columns);
    return job;
}

}  // namespace

// Columns go in and rows come out: names fill row 1 and cell i of each column goes to row i + 2,
// so three columns of four cells span A1:C5. An empty cell and a NaN both become a bare cell,
// while an infinity is written as text.
TEST_CASE("legacy worksheet: every cell form, exact text") {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<LegacyColumn> cols;
    cols.push_back(column("a<b", {1.0, 2.5, LegacyEmpty{}, std::string("x & y")}));
    // The last field counts microseconds in the day: 43200000000 is 12 hours, hence the half in
    // 45292.5. Midnight on 1970-01-01 gives 25569.0, and dates carry style 1.
    cols.push_back(column("when", {LegacyDateTime{2024, 1, 1, 43200000000}, LegacyDateTime{1970, 1, 1, 0},
                                   nan, -inf}));
    // Outer spaces need xml:space="preserve" to survive. The numbers pin the exponent form, the
    // sign of minus zero, and an integer just above 2^52 that must keep all its digits.
    cols.push_back(column("t", {std::string(" edge "), 1e20, -0.0, 4503599627370497.0}));
    const std::string expected =
        std::string(kRoot) +
        "<dimension ref=\"A1:C5\"/><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a&lt;b</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>when</t></is></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>t</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" s=\"1\"><v>45292.5</v></c>"
        "<c r=\"C2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> edge </t></is></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>2.5</v></c><c r=\"B3\" s=\"1\"><v>25569.0</v></c>"
        "<c r=\"C3\"><v>1e+20</v></c></row>"
        "<row r=\"4\"><c r=\"A4\"/><c r=\"B4\"/><c r=\"C4\"><v>-0.0</v></c></row>"
        "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>x &amp; y</t></is></c>"
        "<c r=\"B5\" t=\"inlineStr\"><is><t>-inf</t></is></c>"
        "<c r=\"C5\"><v>4503599627370497</v></c></row>"
        "</sheetData></worksheet>";
    const Chunks c = legacy_text(cols, false);
    CHECK_EQ(c.joined(), expected);
    // A text this small arrives as one chunk, and that chunk must be flagged as the last.
    CHECK(c.pieces.size() == 1 && c.last.back());

    // With charts the drawing follows the rows.
    const std::string with_charts = legacy_text(cols, true).joined();
    CHECK(with_charts.ends_with("</sheetData><drawing r:id=\"rIdDraw1\"/></worksheet>"));
}

TEST_CASE("legacy worksheet: no columns, no rows") {
    // Without columns there is no header row either, so sheetData is a single empty element and
    // the dimension falls back to A1.
    CHECK_EQ(legacy_text({}, false).joined(),
             std::string(kRoot) + "<dimension ref=\"A1\"/><sheetData/></worksheet>");
    CHECK_EQ(legacy_text({}, true).joined(),
             std::string(kRoot) + "<dimension ref=\"A1\"/><sheetData/><drawing r:id=\"rIdDraw1\"/></worksheet>");
    // A column without cells still gets its name written in row 1.
    CHECK_EQ(legacy_text({column("only", {})}, false).joined(),
             std::string(kRoot) +
                 "<dimension ref=\"A1\"/><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>only</t>"
                 "</is></c></row></sheetData></worksheet>");
}

TEST_CASE("legacy worksheet: chunks are cut only after rows and join into the whole text") {
    // Column 28 is AB (26 + 2), and 400 data rows below the header end at row 401. Its last cell
    // is 399 * 10 + 27 = 4017.
    const auto cols = numbers(28, 400);  // columns up to AB
    const std::string whole = legacy_text(cols, false).joined();
    CHECK(whole.find("<dimension ref=\"A1:AB401\"/>") != std::string::npos);
    CHECK(whole.find("<c r=\"AB401\"><v>4017</v></c></row></sheetData>") != std::string::npos);
    const Chunks c = legacy_text(cols, false, 4096);
    CHECK(c.pieces.size() > 10);
    CHECK_EQ(c.joined(), whole);
    // The final chunk is left out because it may be short and ends with the closing tags. Earlier
    // ones reach at least 4096 bytes, since a cut waits for the end of the row that passes the
    // limit. Writing i + 1 < size avoids an unsigned wrap if there were no chunks.
    for (size_t i = 0; i + 1 < c.pieces.size(); ++i) {
        CHECK(!c.last[i]);
        CHECK(c.pieces[i].size() >= 4096);
        CHECK(c.pieces[i].ends_with("</row>"));
    }
    CHECK(c.last.back());
}

// The estimate is columns times average bytes per cell times rows, header included, plus 1000. Two
// columns without rows give 2 * 30 * 1 + 1000 = 1060.
TEST_CASE("legacy worksheet: buffer estimate") {
    struct Case {
        std::vector<LegacyColumn> columns;
        size_t expected;
    };
    // One cell of each form, counted as 15 for empty, 140 for a text of 100 characters, 25 for a
    // number and 30 for a date.
    std::vector<LegacyCell> mixed = {LegacyEmpty{}, std::string(100, 'x'), 1.0, LegacyDateTime{}};
    // In the mixed case the sum is 210 and the average 52.5, so five rows give 262.5 and the
    // result is 1262. The integer division in the expected value yields 52 * 5 = 260, and the
    // added 2 makes up for the lost fraction.
    const Case cases[] = {
        {{}, 1000},                                       // no columns
        {{column("a", {}), column("b", {})}, 2 * 30 + 1000},  // no rows: 30 a cell
        {numbers(3, 10), 3 * 25 * 11 + 1000},                 // numbers: 25
        {{column("e", {LegacyEmpty{}, LegacyEmpty{}})}, 25 * 3 + 1000},  // 15 is raised to 25
        {{column("m", mixed)}, (15 + 140 + 25 + 30) / 4 * 5 + 1000 + 2},  // average 52.5
    };
    for (const auto& c : cases) CHECK_EQ(estimate_legacy_worksheet_size(c.columns), c.expected);
    // Only the first hundred rows are sampled.
    std::vector<LegacyCell> cells(100, 1.0);
    // resize keeps the 100 numbers and fills the other 900 places with long texts. The estimate
    // must still use 25 a cell, which shows that the texts were not looked at.
    cells.resize(1000, std::string(1000, 'x'));
    CHECK_EQ(estimate_legacy_worksheet_size({column("s", cells)}), size_t{25 * 1001 + 1000});
}

TEST_CASE("legacy check: columns of unequal length name the first that differs") {
    CHECK(check_legacy_columns({}).ok());
    CHECK(check_legacy_columns(numbers(3, 2)).ok());
    // The first column sets the expected length of 2. The second is cut to 1 and the third grown
    // to 3, so two columns differ and only c1, the earlier, may be named.
    std::vector<LegacyColumn> cols = numbers(3, 2);
    cols[1].cells.pop_back();
    cols[2].cells.push_back(1.0);
    const Status s = check_legacy_columns(cols);
    CHECK(!s.ok());
    if (!s.ok()) {
        CHECK(s.error().kind == WriteError::Kind::Validation);
        CHECK_EQ(s.error().message, std::string("Column 'c1' has 1 rows, expected 2"));
    }
}

TEST_CASE("legacy check: texts longer than a cell holds, in cells and in column names") {
    std::vector<LegacyColumn> cols = numbers(2, 3);
    // 32767 characters is the longest text accepted, and one more is refused. Index 1 of the
    // second column is cell B3, because the header takes row 1.
    cols[1].cells[1] = std::string(32767, 'x');
    CHECK(check_legacy_columns(cols).ok());
    cols[1].cells[1] = std::string(32768, 'x');
    Status s = check_legacy_columns(cols);
    CHECK(!s.ok());
    if (!s.ok())
        CHECK_EQ(s.error().message,
                 std::string("Cell B3 (column 'c1') holds a text of 32768 characters; a cell holds at most 32767"));
    // Without rows only the name can be at fault. The message gives the column letter instead of
    // repeating a name of 40000 characters.
    cols = numbers(2, 0);
    cols[1].name = std::string(40000, 'n');
    s = check_legacy_columns(cols);
    CHECK(!s.ok());
    if (!s.ok())
        CHECK_EQ(s.error().message,
                 std::string("The name of column B holds a text of 40000 characters; a cell holds at most 32767"));
}

TEST_CASE("legacy grid: the header and every row must fit in the sheet") {
    // With no columns no row is written, so the last row is 0; a single column without cells
    // already counts 1 for its header.
    CHECK(last_sheet_row(legacy_job("e", {})) == 0);
    CHECK(last_sheet_row(legacy_job("h", {column("only", {})})) == 1);
    // One cell fewer than the sheet has rows leaves room for the header, so the last row is
    // exactly 1048576. The cell added below moves it to 1048577.
    SheetJob full = legacy_job("full", {column("a", std::vector<LegacyCell>(kMaxSheetRows - 1))});
    CHECK(last_sheet_row(full) == kMaxSheetRows);
    CHECK(check_sheet_grid(full).ok());
    full.legacy_columns->front().cells.emplace_back(1.0);
    Status s = check_sheet_grid(full);
    CHECK(!s.ok());
    if (!s.ok())
        CHECK_EQ(s.error().message, std::string("Sheet 'full' would end at row 1048577, past the last row "
                                                "1048576; split the data over several sheets"));
    // These columns have no cells, so only their number, 16385, can be refused. Dropping one
    // brings the sheet back to the limit, which passes.
    SheetJob wide = legacy_job("wide", std::vector<LegacyColumn>(kMaxSheetColumns + 1));
    s = check_sheet_grid(wide);
    CHECK(!s.ok());
    if (!s.ok())
        CHECK_EQ(s.error().message,
                 std::string("Sheet 'wide' has 16385 columns, past the last column XFD (16384 columns)"));
    wide.legacy_columns->pop_back();
    CHECK(check_sheet_grid(wide).ok());
}

TEST_CASE("case fold: names that differ only in letter case meet, others stay apart") {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // The names are UTF-8 bytes written as hex escapes. In the sharp s case the literal is split
    // before the e, because e is a hex digit and would otherwise be read as part of the escape.
    // The last case shows that an incomplete sequence at the end does not stop the letters before
    // it from folding.
    const Case cases[] = {
        {"Sheet1", "SHEET1", true},
        {"Sheet1", "Sheet10", false},
        {"\xC3\x84rger", "\xC3\xA4RGER", true},                  // Ärger, äRGER
        {"\xCE\xA3\xCE\xBF\xCF\x82", "\xCF\x83\xCE\x9F\xCE\xA3", true},  // Σος, σΟΣ (final sigma)
        {"\xD0\x94\xD0\xB0", "\xD0\xB4\xD0\x90", true},          // Да, дА
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true},          // Deseret long I, upper and lower
        {"\xC4\xB0", "i", false},                                 // dotted capital I folds to itself here
        {"stra\xC3\x9F" "e", "STRASSE", false},                   // simple folding keeps sharp s
        {"a\xFF", "a\xFE", false},                                // stray bytes stay distinct
        {"a\xC3", "A\xC3", true},
    };
    // Only equality of two keys matters here, so the test does not fix what a key looks like.
    for (const auto& c : cases) CHECK_EQ(case_fold_key(c.a) == case_fold_key(c.b), c.same);
    CHECK(fold_case(U'Z') == U'z');
    // A letter that is already folded maps to itself, so folding twice changes nothing.
    CHECK(fold_case(U'z') == U'z');
    CHECK(fold_case(0x0100) == 0x0101);  // Latin Extended-A pairs
    CHECK(fold_case(0x0101) == 0x0101);
}

TEST_CASE("sheet checks: no sheet, duplicate names in any case, empty batches") {
    struct Case {
        std::vector<SheetJob> jobs;
        const char* message;
    };
    auto cases = std::vector<Case>{};
    // An empty list of jobs is an error of its own, not an empty workbook.
    cases.push_back({{}, "No sheets to write: a workbook needs at least one sheet"});
    {
        std::vector<SheetJob> jobs;
        jobs.push_back(legacy_job("Data", numbers(1, 1)));
        jobs.push_back(legacy_job("Other", numbers(1, 1)));
        // The clash is with the first sheet, not the neighbour. The message counts sheets from 1
        // and quotes both spellings.
        jobs.push_back(legacy_job("dATA", numbers(1, 1)));
        cases.push_back({std::move(jobs),
                         "Sheet name 'dATA' is already taken by sheet 1 ('Data'); sheet names must "
                         "differ in more than letter case"});
    }
    {
        // The name is checked before the sheet's data.
        std::vector<SheetJob> jobs;
        jobs.push_back(legacy_job("x", numbers(1, 1)));
        jobs.push_back(legacy_job(std::string(32, 'y'), numbers(1, 1)));
        // Gives the sheet a second fault, columns of 1 and 0 rows, so the expected message shows
        // which check comes first.
        jobs.back().legacy_columns->push_back(column("short", {}));
        cases.push_back({std::move(jobs), "Sheet name 'yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy' exceeds 31 chars"});
    }
    {
        std::vector<SheetJob> jobs(2);
        jobs[0] = legacy_job("legacy", numbers(2, 3));
        // This job has neither legacy columns nor a batch. The valid legacy sheet before it must
        // not hide the error.
        jobs[1].name = "arrow";  // no batch at all
        cases.push_back({std::move(jobs), "Sheet 'arrow' has no record batch"});
    }
    for (const auto& c : cases) {
        // The message must not depend on the number of threads, so each case runs with 1 and with
        // 4.
        for (uint64_t threads : {1, 4}) {
            auto r = write_workbook(c.jobs, threads, std::nullopt);
            CHECK(!r.ok());
            if (!r.ok()) CHECK_EQ(r.error().message, std::string(c.message));
        }
    }
}

TEST_CASE("pipeline: legacy sheets on any number of threads give the same archive") {
    std::vector<SheetJob> jobs;
    // The sheets have 3000, 3700, 4400, 5100 and 5800 rows, so they take unequal work and may
    // finish out of order when written at the same time.
    for (size_t n = 0; n < 5; ++n) jobs.push_back(legacy_job("S" + std::to_string(n), numbers(12, 3000 + 700 * n)));
    auto one = write_workbook(jobs, 1, std::nullopt);
    CHECK(one.ok());
    if (!one.ok()) return;
    bool ok = false;
    const auto entries = native_test::read_zip(one->joined(), &ok);
    CHECK(ok);
    // Five worksheets and seven other parts.
    CHECK_EQ(entries.size(), size_t{7 + 5});
    // The archives must match byte for byte. A request for 2^40 threads must still work, so the
    // number cannot be taken literally as threads to start.
    for (uint64_t threads : {uint64_t{2}, uint64_t{4}, uint64_t{1} << 40}) {
        auto many = write_workbook(jobs, threads, std::nullopt);
        CHECK(many.ok());
        if (many.ok()) CHECK(many->joined() == one->joined());
    }
}

TEST_CASE("package writer: streamed parts side by side, laid out in order; a failure is reported as its own") {
    const std::string text(3 << 20, 'x');
    // Part k streams k + 1 chunks of text; the parts in `failing` fail after their first chunk.
    auto build = [&](uint64_t threads, std::vector<size_t> failing, std::atomic<int>* started) {
        PackageWriter package(threads);
        package.add_part("first.xml", ByteBuffer{});
        for (size_t k = 0; k < 4; ++k) {
            // The callback below copies k and fails because it may run after this loop step has
            // ended. The other captures are references, which hold because write_to_bytes is
            // called before build returns.
            const bool fails = std::find(failing.begin(), failing.end(), k) != failing.end();
            package.add_streamed_part("part" + std::to_string(k) + ".xml", [&, k, fails](const ChunkSink& sink) -> Status {
                // Callbacks may run on several threads at once, so the counter is atomic. A null
                // pointer means that nobody is counting.
                if (started) ++*started;
                for (size_t i = 0; i <= k; ++i) {
                    ByteBuffer chunk;
                    // The slice is 2^20 + k bytes long, so every part has its own chunk size as
                    // well as its own number of chunks, and swapped contents would show.
                    chunk.append(std::string_view(text).substr(0, (1 << 20) + k));
                    // A refusal by the sink is passed back at once, so a stopped part produces
                    // nothing more.
                    if (Status s = sink(chunk, i == k); !s) return s;
                    // Fails only after the sink has taken a chunk, so the error comes when part of
                    // the output already exists.
                    if (fails) return WriteError::validation("part " + std::to_string(k) + " failed");
                }
                return {};
            });
            package.add_part("after" + std::to_string(k) + ".xml", ByteBuffer{});
        }
        return package.write_to_bytes();
    };
    auto one = build(1, {}, nullptr);
    CHECK(one.ok());
    if (!one.ok()) return;
    bool ok = false;
    const auto entries = native_test::read_zip(one->joined(), &ok);
    CHECK(ok);
    CHECK_EQ(entries.size(), size_t{9});
    if (entries.size() == 9) {
        // partK.xml sits at index 1 + 2 * K, which gives 1 for part0 and 7 for part3.
        CHECK_EQ(entries[1].name, std::string("part0.xml"));
        CHECK_EQ(entries[7].name, std::string("part3.xml"));
        // Part 3 streams four chunks of 2^20 + 3 bytes.
        CHECK_EQ(entries[7].content.size(), size_t{4 * ((1 << 20) + 3)});
    }
    // Covers fewer threads than streamed parts, as many, and far more.
    for (uint64_t threads : {2, 3, 4, 64}) {
        std::atomic<int> started{0};
        auto many = build(threads, {}, &started);
        CHECK(many.ok());
        if (many.ok()) CHECK(many->joined() == one->joined());
        // Four streamed parts mean four starts: no callback is skipped or run a second time.
        CHECK_EQ(started.load(), 4);
    }
    for (uint64_t threads : {1, 2, 4}) {
        auto failed = build(threads, {2}, nullptr);
        CHECK(!failed.ok());
        if (!failed.ok()) CHECK_EQ(failed.error().message, std::string("part 2 failed"));
        // Of two failures either may be seen first; never the stop of the others.
        auto two = build(threads, {1, 3}, nullptr);
        CHECK(!two.ok());
        if (!two.ok())
            CHECK(two.error().message == "part 1 failed" || two.error().message == "part 3 failed");
    }
}

TEST_CASE("sheet checks: every position outside the grid is refused in one form") {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(SheetOptions&);
        const char* error;  // after "Sheet 'S': "
    };
    // Items are counted from 1 in messages. Rows start at 1 but columns at 0, so the last column
    // is 16383, and picture anchors count rows from 0 too, up to 1048575. The pane case adds 1 to
    // the largest 64-bit value, and the message must show the true sum 18446744073709551616, not a
    // wrapped 0. With two hidden rows out of range, the smaller one is named.
    const Case cases[] = {
        {"merge row 0", [](SheetOptions& o) { o.merge_cells = {CellRange{1, 0, 0, 1}}; },
         "merge_cells item 1: row 0 is before the first row 1"},
        {"merge column", [](SheetOptions& o) { o.merge_cells = {CellRange{1, 0, 1, 1}, CellRange{1, 0, 1, kMaxSheetColumns}}; },
         "merge_cells item 2: column 16384 is past the last column XFD (16383)"},
        {"validation row 0", [](SheetOptions& o) { o.data_validations.emplace_back(); },
         "data_validations item 1: row 0 is before the first row 1"},
        {"conditional row", [](SheetOptions& o) {
             // The start row is made valid so that only the end row can be refused.
             o.conditional_formats.resize(1);
             o.conditional_formats[0].start_row = 1;
             o.conditional_formats[0].end_row = kMaxSheetRows + 1;
         },
         "conditional_formats item 1: row 1048577 is past the last row 1048576"},
        {"pane rows", [](SheetOptions& o) { o.freeze_rows = UINT64_MAX; },
         "freeze_rows (the first row below the pane): row 18446744073709551616 is past the last row 1048576"},
        {"pane columns", [](SheetOptions& o) { o.freeze_cols = kMaxSheetColumns; },
         "freeze_cols (the first column right of the pane): column 16384 is past the last column XFD (16383)"},
        {"picture anchor", [](SheetOptions& o) { o.images.resize(1); o.images[0].to_row = kMaxSheetRows; },
         "images item 1 (anchor): row 1048576 is past the last row 1048575, counted from 0"},
        {"hidden rows", [](SheetOptions& o) { o.hidden_rows = {5, UINT64_MAX, kMaxSheetRows + 1}; },
         "hidden_rows: row 1048577 is past the last row 1048576"},
        {"row heights", [](SheetOptions& o) { o.row_heights = {{0, 10.0}, {7, 10.0}}; },
         "row_heights: row 0 is before the first row 1"},
    };
    for (const Case& c : cases) {
        SheetJob job;
        job.name = "S";
        c.set(job.options);
        const Status s = check_positions_in_grid(job);
        // An accepted position becomes the text "ok", which matches no expected message and
        // therefore fails below.
        const std::string got = s.ok() ? "ok" : s.error().message;
        // Both sides begin with the case name so that a failure tells which case it was. The
        // parentheses build a std::string first, since two C strings cannot be added.
        CHECK_EQ(c.what + (": " + got), c.what + (": Sheet 'S': " + std::string(c.error)));
    }
    // Right at the edges everything passes.
    SheetJob edge;
    edge.name = "S";
    // This range covers the whole grid, rows 1 to 1048576 and columns 0 to 16383.
    edge.options.merge_cells = {CellRange{1, 0, kMaxSheetRows, kMaxSheetColumns - 1}};
    // The first row below the pane is then 1048576, the last one there is; one more frozen row
    // would leave none.
    edge.options.freeze_rows = kMaxSheetRows - 1;
    edge.options.freeze_cols = kMaxSheetColumns - 1;
    edge.options.hidden_rows = {1, kMaxSheetRows};
    edge.options.hidden_columns = {0, kMaxSheetColumns - 1};
    CHECK(check_positions_in_grid(edge).ok());
}
