"""What a sheet can hold: rows 1 to 1,048,576, columns A to XFD, and 32,767
characters in a cell. A sheet that would cross a limit is refused before
anything is written, with a message that says which limit and where; right
at the limit everything is written and reads back."""
from __future__ import annotations

import io
import re

import PIL.Image
import numpy as np
import pyarrow as pa
import pytest

import corvane
from workbook_check import open_workbook

LAST_ROW = 1_048_576
LAST_COLUMN = 16_384


def refused(data, path, message: str, **options):
    """The call fails with a Validation error matching `message` and the file
    that was there before is left as it was."""
    path.write_bytes(b"earlier contents")
    with pytest.raises(OSError, match="^Validation error: " + message):
        corvane.write_sheet_arrow(data, str(path), **options)
    assert path.read_bytes() == b"earlier contents"


def one_column(rows: int) -> pa.RecordBatch:
    return pa.record_batch({"n": pa.array(np.arange(rows) % 100, pa.int8())})


# (rows of data, options, the last row the sheet reaches)
ROW_CASES = {
    "header_at_the_end": (1, {"data_start_row": LAST_ROW - 1}, LAST_ROW),
    "no_header": (2, {"data_start_row": LAST_ROW - 1, "write_header_row": False}, LAST_ROW),
    "header_only": (0, {"data_start_row": LAST_ROW}, LAST_ROW),
    "rows_above_the_header": (0, {"data_start_row": LAST_ROW + 1, "write_header_row": False, "header_content": [(LAST_ROW, 0, "last")]}, LAST_ROW),
}


@pytest.mark.parametrize("rows,options,last", ROW_CASES.values(), ids=ROW_CASES.keys())
def test_the_last_row_is_written_and_one_more_is_refused(rows, options, last, tmp_path):
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(one_column(rows), **options))
    assert max(int(r) for r in re.findall(r'<row r="(\d+)"', book.sheet_xml())) == last
    ws = book.openpyxl_book.active
    assert ws.cell(last, 1).value is not None

    # One row more, through whichever option placed the last one.
    if rows:
        more = (one_column(rows + 1), options)
    elif "header_content" in options:
        more = (one_column(0), {**options, "data_start_row": LAST_ROW + 2, "header_content": [(LAST_ROW + 1, 0, "past")]})
    else:
        more = (one_column(0), {**options, "data_start_row": LAST_ROW + 1})
    refused(more[0], tmp_path / "keep.xlsx", rf"Sheet 'Sheet1' would end at row {LAST_ROW + 1}, past the last row {LAST_ROW}; split the data", **more[1])


def test_a_table_of_more_rows_than_a_sheet_holds_is_refused(tmp_path):
    # The header row takes the first row, so the last data row lands one past the grid.
    refused(one_column(LAST_ROW), tmp_path / "keep.xlsx", rf"Sheet 'Data' would end at row {LAST_ROW + 1}, past the last row", sheet_name="Data")
    assert not (tmp_path / "other.xlsx").exists()
    with pytest.raises(OSError, match=r"would end at row 18446744073709551616,"):
        corvane.write_sheet_arrow(one_column(1), str(tmp_path / "other.xlsx"), data_start_row=2**64 - 1)
    assert not (tmp_path / "other.xlsx").exists()


def test_the_last_column_is_written_and_one_more_is_refused(tmp_path):
    names = [f"c{i}" for i in range(LAST_COLUMN)]
    table = pa.table([pa.array([i % 7], pa.int8()) for i in range(LAST_COLUMN)], names=names)
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(table))
    ws = book.openpyxl_book.active
    assert ws["XFD1"].value == names[-1] and ws["XFD2"].value == (LAST_COLUMN - 1) % 7
    wider = table.append_column("one more", pa.array([0], pa.int8()))
    refused(wider, tmp_path / "keep.xlsx", rf"Sheet 'Sheet1' has {LAST_COLUMN + 1} columns, past the last column XFD \({LAST_COLUMN} columns\)$")
    # Even without a header row and without rows: the sheet's columns are past the grid.
    refused(wider.to_batches()[0].slice(0, 0), tmp_path / "keep.xlsx", "Sheet 'Sheet1' has 16385 columns", write_header_row=False)


# ---- text in a cell -----------------------------------------------------------


# (text, fits): counted as spreadsheet programs count, in UTF-16 units.
TEXT_CASES = {
    "ascii_at_the_limit": ("x" * 32767, True),
    "ascii_past_the_limit": ("x" * 32768, False),
    "two_byte_characters_at_the_limit": ("é" * 32767, True),  # 65,534 bytes
    "astral_characters_count_two": ("\U0001F600" * 16383 + "x", True),
    "astral_past_the_limit": ("\U0001F600" * 16384, False),  # 16,384 characters, 32,768 units
    "escapes_count_once": ("\x01" * 32767, True),  # each written as _x0001_
}


