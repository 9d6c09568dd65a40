#pragma once
// The cells of a worksheet's data rows: one cell form per Arrow type, put
// together from pieces prepared once per column and once per row, and the
// cell forms one cell at a time for the rows around them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arrow/record_batch.h"
#include "core/byte_buffer.h"
#include "core/write_error.h"
#include "xml/text.h"
#include "xml/worksheet_xml.h"

namespace corvane {

// The A1 letters of one schema column, computed once per sheet.
struct ColumnRef {
    char letters[kMaxColumnLetters];
    uint8_t size = 0;
};

// Text copied as one block of kBlock bytes; the bytes past `size` are
// scratch that the next piece overwrites.
struct TextPiece {
    static constexpr size_t kBlock = 48;
    char text[kBlock] = {};
    uint8_t size = 0;

    void add(std::string_view s) {
        std::memcpy(text + size, s.data(), s.size());
        size = static_cast<uint8_t>(size + s.size());
    }
};

inline char* put_piece(char* p, const TextPiece& piece) {
    std::memcpy(p, piece.text, TextPiece::kBlock);
    return p + piece.size;
}

template <size_t N>
char* put_lit(char* p, const char (&s)[N]) {
    std::memcpy(p, s, N - 1);
    return p + N - 1;
}

// Up to the decimal row number: copied into every cell of the row.
TextPiece row_number_piece(uint64_t number);

// What every cell of one column shares.
struct ColumnPlan {
    ArrowTypeId type = ArrowTypeId::Other;
    ArrowTypeId value_type = ArrowTypeId::Other;  // type, or a dictionary's value type
    TimeUnit unit = TimeUnit::Second;             // of the value type
    const ArrowField* value_field = nullptr;      // the field, or a dictionary's value field
    std::optional<uint32_t> column_style;  // from the column's number format
    std::optional<uint32_t> value_style;   // column_style, else the type's default
    TextPiece open;        // '<c r="AB'
    TextPiece value_open;  // '" s="7"><v>' and the like, up to where the value starts
    TextPiece text_open;   // '" s="7" t="inlineStr"><is><t': a value written as text
    TextPiece empty_rest;  // '" s="7"/>': a null, or a value without a cell text
    mutable std::string scratch;  // the text of a value written as text
};

std::vector<ColumnPlan> column_plans(const WorksheetInput& in, const std::vector<ColumnRef>& refs);

// Appends '<c r="B2"' and, when a style applies, ' s="7"'; the caller closes the tag.
void append_cell_start(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style);

// ' t="inlineStr"><is><t>', the escaped text and '</t></is></c>'. A text
// that begins or ends with white space marks it as preserved, since readers
// may otherwise trim it.
void append_inline_string_rest(ByteBuffer& out, std::string_view text);

void write_empty_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style);
void write_string_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                       std::string_view text);

// Every cell of row i of a batch whose row has no per-cell option; the
// message of a value that cannot be written, with its column in `k`, or
// nullptr.
const char* write_plain_cells(ByteBuffer& out, const std::vector<ColumnPlan>& plans, const RecordBatch& batch,
                              int64_t i, const TextPiece& row, size_t& k);

// The cell of row i of a column in a row that has options elsewhere.
const char* write_plain_cell(ByteBuffer& out, const ColumnPlan& plan, const ArrowColumn& c, int64_t i,
                             const TextPiece& row);

// The cell of row i of a column under the reference `ref` with a style of
// its own (else the column's), null or not.
const char* write_cell_with_style(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                                  const ColumnPlan& plan, const ArrowColumn& c, int64_t i);

// True for a value whose cell would show nothing: a null, an empty text, a
// NaN, or a type without a cell text. A link there shows its address.
bool shows_nothing(const ColumnPlan& plan, const ArrowColumn& c, int64_t i);

// A linked value is shown in the link style; a value that carries a number
// format keeps it, so that it is still read as what it is.
std::optional<uint32_t> linked_value_style(const ColumnPlan& plan, std::optional<uint32_t> own_style);

// The failure, naming the cell and its column, of the value in column k of
// row i of a batch, written at sheet row `number`.
WriteError cell_error(const WorksheetInput& in, const RecordBatch& batch, size_t k, int64_t i, uint64_t number,
                      const char* error);

// "Type mismatch" and the like for a batch whose columns disagree with the
// schema: they would be read out of bounds.
Status check_batch(const RecordBatch& batch, const std::vector<ArrowField>& fields, size_t index);

// Bytes expected per cell of a column, from its `rows` first values for text.
uint64_t cell_estimate(const ArrowColumn& c, int64_t rows);

// "... holds a text of N characters; a cell holds at most 32767".
std::string text_too_long(std::string_view where, size_t length);

}  // namespace corvane
