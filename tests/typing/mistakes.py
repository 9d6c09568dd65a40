"""Calls a type checker must refuse: every line that ends in "# refused" holds one mistake.

Not a test module: tests/test_wheel.py runs mypy and pyright over it.
"""
from __future__ import annotations

from typing import TYPE_CHECKING

import polars as pl

import corvane

if TYPE_CHECKING:
    from corvane import ArrowSheet, CellStyle, LegacySheet, Table

df = pl.DataFrame({"city": ["Oslo", "Kyoto"], "amount": [12.5, 99.0]})

style: CellStyle = {"row": 2, "col": 1, "font": {"bold": True, "colour": "FF0000"}}  # refused
sheet: ArrowSheet = {"data": df, "name": "Cities", "auto_filtre": True}  # refused
table: Table = {"start_row": 1, "start_col": 0}  # refused
legacy: LegacySheet = {"name": "Plain"}  # refused

corvane.write_sheet_arrow(df, "a.xlsx", charts=[{"chart_type": "donut", "data_range": (1, 1, 2, 1), "from_col": 3, "from_row": 1, "to_col": 9, "to_row": 15}])  # refused
corvane.write_sheet_arrow(df, "a.xlsx", merge_cells=["A1:B2"])  # refused
corvane.write_sheet_arrow(df, "a.xlsx", hyperlinks=[(2, 0, "https://example.com")])  # refused
corvane.write_sheet_arrow(df, "a.xlsx", conditional_formats=[{"start_row": 2, "start_col": 1, "end_row": 3, "end_col": 1, "rule_type": "databar", "color": "63BE7B"}])  # refused
corvane.write_sheet_arrow(df, "a.xlsx", conditional_formats=[{"start_row": 2, "start_col": 1, "end_row": 3, "end_col": 1, "rule_type": "cell_value", "operator": "greater", "value": 5}])  # refused
corvane.write_sheet_arrow(df, "a.xlsx", conditional_formats=[{"start_row": 2, "start_col": 1, "end_row": 3, "end_col": 1, "rule_type": "cell_value", "operator": "between", "value": 5}])  # refused
corvane.write_sheet_arrow(df, "a.xlsx", data_validations=[{"start_row": 2, "start_col": 1, "end_row": 3, "end_col": 1, "type": "integer", "min": 0, "max": 9}])  # refused
corvane.write_sheet_arrow(df, "a.xlsx", cell_styles=[{"row": 2, "col": 1, "fill": {"pattern": "striped"}}])  # refused
corvane.write_sheet_arrow(df, "a.xlsx", freeze_rows="1")  # refused
corvane.write_sheet_arrow(df, "a.xlsx", autofilter=True)  # refused
corvane.write_sheet_arrow(df, 42)  # refused
corvane.write_sheets_arrow([{"data": df}], "a.xlsx", 1)  # refused
text: str = corvane.write_sheet_arrow_to_bytes(df)  # refused
corvane.write_sheets([{"columns": {"a": (1, 2)}}], "a.xlsx", 1)  # refused
