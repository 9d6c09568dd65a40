"""The 27 sheet options: defaults, accepted values and their conversion, seen
through the worksheet that is written."""
import io
import re
import warnings

import PIL.Image

import pyarrow as pa
import pytest

import corvane
from warnings_check import warns_exactly
from workbook_check import open_workbook

OPTION_DEFAULTS = dict(
    auto_filter=False, freeze_rows=0, freeze_cols=0, auto_width=False, styled_headers=False,
    write_header_row=True, column_widths=None, column_formats=None, merge_cells=None,
    data_validations=None, hyperlinks=None, row_heights=None, cell_styles=None, formulas=None,
    conditional_formats=None, tables=None, charts=None, images=None, gridlines_visible=True,
    zoom_scale=None, tab_color=None, default_row_height=None, hidden_columns=None,
    hidden_rows=None, right_to_left=False, data_start_row=0, header_content=None,
)


def _png() -> bytes:
    buf = io.BytesIO()
    PIL.Image.new("RGB", (6, 4), (200, 40, 40)).save(buf, "PNG")
    return buf.getvalue()


PNG = _png()


@pytest.fixture
def table():
    return pa.table({"id": [1, 2, 3], "price": [1.5, 2.25, 3.0], "name": ["a", "b", "c"]})


def sheet(table, **options):
    return open_workbook(corvane.write_sheet_arrow_to_bytes(table, **options)).sheet_xml()


def col_widths(xml):
    return re.findall(r'<col min="(\d+)" max="\1" width="([^"]+)" customWidth="1"( hidden="1")?/>', xml)


def test_defaults(table):
    xml = sheet(table)
    assert "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>" in xml
    assert '<sheetFormatPr defaultRowHeight="15.0"/>' in xml
    for absent in ("<sheetPr", "<cols>", "<autoFilter", "<mergeCells", "<pane", "<hyperlinks",
                   "<dataValidations", "<conditionalFormatting", "<drawing", "<tableParts", " s=\"2\""):
        assert absent not in xml, absent
    assert re.search(r'<row r="1"><c r="A1" t="inlineStr"><is><t>id</t>', xml)
    assert '<row r="2">' in xml and '<row r="4">' in xml and '<row r="5"' not in xml


def test_none_and_explicit_defaults_equal_leaving_options_out(table):
    assert sheet(table, **OPTION_DEFAULTS) == sheet(table)


def test_view_options(table):
    xml = sheet(table, gridlines_visible=False, zoom_scale=400, right_to_left=True,
                freeze_rows=3, freeze_cols=1, tab_color="FFFF0000", default_row_height=20)
    assert '<sheetPr><tabColor rgb="FFFF0000"/></sheetPr>' in xml
    assert ('<sheetViews><sheetView workbookViewId="0" showGridLines="0" zoomScale="400" rightToLeft="1">'
            '<pane xSplit="1" ySplit="3" topLeftCell="B4" activePane="bottomRight" state="frozen"/>'
            '</sheetView></sheetViews>') in xml
    assert '<sheetFormatPr defaultRowHeight="20.0" customHeight="1"/>' in xml


# column_widths value -> width written, and whether the call says it used a
# stand-in or left the entry out (auto_width on, so a dropped entry shows as
# the automatic 16.4 of an Int64 column, unlike the 8.43 fallback of text)
WIDTHS = [
    (15.5, "15.5", False),
    (15, "15.0", False),
    (True, "1.0", False),
    ("15.5", "15.5", False),
    ("+1.5e1", "15.0", False),
    (".5", "0.5", False),
    ("1e-400", "0.0", False),
    ("255", "255.0", False),
    ("1785px", "255.0", False),
    ("auto", "16.4", False),
    ("AUTO", "16.4", False),
    ("Auto", "16.4", False),
    ("120px", repr(120 / 7), False),
    ("10pxpx", repr(10 / 7), False),
    ("120PX", "8.43", True),
    ("px", repr(50 / 7), True),
    ("10 px", repr(50 / 7), True),
    ("wide", "8.43", True),
    (" 10", "8.43", True),
    ("10 ", "8.43", True),
    ("+-1", "8.43", True),
    ("1e", "8.43", True),
    ("nan(1)", "8.43", True),
    ("0x10", "8.43", True),
    ("", "8.43", True),
    ("\ud800", "8.43", True),
    ("\ud800px", repr(50 / 7), True),
    (None, "16.4", False),
    ([1], "16.4", True),
]


