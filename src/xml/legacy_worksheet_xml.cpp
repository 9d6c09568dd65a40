/*
 * Turns columns of typed values into worksheet XML and passes it to a sink in chunks. The entry
 * point sizes a buffer from a sample of the cells, has the rows written into it and sends what is
 * left as the last chunk. Cells are stored by column but written by row, so each column keeps one
 * CellRef whose letters are set once and whose row number is rewritten for each row. write_cell
 * picks the writer by the type the cell holds. A failed status stops the writing at once and is
 * returned to the caller.
 */
#include "xml/legacy_worksheet_xml.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>

#include "xml/text.h"
#include "xml/value_text.h"
#include "xml/worksheet_rows.h"

namespace corvane {

namespace {

// Cell-format indices of the fixed date-and-time and date formats.
constexpr uint32_t kDateTimeStyle = 1;
constexpr uint32_t kDateStyle = 10;

// The r prefix is declared here because the drawing element near the end uses it.
void write_root_start(ByteBuffer& out) {
    out.lit("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
            " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">");
}

// A1 for a sheet without rows, else A1 to the last column of the last row.
// From A1 to the last cell, the header's included when there are no rows.
void write_dimension(ByteBuffer& out, size_t columns, size_t rows) {
    // rows leaves out the header, hence rows + 1 as the last row; the column passed on is
    // zero-based. Three columns with five rows give A1:C6, and a single column without rows gives
    // plain A1. The caller has already dealt with an empty column list, so columns - 1 cannot
    // wrap.
    out.lit("<dimension ref=\"A1");
    if (rows > 0 || columns > 1) {
        out.push_back(':');
        append_cell_ref(out, rows + 1, columns - 1);
    }
    out.lit("\"/>");
}

// `ref` holds the column's letters; the row number follows them.
struct CellRef {
    // Room for the longest column letters and the longest integer; there is no terminating zero,
    // so size marks the end.
    char text[kMaxColumnLetters + kIntTextMax];
    size_t letters = 0;
    size_t size = 0;

    // Overwrites the digits after the letters, so a view taken earlier must not be used after the
    // next call. With the letters AB, row 12 gives AB12 and a size of 4.
    void set_row(uint64_t row) { size = letters + uint_text(row, text + letters); }
    std::string_view view() const { return {text, size}; }
};

// append_cell_start leaves the start tag open, so each writer can still add a type attribute,
// close the element or go on to a value.
void write_text_cell(ByteBuffer& out, std::string_view ref, std::string_view text) {
    append_cell_start(out, ref, std::nullopt);
    append_inline_string_rest(out, text);
}

// inf and -inf are written as the text a spreadsheet shows for them; NaN,
// a missing value, leaves the cell empty.
void write_number_cell(ByteBuffer& out, std::string_view ref, double v) {
    // Tested before the cell is started, since write_text_cell writes a start of its own.
    if (std::isinf(v)) return write_text_cell(out, ref, infinity_text(v));
    append_cell_start(out, ref, std::nullopt);
    if (std::isnan(v)) {
        out.lit("/>");
        return;
    }
    out.lit("><v>");
    numeric_cell_text(out, v);
    out.lit("</v></c>");
}

void write_serial_cell(ByteBuffer& out, std::string_view ref, uint32_t style, double serial) {
    append_cell_start(out, ref, style);
    out.lit("><v>");
    float_text(out, serial);
    out.lit("</v></c>");
}

// From 1900-01-01 on a serial; an earlier day has none and is written as
// its ISO 8601 text.
void write_date_time_cell(ByteBuffer& out, std::string_view ref, const LegacyDateTime& t) {
    const Instant instant{days_from_civil(t.year, t.month, t.day), static_cast<int64_t>(t.microseconds_of_day)};
    // The first serial day decides the form: 1899-12-31 becomes a text cell without a date style,
    // a later day a number with one.
    if (instant.days >= kFirstSerialDay) return write_serial_cell(out, ref, kDateTimeStyle, instant_serial(instant, TimeUnit::Micro));
    std::string text;
    append_iso_date_time(text, instant, TimeUnit::Micro);
    write_text_cell(out, ref, text);
}

void write_date_cell(ByteBuffer& out, std::string_view ref, const LegacyDate& d) {
    const int64_t days = days_from_civil(d.year, d.month, d.day);
    if (days >= kFirstSerialDay) return write_serial_cell(out, ref, kDateStyle, static_cast<double>(day_serial(days)));
    std::string text;
    append_iso_date(text, days);
    write_text_cell(out, ref, text);
}

// The t="b" attribute makes the 1 or 0 a truth value; without it the cell would show a number.
void write_boolean_cell(ByteBuffer& out, std::string_view ref, bool v) {
    append_cell_start(out, ref, std::nullopt);
    if (v)
        out.lit(" t=\"b\"><v>1</v></c>");
    else
        out.lit(" t=\"b\"><v>0</v></c>");
}

// Types are compared exactly, so a bool is not taken for a double. The last branch takes the
// date-time type that remains; a new type in the variant needs its own branch before it.
void write_cell(ByteBuffer& out, std::string_view ref, const LegacyCell& cell) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, LegacyEmpty>) {
                append_cell_start(out, ref, std::nullopt);
                out.lit("/>");
            } else if constexpr (std::is_same_v<T, std::string>) {
                write_text_cell(out, ref, v);
            } else if constexpr (std::is_same_v<T, double>) {
                write_number_cell(out, ref, v);
            } else if constexpr (std::is_same_v<T, bool>) {
                write_boolean_cell(out, ref, v);
            } else if constexpr (std::is_same_v<T, LegacyDate>) {
                write_date_cell(out, ref, v);
            } else {
                write_date_time_cell(out, ref, v);
            }
        },
        cell);
}

