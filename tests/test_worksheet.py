"""The worksheet part end to end: every Arrow type, nulls, slices and batches,
read back by two readers and checked as exact cell text."""
import datetime as dt
import decimal
import io
import re
import zipfile

import pyarrow as pa
import pytest

import corvane
from workbook_check import assert_matches_arrow, open_workbook


def write(data, **options):
    return open_workbook(corvane.write_sheet_arrow_to_bytes(data, **options))


def row_xml(xml: str, n: int) -> str:
    m = re.search(rf'<row r="{n}"[^>]*>.*?</row>', xml)
    assert m, f"no row {n}"
    return m.group(0)


def cells_of(xml: str, n: int) -> str:
    """The cells of row n without the row element around them."""
    return re.sub(r"^<row[^>]*>|</row>$", "", row_xml(xml, n))


def all_types_table(n_copies: int = 1) -> pa.Table:
    utc = dt.timezone.utc
    columns = {
        "bool": pa.array([True, False, None, True], pa.bool_()),
        "i8": pa.array([-128, 127, None, 0], pa.int8()),
        "i16": pa.array([-32768, 32767, None, 1], pa.int16()),
        "i32": pa.array([-(2**31), 2**31 - 1, None, 2], pa.int32()),
        "i64": pa.array([-(2**53) + 1, 2**53 - 1, None, -3], pa.int64()),
        "u8": pa.array([255, 0, None, 4], pa.uint8()),
        "u16": pa.array([65535, 0, None, 5], pa.uint16()),
        "u32": pa.array([2**32 - 1, 0, None, 6], pa.uint32()),
        "u64": pa.array([2**53, 0, None, 7], pa.uint64()),
        "f32": pa.array([0.1, -2.5, None, float("inf")], pa.float32()),
        "f64": pa.array([0.1, 1e16, None, float("nan")], pa.float64()),
        "d32": pa.array([dt.date(2024, 1, 1), dt.date(1900, 3, 1), None, dt.date(9999, 12, 31)], pa.date32()),
        "d64": pa.array([dt.date(1970, 1, 2), dt.date(2000, 2, 29), None, dt.date(1969, 12, 31)], pa.date64()),
        "ts_s": pa.array([dt.datetime(2024, 5, 6, 7, 8, 9), None, dt.datetime(1900, 3, 1), dt.datetime(1970, 1, 1)], pa.timestamp("s")),
        "ts_ms": pa.array([dt.datetime(2024, 5, 6, 7, 8, 9, 999000), None, dt.datetime(2100, 1, 1), dt.datetime(1969, 12, 31, 23, 59, 59, 500000)], pa.timestamp("ms")),
        "ts_us_tz": pa.array([dt.datetime(2024, 5, 6, 7, 8, 9, tzinfo=utc), None, dt.datetime(1999, 12, 31, 23, 59, 59, tzinfo=utc), dt.datetime(1970, 1, 1, tzinfo=utc)], pa.timestamp("us", tz="Asia/Kolkata")),
        "ts_ns": pa.array([dt.datetime(2024, 5, 6, 7, 8, 9, 123456), None, dt.datetime(1970, 1, 1), dt.datetime(2262, 4, 11)], pa.timestamp("ns")),
        "s": pa.array(["alpha", "b & <c> \"d\" 'e'", None, "ünïcødé €"], pa.string()),
        "ls": pa.array(["x", None, "", "long " * 20], pa.large_string()),
    }
    table = pa.table(columns)
    return pa.concat_tables([table] * n_copies) if n_copies > 1 else table


def test_every_type_reads_back(tmp_path):
    table = all_types_table()
    wb = write(table)
    assert_matches_arrow(wb.calamine_rows(), table)
    rows = wb.openpyxl_rows()
    assert rows[0] == tuple(table.column_names)
    assert rows[1][0] is True and rows[2][0] is False and rows[3][0] is None
    assert rows[1][table.column_names.index("d32")] == dt.datetime(2024, 1, 1)
    assert rows[1][table.column_names.index("ts_us_tz")] == dt.datetime(2024, 5, 6, 7, 8, 9)
    assert rows[2][table.column_names.index("s")] == "b & <c> \"d\" 'e'"


