"""write_sheet and write_sheets: workbooks from dicts of Python lists."""
import datetime as dt
import decimal
import fractions
import re

import numpy as np
import pyarrow as pa
import pytest

import corvane
from libreoffice import convert, needs_libreoffice
from warnings_check import warns_exactly
from workbook_check import PACKAGE_PARTS, open_workbook, same_archive


class Shown:
    """Neither a number nor a date: written as the text str() gives."""

    def __str__(self):
        return "shown <here>"


class Indexed:
    def __index__(self):
        return 42


class Floating:
    def __float__(self):
        return 0.25


class BadIndex:
    """Its __index__ refuses, so the value is tried as a float next."""

    def __index__(self):
        raise TypeError("no index")

    def __float__(self):
        return 1.5


# One value, the text of its cell after the reference, and what calamine reads.
CELLS = [
    (None, "/>", ""),
    ("plain", ' t="inlineStr"><is><t>plain</t></is></c>', "plain"),
    (" padded ", ' t="inlineStr"><is><t xml:space="preserve"> padded </t></is></c>', " padded "),
    ("a & <b>", ' t="inlineStr"><is><t>a &amp; &lt;b&gt;</t></is></c>', "a & <b>"),
    (1, "><v>1</v></c>", 1),
    # A spreadsheet number holds integers up to 2^53 exactly; larger ones keep every digit as text.
    (-(2**63), ' t="inlineStr"><is><t>-9223372036854775808</t></is></c>', "-9223372036854775808"),
    (2**53, "><v>9007199254740992.0</v></c>", 2**53),
    (-(2**53), "><v>-9007199254740992.0</v></c>", -(2**53)),
    (2**53 + 1, ' t="inlineStr"><is><t>9007199254740993</t></is></c>', "9007199254740993"),
    (2.5, "><v>2.5</v></c>", 2.5),
    (True, ' t="b"><v>1</v></c>', True),
    (False, ' t="b"><v>0</v></c>', False),
    (np.int64(7), "><v>7</v></c>", 7),
    (Indexed(), "><v>42</v></c>", 42),
    (2**70, ' t="inlineStr"><is><t>1180591620717411303424</t></is></c>', "1180591620717411303424"),
    (np.float32(0.5), "><v>0.5</v></c>", 0.5),
    (decimal.Decimal("1.25"), "><v>1.25</v></c>", 1.25),
    (fractions.Fraction(1, 4), "><v>0.25</v></c>", 0.25),
    (Floating(), "><v>0.25</v></c>", 0.25),
    (BadIndex(), "><v>1.5</v></c>", 1.5),
    (float("nan"), "/>", ""),
    (float("inf"), ' t="inlineStr"><is><t>inf</t></is></c>', "inf"),
    (float("-inf"), ' t="inlineStr"><is><t>-inf</t></is></c>', "-inf"),
    (10**400, f' t="inlineStr"><is><t>{10**400}</t></is></c>', str(10**400)),
    (dt.datetime(2024, 1, 1, 12, 0, 0, 750000), ' s="1"><v>45292.50000868055</v></c>', dt.datetime(2024, 1, 1, 12, 0, 0, 750000)),
    (dt.datetime(2024, 1, 1, 6, tzinfo=dt.timezone(dt.timedelta(hours=5))), ' s="1"><v>45292.25</v></c>',
     dt.datetime(2024, 1, 1, 6)),
    (dt.datetime(1970, 1, 1), ' s="1"><v>25569.0</v></c>', dt.date(1970, 1, 1)),  # midnight reads as a date
    (dt.datetime(1900, 1, 1, 12), ' s="1"><v>1.5</v></c>', dt.datetime(1900, 1, 1, 12)),  # serials as readers count
    (dt.datetime(1900, 3, 1), ' s="1"><v>61.0</v></c>', dt.date(1900, 3, 1)),
    (dt.date(2024, 1, 31), ' s="10"><v>45322.0</v></c>', dt.date(2024, 1, 31)),
    (dt.date(1900, 1, 1), ' s="10"><v>1.0</v></c>', dt.date(1900, 1, 1)),
    # Before 1900 a day has no serial: ISO 8601 text.
    (dt.date(1899, 12, 31), ' t="inlineStr"><is><t>1899-12-31</t></is></c>', "1899-12-31"),
    (dt.datetime(1899, 12, 31, 1, 2, 3, 500000), ' t="inlineStr"><is><t>1899-12-31T01:02:03.5</t></is></c>',
     "1899-12-31T01:02:03.5"),
    (dt.datetime(1, 1, 1), ' t="inlineStr"><is><t>0001-01-01T00:00:00</t></is></c>', "0001-01-01T00:00:00"),
    (dt.time(12, 30), ' t="inlineStr"><is><t>12:30:00</t></is></c>', "12:30:00"),
    (b"raw", ' t="inlineStr"><is><t>b&apos;raw&apos;</t></is></c>', "b'raw'"),
    (Shown(), ' t="inlineStr"><is><t>shown &lt;here&gt;</t></is></c>', "shown <here>"),
]


