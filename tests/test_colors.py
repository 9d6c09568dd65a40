"""Colours as callers write them: "RRGGBB" and "#RRGGBB" are opaque, any
"AARRGGBB" is kept, either letter case, all stored as eight upper-case digits;
any other text is refused before anything is written, naming the option and
the text, because readers refuse a file holding it."""
from __future__ import annotations

import re

import pyarrow as pa
import pytest

import corvane
from workbook_check import open_workbook

TABLE = pa.table({"a": [1, 2]})

ACCEPTED = {
    "FF0000": "FFFF0000",
    "#ff0000": "FFFF0000",
    "80ff00aB": "80FF00AB",
    "#00000000": "00000000",
    "0a0B0c": "FF0A0B0C",
}
REFUSED = ["red", "", "#", "FFF", "#FFF", "FF00001", "FF0000000", "GG0000", "FF 000", " FF0000", "0xFF0000", "##FF0000", "ＦＦ0000"]


@pytest.mark.parametrize("given,stored", ACCEPTED.items(), ids=ACCEPTED.keys())
def test_tab_color_is_stored_as_argb(given, stored):
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(TABLE, tab_color=given))
    assert f'<sheetPr><tabColor rgb="{stored}"/></sheetPr>' in book.sheet_xml()
    assert book.openpyxl_book.active.sheet_properties.tabColor.rgb == stored


@pytest.mark.parametrize("given", REFUSED)
def test_tab_color_that_is_no_colour_is_refused(given, tmp_path):
    path = tmp_path / "keep.xlsx"
    path.write_bytes(b"earlier contents")
    message = f"Validation error: tab_color '{given}' is not a colour"
    with pytest.raises(OSError, match="^" + re.escape(message)):
        corvane.write_sheet_arrow(TABLE, str(path), tab_color=given)
    assert path.read_bytes() == b"earlier contents"
    with pytest.raises(OSError, match="^" + re.escape(message)):
        corvane.write_sheet_arrow_to_bytes(TABLE, tab_color=given)
