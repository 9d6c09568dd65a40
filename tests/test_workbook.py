"""End to end: Arrow data from each producer to a workbook two readers agree on."""
import datetime as dt
import io
import zipfile

import pyarrow as pa
import pytest

import corvane
from workbook_check import PACKAGE_PARTS, assert_matches_arrow, open_workbook


@pytest.fixture
def mixed_table() -> pa.Table:
    return pa.table(
        {
            "id": pa.array([1, -2, 3, None, 2**62], pa.int64()),
            "name": pa.array(["alpha", "b & c", "", None, "ünïcødé"], pa.string()),
            "amount": pa.array([1.5, 0.1, -0.0, float("nan"), 1e20], pa.float64()),
            "flag": pa.array([True, False, None, True, False]),
            "day": pa.array([dt.date(2024, 1, 1), dt.date(1970, 1, 1), None, dt.date(1900, 3, 1), dt.date(9999, 12, 31)]),
            "ts": pa.array(
                [dt.datetime(2024, 5, 6, 7, 8, 9), None, dt.datetime(1999, 12, 31, 23, 59, 59), dt.datetime(1970, 1, 1), dt.datetime(2100, 1, 1, 0, 0, 1)],
                pa.timestamp("us"),
            ),
            "qty": pa.array([0, 1, 2, 3, None], pa.int32()),
        }
    )


def test_bytes_variant_default_workbook(mixed_table):
    data = corvane.write_sheet_arrow_to_bytes(mixed_table)
    assert isinstance(data, bytes) and data[:4] == b"PK\x03\x04"
    wb = open_workbook(data)
    assert set(wb.names) == set(PACKAGE_PARTS) | {"xl/worksheets/sheet1.xml"}
    assert wb.openpyxl_book.sheetnames == ["Sheet1"]
    assert_matches_arrow(wb.calamine_rows(), mixed_table)


def test_file_variant_matches_bytes_variant(tmp_path, mixed_table):
    target = tmp_path / "report.xlsx"
    assert corvane.write_sheet_arrow(mixed_table, str(target), sheet_name="Report") is None
    from_file = target.read_bytes()
    from_bytes = corvane.write_sheet_arrow_to_bytes(mixed_table, sheet_name="Report")
    assert from_file == from_bytes
    wb = open_workbook(str(target))
    assert wb.openpyxl_book.sheetnames == ["Report"]
    assert_matches_arrow(wb.calamine_rows("Report"), mixed_table)


def test_openpyxl_reads_typed_values(mixed_table):
    wb = open_workbook(corvane.write_sheet_arrow_to_bytes(mixed_table))
    rows = wb.openpyxl_rows()
    assert rows[0] == tuple(mixed_table.column_names)
    assert rows[1][0] == 1 and rows[5][0] == 2**62
    assert rows[2][1] == "b & c"
    assert rows[1][2] == 1.5 and rows[2][2] == 0.1
    assert rows[1][3] is True and rows[2][3] is False
    assert rows[1][4] == dt.datetime(2024, 1, 1)
    assert rows[1][5] == dt.datetime(2024, 5, 6, 7, 8, 9)


def test_polars_and_multiple_batches():
    pl = pytest.importorskip("polars")
    a = pl.DataFrame({"x": [1, 2], "s": ["a", "b"]})
    b = pl.DataFrame({"x": [3], "s": [None]}, schema=a.schema)
    df = pl.concat([a, b], rechunk=False)
    wb = open_workbook(corvane.write_sheet_arrow_to_bytes(df))
    assert wb.calamine_rows() == [["x", "s"], [1, "a"], [2, "b"], [3, ""]]


def test_duckdb_result():
    duckdb = pytest.importorskip("duckdb")
    rel = duckdb.sql("select range::BIGINT as n, 'row ' || range::VARCHAR as label from range(1000)")
    wb = open_workbook(corvane.write_sheet_arrow_to_bytes(rel))
    rows = wb.calamine_rows()
    assert len(rows) == 1001
    assert rows[1] == [0, "row 0"] and rows[1000] == [999, "row 999"]


def test_record_batch_reader_with_many_batches():
    schema = pa.schema([("i", pa.int64()), ("f", pa.float64())])
    batches = [pa.record_batch([pa.array(range(k * 10, k * 10 + 10)), pa.array([k + 0.5] * 10)], schema=schema) for k in range(7)]
    table = pa.Table.from_batches(batches)
    reader = pa.RecordBatchReader.from_batches(schema, batches)
    wb = open_workbook(corvane.write_sheet_arrow_to_bytes(reader))
    assert_matches_arrow(wb.calamine_rows(), table)
    assert 'ref="A1:B71"' in wb.sheet_xml()


def test_zero_row_batch_writes_header_only():
    # A record batch goes through the array path: exactly one batch, with no rows.
    batch = pa.record_batch({"a": pa.array([], pa.int64()), "b": pa.array([], pa.string())})
    wb = open_workbook(corvane.write_sheet_arrow_to_bytes(batch))
    sheet = wb.sheet_xml()
    assert '<dimension ref="A1:B1"/>' in sheet  # the header's cells
    assert wb.calamine_rows() == [["a", "b"]]


