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
    std::array<char, (N + ... + 0) - sizeof...(N) + 1> out{};
    size_t pos = 0;
    auto append = [&](const char* part, size_t size) {
        for (size_t i = 0; i + 1 < size; ++i) out[pos++] = part[i];
    };
    (append(parts, N), ...);
    out[pos] = '\0';
    return out;
}

inline constexpr char kSheetOptionsSignature[] =
    "auto_filter=False, freeze_rows=0, freeze_cols=0, auto_width=False, styled_headers=False, "
    "write_header_row=True, column_widths=None, column_formats=None, merge_cells=None, "
    "data_validations=None, hyperlinks=None, row_heights=None, cell_styles=None, formulas=None, "
    "conditional_formats=None, tables=None, charts=None, images=None, gridlines_visible=True, "
    "zoom_scale=None, tab_color=None, default_row_height=None, hidden_columns=None, "
    "hidden_rows=None, right_to_left=False, data_start_row=0, header_content=None";

inline constexpr auto kWriteSheetArrowDoc = join_text(
    "write_sheet_arrow(arrow_data, filename, sheet_name=None, ", kSheetOptionsSignature, ")\n--\n\n",
    "Write Arrow data to an Excel file with advanced formatting options.\n"
    "\n"
    "Args:\n"
    "    arrow_data: PyArrow Table or RecordBatch\n"
    "    filename (str): Output file path\n"
    "    sheet_name (str, optional): Sheet name. Defaults to \"Sheet1\"\n"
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
    "    data_start_row (int): Skip this many rows when calculating auto_width (for dummy rows)");

inline constexpr auto kWriteSheetArrowToBytesDoc = join_text(
    "write_sheet_arrow_to_bytes(arrow_data, sheet_name=None, ", kSheetOptionsSignature,
    ")\n--\n\n",
    "Write Arrow data to Excel bytes (in-memory, no file I/O).\n"
    "Returns bytes that can be directly base64 encoded or sent over HTTP.");

inline constexpr char kWriteSheetsArrowDoc[] =
    "write_sheets_arrow(arrow_sheets, filename, num_threads)\n--\n\n"
    "Write multiple Arrow tables to Excel with parallel processing.\n"
    "\n"
    "Args:\n"
    "    arrow_sheets (list[dict]): List of dicts with keys: data, name, and optional formatting params\n"
    "    filename (str): Output file path\n"
    "    num_threads (int): Number of parallel threads for XML generation";

inline constexpr char kWriteSheetsArrowToBytesDoc[] =
    "write_sheets_arrow_to_bytes(sheets_data, num_threads=1)\n--\n\n"
    "Write multiple sheets to Excel bytes (in-memory, no file I/O).";

inline constexpr char kWriteSheetDoc[] =
    "write_sheet(columns, filename, sheet_name=None, charts=None)\n--\n\n"
    "Write dict-based data to Excel (legacy API).\n"
    "\n"
    "Args:\n"
    "    columns (dict): Dictionary of column_name -> list of values\n"
    "    filename (str): Output file path\n"
    "    sheet_name (str, optional): Sheet name";

inline constexpr char kWriteSheetsDoc[] = "write_sheets(sheets_data, filename, num_threads)\n--\n\n";

}  // namespace corvane
