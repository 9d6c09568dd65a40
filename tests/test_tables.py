"""Tables: the dicts of the tables option, range completion, the table part
and its relationship, and the worksheet rows that agree with it."""
import re

import pyarrow as pa
import pytest

import corvane
from warnings_check import warns_exactly
from workbook_check import open_workbook

TABLE = pa.table({
    "id": pa.array(range(1, 11), pa.int64()),
    "name": [f"n{i}" for i in range(1, 11)],
    "price": [i * 1.25 for i in range(1, 11)],
})
TABLE_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table"


def write(data=TABLE, **options):
    return open_workbook(corvane.write_sheet_arrow_to_bytes(data, **options))


def table_part(wb, n=1):
    return wb.text(f"xl/tables/table{n}.xml")


def row_values(xml, n):
    m = re.search(rf'<row r="{n}"[^>]*>(.*?)</row>', xml)
    assert m, f"no row {n}"
    return re.findall(r"<(?:v|t)>([^<]*)</", m.group(1))


def test_table_part_relationship_and_worksheet_reference():
    wb = write(tables=[{"name": "Sales", "start_row": 1, "start_col": 0}])
    assert table_part(wb) == (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="Sales" '
        'displayName="Sales" ref="A1:C11" totalsRowShown="0"><autoFilter ref="A1:C11"/>'
        '<tableColumns count="3"><tableColumn id="1" name="id"/><tableColumn id="2" name="name"/>'
        '<tableColumn id="3" name="price"/></tableColumns>'
        '<tableStyleInfo name="TableStyleMedium2" showFirstColumn="0" showLastColumn="0" '
        'showRowStripes="1" showColumnStripes="0"/></table>'
    )
    assert wb.text("xl/worksheets/_rels/sheet1.xml.rels") == (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\n'
        f'<Relationship Id="rIdTable1" Type="{TABLE_TYPE}" Target="../tables/table1.xml"/>\n'
        "</Relationships>"
    )
    assert wb.sheet_xml().endswith('<tableParts count="1"><tablePart r:id="rIdTable1"/></tableParts></worksheet>')
    assert ('<Override PartName="/xl/tables/table1.xml" ContentType='
            '"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/>') in wb.text("[Content_Types].xml")


def test_tables_read_back_by_openpyxl():
    wb = write(
        tables=[
            {"name": "Top", "start_row": 1, "start_col": 0, "end_row": 4, "end_col": 1, "display_name": "Top_Rows",
             "style": "TableStyleLight9", "show_first_column": True, "show_last_column": True,
             "show_row_stripes": False, "show_column_stripes": True},
            {"name": "Rest", "start_row": 6, "start_col": 1, "end_row": 8},
        ],
        hyperlinks=[(3, 2, "https://example.com/", None)],
    )
    ws = wb.openpyxl_book.worksheets[0]
    top, rest = ws.tables["Top"], ws.tables["Rest"]
    assert (top.ref, top.displayName, top.id) == ("A1:B4", "Top_Rows", 1)
    info = top.tableStyleInfo
    assert (info.name, info.showFirstColumn, info.showLastColumn, info.showRowStripes, info.showColumnStripes) == (
        "TableStyleLight9", True, True, False, True)
    assert [c.name for c in top.tableColumns] == ["id", "name"]
    # The given end_row 8 of a table below the header grows by its header row.
    assert (rest.ref, rest.id, [c.name for c in rest.tableColumns]) == ("B6:C9", 2, ["name", "price"])
    assert [ws.cell(6, c).value for c in (1, 2, 3)] == [None, "name", "price"]
    rels = wb.text("xl/worksheets/_rels/sheet1.xml.rels")
    assert rels.index('Id="rId1"') < rels.index('Id="rIdTable1"') < rels.index('Id="rIdTable2"')
    assert '<tableParts count="2"><tablePart r:id="rIdTable1"/><tablePart r:id="rIdTable2"/></tableParts>' in wb.sheet_xml()


