"""Formulas and hyperlinks: the formula text as the file format stores it,
cached results typed so readers show them, and formula, hyperlink and styled
cells beside and below the data written in their rows."""
import csv
import re
from urllib.parse import unquote

import pyarrow as pa
import pytest

import corvane
from libreoffice import convert, needs_libreoffice
from workbook_check import open_workbook

TABLE = pa.table({"item": ["pen", "ink", "pad"], "price": [1.5, 2.0, 4.25], "qty": [2, 3, 1]})


def write(**options):
    return open_workbook(corvane.write_sheet_arrow_to_bytes(TABLE, **options))


def cells_of(xml: str, n: int) -> str:
    m = re.search(rf'<row r="{n}"[^>]*>(.*?)</row>', xml)
    assert m, f"no row {n}"
    return m.group(1)


@pytest.mark.parametrize(
    "formula, cached, cell, read_back",
    [
        ("=B2*C2", "3", '<c r="D2"><f>B2*C2</f><v>3</v></c>', 3),
        ("B2*C2", "3.0", '<c r="D2"><f>B2*C2</f><v>3.0</v></c>', 3),
        ("==B2", None, '<c r="D2"><f>=B2</f></c>', None),  # one sign is the habit, the second is the caller's
        ('=A2&" x"&C2', "pen x 2", '<c r="D2" t="str"><f>A2&amp;&quot; x&quot;&amp;C2</f><v>pen x 2</v></c>', "pen x 2"),
        ('=IF(C2>1,"many","one")', "many", '<c r="D2" t="str"><f>IF(C2&gt;1,&quot;many&quot;,&quot;one&quot;)</f><v>many</v></c>', "many"),
        ("=B2", "-1e-3", '<c r="D2"><f>B2</f><v>-1e-3</v></c>', -0.001),
        ("=B2", "1,5", '<c r="D2" t="str"><f>B2</f><v>1,5</v></c>', "1,5"),
    ],
)
def test_formula_text_and_cached_result(formula, cached, cell, read_back):
    wb = write(formulas=[(2, 3, formula, cached)])
    assert cells_of(wb.sheet_xml(), 2).endswith(cell)
    assert wb.openpyxl_book.worksheets[0]["D2"].value == "=" + formula.removeprefix("=")
    row = wb.calamine_rows()[1]
    assert (row[3] if len(row) > 3 else "") == (read_back if read_back is not None else "")


def test_cells_beside_and_below_the_data():
    # The everyday report: a computed column beside the data, a total row
    # under it, links in the new column and under the total, a styled empty
    # cell further down; lists in no particular order.
    formulas = [(5, 3, "=SUM(D2:D4)", "14.25"), (5, 0, '="Total"', "Total")]
    formulas += [(r, 3, f"=B{r}*C{r}", cached) for r, cached in ((2, "3"), (3, "6"), (4, "4.25"))]
    hyperlinks = [(7, 0, "https://example.com/terms?a=1&b=2", "Terms"), (3, 4, "https://example.com/ink", None)]
    wb = write(formulas=formulas, hyperlinks=hyperlinks, row_heights={7: 24.0})
    xml = wb.sheet_xml()
    assert '<dimension ref="A1:E7"/>' in xml
    assert cells_of(xml, 3) == (
        '<c r="A3" t="inlineStr"><is><t>ink</t></is></c><c r="B3"><v>2</v></c><c r="C3"><v>3</v></c>'
        '<c r="D3"><f>B3*C3</f><v>6</v></c>'
        '<c r="E3" s="9" t="inlineStr"><is><t>https://example.com/ink</t></is></c>'
    )
    assert cells_of(xml, 5) == (
        '<c r="A5" t="str"><f>&quot;Total&quot;</f><v>Total</v></c><c r="D5"><f>SUM(D2:D4)</f><v>14.25</v></c>'
    )
    assert '<row r="6"' not in xml
    assert re.search(r'<row r="7" ht="24.0" customHeight="1"><c r="A7" s="9" t="inlineStr"><is><t>Terms</t></is></c></row></sheetData>', xml)
    assert wb.calamine_rows() == [
        ["item", "price", "qty", "", ""],
        ["pen", 1.5, 2, 3, ""],
        ["ink", 2.0, 3, 6, "https://example.com/ink"],
        ["pad", 4.25, 1, 4.25, ""],
        ["Total", "", "", 14.25, ""],
        ["", "", "", "", ""],
        ["Terms", "", "", "", ""],
    ]
    ws = wb.openpyxl_book.worksheets[0]
    assert (ws.max_row, ws.max_column) == (7, 5)
    assert ws["D5"].value == "=SUM(D2:D4)" and ws["A5"].value == '="Total"'
    assert ws["A7"].hyperlink.target == "https://example.com/terms?a=1&b=2"
    assert ws["E3"].hyperlink.target == "https://example.com/ink"
    rels = wb.text("xl/worksheets/_rels/sheet1.xml.rels")
    assert 'Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" ' \
           'Target="https://example.com/terms?a=1&amp;b=2" TargetMode="External"/>' in rels
    assert '<hyperlinks><hyperlink ref="A7" r:id="rId1"/><hyperlink ref="E3" r:id="rId2"/></hyperlinks>' in xml


