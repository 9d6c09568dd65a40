/*
 * Builds small Arrow tables over static arrays, writes them as worksheets and compares the XML
 * byte for byte, attribute order included. Col joins a schema field with its data column, table_of
 * gathers such pairs into a single batch, and write plans the layout and then writes the document,
 * turning a refusal from either stage into a text that starts with error. Helpers such as row,
 * head and tail cut out the part a test is about. Columns point at the caller's arrays, so those
 * must outlive the table; hence the many static arrays.
 */
#include <cfloat>
#include <cmath>
#include <deque>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "writer/sheet_layout_plan.h"
#include "xml/text.h"
#include "xml/worksheet_layout.h"
#include "xml/worksheet_rows.h"
#include "xml/worksheet_xml.h"

using namespace corvane;

namespace {


// Expected documents start with this text, and head skips it by its length, so it must match the
// writer's opening byte for byte.
const std::string kRoot =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
// What follows the dimension as long as no view, row height or column option is set.
const std::string kDefaultViews =
    "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15.0\"/>";

// Validity bitmaps, least significant bit first.
const uint8_t kAllValid[] = {0xFF, 0xFF};
const uint8_t kSecondNull[] = {0xFD};  // row 1 null

// Field and column both carry a type and a unit. The builders below keep them equal; tests of
// refused input change one side afterwards.
struct Col {
    ArrowField field;
    ArrowColumn column;
};

// Type and unit go to the field and the column alike. The pointers are stored as given, and values
// is untyped, so nothing checks that the array matches the type. Without a validity bitmap no row
// is null.
Col fixed(const char* name, ArrowTypeId type, const void* values, int64_t n,
          const uint8_t* validity = nullptr, TimeUnit unit = TimeUnit::Second,
          std::string timezone = {}) {
    Col c;
    c.field = ArrowField{name, type, unit, std::move(timezone)};
    c.column.type = type;
    c.column.unit = unit;
    c.column.length = n;
    c.column.validity = validity;
    c.column.values = values;
    return c;
}

// For text the values slot holds the offsets, n + 1 of them, and the bytes lie in data. Row i runs
// from offset i to offset i + 1. The offsets must be 32 bits wide for Utf8 and 64 for LargeUtf8.
Col text(const char* name, ArrowTypeId type, const void* offsets, const char* data, int64_t n,
         const uint8_t* validity = nullptr) {
    Col c = fixed(name, type, offsets, n, validity);
    c.column.data = data;
    return c;
}

// The row count is passed apart from the lengths of the columns, so a test can make the two
// disagree.
ArrowTable table_of(const std::vector<Col>& cols, int64_t rows) {
    ArrowTable t;
    RecordBatch batch;
    batch.num_rows = rows;
    for (const Col& c : cols) {
        t.fields.push_back(c.field);
        batch.columns.push_back(c.column);
    }
    t.batches.push_back(std::move(batch));
    return t;
}

// Both maps hold style numbers, by column index and by cell. A CellKey has its row counted from 1
// and its column from 0.
struct Styles {
    ColumnStyleMap columns;
    CellStyleMap cells;
};

// The worksheet with its tables' ranges completed as the pipeline completes them.
std::string write(const ArrowTable& t, const SheetOptions& o = {}, const Styles& s = {}) {
    // No test here uses conditional formats, so the map stays empty.
    ConditionalDxfMap dxfs;
    // Planning comes first because the writer takes the finished layout. Its errors get the same
    // prefix as the writer's, so callers need not know which stage refused.
    auto layout = plan_sheet_layout(t, o);
    if (!layout) return "error: " + layout.error().message;
    auto r = write_worksheet_xml(WorksheetInput{t, o, s.columns, s.cells, dxfs, *layout});
    if (!r) {
        // The inputs of these tests can fail for their content alone, so any other kind of error
        // is reported even when the message happens to match.
        CHECK(r.error().kind == WriteError::Kind::Validation);
        return "error: " + r.error().message;
    }
    return std::string(r->view());
}

// Returns the first stretch from open to close with both marks included. A missing mark gives a
// readable placeholder, so the caller's comparison fails and shows what was not found.
std::string between(const std::string& doc, const std::string& open, const std::string& close) {
    size_t a = doc.find(open);
    if (a == std::string::npos) return "<missing " + open + ">";
    size_t b = doc.find(close, a + open.size());
    if (b == std::string::npos) return "<unclosed " + open + ">";
    return doc.substr(a, b + close.size() - a);
}

// An empty <sheetData/> does not match the opening mark, so this suits documents that have rows.
std::string sheet_data(const std::string& doc) { return between(doc, "<sheetData>", "</sheetData>"); }

// Everything after </sheetData> up to the end of the document.
std::string tail(const std::string& doc) {
    // 12 is the length of </sheetData>. If the mark is missing the whole text comes back, which
    // lets an error message show up in the failed comparison.
    size_t a = doc.find("</sheetData>");
    return a == std::string::npos ? doc : doc.substr(a + 12);
}

// Everything between the root start tag and <sheetData>.
std::string head(const std::string& doc) {
    // Assumes the document starts with kRoot and drops that many characters. Text without sheet
    // data, such as an error message, is returned whole.
    size_t a = doc.find("<sheetData>");
    return a == std::string::npos ? doc : doc.substr(kRoot.size(), a - kRoot.size());
}

// The closing quote belongs to the mark, so row 1 does not match row 10, and the tag is left open
// so that height and hidden attributes may follow.
std::string row(const std::string& doc, int n) {
    std::string open = "<row r=\"" + std::to_string(n) + "\"";
    return between(doc, open, "</row>");
}

bool contains(const std::string& doc, const std::string& part) {
    return doc.find(part) != std::string::npos;
}

// Two Int64 columns a and b with three rows.
const int64_t kA[] = {1, 2, 3};
const int64_t kB[] = {10, 20, 30};
// With default options the header takes row 1 and the data rows 2 to 4, which is where the range
// A1:B4 in many expectations comes from.
ArrowTable two_by_three() {
    return table_of({fixed("a", ArrowTypeId::Int64, kA, 3), fixed("b", ArrowTypeId::Int64, kB, 3)}, 3);
}

}  // namespace

TEST_CASE("worksheet: no batches or no columns give the minimal document") {
    const std::string minimal = kRoot + "<dimension ref=\"A1\"/><sheetData/></worksheet>";
    // Other expectations are built from kRoot as well, so the fixed size catches a change made to
    // the constant and the writer together.
    CHECK_EQ(minimal.size(), size_t{238});
    ArrowTable no_batches;
    no_batches.fields.push_back(ArrowField{"a", ArrowTypeId::Int64, TimeUnit::Second, {}});
    SheetOptions busy;  // nothing of the options is read
    busy.tab_color = "FF000000";
    busy.auto_filter = true;
    busy.merge_cells.push_back(CellRange{1, 0, 1, 3});
    CHECK_EQ(write(no_batches, busy), minimal);
    ArrowTable no_columns;
    // A batch without columns, the counterpart of the case above, which has a column but no batch.
    no_columns.batches.emplace_back();
    CHECK_EQ(write(no_columns), minimal);
}

TEST_CASE("worksheet: header-only sheet and default document") {
    // Even a text column without rows has one offset, the end of nothing.
    static const int32_t offsets[] = {0};
    ArrowTable empty = table_of({fixed("a", ArrowTypeId::Int64, kA, 0),
                                 text("x&y", ArrowTypeId::Utf8, offsets, "", 0)},
                                0);
    // The dimension covers the header's cells.
    CHECK_EQ(write(empty),
             kRoot + "<dimension ref=\"A1:B1\"/>" + kDefaultViews +
                 "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c>"
                 "<c r=\"B1\" t=\"inlineStr\"><is><t>x&amp;y</t></is></c></row></sheetData>"
                 "</worksheet>");

    CHECK_EQ(write(two_by_three()),
             kRoot + "<dimension ref=\"A1:B4\"/>" + kDefaultViews +
                 "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c>"
                 "<c r=\"B1\" t=\"inlineStr\"><is><t>b</t></is></c></row>"
                 "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>10</v></c></row>"
                 "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\"><v>20</v></c></row>"
                 "<row r=\"4\"><c r=\"A4\"><v>3</v></c><c r=\"B4\"><v>30</v></c></row>"
                 "</sheetData></worksheet>");
}

