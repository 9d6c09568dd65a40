"""The style sheet end to end: the fixed xl/styles.xml and column number formats."""
import re

import pyarrow as pa
import pytest

import corvane
from workbook_check import open_workbook

MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS = {"m": MAIN_NS}

FIXED_NUM_FMTS = (
    '  <numFmt numFmtId="164" formatCode="yyyy-mm-dd hh:mm:ss"/>\n'
    '  <numFmt numFmtId="165" formatCode="0"/>\n'
    '  <numFmt numFmtId="166" formatCode="0.00"/>\n'
    '  <numFmt numFmtId="167" formatCode="0.0000"/>\n'
    '  <numFmt numFmtId="168" formatCode="$#,##0.00"/>\n'
    '  <numFmt numFmtId="169" formatCode="$#,##0"/>\n'
    '  <numFmt numFmtId="170" formatCode="hh:mm:ss"/>\n'
    '  <numFmt numFmtId="171" formatCode="_(* #,##0.00_);_(* (#,##0.00);_(* &quot;-&quot;??_);_(@_)"/>\n'
    '  <numFmt numFmtId="172" formatCode="_(* #,##0_);_(* (#,##0);_(* &quot;-&quot;_);_(@_)"/>\n'
    '  <numFmt numFmtId="173" formatCode="#,##0"/>\n'
    '  <numFmt numFmtId="174" formatCode="0%"/>\n'
    '  <numFmt numFmtId="175" formatCode="0.00E+00"/>\n'
    '  <numFmt numFmtId="176" formatCode="# ?/?"/>\n'
    '  <numFmt numFmtId="177" formatCode="# ??/??"/>\n'
)

FIXED_STYLES = (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    f'<styleSheet xmlns="{MAIN_NS}">\n'
    '<numFmts count="14">\n' + FIXED_NUM_FMTS + "</numFmts>\n"
    '<fonts count="3">\n'
    '  <font><sz val="11"/><name val="Calibri"/><family val="2"/></font>\n'
    '  <font><b/><sz val="11"/><name val="Calibri"/><family val="2"/></font>\n'
    '  <font><u/><sz val="11"/><color rgb="FF0000FF"/><name val="Calibri"/><family val="2"/></font>\n'
    "</fonts>\n"
    '<fills count="3">\n'
    '  <fill><patternFill patternType="none"/></fill>\n'
    '  <fill><patternFill patternType="gray125"/></fill>\n'
    '  <fill><patternFill patternType="solid"><fgColor rgb="FFD9D9D9"/></patternFill></fill>\n'
    "</fills>\n"
    '<borders count="1">\n'
    "  <border><left/><right/><top/><bottom/><diagonal/></border>\n"
    "</borders>\n"
    '<cellStyleXfs count="1">\n'
    '  <xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>\n'
    "</cellStyleXfs>\n"
    '<cellXfs count="11">\n'
    '  <xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>\n'
    '  <xf numFmtId="164" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
    '  <xf numFmtId="0" fontId="1" fillId="0" borderId="0" applyFont="1"/>\n'
    '  <xf numFmtId="0" fontId="1" fillId="2" borderId="0" applyFont="1" applyFill="1"/>\n'
    '  <xf numFmtId="168" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
    '  <xf numFmtId="9" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
    '  <xf numFmtId="10" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
    '  <xf numFmtId="165" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
    '  <xf numFmtId="166" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
    '  <xf numFmtId="0" fontId="2" fillId="0" borderId="0" applyFont="1"/>\n'
    '  <xf numFmtId="14" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
    "</cellXfs>\n"
    '<cellStyles count="1">\n'
    '  <cellStyle name="Normal" xfId="0" builtinId="0"/>\n'
    "</cellStyles>\n"
    '<dxfs count="0">\n'
    "</dxfs>\n"
    "</styleSheet>"
)

NAMED_FORMATS = (
    "Named formats: general, integer, decimal2, decimal4, percentage, percentage_decimal, currency, "
    "currency_rounded, date, datetime, time, scientific, fraction, fraction_two_digits, thousands, "
    "percentage_integer"
)


@pytest.fixture
def numbers() -> pa.Table:
    return pa.table(
        {
            "price": pa.array([1.5, -2.25, None], pa.float64()),
            "t": pa.array([0.25, 0.5, 0.75], pa.float64()),
            "x": pa.array([1, 2, 3], pa.int64()),
            "y": pa.array([0.125, None, 3.0], pa.float64()),
            "plain": pa.array([7, 8, 9], pa.int32()),
        }
    )