def test_every_type_exact_row():
    xml = write(all_types_table()).sheet_xml()
    assert '<dimension ref="A1:S5"/>' in xml
    assert cells_of(xml, 2) == (
        '<c r="A2" t="b"><v>1</v></c>'
        '<c r="B2"><v>-128</v></c>'
        '<c r="C2"><v>-32768</v></c>'
        '<c r="D2"><v>-2147483648</v></c>'
        '<c r="E2"><v>-9007199254740991</v></c>'
        '<c r="F2"><v>255</v></c>'
        '<c r="G2"><v>65535</v></c>'
        '<c r="H2"><v>4294967295</v></c>'
        '<c r="I2"><v>9007199254740992</v></c>'
        '<c r="J2"><v>0.10000000149011612</v></c>'
        '<c r="K2"><v>0.1</v></c>'
        '<c r="L2" s="10"><v>45292.0</v></c>'
        '<c r="M2" s="10"><v>25570.0</v></c>'
        '<c r="N2" s="1"><v>45418.297326388885</v></c>'
        '<c r="O2" s="1"><v>45418.297337951386</v></c>'
        '<c r="P2" s="1"><v>45418.297326388885</v></c>'
        '<c r="Q2" s="1"><v>45418.297327817774</v></c>'
        '<c r="R2" t="inlineStr"><is><t>alpha</t></is></c>'
        '<c r="S2" t="inlineStr"><is><t>x</t></is></c>'
    )
    # Row 4 holds the nulls of most columns; the empty large string makes no cell.
    assert cells_of(xml, 4) == (
        '<c r="A4"/><c r="B4"/><c r="C4"/><c r="D4"/><c r="E4"/><c r="F4"/><c r="G4"/>'
        '<c r="H4"/><c r="I4"/><c r="J4"/><c r="K4"/><c r="L4"/><c r="M4"/>'
        '<c r="N4" s="1"><v>61.0</v></c>'
        '<c r="O4" s="1"><v>73051.0</v></c>'
        '<c r="P4" s="1"><v>36525.99998842592</v></c>'
        '<c r="Q4" s="1"><v>25569.0</v></c>'
        '<c r="R4"/>'
    )
    assert '<c r="R3" t="inlineStr"><is><t>b &amp; &lt;c&gt; &quot;d&quot; &apos;e&apos;</t></is></c>' in xml
    # inf is the text a spreadsheet shows for it, NaN an empty cell; the
    # half second before 1970 keeps its half.
    assert '<c r="J5" t="inlineStr"><is><t>inf</t></is></c>' in xml and '<c r="K5"/>' in xml
    assert '<c r="O5" s="1"><v>25568.99999421296</v></c>' in xml