@pytest.mark.parametrize("value,expected,warned", WIDTHS)
def test_column_width_values(value, expected, warned, recwarn):
    t = pa.table({"id": pa.array([1], pa.int64())})
    assert col_widths(sheet(t, auto_width=True, column_widths={"id": value})) == [("1", expected, "")]
    said = [str(w.message) for w in recwarn if str(w.message).startswith("column_widths: the width of column 'id' ")]
    assert len(said) == warned, said


# Widths and heights that readers refuse or repair: NaN, infinities, negative
# values, heights over 409 points and widths over 255 characters.
SIZES = {
    "negative_width": (dict(column_widths={"id": "-2"}), "column_widths 'id': width -2 is outside 0 to 255 characters"),
    "infinite_width": (dict(column_widths={"id": "1e400"}), "column_widths 'id': width inf is outside 0 to 255 characters"),
    "nan_width": (dict(column_widths={"id": float("nan")}), "column_widths 'id': width nan is outside 0 to 255"),
    "wide_width": (dict(column_widths={"id": 255.5}), "column_widths 'id': width 255.5 is outside 0 to 255 characters"),
    "wide_pixels": (dict(column_widths={"id": "1786px"}),
                    "column_widths 'id': width 1786px is outside 0 to 1785 pixels (255 characters)"),
    "negative_pixels": (dict(column_widths={"id": "-INFINITYpx"}), "column_widths 'id': width -infpx is outside 0 to 1785"),
    "negative_height": (dict(row_heights={5: -3, 3: 20, 2: -1}), "row_heights row 2: height -1 is outside 0 to 409 points"),
    "tall_height": (dict(row_heights={2: 409.5}), "row_heights row 2: height 409.5 is outside 0 to 409 points"),
    "nan_height": (dict(row_heights={2: float("nan")}), "row_heights row 2: height nan is outside 0 to 409 points"),
    "infinite_default": (dict(default_row_height=float("inf")), "default_row_height inf is outside 0 to 409 points"),
    "negative_default": (dict(default_row_height=-0.5), "default_row_height -0.5 is outside 0 to 409 points"),
    "zoom_low": (dict(zoom_scale=9), "zoom_scale 9 is outside 10 to 400"),
    "zoom_high": (dict(zoom_scale=401), "zoom_scale 401 is outside 10 to 400"),
}


@pytest.mark.parametrize("options,message", SIZES.values(), ids=SIZES.keys())
def test_sizes_readers_refuse_are_refused(options, message, tmp_path):
    t = pa.table({"id": pa.array([1, 2], pa.int64())})
    path = tmp_path / "kept.xlsx"
    path.write_bytes(b"earlier")
    with pytest.raises(OSError, match="^Validation error: Sheet 'Sheet1': " + re.escape(message)):
        corvane.write_sheet_arrow(t, str(path), **options)
    assert path.read_bytes() == b"earlier"


def test_sizes_at_their_limits_are_written():
    t = pa.table({"id": pa.array([1, 2], pa.int64())})
    xml = sheet(t, column_widths={"id": 0}, row_heights={2: 409, 3: 0}, default_row_height=409, zoom_scale=10)
    assert col_widths(xml) == [("1", "0.0", "")]
    assert '<row r="2" ht="409.0" customHeight="1">' in xml and '<row r="3" ht="0.0" customHeight="1">' in xml
    assert '<sheetFormatPr defaultRowHeight="409.0" customHeight="1"/>' in xml
    assert 'zoomScale="10"' in xml