def test_styled_cells_beside_and_below_the_data_keep_their_styles():
    wb = write(
        cell_styles=[{"row": 5, "col": 1, "font": {"bold": True}, "number_format": "0.00"},
                     {"row": 2, "col": 4, "fill": {"pattern": "solid", "fg_color": "FFFF00"}}],
        formulas=[(5, 1, "=SUM(B2:B4)", "7.75")],
    )
    xml = wb.sheet_xml()
    assert '<dimension ref="A1:E5"/>' in xml
    total = re.search(r'<row r="5"><c r="B5" s="(\d+)"><f>SUM\(B2:B4\)</f><v>7.75</v></c></row>', xml)
    beside = re.search(r'<c r="E2" s="(\d+)"/></row>', xml)
    assert total and beside and total.group(1) != beside.group(1)
    ws = wb.openpyxl_book.worksheets[0]
    assert ws["B5"].font.b and ws["B5"].number_format == "0.00"
    assert ws["E2"].fill.fgColor.rgb == "FFFFFF00" and ws["E2"].value is None


def test_options_on_the_header_row_win_as_on_data_rows():
    # A title for the computed column beside the header, a formula and a
    # link on header cells, a cell beside the header row a table inserts.
    wb = write(
        formulas=[(1, 3, '="total"', "total"), (1, 1, "=1", "1"), (3, 4, "=2", "2")],
        hyperlinks=[(1, 0, "https://example.com/", None), (1, 2, "https://example.com/qty", "Quantity")],
        cell_styles=[{"row": 1, "col": 2, "font": {"italic": True}}, {"row": 1, "col": 3, "font": {"italic": True}}],
        tables=[{"name": "Lower", "start_row": 3, "start_col": 0}],
        styled_headers=True,
    )
    xml = wb.sheet_xml()
    assert '<dimension ref="A1:E5"/>' in xml
    italic = re.search(r'<c r="D1" s="(\d+)" t="str">', xml).group(1)
    assert cells_of(xml, 1) == (
        '<c r="A1" s="9" t="inlineStr"><is><t>item</t></is></c>'  # the name, in the link style
        '<c r="B1" s="2"><f>1</f><v>1</v></c>'  # the formula, in the header's bold
        '<c r="C1" s="9" t="inlineStr"><is><t>Quantity</t></is></c>'
        f'<c r="D1" s="{italic}" t="str"><f>&quot;total&quot;</f><v>total</v></c>')
    assert '<hyperlinks><hyperlink ref="A1" r:id="rId1"/><hyperlink ref="C1" r:id="rId2"/></hyperlinks>' in xml
    assert wb.calamine_rows() == [
        ["item", 1.0, "Quantity", "total", ""],
        ["pen", 1.5, 2, "", ""],
        ["item", "price", "qty", "", 2],
        ["ink", 2.0, 3, "", ""],
        ["pad", 4.25, 1, "", ""],
    ]


def test_options_above_the_header_are_written():
    # Rows of the caller's text above the header, and a row above it that
    # only the options name: each option cell is written where it says.
    wb = write(
        data_start_row=3, header_content=[(1, 1, "b"), (1, 0, "a"), (1, 0, "A")],
        formulas=[(2, 1, "=1+1", "2")], hyperlinks=[(1, 1, "#Sheet1!B3", None), (2, 0, "https://example.com/", None)],
        cell_styles=[{"row": 1, "col": 0, "font": {"bold": True}}, {"row": 2, "col": 2, "font": {"bold": True}}],
    )
    xml = wb.sheet_xml()
    assert cells_of(xml, 1) == ('<c r="A1" s="2" t="inlineStr"><is><t>A</t></is></c>'
                                '<c r="B1" s="9" t="inlineStr"><is><t>b</t></is></c>')
    assert cells_of(xml, 2) == ('<c r="A2" s="9" t="inlineStr"><is><t>https://example.com/</t></is></c>'
                                '<c r="B2"><f>1+1</f><v>2</v></c><c r="C2" s="2"/>')
    assert wb.calamine_rows()[:3] == [["A", "b", ""], ["https://example.com/", 2.0, ""], ["item", "price", "qty"]]