@pytest.mark.parametrize(
    "array, cell",
    [
        (pa.array([0.1], pa.float32()), '<c r="A2"><v>0.10000000149011612</v></c>'),
        (pa.array([5.0]), '<c r="A2"><v>5</v></c>'),
        (pa.array([0.0]), '<c r="A2"><v>0.0</v></c>'),
        (pa.array([-0.0]), '<c r="A2"><v>-0.0</v></c>'),
        (pa.array([1e16]), '<c r="A2"><v>1e+16</v></c>'),
        (pa.array([1.5e-7]), '<c r="A2"><v>1.5e-7</v></c>'),
        (pa.array([2.0**53]), '<c r="A2"><v>9007199254740992.0</v></c>'),
        (pa.array([float("-inf")]), '<c r="A2" t="inlineStr"><is><t>-inf</t></is></c>'),
        (pa.array([float("nan")]), '<c r="A2"/>'),
        (pa.array([-(2**63)], pa.int64()), '<c r="A2"><v>-9223372036854775808</v></c>'),
        (pa.array([2**64 - 1], pa.uint64()), '<c r="A2"><v>18446744073709551615</v></c>'),
        (pa.array([0], pa.date32()), '<c r="A2" s="10"><v>25569.0</v></c>'),
        (pa.array([-25567], pa.date32()), '<c r="A2" s="10"><v>1.0</v></c>'),
        (pa.array([-25568], pa.date32()), '<c r="A2" t="inlineStr"><is><t>1899-12-31</t></is></c>'),
        (pa.array([-1], pa.date64()), '<c r="A2" s="10"><v>25568.999999988428</v></c>'),
        (pa.array([86400], pa.timestamp("s", tz="+05:00")), '<c r="A2" s="1"><v>25570.0</v></c>'),
        (pa.array([-1], pa.timestamp("ns")), '<c r="A2" s="1"><v>25569.0</v></c>'),
        (pa.array([-1000], pa.timestamp("ms")), '<c r="A2" s="1"><v>25568.999988425927</v></c>'),
        (pa.array([43200], pa.time32("s")), '<c r="A2" s="11"><v>0.5</v></c>'),
        (pa.array([0], pa.time32("ms")), '<c r="A2" s="11"><v>0.0</v></c>'),
        (pa.array([21600000000], pa.time64("us")), '<c r="A2" s="11"><v>0.25</v></c>'),
        (pa.array([dt.time(18, 0)], pa.time64("ns")), '<c r="A2" s="11"><v>0.75</v></c>'),
        (pa.array(["a<b"]), '<c r="A2" t="inlineStr"><is><t>a&lt;b</t></is></c>'),
        (pa.array([""]), ""),
        (pa.array([" lead"]), '<c r="A2" t="inlineStr"><is><t xml:space="preserve"> lead</t></is></c>'),
        (pa.array(["tab\t"]), '<c r="A2" t="inlineStr"><is><t xml:space="preserve">tab\t</t></is></c>'),
        (pa.array([None], pa.string()), '<c r="A2"/>'),
        (pa.array([None], pa.date32()), '<c r="A2"/>'),
        (pa.array([b"bytes"]), '<c r="A2" t="inlineStr"><is><t>6279746573</t></is></c>'),
        (pa.array([decimal.Decimal("1.5")]), '<c r="A2"><v>1.5</v></c>'),
        (pa.array([[1, 2]]), '<c r="A2" t="inlineStr"><is><t>[1, 2]</t></is></c>'),
        (pa.array(["x"]).dictionary_encode(), '<c r="A2" t="inlineStr"><is><t>x</t></is></c>'),
        (pa.array([1.5], pa.float16()), '<c r="A2"><v>1.5</v></c>'),
        (pa.array([None], pa.null()), '<c r="A2"/>'),
        (pa.array([1], pa.duration("s")), '<c r="A2" s="11"><v>0.000011574074074074073</v></c>'),
        (pa.array(["view"], pa.string_view()), '<c r="A2" t="inlineStr"><is><t>view</t></is></c>'),
        (pa.array(["a string longer than twelve bytes"], pa.string_view()), '<c r="A2" t="inlineStr"><is><t>a string longer than twelve bytes</t></is></c>'),
    ],
    ids=lambda v: str(v.type) if isinstance(v, pa.Array) else None,
)
def test_cell_text_per_type(array, cell):
    xml = write(pa.table({"v": array})).sheet_xml()
    assert row_xml(xml, 2) == f'<row r="2">{cell}</row>'


def test_header_names_escaped_and_empty_table():
    # A record batch, since a table without rows exports a stream without batches.
    table = pa.record_batch({"x&y": pa.array([], pa.int64()), "<b>": pa.array([], pa.string())})
    xml = write(table).sheet_xml()
    assert '<dimension ref="A1:B1"/>' in xml
    assert re.search(r"<sheetData>(.*)</sheetData>", xml).group(1) == (
        '<row r="1"><c r="A1" t="inlineStr"><is><t>x&amp;y</t></is></c>'
        '<c r="B1" t="inlineStr"><is><t>&lt;b&gt;</t></is></c></row>'
    )


