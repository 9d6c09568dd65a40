"""Charts: conversion of the chart dicts and the text of the chart parts."""
import io
import math
import pathlib
import re
import zipfile

import numpy as np
import pyarrow as pa
import pytest
from lxml import etree

import corvane
from warnings_check import warns_exactly
from workbook_check import assert_matches_arrow, open_workbook

EXPECTED = pathlib.Path(__file__).parent / "expected_charts"

C = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"


@pytest.fixture(scope="module")
def sales():
    return pa.table({
        "month": ["Jan", "Feb", "Mar", "Apr", "May"],
        "north": pa.array([10, 20, 15, 30, 25], pa.int64()),
        "south": [5.5, 15.0, 25.25, 10.0, 20.0],
        "west": pa.array([8, 9, 12, 14, 11], pa.int32()),
    })


DROP = object()  # a key left out of the dict


def chart(chart_type="column", **keys):
    base = dict(chart_type=chart_type, data_range=(1, 0, 5, 3), from_col=5, from_row=1, to_col=12, to_row=16)
    return {k: v for k, v in dict(base, **keys).items() if v is not DROP}


def chart_parts(table, charts, **options):
    """The chart parts of a one-sheet workbook, in chart order, each parsed
    strictly before its text is looked at."""
    raw = corvane.write_sheet_arrow_to_bytes(table, charts=charts, **options)
    zf = zipfile.ZipFile(io.BytesIO(raw))
    names = sorted((n for n in zf.namelist() if n.startswith("xl/charts/")),
                   key=lambda n: int(re.search(r"\d+", n).group()))
    texts = [zf.read(n).decode() for n in names]
    for text in texts:
        etree.fromstring(text.encode(), etree.XMLParser(resolve_entities=False, no_network=True))
    return texts


def one_chart(table, **keys):
    (text,) = chart_parts(table, [chart(**keys)])
    return text


def refs(text, element):
    """The formulas of every `c:{element}` in series order."""
    return re.findall(rf"<c:{element}>\n<c:(?:str|num)Ref>\n<c:f>([^<]*)</c:f>", text)


# -- conversion ----------------------------------------------------------------

DEFAULTS = {
    "<c:title>": False, "<c:legend>": True, "<c:grouping val=\"clustered\"/>": True,
    "<c:showVal val=\"1\"/>": False, "mc:AlternateContent": False, "<c:min ": False,
    "<c:max ": False, "<a:srgbClr val=\"C00000\"/>": False,
}


def test_minimal_dict_gives_the_defaults(sales):
    text = one_chart(sales)
    for fragment, present in DEFAULTS.items():
        assert (fragment in text) == present, fragment
    assert re.search(r'<c:legend>.*?<a:defRPr sz="900" b="0" i="0"', text, re.S)
    # Each series refers to its header cell and caches that cell's text.
    assert re.findall(r"<c:v>([^<]*)</c:v>", text) == ["month", "north", "south", "west"]


def IGNORED(key, reason):
    return f"charts[0]: key '{key}' ignored: {reason}"