TEST_CASE("worksheet: cell form of every type") {
    static const uint8_t bools[] = {0x01};  // true, false
    static const uint8_t bools_offset[] = {0x04};  // bit 2 is row 0 with offset 2
    static const int8_t i8[] = {-128};
    static const int16_t i16[] = {-32768};
    static const int32_t i32[] = {2147483647};
    static const int64_t i64[] = {INT64_MIN};
    static const uint8_t u8[] = {255};
    static const uint16_t u16[] = {65535};
    static const uint32_t u32[] = {4294967295u};
    static const uint64_t u64[] = {UINT64_MAX};
    // The value is widened to double before it is written, so the digits are those of the double
    // nearest to the float, 0.10000000149011612, not 0.1.
    static const float f32[] = {0.1f};
    static const double f64_five[] = {5.0}, f64_zero[] = {0.0}, f64_tenth[] = {0.1},
                        f64_big[] = {1e16}, f64_neg_zero[] = {-0.0}, f64_half[] = {-2.5};
    static const double f64_nan[] = {std::numeric_limits<double>::quiet_NaN()};
    static const double f64_inf[] = {-std::numeric_limits<double>::infinity()};
    static const float f32_inf[] = {std::numeric_limits<float>::infinity()};
    // Adding 25569 gives the serials: 0, 19723 and -25569 become 25569, 45292 and 0, and -25570
    // falls below zero. The last two come out as ISO text.
    static const int32_t d32_epoch[] = {0}, d32_zero_serial[] = {-25569}, d32_2024[] = {19723},
                         d32_before[] = {-25570};
    // One day and 500 ms: 0.5 / 86400 is about 0.0000058, so the time of day survives in a date
    // column. -1 ms falls just before the epoch's serial.
    static const int64_t d64_day[] = {86400500}, d64_neg[] = {-1};
    // One nanosecond is about 1.2e-14 of a day, less than a double near 25569 can hold, so that
    // cell shows 25569.0. 1500 ms adds 1.5 / 86400, about 0.0000174.
    static const int64_t ts_day[] = {86400}, ts_neg_ns[] = {-1}, ts_ms[] = {1500};
    static const int64_t ts_min_ns[] = {INT64_MIN};  // its day times the day's length is out of range
    static const int32_t t32_noon[] = {43200}, t32_zero[] = {0}, t32_ms_noon[] = {43200000};
    // Six hours in microseconds is a quarter of a day. The other value is one nanosecond before
    // midnight and must stay below 1.
    static const int64_t t64_us[] = {21600000000}, t64_ns[] = {86399999999999};
    // The offsets choose how much of the literal is the value: tab_off ends after two bytes, so
    // the newline of its text is not part of the cell, while the leading tab calls for xml:space.
    static const int32_t str_off[] = {0, 3}, empty_off[] = {0, 0}, amp_off[] = {0, 5},
                         tab_off[] = {0, 2}, four_off[] = {0, 4};
    static const int64_t large_off[] = {0, 1};
    // 0x3C00 is 1.0 in half precision, and as a whole number it is written without a fraction.
    static const uint16_t half[] = {0x3C00};

    struct Case {
        const char* what;
        Col col;
        const char* cell;  // expected content of row 2 ("" for no cell)
    };
    const TimeUnit s = TimeUnit::Second, ms = TimeUnit::Milli, us = TimeUnit::Micro,
                   ns = TimeUnit::Nano;
    // Built ahead of the table because fixed has no parameter for a bit offset.
    Col bool_with_offset = fixed("v", ArrowTypeId::Boolean, bools_offset, 1);
    bool_with_offset.column.values_bit_offset = 2;
    const Case cases[] = {
        {"bool true", fixed("v", ArrowTypeId::Boolean, bools, 1), "<c r=\"A2\" t=\"b\"><v>1</v></c>"},
        {"bool bit offset", bool_with_offset, "<c r=\"A2\" t=\"b\"><v>1</v></c>"},
        {"int8", fixed("v", ArrowTypeId::Int8, i8, 1), "<c r=\"A2\"><v>-128</v></c>"},
        {"int16", fixed("v", ArrowTypeId::Int16, i16, 1), "<c r=\"A2\"><v>-32768</v></c>"},
        {"int32", fixed("v", ArrowTypeId::Int32, i32, 1), "<c r=\"A2\"><v>2147483647</v></c>"},
        {"int64", fixed("v", ArrowTypeId::Int64, i64, 1), "<c r=\"A2\"><v>-9223372036854775808</v></c>"},
        {"uint8", fixed("v", ArrowTypeId::UInt8, u8, 1), "<c r=\"A2\"><v>255</v></c>"},
        {"uint16", fixed("v", ArrowTypeId::UInt16, u16, 1), "<c r=\"A2\"><v>65535</v></c>"},
        {"uint32", fixed("v", ArrowTypeId::UInt32, u32, 1), "<c r=\"A2\"><v>4294967295</v></c>"},
        {"uint64", fixed("v", ArrowTypeId::UInt64, u64, 1), "<c r=\"A2\"><v>18446744073709551615</v></c>"},
        {"float32 0.1", fixed("v", ArrowTypeId::Float32, f32, 1), "<c r=\"A2\"><v>0.10000000149011612</v></c>"},
        {"float32 inf", fixed("v", ArrowTypeId::Float32, f32_inf, 1), "<c r=\"A2\" t=\"inlineStr\"><is><t>inf</t></is></c>"},
        {"float64 5", fixed("v", ArrowTypeId::Float64, f64_five, 1), "<c r=\"A2\"><v>5</v></c>"},
        {"float64 0", fixed("v", ArrowTypeId::Float64, f64_zero, 1), "<c r=\"A2\"><v>0.0</v></c>"},
        {"float64 -0", fixed("v", ArrowTypeId::Float64, f64_neg_zero, 1), "<c r=\"A2\"><v>-0.0</v></c>"},
        {"float64 0.1", fixed("v", ArrowTypeId::Float64, f64_tenth, 1), "<c r=\"A2\"><v>0.1</v></c>"},
        {"float64 1e16", fixed("v", ArrowTypeId::Float64, f64_big, 1), "<c r=\"A2\"><v>1e+16</v></c>"},
        {"float64 -2.5", fixed("v", ArrowTypeId::Float64, f64_half, 1), "<c r=\"A2\"><v>-2.5</v></c>"},
        {"float64 nan", fixed("v", ArrowTypeId::Float64, f64_nan, 1), "<c r=\"A2\"/>"},
        {"float64 -inf", fixed("v", ArrowTypeId::Float64, f64_inf, 1), "<c r=\"A2\" t=\"inlineStr\"><is><t>-inf</t></is></c>"},
        {"date32 epoch", fixed("v", ArrowTypeId::Date32, d32_epoch, 1), "<c r=\"A2\" s=\"10\"><v>25569.0</v></c>"},
        {"date32 serial 0", fixed("v", ArrowTypeId::Date32, d32_zero_serial, 1), "<c r=\"A2\" t=\"inlineStr\"><is><t>1899-12-30</t></is></c>"},
        {"date32 before", fixed("v", ArrowTypeId::Date32, d32_before, 1), "<c r=\"A2\" t=\"inlineStr\"><is><t>1899-12-29</t></is></c>"},
        {"date32 2024", fixed("v", ArrowTypeId::Date32, d32_2024, 1), "<c r=\"A2\" s=\"10\"><v>45292.0</v></c>"},
        {"date64 ms kept", fixed("v", ArrowTypeId::Date64, d64_day, 1), "<c r=\"A2\" s=\"10\"><v>25570.00000578704</v></c>"},
        {"date64 -1ms", fixed("v", ArrowTypeId::Date64, d64_neg, 1), "<c r=\"A2\" s=\"10\"><v>25568.999999988428</v></c>"},
        {"timestamp s tz", fixed("v", ArrowTypeId::Timestamp, ts_day, 1, nullptr, s, "+05:00"), "<c r=\"A2\" s=\"1\"><v>25570.0</v></c>"},
        {"timestamp ns -1", fixed("v", ArrowTypeId::Timestamp, ts_neg_ns, 1, nullptr, ns), "<c r=\"A2\" s=\"1\"><v>25569.0</v></c>"},
        {"timestamp ns min", fixed("v", ArrowTypeId::Timestamp, ts_min_ns, 1, nullptr, ns), "<c r=\"A2\" t=\"inlineStr\"><is><t>1677-09-21T00:12:43.145224192</t></is></c>"},
        {"timestamp ms", fixed("v", ArrowTypeId::Timestamp, ts_ms, 1, nullptr, ms), "<c r=\"A2\" s=\"1\"><v>25569.00001736111</v></c>"},
        {"time32 s noon", fixed("v", ArrowTypeId::Time32, t32_noon, 1, nullptr, s), "<c r=\"A2\"><v>0.5</v></c>"},
        {"time32 s midnight", fixed("v", ArrowTypeId::Time32, t32_zero, 1, nullptr, s), "<c r=\"A2\"><v>0.0</v></c>"},
        {"time32 ms", fixed("v", ArrowTypeId::Time32, t32_ms_noon, 1, nullptr, ms), "<c r=\"A2\"><v>0.5</v></c>"},
        {"time64 us", fixed("v", ArrowTypeId::Time64, t64_us, 1, nullptr, us), "<c r=\"A2\"><v>0.25</v></c>"},
        {"time64 ns", fixed("v", ArrowTypeId::Time64, t64_ns, 1, nullptr, ns), "<c r=\"A2\"><v>0.9999999999999883</v></c>"},
        {"utf8 escaped", text("v", ArrowTypeId::Utf8, str_off, "a<b", 1), "<c r=\"A2\" t=\"inlineStr\"><is><t>a&lt;b</t></is></c>"},
        {"utf8 ampersand", text("v", ArrowTypeId::Utf8, amp_off, "a & b", 1), "<c r=\"A2\" t=\"inlineStr\"><is><t>a &amp; b</t></is></c>"},
        {"utf8 empty", text("v", ArrowTypeId::Utf8, empty_off, "", 1), ""},
        {"utf8 inner blank", text("v", ArrowTypeId::Utf8, str_off, "a b", 1), "<c r=\"A2\" t=\"inlineStr\"><is><t>a b</t></is></c>"},
        {"utf8 leading blank", text("v", ArrowTypeId::Utf8, str_off, " <b", 1), "<c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> &lt;b</t></is></c>"},
        {"utf8 trailing blank", text("v", ArrowTypeId::Utf8, four_off, "a & ", 1), "<c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a &amp; </t></is></c>"},
        {"utf8 tab and newline", text("v", ArrowTypeId::Utf8, tab_off, "\tx\n", 1), "<c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">\tx</t></is></c>"},
        {"large utf8", text("v", ArrowTypeId::LargeUtf8, large_off, "x", 1), "<c r=\"A2\" t=\"inlineStr\"><is><t>x</t></is></c>"},
        {"float16", fixed("v", ArrowTypeId::Float16, half, 1), "<c r=\"A2\"><v>1</v></c>"},
        {"other", fixed("v", ArrowTypeId::Other, nullptr, 1), "<c r=\"A2\"/>"},
    };
    for (const Case& c : cases) {
        // Each case is a sheet of one column and one row, so the cell stands at A2 under the
        // header.
        const std::string got = row(write(table_of({c.col}, 1)), 2);
        // An empty text writes no cell, but its row element remains, so the expected string is
        // never shorter than the two row tags.
        const std::string want = std::string("<row r=\"2\">") + c.cell + "</row>";
        // The label is joined to both sides, so a failure names its case.
        if (got != want) CHECK_EQ(c.what + (": " + got), c.what + (": " + want));
    }

    // Nulls: the empty form whatever the type, and no date default for them.
    static const int64_t ints[] = {7, 0};
    // Row 1 is null in all four columns below. The value stored beneath a null must not reach the
    // sheet.
    static const int32_t dates[] = {0, 0};
    static const int32_t texts[] = {0, 1, 1};
    ArrowTable nulls = table_of({fixed("i", ArrowTypeId::Int64, ints, 2, kSecondNull),
                                 fixed("d", ArrowTypeId::Date32, dates, 2, kSecondNull),
                                 text("t", ArrowTypeId::Utf8, texts, "z", 2, kSecondNull),
                                 fixed("b", ArrowTypeId::Boolean, bools, 2, kSecondNull)},
                                2);
    // The null date in B3 has no s attribute, whereas the date above it in B2 gets style 10.
    CHECK_EQ(row(write(nulls), 3),
             std::string("<row r=\"3\"><c r=\"A3\"/><c r=\"B3\"/><c r=\"C3\"/><c r=\"D3\"/></row>"));
    CHECK_EQ(row(write(nulls), 2),
             std::string("<row r=\"2\"><c r=\"A2\"><v>7</v></c><c r=\"B2\" s=\"10\"><v>25569.0</v></c>"
                         "<c r=\"C2\" t=\"inlineStr\"><is><t>z</t></is></c>"
                         "<c r=\"D2\" t=\"b\"><v>1</v></c></row>"));
    // A false value with its validity bit set must give 0, not the empty form of a null.
    CHECK(contains(write(table_of({fixed("b", ArrowTypeId::Boolean, bools, 2, kAllValid)}, 2)),
                   "<c r=\"A3\" t=\"b\"><v>0</v></c>"));
}

namespace {

// A dictionary column over `values`, its indices of type T.
template <class T>
Col encoded(const char* name, const T* indices, ArrowTypeId index_type, int64_t n, const Col& values,
            const uint8_t* validity = nullptr) {
    // The index type goes to both the field and the column. T merely types the pointer, so the
    // caller must name the matching type, int8_t with Int8 for instance.
    Col c = fixed(name, ArrowTypeId::Dictionary, indices, n, validity);
    c.field.index_type = index_type;
    c.field.dictionary = std::make_shared<ArrowField>(values.field);
    c.column.index_type = index_type;
    // A deque keeps references to its elements valid when it grows at the end; a vector would move
    // the columns and leave earlier dictionary pointers dangling.
    static std::deque<ArrowColumn> owned;  // the batch would own them; a test's tables live on
    c.column.dictionary = &owned.emplace_back(values.column);
    return c;
}

// The scale goes to both the field and the column, the precision to the field alone.
Col decimal(ArrowTypeId type, const void* values, int64_t n, int32_t precision, int32_t scale) {
    Col c = fixed("v", type, values, n);
    c.field.precision = precision;
    c.field.scale = scale;
    c.column.scale = scale;
    return c;
}

}  // namespace

TEST_CASE("worksheet: durations, decimals and dictionaries, plain rows and styled rows alike") {
    // Durations become days: 12 hours is 0.5, then -2, and 90061001 ms, which is a day, an hour, a
    // minute and 1.001 s, gives 1.0423726967592593.
    static const int64_t dur_ms[] = {43200000, -86400000 * 2LL, 90061001};
    // At scale 2 the value 1234 reads 12.34 and -50 reads -0.5, its trailing zero dropped.
    static const int32_t dec32[] = {1234, -50, 0};
    // Scale -2 multiplies by 100: 12 becomes 1200 and -7 becomes -700.
    static const int64_t dec64[] = {12, -7, 1000};
    // 128-bit values as two little-endian 64-bit words: 2^127 - 1, -1, 10^19.
    static const uint64_t dec128[] = {UINT64_MAX, INT64_MAX, UINT64_MAX, UINT64_MAX, 10000000000000000000ull, 0};
    // Four words to a value, the lowest first. At scale 76 the minimum keeps one digit before the
    // point, and 5 needs 75 zeros after it.
    static const uint64_t dec256[] = {0, 0, 0, 0x8000000000000000ull, 5, 0, 0, 0, 0, 0, 0, 0};  // -2^255, 5, 0
    // The offsets split the bytes into one, three and an empty text, and the empty one is the null
    // word.
    static const int32_t words_off[] = {0, 3, 8, 8};
    static const uint8_t words_valid[] = {0x03};  // the third word is null
    static const int8_t word_index[] = {1, 0, 2};
    // Bits 0 and 2 are set. Row 0 takes index 1, the word three; row 1 has no index; row 2 has
    // index 2, whose word is null. Both kinds of null thus come up in column F.
    static const uint8_t word_index_valid[] = {0x05};  // the second index is null
    static const int32_t days[] = {0, 19723};
    static const uint64_t day_index[] = {1, 0, 1};
    static const int32_t ints[] = {-5, 7};
    static const uint16_t int_index[] = {0, 1, 1};
    const Col words = text("w", ArrowTypeId::Utf8, words_off, "onethree", 3, words_valid);
    const Col day_values = fixed("d", ArrowTypeId::Date32, days, 2);
    const Col int_values = fixed("i", ArrowTypeId::Int32, ints, 2);
    const ArrowTable t = table_of(
        {fixed("dur", ArrowTypeId::Duration, dur_ms, 3, nullptr, TimeUnit::Milli),
         decimal(ArrowTypeId::Decimal32, dec32, 3, 9, 2), decimal(ArrowTypeId::Decimal64, dec64, 3, 18, -2),
         decimal(ArrowTypeId::Decimal128, dec128, 3, 38, 0), decimal(ArrowTypeId::Decimal256, dec256, 3, 76, 76),
         encoded("w", word_index, ArrowTypeId::Int8, 3, words, word_index_valid),
         encoded("d", day_index, ArrowTypeId::UInt64, 3, day_values),
         encoded("i", int_index, ArrowTypeId::UInt16, 3, int_values)},
        3);
    // The braces stand for the row number, so the same cell texts serve the plain rows and the
    // styled ones.
    const std::string rows[] = {
        "<c r=\"A{}\"><v>0.5</v></c><c r=\"B{}\"><v>12.34</v></c><c r=\"C{}\"><v>1200</v></c>"
        "<c r=\"D{}\"><v>170141183460469231731687303715884105727</v></c>"
        "<c r=\"E{}\"><v>-5.7896044618658097711785492504343953926634992332820282019728792003956564819968</v></c>"
        "<c r=\"F{}\" t=\"inlineStr\"><is><t>three</t></is></c><c r=\"G{}\" s=\"10\"><v>45292.0</v></c>"
        "<c r=\"H{}\"><v>-5</v></c>",
        // A null index and a null dictionary value are both empty cells.
        "<c r=\"A{}\"><v>-2</v></c><c r=\"B{}\"><v>-0.5</v></c><c r=\"C{}\"><v>-700</v></c>"
        "<c r=\"D{}\"><v>-1</v></c><c r=\"E{}\"><v>0.0000000000000000000000000000000000000000000000000000000000000000000000000005</v></c>"
        "<c r=\"F{}\"/><c r=\"G{}\" s=\"10\"><v>25569.0</v></c><c r=\"H{}\"><v>7</v></c>",
        "<c r=\"A{}\"><v>1.0423726967592593</v></c><c r=\"B{}\"><v>0</v></c><c r=\"C{}\"><v>100000</v></c>"
        "<c r=\"D{}\"><v>10000000000000000000</v></c><c r=\"E{}\"><v>0</v></c>"
        "<c r=\"F{}\"/><c r=\"G{}\" s=\"10\"><v>45292.0</v></c><c r=\"H{}\"><v>7</v></c>",
    };
    const auto expect = [](std::string cells, int n) {
        // Searching from the start each time still ends, because a number never contains the mark.
        for (size_t at = cells.find("{}"); at != std::string::npos; at = cells.find("{}"))
            cells.replace(at, 2, std::to_string(n));
        return "<row r=\"" + std::to_string(n) + "\">" + cells + "</row>";
    };
    // Without options on any cell the rows take the plain path; this document is what the styled
    // one must agree with.
    const std::string plain = write(t);
    for (int r = 0; r < 3; ++r) CHECK_EQ(row(plain, r + 2), expect(rows[r], r + 2));

    // A cell style beside the data sends every row through the per-cell
    // path; the data cells must not change, and the styled cell follows them.
    Styles styled;
    styled.cells = {{CellKey{2, 9}, 3}, {CellKey{3, 9}, 3}, {CellKey{4, 9}, 3}};
    const std::string per_cell = write(t, {}, styled);
    for (int r = 0; r < 3; ++r)
        CHECK_EQ(row(per_cell, r + 2), expect(rows[r] + "<c r=\"J{}\" s=\"3\"/>", r + 2));
}

TEST_CASE("worksheet: decimal texts of a few hundred digits fit their cells on every path") {
    // Scales at the edge of the range of spreadsheet numbers make texts of
    // some 300 characters; the one-cell writer (dictionary values, cells with
    // options) must make room for all of them, like the plain row writer.
    // 1 and 10^19 as 128-bit little-endian words.
    static const uint64_t small[] = {1, 0, 10000000000000000000ull, 0};
    // The indices swap the two values, so columns C and D hold those of A and B in reverse order.
    static const int8_t index[] = {1, 0};
    // 1 at scale 308 has 307 zeros after the point and then its digit. 10^19 has nineteen powers
    // of ten more, hence 288 zeros in the next text.
    const std::string f1 = "0." + std::string(307, '0') + "1";   // 1 at scale 308
    const std::string f19 = "0." + std::string(288, '0') + "1";  // 10^19 at scale 308
    const std::string w1 = "1" + std::string(270, '0');          // 1 at scale -270
    const std::string w19 = "1" + std::string(289, '0');         // 10^19 at scale -270
    const Col fraction = decimal(ArrowTypeId::Decimal128, small, 2, 1, 308);
    // Precision 38 with 270 added zeros makes 308 digits, the most a column may declare.
    const Col whole = decimal(ArrowTypeId::Decimal128, small, 2, 38, -270);
    const ArrowTable t = table_of({fraction, whole, encoded("f", index, ArrowTypeId::Int8, 2, fraction),
                                   encoded("w", index, ArrowTypeId::Int8, 2, whole)},
                                  2);
    // The style comes with its leading space, so the default empty string gives a plain cell.
    const auto cell = [](const char* ref, const std::string& v, const char* style = "") {
        return std::string("<c r=\"") + ref + "\"" + style + "><v>" + v + "</v></c>";
    };
    // Written in chunks, the buffer holds no more room than the cells ask
    // for; chunk sizes of every kind leave every amount of room before a cell.
    const auto chunked = [](const ArrowTable& table, const CellStyleMap& cells, size_t chunk_bytes) {
        const SheetOptions o;
        const ColumnStyleMap columns;
        const ConditionalDxfMap dxfs;
        std::string text;
        // The sink takes the text out and clears the chunk for reuse. The pieces joined in order
        // must equal the document written in one go.
        const ChunkSink sink = [&text](ByteBuffer& chunk, bool) {
            text.append(chunk.view());
            chunk.clear();
            return Status{};
        };
        auto layout = plan_sheet_layout(table, o);
        CHECK(layout.ok());
        // The empty text returned here also fails the caller's comparison.
        if (!layout.ok()) return text;
        CHECK(write_worksheet_xml(WorksheetInput{table, o, columns, cells, dxfs, *layout}, sink, chunk_bytes).ok());
        return text;
    };
    // Two lengths, 310 and 291 characters, in an uneven order, so the room left before a cell
    // varies within a document as well as between chunk sizes.
    static const int8_t many[] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0};
    const ArrowTable encoded_only = table_of({encoded("f", many, ArrowTypeId::Int8, 16, fraction)}, 16);
    const std::string encoded_whole = write(encoded_only);
    // The sixteenth index, 0, lands in row 17 under the header. Checking it first makes sure the
    // reference document itself holds the long texts.
    CHECK(contains(encoded_whole, cell("A17", f1)));
    // From 1 byte, smaller than any cell, to nearly 3000, which holds several, in steps of 7.
    for (size_t chunk_bytes = 1; chunk_bytes < 3000; chunk_bytes += 7)
        CHECK_EQ(chunked(encoded_only, {}, chunk_bytes), encoded_whole);
    const std::string plain = write(t);
    CHECK_EQ(row(plain, 2), "<row r=\"2\">" + cell("A2", f1) + cell("B2", w1) + cell("C2", f19) + cell("D2", w19) + "</row>");
    CHECK_EQ(row(plain, 3), "<row r=\"3\">" + cell("A3", f19) + cell("B3", w19) + cell("C3", f1) + cell("D3", w1) + "</row>");
    Styles styled;
    // Styles on A2 and B3 sit on data cells this time, so long decimals go through the writer for
    // cells with options. The digits must not change, just the s attribute is added.
    styled.cells = {{CellKey{2, 0}, 3}, {CellKey{3, 1}, 3}};
    const std::string per_cell = write(t, {}, styled);
    CHECK_EQ(row(per_cell, 2),
             "<row r=\"2\">" + cell("A2", f1, " s=\"3\"") + cell("B2", w1) + cell("C2", f19) + cell("D2", w19) + "</row>");
    CHECK_EQ(row(per_cell, 3),
             "<row r=\"3\">" + cell("A3", f19) + cell("B3", w19, " s=\"3\"") + cell("C3", f1) + cell("D3", w1) + "</row>");
}