def test_each_kind_of_value(tmp_path):
    path = tmp_path / "values.xlsx"
    corvane.write_sheet({"v": [v for v, _, _ in CELLS]}, str(path))
    book = open_workbook(str(path))
    xml = book.sheet_xml()
    assert f'<dimension ref="A1:A{len(CELLS) + 1}"/>' in xml
    rows = book.calamine_rows()
    assert rows[0] == ["v"]
    for i, (value, text, read) in enumerate(CELLS, start=2):
        assert f'<row r="{i}"><c r="A{i}"{text}</row>' in xml, (value, text)
        assert rows[i - 1][0] == read, value
    assert book.openpyxl_rows()[CELLS.index(next(c for c in CELLS if c[2] == dt.datetime(2024, 1, 1, 12, 0, 0, 750000))) + 1][0] == dt.datetime(2024, 1, 1, 12, 0, 0, 750000)


def test_part_example_columns_and_exact_worksheet(tmp_path):
    path = tmp_path / "a.xlsx"
    corvane.write_sheet({"a": [1, 2.5, None, "x"], "<b>": ["p", "q", "r", "s"]}, str(path), "Data")
    book = open_workbook(str(path))
    assert book.openpyxl_book.sheetnames == ["Data"]
    assert book.sheet_xml() == (
        '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
        ' xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        '<dimension ref="A1:B5"/><sheetData>'
        '<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1" t="inlineStr"><is><t>&lt;b&gt;</t></is></c></row>'
        '<row r="2"><c r="A2"><v>1</v></c><c r="B2" t="inlineStr"><is><t>p</t></is></c></row>'
        '<row r="3"><c r="A3"><v>2.5</v></c><c r="B3" t="inlineStr"><is><t>q</t></is></c></row>'
        '<row r="4"><c r="A4"/><c r="B4" t="inlineStr"><is><t>r</t></is></c></row>'
        '<row r="5"><c r="A5" t="inlineStr"><is><t>x</t></is></c><c r="B5" t="inlineStr"><is><t>s</t></is></c></row>'
        "</sheetData></worksheet>"
    )
    # No relationships of the sheet, and the fixed style sheet.
    assert set(book.names) == set(PACKAGE_PARTS) | {"xl/worksheets/sheet1.xml"}
    plain = open_workbook(corvane.write_sheet_arrow_to_bytes(pa.table({"a": [1]})))
    assert book.text("xl/styles.xml") == plain.text("xl/styles.xml")


