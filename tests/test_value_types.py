"""Column types beyond the plain ones reach the sheet as values: dictionary-
encoded, decimal, duration and half-float columns, from pyarrow, polars and
DuckDB alike, read back by both readers with the default style of their value
type; dictionaries a producer got wrong are refused before anything is read."""
from __future__ import annotations

import datetime as dt
import decimal
import gc
import re

import duckdb
import numpy as np
import polars as pl
import pyarrow as pa
import pytest

import corvane
from producers import ArrayOnly, Returns, StreamOnly, exported_array
from workbook_check import open_workbook

D = decimal.Decimal
DAY = dt.timedelta(days=1)
PER_SECOND = {"s": 1, "ms": 1000, "us": 10**6, "ns": 10**9}

INDEX_TYPES = [pa.int8(), pa.int16(), pa.int32(), pa.int64(), pa.uint8(), pa.uint16(), pa.uint32(), pa.uint64()]


def encoded(values: list, value_type: pa.DataType, index_type: pa.DataType = pa.int32()) -> pa.DictionaryArray:
    encoded = pa.array(values, value_type).dictionary_encode()
    return pa.DictionaryArray.from_arrays(encoded.indices.cast(index_type), encoded.dictionary)


def cell_styles(book, column: int) -> dict[int, str | None]:
    """The s attribute of every cell of a column, by row number."""
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    letters = book.openpyxl_book.active.cell(1, column + 1).column_letter
    styles = {}
    for c in book.trees["xl/worksheets/sheet1.xml"].iterfind(".//m:c", ns):
        m = re.fullmatch(r"([A-Z]+)(\d+)", c.get("r"))
        if m.group(1) == letters:
            styles[int(m.group(2))] = c.get("s")
    return styles


def same(got, want) -> bool:
    if want is None:
        return got in (None, "")
    if isinstance(want, bool):
        return got is want
    if isinstance(want, float):  # openpyxl reads a whole number as an int
        return isinstance(got, (int, float)) and not isinstance(got, bool) and float(got) == want
    if isinstance(want, dt.date) and not isinstance(want, dt.datetime) and isinstance(got, dt.datetime):
        return got.date() == want and got.time() == dt.time()
    return got == want


def check_column(book, column: int, want: list, style: str | None):
    """calamine and openpyxl give `want` (None: an empty cell); every value
    cell carries `style`, every null cell none."""
    for reader, rows in (("calamine", book.calamine_rows()[1:]), ("openpyxl", book.openpyxl_rows()[1:])):
        got = [row[column] if column < len(row) else None for row in rows]
        got += [None] * (len(want) - len(got))
        assert len(got) == len(want) and all(same(g, w) for g, w in zip(got, want)), f"{reader}: {got} != {want}"
    styles = cell_styles(book, column)
    for r, w in enumerate(want):
        assert styles.get(r + 2) == (style if w is not None else None), f"row {r + 2}: {styles.get(r + 2)}"