EMPTY_SCHEMA = pa.schema({
    "n": pa.int64(), "s": pa.string(), "big": pa.large_string(), "d": pa.dictionary(pa.int8(), pa.string()),
    "t": pa.timestamp("ms", "UTC"), "x": pa.decimal128(10, 2), "v": pa.string_view(),
    "fb": pa.binary(3), "u": pa.uuid(), "l": pa.list_(pa.int32()), "st": pa.struct([("a", pa.int8())]),
})


def empty_duckdb_result():
    duckdb = pytest.importorskip("duckdb")
    return duckdb.sql("select 1::bigint as n, 'x' as s where false")


# Every way of handing over data of no rows: the stream still carries the
# schema, so the sheet gets its header row, as from one batch of no rows.
EMPTY_SOURCES = {
    "table": lambda: EMPTY_SCHEMA.empty_table(),
    "table_slice": lambda: pa.table({"n": [1, 2], "s": ["a", "b"]}).slice(0, 0),
    "reader_without_batches": lambda: pa.RecordBatchReader.from_batches(EMPTY_SCHEMA, []),
    "duckdb_result": empty_duckdb_result,
}


@pytest.mark.parametrize("make", EMPTY_SOURCES.values(), ids=EMPTY_SOURCES.keys())
def test_data_of_no_rows_writes_the_header_row(make, tmp_path):
    schema = pa.RecordBatchReader.from_stream(make()).schema
    options = dict(auto_width=True, auto_filter=True, tables=[{"name": "T", "start_row": 1, "start_col": 0}])
    expected = open_workbook(corvane.write_sheet_arrow_to_bytes(pa.RecordBatch.from_pylist([], schema=schema), **options))
    got = open_workbook(corvane.write_sheet_arrow_to_bytes(make(), **options))
    assert got.sheet_xml() == expected.sheet_xml()
    assert got.calamine_rows() == [list(schema.names)]
    path = tmp_path / "empty.xlsx"
    corvane.write_sheet_arrow(make(), str(path), **options)
    assert open_workbook(str(path)).parts == got.parts
    many = corvane.write_sheets_arrow_to_bytes([{"data": make(), "name": "empty"}, {"data": make()}])
    assert open_workbook(many).calamine_rows(1) == [list(schema.names)]


@pytest.mark.parametrize(
    "name, error",
    [
        ("x" * 31, None),
        ("Ωμέγα" * 4, None),
        ("x" * 32, "Validation error: Sheet name '{}' exceeds 31 chars"),
        ("a/b", "Validation error: Sheet name '{}' contains invalid chars"),
        ("it's", "Validation error: Sheet name '{}' contains invalid chars"),
        # No name is no name; characters the workbook part cannot carry would
        # become U+FFFD there, so "a\x01" and "a\x02" would be one name twice.
        ("", "Validation error: Sheet name '' is empty"),
        ("a\x01", "Validation error: Sheet name '{}' contains invalid chars"),
        ("x\x1f", "Validation error: Sheet name '{}' contains invalid chars"),
        ("x\uffff", "Validation error: Sheet name '{}' contains invalid chars"),
        ("x\x7f\x85\ufffd", None),  # characters XML carries
    ],
)
def test_sheet_names(tmp_path, name, error):
    table = pa.table({"a": [1]})
    target = tmp_path / "out.xlsx"
    if error is None:
        corvane.write_sheet_arrow(table, str(target), sheet_name=name)
        assert open_workbook(str(target)).openpyxl_book.sheetnames == [name]
    else:
        with pytest.raises(OSError) as info:
            corvane.write_sheet_arrow(table, str(target), sheet_name=name)
        assert info.value.args == (error.format(name),)
        assert not target.exists()


def test_sheet_name_is_escaped_in_package_parts():
    wb = open_workbook(corvane.write_sheet_arrow_to_bytes(pa.table({"a": [1]}), sheet_name="A&B"))
    assert 'name="A&amp;B"' in wb.text("xl/workbook.xml")
    assert "<vt:lpstr>A&amp;B</vt:lpstr>" in wb.text("docProps/app.xml")
    assert wb.openpyxl_book.sheetnames == ["A&B"]


def test_lock_is_released_during_write():
    import threading

    table = pa.table({"i": pa.array(range(300_000), pa.int64()), "s": pa.array([f"value {i}" for i in range(300_000)])})
    ticks = 0
    stop = threading.Event()

    def spin():
        nonlocal ticks
        while not stop.is_set():
            ticks += 1

    t = threading.Thread(target=spin)
    t.start()
    try:
        before = ticks
        corvane.write_sheet_arrow_to_bytes(table)
        during = ticks - before
    finally:
        stop.set()
        t.join()
    assert during > 0