@pytest.mark.parametrize("text,fits", TEXT_CASES.values(), ids=TEXT_CASES.keys())
@pytest.mark.parametrize("encode", [False, True], ids=["plain", "dictionary"])
def test_cell_text_limit(text, fits, encode, tmp_path):
    column = pa.array(["short", text], pa.large_string())
    table = pa.table({"a": [1, 2], "note": column.dictionary_encode() if encode else column})
    if fits:
        book = open_workbook(corvane.write_sheet_arrow_to_bytes(table))
        assert book.calamine_rows()[2][1] == text
        return
    units = len(text.encode("utf-16-le")) // 2
    refused(table, tmp_path / "keep.xlsx", re.escape(f"Cell B3 (column 'note') holds a text of {units} characters; a cell holds at most 32767"))
    # A row with a hyperlink is written cell by cell, through the other path.
    refused(table, tmp_path / "keep.xlsx", "Cell B3 ", hyperlinks=[(3, 0, "https://example.com/", None)])


def test_long_header_texts_are_refused(tmp_path):
    long = "h" * 32768
    refused(pa.table({"a": [1], long: [2]}), tmp_path / "keep.xlsx", "The name of column B holds a text of 32768 characters")
    # Not written, so not refused.
    corvane.write_sheet_arrow_to_bytes(pa.table({"a": [1], long: [2]}), write_header_row=False)
    refused(pa.table({"a": [1]}), tmp_path / "keep.xlsx", "header_content for cell A1 holds a text of 32768 characters",
            data_start_row=2, header_content=[(1, 0, long)])


# ---- every position the options name ----------------------------------------------


def anchored(**corners):
    return {"from_col": 0, "from_row": 0, "to_col": 2, "to_row": 5, **corners}


def a_chart(**keys):
    return {"chart_type": "column", "data_range": (0, 0, 2, 1), **anchored(**keys)}


def a_picture(**keys):
    buf = io.BytesIO()
    PIL.Image.new("RGB", (2, 2), (10, 200, 10)).save(buf, "PNG")
    return {"data": buf.getvalue(), "extension": "png", **anchored(**keys)}