# One dict key (or override) per case and what the chart part must then hold
# or lack. A rejected value of a lenient key leaves the default.
@pytest.mark.parametrize("keys, present, absent, warned", [
    (dict(data_range=DROP, start_row=1, start_col=0, end_row=5, end_col=3), ["'Sheet1'!$D$2:$D$6"], [], []),
    (dict(data_range=(2, 1, 3, 2), start_row=1, start_col=0, end_row=5, end_col=3),
     ["'Sheet1'!$B$3:$B$4", "'Sheet1'!$C$3:$C$4"], ["$A$", "$D$"],
     [f"charts[0]: key '{k}' ignored: data_range gives the range" for k in ("start_row", "start_col", "end_row", "end_col")]),
    (dict(title=None), [], ["<c:title>"], []),
    (dict(title=5), [], ["<c:title>"], [IGNORED('title', '5 is not a str')]),
    (dict(category_col=-1), ["<c:idx val=\"3\"/>"], [], [IGNORED('category_col', '-1 is not a non-negative int')]),
    (dict(category_col=np.int64(0)), ["<c:idx val=\"2\"/>"], ["<c:idx val=\"3\"/>"], []),
    (dict(chart_style=-1), [], ["mc:AlternateContent"], [IGNORED('chart_style', '-1 is not an int from 0 to 4294967295')]),
    (dict(chart_style=2**32), [], ["mc:AlternateContent"], [IGNORED('chart_style', '4294967296 is not an int from 0 to 4294967295')]),
    (dict(chart_style=2), ["<c14:style val=\"102\"/>", "<c:style val=\"2\"/>"], [], []),
    (dict(chart_style=146), ["<c14:style val=\"146\"/>", "<c:style val=\"46\"/>"], [], []),
    (dict(axis_min=0), ["<c:min val=\"0\"/>"], ["<c:max "], []),
    (dict(axis_min="1"), [], ["<c:min "], [IGNORED('axis_min', "'1' is not a number")]),
    (dict(show_data_labels=1), ["<c:showVal val=\"0\"/>"], ["<c:showVal val=\"1\"/>"], [IGNORED('show_data_labels', '1 is not a bool')]),
    (dict(show_data_labels=np.bool_(True)), ["<c:showVal val=\"1\"/>"], [], []),
    (dict(series_names=["A", 3]), ["<c:v>month</c:v>"], ["<c:v>A</c:v>"], [IGNORED('series_names', 'a list of 2 items is not a list of str')]),
    (dict(series_names="AB"), ["<c:v>month</c:v>"], ["<c:v>A</c:v>"], [IGNORED('series_names', "'AB' is not a list of str")]),
    (dict(series_names=("A", "B")), ["<c:v>A</c:v>", "<c:v>B</c:v>"], [], []),
    (dict(title_font_size=2000, title="t"), [], ["sz=\"1400\""], []),
    (dict(legend_font_size=1200, legend_bold=True), ["<a:defRPr sz=\"1200\" b=\"1\" i=\"0\""], [], []),
    (dict(percent_stacked=True, stacked=True), ["percentStacked", "formatCode=\"0%\""], ["val=\"stacked\""], []),
    (dict(stacked=np.bool_(True)), ["val=\"stacked\""], [], []),
    (dict(show_legend=False, legend_bold=True, legend_font_size=2000), [], ["<c:legend>", "2000"], []),
    (dict(unknown_key=object()), ["<c:barChart>"], [], ["charts[0]: key 'unknown_key' ignored: not a chart key"]),
])
def test_key_values(sales, keys, present, absent, warned):
    with warns_exactly(*warned):
        text = one_chart(sales, **keys)
    for fragment in present:
        assert fragment in text, fragment
    for fragment in absent:
        assert fragment not in text, fragment


# Styles are numbered 1 to 48 and, for newer readers, 101 to 148; any other
# number names no style and is left out rather than making a chart readers refuse.
@pytest.mark.parametrize("style, written", [
    (1, (101, 1)), (48, (148, 48)), (101, (101, 1)), (148, (148, 48)),
    (0, None), (49, None), (100, None), (149, None), (4294967295, None),
])
def test_chart_style_numbers(sales, style, written):
    text = one_chart(sales, chart_style=style)
    found = re.findall(r'<c14:style val="(\d+)"/></mc:Choice><mc:Fallback><c:style val="(\d+)"/>', text)
    assert found == ([tuple(map(str, written))] if written else [])
    assert ("AlternateContent" in text) == bool(written)


TYPES = "not one of column, bar, line, pie, scatter or area"
RANGE = "not a tuple of 4 non-negative ints"