# (array, what the readers give back, default style of the value type)
PYARROW_CASES = {
    **{
        f"dict_text_{t}": (encoded(["b", None, "a", "b", ""], pa.string(), t), ["b", None, "a", "b", None], None)
        for t in INDEX_TYPES
    },
    "dict_large_text": (encoded(["x & y", None, "x & y"], pa.large_string()), ["x & y", None, "x & y"], None),
    "dict_text_view": (encoded(["long enough to leave the view", "v"], pa.string_view()), ["long enough to leave the view", "v"], None),
    "dict_int64": (encoded([-(2**53) + 1, None, 7], pa.int64(), pa.uint8()), [-(2**53) + 1, None, 7], None),
    "dict_float": (encoded([0.1, -2.5, None], pa.float64(), pa.int16()), [0.1, -2.5, None], None),
    "dict_bool": (encoded([True, None, False], pa.bool_(), pa.int8()), [True, None, False], None),
    "dict_date": (encoded([dt.date(2024, 1, 1), None, dt.date(1900, 1, 1)], pa.date32()), [dt.date(2024, 1, 1), None, dt.date(1900, 1, 1)], "10"),
    "dict_timestamp": (
        encoded([dt.datetime(2024, 5, 6, 7, 8, 9), None], pa.timestamp("us", "UTC"), pa.uint32()),
        [dt.datetime(2024, 5, 6, 7, 8, 9), None],
        "1",
    ),
    "dict_decimal": (encoded([D("1.25"), None, D("-3")], pa.decimal128(5, 2)), [1.25, None, -3.0], None),
    "dict_duration": (encoded([dt.timedelta(hours=6), None], pa.duration("s")), [dt.timedelta(hours=6), None], "11"),
    "decimal32": (pa.array([D("12.34"), D("-0.5"), None, D("0")], pa.decimal32(9, 2)), [12.34, -0.5, None, 0.0], None),
    "decimal64_negative_scale": (pa.array([D("1.2E+3"), D("-5E+2"), None], pa.decimal64(18, -2)), [1200.0, -500.0, None], None),
    "decimal128_whole": (pa.array([10**37, -(10**37), None, 42], pa.decimal128(38, 0)), [1e37, -1e37, None, 42.0], None),
    "decimal256_fraction": (pa.array([D("1E-70"), D("-123.456"), None], pa.decimal256(76, 72)), [1e-70, -123.456, None], None),
    # Durations show as elapsed time, negative ones too; readers give them
    # back to the millisecond.
    **{
        f"duration_{u}": (
            pa.array([dt.timedelta(days=1, seconds=1), dt.timedelta(milliseconds=-1500) if u != "s" else -DAY, None], pa.duration(u)),
            [dt.timedelta(days=1, seconds=1), dt.timedelta(milliseconds=-1500) if u != "s" else -DAY, None],
            "11",
        )
        for u in PER_SECOND
    },
    "float16": (pa.array(np.array([1.5, -65504, 0.000061035156, np.inf, 0], np.float16)).cast(pa.float16()), [1.5, -65504.0, float(np.float16(0.000061035156)), "inf", 0.0], None),
}


@pytest.mark.parametrize("array,want,style", PYARROW_CASES.values(), ids=PYARROW_CASES.keys())
def test_pyarrow_types_read_back(array, want, style):
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(pa.table({"n": pa.array(range(len(array)), pa.int8()), "v": array})))
    check_column(book, 1, want, style)


def test_dictionary_slices_nulls_and_batches():
    # The dictionary holds a null; indices are sliced at an offset, some null.
    dictionary = pa.array(["zero", None, "two", "three"])
    indices = pa.array([3, 0, None, 1, 2, None, 0, 3], pa.int16())
    sliced = pa.DictionaryArray.from_arrays(indices, dictionary).slice(1, 6)
    want = ["zero", None, None, "two", None, "zero"]
    # Each batch of a stream brings its own dictionary.
    other = pa.DictionaryArray.from_arrays(pa.array([1, 0], pa.int16()), pa.array(["b", "a"]))
    schema = pa.schema({"v": sliced.type})
    batches = [pa.record_batch([sliced], schema=schema), pa.record_batch([other], schema=schema)]
    producers = {
        "table": (pa.table({"v": sliced}), want),
        "foreign_batch": (ArrayOnly(batches[0]), want),
        "reader": (pa.RecordBatchReader.from_batches(schema, batches), want + ["a", "b"]),
        "foreign_stream": (StreamOnly(pa.Table.from_batches(batches)), want + ["a", "b"]),
    }
    for name, (producer, expected) in producers.items():
        check_column(open_workbook(corvane.write_sheet_arrow_to_bytes(producer)), 0, expected, None)


