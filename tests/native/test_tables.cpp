/*
 * Checks the table support of the sheet writer from planning to output: completing a table's cell
 * range, making its column names, writing its XML part and accepting or refusing its name. Small
 * helpers build a spec and turn results or errors into one string, so most expectations are plain
 * text comparisons. The larger case lists compare by hand and raise a check only on a mismatch,
 * with the case or name in the text. The tests share no state and can run in any order.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "writer/table_names.h"
#include "writer/sheet_layout_plan.h"
#include "writer/table_columns.h"
#include "xml/table_xml.h"

using namespace corvane;

namespace {

// The two open ends are marked differently: end_row 0 means open, since rows count from 1, while
// column 0 is a real column (A), so an open end_col needs nullopt. The one name also serves as the
// display name.
TableSpec table(const char* name, uint64_t start_row, uint64_t start_col, uint64_t end_row = 0,
                std::optional<uint64_t> end_col = std::nullopt) {
    TableSpec t;
    t.name = name;
    t.display_name = name;
    t.start_row = start_row;
    t.start_col = start_col;
    t.end_row = end_row;
    t.end_col = end_col;
    return t;
}

// The ranges the layout of a sheet of `rows` rows and `columns` columns gives
// its tables; range completion reads nothing of the data but its size.
std::string range_text(const std::vector<TableSpec>& tables, uint64_t rows, uint64_t columns,
                       uint64_t data_start_row = 0) {
    // The batch gets a row count but no column arrays, which is enough because the plan needs only
    // the field count and num_rows.
    ArrowTable data;
    for (uint64_t k = 0; k < columns; ++k) data.fields.push_back(ArrowField{"c" + std::to_string(k), ArrowTypeId::Int64, TimeUnit::Second, {}});
    RecordBatch batch;
    batch.num_rows = static_cast<int64_t>(rows);
    data.batches.push_back(batch);
    SheetOptions o;
    o.tables = tables;
    o.data_start_row = data_start_row;
    Result<SheetLayout> layout = plan_sheet_layout(data, o);
    // Errors come back in the same string as ranges, so one expected text covers both outcomes.
    // Each range ends with a space, which is why the expected strings do too.
    if (!layout) return "error: " + layout.error().message;
    std::string text;
    for (const CellRange& c : layout->table_ranges)
        text += std::to_string(c.start_row) + "," + std::to_string(c.start_col) + ":" +
                std::to_string(c.end_row) + "," + std::to_string(c.end_col) + " ";
    return text;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : "|") + n;
    return text;
}

}  // namespace

TEST_CASE("tables: range completion") {
    struct Case {
        const char* what;
        TableSpec spec;
        uint64_t rows, columns, data_start_row;
        const char* want;
    };
    // Ranges read start_row,start_col:end_row,end_col, with rows from 1 and columns from 0. With
    // 10 rows under a header in row 1, the data fills rows 2 to 11. A table starting at row 4
    // inserts its own header there and pushes the last data row to 12. With data_start_row 3 and 3
    // rows, the data ends at row 6, or at row 7 once a header goes in at row 5. A given end_row
    // shifts the same way, 5 becoming 6, so UINT64_MAX there overflows.
    const Case cases[] = {
        {"name only", table("T", 1, 0), 10, 3, 0, "1,0:11,2 "},
        {"end_row from row 1 stays", table("T", 1, 0, 5), 10, 3, 0, "1,0:5,2 "},
        {"end_row of an inserted header row grows by it", table("T", 2, 0, 5), 10, 3, 0, "2,0:6,2 "},
        {"end_row on a lower header row stays", table("T", 3, 0, 6), 3, 2, 3, "3,0:6,1 "},
        {"open end_col ends at the last data column", table("T", 1, 1), 10, 3, 0, "1,1:11,2 "},
        {"end_col 0 is column A", table("T", 1, 0, 0, 0), 10, 3, 0, "1,0:11,0 "},
        {"an inserted header row ends on the last data row", table("T", 4, 1, 0, 1), 10, 3, 0, "4,1:12,1 "},
        {"below a lower header row too", table("T", 5, 0), 3, 2, 3, "5,0:7,1 "},
        {"no data rows keep one row under the header", table("T", 1, 0), 0, 3, 0, "1,0:2,2 "},
        {"start row past the data", table("T", 40, 0), 5, 3, 0, "40,0:41,2 "},
        {"given end_col past the data", table("T", 1, 0, 0, 3), 10, 3, 0,
         "error: Table 'T' ends at column 3, past the last column 2"},
        {"end_col before start_col", table("T", 1, 2, 0, 1), 10, 3, 0,
         "error: Table 'T' ends at column 1, before its first column 2"},
        {"start_col past the data", table("T", 1, 3), 10, 3, 0,
         "error: Table 'T' starts at column 3, past the last column 2"},
        {"no columns", table("T", 1, 0), 0, 0, 0, "error: Table 'T' is on a sheet without columns"},
        {"row 0", table("T", 0, 0), 10, 3, 0, "error: Table 'T' starts at row 0; rows are numbered from 1"},
        {"end above start", table("T", 6, 0, 3), 10, 3, 0, "error: Table 'T' ends at row 3, above its header row 6"},
        {"rows overflow", table("T", UINT64_MAX, 0), 10, 3, 0, "error: Table 'T' ends past the last row"},
        {"given end_row overflows", table("T", 2, 0, UINT64_MAX), 10, 3, 0, "error: Table 'T' ends past the last row"},
    };
    for (const Case& c : cases) {
        const std::string got = range_text({c.spec}, c.rows, c.columns, c.data_start_row);
        // The inner parentheses matter: they make a std::string first, as two character pointers
        // can't be added.
        if (got != c.want) CHECK_EQ(c.what + (": " + got), c.what + (": " + std::string(c.want)));
    }
    // The first table that cannot be written names itself.
    CHECK_EQ(range_text({table("A", 1, 0), table("B", 1, 5)}, 3, 2),
             std::string("error: Table 'B' starts at column 5, past the last column 1"));
}

TEST_CASE("tables: column names unique and non-empty, as spreadsheet programs make them") {
    struct Case {
        std::vector<std::string_view> headers;
        const char* want;
    };
    // A repeat gets a number counted up from 2 until the name is free, ignoring case. In a, A, a2
    // the second column would be a2, but the third brings that name, so it becomes A3. A blank
    // header starts from its own position: after Column2, the blank in position 2 finds Column2
    // taken and becomes Column3, which pushes the blank in position 3 on to Column4.
    const Case cases[] = {
        {{"Amount", "amount"}, "Amount|amount2"},
        {{"a", "a", "A"}, "a|a2|A3"},
        {{"a", "A", "a2"}, "a|A3|a2"},  // a name a later column brings is never taken
        {{"", "x", ""}, "Column1|x|Column3"},
        {{"", "Column1"}, "Column2|Column1"},
        {{"Column2", "", ""}, "Column2|Column3|Column4"},
        {{"\xc3\x84rger", "\xc3\xa4RGER"}, "\xc3\x84rger|\xc3\xa4RGER2"},  // letter case beyond ASCII
        {{"x", "y"}, "x|y"},
    };
    for (const Case& c : cases) CHECK_EQ(joined(table_column_names(c.headers)), std::string(c.want));
}

TEST_CASE("tables: table part text") {
    TableSpec t = table("Sales", 1, 0);
    // CellRange takes start row, start column, end row, end column, so {1, 0, 11, 2} is written as
    // A1:C11. Style and stripe flags are left unset here, which pins their defaults in the
    // expected text.
    const ByteBuffer plain = write_table_xml(t, CellRange{1, 0, 11, 2}, 1, {"a", "b", "c"});
    CHECK_EQ(std::string(plain.view()),
             std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" "
                         "name=\"Sales\" displayName=\"Sales\" ref=\"A1:C11\" totalsRowShown=\"0\">"
                         "<autoFilter ref=\"A1:C11\"/>"
                         "<tableColumns count=\"3\"><tableColumn id=\"1\" name=\"a\"/>"
                         "<tableColumn id=\"2\" name=\"b\"/><tableColumn id=\"3\" name=\"c\"/></tableColumns>"
                         "<tableStyleInfo name=\"TableStyleMedium2\" showFirstColumn=\"0\" showLastColumn=\"0\" "
                         "showRowStripes=\"1\" showColumnStripes=\"0\"/></table>"));

    // Every text escaped; the columns numbered from 1.
    t.name = "R&D";
    t.display_name = "R&D \"q\"";
    t.style = "TableStyleLight<9>";
    // All four flags are the opposite of the defaults seen above, so a flag that was ignored or
    // swapped between first/last column and row stripes would show.
    t.show_first_column = true;
    t.show_last_column = true;
    t.show_row_stripes = false;
    t.show_column_stripes = true;
    // The ref follows the range passed in, not the spec, which still starts at row 1, column 0.
    // Column 27 counted from 0 is AB, just after Z (25) and AA (26).
    const ByteBuffer odd = write_table_xml(t, CellRange{27, 27, 30, 28}, 12, {"a<b", "'q'"});
    CHECK_EQ(std::string(odd.view()),
             std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"12\" "
                         "name=\"R&amp;D\" displayName=\"R&amp;D &quot;q&quot;\" ref=\"AB27:AC30\" totalsRowShown=\"0\">"
                         "<autoFilter ref=\"AB27:AC30\"/>"
                         "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"a&lt;b\"/>"
                         "<tableColumn id=\"2\" name=\"&apos;q&apos;\"/></tableColumns>"
                         "<tableStyleInfo name=\"TableStyleLight&lt;9&gt;\" showFirstColumn=\"1\" showLastColumn=\"1\" "
                         "showRowStripes=\"0\" showColumnStripes=\"1\"/></table>"));
}

TEST_CASE("tables: names a spreadsheet program takes") {
    // Several of these only just miss being cell references: XFE is one column past the last, XFD;
    // A0 has row 0; ABCD1 has four column letters; R1C1x has a trailing letter.
    const char* good[] = {"Sales", "_private", "\\Back", "Q1_2024", "Table.1", "Umsätze", "Ventes_été",
                          "日本", "XFE1", "A0", "ABCD1", "RC1C", "Rx", "c_1", "R1C1x"};
    for (const char* name : good) {
        const Status s = validate_table_name(name, "Table name");
        if (!s) CHECK_EQ(std::string(name) + ": " + s.error().message, std::string(name) + ": accepted");
    }
    struct Refused {
        // Held as std::string because the 256-character entry is built at run time.
        std::string name;
        const char* message;
    };
    // References are refused in both styles and in either case. FY2024 looks like a label, but FY
    // is a real column, and xfd1048576 is the last cell of a sheet.
    const Refused bad[] = {
        {"", "Table name is empty"},
        {"1st", "Table name '1st' contains invalid chars: a table name starts with a letter, '_' or '\\' and "
                "holds only letters, digits, '_', '.' and '\\'"},
        {".x", "contains invalid chars"},
        {"My Table", "contains invalid chars"},
        {"a-b", "contains invalid chars"},
        {"x\xff", "contains invalid chars"},
        {"A1", "Table name 'A1' reads as a cell reference"},
        {"xfd1048576", "reads as a cell reference"},
        {"FY2024", "reads as a cell reference"},
        {"R", "reads as a cell reference"},
        {"c", "reads as a cell reference"},
        {"RC", "reads as a cell reference"},
        {"R1C1", "reads as a cell reference"},
        {"r12c", "reads as a cell reference"},
        {std::string(256, 'a'), "exceeds 255 chars"},
    };
    for (const Refused& r : bad) {
        const Status s = validate_table_name(r.name, "Table name");
        const std::string got = s ? "accepted" : s.error().message;
        // A substring match lets most entries give only the telling part of the message.
        if (got.find(r.message) == std::string::npos) CHECK_EQ(r.name + ": " + got, r.name + ": " + r.message);
    }
    CHECK(validate_table_name(std::string(255, 'a'), "Table name").ok());
    // 255 characters of two bytes each.
    std::string long_name;
    // The name is 510 bytes long and still accepted, so the limit of 255 counts characters, not
    // bytes.
    for (int i = 0; i < 255; ++i) long_name += "\xc3\xa4";
    CHECK(validate_table_name(long_name, "Table name").ok());
}

TEST_CASE("tables: names are unique in the workbook, whatever their case") {
    TableSpec a = table("Sales", 1, 0);
    TableSpec b = table("SALES", 1, 0);
    TableSpec c = table("Other", 1, 0);
    auto message = [](std::vector<const TableSpec*> tables) {
        const Status s = check_table_names(tables);
        return s ? std::string("accepted") : s.error().message;
    };
    CHECK_EQ(message({&a, &c}), std::string("accepted"));
    // The clashing pair is kept apart by another table, so comparing neighbours alone would miss
    // it. The message names the later table first, then the earlier one.
    CHECK_EQ(message({&a, &c, &b}),
             std::string("Table name 'SALES' is used twice (also as 'Sales'); table names are unique in "
                         "a workbook, whatever their case"));
    // Only the display name clashes here, with the Other of c. That c passed above with equal name
    // and display name shows a table doesn't clash with itself.
    TableSpec shown = c;
    shown.name = "Third";
    shown.display_name = "other";
    CHECK_EQ(message({&c, &shown}),
             std::string("Table display name 'other' is used twice (also as 'Other'); table names are unique "
                         "in a workbook, whatever their case"));
    // The name stays valid, so the refusal can only come from the display name, which must meet
    // the same character rules.
    TableSpec bad_display = c;
    bad_display.display_name = "Two words";
    CHECK(message({&bad_display}).starts_with("Table display name 'Two words' contains invalid chars"));
}
