"""Values a spreadsheet has no number for reach the sheet as text in one
form per kind (nested values, binary, UUIDs, intervals, infinities, dates
before 1900); timestamps keep their fraction of a second; times and
durations show as times; a value that cannot be written names its cell."""
from __future__ import annotations

import datetime as dt
import decimal
import ctypes
import math
import re
import uuid
from fractions import Fraction

import duckdb
import numpy as np
import pyarrow as pa
import pytest

import corvane
from workbook_check import open_workbook

D = decimal.Decimal
U = uuid.UUID("123e4567-e89b-12d3-a456-426614174000")
MDN = pa.MonthDayNano


def texts_of(array: pa.Array) -> list:
    """What both readers give for the column, after checking that every
    value is an inline-string cell and every null an empty one."""
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(pa.table({"v": array})))
    xml = book.sheet_xml()
    for r, value in enumerate(array.to_pylist(), start=2):
        found = re.search(rf'<c r="A{r}"[^>]*?(/>|>.*?</c>)', xml)
        if not found:  # an empty text needs no cell, as an empty string
            assert value == b"", value
            continue
        cell = found.group(0)
        if value is None:
            assert cell == f'<c r="A{r}"/>', cell
        else:
            assert 't="inlineStr"' in cell and " s=" not in cell, cell
    calamine = [row[0] if row else "" for row in book.calamine_rows()[1:]]
    calamine += [""] * (len(array) - len(calamine))  # calamine leaves out empty rows at the end
    openpyxl = [row[0] for row in book.openpyxl_rows()[1:]]
    assert [c or None for c in calamine] == openpyxl
    return openpyxl


CASES = {
    "list": (pa.array([[1, None, -3], [], None], pa.list_(pa.int64())), ["[1, null, -3]", "[]", None]),
    "large_list_text": (pa.array([['a "q"', "back\\slash", "tab\tnl\n", None]], pa.large_list(pa.string())),
                        ['["a \\"q\\"", "back\\\\slash", "tab\\tnl\\n", null]']),
    "fixed_size_list": (pa.array([[1.5, 2.0], [None, float("inf")], None], pa.list_(pa.float64(), 2)),
                        ["[1.5, 2]", "[null, inf]", None]),
    "struct": (pa.array([{"a": 1, "b": "x", "c": True}, {"a": None, "b": None, "c": False}, None],
                        pa.struct([("a", pa.int32()), ("b", pa.string()), ("c", pa.bool_())])),
               ['{"a": 1, "b": "x", "c": true}', '{"a": null, "b": null, "c": false}', None]),
    "map": (pa.array([[("k", 1), ("é", None)], [], None], pa.map_(pa.string(), pa.int8())),
            ['{"k": 1, "é": null}', "{}", None]),
    "map_int_keys": (pa.array([[(1, "a"), (2, "b")]], pa.map_(pa.int32(), pa.string())), ['{1: "a", 2: "b"}']),
    "nested": (pa.array([[{"xs": [1, 2], "m": [("a", 0.5)]}]],
                        pa.list_(pa.struct([("xs", pa.list_(pa.int16())), ("m", pa.map_(pa.string(), pa.float32()))]))),
               ['[{"xs": [1, 2], "m": {"a": 0.5}}]']),
    # Elements read as a cell of their type would show them.
    "element_texts": (
        pa.array([{"d": dt.date(2020, 1, 5), "ts": dt.datetime(2024, 5, 6, 7, 8, 9, 250000), "t": dt.time(13, 30),
                   "dur": dt.timedelta(hours=1, minutes=30), "dec": D("-1.50"), "bin": b"\x00\xff",
                   "u64": 2**64 - 1, "f": 0.1, "n": None}],
                 pa.struct([("d", pa.date32()), ("ts", pa.timestamp("ms")), ("t", pa.time64("us")),
                            ("dur", pa.duration("s")), ("dec", pa.decimal128(5, 2)), ("bin", pa.binary()),
                            ("u64", pa.uint64()), ("f", pa.float64()), ("n", pa.null())])),
        ['{"d": "2020-01-05", "ts": "2024-05-06T07:08:09.25", "t": "13:30:00", "dur": "PT1H30M", "dec": -1.5, '
         '"bin": "00ff", "u64": 18446744073709551615, "f": 0.1, "n": null}'],
    ),
    "dictionary_in_list": (pa.array([["b", "a", None]], pa.list_(pa.dictionary(pa.int8(), pa.string()))),
                           ['["b", "a", null]']),
    "binary": (pa.array([b"\x00\x01\xab", b"", None], pa.binary()), ["0001ab", None, None]),
    "large_binary": (pa.array([b"hi"], pa.large_binary()), ["6869"]),
    "binary_view": (pa.array([b"x" * 20, b"y"], pa.binary_view()), ["78" * 20, "79"]),
    "fixed_size_binary": (pa.array([b"abc", None], pa.binary(3)), ["616263", None]),
    "uuid": (pa.array([U.bytes, None], pa.uuid()), [str(U), None]),
    "uuid_in_list": (pa.ListArray.from_arrays([0, 1], pa.array([U.bytes], pa.uuid())), [f'["{U}"]']),
    "month_day_nano": (pa.array([MDN([1, 2, 3_600_000_000_000 + 5_500_000_000]), MDN([-1, -2, -3]), MDN([1, -2, 0]),
                                 MDN([0, 0, 0]), None], pa.month_day_nano_interval()),
                       ["P1M2DT1H5.5S", "-P1M2DT0.000000003S", "P1M-2D", "P0D", None]),
    "infinities": (pa.array([float("inf"), float("-inf")]), ["inf", "-inf"]),
    "float32_infinity": (pa.array([np.float32("inf")], pa.float32()), ["inf"]),
}


