"""Where the sheet puts its rows: title rows above the header, the header on
data_start_row, the data, the header rows inserted for tables; and what
follows them: the dimension, the sheet's filter, row options on rows without
cells, merged ranges. Every reader must find every cell where it was put."""
import io
import re

import openpyxl
import pyarrow as pa
import pytest

import corvane
import layout_workbook
from layout_workbook import trimmed
from workbook_check import open_workbook

THREE = pa.table({"v": pa.array([10, 20, 30], pa.int64())})
SALES = pa.table({
    "month": ["Jan", "Feb", "Mar", "Apr", "May", "Jun"],
    "north": [12.0, 15.5, 9.0, 20.0, 17.5, 11.0],
    "south": [8.0, 11.0, 14.5, 10.0, 12.5, 16.0],
})


def write(data=SALES, **options):
    return open_workbook(corvane.write_sheet_arrow_to_bytes(data, **options))


def read_only_rows(raw: bytes, sheet: int = 0) -> list[tuple]:
    """The rows openpyxl gives in read-only mode, which trusts the dimension."""
    book = openpyxl.load_workbook(io.BytesIO(raw), read_only=True)
    try:
        return [tuple(row) for row in book.worksheets[sheet].iter_rows(values_only=True)]
    finally:
        book.close()


@pytest.mark.parametrize(
    "data, options, dimension",
    [
        (THREE, dict(data_start_row=3), "A1:A6"),
        (THREE, dict(data_start_row=3, header_content=[(1, 0, "Title")]), "A1:A6"),
        (THREE, dict(data_start_row=3, write_header_row=False), "A1:A5"),
        (SALES, dict(data_start_row=4, tables=[{"name": "T", "start_row": 6, "start_col": 1}]), "A1:C11"),
        (SALES, dict(hyperlinks=[(2, 5, "https://example.com/a", None), (9, 0, "https://example.com/b", None)]), "A1:F9"),
        (THREE, dict(write_header_row=False, data_start_row=2, header_content=[(1, 0, "mine")]), "A1:A4"),
    ],
)
def test_the_dimension_covers_every_cell_and_read_only_readers_get_every_row(data, options, dimension):
    raw = corvane.write_sheet_arrow_to_bytes(data, **options)
    wb = open_workbook(raw)
    assert f'<dimension ref="{dimension}"/>' in wb.sheet_xml()
    full = trimmed(wb.openpyxl_rows())
    assert trimmed(read_only_rows(raw)) == full
    assert trimmed(wb.calamine_rows()) == full


@pytest.mark.parametrize(
    "options, message",
    [
        # A table over part of the header row, or one inside the filtered rows, would bring a second filter.
        (dict(tables=[{"name": "Left", "start_row": 1, "start_col": 0, "end_col": 1}]),
         "Table 'Left' (A1:B7) overlaps the sheet's auto_filter A1:C7"),
        (dict(data_start_row=2, tables=[{"name": "Low", "start_row": 5, "start_col": 1}]),
         "Table 'Low' (B5:C9) overlaps the sheet's auto_filter A2:C9"),
        (dict(write_header_row=False),
         "Sheet 'Sheet1': auto_filter needs a row above the data for its buttons"),
    ],
)
def test_the_sheet_filter_refuses_what_would_clash(tmp_path, options, message):
    target = tmp_path / "out.xlsx"
    with pytest.raises(OSError, match="^Validation error: " + re.escape(message)):
        corvane.write_sheet_arrow(SALES, str(target), auto_filter=True, **options)
    assert not target.exists()


def row_numbers(xml: str) -> list[int]:
    return [int(n) for n in re.findall(r'<row r="(\d+)"', xml)]


def test_row_options_on_rows_without_cells():
    # Title rows left empty, a blank row before the header, rows below the
    # data, one of them with a formula cell of its own.
    wb = write(THREE, data_start_row=4, header_content=[(1, 0, "Title")], row_heights={1: 40, 2: 25, 9: 18.5},
               hidden_rows=[3, 8, 10], formulas=[(9, 0, "SUM(A5:A7)", "60")])
    xml = wb.sheet_xml()
    assert row_numbers(xml) == [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]
    assert '<row r="2" ht="25.0" customHeight="1"></row>' in xml
    assert '<row r="3" hidden="1"></row>' in xml
    assert re.search(r'<row r="9" ht="18.5" customHeight="1"><c r="A9"><f>', xml)
    assert '<row r="10" hidden="1"></row>' in xml
    ws = wb.openpyxl_book.worksheets[0]
    assert [ws.row_dimensions[r].height for r in (1, 2, 9)] == [40, 25, 18.5]
    assert [r for r in range(1, 12) if ws.row_dimensions[r].hidden] == [3, 8, 10]
    assert ws["A1"].value == "Title" and ws["A4"].value == "v" and ws["A9"].value == "=SUM(A5:A7)"


