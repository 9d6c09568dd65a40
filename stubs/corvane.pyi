"""Arrow tables to Excel workbooks (.xlsx), with the interpreter lock released.

The dict types below exist for type checkers only: the module itself holds
just the six functions. Import them where only a checker looks, for example

    from typing import TYPE_CHECKING
    if TYPE_CHECKING:
        from corvane import CellStyle

and write the annotations that use them as strings, or after
`from __future__ import annotations`.

Rows are one-based sheet row numbers (row 1 is the header), columns are
zero-based; chart data ranges and the anchors of charts and pictures are
zero-based in both.
"""

from collections.abc import Mapping, Sequence
from typing import Any, Literal, Protocol, Required, SupportsFloat, SupportsIndex, TypeAlias, TypedDict, type_check_only

from _typeshed import StrOrBytesPath

__all__ = [
    "write_sheet",
    "write_sheets",
    "write_sheet_arrow",
    "write_sheets_arrow",
    "write_sheet_arrow_to_bytes",
    "write_sheets_arrow_to_bytes",
]

# A non-negative integer: an int or anything with __index__ (a NumPy integer).
_Count: TypeAlias = SupportsIndex
# A float, an int, or anything with __float__ or __index__.
_Number: TypeAlias = SupportsFloat | SupportsIndex
# "RRGGBB", "#RRGGBB" or "AARRGGBB"; any other text raises OSError "Validation error: ...".
_Color: TypeAlias = str

# (start_row, start_col, end_row, end_col), inclusive.
CellRange: TypeAlias = tuple[_Count, _Count, _Count, _Count]
# (row, col, url, display_text)
Hyperlink: TypeAlias = tuple[_Count, _Count, str, str | None]
# (row, col, formula, cached_value)
Formula: TypeAlias = tuple[_Count, _Count, str, str | None]
# (row, col, text)
HeaderText: TypeAlias = tuple[_Count, _Count, str]

# -- Arrow data ---------------------------------------------------------------

@type_check_only
class ArrowStreamExportable(Protocol):
    """A table, data frame or query result that exports an Arrow C stream."""

    def __arrow_c_stream__(self) -> object: ...

@type_check_only
class ArrowArrayExportable(Protocol):
    """A record batch or struct array that exports an Arrow C array."""

    def __arrow_c_array__(self) -> tuple[object, object]: ...

ArrowData: TypeAlias = ArrowStreamExportable | ArrowArrayExportable

# -- Named values ---------------------------------------------------------------

NamedFormat: TypeAlias = Literal[
    "general",
    "integer",
    "decimal2",
    "decimal4",
    "percentage",
    "percentage_decimal",
    "percentage_integer",
    "currency",
    "currency_rounded",
    "date",
    "datetime",
    "time",
    "scientific",
    "fraction",
    "fraction_two_digits",
    "thousands",
]
# A named format, or a format code such as "0.000" or "#,##0.00 \"kg\"".
NumberFormat: TypeAlias = NamedFormat | str
ChartType: TypeAlias = Literal["column", "bar", "line", "pie", "scatter", "area"]
RuleType: TypeAlias = Literal["cell_value", "color_scale", "data_bar", "top10"]
ComparisonOperator: TypeAlias = Literal[
    "greater_than",
    "less_than",
    "equal",
    "not_equal",
    "greater_than_or_equal",
    "less_than_or_equal",
    "between",
    "not_between",
]
ValidationType: TypeAlias = Literal["list", "whole_number", "decimal", "text_length"]
FillPattern: TypeAlias = Literal["none", "solid", "gray125"]
BorderStyle: TypeAlias = Literal["thin", "medium", "thick", "double", "dotted", "dashed"]
HorizontalAlignment: TypeAlias = Literal["left", "center", "right", "justify"]
VerticalAlignment: TypeAlias = Literal["top", "center", "bottom"]

# -- Styles ---------------------------------------------------------------------

@type_check_only
class Font(TypedDict, total=False):
    bold: bool
    italic: bool
    underline: bool
    size: _Number
    color: _Color
    name: str