TEST_CASE("worksheet: dates in the first two months of 1900 take the serials readers expect") {
    // 1899-12-30, 1899-12-31, 1900-01-01, 1900-02-28, 1900-03-01.
    static const int32_t days[] = {-25569, -25568, -25567, -25509, -25508};
    // Noon of the last three of those days, in seconds. The LL suffix is needed: 25567 * 86400 is
    // above 2^31.
    static const int64_t noon[] = {-25567 * 86400LL + 43200, -25509 * 86400LL + 43200, -25508 * 86400LL + 43200};
    const std::string doc = write(table_of({fixed("d", ArrowTypeId::Date32, days, 5)}, 5));
    // The days before 1900 have no serial: ISO 8601 text, without the date format.
    CHECK_EQ(row(doc, 2), std::string("<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>1899-12-30</t></is></c></row>"));
    CHECK_EQ(row(doc, 3), std::string("<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>1899-12-31</t></is></c></row>"));
    const char* serials[] = {"1.0", "59.0", "61.0"};
    // Data row r stands in sheet row r + 2, after the header and with rows counted from 1.
    for (int r = 2; r < 5; ++r)
        CHECK_EQ(row(doc, r + 2), "<row r=\"" + std::to_string(r + 2) + "\"><c r=\"A" + std::to_string(r + 2) +
                                      "\" s=\"10\"><v>" + serials[r - 2] + "</v></c></row>");
    // Timestamps go through the same shift, with half a day kept as the fraction and style 1
    // instead of the date style.
    const std::string ts = write(table_of({fixed("t", ArrowTypeId::Timestamp, noon, 3)}, 3));
    CHECK(contains(ts, "<c r=\"A2\" s=\"1\"><v>1.5</v></c>"));
    CHECK(contains(ts, "<c r=\"A3\" s=\"1\"><v>59.5</v></c>"));
    CHECK(contains(ts, "<c r=\"A4\" s=\"1\"><v>61.5</v></c>"));
}