def test_row_options_of_the_issue_example():
    wb = write(THREE, data_start_row=3, row_heights={1: 40}, hidden_rows=[2])
    ws = wb.openpyxl_book.worksheets[0]
    assert ws.row_dimensions[1].height == 40 and ws.row_dimensions[2].hidden
    assert row_numbers(wb.sheet_xml()) == [1, 2, 3, 4, 5, 6]


@pytest.mark.parametrize(
    "merges, tables, message",
    [
        ([(1, 0, 1, 2), (1, 2, 2, 2)], [], "merge_cells ranges A1:C1 and C1:C2 overlap"),
        ([(3, 0, 3, 1), (5, 0, 5, 1), (4, 1, 6, 2)], [], "merge_cells ranges A5:B5 and B4:C6 overlap"),
        # Corners given the other way round name the same cells.
        ([(2, 2, 1, 0), (1, 1, 1, 1)], [], "merge_cells ranges A1:C2 and B1:B1 overlap"),
        ([(1, 0, 1, 3)], [{"name": "T", "start_row": 1, "start_col": 0}],
         "merge_cells range A1:D1 crosses the edge of table 'T' (A1:C7)"),
        ([(7, 2, 8, 2)], [{"name": "T", "start_row": 1, "start_col": 0}],
         "merge_cells range C7:C8 crosses the edge of table 'T' (A1:C7)"),
    ],
)
def test_merges_that_overlap_or_cross_a_table_are_refused(tmp_path, merges, tables, message):
    target = tmp_path / "out.xlsx"
    with pytest.raises(OSError, match="^Validation error: " + re.escape(message) + "$"):
        corvane.write_sheet_arrow(SALES, str(target), merge_cells=merges, tables=tables)
    assert not target.exists()


def test_merges_apart_and_inside_a_table_are_kept():
    merges = [(1, 0, 1, 2), (2, 0, 3, 0), (2, 1, 2, 2), (3, 1, 3, 2), (10, 0, 10, 2)]
    wb = write(merge_cells=merges, data_start_row=1)
    ws = wb.openpyxl_book.worksheets[0]
    assert sorted(str(r) for r in ws.merged_cells.ranges) == sorted(["A1:C1", "A2:A3", "B2:C2", "B3:C3", "A10:C10"])
    table = write(merge_cells=[(2, 1, 3, 2)], tables=[{"name": "T", "start_row": 1, "start_col": 0}])
    assert [str(r) for r in table.openpyxl_book.worksheets[0].merged_cells.ranges] == ["B2:C3"]


def test_the_one_overlap_among_many_merges_is_found():
    merges = [(r, c, r, c) for r in range(1, 301) for c in range(0, 300, 2)]
    raw = corvane.write_sheet_arrow_to_bytes(SALES, merge_cells=merges)
    assert raw[:2] == b"PK"
    with pytest.raises(OSError, match="^Validation error: merge_cells ranges"):
        corvane.write_sheet_arrow_to_bytes(SALES, merge_cells=merges + [(300, 298, 301, 299)])


@pytest.mark.parametrize("name", list(layout_workbook.SHEETS))
def test_a_sheet_laid_out_below_its_titles_reads_back_alike(name):
    raw = layout_workbook.write(name)
    wb = open_workbook(raw)
    want = layout_workbook.EXPECTED[name]
    assert trimmed(wb.openpyxl_rows(name)) == want
    assert trimmed(read_only_rows(raw)) == want
    assert trimmed(wb.calamine_rows(name)) == want
    ws = wb.openpyxl_book[name]
    assert ws.auto_filter.ref == layout_workbook.FILTERS[name]
    assert dict(ws.tables.items()) == layout_workbook.TABLES[name]
    names = layout_workbook.series_names(wb.text("xl/charts/chart1.xml"))
    assert names == layout_workbook.SERIES_NAMES[name]
    assert [ws[ref.replace("$", "")].value for ref, _ in names] == [text for _, text in names]
    if name == "Filtered":
        # Named as spreadsheet programs name a sheet's filter; some readers look for nothing else.
        assert ('<definedNames><definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">'
                "&apos;Filtered&apos;!$A$4:$C$10</definedName></definedNames>") in wb.text("xl/workbook.xml")
        rows = ws.row_dimensions
        assert (rows[1].height, rows[3].height, rows[12].height, rows[11].hidden) == (30, 6, 20, True)
        assert [str(r) for r in ws.merged_cells.ranges] == ["A1:C1"]
