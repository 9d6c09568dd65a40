"""Every option of every function, each used once, with the dict types a type checker knows.

Usage: python examples/every_option.py [folder]

Writes into the folder (the working directory by default):
  report.xlsx        write_sheet_arrow with all of its options
  report_bytes.xlsx  the same sheet from write_sheet_arrow_to_bytes
  sheets.xlsx        write_sheets_arrow: a table, a right-to-left sheet
  sheets_bytes.xlsx  write_sheets_arrow_to_bytes
  plain.xlsx         write_sheet, a dict of lists with a chart
  plain_sheets.xlsx  write_sheets
"""
from __future__ import annotations

import datetime as dt
import pathlib
import sys
from typing import TYPE_CHECKING

import polars as pl

import corvane
from demo import logo_png

if TYPE_CHECKING:  # the dict types live in the module's stub only
    from corvane import (
        ArrowSheet,
        ArrowSheetToBytes,
        CellStyle,
        Chart,
        ConditionalFormat,
        DataValidation,
        Image,
        LegacySheet,
        SheetOptions,
        Table,
    )

# Row 1 holds a title, row 2 the header, rows 3 to 8 the data, row 9 a total.
TITLE_ROW, HEADER_ROW, FIRST, LAST, TOTAL_ROW = 1, 2, 3, 8, 9


def sales() -> pl.DataFrame:
    return pl.DataFrame({
        "city": ["Oslo", "Kyoto", "Quito", "Accra", "Perth", "Tartu"],
        "amount": [120.5, 99.0, 310.25, 75.0, 180.0, 42.5],
        "units": [3, 1, 7, 2, 4, 1],
        "day": [dt.date(2024, 1, d) for d in range(1, 7)],
        "paid": [True, False, True, True, False, True],
        "note": ["first", "", "big", "", "late", "last"],
    })


def styles() -> list[CellStyle]:
    return [
        {"row": TITLE_ROW, "col": 0,
         "font": {"bold": True, "size": 14, "color": "1F4E79", "name": "Arial"},
         "alignment": {"horizontal": "center", "vertical": "center", "wrap_text": True}},
        {"row": TOTAL_ROW, "col": 1, "number_format": "currency",
         "font": {"bold": True, "italic": False, "underline": True},
         "fill": {"pattern": "solid", "fg_color": "FFF2CC", "bg_color": "FFFFFF"},
         "border": {"top": {"style": "double", "color": "000000"}, "bottom": {"style": "thin"}}},
        {"row": TOTAL_ROW, "col": 0, "alignment": {"text_rotation": 45}},
    ]


def validations() -> list[DataValidation]:
    return [
        {"start_row": FIRST, "start_col": 0, "end_row": LAST, "end_col": 0,
         "type": "list", "items": ["Oslo", "Kyoto", "Quito"], "show_dropdown": True,
         "error_title": "Unknown city", "error_message": "Pick one from the list."},
        {"start_row": FIRST, "start_col": 1, "end_row": LAST, "end_col": 1,
         "type": "decimal", "min": 0.0, "max": 10_000.0},
        {"start_row": FIRST, "start_col": 2, "end_row": LAST, "end_col": 2,
         "type": "whole_number", "min": 0, "max": 100},
        {"start_row": FIRST, "start_col": 5, "end_row": LAST, "end_col": 5,
         "type": "text_length", "min": 0, "max": 20},
    ]


def rules() -> list[ConditionalFormat]:
    return [
        {"start_row": FIRST, "start_col": 1, "end_row": LAST, "end_col": 1, "rule_type": "cell_value",
         "operator": "greater_than", "value": "150", "priority": 1,
         "style": {"font": {"color": "9C0006"}, "fill": {"pattern": "solid", "bg_color": "FFC7CE"}}},
        {"start_row": FIRST, "start_col": 2, "end_row": LAST, "end_col": 2, "rule_type": "color_scale",
         "min_color": "F8696B", "mid_color": "FFEB84", "max_color": "63BE7B"},
        {"start_row": FIRST, "start_col": 1, "end_row": LAST, "end_col": 1, "rule_type": "data_bar",
         "color": "#638EC6", "show_value": True},
        {"start_row": FIRST, "start_col": 2, "end_row": LAST, "end_col": 2, "rule_type": "top10",
         "rank": 2, "bottom": False},
    ]