@pytest.mark.parametrize(
    "columns, sheet_name, expected",
    [
        ({}, None, '<dimension ref="A1"/><sheetData/></worksheet>'),
        ({"only": []}, "Empty", '<dimension ref="A1"/><sheetData><row r="1">'),
        ({"a": [], "b": []}, None, '<dimension ref="A1:B1"/><sheetData><row r="1">'),  # the header's cells
    ],
)
def test_empty_sheets(tmp_path, columns, sheet_name, expected):
    path = tmp_path / "empty.xlsx"
    corvane.write_sheet(columns, str(path), sheet_name)
    book = open_workbook(str(path))
    assert expected in book.sheet_xml()
    assert book.openpyxl_book.sheetnames == [sheet_name or "Sheet1"]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda p: corvane.write_sheet({"a": (1, 2)}, p), TypeError, "^Column must be a list$"),
        (lambda p: corvane.write_sheet({"a": "12"}, p), TypeError, "^Column must be a list$"),
        (lambda p: corvane.write_sheet({1: [1]}, p), TypeError, "^'int' object is not an instance of 'str'$"),
        (lambda p: corvane.write_sheet({"a": [Broken()]}, p), ZeroDivisionError, None),
        (lambda p: corvane.write_sheets([{"name": "x"}], p, 1), KeyError, "Missing 'columns' key"),
        (lambda p: corvane.write_sheets([{"columns": [["a", 1]]}], p, 1), TypeError,
         "^'list' object is not an instance of 'dict'$"),
        (lambda p: corvane.write_sheet({"a": [1, 2], "b": [1], "c": []}, p), OSError,
         "^Validation error: Column 'b' has 1 rows, expected 2$"),
        (lambda p: corvane.write_sheet({"a": [1]}, p, "x" * 32), OSError,
         f"^Validation error: Sheet name '{'x' * 32}' exceeds 31 chars$"),
        (lambda p: corvane.write_sheets([{"columns": {}}, {"name": "sheet1", "columns": {}}], p, 2), OSError,
         r"^Validation error: Sheet name 'sheet1' is already taken by sheet 1 \('Sheet1'\)"),
        (lambda p: corvane.write_sheets([], p, 2), OSError,
         "^Validation error: No sheets to write: a workbook needs at least one sheet$"),
        (lambda p: corvane.write_sheet({"a": [None] * 1048576}, p), OSError,
         "^Validation error: Sheet 'Sheet1' would end at row 1048577, past the last row 1048576"),
        (lambda p: corvane.write_sheet({f"c{i}": [] for i in range(16385)}, p), OSError,
         r"^Validation error: Sheet 'Sheet1' has 16385 columns, past the last column XFD \(16384 columns\)$"),
        (lambda p: corvane.write_sheets([{"columns": {"a": [1]}}, {"columns": {"a": ["ok", "x" * 32768]}}], p, 2),
         OSError, r"^Validation error: Cell A3 \(column 'a'\) holds a text of 32768 characters; a cell holds at most "
                  "32767$"),
    ],
)
def test_refusals_write_nothing(tmp_path, call, error, message):
    path = tmp_path / "never.xlsx"
    with pytest.raises(error, match=message):
        call(str(path))
    assert not path.exists()


class Broken:
    def __str__(self):
        return 1 / 0


class Shrinking:
    """Empties the list it is converted from, the moment it is looked at."""

    def __init__(self, victim):
        self.victim = victim

    def __index__(self):
        self.victim.clear()
        return 1


def test_a_list_changed_while_it_is_converted_is_read_as_it_was(tmp_path):
    values = [0, 1, 2]
    values.insert(1, Shrinking(values))
    path = tmp_path / "changed.xlsx"
    corvane.write_sheet({"a": values, "b": ["w", "x", "y", "z"]}, str(path))
    assert [r[0] for r in open_workbook(str(path)).calamine_rows()[1:]] == [0, 1, 1, 2]


def test_write_sheets_names_and_thread_counts(tmp_path):
    sheets = [
        {"name": "first", "columns": {"n": list(range(20000)), "t": [f"text {i}" for i in range(20000)]}},
        {"columns": {"when": [dt.datetime(2020, 1, 1) + dt.timedelta(minutes=i) for i in range(15000)]}},
        {"name": 3, "columns": {"x": [1.5] * 30000, "y": [None] * 30000}},
        {"name": "last", "columns": {}},
    ]
    written = []
    for threads in (1, 2, 4):
        path = tmp_path / f"t{threads}.xlsx"
        with warns_exactly("sheets_data[2]: key 'name' ignored: 3 is not a str; the sheet is named Sheet3"):
            assert corvane.write_sheets(sheets, str(path), threads) is None
        written.append(path.read_bytes())
    assert same_archive(written[1], written[0]) and same_archive(written[2], written[0])
    book = open_workbook(written[0])
    assert book.openpyxl_book.sheetnames == ["first", "Sheet2", "Sheet3", "last"]
    assert not any("_rels/sheet" in n for n in book.names)
    assert book.calamine_rows(0)[20000] == [19999, "text 19999"]
    assert book.calamine_rows(1)[15000] == [dt.datetime(2020, 1, 11, 9, 59)]
    assert book.calamine_rows(2)[1] == [1.5, ""]
    assert book.sheet_xml(4).endswith('<dimension ref="A1"/><sheetData/></worksheet>')