TEST_CASE("worksheet: a decimal scale past the range of spreadsheet numbers is refused") {
    static const int32_t one[] = {1};
    // The whole message is compared, so the column name, precision, scale and limits are part of
    // what is fixed.
    CHECK_EQ(write(table_of({decimal(ArrowTypeId::Decimal32, one, 1, 9, 309)}, 1)),
             std::string("error: Column 'v' holds decimals of precision 9 and scale 309, beyond the range of "
                         "spreadsheet numbers (1e-308 to 1e308)"));
    CHECK(contains(write(table_of({decimal(ArrowTypeId::Decimal32, one, 1, 9, 308)}, 1)), "<v>0.000"));
    CHECK(contains(write(table_of({decimal(ArrowTypeId::Decimal32, one, 1, 9, -299)}, 1)), "<v>1000"));
    // The value 1 at this scale would be 1e300 and in range, but the declared precision allows
    // nine digits, 309 with the zeros. The test goes by the type, not by the values.
    CHECK(contains(write(table_of({decimal(ArrowTypeId::Decimal32, one, 1, 9, -300)}, 1)), "error: "));
    // Inside a dictionary just the same.
    static const int8_t zero[] = {0};
    // The message names the dictionary column x, not the inner field v.
    CHECK(contains(write(table_of({encoded("x", zero, ArrowTypeId::Int8, 1,
                                           decimal(ArrowTypeId::Decimal32, one, 1, 9, 400))}, 1)),
                   "error: Column 'x' holds decimals"));
}

TEST_CASE("worksheet: style precedence") {
    static const int64_t ints[] = {-12, 5, 0};
    static const uint8_t third_null[] = {0x03};
    // Bits 0 and 1 are set, so the third row is null in the first three columns. The text column
    // has no bitmap and holds empty texts instead.
    static const int32_t dates[] = {0, 1, 2};
    static const int32_t texts[] = {0, 0, 0, 0};
    ArrowTable t = table_of({fixed("i", ArrowTypeId::Int64, ints, 3, third_null),
                             fixed("d", ArrowTypeId::Date32, dates, 3, third_null),
                             fixed("e", ArrowTypeId::Date32, dates, 3, third_null),
                             text("s", ArrowTypeId::Utf8, texts, "", 3)},
                            3);
    Styles styles;
    // Columns A, B and D have a style. C has none, so its dates show the default 10.
    styles.columns = {{0, 7}, {1, 4}, {3, 5}};
    // The keys are A2, the null cell A4, C3, where 6 replaces the date default, and the header
    // cell A1, where 11 replaces the bold style 2.
    styles.cells = {{CellKey{2, 0}, 3}, {CellKey{4, 0}, 8}, {CellKey{3, 2}, 6}, {CellKey{1, 0}, 11}};
    SheetOptions o;
    o.styled_headers = true;
    const std::string doc = write(t, o, styles);
    // Header cells: bold with styled_headers, a cell's own style winning;
    // column styles do not reach them.
    CHECK_EQ(row(doc, 1),
             std::string("<row r=\"1\"><c r=\"A1\" s=\"11\" t=\"inlineStr\"><is><t>i</t></is></c>"
                         "<c r=\"B1\" s=\"2\" t=\"inlineStr\"><is><t>d</t></is></c>"
                         "<c r=\"C1\" s=\"2\" t=\"inlineStr\"><is><t>e</t></is></c>"
                         "<c r=\"D1\" s=\"2\" t=\"inlineStr\"><is><t>s</t></is></c></row>"));
    // Cell style, then column style, then the type's default; an empty text
    // with a style still gets its cell.
    CHECK_EQ(row(doc, 2),
             std::string("<row r=\"2\"><c r=\"A2\" s=\"3\"><v>-12</v></c>"
                         "<c r=\"B2\" s=\"4\"><v>25569.0</v></c>"
                         "<c r=\"C2\" s=\"10\"><v>25569.0</v></c>"
                         "<c r=\"D2\" s=\"5\" t=\"inlineStr\"><is><t></t></is></c></row>"));
    CHECK_EQ(row(doc, 3),
             std::string("<row r=\"3\"><c r=\"A3\" s=\"7\"><v>5</v></c>"
                         "<c r=\"B3\" s=\"4\"><v>25570.0</v></c>"
                         "<c r=\"C3\" s=\"6\"><v>25570.0</v></c>"
                         "<c r=\"D3\" s=\"5\" t=\"inlineStr\"><is><t></t></is></c></row>"));
    // Nulls take the cell or column style but no type default.
    CHECK_EQ(row(doc, 4),
             std::string("<row r=\"4\"><c r=\"A4\" s=\"8\"/><c r=\"B4\" s=\"4\"/><c r=\"C4\"/>"
                         "<c r=\"D4\" s=\"5\" t=\"inlineStr\"><is><t></t></is></c></row>"));

    // Neither styled_headers nor any style map is given, so the header cell has no s attribute at
    // all.
    SheetOptions plain;
    CHECK(contains(write(t, plain), "<c r=\"A1\" t=\"inlineStr\"><is><t>i</t></is></c>"));
}

TEST_CASE("worksheet: header_content, data_start_row and write_header_row") {
    SheetOptions o;
    // The header stands on this row, not the first data row: names in row 3, data from row 4, two
    // rows above for the caller.
    o.data_start_row = 3;
    // The entries are out of order on purpose. Of two for B2 the later wins, and those at or below
    // the header, rows 3 and 9, are dropped without an error.
    o.header_content = {{2, 1, "second"}, {1, 0, "Title & co"}, {3, 0, "dropped"},
                        {2, 1, "again"},  {9, 0, "dropped too"}};
    Styles styles;
    // One style lies on a caller's title and one on a data cell; both rows take theirs from the
    // same map.
    styles.cells = {{CellKey{1, 0}, 12}, {CellKey{5, 1}, 4}};
    const std::string doc = write(two_by_three(), o, styles);
    CHECK_EQ(sheet_data(doc),
             std::string("<sheetData>"
                         "<row r=\"1\"><c r=\"A1\" s=\"12\" t=\"inlineStr\"><is><t>Title &amp; co</t></is></c></row>"
                         "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>again</t></is></c></row>"
                         "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>a</t></is></c>"
                         "<c r=\"B3\" t=\"inlineStr\"><is><t>b</t></is></c></row>"
                         "<row r=\"4\"><c r=\"A4\"><v>1</v></c><c r=\"B4\"><v>10</v></c></row>"
                         "<row r=\"5\"><c r=\"A5\"><v>2</v></c><c r=\"B5\" s=\"4\"><v>20</v></c></row>"
                         "<row r=\"6\"><c r=\"A6\"><v>3</v></c><c r=\"B6\"><v>30</v></c></row>"
                         "</sheetData>"));
    // The dimension takes in the rows above the header as well as the data
    // that follow it.
    CHECK(contains(doc, "<dimension ref=\"A1:B6\"/>"));

    SheetOptions no_header;
    // Without a header row the data begin at data_start_row itself, row 1 by default.
    no_header.write_header_row = false;
    CHECK_EQ(row(write(two_by_three(), no_header), 1),
             std::string("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>10</v></c></row>"));
    // Row 1 becomes free for the caller's note and the data move to row 2.
    no_header.data_start_row = 2;
    no_header.header_content = {{1, 1, "note"}};
    const std::string noted = write(two_by_three(), no_header);
    CHECK_EQ(row(noted, 1),
             std::string("<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>note</t></is></c></row>"));
    CHECK_EQ(row(noted, 2),
             std::string("<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>10</v></c></row>"));
}

TEST_CASE("worksheet: row heights and hidden rows on every kind of row") {
    SheetOptions o;
    o.data_start_row = 2;
    o.header_content = {{1, 0, "t"}};
    // The heights fall on a caller's row, a plain data row and a hidden data row. They are written
    // like floats, so 30 reads 30.0.
    o.row_heights = {{1, 30.0}, {3, 20.5}, {4, 12.25}};
    // Row 2 is the header and row 4 has a height too, so both attributes appear together there,
    // the height first. Row 100 lies past the data.
    o.hidden_rows = {2, 4, 100};
    const std::string doc = write(two_by_three(), o);
    CHECK_EQ(row(doc, 1),
             std::string("<row r=\"1\" ht=\"30.0\" customHeight=\"1\">"
                         "<c r=\"A1\" t=\"inlineStr\"><is><t>t</t></is></c></row>"));
    CHECK_EQ(row(doc, 2),
             std::string("<row r=\"2\" hidden=\"1\"><c r=\"A2\" t=\"inlineStr\"><is><t>a</t></is></c>"
                         "<c r=\"B2\" t=\"inlineStr\"><is><t>b</t></is></c></row>"));
    CHECK_EQ(row(doc, 3),
             std::string("<row r=\"3\" ht=\"20.5\" customHeight=\"1\"><c r=\"A3\"><v>1</v></c>"
                         "<c r=\"B3\"><v>10</v></c></row>"));
    CHECK_EQ(row(doc, 4),
             std::string("<row r=\"4\" ht=\"12.25\" customHeight=\"1\" hidden=\"1\"><c r=\"A4\"><v>2</v></c>"
                         "<c r=\"B4\"><v>20</v></c></row>"));
    CHECK_EQ(row(doc, 5), std::string("<row r=\"5\"><c r=\"A5\"><v>3</v></c><c r=\"B5\"><v>30</v></c></row>"));
}

