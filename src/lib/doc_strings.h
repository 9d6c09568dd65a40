/*
 * Builds the help texts at compile time as zero-terminated character arrays. Pieces that several
 * functions share are plain char arrays, and join_text copies them, together with the pieces
 * particular to one function, into one std::array per function. Code that needs a C string
 * therefore calls .data() on a joined text, while the module text and kWriteSheetsArrowToBytesDoc
 * are plain arrays that convert by themselves. Of the shared help pieces only kSheetOptionsHelp
 * lacks a final line break, so it has to come last in a join.
 */
#pragma once
// Doc strings of the six functions. Each opens with its text signature in the
// interpreter's convention ("name(params)", "--", an empty line), which is
// what inspect.signature reads for built-in functions.

#include <array>
#include <cstddef>

namespace corvane {

// Joins literal texts into one constant, so that the option list shared by
// two signatures is spelled once.
template <size_t... N>
consteval auto join_text(const char (&... parts)[N]) {
    // Each N counts its literal's terminator, so one per part is taken off and a single one added
    // back. For "ab" and "c" that is 3 + 2 - 2 + 1 = 4: three letters and the final zero.
    std::array<char, (N + ... + 0) - sizeof...(N) + 1> out{};
    size_t pos = 0;
    // The comma fold below calls this once per part, from left to right, and `pos` carries the
    // write position from one part to the next.
    auto append = [&](const char* part, size_t size) {
        // Stops one short of `size` to leave out the part's own terminator, which would end the
        // joined text early for anyone reading it as a C string.
        for (size_t i = 0; i + 1 < size; ++i) out[pos++] = part[i];
    };
    (append(parts, N), ...);
    // `pos` is now the last index of the array. Since the function is consteval, a size that came
    // out too small would make this write a compile error and not a stray write at run time.
    out[pos] = '\0';
    return out;
}

// Spliced in after "sheet_name=None, " and before the closing parenthesis, so it begins and ends
// without a comma, and each line inside it but the last ends in ", ". The defaults have to stay
// Python literals, or inspect.signature cannot parse them. An option added here needs its line in
// kSheetOptionsHelp, which follows the same order. It has to stay an array: join_text deduces the
// length from the type, which a pointer does not carry.
inline constexpr char kSheetOptionsSignature[] =
    "auto_filter=False, freeze_rows=0, freeze_cols=0, auto_width=False, styled_headers=False, "
    "write_header_row=True, column_widths=None, column_formats=None, merge_cells=None, "
    "data_validations=None, hyperlinks=None, row_heights=None, cell_styles=None, formulas=None, "
    "conditional_formats=None, tables=None, charts=None, images=None, gridlines_visible=True, "
    "zoom_scale=None, tab_color=None, default_row_height=None, hidden_columns=None, "
    "hidden_rows=None, right_to_left=False, data_start_row=0, header_content=None";

// Carries no signature line, since a module has no parameters. It states the row and column
// numbering once for all functions; with a header, the first data row is row 2 for a row option
// but index 1 in a chart's data range.
inline constexpr char kModuleDoc[] =
    "Arrow tables to Excel workbooks (.xlsx), written with the interpreter lock released.\n"
    "\n"
    "write_sheet_arrow and write_sheet_arrow_to_bytes write one sheet of Arrow data (any object\n"
    "with __arrow_c_stream__ or __arrow_c_array__: a PyArrow Table or RecordBatch, a polars\n"
    "DataFrame, ...) to a file or to bytes; write_sheets_arrow and write_sheets_arrow_to_bytes\n"
    "write several sheets, each described by a dict. write_sheet and write_sheets take plain\n"
    "dicts of Python lists.\n"
    "\n"
    "Rows are the sheet's one-based row numbers (row 1 is the header), columns are zero-based;\n"
    "chart data ranges and the anchors of charts and pictures are zero-based in both. A write\n"
    "that fails once the arguments are read raises OSError \"IO error: ...\" or\n"
    "\"Validation error: ...\".";

// Used by the four functions that write to a file; the two that return bytes leave it out.
inline constexpr char kFilenameHelp[] = "    filename (str, bytes or os.PathLike): Output file path\n";

// The help lines of the sheet options, shared by both single-sheet functions.
inline constexpr char kSheetOptionsHelp[] =
    "    auto_filter (bool): Enable autofilter on headers\n"
    "    freeze_rows (int): Number of rows to freeze\n"
    "    freeze_cols (int): Number of columns to freeze\n"
    "    auto_width (bool): Auto-calculate column widths\n"
    "    styled_headers (bool): Write the header row in bold\n"
    "    write_header_row (bool): Write header row with column names\n"
    "    column_widths (dict[str, str|float], optional): Column widths - accepts:\n"
    "        - float/int: Excel character units (e.g., 15.5)\n"
    "        - \"150px\": Pixel width (converted to characters)\n"
    "        - \"auto\": Auto-calculate from data\n"
    "    column_formats (dict[str, str], optional): Number formats: \"integer\", \"decimal2\", "
    "\"currency\", \"date\", \"percentage\", etc.\n"
    "    merge_cells (list[tuple], optional): List of (start_row, start_col, end_row, end_col)\n"
    "    data_validations (list[dict], optional): Data validation rules\n"
    "    hyperlinks (list[tuple], optional): List of (row, col, url, display_text)\n"
    "    row_heights (dict[int, float], optional): Custom row heights\n"
    "    cell_styles (list[dict], optional): Custom cell styles with font, fill, border, alignment\n"
    "    formulas (list[tuple], optional): List of (row, col, formula, cached_value)\n"
    "    conditional_formats (list[dict], optional): Conditional formatting rules\n"
    "    tables (list[dict], optional): Excel table definitions\n"
    "    charts (list[dict], optional): Chart definitions\n"
    "    images (list[dict], optional): Image definitions\n"
    "    gridlines_visible (bool): Show gridlines (default: True)\n"
    "    zoom_scale (int, optional): Zoom level 10-400%\n"
    "    tab_color (str, optional): Sheet tab color in RGB format (e.g., \"FFFF0000\")\n"
    "    default_row_height (float, optional): Default row height for all rows\n"
    "    hidden_columns (list[int], optional): Column indices to hide\n"
    "    hidden_rows (list[int], optional): Row indices to hide\n"
    "    right_to_left (bool): Enable right-to-left layout (default: False)\n"
    "    data_start_row (int): Skip this many rows when calculating auto_width (for dummy rows)\n"
    "    header_content (list[tuple], optional): List of (row, col, text) written above the header";

// Used only by the two single-sheet Arrow functions; the functions that take several sheets
// describe the data under the "data" key of each dict.
inline constexpr char kArrowDataHelp[] =
    "    arrow_data: PyArrow Table or RecordBatch, or any object with __arrow_c_stream__ or "
    "__arrow_c_array__\n";
// Names the default, "Sheet1", which the signatures show only as None. write_sheet has a line of
// its own for this parameter.
inline constexpr char kSheetNameHelp[] =
    "    sheet_name (str, optional): Sheet name. Defaults to \"Sheet1\"\n";

// The first three pieces form the signature. The interpreter splits it off only if the text starts
// with the function's own name and the parameter list closes with exactly ")\n--\n\n"; otherwise
// all of it shows up as plain help. Renaming the function therefore means changing this text too.
inline constexpr auto kWriteSheetArrowDoc = join_text(
    "write_sheet_arrow(arrow_data, filename, sheet_name=None, ", kSheetOptionsSignature, ")\n--\n\n",
    "Write Arrow data to an Excel file with advanced formatting options.\n"
    "\n"
    "Args:\n",
    kArrowDataHelp, kFilenameHelp, kSheetNameHelp, kSheetOptionsHelp);

// Same pieces as above without the filename, in the signature and in the help alike, so the sheet
// name is the second parameter here.
inline constexpr auto kWriteSheetArrowToBytesDoc = join_text(
    "write_sheet_arrow_to_bytes(arrow_data, sheet_name=None, ", kSheetOptionsSignature,
    ")\n--\n\n",
    "Write Arrow data to Excel bytes (in-memory, no file I/O).\n"
    "Returns bytes that can be directly base64 encoded or sent over HTTP.\n"
    "\n"
    "Args:\n",
    kArrowDataHelp, kSheetNameHelp, kSheetOptionsHelp);

// Here num_threads has no default and each dict must have a name, unlike in the variant that
// returns bytes. The text is cut in two around kFilenameHelp, to keep the help in the order of the
// parameters.
inline constexpr auto kWriteSheetsArrowDoc = join_text(
    "write_sheets_arrow(arrow_sheets, filename, num_threads)\n--\n\n"
    "Write multiple Arrow tables to Excel with parallel processing.\n"
    "\n"
    "Args:\n"
    "    arrow_sheets (list[dict]): One dict per sheet, with the keys:\n"
    "        data: PyArrow Table or RecordBatch (required)\n"
    "        name (str): Sheet name (required)\n"
    "        and any option of write_sheet_arrow by its name, header_content excepted\n",
    kFilenameHelp,
    "    num_threads (int): Number of parallel threads for XML generation");

// Needs no join, as it uses none of the shared pieces. Its dicts list fewer options than
// write_sheets_arrow does: charts, tables, images and cell styles, for example, are not among
// them.
inline constexpr char kWriteSheetsArrowToBytesDoc[] =
    "write_sheets_arrow_to_bytes(sheets_data, num_threads=1)\n--\n\n"
    "Write multiple sheets to Excel bytes (in-memory, no file I/O).\n"
    "\n"
    "Args:\n"
    "    sheets_data (list[dict]): One dict per sheet, with the keys:\n"
    "        data: PyArrow Table or RecordBatch (required)\n"
    "        name (str, optional): Sheet name. Defaults to \"Sheet{n}\" for the n-th sheet\n"
    "        auto_filter, freeze_rows, freeze_cols, auto_width, styled_headers, write_header_row,\n"
    "        data_start_row, column_widths, column_formats: as for write_sheet_arrow_to_bytes\n"
    "    num_threads (int): Number of parallel threads for XML generation (default: 1)";

// The piece before kFilenameHelp has to end in a line break, because join_text puts nothing
// between its parts.
inline constexpr auto kWriteSheetDoc = join_text(
    "write_sheet(columns, filename, sheet_name=None, charts=None)\n--\n\n"
    "Write dict-based data to Excel (legacy API).\n"
    "\n"
    "Args:\n"
    "    columns (dict): Dictionary of column_name -> list of values\n",
    kFilenameHelp,
    "    sheet_name (str, optional): Sheet name\n"
    "    charts (list[dict], optional): Chart definitions, as for write_sheet_arrow");

// The keys differ from the Arrow form: "columns" is required in place of "data", and "name" may be
// missing, in which case the third sheet becomes "Sheet3".
inline constexpr auto kWriteSheetsDoc = join_text(
    "write_sheets(sheets_data, filename, num_threads)\n--\n\n"
    "Write several sheets of dict-based data to Excel (legacy API).\n"
    "\n"
    "Args:\n"
    "    sheets_data (list[dict]): One dict per sheet, with the keys:\n"
    "        columns (dict): Dictionary of column_name -> list of values (required)\n"
    "        name (str, optional): Sheet name. Defaults to \"Sheet{n}\" for the n-th sheet\n",
    kFilenameHelp,
    "    num_threads (int): Number of parallel threads for XML generation");

}  // namespace corvane