# Values that reject the whole chart: the workbook is written without it, and
# says why.
@pytest.mark.parametrize("keys, reason", [
    (dict(chart_type="Bar"), f"chart_type is 'Bar', {TYPES}; did you mean 'bar'?"),
    (dict(chart_type="columns"), f"chart_type is 'columns', {TYPES}; did you mean 'column'?"),
    (dict(chart_type="donut"), f"chart_type is 'donut', {TYPES}"),
    (dict(chart_type=3), "chart_type is 3, not a str"), (dict(chart_type=None), "chart_type is None, not a str"),
    (dict(data_range=[1, 0, 5, 3]), f"data_range is a list of 4 items, {RANGE}"),
    (dict(data_range=(1, 0, 5)), f"data_range is a tuple of 3 items, {RANGE}"),
    (dict(data_range=(1, 0, 5, 3, 1)), f"data_range is a tuple of 5 items, {RANGE}"),
    (dict(data_range=(1, -1, 5, 3)), f"data_range is a tuple of 4 items, {RANGE}"),
    (dict(data_range=(1, "0", 5, 3)), f"data_range is a tuple of 4 items, {RANGE}"),
    (dict(data_range=(1, 0.0, 5, 3)), f"data_range is a tuple of 4 items, {RANGE}"),
    (dict(from_col=-1), "from_col is -1, not a non-negative int"),
    (dict(to_row=2**64), "to_row is 18446744073709551616, not a non-negative int"),
    (dict(from_row="1"), "from_row is '1', not a non-negative int"),
    (dict(show_legend=None), "show_legend is None, not a bool"), (dict(stacked=1), "stacked is 1, not a bool"),
    (dict(percent_stacked="yes"), "percent_stacked is 'yes', not a bool"),
    (dict(title_bold=0), "title_bold is 0, not a bool"), (dict(axis_title_bold=None), "axis_title_bold is None, not a bool"),
    (dict(legend_bold=1.0), "legend_bold is 1.0, not a bool"),
])
def test_rejected_chart_is_left_out(sales, keys, reason):
    with warns_exactly(f"charts[1] left out: {reason}"):
        texts = chart_parts(sales, [chart("line"), chart(**keys), chart("area")])
    assert len(texts) == 2 and "<c:lineChart>" in texts[0] and "<c:areaChart>" in texts[1]


def test_separate_range_keys_are_not_read_beside_data_range(sales):
    # start_row would reject the chart if it were read.
    with warns_exactly("charts[0]: key 'start_row' ignored: data_range gives the range"):
        assert len(chart_parts(sales, [chart(start_row=-1)])) == 1


@pytest.mark.parametrize("missing", [
    "chart_type", "from_col", "from_row", "to_col", "to_row",
])
def test_missing_required_key_raises_before_anything_is_written(sales, tmp_path, missing):
    target = tmp_path / "out.xlsx"
    keys = chart(**{missing: DROP})
    with pytest.raises(KeyError, match=f"^'{missing}'$"):
        corvane.write_sheet_arrow(sales, str(target), charts=[chart(), keys])
    assert not target.exists()


@pytest.mark.parametrize("missing", ["start_row", "start_col", "end_row", "end_col"])
def test_missing_range_key_without_data_range_raises(sales, missing):
    keys = chart(data_range=DROP, **dict(dict(start_row=1, start_col=0, end_row=5, end_col=3), **{missing: DROP}))
    with pytest.raises(KeyError, match=f"^'{missing}'$"):
        corvane.write_sheet_arrow_to_bytes(sales, charts=[keys])


def test_a_key_that_rejects_the_chart_stops_reading(sales):
    # The chart type is refused first, so the missing anchor and the bad
    # colour are never looked at.
    keys = dict(chart_type="donut", data_range=(1, 0, 5, 3), title_color="red")
    with warns_exactly(f"charts[0] left out: chart_type is 'donut', {TYPES}"):
        assert chart_parts(sales, [keys]) == []
    # A strict flag before the colour rejects the chart too.
    with warns_exactly("charts[0] left out: show_legend is None, not a bool"):
        assert chart_parts(sales, [chart(show_legend=None, title="t", title_color="red")]) == []