void write_header_row(ByteBuffer& out, const std::vector<LegacyColumn>& columns,
                      std::vector<CellRef>& refs) {
    out.lit("<row r=\"1\">");
    for (size_t j = 0; j < columns.size(); ++j) {
        refs[j].set_row(1);
        write_text_cell(out, refs[j].view(), columns[j].name);
    }
    out.lit("</row>");
}

Status write_data_row(SheetText& text, const std::vector<LegacyColumn>& columns,
                      std::vector<CellRef>& refs, size_t i) {
    ByteBuffer& out = text.out;
    // List positions start at 0 and the header takes row 1, so position 0 lands in row 2.
    const uint64_t row = uint64_t{i} + 2;
    out.lit("<row r=\"");
    append_uint(out, row);
    out.lit("\">");
    for (size_t j = 0; j < columns.size(); ++j) {
        // Skipping a cell does not shift the ones after it, because each cell carries its own
        // reference.
        if (i >= columns[j].cells.size()) continue;
        refs[j].set_row(row);
        write_cell(out, refs[j].view(), columns[j].cells[i]);
    }
    out.lit("</row>");
    // The row is closed before this call, so a chunk cut here does not end inside a row.
    return text.boundary();
}

// Every element in document order; a cut is allowed after each row.
Status write_legacy_worksheet(SheetText& text, const std::vector<LegacyColumn>& columns,
                              bool has_charts) {
    ByteBuffer& out = text.out;
    write_root_start(out);
    if (columns.empty()) {
        // Without columns there is no header row either, just an empty sheetData.
        out.lit("<dimension ref=\"A1\"/><sheetData/>");
    } else {
        const size_t rows = legacy_row_count(columns);
        std::vector<CellRef> refs(columns.size());
        for (size_t j = 0; j < refs.size(); ++j)
            refs[j].letters = column_letters(j, refs[j].text);
        write_dimension(out, columns.size(), rows);
        out.lit("<sheetData>");
        write_header_row(out, columns, refs);
        for (size_t i = 0; i < rows; ++i)
            if (Status s = write_data_row(text, columns, refs, i); !s) return s;
        out.lit("</sheetData>");
    }
    // The format places drawing after sheetData. The id must match the one in the sheet's
    // relationships.
    if (has_charts) out.lit("<drawing r:id=\"rIdDraw1\"/>");
    out.lit("</worksheet>");
    return {};
}

// The case numbers are positions in the LegacyCell variant. Position 1 must stay the string, or
// std::get would throw. The widths include the markup around the value, but not the growth that
// escaping brings.
size_t estimated_cell_width(const LegacyCell& cell) {
    switch (cell.index()) {
        case 0: return 15;
        case 1: return std::get<std::string>(cell).size() + 40;
        case 2: return 25;
        case 4: return 25;
        default: return 30;
    }
}

}  // namespace

// The first column alone sets the row count, so cells of a longer column beyond that length are
// not written.
size_t legacy_row_count(const std::vector<LegacyColumn>& columns) {
    return columns.empty() ? 0 : columns.front().cells.size();
}

size_t estimate_legacy_worksheet_size(const std::vector<LegacyColumn>& columns) {
    constexpr size_t kSampleRows = 100;
    const size_t rows = legacy_row_count(columns);
    // Used as it stands when there are no rows to sample.
    double average = 30.0;
    if (rows > 0) {
        size_t total = 0;
        size_t sampled = 0;
        for (const LegacyColumn& column : columns) {
            const size_t n = std::min({kSampleRows, rows, column.cells.size()});
            for (size_t i = 0; i < n; ++i) total += estimated_cell_width(column.cells[i]);
            sampled += n;
        }
        if (sampled > 0) average = std::max(25.0, static_cast<double>(total) / static_cast<double>(sampled));
    }
    // The extra row is the header. Two columns of ten rows at an average of 30 give 2 * 30 * 11 +
    // 1000 = 1660.
    const double size = static_cast<double>(columns.size()) * average * static_cast<double>(rows + 1) + 1000;
    // Saturates rather than overflowing the conversion.
    constexpr double kLargest = static_cast<double>(size_t{1} << 62);
    return size < kLargest ? static_cast<size_t>(size) : static_cast<size_t>(kLargest);
}

Status write_legacy_worksheet_xml(const std::vector<LegacyColumn>& columns, bool has_charts,
                                  const ChunkSink& sink, size_t chunk_bytes) {
    // A chunk is cut only after the row that crosses the size, so leave room
    // for that row; a small sheet gets a buffer of about its own size.
    const size_t whole = estimate_legacy_worksheet_size(columns);
    SheetText text{ByteBuffer(std::min(whole, chunk_bytes + chunk_bytes / 4)), &sink, chunk_bytes};
    if (Status s = write_legacy_worksheet(text, columns, has_charts); !s) return s;
    // Runs even if the last row has just been cut off as a chunk, since the closing tags are still
    // in the buffer. After an earlier failure it is not reached.
    return sink(text.out, true);
}

}  // namespace corvane