def test_inserted_header_row_dimension_and_table_range_agree():
    # Header in row 1, data from row 2; the table's own header takes row 5 and
    # the data rows from there move down by one.
    wb = write(tables=[{"name": "Lower", "start_row": 5, "start_col": 1}])
    xml = wb.sheet_xml()
    assert '<dimension ref="A1:C12"/>' in xml
    assert row_values(xml, 4) == ["3", "n3", "3.75"]
    assert row_values(xml, 5) == ["name", "price"]
    assert row_values(xml, 6) == ["4", "n4", "5"]
    assert row_values(xml, 12) == ["10", "n10", "12.5"]
    assert '<row r="13"' not in xml
    # The open end_col ends at the last data column; the range ends on the
    # last data row, which the inserted row moved to 12.
    assert 'ref="B5:C12"' in table_part(wb)
    rows = wb.calamine_rows()
    assert rows[4] == ["", "name", "price"] and rows[11][0] == 10


@pytest.mark.parametrize(
    "options, tables, sheet_filter",
    [
        ({}, [], "A1:C11"),
        # A table over the whole header row brings its own filter, however far down it runs.
        ({}, [{"name": "All", "start_row": 1, "start_col": 0}], None),
        ({}, [{"name": "Short", "start_row": 1, "start_col": 0, "end_row": 5}], None),
        # The filter stands on the header row, below the title rows, down to the last data row.
        ({"data_start_row": 3, "header_content": [(1, 0, "Title")]}, [], "A3:C13"),
        ({"data_start_row": 3}, [{"name": "All", "start_row": 3, "start_col": 0}], None),
        # Without a header row, on the row above the data, where the caller's own titles stand.
        ({"data_start_row": 3, "write_header_row": False, "header_content": [(2, 0, "id")]}, [], "A2:C12"),
    ],
)
def test_the_sheet_filter_stands_on_the_header_row_unless_a_table_brings_one(options, tables, sheet_filter):
    wb = write(auto_filter=True, tables=tables, **options)
    assert re.findall(r'<autoFilter ref="([^"]+)"/>', wb.sheet_xml()) == ([sheet_filter] if sheet_filter else [])
    if tables:
        assert "<autoFilter ref=" in table_part(wb)
    ws = wb.openpyxl_book.worksheets[0]
    assert ws.auto_filter.ref == sheet_filter


def test_a_table_over_no_data_rows_keeps_one_row():
    wb = write(TABLE.to_batches()[0].slice(0, 0), tables=[{"name": "Empty", "start_row": 1, "start_col": 0}])
    assert 'ref="A1:C2"' in table_part(wb)
    assert wb.openpyxl_book.worksheets[0].tables["Empty"].ref == "A1:C2"


@pytest.mark.parametrize(
    "given, kept, warned",
    [
        # a negative end means "not given"
        ({"end_row": -3}, 'ref="A1:C11"', "key 'end_row' ignored: -3 is not a non-negative int"),
        ({"end_row": "5"}, 'ref="A1:C11"', "key 'end_row' ignored: '5' is not a non-negative int"),
        ({"end_col": 1.0}, 'ref="A1:C11"', "key 'end_col' ignored: 1.0 is not a non-negative int"),
        ({"display_name": 5}, 'displayName="T"', "key 'display_name' ignored: 5 is not a str"),
        ({"style": None}, 'name="TableStyleMedium2"', None),  # None is how callers say "not given"
        ({"stlye": "TableStyleLight1"}, 'name="TableStyleMedium2"',
         "key 'stlye' ignored: not a table key; did you mean 'style'?"),
    ],
)
def test_optional_keys_of_the_wrong_type_keep_their_defaults(given, kept, warned):
    with warns_exactly(*([f"tables[0]: {warned}"] if warned else [])):
        wb = write(tables=[{"name": "T", "start_row": 1, "start_col": 0, **given}])
    assert kept in table_part(wb)


@pytest.mark.parametrize(
    "refused, reason",
    [
        ({"name": 3, "start_row": 1, "start_col": 0}, "name is 3, not a str"),
        ({"name": "T", "start_row": -1, "start_col": 0}, "start_row is -1, not a non-negative int"),
        ({"name": "T", "start_row": 1, "start_col": "A"}, "start_col is 'A', not a non-negative int"),
        ({"name": "T", "start_row": 1, "start_col": 0, "show_row_stripes": 1}, "show_row_stripes is 1, not a bool"),
        ({"name": "T", "start_row": 1, "start_col": 0, "show_first_column": None},
         "show_first_column is None, not a bool"),
    ],
)
def test_refused_tables_are_left_out_and_the_others_kept(refused, reason):
    with warns_exactly(f"tables[0] left out: {reason}"):
        wb = write(tables=[refused, {"name": "Kept", "start_row": 1, "start_col": 0}])
    assert [n for n in wb.names if n.startswith("xl/tables/")] == ["xl/tables/table1.xml"]
    assert 'name="Kept"' in table_part(wb)
    assert '<tableParts count="1">' in wb.sheet_xml()