def test_polars_frames_read_back():
    df = pl.DataFrame(
        {
            "cat": pl.Series(["a", "b", None, "a"], dtype=pl.Categorical),
            "enum": pl.Series(["x", "y", "x", None], dtype=pl.Enum(["x", "y"])),
            "dec": pl.Series([D("1.5"), None, D("-2.25"), D("123456789.01")], dtype=pl.Decimal(12, 2)),
            "dur": pl.Series([dt.timedelta(hours=12), None, -DAY, dt.timedelta(milliseconds=1)], dtype=pl.Duration("ms")),
            "dur_ns": pl.Series([dt.timedelta(seconds=1), None, None, None], dtype=pl.Duration("ns")),
        }
    )
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(df))
    assert book.calamine_rows()[0] == df.columns
    check_column(book, 0, ["a", "b", None, "a"], None)
    check_column(book, 1, ["x", "y", "x", None], None)
    check_column(book, 2, [1.5, None, -2.25, 123456789.01], None)
    check_column(book, 3, [dt.timedelta(hours=12), None, -DAY, dt.timedelta(milliseconds=1)], "11")
    check_column(book, 4, [dt.timedelta(seconds=1), None, None, None], "11")


def test_duckdb_results_read_back():
    con = duckdb.connect()
    con.execute("CREATE TYPE mood AS ENUM ('sad', 'ok', 'happy')")
    query = con.sql(
        """
        SELECT sum(x) AS total, (x * 1.25)::DECIMAL(18, 3) AS price, (x - 2)::HUGEINT AS big,
               (['ok', 'sad', 'happy', NULL])[x + 1]::mood AS mood, CAST(x AS DECIMAL(4, 1)) / 8 AS ratio
        FROM range(4) t(x) GROUP BY x ORDER BY x
        """
    )
    # The relation itself, and the reader of its result.
    for make in (lambda: query, query.arrow):
        book = open_workbook(corvane.write_sheet_arrow_to_bytes(make()))
        assert book.calamine_rows()[0] == ["total", "price", "big", "mood", "ratio"]
        check_column(book, 0, [0.0, 1.0, 2.0, 3.0], None)
        check_column(book, 1, [0.0, 1.25, 2.5, 3.75], None)
        check_column(book, 2, [-2.0, -1.0, 0.0, 1.0], None)
        check_column(book, 3, ["ok", "sad", "happy", None], None)
        check_column(book, 4, [0.0, 0.125, 0.25, 0.375], None)


# ---- exact decimal text -------------------------------------------------------

def decimals(arrow_type: pa.DataType, unscaled: list[int]) -> pa.Array:
    """Decimals straight from their unscaled integers, whatever pyarrow would
    make of the scale."""
    width = arrow_type.byte_width
    data = b"".join(v.to_bytes(width, "little", signed=True) for v in unscaled)
    return pa.Array.from_buffers(arrow_type, len(unscaled), [None, pa.py_buffer(data)])


# (type, unscaled integer, text): every width at its extremes, both signs,
# trailing zeros of the fraction dropped, negative scales padded with zeros.
DECIMAL_TEXT_CASES = [
    (pa.decimal32(9, 2), 1234, "12.34"),
    (pa.decimal32(9, 2), -50, "-0.5"),
    (pa.decimal32(9, 2), 0, "0"),
    (pa.decimal32(9, 0), -(2**31), "-2147483648"),
    (pa.decimal64(18, -2), 12, "1200"),
    (pa.decimal64(18, 3), -5, "-0.005"),
    (pa.decimal64(18, 4), 2**63 - 1, "922337203685477.5807"),
    (pa.decimal128(38, 0), 2**127 - 1, str(2**127 - 1)),
    (pa.decimal128(38, 10), -(10**38) + 1, "-9999999999999999999999999999.9999999999"),
    (pa.decimal128(38, 0), 10**19, "10000000000000000000"),
    (pa.decimal128(5, 40), 12345, "0.0000000000000000000000000000000000012345"),
    (pa.decimal256(76, 0), 10**75 + 1, str(10**75 + 1)),
    (pa.decimal256(76, -200), -7, "-7" + "0" * 200),
    (pa.decimal256(76, 76), -(2**255), "-5.7896044618658097711785492504343953926634992332820282019728792003956564819968"),
]