TEST_CASE("worksheet: table header rows and the dimension") {
    static const int64_t v[] = {1, 2, 3, 4, 5};
    static const int32_t d[] = {0, 1, 2, 3, 4};
    ArrowTable t = table_of({fixed("n", ArrowTypeId::Int64, v, 5),
                             fixed("m", ArrowTypeId::Int64, v, 5),
                             fixed("day", ArrowTypeId::Date32, d, 5)},
                            5);
    // end_row is left at its default; the tests that need one set it afterwards.
    auto table = [](uint64_t start_row, uint64_t start_col, uint64_t end_col) {
        TableSpec spec;
        spec.name = "T";
        spec.start_row = start_row;
        spec.start_col = start_col;
        spec.end_col = end_col;
        return spec;
    };
    SheetOptions o;
    // Row 4 holds the names of two tables side by side, row 6 those of a
    // third; the table at row 1 is the sheet's own header.
    o.tables = {table(4, 0, 0), table(4, 2, 2), table(1, 0, 0), table(6, 0, 1)};
    // Rows 4 and 6 go to table headers, so the five data rows land on 2, 3, 5, 7 and 8 and the
    // dimension ends at 8 instead of 6.
    o.tables[0].end_row = 4;
    o.tables[2].end_row = 3;
    Styles styles;
    // C4 is a name cell in an inserted row. B4 belongs to neither table, so no cell is written for
    // it.
    styles.cells = {{CellKey{4, 2}, 9}};
    const std::string doc = write(t, o, styles);
    CHECK_EQ(sheet_data(doc),
             std::string("<sheetData>"
                         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>n</t></is></c>"
                         "<c r=\"B1\" t=\"inlineStr\"><is><t>m</t></is></c>"
                         "<c r=\"C1\" t=\"inlineStr\"><is><t>day</t></is></c></row>"
                         "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>1</v></c><c r=\"C2\" s=\"10\"><v>25569.0</v></c></row>"
                         "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\"><v>2</v></c><c r=\"C3\" s=\"10\"><v>25570.0</v></c></row>"
                         "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>n</t></is></c>"
                         "<c r=\"C4\" s=\"9\" t=\"inlineStr\"><is><t>day</t></is></c></row>"
                         "<row r=\"5\"><c r=\"A5\"><v>3</v></c><c r=\"B5\"><v>3</v></c><c r=\"C5\" s=\"10\"><v>25571.0</v></c></row>"
                         "<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>n</t></is></c>"
                         "<c r=\"B6\" t=\"inlineStr\"><is><t>m</t></is></c></row>"
                         "<row r=\"7\"><c r=\"A7\"><v>4</v></c><c r=\"B7\"><v>4</v></c><c r=\"C7\" s=\"10\"><v>25572.0</v></c></row>"
                         "<row r=\"8\"><c r=\"A8\"><v>5</v></c><c r=\"B8\"><v>5</v></c><c r=\"C8\" s=\"10\"><v>25573.0</v></c></row>"
                         "</sheetData>"));
    CHECK(contains(doc, "<dimension ref=\"A1:C8\"/>"));

    // Only tables below the header row insert rows: with the header at row 3
    // a table starting there is the sheet's own header.
    SheetOptions shifted;
    // The header moves to row 3 and the data start at 4. One inserted row at 5 pushes the last of
    // five rows to 9.
    shifted.data_start_row = 3;
    shifted.tables = {table(3, 0, 0), table(5, 1, 2)};
    shifted.tables[0].end_row = 4;
    const std::string doc2 = write(t, shifted);
    CHECK_EQ(row(doc2, 4),
             std::string("<row r=\"4\"><c r=\"A4\"><v>1</v></c><c r=\"B4\"><v>1</v></c>"
                         "<c r=\"C4\" s=\"10\"><v>25569.0</v></c></row>"));
    CHECK_EQ(row(doc2, 5),
             std::string("<row r=\"5\"><c r=\"B5\" t=\"inlineStr\"><is><t>m</t></is></c>"
                         "<c r=\"C5\" t=\"inlineStr\"><is><t>day</t></is></c></row>"));
    CHECK_EQ(row(doc2, 6),
             std::string("<row r=\"6\"><c r=\"A6\"><v>2</v></c><c r=\"B6\"><v>2</v></c>"
                         "<c r=\"C6\" s=\"10\"><v>25570.0</v></c></row>"));
    CHECK(contains(doc2, "<dimension ref=\"A1:C9\"/>"));
}

TEST_CASE("worksheet: sheet layout elements") {
    struct Case {
        const char* what;
        SheetOptions options;
        const char* head;  // between the root tag and <sheetData>
    };
    // Builds the options for a table entry by applying a change to the defaults, so a case shows
    // just what differs.
    auto with = [](auto change) {
        SheetOptions o;
        change(o);
        return o;
    };
    // The expected strings hold the whole head, so they also pin the order sheetPr, dimension,
    // sheetViews, sheetFormatPr, cols. The first cell right and below the frozen part is the
    // pane's corner: three rows and one column give B4. A width or a hidden column, even an empty
    // width map, brings a col element for each of the two columns, 8.43 wide by default; hidden
    // column 7 is past the data and adds none.
    const Case cases[] = {
        {"defaults", {}, "<dimension ref=\"A1:B4\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15.0\"/>"},
        {"tab colour", with([](SheetOptions& o) { o.tab_color = "FFFF0000"; }),
         "<sheetPr><tabColor rgb=\"FFFF0000\"/></sheetPr><dimension ref=\"A1:B4\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15.0\"/>"},
        {"view attributes", with([](SheetOptions& o) { o.gridlines_visible = false; o.zoom_scale = 150; o.right_to_left = true; }),
         "<dimension ref=\"A1:B4\"/><sheetViews><sheetView workbookViewId=\"0\" showGridLines=\"0\" zoomScale=\"150\" rightToLeft=\"1\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15.0\"/>"},
        {"freeze rows", with([](SheetOptions& o) { o.freeze_rows = 1; }),
         "<dimension ref=\"A1:B4\"/><sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomRight\" state=\"frozen\"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15.0\"/>"},
        {"freeze cols", with([](SheetOptions& o) { o.freeze_cols = 2; o.data_start_row = 4; }),
         "<dimension ref=\"A1:B7\"/><sheetViews><sheetView workbookViewId=\"0\"><pane xSplit=\"2\" topLeftCell=\"C1\" activePane=\"bottomRight\" state=\"frozen\"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15.0\"/>"},
        {"freeze both", with([](SheetOptions& o) { o.freeze_rows = 3; o.freeze_cols = 1; o.zoom_scale = 0; }),
         "<dimension ref=\"A1:B4\"/><sheetViews><sheetView workbookViewId=\"0\" zoomScale=\"0\"><pane xSplit=\"1\" ySplit=\"3\" topLeftCell=\"B4\" activePane=\"bottomRight\" state=\"frozen\"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15.0\"/>"},
        {"default row height", with([](SheetOptions& o) { o.default_row_height = 20.0; }),
         "<dimension ref=\"A1:B4\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"20.0\" customHeight=\"1\"/>"},
        {"empty column widths", with([](SheetOptions& o) { o.column_widths.emplace(); }),
         "<dimension ref=\"A1:B4\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15.0\"/><cols><col min=\"1\" max=\"1\" width=\"8.43\" customWidth=\"1\"/><col min=\"2\" max=\"2\" width=\"8.43\" customWidth=\"1\"/></cols>"},
        {"hidden column", with([](SheetOptions& o) { o.hidden_columns = {0, 7}; }),
         "<dimension ref=\"A1:B4\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15.0\"/><cols><col min=\"1\" max=\"1\" width=\"8.43\" customWidth=\"1\" hidden=\"1\"/><col min=\"2\" max=\"2\" width=\"8.43\" customWidth=\"1\"/></cols>"},
        {"widths by kind", with([](SheetOptions& o) {
             // 150 pixels at 7 to a character make 21.428571428571427. The key A matches no
             // column, since names are compared with their case.
             o.column_widths.emplace();
             (*o.column_widths)["a"] = ColumnWidth{ColumnWidth::Kind::Chars, 12.5};
             (*o.column_widths)["b"] = ColumnWidth{ColumnWidth::Kind::Pixels, 150};
             (*o.column_widths)["A"] = ColumnWidth{ColumnWidth::Kind::Chars, 99};
         }),
         "<dimension ref=\"A1:B4\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15.0\"/><cols><col min=\"1\" max=\"1\" width=\"12.5\" customWidth=\"1\"/><col min=\"2\" max=\"2\" width=\"21.428571428571427\" customWidth=\"1\"/></cols>"},
        {"auto width ints", with([](SheetOptions& o) {
             // A width given by name wins over auto_width, so b gets 3.0 and just a is measured.
             o.auto_width = true;
             o.column_widths.emplace();
             (*o.column_widths)["b"] = ColumnWidth{ColumnWidth::Kind::Chars, 3};
         }),
         "<dimension ref=\"A1:B4\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15.0\"/><cols><col min=\"1\" max=\"1\" width=\"16.4\" customWidth=\"1\"/><col min=\"2\" max=\"2\" width=\"3.0\" customWidth=\"1\"/></cols>"},
        {"explicit auto", with([](SheetOptions& o) {
             // Auto for one column measures that column alone; b falls back to 8.43.
             o.column_widths.emplace();
             (*o.column_widths)["a"] = ColumnWidth{ColumnWidth::Kind::Auto, 0};
         }),
         "<dimension ref=\"A1:B4\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15.0\"/><cols><col min=\"1\" max=\"1\" width=\"16.4\" customWidth=\"1\"/><col min=\"2\" max=\"2\" width=\"8.43\" customWidth=\"1\"/></cols>"},
    };
    for (const Case& c : cases) {
        // The comparison comes before the check, so the long strings are joined and printed for a
        // failing case alone.
        const std::string got = head(write(two_by_three(), c.options));
        if (got != c.head) CHECK_EQ(c.what + (": " + got), c.what + (": " + std::string(c.head)));
    }
}

TEST_CASE("worksheet: automatic width of text and typed columns") {
    // 150 values: 100 short ones sampled, then long ones that are not.
    static std::vector<int32_t> offsets;
    static std::string data;
    if (offsets.empty()) {
        // An empty list means this is the first run. The arrays are static, so a second run would
        // append to them without the test above.
        offsets.push_back(0);
        for (int i = 0; i < 150; ++i) {
            data += i < 100 ? std::string(i == 50 ? 30 : 5, 'x') : std::string(90, 'y');
            offsets.push_back(static_cast<int32_t>(data.size()));
        }
    }
    Col names = text("name", ArrowTypeId::Utf8, offsets.data(), data.data(), 150);
    // The width is 1.2 times the longest length plus 2, at most 100. Rows 0 to 99 are sampled and
    // row 50 has 30 bytes: 30 * 1.2 + 2 = 38.
    CHECK_EQ(auto_column_width(names.field, names.column, 0), 38.0);
    // The third argument skips rows. Starting at 1 the sample ends with row 100, whose 90 bytes
    // give 110, cut to 100.
    CHECK_EQ(auto_column_width(names.field, names.column, 1), 100.0);  // row 100 enters the sample
    CHECK_EQ(auto_column_width(names.field, names.column, 51), 100.0);  // reaches the long ones
    // No row is left to sample, so the four letters of the name decide: 4 * 1.2 + 2 = 6.8. A start
    // far past the end gives the same.
    CHECK_EQ(auto_column_width(names.field, names.column, 150), 6.8);   // name only
    CHECK_EQ(auto_column_width(names.field, names.column, 1000), 6.8);

    // Bytes, not characters: ten three-byte characters count 30.
    static const std::string wide = [] {
        std::string s;
        for (int i = 0; i < 10; ++i) s += "\xE2\x82\xAC";
        return s;
    }();
    // The second row is empty and null, so the thirty bytes of the first decide.
    static const int32_t wide_off[] = {0, 30, 30};
    static const uint8_t first_valid[] = {0x01};
    Col euros = text("e", ArrowTypeId::Utf8, wide_off, wide.data(), 2, first_valid);
    CHECK_EQ(auto_column_width(euros.field, euros.column, 0), 38.0);
    static const int64_t large_off[] = {0, 0, 7};
    // The name has 16 characters and the longest value 7, so the name sets the width. The offsets
    // are 64 bits wide here.
    Col large = text("long header name", ArrowTypeId::LargeUtf8, large_off, "1234567", 2);
    CHECK_EQ(auto_column_width(large.field, large.column, 0), 16 * 1.2 + 2);

    struct Case {
        ArrowTypeId type;
        std::string name;
        double width;
    };
    // Other types have a fixed length in place of a sample: 6 for Boolean gives 9.2 and 12 for
    // Int64 gives 16.4. A longer name replaces it, 25 characters giving 32, and 82 characters
    // would give 100.4 but for the limit.
    const Case cases[] = {
        {ArrowTypeId::Boolean, "ok", 9.2},        {ArrowTypeId::Int8, "x", 11.6},
        {ArrowTypeId::UInt16, "x", 11.6},         {ArrowTypeId::Int64, "id", 16.4},
        {ArrowTypeId::UInt32, "x", 16.4},         {ArrowTypeId::Float16, "x", 14.0},
        {ArrowTypeId::Float64, "x", 16.4},        {ArrowTypeId::Timestamp, "x", 26.0},
        {ArrowTypeId::Date32, "x", 16.4},         {ArrowTypeId::Time64, "x", 14.0},
        {ArrowTypeId::Other, "x", 14.0},          {ArrowTypeId::Int64, "a much longer column name", 32.0},
        {ArrowTypeId::Int64, std::string(82, 'n'), 100.0},
    };
    for (const Case& c : cases) {
        // The same array serves for all types, because the expected widths follow from type and
        // name alone.
        Col col = fixed(c.name.c_str(), c.type, kA, 3);
        CHECK_EQ(auto_column_width(col.field, col.column, 0), c.width);
    }

    // A text column whose array is not text is not sampled.
    Col mismatch = fixed("name", ArrowTypeId::Utf8, kA, 3);
    // The field still says text but the column does not. Reading its integers as offsets would
    // make no sense, so the name alone counts.
    mismatch.column.type = ArrowTypeId::Int8;
    CHECK_EQ(auto_column_width(mismatch.field, mismatch.column, 0), 6.8);
}