@pytest.mark.parametrize("array,want", CASES.values(), ids=CASES.keys())
def test_values_without_a_number_are_written_as_text(array, want):
    assert texts_of(array) == want


class ArrowSchema(ctypes.Structure):
    """The ArrowSchema struct of the C Data interface."""


ArrowSchema._fields_ = [
    ("format", ctypes.c_void_p), ("name", ctypes.c_char_p), ("metadata", ctypes.c_void_p), ("flags", ctypes.c_int64),
    ("n_children", ctypes.c_int64), ("children", ctypes.POINTER(ctypes.POINTER(ArrowSchema))),
    ("dictionary", ctypes.c_void_p), ("release", ctypes.c_void_p), ("private_data", ctypes.c_void_p),
]
_capsule_pointer = ctypes.pythonapi.PyCapsule_GetPointer
_capsule_pointer.restype = ctypes.c_void_p
_capsule_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]


class Retyped:
    """A batch whose first column's format is replaced in the exported
    schema: pyarrow builds neither month nor day-time intervals, whose
    values are laid out as int32 and int64."""

    def __init__(self, batch: pa.RecordBatch, format: bytes):
        self.batch, self.format = batch, ctypes.create_string_buffer(format)

    def __arrow_c_array__(self, requested_schema=None):
        schema, array = self.batch.__arrow_c_array__()
        struct = ArrowSchema.from_address(_capsule_pointer(schema, b"arrow_schema"))
        struct.children[0].contents.format = ctypes.addressof(self.format)
        return schema, array


def test_month_and_day_time_intervals():
    months = Retyped(pa.record_batch({"v": pa.array([14, -1, 0, None], pa.int32())}), b"tiM")
    day_ms = [(3, 5_400_500), (-1, -1000), (0, 0), (2, -1)]
    day_time = Retyped(pa.record_batch({"v": pa.array([d + (ms << 32) if d >= 0 else (d & 0xFFFFFFFF) + (ms << 32)
                                                       for d, ms in day_ms], pa.int64())}), b"tiD")
    for source, want in ((months, ["P1Y2M", "-P1M", "P0D", ""]), (day_time, ["P3DT1H30M0.5S", "-P1DT1S", "P0D", "P2DT-0.001S"])):
        book = open_workbook(corvane.write_sheet_arrow_to_bytes(source))
        assert [r[0] if r else "" for r in book.calamine_rows()[1:]] + [""] * (4 - len(book.calamine_rows()[1:])) == want


def test_duckdb_results_are_readable():
    con = duckdb.connect()
    table = con.sql(
        """
        SELECT array_agg(x ORDER BY x) AS xs, {'k': min(x), 's': 'v'} AS st, INTERVAL 1 YEAR + INTERVAL 3 DAY AS iv,
               map([1, 2], ['a', 'b']) AS m, '\\xAA\\x00'::BLOB AS bl
        FROM range(3) t(x)
        """
    ).arrow()
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(table))
    assert book.calamine_rows()[1] == ["[0, 1, 2]", '{"k": 0, "s": "v"}', "P1Y3D", '{1: "a", 2: "b"}', "aa00"]


def test_a_uuid_that_is_not_16_bytes_is_refused():
    field = pa.field("u", pa.binary(8), metadata={"ARROW:extension:name": "arrow.uuid"})
    table = pa.table([pa.array([b"12345678"], pa.binary(8))], schema=pa.schema([field]))
    with pytest.raises(ValueError, match=r"field 0 .*is a UUID stored as 'w:8'"):
        corvane.write_sheet_arrow_to_bytes(table)