def test_column_width_from_index_and_float_objects():
    class Index:
        def __index__(self):
            return 7

    class Broken:
        def __float__(self):
            raise RuntimeError("never asked twice")

    t = pa.table({"a": [1], "b": [2], "c": [3]})
    with pytest.warns(UserWarning, match="^column_widths: the width of column 'b' left out: a value of type 'Broken' is no width$"):
        xml = sheet(t, column_widths={"a": Index(), "b": Broken(), "zz": 3})
    assert col_widths(xml) == [("1", "7.0", ""), ("2", "8.43", ""), ("3", "8.43", "")]


def test_empty_column_widths_still_write_cols(table):
    assert col_widths(sheet(table, column_widths={})) == [(str(i), "8.43", "") for i in (1, 2, 3)]


def test_hidden_columns_and_rows_collapse_duplicates(table):
    xml = sheet(table, hidden_columns=[0, 0], hidden_rows=[3, 3], row_heights={2: 20, 3: 7.5})
    assert col_widths(xml) == [("1", "8.43", ' hidden="1"'), ("2", "8.43", ""), ("3", "8.43", "")]
    assert '<row r="2" ht="20.0" customHeight="1">' in xml
    assert '<row r="3" ht="7.5" customHeight="1" hidden="1">' in xml
    assert xml.count('hidden="1"') == 2


def test_merge_cells_are_taken_unchanged(table):
    # Rows are one-based sheet rows and columns zero-based, with nothing added;
    # a range beyond the data is kept too.
    xml = sheet(table, merge_cells=[(1, 0, 1, 2), (10, 3, 12, 5)])
    assert '<mergeCells count="2"><mergeCell ref="A1:C1"/><mergeCell ref="D10:F12"/></mergeCells>' in xml


def test_header_content_above_the_header(table):
    xml = sheet(table, data_start_row=3, header_content=[(1, 0, "Report & more"), (2, 1, "sub"), (3, 0, "dropped")])
    assert re.search(r'<row r="1"><c r="A1" t="inlineStr"><is><t>Report &amp; more</t></is></c></row>', xml)
    assert re.search(r'<row r="2"><c r="B2" t="inlineStr"><is><t>sub</t></is></c></row>', xml)
    assert "dropped" not in xml
    assert re.search(r'<row r="3"><c r="A3" t="inlineStr"><is><t>id</t>', xml)


def test_hyperlink_without_display_text_and_formula_without_cache(table):
    data = corvane.write_sheet_arrow_to_bytes(
        table, hyperlinks=[(2, 2, "https://example.com/?a=1&b=2", None)], formulas=[(3, 0, "SUM(A2:A2)", None)])
    wb = open_workbook(data)
    assert 'Target="https://example.com/?a=1&amp;b=2"' in wb.text("xl/worksheets/_rels/sheet1.xml.rels")
    assert '<hyperlink ref="C2" r:id="rId1"' in wb.sheet_xml()
    assert "<f>SUM(A2:A2)</f>" in wb.sheet_xml()


@pytest.mark.parametrize("text,style", [("currency", "4"), ("CURRENCY", "4"), ("$#,##0.00", "4"), ("", None)])
def test_column_formats_resolve_named_formats(table, text, style, recwarn):
    xml = sheet(table, column_formats={"price": text, "missing": "currency"})
    # An empty text names no format: left out, and said.
    assert [str(w.message) for w in recwarn] == (
        [] if text else ["column_formats: the format of column 'price' left out: an empty text names no format"])
    cell = re.search(r'<c r="B2"[^>]*>', xml).group(0)
    assert (f' s="{style}"' in cell) if style else (" s=" not in cell)


def test_invalid_custom_format_fails_after_conversion(table, tmp_path):
    target = tmp_path / "bad.xlsx"
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow(table, str(target), column_formats={"price": "currency0"})
    assert info.value.args[0].startswith(
        "Validation error: Invalid format code: 'currency0'. The letter 'c' stands outside quotes")
    assert not target.exists()