TEST_CASE("worksheet: auto filter, merges, drawing and table parts") {
    auto tail_of = [](const SheetOptions& o) { return tail(write(two_by_three(), o)); };
    SheetOptions filter;
    filter.auto_filter = true;
    filter.data_start_row = 5;  // the filter stands on the header row
    CHECK_EQ(tail_of(filter), std::string("<autoFilter ref=\"A5:B8\"/></worksheet>"));
    // Without a header row, on the row above the data, where the caller's own titles stand.
    filter.write_header_row = false;
    CHECK_EQ(tail_of(filter), std::string("<autoFilter ref=\"A4:B7\"/></worksheet>"));

    ArrowTable empty = table_of({fixed("a", ArrowTypeId::Int64, kA, 0)}, 0);
    // With neither header nor data rows there is no range for a filter, and the element is left
    // out.
    CHECK_EQ(tail(write(empty, filter)), std::string("</worksheet>"));
    // Back to the defaults, so the table cases below have a header on row 1.
    filter = SheetOptions{};
    filter.auto_filter = true;

    TableSpec whole;
    whole.name = "All";
    // Neither end column nor end row is given, so the table spans the whole header and its own
    // filter replaces the sheet's.
    whole.start_row = 1;
    SheetOptions covered = filter;
    covered.tables = {whole};
    CHECK_EQ(tail_of(covered),
             std::string("<tableParts count=\"1\"><tablePart r:id=\"rIdTable1\"/></tableParts></worksheet>"));
    // A table over the whole header row brings the filter, however far down it runs.
    TableSpec short_table = whole;
    short_table.end_row = 2;
    covered.tables = {short_table};
    CHECK(!contains(tail_of(covered), "<autoFilter"));
    // One over part of it does not (the sheet checks refuse the two together).
    TableSpec part = whole;
    // The table now starts at column B, so A1 is not covered and the sheet's filter stays.
    part.start_col = 1;
    covered.tables = {part};
    CHECK(contains(tail_of(covered), "<autoFilter ref=\"A1:B4\"/>"));

    SheetOptions all;
    all.auto_filter = true;
    // Ranges are given as row, column, row, column. The second runs backwards and is written as
    // given, AB9:A2.
    all.merge_cells = {CellRange{1, 0, 1, 3}, CellRange{9, 27, 2, 0}};
    // A default chart is enough to bring the drawing element; its content plays no part in this
    // document.
    all.charts.emplace_back();
    all.tables = {part, part};
    all.hyperlinks = {Hyperlink{2, 0, "https://a.example/?x=1&y=2", std::nullopt}};
    // The kind is left at its default, which the expected text shows to be a list.
    ValidationRule rule;
    rule.start_row = 2;
    rule.end_row = 100;
    rule.items = {"yes", "no"};
    all.data_validations = {rule};
    // The worksheet schema fixes the order of these elements, so the test sets all of them at
    // once. Relationship ids come from three separate series: rId for links, rIdDraw for the
    // drawing and rIdTable for tables.
    CHECK_EQ(tail_of(all),
             std::string("<autoFilter ref=\"A1:B4\"/>"
                         "<mergeCells count=\"2\"><mergeCell ref=\"A1:D1\"/><mergeCell ref=\"AB9:A2\"/></mergeCells>"
                         "<dataValidations count=\"1\"><dataValidation sqref=\"A2:A100\" type=\"list\" showDropDown=\"0\">"
                         "<formula1>\"yes,no\"</formula1></dataValidation></dataValidations>"
                         "<hyperlinks><hyperlink ref=\"A2\" r:id=\"rId1\"/></hyperlinks>"
                         "<drawing r:id=\"rIdDraw1\"/>"
                         "<tableParts count=\"2\"><tablePart r:id=\"rIdTable1\"/><tablePart r:id=\"rIdTable2\"/></tableParts>"
                         "</worksheet>"));
    SheetOptions images;
    // Images share the drawing element with charts, so one image without a chart gives the same
    // reference.
    images.images.push_back(ImageSpec{"png", "x"});
    CHECK_EQ(tail_of(images), std::string("<drawing r:id=\"rIdDraw1\"/></worksheet>"));
}

TEST_CASE("worksheet: data validation elements") {
    // Presets the range B2:B10; the change then fills in what the case is about and may move the
    // range.
    auto rule_of = [](ValidationRule::Kind kind, auto change) {
        ValidationRule r;
        r.kind = kind;
        r.start_row = 2;
        r.start_col = 1;
        r.end_row = 10;
        r.end_col = 1;
        change(r);
        return r;
    };
    struct Case {
        const char* what;
        ValidationRule rule;
        const char* xml;
    };
    using K = ValidationRule::Kind;
    // Limits are written as given, even -5 to -9, and so is a range that ends above its start, B1.
    // Decimal limits use the float layout, so 10 reads 10.0. The attribute showDropDown works the
    // other way round from the option: 1 hides the arrow.
    const Case cases[] = {
        {"whole", rule_of(K::WholeNumber, [](ValidationRule& r) { r.whole_min = 1; r.whole_max = 10; }),
         "<dataValidation sqref=\"B2:B10\" type=\"whole\" operator=\"between\"><formula1>1</formula1><formula2>10</formula2></dataValidation>"},
        {"whole negative", rule_of(K::WholeNumber, [](ValidationRule& r) { r.whole_min = -5; r.whole_max = -9; }),
         "<dataValidation sqref=\"B2:B10\" type=\"whole\" operator=\"between\"><formula1>-5</formula1><formula2>-9</formula2></dataValidation>"},
        {"decimal", rule_of(K::Decimal, [](ValidationRule& r) { r.decimal_min = 0; r.decimal_max = 1.5; }),
         "<dataValidation sqref=\"B2:B10\" type=\"decimal\" operator=\"between\"><formula1>0.0</formula1><formula2>1.5</formula2></dataValidation>"},
        {"decimal whole", rule_of(K::Decimal, [](ValidationRule& r) { r.decimal_min = 0; r.decimal_max = 10; }),
         "<dataValidation sqref=\"B2:B10\" type=\"decimal\" operator=\"between\"><formula1>0.0</formula1><formula2>10.0</formula2></dataValidation>"},
        {"text length", rule_of(K::TextLength, [](ValidationRule& r) { r.length_min = 3; r.length_max = 18446744073709551615ull; }),
         "<dataValidation sqref=\"B2:B10\" type=\"textLength\" operator=\"between\"><formula1>3</formula1><formula2>18446744073709551615</formula2></dataValidation>"},
        {"list hidden drop-down", rule_of(K::List, [](ValidationRule& r) { r.items = {"a,b", "c"}; r.show_dropdown = false; }),
         "<dataValidation sqref=\"B2:B10\" type=\"list\" showDropDown=\"1\"><formula1>\"a,b,c\"</formula1></dataValidation>"},
        {"list escaped", rule_of(K::List, [](ValidationRule& r) { r.items = {"a&b", "<x>"}; }),
         "<dataValidation sqref=\"B2:B10\" type=\"list\" showDropDown=\"0\"><formula1>\"a&amp;b,&lt;x&gt;\"</formula1></dataValidation>"},
        {"error texts", rule_of(K::List, [](ValidationRule& r) { r.items = {"y"}; r.error_title = "Bad \"x\""; r.error_message = "Pick y & go"; }),
         "<dataValidation sqref=\"B2:B10\" type=\"list\" showDropDown=\"0\" showErrorMessage=\"1\" errorTitle=\"Bad &quot;x&quot;\" error=\"Pick y &amp; go\"><formula1>\"y\"</formula1></dataValidation>"},
        {"error message only", rule_of(K::WholeNumber, [](ValidationRule& r) { r.error_message = "no"; r.start_col = 27; r.end_row = 1; }),
         "<dataValidation sqref=\"AB2:B1\" type=\"whole\" operator=\"between\" showErrorMessage=\"1\" error=\"no\"><formula1>0</formula1><formula2>0</formula2></dataValidation>"},
    };
    for (const Case& c : cases) {
        SheetOptions o;
        o.data_validations = {c.rule};
        // tail starts after the sheet data, so the rule and the closing tag are all that is left
        // to compare.
        const std::string got = tail(write(two_by_three(), o));
        const std::string want =
            std::string("<dataValidations count=\"1\">") + c.xml + "</dataValidations></worksheet>";
        if (got != want) CHECK_EQ(c.what + (": " + got), c.what + (": " + want));
    }
}

