"""Calls a type checker must accept as they are, values built before the call included.

Not a test module: tests/test_wheel.py runs mypy and pyright over it.
"""
import pathlib

import polars as pl

import corvane

df = pl.DataFrame({"city": ["Oslo", "Kyoto"], "amount": [12.5, 99.0]})
heights = {1: 20.0, 2: 30}
widths: dict[str, float | str] = {"city": 15.0, "amount": "120px"}  # mypy joins mixed values to object
formats = {"amount": "currency"}
merges = [(4, 0, 4, 1)]
hidden = [3]
links = [(2, 0, "https://example.com", None)]
formulas = [(4, 1, "=SUM(B2:B3)", None)]
corvane.write_sheet_arrow(df, pathlib.Path("a.xlsx"), row_heights=heights, column_widths=widths,
                          column_formats=formats, merge_cells=merges, hidden_rows=hidden, hyperlinks=links,
                          formulas=formulas, zoom_scale=None, tab_color="#FF0000", default_row_height=18)
data: bytes = corvane.write_sheet_arrow_to_bytes(df.to_arrow(), "Data", True, 1, 0)
corvane.write_sheets_arrow([{"data": df, "name": "A"}, {"data": df, "name": "B", "freeze_rows": 1}], b"b.xlsx", 2)
corvane.write_sheets_arrow_to_bytes([{"data": df}], num_threads=1)
corvane.write_sheet_arrow(df, "e.xlsx", conditional_formats=[
    {"start_row": 2, "start_col": 1, "end_row": 3, "end_col": 1, "rule_type": "cell_value", "operator": "between",
     "value": 10, "value2": "$B$1"},
    {"start_row": 2, "start_col": 1, "end_row": 3, "end_col": 1, "rule_type": "cell_value", "operator": "less_than",
     "value": 2.5}])
corvane.write_sheet({"n": [1, "x", None, 2.5]}, "c.xlsx", charts=None)
corvane.write_sheets([{"columns": {"n": [1]}}, {"name": "B", "columns": {"m": ["x"]}}], "d.xlsx", num_threads=0)
