"""What a sheet can hold: rows 1 to 1,048,576, columns A to XFD, and 32,767
characters in a cell. A sheet that would cross a limit is refused before
anything is written, with a message that says which limit and where; right
at the limit everything is written and reads back."""
from __future__ import annotations

import re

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