TEST_CASE("worksheet: formula and hyperlink cells") {
    static const int32_t dates[] = {0, 1, 2};
    ArrowTable t = table_of({fixed("a", ArrowTypeId::Int64, kA, 3),
                             fixed("d", ArrowTypeId::Date32, dates, 3),
                             fixed("b", ArrowTypeId::Int64, kB, 3)},
                            3);
    SheetOptions o;
    // Formulas for one cell compete with each other, with hyperlinks and with the data; the
    // entries cover each contest. The header row takes part on the same terms as data rows.
    o.formulas = {
        Formula{2, 0, "SUM(A2:A5)", std::string("10")},
        Formula{3, 0, "A1<B1 & \"x\"", std::nullopt},
        Formula{2, 1, "TODAY()", std::nullopt},           // date column, no default style
        Formula{4, 2, "=B4*2", std::string("6&7")},       // later entry for C4 wins
        Formula{4, 2, "=B4*3", std::string("9")},
        Formula{1, 0, "HEADER()", std::nullopt},          // on the header row as on a data row
        Formula{3, 1, "NOW()", std::nullopt},             // formula beats the hyperlink
    };
    // A link with a text of its own writes that text in place of the value. Without one the cell
    // keeps its content: C3 stays the number 20 and B1 the column name d.
    o.hyperlinks = {
        Hyperlink{3, 1, "https://x.example/", std::string("shadowed")},
        Hyperlink{3, 2, "https://a.example/?q=1&r=2", std::nullopt},
        Hyperlink{4, 1, "https://first.example/", std::string("first")},
        Hyperlink{4, 1, "https://b.example/", std::string("B <page>")},
        Hyperlink{1, 1, "https://header.example/", std::nullopt},
        Hyperlink{2, 2, "https://c.example/", std::string(" padded ")},
    };
    Styles styles;
    styles.columns = {{2, 7}};
    // C3 keeps style 5, as its number is left in place. B4 shows link style 9 instead of 6,
    // because its link writes its own text.
    styles.cells = {{CellKey{3, 2}, 5}, {CellKey{4, 1}, 6}};
    const std::string doc = write(t, o, styles);
    CHECK_EQ(row(doc, 1),
             std::string("<row r=\"1\"><c r=\"A1\"><f>HEADER()</f></c>"
                         "<c r=\"B1\" s=\"9\" t=\"inlineStr\"><is><t>d</t></is></c>"
                         "<c r=\"C1\" t=\"inlineStr\"><is><t>b</t></is></c></row>"));
    // B2 loses the date style along with the date: the default belongs to the value, which the
    // formula replaces. The text in C2 is padded with blanks and so needs xml:space.
    CHECK_EQ(row(doc, 2),
             std::string("<row r=\"2\"><c r=\"A2\"><f>SUM(A2:A5)</f><v>10</v></c>"
                         "<c r=\"B2\"><f>TODAY()</f></c>"
                         "<c r=\"C2\" s=\"9\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> padded </t></is></c></row>"));
    CHECK_EQ(row(doc, 3),
             std::string("<row r=\"3\"><c r=\"A3\"><f>A1&lt;B1 &amp; &quot;x&quot;</f></c>"
                         "<c r=\"B3\"><f>NOW()</f></c>"
                         "<c r=\"C3\" s=\"5\"><v>20</v></c></row>"));  // a styled number keeps its style
    // The formula in C4 has no cell style, so column style 7 applies to it as it would to the
    // number.
    CHECK_EQ(row(doc, 4),
             std::string("<row r=\"4\"><c r=\"A4\"><v>3</v></c>"
                         "<c r=\"B4\" s=\"9\" t=\"inlineStr\"><is><t>B &lt;page&gt;</t></is></c>"
                         "<c r=\"C4\" s=\"7\"><f>B4*3</f><v>9</v></c></row>"));
    // Ids follow the order of the list, not the sheet. Both entries for B4 and the one hidden by a
    // formula in B3 get theirs, so the numbers stay in step with the list of links.
    CHECK_EQ(between(doc, "<hyperlinks>", "</hyperlinks>"),
             std::string("<hyperlinks><hyperlink ref=\"B3\" r:id=\"rId1\"/><hyperlink ref=\"C3\" r:id=\"rId2\"/>"
                         "<hyperlink ref=\"B4\" r:id=\"rId3\"/><hyperlink ref=\"B4\" r:id=\"rId4\"/>"
                         "<hyperlink ref=\"B1\" r:id=\"rId5\"/><hyperlink ref=\"C2\" r:id=\"rId6\"/></hyperlinks>"));
}

TEST_CASE("worksheet: formula text and cached results") {
    struct Case {
        const char* formula;
        // Absent and empty differ: without a value there is no v element, and an empty one gives
        // an empty v of type str.
        std::optional<std::string> cached;
        const char* cell;
    };
    // A cached value counts as a number if the whole text reads as a finite one; -1.5e-3 does.
    // Trailing letters, a leading blank, inf, NaN and the overflowing 1e999 are kept as text with
    // t set to str.
    const Case cases[] = {
        {"=SUM(A2:A3)", std::string("3"), "<c r=\"A2\"><f>SUM(A2:A3)</f><v>3</v></c>"},
        {"==A3", std::nullopt, "<c r=\"A2\"><f>=A3</f></c>"},  // only one sign is the caller's habit
        {"=", std::nullopt, "<c r=\"A2\"><f></f></c>"},
        {"A3*2", std::string("-1.5e-3"), "<c r=\"A2\"><f>A3*2</f><v>-1.5e-3</v></c>"},
        {"A3&\"!\"", std::string("x & y"), "<c r=\"A2\" t=\"str\"><f>A3&amp;&quot;!&quot;</f><v>x &amp; y</v></c>"},
        {"A3", std::string(""), "<c r=\"A2\" t=\"str\"><f>A3</f><v></v></c>"},
        {"A3", std::string("12abc"), "<c r=\"A2\" t=\"str\"><f>A3</f><v>12abc</v></c>"},
        {"A3", std::string("inf"), "<c r=\"A2\" t=\"str\"><f>A3</f><v>inf</v></c>"},
        {"A3", std::string("NaN"), "<c r=\"A2\" t=\"str\"><f>A3</f><v>NaN</v></c>"},
        {"A3", std::string("1e999"), "<c r=\"A2\" t=\"str\"><f>A3</f><v>1e999</v></c>"},
        {"A3", std::string(" 1"), "<c r=\"A2\" t=\"str\"><f>A3</f><v> 1</v></c>"},
    };
    for (const Case& c : cases) {
        SheetOptions o;
        o.formulas = {Formula{2, 0, c.formula, c.cached}};
        const std::string got = row(write(two_by_three(), o), 2);
        // The neighbour B2 is part of the expectation, so a formula that disturbed the next cell
        // would be noticed.
        const std::string want = std::string("<row r=\"2\">") + c.cell + "<c r=\"B2\"><v>10</v></c></row>";
        if (got != want) CHECK_EQ(c.formula + (": " + got), c.formula + (": " + want));
    }
}

TEST_CASE("worksheet: option cells beside and below the data") {
    // The data end at B4, so the cells used here lie right of it, below it or both.
    SheetOptions o;
    // A computed column beside the data, a total row under it, a link and a
    // styled cell further out; the lists are not in sheet order.
    o.formulas = {Formula{5, 0, "=SUM(A2:A4)", std::string("6")},
                  Formula{2, 2, "=A2*B2", std::string("10")},
                  Formula{4, 2, "=A4*B4", std::nullopt},
                  Formula{5, 2, "=SUM(C2:C4)", std::string("total")},
                  Formula{1, 2, "=\"a*b\"", std::string("a*b")},  // beside the header: its title
                  Formula{1, 1, "=\"title\"", std::nullopt},      // the header's own cell takes it too
                  Formula{2, 2, "=A2*B2*1", std::string("10")}};  // later entry for C2 wins
    // D7 has no data in its row or its column, so the row must be written for the link alone.
    o.hyperlinks = {Hyperlink{7, 3, "https://x.example/", std::string("site")}};
    o.row_heights[7] = 30.0;
    Styles styles;
    // The column style reaches the data cells of A and stops there: the formula in A5, below the
    // data, has no s attribute.
    styles.columns = {{0, 4}};
    // D3 and B8 hold nothing but a style and become empty cells. C5 joins its style to a formula.
    styles.cells = {{CellKey{3, 3}, 8}, {CellKey{5, 2}, 6}, {CellKey{8, 1}, 5}};
    const std::string doc = write(two_by_three(), o, styles);
    // Rows appear in sheet order although the lists do not, and row 6, with no cells, is left out.
    CHECK_EQ(sheet_data(doc),
             std::string("<sheetData>"
                         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c>"
                         "<c r=\"B1\"><f>&quot;title&quot;</f></c>"
                         "<c r=\"C1\" t=\"str\"><f>&quot;a*b&quot;</f><v>a*b</v></c></row>"
                         "<row r=\"2\"><c r=\"A2\" s=\"4\"><v>1</v></c><c r=\"B2\"><v>10</v></c>"
                         "<c r=\"C2\"><f>A2*B2*1</f><v>10</v></c></row>"
                         "<row r=\"3\"><c r=\"A3\" s=\"4\"><v>2</v></c><c r=\"B3\"><v>20</v></c>"
                         "<c r=\"D3\" s=\"8\"/></row>"
                         "<row r=\"4\"><c r=\"A4\" s=\"4\"><v>3</v></c><c r=\"B4\"><v>30</v></c>"
                         "<c r=\"C4\"><f>A4*B4</f></c></row>"
                         "<row r=\"5\"><c r=\"A5\"><f>SUM(A2:A4)</f><v>6</v></c>"
                         "<c r=\"C5\" s=\"6\" t=\"str\"><f>SUM(C2:C4)</f><v>total</v></c></row>"
                         "<row r=\"7\" ht=\"30.0\" customHeight=\"1\">"
                         "<c r=\"D7\" s=\"9\" t=\"inlineStr\"><is><t>site</t></is></c></row>"
                         "<row r=\"8\"><c r=\"B8\" s=\"5\"/></row>"
                         "</sheetData>"));
    // The far corner joins the widest column, D, and the lowest row, 8, which come from different
    // cells.
    CHECK(contains(doc, "<dimension ref=\"A1:D8\"/>"));

    // Beside the data only: the dimension grows to the right, not down. The
    // header row a table inserts takes the cells beside it as well, and the
    // styles of its own header cells, but no cell left of its first column.
    SheetOptions beside;
    // Index 30 is AE and 40 is AO, both on sheet row 3, which is either a table's header row or a
    // data row in the two documents below.
    beside.formulas = {Formula{3, 30, "1", {}}};
    beside.hyperlinks = {Hyperlink{3, 40, "https://h.example/", {}}};
    TableSpec lower;
    lower.name = "Lower";
    lower.start_row = 3;
    lower.start_col = 1;
    beside.tables = {lower};
    Styles header_style;
    // A3 lies left of the table, which starts at B, so its style 7 produces no cell; B3 gets style
    // 8.
    header_style.cells = {{CellKey{3, 0}, 7}, {CellKey{3, 1}, 8}};
    const std::string doc2 = write(two_by_three(), beside, header_style);
    // Header, inserted header and three data rows make five rows.
    CHECK(contains(doc2, "<dimension ref=\"A1:AO5\"/>"));
    CHECK_EQ(row(doc2, 3),
             std::string("<row r=\"3\"><c r=\"B3\" s=\"8\" t=\"inlineStr\"><is><t>b</t></is></c>"
                         "<c r=\"AE3\"><f>1</f></c>"
                         "<c r=\"AO3\" s=\"9\" t=\"inlineStr\"><is><t>https://h.example/</t></is></c></row>"));
    // Without the table, sheet row 3 is the second data row again and the sheet ends at row 4. The
    // option cells stay on their row.
    beside.tables.clear();
    const std::string doc3 = write(two_by_three(), beside);
    CHECK(contains(doc3, "<dimension ref=\"A1:AO4\"/>"));
    CHECK_EQ(row(doc3, 3),
             std::string("<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\"><v>20</v></c>"
                         "<c r=\"AE3\"><f>1</f></c>"
                         "<c r=\"AO3\" s=\"9\" t=\"inlineStr\"><is><t>https://h.example/</t></is></c></row>"));

    // Rows above the header: a caller's row takes its option cells, its own
    // text giving way to a formula, and a row that holds only option cells is
    // written for them.
    SheetOptions above;
    // The header stands on row 4, which leaves rows 1 to 3 to the caller. Row 1 has a title and
    // two formulas, rows 2 and 3 formulas alone.
    above.data_start_row = 4;
    above.header_content = {{1, 0, "Title"}};
    above.formulas = {Formula{1, 0, "=\"over the title\"", {}}, Formula{1, 3, "=NOW()", {}},
                      Formula{2, 2, "=1", std::string("1")}, Formula{3, 1, "=\"own row\"", {}}};
    const std::string doc5 = write(two_by_three(), above);
    // The closing mark is the start of the header row, so the slice shows the three rows above it
    // and proves that nothing else comes between.
    CHECK_EQ(between(doc5, "<sheetData>", "<row r=\"4\">"),
             std::string("<sheetData><row r=\"1\"><c r=\"A1\"><f>&quot;over the title&quot;</f></c>"
                         "<c r=\"D1\"><f>NOW()</f></c></row>"
                         "<row r=\"2\"><c r=\"C2\"><f>1</f><v>1</v></c></row>"
                         "<row r=\"3\"><c r=\"B3\"><f>&quot;own row&quot;</f></c></row><row r=\"4\">"));
    CHECK(contains(doc5, "<dimension ref=\"A1:D7\"/>"));

    // Without data rows every option cell below the header is below the data.
    static const int64_t none[] = {0};
    // The array is there for a valid pointer; the column has no rows.
    ArrowTable empty = table_of({fixed("a", ArrowTypeId::Int64, none, 0)}, 0);
    SheetOptions total;
    total.formulas = {Formula{2, 1, "=1+1", std::string("2")}};
    const std::string doc4 = write(empty, total);
    CHECK(contains(doc4, "<dimension ref=\"A1:B2\"/>"));
    CHECK_EQ(sheet_data(doc4),
             std::string("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>"
                         "<row r=\"2\"><c r=\"B2\"><f>1+1</f><v>2</v></c></row></sheetData>"));
}