@type_check_only
class Fill(TypedDict, total=False):
    pattern: FillPattern
    fg_color: _Color
    bg_color: _Color

@type_check_only
class BorderSide(TypedDict, total=False):
    style: Required[BorderStyle]
    color: _Color

@type_check_only
class Border(TypedDict, total=False):
    left: BorderSide
    right: BorderSide
    top: BorderSide
    bottom: BorderSide

@type_check_only
class Alignment(TypedDict, total=False):
    horizontal: HorizontalAlignment
    vertical: VerticalAlignment
    wrap_text: bool
    # Degrees: 0 to 180 (91 to 180 turn downwards), -90 to -1 downwards, 255 vertical text.
    text_rotation: SupportsIndex

@type_check_only
class Style(TypedDict, total=False):
    """The look of a cell, or of the cells a conditional format marks."""

    font: Font
    fill: Fill
    border: Border
    alignment: Alignment
    number_format: NumberFormat

@type_check_only
class CellStyle(Style, total=False):
    """One entry of cell_styles: the style of the cell at (row, col)."""

    row: Required[_Count]
    col: Required[_Count]

# -- Data validations -------------------------------------------------------------

@type_check_only
class _CellArea(TypedDict, total=False):
    start_row: Required[_Count]
    start_col: Required[_Count]
    end_row: Required[_Count]
    end_col: Required[_Count]

@type_check_only
class _ValidationBase(_CellArea, total=False):
    show_dropdown: bool
    error_title: str | None
    error_message: str | None

@type_check_only
class ListValidation(_ValidationBase, total=False):
    type: Required[Literal["list"]]
    # At most 255 characters, counting the commas between the items.
    items: Required[Sequence[str]]

@type_check_only
class WholeNumberValidation(_ValidationBase, total=False):
    type: Required[Literal["whole_number"]]
    min: Required[SupportsIndex]
    max: Required[SupportsIndex]

@type_check_only
class DecimalValidation(_ValidationBase, total=False):
    type: Required[Literal["decimal"]]
    min: Required[_Number]
    max: Required[_Number]

@type_check_only
class TextLengthValidation(_ValidationBase, total=False):
    type: Required[Literal["text_length"]]
    min: Required[_Count]
    max: Required[_Count]

DataValidation: TypeAlias = ListValidation | WholeNumberValidation | DecimalValidation | TextLengthValidation

# -- Conditional formats ------------------------------------------------------------

@type_check_only
class _RuleBase(_CellArea, total=False):
    priority: _Count
    # Without a style the marked cells are bold and red.
    style: Style

@type_check_only
class CellValueRule(_RuleBase, total=False):
    rule_type: Required[Literal["cell_value"]]
    operator: Required[
        Literal["greater_than", "less_than", "equal", "not_equal", "greater_than_or_equal", "less_than_or_equal"]
    ]
    # A number, or the text of a formula such as "100" or "$B$1".
    value: Required[str | float]

@type_check_only
class CellRangeRule(_RuleBase, total=False):
    """A cell_value rule with two bounds, both inclusive."""

    rule_type: Required[Literal["cell_value"]]
    operator: Required[Literal["between", "not_between"]]
    value: Required[str | float]
    value2: Required[str | float]

@type_check_only
class ColorScaleRule(_RuleBase, total=False):
    rule_type: Required[Literal["color_scale"]]
    min_color: Required[_Color]
    mid_color: _Color | None
    max_color: Required[_Color]

@type_check_only
class DataBarRule(_RuleBase, total=False):
    rule_type: Required[Literal["data_bar"]]
    color: Required[_Color]
    show_value: bool

@type_check_only
class Top10Rule(_RuleBase, total=False):
    rule_type: Required[Literal["top10"]]
    rank: Required[_Count]
    bottom: bool

ConditionalFormat: TypeAlias = CellValueRule | CellRangeRule | ColorScaleRule | DataBarRule | Top10Rule