def test_nested_text_past_the_cell_limit_names_the_cell():
    table = pa.table({"ok": [1, 2], "l": pa.array([[], ["x" * 10] * 4000], pa.list_(pa.string()))})
    with pytest.raises(OSError, match=r"^Validation error: Cell B3 \(column 'l'\) holds a text of 56000 characters"):
        corvane.write_sheet_arrow_to_bytes(table)
    # A text made far past the limit is not made to its end.
    table = pa.table({"s": pa.array([{"l": list(range(10**6))}], pa.struct([("l", pa.list_(pa.int64()))]))})
    with pytest.raises(OSError, match=r"^Validation error: Cell A2 \(column 's'\) holds a text of more than 32767"):
        corvane.write_sheet_arrow_to_bytes(table)
    table = pa.table({"b": pa.array([b"\x01" * 16384], pa.binary())})
    with pytest.raises(OSError, match=r"^Validation error: Cell A2 \(column 'b'\) holds a text of"):
        corvane.write_sheet_arrow_to_bytes(table)


# ---- timestamps keep their fraction of a second ------------------------------

def serial_cells(xml: str) -> list[float]:
    return [float(v) for v in re.findall(r'<c r="A\d+" s="\d+"><v>([^<]*)</v>', xml)]


@pytest.mark.parametrize("unit", ["ms", "us", "ns"])
def test_fractions_of_a_second_are_kept_as_finely_as_the_serial_holds(unit):
    per_second = {"ms": 10**3, "us": 10**6, "ns": 10**9}[unit]
    rng = np.random.default_rng(7)
    raw = [1_715_000_000 * per_second + int(v) for v in rng.integers(0, 10**6 * per_second, 200)]
    raw += [-1, 1, per_second // 2, -(68 * 365 * 86400 * per_second) + 123]  # around 1970 and in 1902
    xml = open_workbook(corvane.write_sheet_arrow_to_bytes(pa.table({"t": pa.array(raw, pa.timestamp(unit))}))).sheet_xml()
    for v, got in zip(raw, serial_cells(xml)):
        exact = Fraction(v, 86400 * per_second) + 25569
        assert abs(Fraction(got) - exact) <= Fraction(math.ulp(got)), (v, got)


def test_readers_get_the_fraction_back():
    when = [dt.datetime(2024, 5, 6, 7, 8, 9, 750000), dt.datetime(1969, 12, 31, 23, 59, 59, 1000)]
    table = pa.table({"ts": pa.array(when, pa.timestamp("us")), "d64": pa.array([1500, -1], pa.date64())})
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(table))
    for rows in (book.calamine_rows()[1:], book.openpyxl_rows()[1:]):
        assert [r[0] for r in rows] == when
    serials = [float(v) for v in re.findall(r"<v>([^<]*)</v>", book.sheet_xml())]
    assert serials == [45418.297335069445, 25569.00001736111, 25568.9999884375, 25568.999999988428]


# ---- dates before 1900 -------------------------------------------------------

@pytest.mark.parametrize(
    "array,want",
    [
        (pa.array([dt.date(1899, 12, 31), dt.date(1900, 1, 1), dt.date(1, 1, 1)], pa.date32()),
         ["1899-12-31", dt.datetime(1900, 1, 1), "0001-01-01"]),
        (pa.array([dt.date(1899, 12, 31), dt.date(1900, 1, 1)], pa.date64()), ["1899-12-31", dt.datetime(1900, 1, 1)]),
        (pa.array([-2208988800001], pa.date64()), ["1899-12-31T23:59:59.999"]),  # a date64 that carries a time
        (pa.array([dt.datetime(1899, 12, 31, 23, 59, 59, 500000), dt.datetime(1900, 1, 1)], pa.timestamp("us", "UTC")),
         ["1899-12-31T23:59:59.5", dt.datetime(1900, 1, 1)]),
        (pa.array([dt.datetime(1800, 1, 1, 1)], pa.timestamp("s")), ["1800-01-01T01:00:00"]),
        (pa.array([dt.date(1899, 12, 31)], pa.date32()).dictionary_encode(), ["1899-12-31"]),
    ],
    ids=["date32", "date64", "date64_time", "timestamp", "timestamp_s", "dictionary"],
)
def test_days_before_1900_are_iso_text(array, want):
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(pa.table({"d": array})))
    for rows in (book.calamine_rows()[1:], book.openpyxl_rows()[1:]):
        for (got,), w in zip(rows, want):
            assert got == w or (isinstance(got, dt.date) and got == w.date()), (got, w)
    # Text cells do not take the date format by default; a column format still applies.
    assert re.search(r'<c r="A2" t="inlineStr">', book.sheet_xml())
    formatted = open_workbook(corvane.write_sheet_arrow_to_bytes(pa.table({"d": array}), column_formats={"d": "0.00"}))
    assert re.search(r'<c r="A2" s="8" t="inlineStr">', formatted.sheet_xml())


