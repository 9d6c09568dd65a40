"""A real spreadsheet program opens what we write: LibreOffice converts our
workbooks to .xlsx and to .csv, and every value of every type, the sheet name
and the header come back.

LibreOffice writes numbers with 15 significant digits, in .xlsx and .csv alike,
so values that need more are compared at that precision; the others exactly.
Features that write something new add it to these workbooks.
"""
import csv
import datetime as dt
import decimal
import io
import os
import re

import numpy as np
import PIL.Image
import pyarrow as pa
import pytest

import corvane
import layout_workbook
from libreoffice import convert, needs_libreoffice, render
from workbook_check import assert_matches_arrow, open_workbook

pytestmark = needs_libreoffice

AWKWARD = [
    "bell\x07 and nul\x00 inside",
    "tab\tand\nnewline",
    "_x0041_ looks like an escape",
    "\x1b[31mansi\x1b[0m",
    "  padded  ",
    "a, b; \"quoted\"",
    "<tag> & 'apos'",
    "ünïcødé € 日本 😀",
    "\ufffe and \uffff",
    "=1+1",
]
SHEET_NAME = "Data & <more> ünï"
ROWS = len(AWKWARD)


def _cycle(values, n=ROWS):
    return [values[i % len(values)] for i in range(n)]


utc = dt.timezone.utc
COLUMNS = {
    "bool": (pa.bool_(), _cycle([True, False, None])),
    "i8": (pa.int8(), _cycle([-128, 127, None, 0])),
    "i32": (pa.int32(), _cycle([-(2**31), 2**31 - 1, None, 7])),
    "i64 exact": (pa.int64(), _cycle([-(10**15) + 1, 10**15 - 1, None, 42])),
    "i64 long": (pa.int64(), _cycle([-(2**53) + 1, 2**53 - 1, 123456789012345678])),
    "u64": (pa.uint64(), _cycle([0, 999_999_999_999_999, None, 18446744073709551615])),
    "f64 short": (pa.float64(), _cycle([0.1, -2.5, 1e20, None, 1.5e-7, 123456.789, float("nan")])),
    "f64 long": (pa.float64(), _cycle([1 / 3, 2**0.5, -1e-300, 1.7976931348623157e308])),
    "f32": (pa.float32(), _cycle([0.5, -0.25, None, 3.0, float("inf")])),
    "date32": (pa.date32(), _cycle([dt.date(2024, 1, 1), dt.date(1900, 3, 1), None, dt.date(9999, 12, 31), dt.date(2000, 2, 29)])),
    "date64": (pa.date64(), _cycle([dt.date(1970, 1, 2), None, dt.date(1969, 12, 31)])),
    "ts s": (pa.timestamp("s"), _cycle([dt.datetime(2024, 5, 6, 7, 8, 9), None, dt.datetime(1900, 3, 1, 0, 0, 1)])),
    "ts ms": (pa.timestamp("ms"), _cycle([dt.datetime(1999, 12, 31, 23, 59, 59, 999000), dt.datetime(2100, 1, 1)])),
    "ts us tz": (pa.timestamp("us", tz="Asia/Kolkata"), _cycle([dt.datetime(2024, 5, 6, 7, 8, 9, tzinfo=utc), None])),
    "ts ns": (pa.timestamp("ns"), _cycle([dt.datetime(2262, 4, 11, 23, 47, 16), dt.datetime(1970, 1, 1)])),
    "time s": (pa.time32("s"), _cycle([dt.time(12), dt.time(0), None, dt.time(18, 30)])),
    "time us": (pa.time64("us"), _cycle([dt.time(6, 0, 0, 0), dt.time(21, 36)])),
    "text": (pa.string(), AWKWARD),
    "large text": (pa.large_string(), list(reversed(AWKWARD))),
    "view text": (pa.string_view(), _cycle(["view", None, "", "x & y"])),
    "binary": (pa.binary(), _cycle([b"\x00\x01", None])),
    "dict text": (pa.dictionary(pa.int8(), pa.string()), _cycle(["red", None, "green & <blue>", "red"])),
    "decimal": (pa.decimal128(20, 4), _cycle([decimal.Decimal("12.3456"), None, decimal.Decimal("-0.5"), decimal.Decimal("1234567890123456.7891")])),
    "duration": (pa.duration("s"), _cycle([dt.timedelta(hours=6), None, dt.timedelta(days=-2, seconds=1)])),
    "f16": (pa.float16(), _cycle([np.float16(1.5), None, np.float16(-0.25)])),
    "head\x07 _x0041_ & <b>": (pa.int16(), _cycle([1, None])),
}