@pytest.mark.parametrize("missing", ["name", "start_row", "start_col"])
def test_missing_required_key_raises_before_anything_is_written(tmp_path, missing):
    given = {"name": "T", "start_row": 1, "start_col": 0}
    del given[missing]
    target = tmp_path / "out.xlsx"
    with pytest.raises(KeyError, match=f"^'{missing}'$"):
        corvane.write_sheet_arrow(TABLE, str(target), tables=[given])
    assert not target.exists()


def test_an_open_last_column_ends_at_the_data():
    wb = write(tables=[{"name": "Right", "start_row": 1, "start_col": 1}])
    assert wb.openpyxl_book.worksheets[0].tables["Right"].ref == "B1:C11"


@pytest.mark.parametrize(
    "tables, message",
    [
        ([{"name": "T", "start_row": 1, "start_col": 0, "end_col": 3}],
         "Table 'T' ends at column 3, past the last column 2"),
        ([{"name": "T", "start_row": 1, "start_col": 3}], "Table 'T' starts at column 3, past the last column 2"),
        ([{"name": "T", "start_row": 1, "start_col": 2, "end_col": 1}],
         "Table 'T' ends at column 1, before its first column 2"),
        ([{"name": "T", "start_row": 0, "start_col": 0}], "Table 'T' starts at row 0; rows are numbered from 1"),
        ([{"name": "A", "start_row": 1, "start_col": 0}, {"name": "B", "start_row": 11, "start_col": 2, "end_row": 14}],
         "Table 'B' overlaps table 'A'"),
        ([{"name": "A", "start_row": 3, "start_col": 1, "end_col": 1, "end_row": 4},
          {"name": "B", "start_row": 1, "start_col": 0}], "Table 'B' overlaps table 'A'"),
        ([{"name": "Sales", "start_row": 1, "start_col": 0, "end_col": 0}, {"name": "sALES", "start_row": 1, "start_col": 1}],
         "Table name 'sALES' is used twice (also as 'Sales'); table names are unique in a workbook, whatever their case"),
        ([{"name": "A", "start_row": 1, "start_col": 0, "end_col": 0, "display_name": "Shown"},
          {"name": "B", "start_row": 1, "start_col": 1, "display_name": "SHOWN"}],
         "Table display name 'SHOWN' is used twice"),
        ([{"name": "My Sales", "start_row": 1, "start_col": 0}], "Table name 'My Sales' contains invalid chars"),
        ([{"name": "2024", "start_row": 1, "start_col": 0}], "Table name '2024' contains invalid chars"),
        ([{"name": "T", "display_name": "a-b", "start_row": 1, "start_col": 0}],
         "Table display name 'a-b' contains invalid chars"),
        ([{"name": "Q1", "start_row": 1, "start_col": 0}], "Table name 'Q1' reads as a cell reference"),
        ([{"name": "R1C1", "start_row": 1, "start_col": 0}], "Table name 'R1C1' reads as a cell reference"),
        ([{"name": "", "start_row": 1, "start_col": 0}], "Table name is empty"),
        ([{"name": "x" * 256, "start_row": 1, "start_col": 0}], f"Table name '{'x' * 80}'... (256 bytes) exceeds 255 chars"),
    ],
)
def test_tables_a_spreadsheet_program_would_refuse_are_refused_before_writing(tmp_path, tables, message):
    target = tmp_path / "out.xlsx"
    with pytest.raises(OSError, match="^Validation error: " + re.escape(message)):
        corvane.write_sheet_arrow(TABLE, str(target), tables=tables)
    assert not target.exists()


def test_names_in_any_script_are_taken():
    wb = write(tables=[{"name": "Umsätze_2024", "start_row": 1, "start_col": 0, "display_name": "売上.表"}])
    table = wb.openpyxl_book.worksheets[0].tables["Umsätze_2024"]
    assert table.displayName == "売上.表"