# ---- times and durations show as times ----------------------------------------

def test_times_and_durations_take_time_formats_unless_a_format_is_given():
    table = pa.table({
        "t": pa.array([dt.time(13, 30), None], pa.time64("us")),
        "d": pa.array([dt.timedelta(hours=30, seconds=5), dt.timedelta(seconds=-90)], pa.duration("ms")),
        "t2": pa.array([dt.time(6), None], pa.time32("s")),
        "d2": pa.array([dt.timedelta(minutes=1), None], pa.duration("s")),
    })
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(
        table, column_formats={"t2": "0.00"}, cell_styles=[{"row": 2, "col": 3, "font": {"bold": True}}, {"row": 3, "col": 1, "number_format": "0.000"}]))
    styles = book.text("xl/styles.xml")
    assert '<numFmt numFmtId="178" formatCode="[h]:mm:ss"/>' in styles
    xf = re.findall(r'<xf numFmtId="(\d+)"[^>]*?fontId="(\d+)"', styles.split("<cellXfs")[1])
    cells = dict(re.findall(r'<c r="([A-D]\d)" s="(\d+)"', book.sheet_xml()))
    assert xf[int(cells["A2"])] == ("170", "0")  # hh:mm:ss
    assert xf[int(cells["B2"])] == ("178", "0")  # [h]:mm:ss
    assert xf[int(cells["C2"])] == ("166", "0")  # the column's own format wins
    assert xf[int(cells["D2"])][0] == "178" and xf[int(cells["D2"])][1] != "0"  # a bold cell keeps the elapsed time
    assert xf[int(cells["B3"])][0] not in ("170", "178")  # a cell's own format wins
    assert "A3" not in cells  # nulls stay unstyled
    for rows in (book.calamine_rows()[1:], book.openpyxl_rows()[1:]):
        assert rows[0][0] == dt.time(13, 30)
        assert rows[0][1] == dt.timedelta(hours=30, seconds=5)
        assert rows[0][3] == dt.timedelta(minutes=1)
        assert rows[1][1] == dt.timedelta(seconds=-90) or rows[1][1] == -0.0010416666666666667


# ---- nested arrays a producer got wrong ---------------------------------------

def _list_with_offsets(offsets: np.ndarray, child: pa.Array) -> pa.RecordBatch:
    # The offsets share the NumPy memory, so they can be spoiled after pyarrow has looked.
    array = pa.Array.from_buffers(pa.list_(child.type), len(offsets) - 1, [None, pa.py_buffer(offsets)], children=[child])
    return pa.record_batch({"l": array})


def _spoiled(offsets: list[int], at: int, value: int) -> pa.RecordBatch:
    raw = np.array(offsets, np.int32)
    batch = _list_with_offsets(raw, pa.array([1, 2, 3], pa.int64()))
    raw[at] = value
    return batch


@pytest.mark.parametrize(
    "make,message",
    [
        (lambda: _spoiled([0, 2, 3], 1, 4), "decreasing list offsets at row 1"),
        (lambda: _spoiled([0, 2, 3], 2, 7), "its child 0 has 3 elements, its parent needs 7"),
        (lambda: _spoiled([0, 2, 3], 0, -1), "negative list offset"),
    ],
    ids=["decreasing", "past_the_child", "negative"],
)
def test_malformed_lists_are_refused(make, message):
    from producers import ArrayOnly

    with pytest.raises(ValueError, match=re.escape(message)):
        corvane.write_sheet_arrow_to_bytes(ArrayOnly(make()))


def test_sliced_nested_columns_read_only_their_window():
    table = pa.table({
        "l": pa.array([[1], [2, 3], None, [4, 5, 6], []], pa.list_(pa.int64())),
        "s": pa.array([{"a": i, "b": [i] * i} for i in range(5)], pa.struct([("a", pa.int8()), ("b", pa.list_(pa.int8()))])),
        "f": pa.array([[i, i + 1] for i in range(5)], pa.list_(pa.int16(), 2)),
    })
    batches = table.slice(1, 3).to_batches() + table.slice(3).to_batches()
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(pa.Table.from_batches(batches)))
    assert book.calamine_rows()[1:] == [
        ["[2, 3]", '{"a": 1, "b": [1]}', "[1, 2]"],
        ["", '{"a": 2, "b": [2, 2]}', "[2, 3]"],
        ["[4, 5, 6]", '{"a": 3, "b": [3, 3, 3]}', "[3, 4]"],
        ["[4, 5, 6]", '{"a": 3, "b": [3, 3, 3]}', "[3, 4]"],
        ["[]", '{"a": 4, "b": [4, 4, 4, 4]}', "[4, 5]"],
    ]