def ranged(**corners):
    return {"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 1, **corners}


def validation(**corners):
    return {**ranged(**corners), "type": "whole_number", "min": 0, "max": 9}


def top_rule(**corners):
    return {**ranged(**corners), "rule_type": "top10", "rank": 1}


PAST = f"is past the last row {LAST_ROW}"
PAST_ZERO = f"is past the last row {LAST_ROW - 1}, counted from 0"
PAST_XFD = f"is past the last column XFD ({LAST_COLUMN - 1})"

# (options, the refusal after "Sheet 'Sheet1': ") for a position one past the
# grid, and beside it the same option right at the grid's edge, written.
POSITIONS = {
    "merge_row": (dict(merge_cells=[(1, 0, 1, 1), (2**64 - 1, 0, 2**64 - 1, 0)]), f"merge_cells item 2: row 18446744073709551615 {PAST}",
                  dict(merge_cells=[(LAST_ROW - 1, 0, LAST_ROW, 0)])),
    "merge_column": (dict(merge_cells=[(1, 0, 1, LAST_COLUMN)]), f"merge_cells item 1: column 16384 {PAST_XFD}",
                     dict(merge_cells=[(1, LAST_COLUMN - 2, 1, LAST_COLUMN - 1)])),
    "merge_row_0": (dict(merge_cells=[(0, 0, 1, 0)]), "merge_cells item 1: row 0 is before the first row 1", None),
    "validation_row": (dict(data_validations=[validation(end_row=LAST_ROW + 1)]), f"data_validations item 1: row {LAST_ROW + 1} {PAST}",
                       dict(data_validations=[validation(end_row=LAST_ROW)])),
    "validation_column": (dict(data_validations=[validation(), validation(start_col=LAST_COLUMN)]),
                          f"data_validations item 2: column 16384 {PAST_XFD}", dict(data_validations=[validation(end_col=LAST_COLUMN - 1)])),
    "conditional_row": (dict(conditional_formats=[top_rule(end_row=2**63)]), f"conditional_formats item 1: row {2**63} {PAST}",
                        dict(conditional_formats=[top_rule(end_row=LAST_ROW)])),
    "conditional_column": (dict(conditional_formats=[top_rule(end_col=LAST_COLUMN)]), f"conditional_formats item 1: column 16384 {PAST_XFD}",
                           dict(conditional_formats=[top_rule(end_col=LAST_COLUMN - 1)])),
    "table_row": (dict(tables=[{"name": "Far", "start_row": LAST_ROW + 1, "start_col": 0}]),
                  f"tables item 1 ('Far'): row {LAST_ROW + 1} {PAST}", dict(tables=[{"name": "Low", "start_row": 1, "start_col": 0, "end_row": LAST_ROW}])),
    "freeze_rows": (dict(freeze_rows=2**63 - 1), f"freeze_rows (the first row below the pane): row {2**63} {PAST}",
                    dict(freeze_rows=LAST_ROW - 1)),
    "freeze_cols": (dict(freeze_cols=LAST_COLUMN), f"freeze_cols (the first column right of the pane): column 16384 {PAST_XFD}",
                    dict(freeze_cols=LAST_COLUMN - 1)),
    "chart_anchor": (dict(charts=[a_chart(to_row=LAST_ROW)]), f"charts item 1 (anchor): row {LAST_ROW} {PAST_ZERO}",
                     dict(charts=[a_chart(to_row=LAST_ROW - 1, to_col=LAST_COLUMN - 1)])),
    "picture_anchor": (dict(images=[a_picture(), a_picture(from_col=LAST_COLUMN)]), f"images item 2 (anchor): column 16384 {PAST_XFD}",
                       dict(images=[a_picture(from_row=LAST_ROW - 2, to_row=LAST_ROW - 1, to_col=LAST_COLUMN - 1)])),
    "hidden_rows": (dict(hidden_rows=[3, LAST_ROW + 1, 2**64 - 1]), f"hidden_rows: row {LAST_ROW + 1} {PAST}",
                    dict(hidden_rows=[3, LAST_ROW])),
    "hidden_rows_0": (dict(hidden_rows=[0, 3]), "hidden_rows: row 0 is before the first row 1", None),
    "hidden_columns": (dict(hidden_columns=[0, 2**64 - 1]), f"hidden_columns: column 18446744073709551615 {PAST_XFD}",
                       dict(hidden_columns=[0, LAST_COLUMN - 1])),
    "row_heights": (dict(row_heights={2: 20, LAST_ROW + 1: 20}), f"row_heights: row {LAST_ROW + 1} {PAST}",
                    dict(row_heights={2: 20, LAST_ROW: 20})),
}


@pytest.mark.parametrize("past,message,edge", POSITIONS.values(), ids=POSITIONS.keys())
def test_every_position_lies_in_the_grid(past, message, edge, tmp_path):
    table = pa.table({"a": [1, 2], "b": [3, 4]})
    refused(table, tmp_path / "keep.xlsx", re.escape(f"Sheet 'Sheet1': {message}") + "$", **past)
    if edge is not None:
        book = open_workbook(corvane.write_sheet_arrow_to_bytes(table, **edge))
        assert book.calamine_rows()[:3] == [["a", "b"], [1, 3], [2, 4]]


def test_positions_are_checked_on_every_sheet_before_anything_is_written(tmp_path):
    table = pa.table({"a": [1]})
    path = tmp_path / "never.xlsx"
    sheets = [{"data": table, "name": "first"}, {"data": table, "name": "second", "merge_cells": [(1, 0, 1, LAST_COLUMN)]}]
    with pytest.raises(OSError, match=re.escape(f"Validation error: Sheet 'second': merge_cells item 1: column 16384 {PAST_XFD}")):
        corvane.write_sheets_arrow(sheets, str(path), 2)
    assert not path.exists()
    # Legacy sheets take charts, checked the same way.
    with pytest.raises(OSError, match=re.escape(f"Validation error: Sheet 'Sheet1': charts item 1 (anchor): column 16384 {PAST_XFD}")):
        corvane.write_sheet({"a": [1, 2], "b": [3, 4]}, str(path), charts=[a_chart(to_col=LAST_COLUMN)])
    assert not path.exists()


# ---- format codes and formulas ------------------------------------------------------

# 255 characters of format code and 8192 of formula are the most the file
# format takes; counted in UTF-16 units, as spreadsheet programs count.
LONGEST_CODE = '0.00" ' + "x" * 248 + '"'
LONGEST_FORMULA = "11" + "+1" * 4095
TEXT_LIMITS = {
    "column_format": (dict(column_formats={"b": LONGEST_CODE + "0"}), "column_formats 'b': format code of 256 characters is longer than 255",
                      dict(column_formats={"b": LONGEST_CODE})),
    "cell_style_format": (dict(cell_styles=[{"row": 2, "col": 0, "number_format": "0.0"}, {"row": 3, "col": 0, "number_format": "😀" * 128}]),
                          "cell_styles item 2: format code of 256 characters is longer than 255",
                          dict(cell_styles=[{"row": 3, "col": 0, "number_format": LONGEST_CODE}])),
    "formula": (dict(formulas=[(2, 0, "1+1", None), (3, 2, "1" + LONGEST_FORMULA, None)]),
                "formulas item 2: formula of 8193 characters is longer than 8192", dict(formulas=[(3, 2, LONGEST_FORMULA, None)])),
}


@pytest.mark.parametrize("past,message,edge", TEXT_LIMITS.values(), ids=TEXT_LIMITS.keys())
def test_format_codes_and_formulas_past_their_limits_are_refused(past, message, edge, tmp_path):
    table = pa.table({"a": [1, 2], "b": [3.5, 4.5]})
    refused(table, tmp_path / "keep.xlsx", re.escape(f"Sheet 'Sheet1': {message}") + "$", **past)
    ws = open_workbook(corvane.write_sheet_arrow_to_bytes(table, **edge)).openpyxl_book.active
    assert LONGEST_CODE in (ws["B2"].number_format, ws["A3"].number_format) or ws["C3"].value == "=" + LONGEST_FORMULA