TEST_CASE("worksheet: buffer reserved once from the estimate") {
    static const int32_t offsets[] = {0, 2, 6, 6, 6};
    // Bits 0, 1 and 3 are set, so the third row is null.
    static const uint8_t third_null[] = {0x0B};
    ArrowTable t = table_of({fixed("id", ArrowTypeId::Int64, kA, 3),
                             text("name", ArrowTypeId::Utf8, offsets, "abcdef", 4, third_null)},
                            3);
    // The table was made for three rows. Batch count, column length and values of the first column
    // now all change to four, and they must agree, since a column shorter than its batch is
    // refused.
    t.batches[0].num_rows = 4;
    t.batches[0].columns[0].length = 4;
    static const int64_t four[] = {1, 2, 3, 4};
    t.batches[0].columns[0].values = four;
    // (1570 + 52 + 54 + 4 * 33 + 4 * (1 + 0 + 55) + 20 * 4) * 1.3
    auto size = estimate_worksheet_size(t);
    // 52 and 54 are 50 plus the lengths of the names id and name. The sum is 2112, and 2112 * 1.3
    // = 2745.6 is cut to 2745.
    CHECK(size.ok());
    if (size.ok()) CHECK_EQ(*size, size_t{2745});
    SheetOptions o;
    ConditionalDxfMap dxfs;
    ColumnStyleMap columns;
    CellStyleMap cells;
    auto layout = plan_sheet_layout(t, o);
    CHECK(layout.ok());
    // Going on would read a layout that does not exist.
    if (!layout.ok()) return;
    auto doc = write_worksheet_xml(WorksheetInput{t, o, columns, cells, dxfs, *layout});
    CHECK(doc.ok());
    // The capacity still equals the estimate after writing, which shows that the buffer was
    // reserved once and did not grow.
    if (doc.ok()) CHECK_EQ(doc->capacity(), size_t{2745});

    static const int32_t empty_offsets[] = {0};
    ArrowTable empty = table_of({text("s", ArrowTypeId::Utf8, empty_offsets, "", 0)}, 0);
    auto empty_size = estimate_worksheet_size(empty);
    CHECK(empty_size.ok());
    // The name s gives 51 and there are no rows to add: 1621 * 13 / 10 in integers is 2107.
    if (empty_size.ok()) CHECK_EQ(*empty_size, size_t{(1570 + 51) * 13 / 10});
}

TEST_CASE("worksheet: refused inputs") {
    // The first date is valid, so the message must name A3, the row of the second, and not the
    // first cell.
    static const int32_t bad_date[] = {0, 2147483647};
    // Written as a difference because 2147483648 is not an int, so its negation would have a wider
    // type.
    static const int32_t low_date[] = {-2147483647 - 1};
    static const int64_t bad_ms[] = {INT64_MAX};
    static const int64_t bad_s[] = {9000000000000000000};
    static const int64_t low_s[] = {INT64_MIN};
    static const int64_t ok_s[] = {0};
    static const int64_t large_off[] = {0, 1};
    struct Case {
        const char* what;
        ArrowTable table;
        SheetOptions options;
        std::string error;
    };
    auto with = [](auto change) {
        SheetOptions o;
        change(o);
        return o;
    };
    // The schema says Utf8 and the column LargeUtf8. Reading 64-bit offsets as 32-bit ones would
    // give wrong lengths, so this must stop before any cell is written.
    ArrowTable mismatch = table_of({text("s", ArrowTypeId::Utf8, large_off, "x", 1)}, 1);
    mismatch.batches[0].columns[0].type = ArrowTypeId::LargeUtf8;
    ArrowTable second_batch_mismatch = two_by_three();
    // The first batch stays as it was and just the copy is changed, so the check has to look
    // beyond batch 0.
    second_batch_mismatch.batches.push_back(second_batch_mismatch.batches[0]);
    second_batch_mismatch.batches[1].columns[1].type = ArrowTypeId::Int8;
    ArrowTable short_batch = two_by_three();
    short_batch.batches.push_back(short_batch.batches[0]);
    // One column is missing from the second batch while the schema still has two.
    short_batch.batches[1].columns.pop_back();
    ArrowTable unit_mismatch =
        table_of({fixed("t", ArrowTypeId::Timestamp, ok_s, 1, nullptr, TimeUnit::Nano)}, 1);
    // The type agrees and the unit does not; the same number would mean another time.
    unit_mismatch.batches[0].columns[0].unit = TimeUnit::Second;
    ArrowTable short_column = two_by_three();
    // The batch announces three rows, and the second column has two.
    short_column.batches[0].columns[1].length = 2;
    TableSpec wide_table;
    wide_table.name = "Wide";
    wide_table.start_row = 3;
    wide_table.start_col = 1;
    TableSpec given_end = wide_table;
    // A table's end column is checked against the last column, 1, when it is given.
    given_end.start_col = 0;
    given_end.end_col = 2;
    TableSpec late_start = wide_table;
    late_start.start_col = 2;
    TableSpec backwards = wide_table;
    backwards.start_col = 1;
    backwards.end_col = 0;  // 0 is "not given": B to the last column
    backwards.start_row = 0;
    TableSpec upside_down = wide_table;
    upside_down.start_row = 5;
    upside_down.end_row = 2;

    // Each error is compared as a whole, so cell, column name, table name and numbers are fixed
    // with it. late_start follows a valid table in its case, which shows that tables after the
    // first are checked too.
    const Case cases[] = {
        {"date32 high", table_of({fixed("d", ArrowTypeId::Date32, bad_date, 2)}, 2), {}, "Date out of range in cell A3 (column 'd')"},
        {"date32 low", table_of({fixed("d", ArrowTypeId::Date32, low_date, 1)}, 1), {}, "Date out of range in cell A2 (column 'd')"},
        {"date64", table_of({fixed("d", ArrowTypeId::Date64, bad_ms, 1)}, 1), {}, "Invalid timestamp in cell A2 (column 'd')"},
        {"timestamp high", table_of({fixed("t", ArrowTypeId::Timestamp, bad_s, 1)}, 1), {}, "Invalid timestamp in cell A2 (column 't')"},
        {"timestamp low", table_of({fixed("t", ArrowTypeId::Timestamp, low_s, 1)}, 1), {}, "Invalid timestamp in cell A2 (column 't')"},
        {"string type", mismatch, {}, "Type mismatch"},
        {"later batch type", second_batch_mismatch, {}, "Type mismatch"},
        {"unit", unit_mismatch, {}, "Type mismatch"},
        {"batch columns", short_batch, {}, "Record batch 1 has 1 columns; the schema has 2"},
        {"short column", short_column, {}, "Record batch 0: column 'b' is shorter than the batch"},
        {"header_content column", two_by_three(), with([](SheetOptions& o) { o.data_start_row = 2; o.header_content = {{1, 2, "x"}}; }),
         "header_content column 2 is past the last column 1"},
        {"header_content row 0", two_by_three(), with([](SheetOptions& o) { o.header_content = {{0, 0, "x"}}; }),
         "header_content row 0: rows are numbered from 1"},
        {"table end_col given", two_by_three(), with([&](SheetOptions& o) { o.tables = {given_end}; }),
         "Table 'Wide' ends at column 2, past the last column 1"},
        {"table start_col", two_by_three(), with([&](SheetOptions& o) { o.tables = {wide_table, late_start}; }),
         "Table 'Wide' starts at column 2, past the last column 1"},
        {"table row 0", two_by_three(), with([&](SheetOptions& o) { o.tables = {backwards}; }),
         "Table 'Wide' starts at row 0; rows are numbered from 1"},
        {"table rows", two_by_three(), with([&](SheetOptions& o) { o.tables = {upside_down}; }),
         "Table 'Wide' ends at row 2, above its header row 5"},
    };
    for (const Case& c : cases) {
        const std::string got = write(c.table, c.options);
        if (got != "error: " + c.error) CHECK_EQ(c.what + (": " + got), c.what + (": error: " + c.error));
    }

    // Entries that are never written are not checked.
    SheetOptions unused;
    // Column 99 would be refused above the header, but row 5 lies below it, so the entry is
    // dropped before its column matters.
    unused.header_content = {{5, 99, "below the header"}};
    TableSpec high = wide_table;
    high.start_row = 1;
    unused.tables = {high};
    // rfind with position 0 looks at the start of the text alone, so this asks whether the result
    // begins with error.
    CHECK(write(two_by_three(), unused).rfind("error", 0) != 0);

    // Column letters end at ZZZZ.
    ArrowTable wide;
    // kMaxColumnIndex is an index counted from 0, so adding 2 makes one column more than there are
    // letters for.
    wide.fields.resize(kMaxColumnIndex + 2);
    wide.batches.emplace_back();
    wide.batches[0].columns.resize(kMaxColumnIndex + 2);
    CHECK_EQ(write(wide), std::string("error: Too many columns: 475255; column letters end at ZZZZ (475254 columns)"));
    // Field and column go together; removing one alone would raise the error about differing
    // column counts instead.
    wide.fields.pop_back();
    wide.batches[0].columns.pop_back();
    const std::string widest = write(wide);
    // The fields have empty names, and the header still writes a cell for each of them, up to
    // ZZZZ.
    CHECK(contains(widest, "<c r=\"ZZZZ1\" t=\"inlineStr\"><is><t></t></is></c></row>"));
}

TEST_CASE("cell text list: each entry gives back its cell and both texts, empty or absent ones too") {
    // The entries pair empty and absent texts in turn, since a list that stored lengths alone
    // could mistake an empty cached value for none. The largest row number is there as well.
    const std::vector<Formula> entries = {
        {2, 3, "B2*C2", std::string_view("6")}, {3, 0, "", std::nullopt},        {4, 1, "x", std::string_view("")},
        {5, 2, "", std::string_view("")},       {UINT64_MAX, 7, "A1", std::nullopt}, {1, 1, "last", std::string_view("text")},
    };
    CellTextList<Formula> list;
    list.reserve(2, 3);  // less than the entries need: the list grows past it
    for (const Formula& f : entries) list.push_back(f);
    CHECK_EQ(list.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // The entry is put together from what the list holds, so all four parts are compared, not
        // just the texts.
        const Formula got = list[i];
        CHECK_EQ(got.row, entries[i].row);
        CHECK_EQ(got.col, entries[i].col);
        CHECK(got.formula == entries[i].formula);
        CHECK(got.cached_value == entries[i].cached_value);
        // The two direct accessors must give the same texts as the whole entry at the same index.
        CHECK(list.text_at(i) == entries[i].formula);
        CHECK(list.second_at(i) == entries[i].cached_value);
    }
}