# Sizes are in hundredths of a point; a size in points (12) gives a file one
# reader refuses whole and another shows with invisible text, so sizes
# outside the format's range are refused, saying the unit.
@pytest.mark.parametrize("key", ["title_font_size", "axis_title_font_size", "legend_font_size"])
@pytest.mark.parametrize("size, shown", [
    (12, "12 is outside 100 to 400000: chart font sizes are in hundredths of a point (12 pt is 1200)"),
    (99, "99 is outside 100 to 400000: chart font sizes are in hundredths of a point (99 pt is 9900)"),
    (0, "0 is outside 100 to 400000: chart font sizes are in hundredths of a point"),
    (-1, "-1 is outside 100 to 400000: chart font sizes are in hundredths of a point"),
    (400001, "400001 is outside 100 to 400000: chart font sizes are in hundredths of a point"),
    (2**64, "18446744073709551616 is outside 100 to 400000: chart font sizes are in hundredths of a point"),
    (np.int64(12), "12 is outside 100 to 400000: chart font sizes are in hundredths of a point (12 pt is 1200)"),
])
def test_font_size_outside_the_format_range_is_refused_with_its_unit(sales, tmp_path, key, size, shown):
    target = tmp_path / "out.xlsx"
    with pytest.raises(OSError, match="^" + re.escape(f"Validation error: charts[1]: {key} {shown}") + "$"):
        corvane.write_sheet_arrow(sales, str(target), charts=[chart(), chart(title="t", x_axis_title="x", **{key: size})])
    assert not target.exists()


def test_font_sizes_at_the_ends_of_the_range_are_written(sales):
    keys = dict(title="t", x_axis_title="x", title_font_size=100, axis_title_font_size=400000, legend_font_size=100)
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(sales, charts=[chart(**keys)]))
    text = book.text("xl/charts/chart1.xml")
    assert 'sz="100"' in text and 'sz="400000"' in text
    assert len(book.openpyxl_book.active._charts) == 1


@pytest.mark.parametrize("given, written", [
    ("c00000", "C00000"), ("#C00000", "C00000"), ("80c00000", "C00000"), ("#00C00000", "C00000"),
])
def test_colours_are_written_as_six_rgb_digits(sales, given, written):
    text = one_chart(sales, title="t", title_color=given, x_axis_title="x", axis_title_color=given)
    assert text.count(f'<a:srgbClr val="{written}"/>') == 3  # title text, title properties, axis title


@pytest.mark.parametrize("key", ["title_color", "axis_title_color"])
@pytest.mark.parametrize("value", ["red", "#12345", "1234567", "GG0000", "#"])
def test_a_text_that_is_no_colour_is_refused(sales, key, value):
    with pytest.raises(OSError, match=f"^Validation error: charts {key} '{re.escape(value)}' is not a colour"):
        corvane.write_sheet_arrow_to_bytes(sales, charts=[chart(title="t", **{key: value})])


def test_a_colour_that_is_no_text_is_ignored(sales):
    with warns_exactly(f"charts[0]: key 'title_color' ignored: {0xC00000} is not a str"):
        text = one_chart(sales, title="t", title_color=0xC00000, y_axis_title="y", axis_title_color=None)
    assert "<a:srgbClr val=\"C00000\"" not in text
    assert text.count('<a:srgbClr val="000000"><a:lumMod val="65000"/>') >= 3


# -- chart parts ---------------------------------------------------------------

# One chart of each type, each with a different set of options, compared with
# the whole expected part. The sheet name needs quoting and escaping.
GOLDEN = {
    "column": dict(category_col=0, title="Revenue <2024> & more", title_bold=True, title_font_size=2000,
                   title_color="#c00000", x_axis_title="Month", y_axis_title="Amount", chart_style=146,
                   series_names=["North", "South"], axis_min=0, axis_max=100.5, show_data_labels=True,
                   legend_bold=True, legend_font_size=1000, axis_title_bold=True,
                   axis_title_font_size=1100, axis_title_color="00b050"),
    "bar": dict(stacked=True, show_legend=False, x_axis_title="Month", y_axis_title="Amount"),
    "line": dict(category_col=0, percent_stacked=True, y_axis_title="Share", series_names=["N", "S", "W"],
                 show_data_labels=True),
    "pie": dict(category_col=0, title="Share", show_data_labels=True, data_range=(1, 0, 5, 1)),
    "scatter": dict(data_range=(1, 1, 5, 3), axis_min=-5, axis_max=5, x_axis_title="North",
                    y_axis_title="Others", chart_style=2),
    "area": dict(category_col=2, data_range=(2, 0, 5, 3)),
}


@pytest.mark.parametrize("chart_type", list(GOLDEN))
def test_chart_part_text(sales, chart_type):
    (text,) = chart_parts(sales, [chart(chart_type, **GOLDEN[chart_type])], sheet_name="Q1 & Q2")
    assert text == (EXPECTED / f"{chart_type}.xml").read_text()