# -- Tables ---------------------------------------------------------------------------

@type_check_only
class Table(TypedDict, total=False):
    name: Required[str]
    start_row: Required[_Count]
    start_col: Required[_Count]
    # Without an end the table runs to the last row and column of the data.
    end_row: _Count
    end_col: _Count
    display_name: str
    style: str
    show_first_column: bool
    show_last_column: bool
    show_row_stripes: bool
    show_column_stripes: bool

# -- Charts -----------------------------------------------------------------------------

@type_check_only
class _ChartBase(TypedDict, total=False):
    chart_type: Required[ChartType]
    # The cells the chart sits on.
    from_col: Required[_Count]
    from_row: Required[_Count]
    to_col: Required[_Count]
    to_row: Required[_Count]
    title: str
    category_col: _Count
    show_legend: bool
    x_axis_title: str
    y_axis_title: str
    stacked: bool
    percent_stacked: bool
    show_data_labels: bool
    chart_style: _Count
    axis_min: _Number
    axis_max: _Number
    title_bold: bool
    # Font sizes in hundredths of a point: 1400 is 14 pt.
    title_font_size: _Count
    title_color: _Color
    axis_title_bold: bool
    axis_title_font_size: _Count
    axis_title_color: _Color
    legend_bold: bool
    legend_font_size: _Count
    series_names: Sequence[str]

@type_check_only
class ChartWithDataRange(_ChartBase, total=False):
    # (start_row, start_col, end_row, end_col) of the plotted values.
    data_range: Required[CellRange]

@type_check_only
class ChartWithCorners(_ChartBase, total=False):
    start_row: Required[_Count]
    start_col: Required[_Count]
    end_row: Required[_Count]
    end_col: Required[_Count]

Chart: TypeAlias = ChartWithDataRange | ChartWithCorners

# -- Pictures ---------------------------------------------------------------------------

@type_check_only
class _ImageBase(TypedDict, total=False):
    from_col: Required[_Count]
    from_row: Required[_Count]
    to_col: Required[_Count]
    to_row: Required[_Count]

@type_check_only
class ImageFromFile(_ImageBase, total=False):
    path: Required[StrOrBytesPath]

@type_check_only
class ImageFromData(_ImageBase, total=False):
    data: Required[bytes | bytearray | Sequence[int]]
    # "png", "jpeg", "gif", ...
    extension: Required[str]

Image: TypeAlias = ImageFromFile | ImageFromData

# -- Sheets of the multi-sheet functions -----------------------------------------------

@type_check_only
class _SheetLayout(TypedDict, total=False):
    auto_filter: bool
    freeze_rows: _Count
    freeze_cols: _Count
    auto_width: bool
    styled_headers: bool
    write_header_row: bool
    column_widths: Mapping[str, _Number | str]
    column_formats: Mapping[str, NumberFormat]
    merge_cells: list[CellRange]
    data_validations: list[DataValidation]
    hyperlinks: list[Hyperlink]
    row_heights: Mapping[int, _Number]
    cell_styles: list[CellStyle]
    formulas: list[Formula]
    conditional_formats: list[ConditionalFormat]
    tables: list[Table]
    charts: list[Chart]
    images: list[Image]
    gridlines_visible: bool
    zoom_scale: _Count
    tab_color: _Color
    default_row_height: _Number
    hidden_columns: Sequence[_Count]
    hidden_rows: Sequence[_Count]
    right_to_left: bool
    data_start_row: _Count
    header_content: Sequence[HeaderText]

@type_check_only
class SheetOptions(_SheetLayout, total=False):
    """The keyword options of write_sheet_arrow and write_sheet_arrow_to_bytes, as one dict to pass with **."""

@type_check_only
class ArrowSheet(_SheetLayout, total=False):
    """One sheet of write_sheets_arrow."""

    data: Required[ArrowData]
    name: Required[str]

@type_check_only
class ArrowSheetToBytes(_SheetLayout, total=False):
    """One sheet of write_sheets_arrow_to_bytes; without a name it is "Sheet{n}"."""

    data: Required[ArrowData]
    name: str