@pytest.mark.parametrize(
    "options, message",
    [
        (dict(formulas=[(0, 0, "1", None)]), "Sheet 'Sheet1': formulas item 1: row 0 is before the first row 1"),
        # Cells beside and below the data are written, so they must lie in the grid.
        (dict(formulas=[(2, 0, "1", None), (9, 16384, "1", None)]),
         "Sheet 'Sheet1': formulas item 2: column 16384 is past the last column XFD (16383)"),
        (dict(hyperlinks=[(1, 20000, "https://x/", None)]), "Sheet 'Sheet1': hyperlinks item 1: column 20000 is past"),
        (dict(cell_styles=[{"row": 1048577, "col": 0, "font": {"bold": True}}]),
         "Sheet 'Sheet1' would end at row 1048577, past the last row 1048576"),
        # A table's header cells hold the column names its part repeats.
        (dict(formulas=[(1, 1, "=1", None)], tables=[{"name": "Sales", "start_row": 1, "start_col": 0}]),
         "formulas names cell B1, a header cell of table 'Sales'; a table's header cells hold its column names"),
        (dict(formulas=[(3, 2, "=1", None)], tables=[{"name": "Lower", "start_row": 3, "start_col": 1}]),
         "formulas names cell C3, a header cell of table 'Lower'"),
    ],
)
def test_cells_without_a_place_in_the_sheet_are_refused(options, message):
    with pytest.raises(OSError, match="^Validation error: " + re.escape(message)):
        corvane.write_sheet_arrow_to_bytes(TABLE, **options)


LONGEST = "é" * 32766 + "x"  # 32767 characters, more bytes than that


@pytest.mark.parametrize(
    "options, message",
    [
        (dict(hyperlinks=[(2, 0, "https://x/", LONGEST + "y")]), "The hyperlink of cell A2 holds a text of 32768"),
        (dict(hyperlinks=[(5, 4, "https://x/" + "a" * 32758, None)]), "The hyperlink of cell E5 holds a text of 32768"),
        # A character past U+FFFF counts two, as spreadsheet programs count.
        (dict(formulas=[(2, 3, '="x"', "a" * 32766 + "😀")]),
         "The cached value of the formula of cell D2 holds a text of 32768"),
    ],
)
def test_shown_texts_too_long_for_a_cell_are_refused(options, message):
    with pytest.raises(OSError, match="^Validation error: " + re.escape(message)):
        corvane.write_sheet_arrow_to_bytes(TABLE, **options)


def test_shown_texts_of_the_longest_cell_text_are_written():
    wb = write(hyperlinks=[(2, 0, "https://x/", LONGEST)], formulas=[(2, 3, '="x"', LONGEST)])
    ws = wb.openpyxl_book.active
    assert ws["A2"].value == LONGEST and ws["A2"].hyperlink.target == "https://x/"
    assert ws["D2"].value == '="x"'