def test_series_columns_names_and_references(sales):
    text = one_chart(sales, category_col=0, series_names=["North"])
    assert refs(text, "cat") == ["'Sheet1'!$A$2:$A$6"] * 3
    assert refs(text, "val") == ["'Sheet1'!$B$2:$B$6", "'Sheet1'!$C$2:$C$6", "'Sheet1'!$D$2:$D$6"]
    # A given name is the series' own text; the others refer to their header cells.
    assert refs(text, "tx") == ["'Sheet1'!$C$1", "'Sheet1'!$D$1"]
    assert re.findall(r"<c:v>([^<]*)</c:v>", text) == ["North", "south", "west"]
    assert re.findall(r'<c:idx val="(\d+)"/>\n<c:order val="\1"/>', text) == ["0", "1", "2"]


def test_without_category_column_the_first_column_is_also_a_series(sales):
    text = one_chart(sales, chart_type="line")
    assert refs(text, "val")[0] == "'Sheet1'!$A$2:$A$6" == refs(text, "cat")[0]
    assert len(refs(text, "val")) == 4


def test_category_column_inside_the_range_is_skipped(sales):
    text = one_chart(sales, chart_type="area", category_col=2)
    assert refs(text, "val") == ["'Sheet1'!$A$2:$A$6", "'Sheet1'!$B$2:$B$6", "'Sheet1'!$D$2:$D$6"]
    assert refs(text, "cat") == ["'Sheet1'!$C$2:$C$6"] * 3


def series_names(text):
    """(referenced cell or None, text shown) of every series name, in series order."""
    found = re.findall(r"<c:tx>\n(?:<c:strRef>\n<c:f>'Sheet1'!([^<]*)</c:f>\n<c:strCache>\n<c:ptCount val=\"1\"/>\n"
                       r"<c:pt idx=\"0\">\n)?<c:v>([^<]*)</c:v>", text)
    return [(ref or None, shown) for ref, shown in found]


@pytest.mark.parametrize("chart_type", ["column", "line", "scatter", "pie"])
@pytest.mark.parametrize("options, data_range, names", [
    # The header row where the sheet puts it, under title rows, whatever row the data start on.
    ({}, (3, 0, 4, 2), [("$B$1", "north"), ("$C$1", "south")]),
    (dict(data_start_row=3, header_content=[(1, 1, "Title"), (2, 2, "note")]), (3, 0, 7, 2),
     [("$B$3", "north"), ("$C$3", "south")]),
    # A table's header row inserted above the data names the columns it
    # spans, the sheet's header row the others.
    (dict(tables=[{"name": "Low", "start_row": 4, "start_col": 2, "end_col": 2}]), (4, 0, 6, 2),
     [("$B$1", "north"), ("$C$4", "south")]),
    # Without a header row no cell names a column: the names readers give an unnamed series.
    (dict(write_header_row=False), (0, 0, 4, 2), [(None, "Series1"), (None, "Series2")]),
])
def test_unnamed_series_refer_to_the_names_above_their_data(sales, chart_type, options, data_range, names):
    raw = corvane.write_sheet_arrow_to_bytes(sales, charts=[chart(chart_type, data_range=data_range, category_col=0)],
                                             **options)
    wb = open_workbook(raw)
    text = wb.text("xl/charts/chart1.xml")
    want = names[:1] if chart_type == "pie" else names
    assert series_names(text) == want
    # The cache holds what the cell holds.
    ws = wb.openpyxl_book.worksheets[0]
    for ref, shown in want:
        if ref:
            assert ws[ref.replace("$", "")].value == shown


def test_colours_and_unique_ids_cycle_over_the_series(sales):
    wide = pa.table({f"c{i}": [1, 2] for i in range(14)})
    text = one_chart(wide, data_range=(1, 0, 2, 13), category_col=13)
    fills = re.findall(r'<a:solidFill><a:srgbClr val="(\w{6})">(.*?)</a:srgbClr></a:solidFill>\n<a:ln><a:noFill/>', text)
    accents = ["4472C4", "ED7D31", "A5A5A5", "FFC000", "5B9BD5", "70AD47"]
    shades = ['<a:tint val="65000"/>', "", '<a:shade val="65000"/>']
    assert fills == [(accents[i % 6], shades[i % 3]) for i in range(13)]
    ids = re.findall(r'<c16:uniqueId val="\{(\d{8})-6E8F-43DD-B1F6-30AC1D0140EF\}"/>', text)
    assert ids == [f"{i:08d}" for i in range(13)]