def charts() -> list[Chart]:
    # Chart ranges and anchors count rows and columns from 0.
    return [
        {"chart_type": "column", "data_range": (HEADER_ROW - 1, 1, LAST - 1, 1), "category_col": 0,
         "title": "Amount by city", "x_axis_title": "City", "y_axis_title": "Amount",
         "show_legend": False, "from_col": 8, "from_row": 0, "to_col": 15, "to_row": 14},
        {"chart_type": "line", "start_row": HEADER_ROW - 1, "start_col": 1, "end_row": LAST - 1,
         "end_col": 2, "category_col": 0, "series_names": ["Amount", "Units"], "show_data_labels": True,
         "axis_min": 0, "axis_max": 400, "chart_style": 2, "title": "Both", "title_bold": True,
         "title_font_size": 1400, "title_color": "1F4E79", "axis_title_bold": False,
         "axis_title_font_size": 1000, "axis_title_color": "404040", "legend_bold": True,
         "legend_font_size": 900, "stacked": False, "percent_stacked": False,
         "from_col": 8, "from_row": 15, "to_col": 15, "to_row": 29},
    ]


def images(folder: pathlib.Path) -> list[Image]:
    picture = folder / "logo.png"
    picture.write_bytes(logo_png())
    return [
        {"path": picture, "from_col": 0, "from_row": 11, "to_col": 2, "to_row": 16},
        {"data": logo_png(48), "extension": "png", "from_col": 3, "from_row": 11, "to_col": 4, "to_row": 14},
    ]


def tables() -> list[Table]:
    return [{"name": "Sales", "display_name": "Sales", "start_row": 1, "start_col": 0, "end_row": 7,
             "end_col": 5, "style": "TableStyleMedium2", "show_first_column": True,
             "show_last_column": False, "show_row_stripes": True, "show_column_stripes": False}]


def write_all(folder: pathlib.Path) -> None:
    df = sales()
    total = sum(df["amount"])
    options: SheetOptions = {
        "auto_filter": True, "freeze_rows": HEADER_ROW, "freeze_cols": 1, "auto_width": True,
        "styled_headers": True, "write_header_row": True,
        "column_widths": {"city": "150px", "note": "auto", "units": 9},
        "column_formats": {"amount": "currency", "day": "date", "units": "0"},
        "merge_cells": [(TITLE_ROW, 0, TITLE_ROW, 5)],
        "data_validations": validations(),
        "hyperlinks": [(FIRST, 0, "https://example.com/cities/oslo", "Oslo")],
        "row_heights": {TITLE_ROW: 28.0},
        "cell_styles": styles(),
        "formulas": [(TOTAL_ROW, 1, f"=SUM(B{FIRST}:B{LAST})", repr(total))],
        "conditional_formats": rules(),
        "tables": [],  # a table brings its own filter: see sheets.xlsx
        "charts": charts(),
        "images": images(folder),
        "gridlines_visible": False, "zoom_scale": 120, "tab_color": "1F4E79", "default_row_height": 16.5,
        "hidden_columns": [4], "hidden_rows": [LAST], "right_to_left": False, "data_start_row": HEADER_ROW,
        "header_content": [(TITLE_ROW, 0, "Sales, January 2024")],
    }
    corvane.write_sheet_arrow(df, folder / "report.xlsx", "Report", **options)
    (folder / "report_bytes.xlsx").write_bytes(corvane.write_sheet_arrow_to_bytes(df, "Report", **options))

    sheets: list[ArrowSheet] = [
        {"data": df, "name": "Table", "tables": tables(), "cell_styles": styles()[1:],
         "formulas": [(TOTAL_ROW - 1, 1, f"=SUM(B2:B{LAST - 1})", repr(total))]},
        {"data": df.select("city", "amount"), "name": "RTL", "right_to_left": True, "zoom_scale": 90,
         "hidden_rows": [3], "column_formats": {"amount": "currency"}},
    ]
    corvane.write_sheets_arrow(sheets, str(folder / "sheets.xlsx"), num_threads=2)
    to_bytes: list[ArrowSheetToBytes] = [
        {"data": df, "auto_filter": True, "freeze_rows": 1, "column_formats": {"day": "date"}},
        {"data": df.head(2), "name": "Head", "column_widths": {"city": 20}},
    ]
    (folder / "sheets_bytes.xlsx").write_bytes(corvane.write_sheets_arrow_to_bytes(to_bytes, 2))

    columns: dict[str, list[object]] = {
        "city": ["Oslo", "Kyoto", None], "amount": [120.5, 99, 7], "at": [dt.datetime(2024, 1, 1, 12), None, None],
    }
    corvane.write_sheet(columns, str(folder / "plain.xlsx").encode(), "Plain", charts=[
        {"chart_type": "pie", "data_range": (1, 1, 3, 1), "category_col": 0,
         "from_col": 4, "from_row": 1, "to_col": 10, "to_row": 14}])
    plain: list[LegacySheet] = [{"name": "First", "columns": columns}, {"columns": {"n": [1, 2, 3]}}]
    corvane.write_sheets(plain, folder / "plain_sheets.xlsx", 2)


if __name__ == "__main__":
    target = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    target.mkdir(parents=True, exist_ok=True)
    write_all(target)
    print(f"wrote six workbooks into {target}")