@pytest.mark.parametrize("arrow_type,unscaled,text", DECIMAL_TEXT_CASES, ids=[c[2][:24] for c in DECIMAL_TEXT_CASES])
def test_decimals_are_written_as_their_exact_text(arrow_type, unscaled, text):
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(pa.table({"d": decimals(arrow_type, [unscaled, 0])})))
    value = D(f"{unscaled}E{-arrow_type.scale}")  # exact: a text is never rounded
    cell = re.search(r'<c r="A2"><v>([^<]*)</v></c>', book.sheet_xml()).group(1)
    assert cell == text and D(cell) == value
    assert book.calamine_rows()[1][0] == float(value)


@pytest.mark.parametrize("arrow_type", [pa.decimal128(5, 309), pa.decimal128(10, -299), pa.decimal256(76, -233)])
def test_decimal_types_past_the_range_of_spreadsheet_numbers_are_refused(arrow_type, tmp_path):
    path = tmp_path / "keep.xlsx"
    path.write_bytes(b"earlier")
    with pytest.raises(OSError, match=r"^Validation error: Column 'd' holds decimals of precision \d+ and scale -?\d+, beyond"):
        corvane.write_sheet_arrow(pa.table({"d": pa.array([None], arrow_type)}), str(path))
    assert path.read_bytes() == b"earlier"
    # The last scales that still fit.
    for fits in (pa.decimal128(5, 308), pa.decimal128(10, -298)):
        corvane.write_sheet_arrow_to_bytes(pa.table({"d": pa.array([None], fits)}))


# ---- dictionaries a producer got wrong ------------------------------------------


class Tampered:
    """A foreign producer whose exported dictionary column is changed before
    we see it. Only fields the producer's release does not read are touched,
    so everything is still released."""

    def __init__(self, batch, mutate):
        self.batch, self.mutate = batch, mutate

    def __arrow_c_array__(self, requested_schema=None):
        schema, array = self.batch.__arrow_c_array__()
        top = exported_array(array)
        column = top.children[0].contents
        self.mutate(column, column.dictionary.contents)
        return schema, array


def _unchecked(indices: list, index_type=pa.int8(), dictionary=("a", "b")) -> pa.RecordBatch:
    arr = pa.DictionaryArray.from_arrays(pa.array(indices, index_type), pa.array(list(dictionary)), safe=False)
    return pa.record_batch({"v": arr})


def _dictionary_with_offsets(offsets: np.ndarray) -> pa.RecordBatch:
    # The offsets buffer shares the NumPy memory, so it can be corrupted after
    # pyarrow has checked it at construction.
    values = pa.Array.from_buffers(pa.string(), len(offsets) - 1, [None, pa.py_buffer(offsets), pa.py_buffer(b"abcd")])
    return pa.record_batch({"v": pa.DictionaryArray.from_arrays(pa.array([0, 1], pa.int8()), values)})


def _corrupted_offsets():
    offsets = np.array([0, 3, 4], dtype=np.int32)
    batch = _dictionary_with_offsets(offsets)
    offsets[1] = 5  # still inside the data, so only our own check sees it
    return batch