def test_slices_and_batches_read_back():
    base = all_types_table(n_copies=3)
    # Odd offsets put booleans and validity bits off byte boundaries.
    one_batch = base.combine_chunks().to_batches()[0]
    for table in (base.slice(1, 9), base.slice(3), one_batch.slice(5, 3), one_batch.slice(5, 0)):
        wb = write(table)
        assert_matches_arrow(wb.calamine_rows(), pa.table(table) if isinstance(table, pa.RecordBatch) else table)
    batches = pa.Table.from_batches(
        [pa.record_batch([pa.array([i, None, i + 2]), pa.array(["a", "b", None])], names=["n", "s"]).slice(i % 2)
         for i in range(5)]
    )
    assert len(batches.to_batches()) == 5
    wb = write(batches)
    assert_matches_arrow(wb.calamine_rows(), batches)
    xml = wb.sheet_xml()
    total = batches.num_rows
    assert f'<dimension ref="A1:B{total + 1}"/>' in xml
    assert [int(r) for r in re.findall(r'<row r="(\d+)"', xml)] == list(range(1, total + 2))


def test_many_rows_and_long_text():
    n = 20000
    table = pa.table({
        "i": pa.array(range(n), pa.int64()),
        "f": pa.array([i / 7 for i in range(n)]),
        "s": pa.array([("é" * (i % 50)) + "&" if i % 3 else None for i in range(n)]),
    })
    wb = write(table)
    assert_matches_arrow(wb.calamine_rows(), table)


@pytest.mark.parametrize(
    "array, message",
    [
        (pa.array([2**31 - 1], pa.int32()).cast(pa.date32()), "Date out of range"),
        (pa.array([-(2**31)], pa.int32()).cast(pa.date32()), "Date out of range"),
        (pa.array([2**62], pa.int64()).cast(pa.date64()), "Invalid timestamp"),
        (pa.array([2**62], pa.timestamp("s")), "Invalid timestamp"),
        (pa.array([-(2**62)], pa.timestamp("ms", tz="UTC")), "Invalid timestamp"),
    ],
)
def test_dates_outside_the_supported_years(array, message):
    table = pa.table({"ok": pa.array([1, 2]), "v": pa.concat_arrays([array.slice(0, 0), pa.nulls(1, array.type), array])})
    with pytest.raises(OSError, match=rf"^Validation error: {message} in cell B3 \(column 'v'\)$"):
        corvane.write_sheet_arrow_to_bytes(table)


def test_supported_years_at_both_ends():
    first, last = -96465292, 95026236  # days of -262143-01-01 and 262142-12-31
    table = pa.table({"d": pa.array([first, last], pa.int32()).cast(pa.date32())})
    # Readers cannot show such dates, so the part is taken straight from the archive.
    with zipfile.ZipFile(io.BytesIO(corvane.write_sheet_arrow_to_bytes(table))) as zf:
        xml = zf.read("xl/worksheets/sheet1.xml").decode()
    # The first has no serial, being before 1900: ISO 8601 text with the year's sign.
    assert '<c r="A2" t="inlineStr"><is><t>-262143-01-01</t></is></c>' in xml
    assert '<c r="A3" s="10"><v>95051805.0</v></c>' in xml
    for beyond in (first - 1, last + 1):
        table = pa.table({"d": pa.array([beyond], pa.int32()).cast(pa.date32())})
        with pytest.raises(OSError, match=r"^Validation error: Date out of range in cell A2 \(column 'd'\)$"):
            corvane.write_sheet_arrow_to_bytes(table)