@type_check_only
class LegacySheet(TypedDict, total=False):
    """One sheet of write_sheets; without a name it is "Sheet{n}"."""

    name: str
    # Column name to its values: None, str, int, float, datetime; anything else is written as str().
    columns: Required[dict[str, list[Any]]]

# -- The functions --------------------------------------------------------------------------

def write_sheet_arrow(
    arrow_data: ArrowData,
    filename: StrOrBytesPath,
    sheet_name: str | None = None,
    auto_filter: bool = False,
    freeze_rows: _Count = 0,
    freeze_cols: _Count = 0,
    auto_width: bool = False,
    styled_headers: bool = False,
    write_header_row: bool = True,
    column_widths: Mapping[str, _Number | str] | None = None,
    column_formats: Mapping[str, NumberFormat] | None = None,
    merge_cells: Sequence[CellRange] | None = None,
    data_validations: Sequence[DataValidation] | None = None,
    hyperlinks: Sequence[Hyperlink] | None = None,
    row_heights: Mapping[int, _Number] | None = None,
    cell_styles: Sequence[CellStyle] | None = None,
    formulas: Sequence[Formula] | None = None,
    conditional_formats: Sequence[ConditionalFormat] | None = None,
    tables: Sequence[Table] | None = None,
    charts: Sequence[Chart] | None = None,
    images: Sequence[Image] | None = None,
    gridlines_visible: bool = True,
    zoom_scale: _Count | None = None,
    tab_color: _Color | None = None,
    default_row_height: _Number | None = None,
    hidden_columns: Sequence[_Count] | None = None,
    hidden_rows: Sequence[_Count] | None = None,
    right_to_left: bool = False,
    data_start_row: _Count = 0,
    header_content: Sequence[HeaderText] | None = None,
) -> None: ...
def write_sheet_arrow_to_bytes(
    arrow_data: ArrowData,
    sheet_name: str | None = None,
    auto_filter: bool = False,
    freeze_rows: _Count = 0,
    freeze_cols: _Count = 0,
    auto_width: bool = False,
    styled_headers: bool = False,
    write_header_row: bool = True,
    column_widths: Mapping[str, _Number | str] | None = None,
    column_formats: Mapping[str, NumberFormat] | None = None,
    merge_cells: Sequence[CellRange] | None = None,
    data_validations: Sequence[DataValidation] | None = None,
    hyperlinks: Sequence[Hyperlink] | None = None,
    row_heights: Mapping[int, _Number] | None = None,
    cell_styles: Sequence[CellStyle] | None = None,
    formulas: Sequence[Formula] | None = None,
    conditional_formats: Sequence[ConditionalFormat] | None = None,
    tables: Sequence[Table] | None = None,
    charts: Sequence[Chart] | None = None,
    images: Sequence[Image] | None = None,
    gridlines_visible: bool = True,
    zoom_scale: _Count | None = None,
    tab_color: _Color | None = None,
    default_row_height: _Number | None = None,
    hidden_columns: Sequence[_Count] | None = None,
    hidden_rows: Sequence[_Count] | None = None,
    right_to_left: bool = False,
    data_start_row: _Count = 0,
    header_content: Sequence[HeaderText] | None = None,
) -> bytes: ...
def write_sheets_arrow(arrow_sheets: Sequence[ArrowSheet], filename: StrOrBytesPath, num_threads: _Count) -> None: ...
def write_sheets_arrow_to_bytes(sheets_data: Sequence[ArrowSheetToBytes], num_threads: _Count = 1) -> bytes: ...
def write_sheet(
    columns: dict[str, list[Any]],
    filename: StrOrBytesPath,
    sheet_name: str | None = None,
    charts: Sequence[Chart] | None = None,
) -> None: ...
def write_sheets(sheets_data: Sequence[LegacySheet], filename: StrOrBytesPath, num_threads: _Count) -> None: ...