MALFORMED = {
    "index_past_the_end": (lambda: ArrayOnly(_unchecked([0, 2, 1])), "dictionary index 2 at row 1, outside its dictionary of 2 values"),
    "negative_index": (lambda: ArrayOnly(_unchecked([-1])), "dictionary index -1 at row 0"),
    "uint64_index_past_int64": (lambda: ArrayOnly(_unchecked([2**63], pa.uint64())), "outside its dictionary"),
    "index_past_the_end_in_a_stream": (lambda: StreamOnly(pa.Table.from_batches([_unchecked([1]), _unchecked([5], dictionary=["x"])])), "outside its dictionary of 1 values"),
    "bad_index_in_a_pyarrow_table": (lambda: pa.Table.from_batches([_unchecked([0, 7])]), "outside its dictionary"),
    "dictionary_shortened": (lambda: Tampered(_unchecked([0, 1]), lambda c, d: setattr(d, "length", 1)), "dictionary index 1 at row 1"),
    "dictionary_without_buffers": (lambda: Tampered(_unchecked([0]), lambda c, d: setattr(d, "n_buffers", 2)), "its dictionary has 2 buffers"),
    "dictionary_negative_offset": (lambda: Tampered(_unchecked([0]), lambda c, d: setattr(d, "offset", -1)), "its dictionary has a negative offset"),
    "dictionary_nulls_without_validity": (
        lambda: Tampered(_unchecked([0]), lambda c, d: (setattr(d, "null_count", 1), d.buffers.__setitem__(0, None))),
        "its dictionary has nulls but no validity buffer",
    ),
    "dictionary_offsets_decreasing": (lambda: ArrayOnly(_corrupted_offsets()), "its dictionary has decreasing string offsets"),
    "indices_without_buffer": (lambda: Tampered(_unchecked([0]), lambda c, d: c.buffers.__setitem__(1, None)), "no values buffer"),
    "schema_says_dictionary_array_does_not": (
        lambda: Returns((_unchecked([0]).__arrow_c_array__()[0], pa.record_batch({"v": pa.array([0], pa.int8())}).__arrow_c_array__()[1])),
        "is dictionary-encoded but has no dictionary",
    ),
}


@pytest.mark.parametrize("make,message", MALFORMED.values(), ids=MALFORMED.keys())
def test_malformed_dictionaries_are_refused(make, message, tmp_path):
    gc.collect()
    before = pa.total_allocated_bytes()
    path = tmp_path / "keep.xlsx"
    with pytest.raises(ValueError, match=re.escape(message)):
        corvane.write_sheet_arrow(make(), str(path))
    assert not path.exists()
    gc.collect()
    assert pa.total_allocated_bytes() == before


def test_bad_indices_outside_the_window_are_never_read():
    batch = _unchecked([9, 0, 1, 9]).slice(1, 2)
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(ArrayOnly(batch)))
    assert [r[0] for r in book.calamine_rows()] == ["v", "a", "b"]


# ---- the first two months of 1900 ------------------------------------------------

# The spreadsheet calendar counts a 1900-02-29 that never was: readers take
# serial 1 as 1900-01-01 and 61 as 1900-03-01.
EARLY_DAYS = [dt.date(1900, 1, 1), dt.date(1900, 1, 2), dt.date(1900, 2, 28), dt.date(1900, 3, 1), dt.date(1900, 3, 2)]
EARLY_SERIALS = ["1.0", "2.0", "59.0", "61.0", "62.0"]


@pytest.mark.parametrize(
    "array,want",
    [
        (pa.array(EARLY_DAYS, pa.date32()), EARLY_DAYS),
        (pa.array(EARLY_DAYS, pa.date64()), EARLY_DAYS),
        (pa.array([dt.datetime.combine(d, dt.time(18, 30, 5)) for d in EARLY_DAYS], pa.timestamp("ms")),
         [dt.datetime.combine(d, dt.time(18, 30, 5)) for d in EARLY_DAYS]),
        (encoded(EARLY_DAYS, pa.date32(), pa.int8()), EARLY_DAYS),
    ],
    ids=["date32", "date64", "timestamp", "dictionary"],
)
def test_dates_of_early_1900_read_back(array, want):
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(pa.table({"d": array})))
    check_column(book, 0, want, "1" if pa.types.is_timestamp(array.type) else "10")
    serials = re.findall(r'<c r="A\d+" s="\d+"><v>([^<]*)</v>', book.sheet_xml())
    assert [s.split(".")[0] for s in serials] == [s.split(".")[0] for s in EARLY_SERIALS]