def test_rows_above_the_header_and_data_start_row():
    table = pa.table({"a": [1, 2], "b": ["x", "y"]})
    wb = write(
        table,
        data_start_row=3,
        header_content=[(1, 0, "Report & summary"), (2, 1, "sub"), (3, 0, "never written")],
    )
    rows = wb.calamine_rows()
    assert rows[0][:2] == ["Report & summary", ""]
    assert rows[1][:2] == ["", "sub"]
    assert_matches_arrow(rows, table, first_row=2)
    assert "never written" not in wb.sheet_xml()

    wb = write(table, write_header_row=False)
    assert wb.calamine_rows() == [[1, "x"], [2, "y"]]


def test_table_header_row_inserted():
    table = pa.table({"n": list(range(1, 21)), "m": [str(i) for i in range(1, 21)]})
    wb = write(table, tables=[{"name": "Lower", "start_row": 10, "start_col": 0, "end_row": 15}])
    xml = wb.sheet_xml()
    assert '<dimension ref="A1:B22"/>' in xml
    assert row_xml(xml, 10) == (
        '<row r="10"><c r="A10" t="inlineStr"><is><t>n</t></is></c>'
        '<c r="B10" t="inlineStr"><is><t>m</t></is></c></row>'
    )
    rows = wb.calamine_rows()
    assert [r[0] for r in rows[1:9]] == list(range(1, 9))
    assert rows[9] == ["n", "m"]
    assert rows[10][0] == 9 and rows[21][0] == 20


def test_formulas_and_hyperlinks_read_back():
    table = pa.table({"a": [1, 2, 3, 4], "d": pa.array([0, 1, 2, 3], pa.date32()), "url": ["", "", "", ""]})
    wb = write(
        table,
        formulas=[(6, 0, "SUM(A2:A5)", "10"), (2, 1, "TODAY()", None), (3, 0, "A2<A3", None)],
        hyperlinks=[(2, 2, "https://example.com/?a=1&b=2", None), (3, 2, "https://example.org/", "Org & co")],
    )
    xml = wb.sheet_xml()
    assert '<c r="B2"><f>TODAY()</f></c>' in xml
    assert '<c r="A3"><f>A2&lt;A3</f></c>' in xml
    assert '<c r="C2" s="9" t="inlineStr"><is><t>https://example.com/?a=1&amp;b=2</t></is></c>' in xml
    assert '<hyperlinks><hyperlink ref="C2" r:id="rId1"/><hyperlink ref="C3" r:id="rId2"/></hyperlinks>' in xml
    # Row 6 lies below the data: the total gets a row of its own.
    assert '<row r="6"><c r="A6"><f>SUM(A2:A5)</f><v>10</v></c></row>' in xml
    ws = wb.openpyxl_book.worksheets[0]
    assert ws["A6"].value == "=SUM(A2:A5)"
    assert ws["A3"].value == "=A2<A3"
    assert ws["C3"].value == "Org & co" and ws["C3"].hyperlink.target == "https://example.org/"


@pytest.mark.parametrize(
    "options, message",
    [
        (dict(data_start_row=2, header_content=[(1, 5, "x")]), "header_content column 5 is past the last column 1"),
        (dict(header_content=[(0, 0, "x")]), "header_content row 0"),
        (dict(tables=[{"name": "T", "start_row": 3, "start_col": 0, "end_col": 2}]), "Table 'T' ends at column 2, past the last column 1"),
        (dict(merge_cells=[(0, 0, 1, 1)]), "Sheet 'Sheet1': merge_cells item 1: row 0 is before the first row 1"),
        (dict(merge_cells=[(1, 0, 1, 1), (1, 0, 1, 16384)]), "Sheet 'Sheet1': merge_cells item 2: column 16384 is past"),
        (dict(hyperlinks=[(0, 0, "https://x/", None)]), "Sheet 'Sheet1': hyperlinks item 1: row 0 is before the first row 1"),
    ],
)
def test_refused_references(options, message):
    table = pa.table({"a": [1, 2], "b": [3, 4]})
    with pytest.raises(OSError, match="^Validation error: " + re.escape(message)):
        corvane.write_sheet_arrow_to_bytes(table, **options)