@pytest.mark.parametrize("chart_type, stacked, inside, after", [
    ("column", False, 0, 1), ("column", True, 4, 0), ("bar", True, 4, 0),
    ("line", False, 0, 1), ("line", True, 4, 0), ("area", True, 0, 1), ("area", False, 0, 1),
    ("scatter", False, 0, 1), ("scatter", True, 0, 1),
])
def test_where_data_labels_stand(sales, chart_type, stacked, inside, after):
    text = one_chart(sales, chart_type=chart_type, percent_stacked=stacked)
    series = re.findall(r"<c:ser>.*?</c:ser>", text, re.S)
    assert sum(s.count("<c:dLbls>") for s in series) == inside
    assert text.count("<c:dLbls>") == inside + after
    overlap = '<c:overlap val="100"/>' in text
    assert overlap == (stacked and chart_type in ("column", "bar"))


@pytest.mark.parametrize("keys, categories, values", [
    (dict(), "A", "B"),
    (dict(category_col=0), "A", "B"),
    (dict(category_col=4), "E", "A"),
    (dict(category_col=1, data_range=(1, 1, 5, 3)), "B", "C"),
])
def test_pie_takes_one_value_column(sales, keys, categories, values):
    text = one_chart(sales, chart_type="pie", **keys)
    assert text.count("<c:ser>") == 1
    assert refs(text, "cat") == [f"'Sheet1'!${categories}$2:${categories}$6"]
    assert refs(text, "val") == [f"'Sheet1'!${values}$2:${values}$6"]
    # Every slice has its colour, so that readers without a theme show it.
    assert re.findall(r'<c:dPt>\n<c:idx val="(\d+)"/>', text) == ["0", "1", "2", "3", "4"]


def test_pie_always_shows_percentages(sales):
    hidden = one_chart(sales, chart_type="pie")
    shown = one_chart(sales, chart_type="pie", show_data_labels=True)
    assert '<c:showVal val="0"/><c:showCatName val="0"/><c:showSerName val="0"/><c:showPercent val="1"/>' in hidden
    assert '<c:showVal val="1"/><c:showCatName val="0"/><c:showSerName val="0"/><c:showPercent val="1"/>' in shown


def test_scatter_series_share_the_x_values(sales):
    text = one_chart(sales, chart_type="scatter", data_range=(1, 0, 5, 2), series_names=["x"])
    assert re.findall(r"<c:xVal>\n<c:numRef>\n<c:f>([^<]*)<", text) == ["'Sheet1'!$A$2:$A$6"] * 2
    assert re.findall(r"<c:yVal>\n<c:numRef>\n<c:f>([^<]*)<", text) == ["'Sheet1'!$B$2:$B$6", "'Sheet1'!$C$2:$C$6"]
    # Named like the series of every other plot: the caller's name, else the header cell's.
    assert refs(text, "tx") == ["'Sheet1'!$C$1"]
    assert re.findall(r"<c:v>([^<]*)</c:v>", text) == ["x", "south"]


# A chart without a series would be an empty frame that readers fill with a
# chart of their own choosing; it is refused, naming the chart.
NO_SERIES = {
    "scatter_over_its_x_values": (dict(chart_type="scatter", data_range=(1, 0, 5, 0)),
                                  "charts item 2 has no series: its data range holds column A alone, "
                                  "and a series needs a column besides the x values"),
    "area_over_its_categories": (dict(chart_type="area", data_range=(1, 2, 5, 2), category_col=2, title="Rain"),
                                 "charts item 2 ('Rain') has no series: its data range holds column C alone, "
                                 "and a series needs a column besides the category labels"),
    "range_ending_before_it_starts": (dict(chart_type="line", data_range=(1, 3, 5, 1)),
                                      "charts item 2 has no series: its data range ends at column B, "
                                      "before its first column D"),
}