def cell_styles_of(book, n: int = 1) -> dict[str, str | None]:
    """Cell reference to its s attribute, for every cell of a sheet."""
    sheet = book.trees[f"xl/worksheets/sheet{n}.xml"]
    return {c.get("r"): c.get("s") for c in sheet.iterfind(".//m:sheetData/m:row/m:c", NS)}


def column_styles(styles: dict[str, str | None], letter: str) -> set[str | None]:
    return {s for ref, s in styles.items() if re.fullmatch(letter + r"([2-9]|\d\d+)", ref)}


def test_default_workbook_has_the_fixed_style_sheet(numbers):
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(numbers))
    assert book.text("xl/styles.xml") == FIXED_STYLES
    assert book.trees["xl/styles.xml"].tag == f"{{{MAIN_NS}}}styleSheet"


def test_column_formats_end_to_end(numbers):
    formats = {
        "price": "CURRENCY",
        "t": "time",
        "x": "0.000",
        "y": "0.000",
        "plain": "",
        "no such column": "0.0",
    }
    with pytest.warns(UserWarning, match="column_formats: the format of column 'plain' left out: an empty text"):
        book = open_workbook(corvane.write_sheet_arrow_to_bytes(numbers, column_formats=formats))
    styles = cell_styles_of(book)
    assert column_styles(styles, "A") == {"4"}
    assert column_styles(styles, "B") == {"11"}
    assert column_styles(styles, "C") == {"12"}
    assert column_styles(styles, "D") == {"12"}
    assert column_styles(styles, "E") == {None}

    xml = book.text("xl/styles.xml")
    assert '<numFmts count="15">\n' + FIXED_NUM_FMTS + '  <numFmt numFmtId="178" formatCode="0.000"/>\n</numFmts>' in xml
    assert xml.count("<numFmt ") == 15
    assert (
        '  <xf numFmtId="170" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
        '  <xf numFmtId="178" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
        "</cellXfs>" in xml
    )
    assert '<cellXfs count="13">' in xml

    ws = book.openpyxl_book.worksheets[0]
    assert ws["A2"].number_format == "$#,##0.00"
    assert ws["A2"].value == 1.5
    assert ws["B2"].number_format == "hh:mm:ss"
    assert ws["C3"].number_format == "0.000"
    assert ws["C3"].value == 2
    assert ws["D2"].number_format == "0.000"
    assert ws["E2"].number_format == "General"


@pytest.mark.parametrize(
    "text, number_format",
    [
        ("0.00E+00", "0.00E+00"),
        ("Scientific", "0.00E+00"),
        ("percentage_integer", "0%"),
        ("# ??/??", "# ??/??"),
        ("0.0000", "0.0000"),
        ("mmm-yyyy", "mmm-yyyy"),
        ('0.0" kg & more"', '0.0" kg & more"'),
    ],
)
def test_format_reads_back(text, number_format):
    table = pa.table({"v": pa.array([1.0, 2.0])})
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(table, column_formats={"v": text}))
    assert book.openpyxl_book.worksheets[0]["A2"].number_format == number_format


def test_escaped_custom_code_in_style_sheet():
    table = pa.table({"v": pa.array([1.0])})
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(table, column_formats={"v": '0" a&b"'}))
    assert '  <numFmt numFmtId="178" formatCode="0&quot; a&amp;b&quot;"/>\n' in book.text("xl/styles.xml")


@pytest.mark.parametrize(
    "code, reason, closest",
    [
        # Mistyped names: readers would show "###" in every cell.
        ("decimal1", "The letter 'c' stands outside quotes; a code quotes its text, as in '0.0 \"kg\"'.", "decimal2"),
        ("currency0", "The letter 'c' stands outside quotes; a code quotes its text, as in '0.0 \"kg\"'.", "currency"),
        ("percentage2", "The letter 'p' stands outside quotes; a code quotes its text, as in '0.0 \"kg\"'.", "percentage"),
        ("date_iso", "The letter 'a' stands outside quotes; a code quotes its text, as in '0.0 \"kg\"'.", "datetime"),
        # Nothing near enough to a name to suggest one.
        ("Währung", "The letter 'W' stands outside quotes; a code quotes its text, as in '0.0 \"kg\"'.", None),
        ('0.0 "kg', "A '\"' opens a text that no '\"' closes.", None),
        ("[Purple]0", "The bracket '[Purple]' is no colour, condition, locale or elapsed time.", None),
        ("0;0;0;@;0", "It has more than four sections.", None),
    ],
)
def test_unreadable_custom_code_fails_the_write(code, reason, closest):
    table = pa.table({"a": pa.array([1]), "b": pa.array([2])})
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow_to_bytes(table, column_formats={"a": "currency", "b": code})
    suggestion = f" Did you mean the named format '{closest}'?" if closest else ""
    assert str(info.value) == f"Validation error: Invalid format code: '{code}'. {reason}{suggestion} {NAMED_FORMATS}"