def test_unconvertible_feature_dicts_are_dropped_each_with_a_warning(table):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        data = corvane.write_sheet_arrow_to_bytes(
            table,
            data_validations=[{"type": "no such validation", "start_row": 2, "start_col": 0, "end_row": 4, "end_col": 0}],
            conditional_formats=[{"start_row": 2, "start_col": 0, "end_row": 4, "end_col": 0, "rule_type": "no such rule"}],
            cell_styles=[{"row": "two", "col": 0}],
            charts=[{"chart_type": "no such chart"}],
            images=[{"path": "/nonexistent/picture.png", "from_col": 0, "from_row": 0, "to_col": 1, "to_row": 1}],
        )
    messages = [str(w.message) for w in caught]
    assert all(w.category is UserWarning for w in caught)
    assert messages[:4] == [
        "data_validations[0] left out: type is 'no such validation', not one of list, whole_number, decimal or "
        "text_length",
        "cell_styles[0] left out: row is 'two', not a non-negative int",
        "conditional_formats[0] left out: rule_type is 'no such rule', not one of cell_value, color_scale, "
        "data_bar or top10",
        "charts[0] left out: chart_type is 'no such chart', not one of column, bar, line, pie, scatter or area",
    ]
    # The unreadable file: one warning, said where the file is read.
    assert len(messages) == 5 and messages[4].startswith("images[0]") and "picture.png" in messages[4]
    wb = open_workbook(data)
    xml = wb.sheet_xml()
    for absent in ("<dataValidations", "<conditionalFormatting", "<drawing"):
        assert absent not in xml
    assert not any(n.startswith(("xl/drawings/", "xl/charts/", "xl/media/")) for n in wb.parts)