@needs_libreoffice
def test_libreoffice_reads_legacy_values(tmp_path):
    columns = {
        "n": [1, 2.5, None, True, 2**40],
        "text": ["a & b", "<x>", "ünï 日本", " edge ", "x"],
        "when": [dt.datetime(2024, 1, 1, 12), dt.datetime(1999, 12, 31, 23, 59, 59), None,
                 dt.datetime(1970, 1, 1, 0, 0, 1), dt.date(2024, 1, 31)],
    }
    source = tmp_path / "legacy.xlsx"
    corvane.write_sheets([{"name": "Legacy & co", "columns": columns}, {"columns": {"z": [0]}}], str(source), 2)
    converted = open_workbook(convert(str(source), "xlsx", str(tmp_path)))
    assert converted.calamine_book.sheet_names == ["Legacy & co", "Sheet2"]
    rows = converted.calamine_rows(0)
    assert rows[0] == ["n", "text", "when"]
    assert [r[0] for r in rows[1:]] == [1, 2.5, "", True, 2**40]
    assert [r[1] for r in rows[1:]] == columns["text"]
    assert [r[2] for r in rows[1:]] == [dt.datetime(2024, 1, 1, 12), dt.datetime(1999, 12, 31, 23, 59, 59), "",
                                       dt.datetime(1970, 1, 1, 0, 0, 1), dt.date(2024, 1, 31)]


def chart(chart_type, **keys):
    return {"chart_type": chart_type, "data_range": (1, 0, 3, 2), "from_col": 4, "from_row": 1, "to_col": 10,
            "to_row": 15, **keys}


def test_write_sheet_with_charts(tmp_path):
    columns = {"month": ["Jan", "Feb", "Mar"], "sales": [10, 20, 15], "cost": [5.5, 8, 7.25]}
    path = tmp_path / "charts.xlsx"
    with warns_exactly("charts[1] left out: chart_type is 'donut', not one of column, bar, line, pie, scatter or area"):
        corvane.write_sheet(columns, str(path), "Q1 & Q2",
                            [chart("column", title="Sales"), {"chart_type": "donut", "data_range": (1, 0, 3, 2)},
                             chart("line", from_col=11, to_col=18)])
    book = open_workbook(str(path))
    assert book.sheet_xml().endswith('</sheetData><drawing r:id="rIdDraw1"/></worksheet>')
    assert book.text("xl/worksheets/_rels/sheet1.xml.rels") == (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\n'
        '<Relationship Id="rIdDraw1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing"'
        ' Target="../drawings/drawing1.xml"/>\n'
        "</Relationships>"
    )
    # The refused chart dict is left out; the others are numbered on.
    assert sorted(n for n in book.names if n.startswith("xl/charts/")) == ["xl/charts/chart1.xml", "xl/charts/chart2.xml"]
    rels = book.trees["xl/drawings/_rels/drawing1.xml.rels"].findall(
        "{http://schemas.openxmlformats.org/package/2006/relationships}Relationship")
    assert [(r.get("Id"), r.get("Target")) for r in rels] == [
        ("rIdChart1", "../charts/chart1.xml"), ("rIdChart2", "../charts/chart2.xml")]
    drawing = book.text("xl/drawings/drawing1.xml")
    assert re.findall(r'<xdr:cNvPr id="(\d+)"', drawing) == ["1001", "1002"]
    assert "xdr:pic" not in drawing
    assert "<c:f>'Q1 &amp; Q2'!$B$2:$B$4</c:f>" in book.text("xl/charts/chart1.xml")
    # Each series named by its header cell, whose text the chart caches.
    assert re.findall(r"<c:f>'Q1 &amp; Q2'!(\$\w\$1)</c:f>\n<c:strCache>\n<c:ptCount val=\"1\"/>\n<c:pt idx=\"0\">\n<c:v>(\w+)<",
                      book.text("xl/charts/chart1.xml")) == [("$A$1", "month"), ("$B$1", "sales"), ("$C$1", "cost")]
    assert "<c:lineChart>" in book.text("xl/charts/chart2.xml")
    assert len(book.openpyxl_book["Q1 & Q2"]._charts) == 2
    assert book.calamine_rows()[1:] == [["Jan", 10, 5.5], ["Feb", 20, 8], ["Mar", 15, 7.25]]


def test_charts_without_columns_still_make_a_workbook(tmp_path):
    path = tmp_path / "empty-chart.xlsx"
    corvane.write_sheet({}, str(path), charts=[chart("pie")])
    book = open_workbook(str(path))
    assert book.sheet_xml().endswith('<sheetData/><drawing r:id="rIdDraw1"/></worksheet>')
    assert "xl/charts/chart1.xml" in book.names


def test_write_sheets_names_keys_it_does_not_know(tmp_path):
    with warns_exactly("sheets_data[0]: key 'colums' ignored: not a sheet dict key; did you mean 'columns'?",
                       "sheets_data[0]: key 'sheet_name' ignored: not a sheet dict key"):
        corvane.write_sheets([{"columns": {"a": [1]}, "colums": {"b": [2]}, "sheet_name": "x"}],
                             str(tmp_path / "x.xlsx"), 1)