def test_long_lists_whose_texts_outgrow_a_sample_of_them():
    # Room for the texts is reserved from a few items spread over the list:
    # here those are short and every other one long, so the room runs out
    # again and again while the list is converted.
    n = 1000
    sampled = {s * n // 64 for s in range(64)}
    def text(i, base):
        return f"{base}{i}" if i in sampled else f"{base}{i}" + "é" * (500 + i)
    formulas = [(5 + i, 0, f'="{text(i, "f")}"', text(i, "v")) for i in range(n)]
    links = [(5 + i, 1, "https://x/" + text(i, "u"), text(i, "d")) for i in range(n)]
    wb = write(formulas=formulas, hyperlinks=links)
    ws = wb.openpyxl_book.active
    rows = wb.calamine_rows()
    for i in range(n):
        assert ws.cell(5 + i, 1).value == f'="{text(i, "f")}"'
        assert rows[4 + i][:2] == [text(i, "v"), text(i, "d")]
        assert unquote(ws.cell(5 + i, 2).hyperlink.target) == "https://x/" + text(i, "u")


@needs_libreoffice
def test_libreoffice_shows_text_results_and_the_cells_below_the_data(tmp_path):
    source = str(tmp_path / "formulas.xlsx")
    corvane.write_sheet_arrow(
        TABLE, source,
        formulas=[(2, 3, '=A2&"!"', "pen!"), (3, 3, "=B3*C3", "6"), (5, 1, "=SUM(B2:B4)", "7.75")],
        hyperlinks=[(6, 0, "https://example.com/", "site")],
    )
    out = convert(source, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false", str(tmp_path))
    with open(out, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    assert rows[1][3] == "pen!"
    assert float(rows[2][3]) == 6
    assert float(rows[4][1]) == 7.75
    assert rows[5][0] == "site"


def test_a_linked_data_cell_keeps_its_value():
    # The link's display text when it has one; else the cell's own value in
    # the link style (a date keeps its date format); the address only where
    # the cell shows nothing.
    table = pa.table({"city": ["Oslo", "", None], "n": [7, 8, 9],
                      "day": pa.array([19723, 19724, 19725], pa.date32())})
    links = [(2, 0, "https://en.wikipedia.org/wiki/Oslo", None), (3, 0, "https://x/empty", None),
             (4, 0, "https://x/null", None), (2, 1, "https://x/n", None), (3, 1, "https://x/shown", "Shown"),
             (2, 2, "https://x/day", None)]
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(table, hyperlinks=links))
    xml = book.sheet_xml()
    assert cells_of(xml, 2) == ('<c r="A2" s="9" t="inlineStr"><is><t>Oslo</t></is></c><c r="B2" s="9"><v>7</v></c>'
                                '<c r="C2" s="10"><v>45292.0</v></c>')
    assert cells_of(xml, 3).startswith('<c r="A3" s="9" t="inlineStr"><is><t>https://x/empty</t></is></c>'
                                       '<c r="B3" s="9" t="inlineStr"><is><t>Shown</t></is></c>')
    assert cells_of(xml, 4).startswith('<c r="A4" s="9" t="inlineStr"><is><t>https://x/null</t></is></c>')
    rows = book.calamine_rows()
    assert [row[0] for row in rows] == ["city", "Oslo", "https://x/empty", "https://x/null"]
    ws = book.openpyxl_book.active
    assert ws["A2"].hyperlink.target == "https://en.wikipedia.org/wiki/Oslo" and ws["A2"].font.u == "single"


def test_links_into_the_workbook_are_locations():
    links = [(2, 0, "#'Sheet 2'!B2", None), (3, 0, "https://example.com/", None),
             (4, 0, "internal:Sheet2!A1", "There"), (5, 0, "#Sheet 2!C3", None), (6, 0, "#Tom's!A1", None),
             (7, 0, "#Total", None)]
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(TABLE, hyperlinks=links))
    assert re.search(r"<hyperlinks>.*</hyperlinks>", book.sheet_xml()).group(0) == (
        '<hyperlinks><hyperlink ref="A2" location="&apos;Sheet 2&apos;!B2"/><hyperlink ref="A3" r:id="rId2"/>'
        '<hyperlink ref="A4" location="Sheet2!A1"/><hyperlink ref="A5" location="&apos;Sheet 2&apos;!C3"/>'
        '<hyperlink ref="A6" location="&apos;Tom&apos;&apos;s&apos;!A1"/><hyperlink ref="A7" location="Total"/>'
        "</hyperlinks>")
    rels = book.text("xl/worksheets/_rels/sheet1.xml.rels")
    assert rels.count("<Relationship ") == 1 and 'Id="rId2"' in rels and 'Target="https://example.com/"' in rels
    ws = book.openpyxl_book.active
    assert (ws["A2"].hyperlink.location, ws["A4"].hyperlink.location) == ("'Sheet 2'!B2", "Sheet2!A1")
    # With only such links the sheet needs no relationships at all.
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(TABLE, hyperlinks=links[:1]))
    assert "xl/worksheets/_rels/sheet1.xml.rels" not in book.parts


@pytest.mark.parametrize(
    "url, target",
    [
        ("https://example.com/a b<c>\"d\"{e}|f^h`", "https://example.com/a%20b%3Cc%3E%22d%22%7Be%7D%7Cf%5Eh%60"),
        # Windows paths keep their separators: programs open them as written.
        ("C:\\reports\\q1 2024.xlsx", "C:\\reports\\q1%202024.xlsx"),
        ("\\\\server\\share\\a.xlsx", "\\\\server\\share\\a.xlsx"),
        ("https://example.com/søk?q=ä&x=1#top", "https://example.com/s%C3%B8k?q=%C3%A4&amp;x=1#top"),
        # Escapes already made are kept; a '%' that starts none is escaped itself.
        ("https://example.com/a%20b%2Fc?p=100%", "https://example.com/a%20b%2Fc?p=100%25"),
        ("mailto:someone@example.com?subject=Hi there", "mailto:someone@example.com?subject=Hi%20there"),
        ("https://example.com/[v6]:8080/~x;y=1,2!$'()*+", "https://example.com/[v6]:8080/~x;y=1,2!$&apos;()*+"),
    ],
)
def test_addresses_are_percent_encoded_where_uris_require_it(url, target):
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(TABLE, hyperlinks=[(2, 0, url, "x")]))
    assert f'Target="{target}" TargetMode="External"' in book.text("xl/worksheets/_rels/sheet1.xml.rels")