@pytest.mark.parametrize("keys, message", NO_SERIES.values(), ids=NO_SERIES.keys())
def test_a_chart_without_series_is_refused(sales, keys, message, tmp_path):
    path = tmp_path / "never.xlsx"
    with pytest.raises(OSError, match="^Validation error: Sheet 'Sheet1': " + re.escape(message)):
        corvane.write_sheet_arrow(sales, str(path), charts=[chart(), chart(**keys)])
    assert not path.exists()


@pytest.mark.parametrize("keys, series", [
    # One column beside the categories is one series; a pie always has its one.
    (dict(chart_type="scatter", data_range=(1, 0, 5, 1)), 1),
    (dict(chart_type="area", data_range=(1, 1, 5, 2), category_col=1), 1),
    (dict(chart_type="column", data_range=(1, 1, 5, 1)), 1),  # categories in column B too, as without category_col
    (dict(chart_type="pie", data_range=(1, 3, 5, 1)), 1),
])
def test_one_series_is_enough(sales, keys, series):
    assert one_chart(sales, **keys).count("<c:ser>") == series


@pytest.mark.parametrize("value, text", [
    (0.5, "0.5"), (100.0, "100"), (-5, "-5"), (1e20, "100000000000000000000"), (1e-7, "0.0000001"),
    (2.5e-308, "0." + "0" * 307 + "25"), (-0.0, "-0"),
])
def test_axis_limits_are_written_without_exponent(sales, value, text):
    for chart_type in ("column", "scatter"):
        part = one_chart(sales, chart_type=chart_type, axis_min=value, axis_max=value)
        n = 2 if chart_type == "scatter" else 1
        assert part.count(f'<c:max val="{text}"/>\n<c:min val="{text}"/>') == n


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf])
def test_an_axis_limit_that_is_no_finite_number_is_left_out(sales, value):
    text = one_chart(sales, axis_min=value, axis_max=3)
    assert "<c:min " not in text and '<c:max val="3"/>' in text


@pytest.mark.parametrize("keys, message", [
    (dict(data_range=(1, 0, 5, 16384)), "(data range): column 16384 is past the last column XFD (16383)"),
    (dict(category_col=16384), "(data range): column 16384 is past the last column XFD (16383)"),
    (dict(chart_type="pie", data_range=(1, 16383, 5, 16383)), "(data range): column 16384 is past"),
    (dict(data_range=(1, 0, 1048576, 3)), "(data range): row 1048576 is past the last row 1048575, counted from 0"),
    (dict(data_range=(1, 0, 2**64 - 1, 3)), "(data range): row 18446744073709551615 is past the last row"),
    (dict(to_col=16384), "(anchor): column 16384 is past the last column XFD (16383)"),
    (dict(from_row=2**64 - 1), "(anchor): row 18446744073709551615 is past the last row 1048575, counted from 0"),
])
def test_references_past_the_sheet_are_refused(sales, keys, message):
    with pytest.raises(OSError, match="^Validation error: Sheet 'Sheet1': charts item 1 " + re.escape(message)):
        corvane.write_sheet_arrow_to_bytes(sales, charts=[chart(**keys)])


def test_the_last_cells_of_the_sheet_are_referenced(sales):
    text = one_chart(sales, data_range=(1048570, 16382, 1048575, 16383), from_row=1048575, to_col=16383, to_row=1048575)
    assert refs(text, "val")[-1] == "'Sheet1'!$XFD$1048571:$XFD$1048576"


# -- whole workbooks -----------------------------------------------------------

def test_workbook_with_every_chart_type(sales):
    charts = [chart(t, **GOLDEN[t]) for t in GOLDEN]
    raw = corvane.write_sheet_arrow_to_bytes(sales, charts=charts, sheet_name="Q1 & Q2")
    wb = open_workbook(raw)
    assert_matches_arrow(wb.calamine_rows(), sales)
    loaded = wb.openpyxl_book["Q1 & Q2"]._charts
    assert [(type(c).__name__, len(c.series)) for c in loaded] == [
        ("BarChart", 3), ("BarChart", 4), ("LineChart", 3), ("PieChart", 1), ("ScatterChart", 2),
        ("AreaChart", 3),
    ]