def make_table() -> pa.Table:
    return pa.table({name: pa.array(values, t) for name, (t, values) in COLUMNS.items()})


def _utc(value) -> dt.datetime:
    if isinstance(value, dt.datetime):
        if value.tzinfo:
            value = value.astimezone(utc).replace(tzinfo=None)
        return value
    return dt.datetime.combine(value, dt.time())


def _nearest_second(value: dt.datetime) -> dt.datetime:
    """What a format without fractions shows: the nearest whole second."""
    return (value + dt.timedelta(microseconds=500_000)).replace(microsecond=0)


def expected_cells(table: pa.Table):
    """(kind, value) per data cell in column order; kind tells how to compare."""
    out = []
    for name, (t, values) in COLUMNS.items():
        column = []
        for v in values:
            if v is None or (isinstance(v, float) and v != v):
                column.append(("empty", None))
            elif isinstance(v, float) and v in (float("inf"), float("-inf")):
                column.append(("text", "inf" if v > 0 else "-inf"))
            elif pa.types.is_binary(t):
                column.append(("text", v.hex()))
            elif pa.types.is_decimal(t) or t == pa.float16():
                column.append(("number", float(v)))
            elif pa.types.is_duration(t):
                column.append(("duration", v))
            elif pa.types.is_boolean(t):
                column.append(("bool", v))
            elif pa.types.is_integer(t) or pa.types.is_floating(t):
                column.append(("number", float(v)))
            elif pa.types.is_time(t):
                column.append(("time", v))
            elif pa.types.is_timestamp(t):
                column.append(("datetime", _utc(v)))
            elif pa.types.is_date(t):
                column.append(("date", v))
            elif v == "":
                column.append(("empty", None))
            else:
                column.append(("text", v))
        out.append(column)
    return out


def fifteen_digits(x: float) -> float:
    return float(f"{x:.15g}")


# Comma separated, double quotes, UTF-8, from line 1, cell content not as shown.
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false"


def check_number(got: float, want: float, where: str):
    # Exact, or, for a value that needs more than 15 digits, the program's rounding of it.
    assert got == want or (fifteen_digits(want) != want and got == fifteen_digits(want)), f"{where}: {got!r} != {want!r}"


def check_xlsx_cell(got, kind, want, where):
    if kind == "empty":
        assert got in ("", None), f"{where}: {got!r}"
    elif kind == "bool":
        assert got is want, f"{where}: {got!r}"
    elif kind == "number":
        assert isinstance(got, (int, float)) and not isinstance(got, bool), f"{where}: {got!r}"
        check_number(float(got), want, where)
    elif kind == "datetime":
        if isinstance(got, dt.date) and not isinstance(got, dt.datetime):
            got = dt.datetime.combine(got, dt.time())  # calamine gives midnight as a date
        assert abs(got - want) <= dt.timedelta(milliseconds=1), f"{where}: {got!r} != {want!r}"  # readers round to ms
    elif kind == "date":
        got = got.date() if isinstance(got, dt.datetime) else got
        assert got == want, f"{where}: {got!r} != {want!r}"
    else:
        assert got == want, f"{where}: {got!r} != {want!r}"


def check_csv_cell(text: str, kind, want, where):
    if kind == "empty":
        assert text == "", f"{where}: {text!r}"
    elif kind == "bool":
        assert text == ("TRUE" if want else "FALSE"), f"{where}: {text!r}"
    elif kind == "number":
        check_number(float(text), want, where)
    elif kind == "datetime":
        assert dt.datetime.strptime(text, "%Y-%m-%d %H:%M:%S") == _nearest_second(want), f"{where}: {text!r} != {want}"
    elif kind == "time":
        assert dt.datetime.strptime(text, "%I:%M:%S %p").time() == want, f"{where}: {text!r} != {want}"
    elif kind == "duration":
        # The program's own layout: a clock time below a day, elapsed hours otherwise.
        m = re.fullmatch(r"(-?)(\d+):(\d\d):(\d\d)(?: ([AP])M)?", text)
        assert m, f"{where}: {text!r}"
        hours = int(m[2]) % 12 + (12 if m[5] == "P" else 0) if m[5] else int(m[2])
        seconds = hours * 3600 + int(m[3]) * 60 + int(m[4])
        assert dt.timedelta(seconds=-seconds if m[1] else seconds) == want, f"{where}: {text!r} != {want}"
    elif kind == "date":
        assert dt.datetime.strptime(text, "%m/%d/%Y").date() == want, f"{where}: {text!r} != {want}"
    else:
        assert text == want, f"{where}: {text!r} != {want!r}"