# The built-in formats spreadsheet programs ship (ids 0 to 49, in the
# standard's spelling and in theirs where the two differ) and common custom
# codes, among them codes of letters and blanks alone.
READABLE_CODES = [
    "0.00", "#,##0.00", "$#,##0_);($#,##0)", "$#,##0.00_);[Red]($#,##0.00)", "0.00%", "0.00E+00", "# ?/?",
    "mm-dd-yy", "m/d/yyyy", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm:ss",
    "m/d/yy h:mm", "#,##0 ;(#,##0)", "#,##0 ;[Red](#,##0)", "#,##0.00;[Red](#,##0.00)", "#,##0_);[Red](#,##0)",
    '_(* #,##0_);_(* \\(#,##0\\);_(* "-"_);_(@_)', '_("$"* #,##0.00_);_("$"* \\(#,##0.00\\);_("$"* "-"??_);_(@_)',
    "mm:ss", "[h]:mm:ss", "mmss.0", "mm:ss.0", "##0.0E+0", "@",
    "yyyy", "mmmm", "dddd", "mmm yyyy", "dd mmm yyyy", "dddd, mmmm dd, yyyy", "[$-409]dddd, mmmm d, yyyy",
    "hh:mm:ss.000", "[mm]:ss", '#,##0.00 "USD"', '0.0,,"M"', '[>=1000000]0.0,,"M";[>=1000]0.0,"K";0',
    "[<=9999999]###-####;(###) ###-####", "000-00-0000", "[Blue][>=100]0;[Red][<0]0;0", ";;;",
    "#,##0.00 [$€-407]", "€ #,##0", '_-* #,##0.00 €_-;-* #,##0.00 €_-;_-* "-"?? €_-;_-@_-', "0 \\k\\g", "   ",
]


def test_readable_custom_codes_are_written_as_given():
    table = pa.table({f"c{i}": pa.array([1.5]) for i in range(len(READABLE_CODES))})
    formats = {f"c{i}": code for i, code in enumerate(READABLE_CODES)}
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(table, column_formats=formats))
    row = next(book.openpyxl_book.worksheets[0].iter_rows(min_row=2, max_row=2))
    assert [cell.number_format for cell in row] == READABLE_CODES


def test_invalid_code_writes_no_file(tmp_path):
    path = tmp_path / "out.xlsx"
    table = pa.table({"a": pa.array([1])})
    with pytest.raises(OSError, match=r"^Validation error: Invalid format code: 'decimal1'"):
        corvane.write_sheet_arrow(table, str(path), column_formats={"a": "decimal1"})
    assert not path.exists()


def test_custom_codes_are_shared_across_sheets():
    t = pa.table({"a": pa.array([1.0]), "b": pa.array([2.0])})
    raw = corvane.write_sheets_arrow_to_bytes(
        [
            {"data": t, "name": "one", "column_formats": {"a": "0.000", "b": "mm/dd/yyyy"}},
            {"data": t, "name": "two", "column_formats": {"a": "MM/DD/YYYY", "b": "0.000"}},
        ]
    )
    book = open_workbook(raw)
    xml = book.text("xl/styles.xml")
    assert (
        '  <numFmt numFmtId="178" formatCode="0.000"/>\n'
        '  <numFmt numFmtId="179" formatCode="mm/dd/yyyy"/>\n'
        '  <numFmt numFmtId="180" formatCode="MM/DD/YYYY"/>\n'
        "</numFmts>" in xml
    )
    assert cell_styles_of(book, 1) == {"A1": None, "B1": None, "A2": "11", "B2": "12"}
    assert cell_styles_of(book, 2) == {"A1": None, "B1": None, "A2": "13", "B2": "11"}