RANGE = {"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0}
CHART = {"chart_type": "line", "data_range": (1, 1, 3, 1), "from_col": 4, "from_row": 1, "to_col": 9, "to_row": 12}


# Every kind of dict knows its keys, and names one it does not know with the
# nearest it does; the call still writes everything else.
@pytest.mark.parametrize("options, message", [
    (dict(charts=[{**CHART, "titel": "Sales"}]), "charts[0]: key 'titel' ignored: not a chart key; did you mean 'title'?"),
    (dict(charts=[CHART, {**CHART, "Title": "x"}]),
     "charts[1]: key 'Title' ignored: not a chart key; did you mean 'title'?"),
    (dict(cell_styles=[{"row": 2, "col": 0, "font": {"colour": "FF0000"}}]),
     "cell_styles[0]['font']: key 'colour' ignored: not a font key; did you mean 'color'?"),
    (dict(cell_styles=[{"row": 2, "col": 0, "fill": {"pattern": "solid", "fgcolor": "FF0000"}}]),
     "cell_styles[0]['fill']: key 'fgcolor' ignored: not a fill key; did you mean 'fg_color'?"),
    (dict(cell_styles=[{"row": 2, "col": 0, "border": {"left": {"style": "thin", "colour": "FF0000"}}}]),
     "cell_styles[0]['border']['left']: key 'colour' ignored: not a border side key; did you mean 'color'?"),
    (dict(cell_styles=[{"row": 2, "col": 0, "border": {"lft": {"style": "thin"}}}]),
     "cell_styles[0]['border']: key 'lft' ignored: not a border key; did you mean 'left'?"),
    (dict(cell_styles=[{"row": 2, "col": 0, "alignment": {"wrap": True}}]),
     "cell_styles[0]['alignment']: key 'wrap' ignored: not an alignment key"),
    (dict(cell_styles=[{"row": 2, "col": 0, "fonts": {"bold": True}}]),
     "cell_styles[0]: key 'fonts' ignored: not a cell style key; did you mean 'font'?"),
    (dict(conditional_formats=[{**RANGE, "rule_type": "data_bar", "color": "638EC6", "colour": "x"}]),
     "conditional_formats[0]: key 'colour' ignored: not a conditional format key; did you mean 'color'?"),
    (dict(conditional_formats=[{**RANGE, "rule_type": "top10", "rank": 1, "style": {"font": {"bold": True}, "fil": {}}}]),
     "conditional_formats[0]['style']: key 'fil' ignored: not a style key; did you mean 'fill'?"),
    (dict(data_validations=[{**RANGE, "type": "list", "items": ["a"], "error_titel": "x"}]),
     "data_validations[0]: key 'error_titel' ignored: not a validation key; did you mean 'error_title'?"),
    (dict(tables=[{"name": "T", "start_row": 1, "start_col": 0, "show_row_stripe": False}]),
     "tables[0]: key 'show_row_stripe' ignored: not a table key; did you mean 'show_row_stripes'?"),
    (dict(images=[{"from_col": 0, "from_row": 0, "to_col": 1, "to_row": 1, "data": PNG, "extension": "png", 7: 1}]),
     "images[0]: key 7 ignored: not a str"),
])
def test_unknown_keys_are_named(table, options, message):
    with warns_exactly(message):
        data = corvane.write_sheet_arrow_to_bytes(table, **options)
    wb = open_workbook(data)
    assert wb.openpyxl_book.active.max_row == 4


def test_a_clean_call_warns_nothing(table):
    # Every option and every key of every kind of dict, with usable values:
    # the suite runs with warnings as errors, so a word here fails it.
    style = {"font": {"bold": True, "italic": False, "underline": False, "size": 11, "color": "FF0000", "name": "Arial"},
             "fill": {"pattern": "solid", "fg_color": "FFFF00", "bg_color": "FFFFFF"},
             "border": {s: {"style": "thin", "color": "000000"} for s in ("left", "right", "top", "bottom")},
             "alignment": {"horizontal": "center", "vertical": "top", "wrap_text": True, "text_rotation": 45},
             "number_format": "0.00"}
    data = corvane.write_sheet_arrow_to_bytes(
        table, "S", auto_filter=True, freeze_rows=1, freeze_cols=1, auto_width=False, styled_headers=True,
        write_header_row=True, column_widths={"id": 10}, column_formats={"price": "currency"},
        merge_cells=[(5, 0, 5, 1)], hyperlinks=[(2, 2, "https://example.com", "x")], row_heights={2: 20.0},
        data_validations=[{**RANGE, "type": "whole_number", "min": 1, "max": 9, "show_dropdown": True,
                           "error_title": "t", "error_message": "m"},
                          {**RANGE, "type": "list", "items": ["a"]}],
        cell_styles=[{"row": 2, "col": 0, **style}], formulas=[(3, 1, "SUM(B2:B2)", None)],
        conditional_formats=[{**RANGE, "rule_type": "cell_value", "operator": "between", "value": "1", "value2": 5, "priority": 2,
                              "style": style},
                             {**RANGE, "rule_type": "color_scale", "min_color": "FF0000", "mid_color": "00FF00",
                              "max_color": "0000FF"},
                             {**RANGE, "rule_type": "data_bar", "color": "638EC6", "show_value": False},
                             {**RANGE, "rule_type": "top10", "rank": 1, "bottom": True}],
        tables=[{"name": "T", "display_name": "T", "style": "TableStyleLight1", "start_row": 1, "start_col": 0,
                 "end_row": 4, "end_col": 2, "show_first_column": True, "show_last_column": False,
                 "show_row_stripes": True, "show_column_stripes": False}],
        charts=[{**CHART, "title": "t", "category_col": 0, "show_legend": True, "x_axis_title": "x",
                 "y_axis_title": "y", "stacked": False, "show_data_labels": True, "percent_stacked": False,
                 "chart_style": 2, "axis_min": 0, "axis_max": 10, "title_bold": True, "title_font_size": 1400,
                 "title_color": "C00000", "axis_title_bold": True, "axis_title_font_size": 1000,
                 "axis_title_color": "000000", "legend_bold": False, "legend_font_size": 900, "series_names": ["p"]},
                {**{k: v for k, v in CHART.items() if k != "data_range"},
                 "start_row": 1, "start_col": 1, "end_row": 3, "end_col": 1}],
        images=[{"from_col": 0, "from_row": 8, "to_col": 1, "to_row": 9, "data": PNG, "extension": "png"}],
        gridlines_visible=False, zoom_scale=120, tab_color="00FF00", default_row_height=16.0,
        hidden_columns=[5], hidden_rows=[9], right_to_left=False, data_start_row=0, header_content=None,
    )
    assert open_workbook(data).openpyxl_book.active.title == "S"