@pytest.fixture(scope="module")
def converted(tmp_path_factory):
    workdir = str(tmp_path_factory.mktemp("libreoffice"))
    table = make_table()
    source = os.path.join(workdir, "ours.xlsx")
    corvane.write_sheet_arrow(table, source, sheet_name=SHEET_NAME)
    return table, convert(source, "xlsx", workdir), convert(source, CSV_FILTER, workdir)


def test_libreoffice_xlsx_keeps_every_value_sheet_name_and_header(converted):
    table, xlsx, _ = converted
    book = open_workbook(xlsx)
    assert book.calamine_book.sheet_names == [SHEET_NAME]
    assert book.openpyxl_book.sheetnames == [SHEET_NAME]
    rows = book.calamine_rows(SHEET_NAME)
    assert rows[0] == table.column_names
    for c, column in enumerate(expected_cells(table)):
        for r, (kind, want) in enumerate(column):
            row = rows[r + 1] if r + 1 < len(rows) else []
            got = row[c] if c < len(row) else ""
            check_xlsx_cell(got, kind, want, f"{table.column_names[c]!r} row {r}")


def test_libreoffice_csv_keeps_every_value_and_header(converted):
    table, _, csv_path = converted
    with open(csv_path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    assert rows[0] == table.column_names
    assert len(rows) == ROWS + 1
    for c, column in enumerate(expected_cells(table)):
        for r, (kind, want) in enumerate(column):
            row = rows[r + 1]
            check_csv_cell(row[c] if c < len(row) else "", kind, want, f"{table.column_names[c]!r} row {r}")


def test_libreoffice_reads_the_layout_options(tmp_path):
    # Rows above the header, a formula, a hyperlink, formats and merges: the
    # values land where the options put them.
    table = pa.table({"amount": [1.5, -2.25, 3.0], "when": pa.array([dt.date(2024, 1, 31)] * 3), "note": ["a", "b", "c"]})
    source = str(tmp_path / "layout.xlsx")
    corvane.write_sheet_arrow(
        table, source, sheet_name="Layout", data_start_row=3, header_content=[(1, 0, "Report & co"), (2, 2, "line\x07two")],
        styled_headers=True, auto_filter=True, freeze_rows=3, auto_width=True, merge_cells=[(1, 0, 1, 1)],
        column_formats={"amount": "currency", "when": "yyyy-mm-dd"}, formulas=[(6, 0, "SUM(A4:A5)", "-0.75")],
        hyperlinks=[(5, 2, "https://example.com/?a=1&b=2", "example")], row_heights={4: 30.0}, hidden_columns=[5],
        tab_color="FFFF0000", zoom_scale=120,
    )
    book = open_workbook(convert(source, "xlsx", str(tmp_path)))
    assert book.calamine_book.sheet_names == ["Layout"]
    rows = book.calamine_rows("Layout")
    assert rows[0][0] == "Report & co" and rows[1][2] == "line\x07two"
    assert rows[2] == ["amount", "when", "note"]
    assert rows[3] == [1.5, dt.date(2024, 1, 31), "a"]
    assert rows[4] == [-2.25, dt.date(2024, 1, 31), "example"]
    assert rows[5] == [-0.75, dt.date(2024, 1, 31), "c"]
    ws = book.openpyxl_book["Layout"]
    assert ws["A6"].value == "=SUM(A4:A5)"
    assert ws["C5"].hyperlink.target == "https://example.com/?a=1&b=2"


C_NS = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"
PLOT_KINDS = {"barChart": None, "lineChart": "line", "pieChart": "pie", "scatterChart": "scatter", "areaChart": "area"}


def chart_plots(book) -> list[tuple[str, int, str | None]]:
    """(chart type, series count, grouping) of every chart part, read from its plot element."""
    plots = []
    for name, tree in book.trees.items():
        if not name.startswith("xl/charts/chart"):
            continue
        for plot in tree.iter(C_NS + "plotArea"):
            for element in plot:
                kind = element.tag.removeprefix(C_NS)
                if kind not in PLOT_KINDS:
                    continue
                if kind == "barChart":
                    kind = {"col": "column", "bar": "bar"}[element.find(C_NS + "barDir").get("val")]
                else:
                    kind = PLOT_KINDS[kind]
                grouping = element.find(C_NS + "grouping")
                plots.append((kind, len(element.findall(C_NS + "ser")), None if grouping is None else grouping.get("val")))
    return sorted(plots)


def picture(fmt: str, color) -> bytes:
    buf = io.BytesIO()
    PIL.Image.new("RGB", (64, 48), color).save(buf, fmt)
    return buf.getvalue()


def test_libreoffice_keeps_every_chart_and_both_pictures(tmp_path):
    table = pa.table({"month": ["Jan", "Feb", "Mar", "Apr", "May"], "north": [12.0, 15.5, 9.0, 20.0, 17.5],
                      "south": [8.0, 11.0, 14.5, 10.0, 12.5]})
    charts = []
    for i, kind in enumerate(["column", "bar", "line", "pie", "scatter", "area"]):
        left, top = 4 + (i % 2) * 8, (i // 2) * 16
        chart = dict(chart_type=kind, from_col=left, from_row=top, to_col=left + 7, to_row=top + 15,
                     title=f"{kind} chart", series_names=["North", "South"])
        if kind == "scatter":
            chart["data_range"] = (1, 1, 5, 2)  # north as x, south as y
        else:
            chart.update(data_range=(1, 0, 5, 2), category_col=0)
        charts.append(chart)
    charts[0]["stacked"] = True
    charts[2]["show_data_labels"] = True
    png = tmp_path / "red.png"
    png.write_bytes(picture("PNG", (220, 30, 30)))
    images = [dict(from_col=0, from_row=8, to_col=3, to_row=20, path=str(png)),
              dict(from_col=0, from_row=22, to_col=3, to_row=34, data=picture("JPEG", (30, 30, 220)), extension="jpg")]
    source = str(tmp_path / "charts.xlsx")
    corvane.write_sheet_arrow(table, source, sheet_name="Q1 & Q2", charts=charts, images=images)
    expected = [("area", 2, "standard"), ("bar", 2, "clustered"), ("column", 2, "stacked"),
                ("line", 2, "standard"), ("pie", 1, None), ("scatter", 1, None)]
    assert chart_plots(open_workbook(source)) == expected

    book = open_workbook(convert(source, "xlsx", str(tmp_path)))
    assert chart_plots(book) == expected
    line = next(t for n, t in book.trees.items() if n.startswith("xl/charts/") and next(t.iter(C_NS + "lineChart"), None) is not None)
    assert any(v.get("val") == "1" for v in line.iter(C_NS + "showVal")), "the line chart lost its data labels"
    # The names the caller gave, not the header cells above the columns.
    names = [[v.text for v in ser.find(C_NS + "tx").iter(C_NS + "v")] for ser in line.iter(C_NS + "ser")]
    assert names == [["North"], ["South"]]
    ws = book.openpyxl_book["Q1 & Q2"]
    assert len(ws._charts) == 6
    assert sorted(p.format.lower() for p in ws._images) == ["jpeg", "png"]
    assert_matches_arrow(book.calamine_rows("Q1 & Q2"), table)


def test_libreoffice_keeps_the_report_features(tmp_path):
    # A finished report using every feature of a report sheet: cell styles,
    # validations, conditional formats, a table over the data, a computed
    # column with its title beside the header, a styled total row and a link
    # under the data. LibreOffice opens it and writes it back with all of them.
    table = pa.table({"item": ["pen", "ink", "pad", "cap"], "price": [1.5, -2.0, 4.25, 3.0], "qty": [2, 3, 1, 5]})
    totals = [p * q for p, q in zip(table.column("price").to_pylist(), table.column("qty").to_pylist())]
    rows = {"start_row": 2, "end_row": 5}
    source = str(tmp_path / "report.xlsx")
    corvane.write_sheet_arrow(
        table, source, sheet_name="Report", styled_headers=True,
        tables=[{"name": "Sales", "start_row": 1, "start_col": 0}],
        data_validations=[
            {**rows, "start_col": 0, "end_col": 0, "type": "list", "items": ["pen", "ink", "pad", "cap"]},
            {**rows, "start_col": 2, "end_col": 2, "type": "whole_number", "min": 0, "max": 100,
             "error_title": "Quantity", "error_message": "0 to 100"},
        ],
        conditional_formats=[
            {**rows, "start_col": 1, "end_col": 1, "rule_type": "cell_value", "operator": "less_than", "value": "0"},
            {**rows, "start_col": 2, "end_col": 2, "rule_type": "data_bar", "color": "FF638EC6"},
            {**rows, "start_col": 3, "end_col": 3, "rule_type": "color_scale", "min_color": "FFF8696B",
             "max_color": "FF63BE7B"},
        ],
        cell_styles=[{"row": 2, "col": 0, "font": {"italic": True}},
                     {"row": 6, "col": 3, "font": {"bold": True}, "number_format": "0.00"}],
        formulas=[(1, 3, '="total"', "total")] + [(r + 2, 3, f"=B{r + 2}*C{r + 2}", repr(v)) for r, v in enumerate(totals)]
        + [(6, 3, "=SUM(D2:D5)", repr(sum(totals)))],
        hyperlinks=[(7, 0, "https://example.com/terms?a=1&b=2", "Terms")],
    )
    book = open_workbook(convert(source, "xlsx", str(tmp_path)))
    ws = book.openpyxl_book["Report"]
    assert dict(ws.tables.items()) == {"Sales": "A1:C5"}
    assert [c.name for c in ws.tables["Sales"].tableColumns] == ["item", "price", "qty"]
    validations = sorted((dv.type, str(dv.sqref), dv.formula1, dv.showErrorMessage, dv.errorTitle, dv.error)
                         for dv in ws.data_validations.dataValidation)
    # The rule with a message keeps its error box.
    assert validations == [("list", "A2:A5", '"pen,ink,pad,cap"', False, None, None),
                           ("whole", "C2:C5", "0", True, "Quantity", "0 to 100")]
    rules = sorted((str(cf.sqref), rule.type) for cf in ws.conditional_formatting for rule in cf.rules)
    assert rules == [("B2:B5", "cellIs"), ("C2:C5", "dataBar"), ("D2:D5", "colorScale")]
    assert ws["A7"].value == "Terms" and ws["A7"].hyperlink.target == "https://example.com/terms?a=1&b=2"
    assert [ws.cell(r, 4).value for r in range(1, 7)] == ['="total"', "=B2*C2", "=B3*C3", "=B4*C4", "=B5*C5", "=SUM(D2:D5)"]
    assert ws["A2"].font.i and ws["D6"].font.b and ws["D6"].number_format == "0.00"
    values = book.calamine_rows("Report")
    assert [row[3] for row in values[:6]] == ["total", *totals, sum(totals)]


def colour_share(png: str, rgb: tuple[int, int, int]) -> float:
    """The share of the picture's pixels within a small distance of `rgb`."""
    image = PIL.Image.open(png).convert("RGB")
    pixels = list(image.getdata())
    near = sum(1 for p in pixels if max(abs(a - b) for a, b in zip(p, rgb)) <= 8)
    return near / len(pixels)


def test_libreoffice_paints_each_fill_in_the_colour_given(tmp_path):
    # A solid cell fill given only one colour, in either key, and a rule's
    # highlight given either key: each paints its own colour, none black or white.
    colours = {"green": "FF00B050", "amber": "FFFFC000", "red": "FFFF0000", "blue": "FF0070C0"}
    table = pa.table({"a": ["x"] * 6, "b": [1] * 6, "c": [1] * 6, "d": [1] * 6})
    solid = {"pattern": "solid"}
    source = str(tmp_path / "fills.xlsx")
    corvane.write_sheet_arrow(
        table, source,
        column_widths={name: 14.0 for name in "abcd"},
        cell_styles=[{"row": r, "col": 0, "fill": {**solid, "bg_color": colours["green"]}} for r in range(2, 8)]
        + [{"row": r, "col": 1, "fill": {**solid, "fg_color": colours["amber"]}} for r in range(2, 8)],
        conditional_formats=[
            {"start_row": 2, "start_col": 2, "end_row": 7, "end_col": 2, "rule_type": "cell_value", "operator": "equal",
             "value": "1", "style": {"fill": {**solid, "fg_color": colours["red"]}}},
            {"start_row": 2, "start_col": 3, "end_row": 7, "end_col": 3, "rule_type": "cell_value", "operator": "equal",
             "value": "1", "style": {"fill": {**solid, "bg_color": colours["blue"]}}},
        ],
    )
    png = render(source, str(tmp_path))
    for name, argb in colours.items():
        rgb = tuple(int(argb[i:i + 2], 16) for i in (2, 4, 6))
        assert colour_share(png, rgb) > 0.005, name
    assert colour_share(png, (0, 0, 0)) < 0.005


def test_libreoffice_reads_a_partial_cell_font_as_the_default_font(tmp_path):
    # The total row of a report, bold and nothing else: the workbook's own font, in bold.
    table = pa.table({"city": ["Oslo", "Kyoto"], "amount": [12.5, 99.0]})
    source = str(tmp_path / "fonts.xlsx")
    corvane.write_sheet_arrow(table, source, formulas=[(4, 1, "=SUM(B2:B3)", "111.5")],
                              cell_styles=[{"row": 4, "col": 1, "font": {"bold": True}},
                                           {"row": 2, "col": 0, "font": {"italic": True, "size": 14}}])
    ws = open_workbook(convert(source, "xlsx", str(tmp_path))).openpyxl_book.active
    assert (ws["B4"].font.name, ws["B4"].font.sz, ws["B4"].font.b) == (ws["B2"].font.name, 11, True)
    assert (ws["A2"].font.name, ws["A2"].font.sz, ws["A2"].font.i) == (ws["B2"].font.name, 14, True)
    assert ws["B2"].font.name == "Calibri"


def test_libreoffice_reads_header_options_links_and_range_rules(tmp_path):
    # Options on the header row, a link into the workbook, an address with a
    # blank, a linked data cell, and a rule over a range of values.
    table = pa.table({"item": ["pen", "ink", "pad"], "qty": [1, 3, 5]})
    source = str(tmp_path / "links.xlsx")
    corvane.write_sheets_arrow([
        {"data": table, "name": "Sheet1", "styled_headers": True,
         "hyperlinks": [(1, 0, "https://example.com/items", None), (2, 0, "#'Sheet 2'!B2", None),
                        (3, 0, "internal:Sheet2!A1", "go"), (4, 0, "https://example.com/a b", None)],
         "formulas": [(1, 1, '="Quantity"', "Quantity")],
         "conditional_formats": [{"start_row": 2, "start_col": 1, "end_row": 4, "end_col": 1, "rule_type": "cell_value",
                                  "operator": "between", "value": 2, "value2": "4"}]},
        {"data": table, "name": "Sheet 2"}], source, 1)
    ws = open_workbook(convert(source, "xlsx", str(tmp_path))).openpyxl_book["Sheet1"]
    links = [(ws.cell(r, 1).value, ws.cell(r, 1).hyperlink.target, ws.cell(r, 1).hyperlink.location) for r in range(1, 5)]
    assert links == [("item", "https://example.com/items", None), ("pen", None, "'Sheet 2'!B2"),
                     ("go", None, "Sheet2!A1"), ("pad", "https://example.com/a%20b", None)]
    assert ws["B1"].value == '="Quantity"' and ws["B1"].font.b
    ((rule,),) = [cf.rules for cf in ws.conditional_formatting]
    assert (rule.operator, rule.formula) == ("between", ["2", "4"])


@pytest.mark.parametrize("name", list(layout_workbook.SHEETS))
def test_libreoffice_reads_the_rows_where_the_sheet_puts_them(tmp_path, name):
    # Title rows, a header moved down, the filter or the tables on their rows
    # and the charts' series named from the cells above their data: opened
    # and written back, every piece stands where it was.
    source = str(tmp_path / f"{name}.xlsx")
    layout_workbook.write(name, source)
    book = open_workbook(convert(source, "xlsx", str(tmp_path)))
    assert layout_workbook.trimmed(book.calamine_rows(name)) == layout_workbook.EXPECTED[name]
    ws = book.openpyxl_book[name]
    assert ws.auto_filter.ref == layout_workbook.FILTERS[name]
    assert dict(ws.tables.items()) == layout_workbook.TABLES[name]
    charts = [book.text(n) for n in book.names if n.startswith("xl/charts/chart")]
    assert len(charts) == 1
    assert layout_workbook.series_names(charts[0]) == layout_workbook.SERIES_NAMES[name]