# -- where a table may start, and what its columns are called -------------------

TWO = pa.table({"id": pa.array([1, 2, 3], pa.int64()), "name": ["a", "b", "c"]})


@pytest.mark.parametrize(
    "options, table, message",
    [
        ({"write_header_row": False}, {"start_row": 1}, "Table 'T' starts on row 1, which holds data"),
        ({"data_start_row": 3}, {"start_row": 1}, "Table 'T' starts on row 1, above the header row 3"),
        ({"data_start_row": 3, "write_header_row": False}, {"start_row": 2}, "Table 'T' starts on row 2, above the data"),
        ({"data_start_row": 3, "write_header_row": False}, {"start_row": 3}, "Table 'T' starts on row 3, which holds data"),
        ({}, {"start_row": 5}, "Table 'T' starts on row 5, below the last data row 4"),
        ({}, {"start_row": 6, "start_col": 1, "end_col": 1}, "Table 'T' starts on row 6, below the last data row 4"),
    ],
)
def test_a_table_starts_on_a_row_of_column_names(tmp_path, options, table, message):
    target = tmp_path / "out.xlsx"
    with pytest.raises(OSError, match="^Validation error: " + re.escape(message) + ": a table's first row holds its column names"):
        corvane.write_sheet_arrow(TWO, str(target), tables=[{"name": "T", "start_col": 0, **table}], **options)
    assert not target.exists()


@pytest.mark.parametrize(
    "options, table, ref, header_row",
    [
        # On the header row under title rows: it ends on the last data row.
        ({"data_start_row": 3, "header_content": [(1, 0, "Title")]}, {"start_row": 3}, "A3:B6", 3),
        # On a row inserted inside the data: the data end one row lower, and so does the table.
        ({"data_start_row": 3}, {"start_row": 5}, "A5:B7", 5),
        ({"write_header_row": False}, {"start_row": 2}, "A2:B4", 2),
        ({}, {"start_row": 2}, "A2:B5", 2),
    ],
)
def test_a_table_runs_from_its_names_to_the_last_data_row(options, table, ref, header_row):
    wb = write(TWO, tables=[{"name": "T", "start_col": 0, **table}], **options)
    ws = wb.openpyxl_book.worksheets[0]
    assert ws.tables["T"].ref == ref
    assert [ws.cell(header_row, c).value for c in (1, 2)] == ["id", "name"]
    # The table's last row holds the last data row.
    last = int(ref.split(":")[1][1:])
    assert [ws.cell(last, c).value for c in (1, 2)] == [3, "c"]


def test_table_column_names_are_unique_and_the_header_cells_show_them():
    data = pa.Table.from_arrays([pa.array([1, 2]), pa.array([3, 4]), pa.array([5, 6]), pa.array(["x", "y"]),
                                 pa.array([7, 8]), pa.array([9, 0])],
                                names=["Amount", "amount", "", "Column3", "AMOUNT", ""])
    wb = write(data, tables=[{"name": "Top", "start_row": 1, "start_col": 0, "end_col": 3, "end_row": 2},
                             {"name": "Low", "start_row": 3, "start_col": 2}])
    ws = wb.openpyxl_book.worksheets[0]
    top = ["Amount", "amount2", "Column4", "Column3"]
    low = ["Column1", "Column3", "AMOUNT", "Column4"]
    assert [c.name for c in ws.tables["Top"].tableColumns] == top
    assert [c.name for c in ws.tables["Low"].tableColumns] == low
    # The header row shows the table's names over its columns and the column
    # names beyond it; the inserted row shows the lower table's.
    assert [ws.cell(1, c).value for c in range(1, 7)] == top + ["AMOUNT", ""]
    assert [ws.cell(3, c).value for c in range(1, 7)] == [None, None] + low
    assert wb.calamine_rows()[2] == ["", ""] + low


def test_end_col_zero_is_column_a():
    wb = write(tables=[{"name": "First", "start_row": 1, "start_col": 0, "end_col": 0},
                       {"name": "Second", "start_row": 1, "start_col": 1, "end_col": 1}])
    ws = wb.openpyxl_book.worksheets[0]
    assert (ws.tables["First"].ref, ws.tables["Second"].ref) == ("A1:A11", "B1:B11")
    assert [c.name for c in ws.tables["First"].tableColumns] == ["id"]
