"""Colours as callers write them: "RRGGBB" and "#RRGGBB" are opaque, any
"AARRGGBB" is kept, either letter case, all stored as eight upper-case digits
(chart text keeps the six of RGB); any other text is refused before anything
is written, naming the option and the text, because readers refuse a file
holding it. The same rule for every colour option there is."""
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


# ---- every colour option, end to end ----------------------------------------------

RANGE = {"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0}
CHART = {"chart_type": "column", "data_range": (1, 0, 2, 0), "from_col": 2, "from_row": 1, "to_col": 6, "to_row": 10}


def _style(where: str, color: str) -> dict:
    """A style description holding `color` at `where` ("font", "fill fg_color", "border top", ...)."""
    if where == "font":
        return {"font": {"color": color}}
    if where.startswith("fill"):
        return {"fill": {"pattern": "solid", where.split()[1]: color}}
    return {"border": {where.split()[1]: {"style": "thin", "color": color}}}


STYLE_PLACES = ["font", "fill fg_color", "fill bg_color", "border left", "border right", "border top", "border bottom"]

# option as messages name it -> (keyword arguments carrying the colour, the part it lands in, ARGB or RGB)
COLOR_OPTIONS = {
    "tab_color": (lambda c: {"tab_color": c}, "xl/worksheets/sheet1.xml", "argb"),
    **{
        f"cell_styles {where}{' color' if where.startswith(('font', 'border')) else ''}":
            (lambda c, where=where: {"cell_styles": [{"row": 2, "col": 0, **_style(where, c)}]}, "xl/styles.xml", "argb")
        for where in STYLE_PLACES
    },
    **{
        f"conditional_formats style {where}{' color' if where.startswith(('font', 'border')) else ''}":
            (lambda c, where=where: {"conditional_formats": [{**RANGE, "rule_type": "cell_value", "operator": "greater_than",
                                                              "value": "1", "style": _style(where, c)}]}, "xl/styles.xml", "argb")
        for where in STYLE_PLACES
    },
    "conditional_formats color": (lambda c: {"conditional_formats": [{**RANGE, "rule_type": "data_bar", "color": c}]},
                                  "xl/worksheets/sheet1.xml", "argb"),
    **{
        f"conditional_formats {key}": (
            lambda c, key=key: {"conditional_formats": [{**RANGE, "rule_type": "color_scale", "min_color": "000000",
                                                         "max_color": "000000", key: c}]},
            "xl/worksheets/sheet1.xml", "argb")
        for key in ("min_color", "mid_color", "max_color")
    },
    **{
        f"charts {key}": (lambda c, key=key: {"charts": [{**CHART, "title": "t", "x_axis_title": "x", key: c}]},
                          "xl/charts/chart1.xml", "rgb")
        for key in ("title_color", "axis_title_color")
    },
}

COLOR_TABLE = pa.table({"n": [1, 2]})


@pytest.mark.parametrize("option", COLOR_OPTIONS)
@pytest.mark.parametrize("given,stored", [("#1a2b3c", "FF1A2B3C"), ("1A2b3C", "FF1A2B3C"), ("801a2B3c", "801A2B3C")])
def test_every_colour_option_stores_argb(option, given, stored):
    options, part, form = COLOR_OPTIONS[option]
    text = open_workbook(corvane.write_sheet_arrow_to_bytes(COLOR_TABLE, **options(given))).text(part)
    assert (f'rgb="{stored}"' if form == "argb" else f'val="{stored[2:]}"') in text


@pytest.mark.parametrize("option", COLOR_OPTIONS)
@pytest.mark.parametrize("given", ["red", "#12345", "FF 0000", "ＦＦ0000"])
def test_every_colour_option_refuses_what_is_no_colour(option, given, tmp_path):
    options, _, _ = COLOR_OPTIONS[option]
    path = tmp_path / "keep.xlsx"
    path.write_bytes(b"earlier contents")
    with pytest.raises(OSError, match="^" + re.escape(f"Validation error: {option} '{given}' is not a colour")):
        corvane.write_sheet_arrow(COLOR_TABLE, str(path), **options(given))
    assert path.read_bytes() == b"earlier contents"
